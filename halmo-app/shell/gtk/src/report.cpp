/*
 * Appends text to a file opened in append mode, one line per call, flushing after each write so a
 * reader sees each line at once.
 */
#include "report.hpp"

#include <string>

namespace halmo_shell::gtk {

std::unique_ptr<Report> Report::open(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "a");
  if (file == nullptr) return nullptr;
  return std::make_unique<Report>(file);
}

Report::~Report() { std::fclose(file_); }

void Report::line(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Newlines and carriage returns become spaces, so one call never writes more than one line.
    if (c == '\n' || c == '\r') c = ' ';
  }
  out.push_back('\n');
  std::fwrite(out.data(), 1, out.size(), file_);
  // A test reads the file while the program runs.
  std::fflush(file_);
}

}  // namespace halmo_shell::gtk
