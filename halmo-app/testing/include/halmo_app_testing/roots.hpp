// Trusted roots for tests that run a TLS server on loopback: the program's
// own roots and the test's, so that a client built with them reaches the
// test server exactly as the program's client reaches a real one.
#pragma once

#include <memory>
#include <string_view>

#include "halmo_app_lib/tls.hpp"

namespace halmo_app_testing {

// The compiled-in roots and the PEM certificates of `extra_pem`, in a store
// of their own; the program's one store when `extra_pem` is empty.
std::shared_ptr<const halmo_app_lib::tls::Roots> roots_trusting(std::string_view extra_pem);

}  // namespace halmo_app_testing
