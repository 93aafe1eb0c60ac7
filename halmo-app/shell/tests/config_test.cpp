/*
 * Checks that Version::parse accepts only complete semantic versions and gives back the same text
 * through to_string, and that compare follows the standard's precedence rules. Each case is a
 * plain table that a single loop walks.
 */
#include "halmo_shell/config.hpp"

#include <gtest/gtest.h>

namespace {

using halmo_shell::Version;

// Each pair is input text and the expected to_string result, and nullptr means the parse must
// fail. The cases reject two or four numeric parts, leading zeros in numeric parts or numeric
// pre-release identifiers, an empty pre-release, build or dot-separated identifier, an underscore,
// a "v" prefix and a leading space. They also reject a major one past the largest 64-bit unsigned
// value.
TEST(ShellVersion, ParsesOnlyCompleteVersions) {
  const std::pair<const char*, const char*> cases[] = {
      {"0.2.16", "0.2.16"},
      {"1.0.0-rc.1+build.5", "1.0.0-rc.1+build.5"},
      {"10.20.30-alpha-1", "10.20.30-alpha-1"},
      {"1.0.0+001", "1.0.0+001"},  // build metadata may have leading zeros
      {"1.0", nullptr},
      {"1.0.0.0", nullptr},
      {"01.0.0", nullptr},
      {"1.0.0-01", nullptr},
      {"1.0.0-", nullptr},
      {"1.0.0-a..b", nullptr},
      {"1.0.0+", nullptr},
      {"1.0.0-a_b", nullptr},
      {"v1.0.0", nullptr},
      {" 1.0.0", nullptr},
      {"18446744073709551616.0.0", nullptr},
  };
  for (const auto& [text, want] : cases) {
    const auto v = Version::parse(text);
    if (want == nullptr) {
      EXPECT_FALSE(v.has_value()) << text;
    } else {
      ASSERT_TRUE(v.has_value()) << text;
      EXPECT_EQ(v->to_string(), want);
    }
  }
  // The numeric fields are read directly once, since to_string alone would not show a mix-up
  // between major, minor and patch.
  const auto v = Version::parse("0.2.16");
  EXPECT_EQ(v->major, 0u);
  EXPECT_EQ(v->minor, 2u);
  EXPECT_EQ(v->patch, 16u);
}

TEST(ShellVersion, PrecedenceOfTheStandard) {
  // Each is below the next.
  const char* ordered[] = {"1.0.0-alpha",      "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                           "1.0.0-beta.11",    "1.0.0-rc.1",    "1.0.0",            "1.0.1",      "1.2.0",
                           "1.10.0",           "2.0.0"};
  // Each adjacent pair is compared both ways, so compare must give opposite signs and not just a
  // negative result for any pair.
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    EXPECT_LT(compare(*Version::parse(ordered[i]), *Version::parse(ordered[i + 1])), 0) << ordered[i];
    EXPECT_GT(compare(*Version::parse(ordered[i + 1]), *Version::parse(ordered[i])), 0) << ordered[i];
  }
  // Build metadata plays no part in precedence: "+a" and "+b" compare equal.
  EXPECT_EQ(compare(*Version::parse("1.0.0+a"), *Version::parse("1.0.0+b")), 0);
}

}  // namespace
