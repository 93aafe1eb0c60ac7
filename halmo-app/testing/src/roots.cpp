/*
 * Gives a test's client its roots: the program's shared compiled store, or a new store that also
 * holds the extra PEM.
 */
#include "halmo_app_testing/roots.hpp"

namespace halmo_app_testing {

std::shared_ptr<const halmo_app_lib::tls::Roots> roots_trusting(std::string_view extra_pem) {
  using halmo_app_lib::tls::Roots;
  if (extra_pem.empty()) return Roots::compiled();
  return Roots::parse({halmo_app_lib::tls::compiled_pem(), extra_pem});
}

}  // namespace halmo_app_testing
