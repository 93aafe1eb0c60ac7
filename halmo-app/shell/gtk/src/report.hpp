// The window test's report: one line for each thing the test wants to see
// (a page request answered, a page loaded, what the page's reporter script
// saw). Only the test build of the program opens one
// (`gtk_backend_reporting_to`); the program reports nothing.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace halmo_shell::gtk {

class Report {
 public:
  // The report appending to `path`, or nothing when it cannot be opened.
  static std::unique_ptr<Report> open(const std::string& path);

  explicit Report(std::FILE* file) : file_(file) {}
  ~Report();
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  // Appends `text` as one line; line breaks inside it become blanks. Main
  // thread only.
  void line(std::string_view text);

 private:
  std::FILE* file_;
};

}  // namespace halmo_shell::gtk
