#include "halmo_client/dash.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(DashFiniteValues, KeepsOrderAndDropsOnlyNonFinite) {
  struct Case {
    std::vector<double> in;
    std::vector<double> want;
  };
  const Case cases[] = {
      {{}, {}},
      {{kNaN, kInf, -kInf}, {}},
      {{3, kNaN, -1, kInf, 3, -0.0, 1e308}, {3, -1, 3, -0.0, 1e308}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(halmo_client::dash::finite_values(c.in), c.want);
  }
}

}  // namespace
