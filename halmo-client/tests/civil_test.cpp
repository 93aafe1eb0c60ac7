/*
 * Checks the civil-calendar helpers against fixed tables: date to day-number conversion and back,
 * weekdays, splitting a Unix time into a local day with a minute offset, offset clamping, floor
 * division, saturating arithmetic, and the date and clock texts. Day numbers count from 1970-01-01
 * as day 0, and years run through 0 and below. The int64 limits appear as years, day numbers,
 * times and offsets, so each helper must hold its result at a limit rather than wrap.
 */
#include "halmo_client/civil.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace {

namespace civil = halmo_client::civil;
using civil::Date;

// Both limits serve as day numbers, years, times and offsets to check that results saturate
// instead of overflowing.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Writes the fields unpadded with dashes; it is used only in failure messages, so negative years
// simply show their sign.
std::string show(const Date& d) {
  return std::to_string(d.year) + "-" + std::to_string(d.month) + "-" + std::to_string(d.day);
}

// Each case is checked in both directions, so date_of must be the exact inverse of day_of. For
// example 2000-02-29 is day 11016 because 2000 is divisible by 400, and 2000-03-01 follows as
// 11017. The last two dates are the ones whose day numbers are exactly the int64 limits, so the
// conversion must reach both ends without overflowing.
TEST(CivilDate, KnownDayNumbers) {
  struct Case {
    Date date;
    std::int64_t day;
  };
  const Case cases[] = {
      {{1970, 1, 1}, 0},
      {{1969, 12, 31}, -1},
      {{2000, 2, 29}, 11016},
      {{2000, 3, 1}, 11017},
      {{1900, 2, 28}, -25509},  // 1900 is no leap year
      {{1900, 3, 1}, -25508},
      {{1600, 2, 29}, -135081},
      {{2024, 2, 29}, 19782},
      {{2100, 3, 1}, 47541},
      {{9999, 12, 31}, 2932896},
      {{1, 1, 1}, -719162},
      {{0, 3, 1}, -719468},
      {{0, 2, 29}, -719469},  // year 0 is a leap year
      {{0, 1, 1}, -719528},
      {{-1, 12, 31}, -719529},
      {{25252734927768524, 7, 27}, kMax},
      {{-25252734927764585, 6, 7}, kMin},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(civil::day_of(c.date), c.day) << show(c.date);
    EXPECT_EQ(civil::date_of(c.day), c.date) << c.day;
  }
}

TEST(CivilDate, ConsecutiveDaysAreConsecutiveDatesAndRoundTrip) {
  // Each run covers 400000 days, more than two 400-year cycles. Starting at kMax - 400000 keeps
  // start + 400000 representable, so the loop bound cannot overflow.
  const std::int64_t starts[] = {-800000, -100, 10000, kMin, kMax - 400000};
  for (const std::int64_t start : starts) {
    Date prev = civil::date_of(start);
    for (std::int64_t day = start + 1; day < start + 400000; ++day) {
      const Date d = civil::date_of(day);
      ASSERT_EQ(civil::day_of(d), day) << show(d);
      // The next date is either the following day in the same month, or day 1 of the next month:
      // the same year for February to December, or January of the next year after December.
      const bool next_in_month = d.year == prev.year && d.month == prev.month && d.day == prev.day + 1;
      const bool first_of_next = d.day == 1 && (d.month == prev.month + 1 ? d.year == prev.year
                                                                          : d.month == 1 && prev.month == 12 &&
                                                                                d.year == prev.year + 1);
      ASSERT_TRUE(next_in_month || first_of_next) << show(prev) << " then " << show(d);
      if (first_of_next) {
        // The leap rule is applied to prev.year even when it is negative. C++ remainders are zero
        // for exact multiples of either sign, so -400 counts as a leap year and -100 does not.
        const bool leap = (prev.year % 4 == 0 && prev.year % 100 != 0) || prev.year % 400 == 0;
        const int lengths[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        // A month change is only valid after that month's last day. This catches both skipped and
        // repeated days at month ends.
        ASSERT_EQ(prev.day, lengths[prev.month - 1]) << show(prev);
      }
      prev = d;
    }
  }
}

TEST(CivilDate, OutOfRangeFieldsCountOnAndHugeYearsSaturate) {
  struct Case {
    Date date;
    std::int64_t day;
  };
  // Fields out of range are counted on instead of refused. Month 13 of 1969 is 1970-01-01, day 0.
  // Month 0 of 1970 is 1969-12-01, day -31. Day 0 of March 1970 is 1970-02-28, which is 31 + 28 -
  // 1 = 58. Years at the int64 limits hold at kMax or kMin, even with month 25 added.
  const Case cases[] = {
      {{1969, 13, 1}, 0},         // month 13: January of the next year
      {{1970, 0, 1}, -31},        // month 0: December before
      {{1970, -11, 1}, -365},     // January of the year before
      {{1970, 3, 0}, 58},         // day 0: the last of February
      {{1970, 1, 32}, 31},
      {{kMax, 12, 31}, kMax},
      {{kMin, 1, 1}, kMin},
      {{kMax, 25, 1}, kMax},
  };
  for (const auto& c : cases) EXPECT_EQ(civil::day_of(c.date), c.day) << show(c.date);
}

TEST(CivilWeekday, SundayIsZero) {
  // Sunday is 0 and 1970-01-01 was a Thursday, so day 0 gives 4. Day -4 is 1969-12-28 and day 3 is
  // 1970-01-04, both Sundays. Negative days must still map into 0..6, so the weekday needs a floor
  // modulo.
  const std::pair<std::int64_t, int> cases[] = {
      {0, 4},                              // Thursday 1970-01-01
      {-1, 3}, {-4, 0}, {3, 0}, {-5, 6},
      {civil::day_of({2024, 5, 1}), 3},    // a Wednesday
      {civil::day_of({2000, 1, 1}), 6},    // a Saturday
      {kMax, 4}, {kMin, 3},
  };
  for (const auto& [day, wd] : cases) EXPECT_EQ(civil::weekday(day), wd) << day;
}

TEST(CivilLocalDay, FloorsAndSaturates) {
  struct Case {
    std::int64_t t;
    std::int64_t offset;
    std::int64_t day;
    std::int64_t start;
    std::int64_t second;
  };
  // The offset is in minutes. The local day is floor((t + offset·60) / 86400), its start is
  // day·86400 - offset·60, and the second is the remainder. For 0 at -300: the local time is
  // -18000, so the day is -1, the start is -86400 + 18000 = -68400 and the second is 68400. For
  // kMax at 1440: t + 86400 holds at kMax, the day is 106751991167300, the start is
  // 9223372036854720000 - 86400 and the second is 55807. An offset of 2000 is used as given.
  const Case cases[] = {
      {0, 0, 0, 0, 0},
      {-1, 0, -1, -86400, 86399},
      {86399, 0, 0, 0, 86399},
      {61199, 420, 0, -25200, 86399},   // UTC+7: 23:59:59 on 1970-01-01
      {61200, 420, 1, 61200, 0},        // local midnight
      {0, -300, -1, -68400, 68400},     // UTC-5: 19:00 the evening before
      {0, 2000, 1, -33600, 33600},      // not clamped here
      {kMax, 1440, 106751991167300, 9223372036854633600, 55807},   // t + off held at the limit
      {kMin, -1440, -106751991167301, kMin + 86400, 30592},        // day · 86400 held, minus a negative off
      {0, kMax, 106751991167300, -55807, 55807},                     // offset · 60 held
  };
  for (const auto& c : cases) {
    EXPECT_EQ(civil::local_day(c.t, c.offset), c.day) << c.t << " " << c.offset;
    EXPECT_EQ(civil::local_day_start(c.t, c.offset), c.start) << c.t << " " << c.offset;
    EXPECT_EQ(civil::local_second_of_day(c.t, c.offset), c.second) << c.t << " " << c.offset;
  }
}

TEST(CivilOffset, ClampIsASeparateStep) {
  // Offsets are held to ±1440 minutes, a full day either way. Because local_day applies no clamp,
  // callers must call this first if they want the bound.
  const std::pair<std::int64_t, std::int64_t> cases[] = {
      {0, 0}, {420, 420}, {1440, 1440}, {1441, 1440}, {2000, 1440}, {-2000, -1440}, {kMin, -1440}, {kMax, 1440},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(civil::clamp_offset(in), out) << in;
}

TEST(CivilArithmetic, FloorDivisionAndSaturation) {
  struct Case {
    std::int64_t a, b, div, mod;
  };
  // The quotient rounds toward negative infinity, and the remainder takes the sign of the divisor.
  // -7 / 2 is -4 remainder 1, since -4·2 + 1 = -7. 7 / -2 is -4 remainder -1, since -4·-2 - 1 = 7.
  // kMin mod 86400 is the 30592 that local_second_of_day returns for kMin. kMin / -1 is the one
  // quotient that cannot be represented, so it is held at kMax.
  const Case cases[] = {
      {7, 2, 3, 1},   {-7, 2, -4, 1},  {7, -2, -4, -1}, {-7, -2, 3, -1},
      {-86400, 86400, -1, 0}, {kMin, 86400, -106751991167301, 30592},
      {kMin, -1, kMax, 0},  // the one overflowing quotient is held
  };
  for (const auto& c : cases) {
    EXPECT_EQ(civil::floor_div(c.a, c.b), c.div) << c.a << " / " << c.b;
    EXPECT_EQ(civil::floor_mod(c.a, c.b), c.mod) << c.a << " % " << c.b;
  }
  // Each saturating operation holds at the limit it would cross. Negating kMin through sub_sat or
  // mul_sat gives kMax, and in-range results come out exact.
  EXPECT_EQ(civil::add_sat(kMax, 1), kMax);
  EXPECT_EQ(civil::add_sat(kMin, -1), kMin);
  EXPECT_EQ(civil::add_sat(5, -7), -2);
  EXPECT_EQ(civil::sub_sat(kMin, 1), kMin);
  EXPECT_EQ(civil::sub_sat(0, kMin), kMax);
  EXPECT_EQ(civil::mul_sat(kMax / 2, 3), kMax);
  EXPECT_EQ(civil::mul_sat(kMin, -1), kMax);
  EXPECT_EQ(civil::mul_sat(kMax / 2, -3), kMin);
  EXPECT_EQ(civil::mul_sat(-4, 6), -24);
}

}  // namespace

TEST(CivilText, DatesAndClocksAsTheScreensWriteThem) {
  struct Case {
    Date date;
    const char* day_month;
    const char* day_month_year;
  };
  // Day and month are padded to two digits. The year gets no padding, keeps its minus sign, and
  // may be as long as int64 allows.
  const Case cases[] = {
      {{1970, 1, 1}, "01/01", "01/01/1970"},
      {{2024, 12, 31}, "31/12", "31/12/2024"},
      {{987, 3, 9}, "09/03", "09/03/987"},         // the year as many digits as it has
      {{-44, 3, 15}, "15/03", "15/03/-44"},        // and its sign
      {{kMax / 400, 7, 4}, "04/07", "04/07/23058430092136939"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(civil::day_month_text(c.date), c.day_month) << show(c.date);
    EXPECT_EQ(civil::day_month_year_text(c.date), c.day_month_year) << show(c.date);
  }

  // clock_text must be the first five characters of clock_seconds_text, that is the hours and
  // minutes without the seconds.
  const std::pair<std::int64_t, const char*> clocks[] = {
      {0, "00:00:00"}, {59, "00:00:59"}, {3600 + 60 + 1, "01:01:01"}, {43200, "12:00:00"}, {86399, "23:59:59"}};
  for (const auto& [second, text] : clocks) {
    EXPECT_EQ(civil::clock_seconds_text(second), text) << second;
    EXPECT_EQ(civil::clock_text(second), std::string(text).substr(0, 5)) << second;
  }
}
