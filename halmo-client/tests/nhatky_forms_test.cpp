/*
 * Covers the nhatky form helpers. Strict parsers turn date and date-time box texts into Unix
 * seconds, given a UTC offset in minutes. Integer and decimal boxes are read with thousands
 * separators and a decimal comma. Numbers and times are written back into boxes so they read back
 * unchanged. HarvestForm, InterventionForm and ProfileForm hold raw box texts and trim them. Their
 * to_req or to_profile either builds the request or profile, or returns the sentence for the first
 * fault in a fixed order of checks. Form checks take the current time and the offset as arguments,
 * so every case here runs at the same late-evening instant.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <variant>

#include "halmo_client/fmt.hpp"
#include "halmo_client/nhatky.hpp"
#include "halmo_test/text.hpp"

namespace {

namespace nhatky = halmo_client::nhatky;
using halmo_proto::nhatky::HarvestReq;
using halmo_proto::nhatky::InterventionReq;
using nhatky::TypedInt;

constexpr std::int64_t kMarch5 = 1741132800;  // 2025-03-05 00:00 UTC
// Offsets are minutes east of UTC. A local midnight is the UTC midnight minus offset × 60 seconds,
// so 420 moves it back seven hours.
constexpr std::int32_t kVietnam = 420;
constexpr std::int64_t kHour = 3600;
// 2025-03-05 23:30 in Vietnam, 16:30 UTC; from 17:00 UTC on it is the 6th there.
constexpr std::int64_t kLateEvening = kMarch5 + 16 * kHour + 30 * 60;
constexpr std::int64_t kMarch5Local = kMarch5 - kVietnam * 60;  // local midnight in Vietnam

using halmo_test::repeat;

TEST(NhatkyParseDate, LocalMidnightOfADateInput) {
  constexpr auto kNone = std::nullopt;
  struct Case {
    const char* text;
    std::int32_t tz;
    std::optional<std::int64_t> want;
  };
  // The text is trimmed, then split into exactly three runs of ASCII digits joined by '-'. Leading
  // zeros are allowed, and no sign or inner space is. Days are checked against the month, leap
  // years included: 2024-02-29 passes and 2023-02-29 does not. Earlier years give negative
  // seconds, so 0000-01-01 gives −62167219200. An offset of −300 adds five hours, and 5000 is held
  // to 1440, one day. A component or result beyond 64 bits gives nullopt.
  const Case cases[] = {
      {"2025-03-05", 0, kMarch5},
      {"2025-03-05", kVietnam, kMarch5Local},
      {"2025-03-05", -300, kMarch5 + 5 * kHour},
      {"2025-03-05", 5000, kMarch5 - 86400},  // the offset is held to a day
      {"2025-3-5", 0, kMarch5},               // one digit is enough
      {"02025-03-05", 0, kMarch5},
      {" \t2025-03-05\n", 0, kMarch5},
      {"1969-12-31", 0, -86400},
      {"0000-01-01", 0, -62167219200},
      {"2024-02-29", 0, 1709164800},
      {"2023-02-29", 0, kNone},
      {"2025-04-31", 0, kNone},
      {"2025-13-01", 0, kNone},
      {"2025-00-10", 0, kNone},
      {"2025-01-00", 0, kNone},
      {"2025-01-99999999999999999999", 0, kNone},  // beyond 64 bits
      {"+2025-03-05", 0, kNone},
      {"-2025-03-05", 0, kNone},
      {"2025-03-05-", 0, kNone},
      {"2025-03--5", 0, kNone},
      {"2025-03", 0, kNone},
      {"2025--05", 0, kNone},
      {"2025-03-+5", 0, kNone},
      {"2025-03-05T07:05", 0, kNone},
      {"2025-03- 5", 0, kNone},
      {"2025/03/05", 0, kNone},
      {"", 0, kNone},
      // A year the 64-bit seconds cannot hold reads as nothing, not a wrapped time.
      {"292277026596-12-04", 0, std::numeric_limits<std::int64_t>::max() - 55807},
      {"292277026596-12-05", 0, kNone},
      {"9000000000000000000-01-01", 0, kNone},
  };
  // On 292277026596-12-04 the midnight lands 55807 s below the int64 maximum. The next midnight
  // would add 86400 and pass it, so the 5th reads as nothing.
  for (const auto& c : cases) EXPECT_EQ(nhatky::parse_date(c.text, c.tz), c.want) << c.text << " at " << c.tz;
}

TEST(NhatkyParseDatetime, TimeOfADateTimeInput) {
  constexpr auto kNone = std::nullopt;
  struct Case {
    const char* text;
    std::int32_t tz;
    std::optional<std::int64_t> want;
  };
  const std::int64_t seven_five = 7 * kHour + 5 * 60;
  // The date part follows parse_date. It is followed by an uppercase T, an hour of 0–23 and a
  // minute of 0–59, each one or more digits, and then optional seconds of 0–59. A fraction after
  // the seconds is dropped, not rounded, so 59.9 reads as 59, and a bare trailing dot is allowed.
  // Only the ends of the whole text are trimmed, never around the T. The last valid second,
  // 15:30:07, hits the int64 maximum exactly, and one more is refused.
  const Case cases[] = {
      {"2025-03-05T07:05", 0, kMarch5 + seven_five},
      {"2025-03-05T07:05", kVietnam, kMarch5Local + seven_five},
      {"2025-03-05T7:5", 0, kMarch5 + seven_five},
      {"2025-03-05T07:05:30", 0, kMarch5 + seven_five + 30},
      {"2025-03-05T07:05:30.250", 0, kMarch5 + seven_five + 30},  // the fraction is dropped
      {" 2025-03-05T07:05:59.9 ", 0, kMarch5 + seven_five + 59},
      {"2025-03-05T07:05:59.", 0, kMarch5 + seven_five + 59},
      {"2025-03-05T00:00", 0, kMarch5},
      {"2025-03-05T23:59:59", 0, kMarch5 + 86399},
      {"2025-03-05T24:00", 0, kNone},
      {"2025-03-05T23:60", 0, kNone},
      {"2025-03-05T23:59:60", 0, kNone},
      {"2025-03-05 07:05", 0, kNone},
      {"2025-03-05t07:05", 0, kNone},
      {"2025-03-05T07", 0, kNone},
      {"2025-03-05T07:", 0, kNone},
      {"2025-03-05T:05", 0, kNone},
      {"2025-03-05T07:05:", 0, kNone},
      {"2025-03-05T07:05:.5", 0, kNone},
      {"2025-03-05T07:05:30:00", 0, kNone},
      {"2025-03-05T07:-5", 0, kNone},
      {"2025-03-05T07:05 ", 0, kMarch5 + seven_five},  // the whole text is trimmed
      {"2025-03-05T 07:05", 0, kNone},
      {"2025-02-30T07:05", 0, kNone},
      {"T07:05", 0, kNone},
      {"292277026596-12-04T15:30:07", 0, std::numeric_limits<std::int64_t>::max()},
      {"292277026596-12-04T15:30:08", 0, kNone},
  };
  for (const auto& c : cases) EXPECT_EQ(nhatky::parse_datetime(c.text, c.tz), c.want) << c.text << " at " << c.tz;
}

TEST(NhatkyNum, RunOfDigitsWithin64Bits) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> want;
  };
  // num accepts only an unsigned run of ASCII digits with no spaces. It must fit in int64, so
  // 9223372036854775808 and any signed or padded text give nullopt.
  const Case cases[] = {
      {"0", 0},
      {"007", 7},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"9223372036854775808", std::nullopt},
      {"", std::nullopt},
      {"+1", std::nullopt},
      {"-1", std::nullopt},
      {" 1", std::nullopt},
      {"1a", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(nhatky::num(c.text), c.want) << c.text;
}

TEST(NhatkyReadInt, ThousandsSeparatorsSignsAndRange) {
  struct Case {
    const char* text;
    TypedInt want;
  };
  // TypedInt has three states: empty, number and refused. A text that trims to nothing, or to
  // separators only, is empty rather than refused. '.', the plain space, the no-break space and
  // the narrow no-break space are thrown away wherever they stand, so "1.5" gives 15 and "- 5"
  // gives −5. One leading '+' or '-' is allowed, and the result must fit int32. A comma, an
  // exponent, a thin space, non-ASCII digits and the U+2212 minus are all refused.
  const Case cases[] = {
      {"", TypedInt::empty()},
      {"   ", TypedInt::empty()},
      {" . ", TypedInt::empty()},
      {"12", TypedInt::number(12)},
      {" +7 ", TypedInt::number(7)},
      {"-3", TypedInt::number(-3)},
      {"-0", TypedInt::number(0)},
      {"1.000", TypedInt::number(1000)},
      {"1 000", TypedInt::number(1000)},
      {"1\u00A0000", TypedInt::number(1000)},
      {"1\u202F000\u202F000", TypedInt::number(1000000)},
      {"1.5", TypedInt::number(15)},  // "." only ever separates thousands
      {"- 5", TypedInt::number(-5)},
      {"2147483647", TypedInt::number(2147483647)},
      {"-2147483648", TypedInt::number(std::numeric_limits<std::int32_t>::min())},
      {"2147483648", TypedInt::refused()},
      {"-2147483649", TypedInt::refused()},
      {"99999999999999999999", TypedInt::refused()},
      {"-", TypedInt::refused()},
      {"+", TypedInt::refused()},
      {"--1", TypedInt::refused()},
      {"3,5", TypedInt::refused()},
      {"1e3", TypedInt::refused()},
      {"1\u2009000", TypedInt::refused()},  // a thin space is no separator
      {"\u0661", TypedInt::refused()},      // digits other than ASCII
      {"\u22123", TypedInt::refused()},     // the true minus is for shown numbers
  };
  for (const auto& c : cases) EXPECT_EQ(nhatky::read_int(c.text), c.want) << c.text;
}

TEST(NhatkyInputs, NumbersWrittenBackIntoTheirBoxes) {
  // An unset integer writes an empty box. Otherwise the box gets plain decimal digits with an
  // ASCII minus, int32 minimum included.
  EXPECT_EQ(nhatky::int_input(std::nullopt), "");
  EXPECT_EQ(nhatky::int_input(0), "0");
  EXPECT_EQ(nhatky::int_input(-5), "-5");
  EXPECT_EQ(nhatky::int_input(std::numeric_limits<std::int32_t>::min()), "-2147483648");

  struct Case {
    std::optional<double> value;
    std::string want;
  };
  // Unset, NaN and infinite values all give an empty box. Finite values use a decimal comma and
  // never an exponent: 1e21 is written out in full and 1e-7 as 0,0000001. Enough digits are kept
  // to name the double, but none of the binary noise, so 109.19 stays 109,19.
  const Case cases[] = {
      {std::nullopt, ""},
      {std::numeric_limits<double>::quiet_NaN(), ""},
      {std::numeric_limits<double>::infinity(), ""},
      {-std::numeric_limits<double>::infinity(), ""},
      {3, "3"},
      {12.5, "12,5"},
      {0.1, "0,1"},
      {-2.5, "-2,5"},
      {1e21, "1000000000000000000000"},
      {1e-7, "0,0000001"},
      {109.19, "109,19"},
  };
  for (const auto& c : cases) EXPECT_EQ(nhatky::real_input(c.value), c.want) << c.want;
}

TEST(NhatkyInputs, RealInputReadsBackAsTheSameNumber) {
  // The values include the smallest subnormal, the largest double and 1/3. Reading each written
  // text with fmt::parse_decimal must give the identical double, so writing loses no precision.
  const double values[] = {0.1, 1.0 / 3, 12.25, -90, 1e21, 5e-324, 1.7976931348623157e308, 123456.789};
  for (const double x : values) {
    const auto typed = halmo_client::fmt::parse_decimal(nhatky::real_input(x));
    ASSERT_EQ(typed.kind, halmo_client::fmt::TypedNumber::Kind::Number) << x;
    EXPECT_EQ(typed.value, x) << nhatky::real_input(x);
  }
}

TEST(NhatkyInputs, LocalDateAndTimeTexts) {
  struct Case {
    std::int64_t t;
    std::int32_t tz;
    std::string date;
    std::string datetime;
  };
  // The time is shifted by the offset, which is held to ±1440 minutes, and then written with the
  // seconds dropped toward the past: −1 becomes 1969-12-31T23:59. Years are padded to four places,
  // with year −1 shown as "-001", and year 10000 takes five digits.
  const Case cases[] = {
      {kLateEvening, kVietnam, "2025-03-05", "2025-03-05T23:30"},
      {kLateEvening + 30 * 60, kVietnam, "2025-03-06", "2025-03-06T00:00"},  // a day ahead of UTC
      {kLateEvening, 0, "2025-03-05", "2025-03-05T16:30"},
      {kLateEvening + 59, 0, "2025-03-05", "2025-03-05T16:30"},  // no seconds
      {kLateEvening, -1000000, "2025-03-04", "2025-03-04T16:30"},  // held to -1440 minutes
      {0, 0, "1970-01-01", "1970-01-01T00:00"},
      {-1, 0, "1969-12-31", "1969-12-31T23:59"},
      {-62135596800, 0, "0001-01-01", "0001-01-01T00:00"},
      {-62167219200 - 86400, 0, "-001-12-31", "-001-12-31T00:00"},
      {253402300800, 0, "10000-01-01", "10000-01-01T00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nhatky::date_input(c.t, c.tz), c.date) << c.t << " at " << c.tz;
    EXPECT_EQ(nhatky::datetime_input(c.t, c.tz), c.datetime) << c.t << " at " << c.tz;
  }
}

TEST(NhatkyInputs, WrittenTimesReadBackToTheMinute) {
  const std::int64_t times_s[] = {0, kLateEvening + 59, 1, 86399, 4102444799, 946684800 + 12345};
  const std::int32_t offsets[] = {0, kVietnam, -330, 1440, -1440, 345};
  for (const std::int64_t t : times_s) {
    for (const std::int32_t tz : offsets) {
      // A written date-time reads back as t floored to the minute. (t % 60 + 60) % 60 is the
      // non-negative remainder, which keeps the floor correct for negative t too: kLateEvening +
      // 59 comes back as kLateEvening. A written date reads back as the local midnight at or
      // before t, less than a day earlier.
      EXPECT_EQ(nhatky::parse_datetime(nhatky::datetime_input(t, tz), tz), t - (t % 60 + 60) % 60) << t << " " << tz;
      const auto midnight = nhatky::parse_date(nhatky::date_input(t, tz), tz);
      ASSERT_TRUE(midnight) << t << " " << tz;
      EXPECT_LE(*midnight, t);
      EXPECT_GT(*midnight + 86400, t);
    }
  }
}

// ---- The harvest form.

nhatky::HarvestForm harvest(std::string day, std::string nests, std::string kg, std::string floor = "",
                    std::string note = "") {
  // HarvestForm's fields run day, floor, nests, kg, note, while this helper takes nests and kg
  // before floor. The braces here do that reordering.
  return nhatky::HarvestForm{std::move(day), std::move(floor), std::move(nests), std::move(kg), std::move(note)};
}

TEST(NhatkyHarvestForm, StartsOnTheLocalDate) {
  // make fills only the day, with the local date of now at the given offset.
  const auto form = nhatky::HarvestForm::make(kLateEvening, kVietnam);
  EXPECT_EQ(form, harvest("2025-03-05", "", ""));
  // Half an hour later it is the 6th in Vietnam and still the 5th in UTC.
  EXPECT_EQ(nhatky::HarvestForm::make(kLateEvening + 1800, kVietnam).day, "2025-03-06");
}

TEST(NhatkyHarvestForm, ReadsTheBoxesIntoARequest) {
  struct Case {
    nhatky::HarvestForm form;
    HarvestReq want;
  };
  // The request holds the local midnight of the day, the trimmed floor, nests, kg times 1000, and
  // the trimmed note. Nests are read like read_int, so "1.500" is 1500. kg is a decimal that takes
  // either ',' or '.' and the U+2212 minus, so "1.5" gives 1500. Rounding goes half away from
  // zero: 0,0025 kg gives 3 and 0,0004 gives 0. Lengths count characters, not bytes, so
  // sixty-character floors and 500 "é" notes pass. 1 000 000 nests and 100 000 kg are the upper
  // bounds.
  const Case cases[] = {
      {harvest("2025-03-05", "", "1,2"), {kMarch5Local, "", std::nullopt, 1200, ""}},
      {harvest("2025-03-01", "12", "1.5", "  Tầng 2 ", "\tmưa\n"), {kMarch5Local - 4 * 86400, "Tầng 2", 12, 1500, "mưa"}},
      {harvest("2025-03-05", "1.500", ""), {kMarch5Local, "", 1500, std::nullopt, ""}},
      {harvest("2025-03-05", "1000000", "100000"), {kMarch5Local, "", 1000000, 100000000, ""}},
      {harvest("2025-03-05", "0", "0"), {kMarch5Local, "", 0, 0, ""}},
      {harvest("2025-03-05", "", "-0"), {kMarch5Local, "", std::nullopt, 0, ""}},
      {harvest("2025-03-05", "", "0,0025"), {kMarch5Local, "", std::nullopt, 3, ""}},  // halves away from zero
      {harvest("2025-03-05", "", "0,0004"), {kMarch5Local, "", std::nullopt, 0, ""}},
      {harvest("2025-03-05", "", "\u22120"), {kMarch5Local, "", std::nullopt, 0, ""}},
      {harvest("2025-03-05", "1", "", repeat("Tầng", 15)), {kMarch5Local, repeat("Tầng", 15), 1, std::nullopt, ""}},
      {harvest("2025-03-05", "1", "", "", repeat("é", 500)), {kMarch5Local, "", 1, std::nullopt, repeat("é", 500)}},
  };
  for (const auto& c : cases) {
    const auto got = c.form.to_req(kLateEvening, kVietnam);
    ASSERT_TRUE(got) << c.form.day << " " << c.form.nests << " " << c.form.kg << ": " << got.error();
    EXPECT_EQ(*got, c.want) << c.form.nests << " " << c.form.kg;
  }
}

TEST(NhatkyHarvestForm, FirstFaultGivesItsSentence) {
  struct Case {
    nhatky::HarvestForm form;
    std::string want;
  };
  // Checks run in this order: day missing or invalid, day after the local today, nests not an
  // integer, kg not a number, kg range, nests range, floor length, note length, then both amounts
  // empty. So "-3" nests with a malformed kg reports kg, and "-1" nests with a long floor reports
  // nests. 2147483648 fails as not an integer, since read_int refuses it. Floors are trimmed
  // before counting, so a padded 61-character floor is still too long.
  const Case cases[] = {
      {harvest("", "1", ""), "Chọn ngày thu."},
      {harvest("2025-02-30", "1", ""), "Chọn ngày thu."},
      {harvest("2025-03-06", "1", ""), "Ngày thu chưa tới. Chọn lại."},
      {harvest("2025-03-06", "x", "x"), "Ngày thu chưa tới. Chọn lại."},
      {harvest("2025-03-05", "3,5", ""), "Số tổ là số nguyên."},
      {harvest("2025-03-05", "abc", "abc"), "Số tổ là số nguyên."},
      {harvest("2025-03-05", "2147483648", ""), "Số tổ là số nguyên."},
      {harvest("2025-03-05", "1", "1,2,3"), "Khối lượng là số kg, ví dụ 1,2."},
      {harvest("2025-03-05", "1", "1e3"), "Khối lượng là số kg, ví dụ 1,2."},
      {harvest("2025-03-05", "-3", "1,2,3"), "Khối lượng là số kg, ví dụ 1,2."},
      {harvest("2025-03-05", "1", "100000,001"), "Khối lượng từ 0 đến 100 000 kg."},
      {harvest("2025-03-05", "1", "-1"), "Khối lượng từ 0 đến 100 000 kg."},
      {harvest("2025-03-05", "-1", "-1"), "Khối lượng từ 0 đến 100 000 kg."},
      {harvest("2025-03-05", "-3", "1"), "Số tổ từ 0 đến 1 000 000."},
      {harvest("2025-03-05", "1000001", ""), "Số tổ từ 0 đến 1 000 000."},
      {harvest("2025-03-05", "-2147483648", ""), "Số tổ từ 0 đến 1 000 000."},
      {harvest("2025-03-05", "-1", "", repeat("x", 61)), "Số tổ từ 0 đến 1 000 000."},
      {harvest("2025-03-05", "1", "", repeat("x", 61)), "Tầng dài tối đa 60 ký tự."},
      {harvest("2025-03-05", "1", "", " " + repeat("Tầng", 15) + "a "), "Tầng dài tối đa 60 ký tự."},
      {harvest("2025-03-05", "1", "", repeat("x", 61), repeat("x", 501)), "Tầng dài tối đa 60 ký tự."},
      {harvest("2025-03-05", "1", "", "", repeat("é", 501)), "Ghi chú dài tối đa 500 ký tự."},
      {harvest("2025-03-05", "", ""), "Nhập số tổ hoặc khối lượng."},
      {harvest("2025-03-05", " . ", "  "), "Nhập số tổ hoặc khối lượng."},
      // Before the first second of the clock: the record's own check refuses the day.
      {harvest("1969-12-31", "1", ""), "Ngày giờ không đúng. Chọn lại."},
  };
  for (const auto& c : cases) {
    const auto got = c.form.to_req(kLateEvening, kVietnam);
    ASSERT_FALSE(got) << c.form.day << " " << c.form.nests << " " << c.form.kg;
    EXPECT_EQ(got.error(), c.want) << c.form.day << " " << c.form.nests << " " << c.form.kg;
  }
}

// ---- The intervention form.

nhatky::InterventionForm work(std::string start, std::string kind = "phun_suong", std::string area = "",
                              std::string reason = "", std::string note = "") {
  // InterventionForm's fields run kind, start, area, reason, note, while the helper takes start
  // first and defaults kind to phun_suong.
  return nhatky::InterventionForm{std::move(kind), std::move(start), std::move(area), std::move(reason),
                                  std::move(note)};
}

TEST(NhatkyInterventionForm, StartsAtTheCurrentLocalMinute) {
  // The start is the local minute of now, so 42 extra seconds are dropped. The kind starts as
  // doi_bai.
  EXPECT_EQ(nhatky::InterventionForm::make(kLateEvening + 42, kVietnam), work("2025-03-05T23:30", "doi_bai"));
}

TEST(NhatkyInterventionForm, ReadsTheBoxesIntoARequest) {
  struct Case {
    nhatky::InterventionForm form;
    InterventionReq want;
  };
  // start is read at the local offset, and the three texts are trimmed. The second request field
  // stays nullopt in every case. A start exactly one hour after now is accepted: 2025-03-06T00:30
  // local equals kLateEvening + 3600. Area is held to 60 characters, and reason and note to 500.
  const Case cases[] = {
      {work("2025-03-05T23:30"), {kLateEvening, std::nullopt, "phun_suong", "", "", ""}},
      {work("2025-03-05T08:00", "khac", " Tầng 3 ", "\tnóng\n", " ghi "),
       {kMarch5Local + 8 * kHour, std::nullopt, "khac", "Tầng 3", "nóng", "ghi"}},
      // Up to an hour ahead: entered just before the work begins.
      {work("2025-03-06T00:30"), {kLateEvening + kHour, std::nullopt, "phun_suong", "", "", ""}},
      {work("2025-03-05T23:30", "doi_bai", repeat("ả", 60), repeat("b", 500), repeat("c", 500)),
       {kLateEvening, std::nullopt, "doi_bai", repeat("ả", 60), repeat("b", 500), repeat("c", 500)}},
  };
  for (const auto& c : cases) {
    const auto got = c.form.to_req(kLateEvening, kVietnam);
    ASSERT_TRUE(got) << c.form.start << ": " << got.error();
    EXPECT_EQ(*got, c.want) << c.form.start;
  }
}

TEST(NhatkyInterventionForm, FirstFaultGivesItsSentence) {
  struct Case {
    nhatky::InterventionForm form;
    std::string want;
  };
  // Checks run in this order: start missing or not a full date-time, start more than an hour
  // ahead, area length, reason length, note length, then the kind. The kind must match an accepted
  // word exactly, so capitals, a leading space or an empty kind fail, but only after the lengths
  // pass. 1970-01-01T07:00 in Vietnam is second 0, which the record's own check refuses.
  const Case cases[] = {
      {work(""), "Chọn ngày giờ bắt đầu."},
      {work("2025-03-05"), "Chọn ngày giờ bắt đầu."},
      {work("2025-03-05 23:30"), "Chọn ngày giờ bắt đầu."},
      {work("2025-03-06T00:30:01"), "Giờ bắt đầu chưa tới. Chọn lại."},
      {work("2025-03-07T00:00", "?", repeat("x", 61)), "Giờ bắt đầu chưa tới. Chọn lại."},
      {work("2025-03-05T23:30", "phun_suong", repeat("x", 61)), "Khu, tầng dài tối đa 60 ký tự."},
      {work("2025-03-05T23:30", "?", repeat("x", 61)), "Khu, tầng dài tối đa 60 ký tự."},
      {work("2025-03-05T23:30", "phun_suong", "", repeat("x", 501)), "Lý do dài tối đa 500 ký tự."},
      {work("2025-03-05T23:30", "phun_suong", "", "", repeat("x", 501)), "Ghi chú dài tối đa 500 ký tự."},
      {work("2025-03-05T23:30", "Phun_suong"), "Loại việc này máy chủ không nhận. Chọn loại khác."},
      {work("2025-03-05T23:30", " doi_bai"), "Loại việc này máy chủ không nhận. Chọn loại khác."},
      {work("2025-03-05T23:30", ""), "Loại việc này máy chủ không nhận. Chọn loại khác."},
      {work("1970-01-01T07:00"), "Ngày giờ không đúng. Chọn lại."},  // second 0
  };
  for (const auto& c : cases) {
    const auto got = c.form.to_req(kLateEvening, kVietnam);
    ASSERT_FALSE(got) << c.form.start << " " << c.form.kind;
    EXPECT_EQ(got.error(), c.want) << c.form.start << " " << c.form.kind;
  }
}

TEST(NhatkyInterventionForm, StartNearTheEndOfTimeDoesNotWrap) {
  constexpr std::int64_t kLast = std::numeric_limits<std::int64_t>::max();
  // Adding the hour's grace to `now` must not wrap round to the past.
  const auto got = work("2025-03-05T23:30").to_req(kLast - 10, kVietnam);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->start, kLateEvening);
}

// ---- The house profile.

using halmo_proto::nhatky::HouseProfile;
using nhatky::ProfileError;
using nhatky::ProfileForm;

TEST(NhatkyProfileForm, EmptyFormGivesAnEmptyProfile) {
  // Blank boxes leave their fields unset, so a form of blanks gives the default HouseProfile
  // rather than an error.
  ProfileForm form;
  form.province = "  ";
  form.lat = "\t";
  const auto got = form.to_profile();
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(*got, HouseProfile{});
}

TEST(NhatkyProfileForm, ReadsEveryBox) {
  // The texts are trimmed. Latitude accepts the U+2212 minus with a comma, and longitude a '.'
  // decimal point. Integer boxes read '.' and spaces as thousands separators, so "2.018" gives
  // 2018 and "100 000" gives 100000. Zero entrances is allowed.
  ProfileForm form;
  form.province = " Khánh Hoà ";
  form.lat = "\u221212,5";
  form.lon = "109.19";
  form.built_year = "2.018";
  form.floors = "3";
  form.area_m2 = "10000";
  form.entrances = "0";
  form.entrance_dir = " Đông Nam ";
  form.residential_m = "100 000";
  form.note = " ồn \n";
  form.loudspeaker_ok = nhatky::kLoudspeakerNo;
  HouseProfile want;
  want.province = "Khánh Hoà";
  want.lat = -12.5;
  want.lon = 109.19;
  want.built_year = 2018;
  want.floors = 3;
  want.area_m2 = 10000;
  want.entrances = 0;
  want.entrance_dir = "Đông Nam";
  want.residential_m = 100000;
  want.note = "ồn";
  want.loudspeaker_ok = false;
  const auto got = form.to_profile();
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(*got, want);

  // Only kLoudspeakerYes and kLoudspeakerNo set the flag. Unstated and any other value, 7
  // included, leave it unset.
  const std::pair<std::uint8_t, std::optional<bool>> choices[] = {
      {nhatky::kLoudspeakerYes, true}, {nhatky::kLoudspeakerUnstated, std::nullopt}, {7, std::nullopt}};
  for (const auto& [choice, flag] : choices) {
    form.loudspeaker_ok = choice;
    EXPECT_EQ(form.to_profile()->loudspeaker_ok, flag) << int(choice);
  }
}

TEST(NhatkyProfileForm, FirstWrongFieldGivesItsIndexAndSentence) {
  // Each case edits an otherwise valid form.
  struct Case {
    // Member pointers let each case overwrite one box of a copy of the valid form, and optionally
    // a second one.
    std::string ProfileForm::*box;
    std::string typed;
    std::string ProfileForm::*other = nullptr;  // a second wrong box, found later
    std::string other_typed;
    ProfileError want;
  };
  using F = ProfileForm;
  // The error holds the box index in form order: province 0, lat 1, lon 2, built_year 3, floors 4,
  // area 5, entrances 6, entrance_dir 7, residential 8, note 9. Number format is checked across
  // all boxes first, in that order, and ranges and lengths are checked after. So a malformed lat
  // beats a 61-character province, and a malformed distance beats a latitude of 91. Within each
  // pass the earlier box wins: a year of 2101 beats zero floors.
  const Case cases[] = {
      {&F::province, std::string(61, 'x'), nullptr, "", {0, "Tỉnh dài tối đa 60 ký tự."}},
      {&F::province, " " + repeat("Tầng", 15) + "a ", nullptr, "", {0, "Tỉnh dài tối đa 60 ký tự."}},
      {&F::lat, "abc", &F::built_year, "năm", {1, "Vĩ độ là số, ví dụ 12,25."}},
      {&F::lat, "abc", &F::province, std::string(61, 'x'), {1, "Vĩ độ là số, ví dụ 12,25."}},
      {&F::lat, "91", nullptr, "", {1, "Vĩ độ từ \u221290 đến 90."}},
      {&F::lat, "-90,0001", nullptr, "", {1, "Vĩ độ từ \u221290 đến 90."}},
      {&F::lon, "1e2", nullptr, "", {2, "Kinh độ là số, ví dụ 109,19."}},
      {&F::lon, "\u2212180,5", nullptr, "", {2, "Kinh độ từ \u2212180 đến 180."}},
      {&F::built_year, "2018,5", nullptr, "", {3, "Năm xây là số, ví dụ 2018."}},
      {&F::built_year, "1949", nullptr, "", {3, "Năm xây từ 1950 đến 2100."}},
      {&F::built_year, "2101", &F::floors, "0", {3, "Năm xây từ 1950 đến 2100."}},
      {&F::floors, "abc", &F::province, std::string(61, 'x'), {4, "Số tầng là số nguyên."}},
      {&F::floors, "0", nullptr, "", {4, "Số tầng từ 1 đến 20."}},
      {&F::floors, "21", &F::note, std::string(501, 'x'), {4, "Số tầng từ 1 đến 20."}},
      {&F::area_m2, "120m2", nullptr, "", {5, "Diện tích là số, ví dụ 120."}},
      {&F::area_m2, "0,5", nullptr, "", {5, "Diện tích một sàn từ 1 đến 10 000 m²."}},
      {&F::area_m2, "10000,01", nullptr, "", {5, "Diện tích một sàn từ 1 đến 10 000 m²."}},
      {&F::entrances, "3,5", nullptr, "", {6, "Số lỗ ra vào là số nguyên."}},
      {&F::entrances, "51", nullptr, "", {6, "Số lỗ ra vào từ 0 đến 50."}},
      {&F::entrances, "-1", nullptr, "", {6, "Số lỗ ra vào từ 0 đến 50."}},
      {&F::entrance_dir, std::string(61, 'x'), nullptr, "", {7, "Hướng lỗ dài tối đa 60 ký tự."}},
      {&F::residential_m, "500m", nullptr, "", {8, "Khoảng cách là số mét, ví dụ 500."}},
      {&F::residential_m, "100001", nullptr, "", {8, "Khoảng cách từ 0 đến 100 000 m."}},
      {&F::residential_m, "abc", &F::lat, "91", {8, "Khoảng cách là số mét, ví dụ 500."}},
      {&F::note, repeat("é", 501), nullptr, "", {9, "Ghi chú dài tối đa 500 ký tự."}},
  };
  // Every box sits exactly on a bound, so each case below moves a single box one step past its
  // limit.
  ProfileForm valid;
  valid.province = repeat("Tầng", 15);  // sixty characters pass
  valid.lat = "90";
  valid.lon = "-180";
  valid.built_year = "2100";
  valid.floors = "20";
  valid.area_m2 = "1";
  valid.entrances = "50";
  valid.entrance_dir = std::string(60, 'x');
  valid.residential_m = "0";
  valid.note = repeat("é", 500);
  ASSERT_TRUE(valid.to_profile());
  for (const auto& c : cases) {
    ProfileForm form = valid;
    form.*c.box = c.typed;
    if (c.other) form.*c.other = c.other_typed;
    const auto got = form.to_profile();
    ASSERT_FALSE(got) << c.typed;
    EXPECT_EQ(got.error(), c.want) << c.typed;
  }
}

TEST(NhatkyProfileForm, ShownProfileReadsBackUnchanged) {
  HouseProfile full;
  full.province = "Ninh Thuận";
  full.lat = 12.25;
  full.lon = -0.1;
  full.built_year = 1950;
  full.floors = 1;
  full.area_m2 = 100.0 / 3;
  full.entrances = 50;
  full.entrance_dir = "Tây";
  full.residential_m = 100000;
  full.loudspeaker_ok = true;
  full.note = "loa 2 kênh";
  HouseProfile sparse;
  sparse.lat = -90;
  sparse.area_m2 = 9999.999999999998;
  sparse.loudspeaker_ok = false;
  // Reading the shown form must rebuild an equal profile. This covers an area of 100/3, one just
  // under the 10 000 bound, and an empty profile, so from_profile writes numbers with full
  // precision.
  for (const HouseProfile& p : {full, sparse, HouseProfile{}}) {
    ASSERT_FALSE(p.check());
    const auto back = ProfileForm::from_profile(p).to_profile();
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, p) << p.to_json();
  }
  // Shown numbers use a decimal comma and the ASCII minus, not U+2212. The loudspeaker flag maps
  // back to kLoudspeakerYes, and an empty profile shows a default form.
  const ProfileForm shown = ProfileForm::from_profile(full);
  EXPECT_EQ(shown.lat, "12,25");
  EXPECT_EQ(shown.lon, "-0,1");
  EXPECT_EQ(shown.area_m2, "33,333333333333336");
  EXPECT_EQ(shown.built_year, "1950");
  EXPECT_EQ(shown.loudspeaker_ok, nhatky::kLoudspeakerYes);
  EXPECT_EQ(ProfileForm::from_profile(HouseProfile{}), ProfileForm{});
}

TEST(NhatkyProfileRows, TenLabelledLines) {
  HouseProfile p;
  p.province = " Khánh Hoà ";
  p.lat = 12.25;
  p.lon = 109.19;
  p.built_year = 2018;
  p.floors = 3;
  p.area_m2 = 120.5;
  p.entrances = 4;
  p.entrance_dir = "Đông";
  p.residential_m = 500;
  p.loudspeaker_ok = true;
  p.note = "ghi";
  using Rows = std::vector<std::pair<std::string, std::string>>;
  // There are always ten rows in a fixed order. Texts are trimmed. Coordinates are joined with a
  // comma, the area gets m², the distance gets m, and the loudspeaker row says Có or Không.
  EXPECT_EQ(nhatky::profile_rows(p), (Rows{
                                         {"Tỉnh", "Khánh Hoà"},
                                         {"Toạ độ (vĩ độ, kinh độ)", "12,25, 109,19"},
                                         {"Năm xây", "2018"},
                                         {"Số tầng", "3"},
                                         {"Diện tích một sàn", "120,5 m²"},
                                         {"Số lỗ ra vào", "4"},
                                         {"Hướng lỗ", "Đông"},
                                         {"Khoảng cách tới khu dân cư", "500 m"},
                                         {"Được dùng loa phóng", "Có"},
                                         {"Ghi chú", "ghi"},
                                     }));

  HouseProfile sparse;
  sparse.lat = 12.25;  // no longitude: no coordinates
  sparse.province = " \t";
  sparse.entrances = 0;
  sparse.loudspeaker_ok = false;
  // A blank or unset value shows "Chưa nhập". Coordinates need both latitude and longitude. Zero
  // entrances is still shown as 0.
  EXPECT_EQ(nhatky::profile_rows(sparse), (Rows{
                                              {"Tỉnh", "Chưa nhập"},
                                              {"Toạ độ (vĩ độ, kinh độ)", "Chưa nhập"},
                                              {"Năm xây", "Chưa nhập"},
                                              {"Số tầng", "Chưa nhập"},
                                              {"Diện tích một sàn", "Chưa nhập"},
                                              {"Số lỗ ra vào", "0"},
                                              {"Hướng lỗ", "Chưa nhập"},
                                              {"Khoảng cách tới khu dân cư", "Chưa nhập"},
                                              {"Được dùng loa phóng", "Không"},
                                              {"Ghi chú", "Chưa nhập"},
                                          }));
  // Row 8 is the loudspeaker row. When unset it shows "Chưa rõ" instead of the common missing
  // text.
  EXPECT_EQ(nhatky::profile_rows(HouseProfile{})[8].second, "Chưa rõ");
}

}  // namespace
