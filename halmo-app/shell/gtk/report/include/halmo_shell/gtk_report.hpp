// The window test's reporter: the program's window back end, for the test
// build of the program only (the program neither links nor calls it), with
// a report of what the test checks.
#pragma once

#include <memory>
#include <string>

#include "halmo_shell/app.hpp"

namespace halmo_shell {

// The program's back end whose windows append to `report_file` one line for
// each thing the window test checks (a page request answered, a page
// loaded, a command call invoked, answered, dropped or refused, what the
// page's reporter script saw); the reporter script is injected into every
// frame, and the page's console goes to standard output. A report file that
// cannot be opened stops the build of the application.
std::unique_ptr<Backend> gtk_backend_reporting_to(std::string report_file);

}  // namespace halmo_shell
