// This build has no window system: the program runs windowless, which is only
// good for checking that it starts.
#include <iostream>

#include "halmo_shell/headless.hpp"

namespace halmo_shell {

std::unique_ptr<Backend> platform_backend() {
  std::cerr << "this build has no window back end: starting without a window, ending when ready\n";
  return std::make_unique<HeadlessBackend>();
}

}  // namespace halmo_shell
