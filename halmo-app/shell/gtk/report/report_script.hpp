// The reporter script, compiled in from report.js at build time.
#pragma once

#include <string_view>

namespace halmo_shell::gtk {

extern const std::string_view kReportScript;

}  // namespace halmo_shell::gtk
