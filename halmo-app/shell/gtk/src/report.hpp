// A test hook: when the environment names a file in HALMO_WINDOW_REPORT, the
// window appends one line to it for each thing a test wants to see (a page
// request answered, a page loaded, what the page's reporter script saw). A
// program started by a user has no such variable and reports nothing.
#pragma once

#include <cstdio>
#include <memory>
#include <string_view>

namespace halmo_shell::gtk {

class Report {
 public:
  // The report named by the environment, or nothing.
  static std::unique_ptr<Report> from_environment();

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
