#include "halmo_app_lib/tls.hpp"

#include <gtest/gtest.h>

#include "halmo_app_lib/update.hpp"
#include "halmo_app_testing/roots.hpp"

namespace {

using halmo_app_lib::tls::Roots;

// Both clients of the program take their roots from one store, parsed the
// first time either asks for it.
TEST(TlsRoots, TheProgramsClientsShareOneStoreParsedOnce) {
  const auto compiled = Roots::compiled();
  ASSERT_NE(compiled, nullptr);
  EXPECT_EQ(Roots::compiled(), compiled);
  EXPECT_EQ(halmo_app_lib::update::platform_options().roots, compiled);
  // A test without roots of its own trusts exactly what the program does.
  EXPECT_EQ(halmo_app_testing::roots_trusting(""), compiled);
}

}  // namespace
