#include "report.hpp"

#include <cstdlib>
#include <iostream>
#include <string>

namespace halmo_shell::gtk {

std::unique_ptr<Report> Report::from_environment() {
  const char* path = std::getenv("HALMO_WINDOW_REPORT");
  if (path == nullptr || *path == '\0') return nullptr;
  std::FILE* file = std::fopen(path, "a");
  if (file == nullptr) {
    std::cerr << "cannot open the window report " << path << '\n';
    return nullptr;
  }
  return std::make_unique<Report>(file);
}

Report::~Report() { std::fclose(file_); }

void Report::line(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  out.push_back('\n');
  std::fwrite(out.data(), 1, out.size(), file_);
  // A test reads the file while the program runs.
  std::fflush(file_);
}

}  // namespace halmo_shell::gtk
