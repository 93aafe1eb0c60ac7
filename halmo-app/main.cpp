// The program: the native side in its GTK window. Only this executable links
// the window back end; the windowless tools start the same way on theirs.
#include "halmo_app_lib/run.hpp"
#include "halmo_shell/gtk_backend.hpp"

int main() { halmo_app_lib::run(halmo_shell::gtk_backend()); }
