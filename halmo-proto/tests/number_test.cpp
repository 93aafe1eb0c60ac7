#include "halmo_proto/number.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

namespace number = halmo_proto::number;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(NumberSaturate, SignedCutsTowardZeroAndHoldsAtTheEnds) {
  struct Case {
    double x;
    std::int64_t want;
  };
  const Case cases[] = {
      {0.0, 0},
      {-0.0, 0},
      {2.9, 2},
      {-2.9, -2},
      {kNaN, 0},
      {kInf, INT64_MAX},
      {-kInf, INT64_MIN},
      {9223372036854775808.0, INT64_MAX},     // 2^63: one past the largest
      {9223372036854774784.0, 9223372036854774784},  // the largest double below 2^63
      {-9223372036854775808.0, INT64_MIN},    // -2^63 itself fits
      {-1e300, INT64_MIN},
      {1e300, INT64_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(number::saturate_i64(c.x), c.want) << c.x;
}

TEST(NumberSaturate, UnsignedCutsTowardZeroAndHoldsAtTheEnds) {
  struct Case {
    double x;
    std::uint64_t want;
  };
  const Case cases[] = {
      {0.0, 0},
      {0.99, 0},
      {59.9, 59},
      {-0.5, 0},
      {-1e18, 0},
      {kNaN, 0},
      {kInf, UINT64_MAX},
      {-kInf, 0},
      {18446744073709551616.0, UINT64_MAX},  // 2^64
      {18446744073709549568.0, 18446744073709549568u},  // the largest double below 2^64
  };
  for (const auto& c : cases) EXPECT_EQ(number::saturate_u64(c.x), c.want) << c.x;
}

TEST(NumberRound, HalvesAwayFromZero) {
  struct Case {
    double x;
    double want;
  };
  const Case cases[] = {
      {0.5, 1},   {1.5, 2},     {2.5, 3},       {-2.5, -3},     {-0.4, -0.0},
      {99.5, 100}, {12.49, 12}, {0.49999999999999994, 0},  // not 1: no adding of one half
      {4503599627370497.0, 4503599627370497.0},             // 2^52 + 1 stays
  };
  for (const auto& c : cases) EXPECT_EQ(number::round_half_away(c.x), c.want) << c.x;
  EXPECT_TRUE(std::isnan(number::round_half_away(kNaN)));
  EXPECT_EQ(number::round_half_away(-kInf), -kInf);
}

TEST(NumberComma, FixedDigitsWithACommaShapedAsAsked) {
  using number::CommaForm;
  constexpr CommaForm kPlain{};
  constexpr CommaForm kMinus{.true_minus = true};
  constexpr CommaForm kNoNegativeZero{.true_minus = true, .unsigned_zero = true};
  constexpr CommaForm kTrimmed{.decimals = 2, .trim_zeros = true, .true_minus = true, .unsigned_zero = true};
  constexpr CommaForm kKilograms{.decimals = 3, .trim_zeros = true};
  struct Case { double x; CommaForm form; const char* want; };
  const Case cases[] = {
      {21.5, kPlain, "21,5"},
      {20, kPlain, "20,0"},
      {0.25, kPlain, "0,2"},   // a tie goes to the even digit
      {0.35, kPlain, "0,3"},   // stored just below the tie
      {9.96, kPlain, "10,0"},
      {-1.25, kPlain, "-1,2"},
      {-1.25, kMinus, "\u22121,2"},
      {1e21, kPlain, "1000000000000000000000,0"},
      // A negative that rounds to zero keeps its sign unless asked.
      {-0.04, kPlain, "-0,0"},
      {-0.04, kMinus, "\u22120,0"},
      {-0.04, kNoNegativeZero, "0,0"},
      {-0.0, kPlain, "-0,0"},
      {-0.0, kNoNegativeZero, "0,0"},
      {-0.05, kNoNegativeZero, "\u22120,1"},  // stored just beyond the tie
      {0, CommaForm{.decimals = 0}, "0"},
      {-7, CommaForm{.decimals = 0, .true_minus = true}, "\u22127"},
      // Trimming takes the zeros of the decimals and then a bare comma.
      {0, kTrimmed, "0"},
      {10, kTrimmed, "10"},
      {100, kTrimmed, "100"},
      {3.1, kTrimmed, "3,1"},
      {1234.567, kTrimmed, "1234,57"},
      {0.125, kTrimmed, "0,12"},
      {-0.004, kTrimmed, "0"},
      {-0.005, kTrimmed, "\u22120,01"},
      {-1, kTrimmed, "\u22121"},
      {100, CommaForm{.decimals = 0, .trim_zeros = true}, "100"},  // no decimals, nothing to trim
      {-0.0, CommaForm{.decimals = 2, .trim_zeros = true}, "-0"},
      {1.5, kKilograms, "1,5"},
      {0.001, kKilograms, "0,001"},
      {-0.25, kKilograms, "-0,25"},
      {1000, kKilograms, "1000"},
      // Not finite: as fixed writes it, with the minus sign asked for.
      {kInf, kTrimmed, "inf"},
      {-kInf, kPlain, "-inf"},
      {-kInf, kNoNegativeZero, "\u2212inf"},
      {kNaN, kMinus, "nan"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(number::comma_decimal(c.x, c.form), c.want)
        << c.x << " with " << c.form.decimals << " decimals, trim " << c.form.trim_zeros << ", true minus "
        << c.form.true_minus << ", unsigned zero " << c.form.unsigned_zero;
  }
}

TEST(NumberMulDiv, ProductFirstUnlessItOverflows) {
  constexpr double kMax = std::numeric_limits<double>::max();
  struct Case {
    double a, b, c;
    double want;
  };
  const Case cases[] = {
      {0.1, 0.2, 0.3, 0.1 * 0.2 / 0.3},  // as written, rounding and all
      {1000, 43200, 86400, 500},
      {1e308, 86400, 86400, 1e308},
      {kMax, 43200, 86400, kMax / 2},
      {600, -kMax / 2, kMax, -300},
      {1e308, 10, 1, kInf},  // a result beyond the doubles stays beyond
      {600, 1e308, 1e-300, kInf},
  };
  for (const auto& c : cases) EXPECT_EQ(number::mul_div(c.a, c.b, c.c), c.want) << c.a << " " << c.b << " " << c.c;
  EXPECT_TRUE(std::isnan(number::mul_div(kNaN, 1, 1)));
}

TEST(NumberWide, ProductsOfSixtyFourBitValuesDoNotWrap) {
  const number::u128 product = number::u128{UINT64_MAX} * UINT64_MAX;
  EXPECT_EQ(static_cast<std::uint64_t>(product >> 64), UINT64_MAX - 1);
  EXPECT_EQ(static_cast<std::uint64_t>(product), 1u);
}

}  // namespace
