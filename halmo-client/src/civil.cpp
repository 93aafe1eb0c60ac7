/*
 * Converts between day numbers counted from 1970-01-01 and proleptic Gregorian dates, and between
 * epoch seconds and local days under an offset in minutes. Arithmetic saturates at the int64
 * limits instead of overflowing. date_of and day_of split time into 400-year eras that start on
 * March 1, so each leap day falls at the end of its year; floor_div and floor_mod make that split
 * correct for negative numbers. The local_* helpers add the offset in seconds and then floor by
 * the day length, and the text helpers print dates and clock times with two-place fields.
 */
#include "halmo_client/civil.hpp"

#include <cstdint>
#include <limits>
#include <string>

#include "halmo_proto/text.hpp"

namespace halmo_client::civil {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// The civil algorithms count from 0000-03-01, so that each 400-year era
// ends with its leap day; that day is 719468 days before 1970-01-01.
constexpr std::int64_t kEpochShift = 719468;
constexpr std::int64_t kDaysPerEra = 146097;

// Saturating, so an extreme offset pins at a limit instead of wrapping; 90 minutes gives 5400.
std::int64_t offset_seconds(std::int64_t offset_minutes) { return mul_sat(offset_minutes, 60); }

}  // namespace

// Rounds toward negative infinity where C++ division truncates toward zero. For -7 / 2 the
// quotient is -3 with remainder -1, and the signs differ, so the result is -4.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  if (b == -1) return a == kMin ? kMax : -a;  // the one quotient that overflows
  const std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// The result takes the sign of b. For -7 mod 2 the remainder is -1, opposite in sign to b, so 2 is
// added to give 1. Dividing by -1 returns early because every remainder by -1 is zero and kMin %
// -1 is undefined.
std::int64_t floor_mod(std::int64_t a, std::int64_t b) {
  if (b == -1) return 0;
  const std::int64_t r = a % b;
  return (r != 0 && ((r < 0) != (b < 0))) ? r + b : r;
}

std::int64_t add_sat(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  // A positive b can only overflow upward and a negative b only downward, so the sign of b picks
  // the limit.
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kMax : kMin;
  return r;
}

std::int64_t sub_sat(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  // Subtracting a negative b can only overflow upward.
  if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? kMax : kMin;
  return r;
}

std::int64_t mul_sat(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  // The true product is negative exactly when the operand signs differ, which picks the limit.
  if (__builtin_mul_overflow(a, b, &r)) return (a < 0) != (b < 0) ? kMin : kMax;
  return r;
}

// Worked through for day 0: the era is 4 with day 135080 of that era, year of era 369, day of year
// 306 and month index 10. That gives 1 January, and the year is 4·400 + 369 + 1 = 1970.
Date date_of(std::int64_t day) {
  // day + kEpochShift may overflow: split into eras first, then shift the remainder.
  std::int64_t era = floor_div(day, kDaysPerEra);
  // floor_mod keeps this in 0..146096, so adding the shift cannot overflow. The carry on the next
  // line moves at most five eras.
  std::int64_t day_of_era = floor_mod(day, kDaysPerEra) + kEpochShift;
  era += day_of_era / kDaysPerEra;
  day_of_era %= kDaysPerEra;
  // The three divisions remove the era's extra leap days, so dividing by 365 yields a year of era
  // from 0 to 399. The 146096 term catches the era's last day.
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Counts months from March as 0..11. The 153-days-per-five-months pattern makes (5·d + 2) / 153
  // exact.
  const std::int64_t month_from_march = (5 * day_of_year + 2) / 153;
  Date date;
  date.day = static_cast<int>(day_of_year - (153 * month_from_march + 2) / 5 + 1);
  // Month indexes 0 to 9 are March to December, and 10 and 11 are January and February of the
  // following year.
  date.month = static_cast<int>(month_from_march < 10 ? month_from_march + 3 : month_from_march - 9);
  // |era| < 2^63 / 146097, so era · 400 stays far inside the range.
  date.year = era * 400 + year_of_era + (date.month <= 2 ? 1 : 0);
  return date;
}

// Normalises an out-of-range month first: month 13 becomes January of the next year and month 0
// becomes December of the previous one. The day is added without bounds, so January 32 lands on
// February 1. {1970, 1, 1} maps back to 0.
std::int64_t day_of(const Date& date) {
  const std::int64_t month_index = static_cast<std::int64_t>(date.month) - 1;
  std::int64_t year = add_sat(date.year, floor_div(month_index, 12));
  const std::int64_t month = floor_mod(month_index, 12) + 1;
  // January and February belong to the previous March-based year.
  if (month <= 2) year = sub_sat(year, 1);
  const std::int64_t era = floor_div(year, 400);
  const std::int64_t year_of_era = floor_mod(year, 400);
  const std::int64_t month_from_march = month > 2 ? month - 3 : month + 9;
  const std::int64_t day_of_year = (153 * month_from_march + 2) / 5 + static_cast<std::int64_t>(date.day) - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // era · 146097 alone can pass the upper limit where the day number does
  // not: for positive eras five eras move into the (then positive) rest.
  if (era > 0) return add_sat(mul_sat(era - 5, kDaysPerEra), day_of_era - kEpochShift + 5 * kDaysPerEra);
  // For eras of zero or below, the era product is negative and the remainder cannot push the sum
  // past the upper limit.
  return add_sat(mul_sat(era, kDaysPerEra), day_of_era - kEpochShift);
}

// Returns 0 for Sunday. Day 0, 1970-01-01, was a Thursday, hence the +4, and day 3 gives (3 + 4) %
// 7 = 0.
int weekday(std::int64_t day) { return static_cast<int>((floor_mod(day, 7) + 4) % 7); }

// Day then month, each padded to two places and separated by '/', so 5 March prints as "05/03".
std::string day_month_text(const Date& date) {
  std::string out;
  halmo_proto::text::append_padded(out, date.day, 2);
  out += '/';
  halmo_proto::text::append_padded(out, date.month, 2);
  return out;
}

std::string day_month_year_text(const Date& date) { return day_month_text(date) + '/' + std::to_string(date.year); }

// Hours and minutes only, with seconds dropped. It expects a second of the day such as
// local_second_of_day returns, so 3725 prints as "01:02".
std::string clock_text(std::int64_t second_of_day) {
  std::string out;
  halmo_proto::text::append_padded(out, second_of_day / 3600, 2);
  out += ':';
  halmo_proto::text::append_padded(out, second_of_day / 60 % 60, 2);
  return out;
}

// Appends the seconds field, so 3725 prints as "01:02:05".
std::string clock_seconds_text(std::int64_t second_of_day) {
  std::string out = clock_text(second_of_day);
  out += ':';
  halmo_proto::text::append_padded(out, second_of_day % 60, 2);
  return out;
}

// Pins the offset to ±kMaxOffsetMinutes.
std::int64_t clamp_offset(std::int64_t offset_minutes) {
  if (offset_minutes > kMaxOffsetMinutes) return kMaxOffsetMinutes;
  if (offset_minutes < -kMaxOffsetMinutes) return -kMaxOffsetMinutes;
  return offset_minutes;
}

// Flooring keeps instants before midnight on the earlier day: t = -1 with no offset gives day -1,
// not 0.
std::int64_t local_day(std::int64_t t, std::int64_t offset_minutes) {
  return floor_div(add_sat(t, offset_seconds(offset_minutes)), kSecondsPerDay);
}

// Turns the local day back into epoch seconds. With a +60 minute offset, local midnight is 3600
// seconds before the multiple of the day length.
std::int64_t local_day_start(std::int64_t t, std::int64_t offset_minutes) {
  return sub_sat(mul_sat(local_day(t, offset_minutes), kSecondsPerDay), offset_seconds(offset_minutes));
}

// floor_mod keeps the result in [0, kSecondsPerDay) even for instants before the epoch.
std::int64_t local_second_of_day(std::int64_t t, std::int64_t offset_minutes) {
  return floor_mod(add_sat(t, offset_seconds(offset_minutes)), kSecondsPerDay);
}

}  // namespace halmo_client::civil
