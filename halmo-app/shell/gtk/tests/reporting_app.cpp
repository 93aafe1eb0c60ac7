// The program as the window test runs it: started exactly as the shipped
// program, on its window back end, except that the window reports to the
// file named by the one argument what the test checks.
//   halmo-app-reporting <report file>
#include <cstdio>

#include "halmo_app_lib/run.hpp"
#include "halmo_shell/gtk_report.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: halmo-app-reporting <report file>\n", stderr);
    return 2;
  }
  halmo_app_lib::run(halmo_shell::gtk_backend_reporting_to(argv[1]));
}
