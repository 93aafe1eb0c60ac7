/*
 * Tests the display and parsing helpers of the client's formatting namespace, each through a table
 * of inputs and expected strings checked in one loop. The helpers cover several jobs: numbers with
 * a comma and a true minus, values with their units, relative ages and durations in Vietnamese
 * unit words, a tile's status line, sentence casing, and reading a typed decimal back. A number
 * that is not finite always shows as an em dash or yields no value, and second counts are held to
 * the unsigned 64-bit range. Each case streams its input on failure, so a broken row names itself.
 */
#include "halmo_client/fmt.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace {

namespace fmt = halmo_client::fmt;
using halmo_proto::value::Value;
using fmt::TypedNumber;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// U+2212 MINUS SIGN, which decimal output uses instead of the ASCII hyphen.
const std::string kMinus = "\u2212";
// U+2014 EM DASH, shown wherever a number is infinite or NaN.
const std::string kDash = "\u2014";
// U+202F NARROW NO-BREAK SPACE, placed between a value and its unit.
const std::string kNnbsp = "\u202F";

// decimal rounds to at most two places and drops trailing zeros, so 3.10 gives "3,1". Rounding
// works on the exact double, so a tie happens only when the double is exact. 0.125 is exact and
// goes to the even digit "0,12", while 2.675 is stored slightly below and gives "2,67". A result
// that rounds to zero never carries a sign, which covers -0.0 and -0.004.
TEST(FmtDecimal, TwoDecimalsCommaAndTrueMinus) {
  struct Case {
    double x;
    std::string want;
  };
  const Case cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {0.5, "0,5"},
      {10, "10"},
      {100, "100"},             // zeros before the point stay
      {3.10, "3,1"},
      {1234.5, "1234,5"},       // no thousands separator
      {1234.567, "1234,57"},
      {0.125, "0,12"},          // an exact tie goes to the even digit
      {0.375, "0,38"},
      {2.675, "2,67"},          // the double lies below 2.675: no tie
      {1.005, "1"},             // likewise below 1.005
      {-1, kMinus + "1"},
      {-2.5, kMinus + "2,5"},
      {-0.004, "0"},            // rounds to zero: no sign
      {-0.125, kMinus + "0,12"},
      {-0.005, kMinus + "0,01"},  // the double lies beyond -0.005: no tie
      {-0.006, kMinus + "0,01"},
      {1e21, "1000000000000000000000"},  // never an exponent
      {0.001, "0"},
      {kInf, kDash},
      {-kInf, kDash},
      {kNaN, kDash},
  };
  // Streaming c.x names the failing input, because several cases share an expected string.
  for (const auto& c : cases) EXPECT_EQ(fmt::decimal(c.x), c.want) << c.x;
}

// value_text joins the value's display text and a non-empty unit with the narrow no-break space,
// and an empty unit adds nothing. Float display here keeps one decimal and the ASCII hyphen. So
// -3.25, an exact tie, shows as "-3,2", unlike decimal's true minus. A non-finite float gives the
// dash alone and drops the unit.
TEST(FmtValueText, DisplayTextWithItsUnit) {
  struct Case {
    Value value;
    std::string unit;
    std::string want;
  };
  const Case cases[] = {
      {Value::Float(21.5), "°C", "21,5" + kNnbsp + "°C"},
      {Value::Float(21.5), "", "21,5"},
      {Value::Float(-3.25), "°C", "-3,2" + kNnbsp + "°C"},  // the value's own display keeps "-"
      {Value::Int(7), "%", "7" + kNnbsp + "%"},
      {Value::Bool(true), "", "Bật"},
      {Value::Text("OK"), "", "OK"},
      {Value::Float(kNaN), "°C", kDash},
      {Value::Float(-kInf), "", kDash},
  };
  for (const auto& c : cases) EXPECT_EQ(fmt::value_text(c.value, c.unit), c.want) << c.want;
}

// number_parts splits a numeric value's display text at the comma, keeping the comma with the
// fraction. For example, 23.46 displays as "23,5" and splits into "23" and ",5". An integer has an
// empty fraction part. Booleans, text (even text that looks numeric) and non-finite floats give no
// parts.
TEST(FmtNumberParts, SplitsBeforeTheComma) {
  using Parts = std::optional<std::pair<std::string, std::string>>;
  struct Case {
    Value value;
    Parts want;
  };
  const Case cases[] = {
      {Value::Float(23.46), Parts({"23", ",5"})},
      {Value::Float(-0.5), Parts({"-0", ",5"})},
      {Value::Int(7), Parts({"7", ""})},
      {Value::Int(-12), Parts({"-12", ""})},
      {Value::Bool(true), std::nullopt},
      {Value::Text("12,5"), std::nullopt},
      {Value::Float(kInf), std::nullopt},
      {Value::Float(kNaN), std::nullopt},
  };
  // debug renders the Value for the failure message, since Value itself is what varies here.
  for (const auto& c : cases) EXPECT_EQ(fmt::number_parts(c.value), c.want) << halmo_proto::value::debug(c.value);
}

// age truncates the seconds between last and now, then names the largest whole unit, so 59.9 s is
// still "59 giây". Under two seconds, and any negative gap from a last time ahead of now, gives
// the just-now text. A missing time, a NaN on either side, or a difference that is NaN (inf minus
// inf) gives the no-data text. A gap of 2e300 is held at UINT64_MAX seconds, which is
// 213503982334601 whole days.
TEST(FmtAge, VietnameseRelativeAges) {
  struct Case {
    std::optional<double> last;
    double now;
    std::string want;
  };
  const Case cases[] = {
      {std::nullopt, 100, "Chưa có dữ liệu"},
      {1000, 1000, "vừa xong"},
      {1000, 1001.9, "vừa xong"},
      {1000, 500, "vừa xong"},                 // a time in the future
      {1000, 1002, "2 giây trước"},
      {0, 59.9, "59 giây trước"},
      {0, 60, "1 phút trước"},
      {0, 3599, "59 phút trước"},
      {0, 3600, "1 giờ trước"},
      {0, 86399, "23 giờ trước"},
      {0, 86400, "1 ngày trước"},
      {0, 86400.0 * 400, "400 ngày trước"},
      {-1e300, 1e300, "213503982334601 ngày trước"},  // seconds held at the unsigned 64-bit limit
      {0, kNaN, "Chưa có dữ liệu"},
      {kNaN, 0, "Chưa có dữ liệu"},
      {-kInf, 0, "Chưa có dữ liệu"},
      {kInf, kInf, "Chưa có dữ liệu"},        // inf − inf is no number
  };
  for (const auto& c : cases) EXPECT_EQ(fmt::age(c.last, c.now), c.want) << c.now;
}

// count_text prints the count as given followed by its unit word, with no conversion between
// units.
TEST(FmtDuration, CountsInTheirUnitWords) {
  using fmt::TimeUnit;
  struct Case { std::uint64_t count; TimeUnit unit; const char* want; };
  const Case cases[] = {
      {0, TimeUnit::Second, "0 giây"},
      {1, TimeUnit::Minute, "1 phút"},
      {90, TimeUnit::Minute, "90 phút"},  // never carried into hours
      {25, TimeUnit::Hour, "25 giờ"},
      {7, TimeUnit::Day, "7 ngày"},
      {UINT64_MAX, TimeUnit::Second, "18446744073709551615 giây"},
  };
  for (const auto& c : cases) EXPECT_EQ(fmt::count_text(c.count, c.unit), c.want) << c.count;
}

// largest_unit picks the biggest unit whose count is at least one and cuts the remainder. So 119 s
// is "1 phút", and UINT64_MAX divided by 86400 gives the same day count as the age cap.
TEST(FmtDuration, LargestUnitCountsDown) {
  struct Case { std::uint64_t seconds; const char* want; };
  const Case cases[] = {
      {0, "0 giây"},
      {59, "59 giây"},
      {60, "1 phút"},
      {119, "1 phút"},
      {3570, "59 phút"},  // 59 minutes 30 seconds: cut, not rounded
      {3599, "59 phút"},
      {3600, "1 giờ"},
      {86399, "23 giờ"},
      {86400, "1 ngày"},
      {UINT64_MAX, "213503982334601 ngày"},
  };
  for (const auto& c : cases) EXPECT_EQ(fmt::largest_unit(c.seconds), c.want) << c.seconds;
}

// One count feeds two functions: minutes_seconds reads it as seconds, and hours_minutes reads it
// as minutes. Each splits by 60 and leaves out the second unit when the remainder is zero. Neither
// goes past its larger unit, so 3661 becomes 61 and 1. UINT64_MAX divides into 307445734561825860
// with 15 left over.
TEST(FmtDuration, TwoUnitsWithTheRestLeftOutWhenNone) {
  struct Case { std::uint64_t count; const char* minutes_seconds; const char* hours_minutes; };
  const Case cases[] = {
      {0, "0 giây", "0 phút"},
      {45, "45 giây", "45 phút"},
      {59, "59 giây", "59 phút"},
      {60, "1 phút", "1 giờ"},
      {61, "1 phút 1 giây", "1 giờ 1 phút"},
      {90, "1 phút 30 giây", "1 giờ 30 phút"},
      {120, "2 phút", "2 giờ"},
      {1440, "24 phút", "24 giờ"},  // two units at most: no hours, no days
      {3661, "61 phút 1 giây", "61 giờ 1 phút"},
      {UINT64_MAX, "307445734561825860 phút 15 giây", "307445734561825860 giờ 15 phút"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fmt::minutes_seconds(c.count), c.minutes_seconds) << c.count;
    EXPECT_EQ(fmt::hours_minutes(c.count), c.hours_minutes) << c.count;
  }
}

// tile_status gives no line when a device is online and its data is at most 300 s old, or when now
// is NaN. Past that window it shows the age, so 301 s gives "5 phút trước". Offline adds the
// offline text and a middle dot before the age. Offline with no time, or with an age that cannot
// be computed, shows the offline text alone.
TEST(FmtTileStatus, StaleOfflineOrNoData) {
  const std::string offline_dot = "Mất kết nối \u00B7 ";
  struct Case {
    bool online;
    std::optional<double> last;
    double now;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {true, 1000, 1300, std::nullopt},         // 300 s: still fresh
      {true, 1000, 1301, "5 phút trước"},
      {true, 1000, 1000, std::nullopt},
      {true, std::nullopt, 1000, "Chưa có dữ liệu"},
      {true, 1000, kNaN, std::nullopt},
      {false, 1000, 1010, offline_dot + "10 giây trước"},
      {false, 1000, 1001, offline_dot + "vừa xong"},
      {false, std::nullopt, 1000, "Mất kết nối"},
      {false, 1000, kInf, "Mất kết nối"},
  };
  for (const auto& c : cases) EXPECT_EQ(fmt::tile_status(c.online, c.last, c.now), c.want) << c.online << c.now;
}

// sentence trims Unicode white space at both ends, including U+3000 and U+00A0, and upper-cases
// the first character in full, so "ß" becomes "SS". It adds a full stop unless the text already
// ends in '.', '!', '?' or an ellipsis. Only the last character counts, so "a.b" still gets one.
// Text that trims to nothing stays empty.
TEST(FmtSentence, CapitalAndFullStop) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"  xin chào ", "Xin chào."},
      {"đã lưu", "Đã lưu."},
      {"Xong.", "Xong."},
      {"xong!", "Xong!"},
      {"thật sao?", "Thật sao?"},
      {"đang tải\u2026", "Đang tải\u2026"},
      {"ßo", "SSo."},                  // every character the first one maps to
      {"\u3000lỗi mạng\u00A0", "Lỗi mạng."},  // Unicode white space trimmed
      {"   ", ""},
      {"", ""},
      {"a.b", "A.b."},
      {"xong...", "Xong..."},
  };
  for (const auto& c : cases) EXPECT_EQ(fmt::sentence(c.in), c.want) << c.in;
}

// parse_decimal trims white space and then reads at most one comma or point as the decimal mark.
// It accepts an optional leading ASCII hyphen or U+2212, and digits may be missing on one side of
// the mark, but not both. Empty or blank input is Kind::Empty rather than refused. Signs alone, a
// plus sign, doubled signs, inner spaces, exponents, hex, words, non-ASCII digits and values that
// overflow to infinity are all refused.
TEST(FmtParseDecimal, CommaOrPointTrueMinusNothingElse) {
  struct Case {
    std::string in;
    TypedNumber want;
  };
  const Case cases[] = {
      {" 12,5 ", TypedNumber::number(12.5)},
      {"12.5", TypedNumber::number(12.5)},
      {"\u22123", TypedNumber::number(-3)},
      {"-0,25", TypedNumber::number(-0.25)},
      {"5.", TypedNumber::number(5)},
      {".5", TypedNumber::number(0.5)},
      {",5", TypedNumber::number(0.5)},
      {"007", TypedNumber::number(7)},
      {"", TypedNumber::empty()},
      {" \t\u00A0", TypedNumber::empty()},
      {"1.2.3", TypedNumber::refused()},
      {"1,2.3", TypedNumber::refused()},
      {"+1", TypedNumber::refused()},
      {"1e5", TypedNumber::refused()},
      {"-", TypedNumber::refused()},
      {"\u2212", TypedNumber::refused()},
      {"--1", TypedNumber::refused()},
      {"- 1", TypedNumber::refused()},
      {".", TypedNumber::refused()},
      {"12a", TypedNumber::refused()},
      {"1 000", TypedNumber::refused()},
      {"inf", TypedNumber::refused()},
      {"nan", TypedNumber::refused()},
      {"0x10", TypedNumber::refused()},
      {"\u0661", TypedNumber::refused()},        // ARABIC-INDIC DIGIT ONE
      {std::string(400, '9'), TypedNumber::refused()},  // too large to be finite
  };
  for (const auto& c : cases) {
    const TypedNumber got = fmt::parse_decimal(c.in);
    EXPECT_EQ(got.kind, c.want.kind) << c.in;
    // value is compared only for numbers, since the other kinds carry no meaningful value.
    if (c.want.kind == TypedNumber::Kind::Number) {
      EXPECT_EQ(got.value, c.want.value) << c.in;
    }
  }
  // A negative zero keeps its sign bit, which EXPECT_EQ alone cannot see because -0.0 == 0.0.
  EXPECT_TRUE(std::signbit(fmt::parse_decimal("-0").value));
}

}  // namespace
