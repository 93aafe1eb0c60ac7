// The one place that picks the window system: GTK and WebKitGTK where the
// build has them, else a windowless program that only proves it starts.
#ifdef HALMO_WINDOW_GTK
#include "halmo_shell/gtk_backend.hpp"
#else
#include <iostream>

#include "halmo_shell/headless.hpp"
#endif

namespace halmo_shell {

std::unique_ptr<Backend> platform_backend() {
#ifdef HALMO_WINDOW_GTK
  return gtk_backend();
#else
  std::cerr << "this build has no window back end: starting without a window, ending when ready\n";
  return std::make_unique<HeadlessBackend>();
#endif
}

}  // namespace halmo_shell
