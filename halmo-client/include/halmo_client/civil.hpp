// The calendar the screens print by: day numbers counted from 1970-01-01 and
// their proleptic Gregorian dates over the whole signed 64-bit range,
// weekdays, and the local day of a Unix time under the user's time-zone
// offset. The offset is an argument in minutes east of UTC; nothing here
// reads a clock or a time-zone database. Every sum and product saturates at
// the signed 64-bit limits instead of wrapping.
#pragma once

#include <cstdint>
#include <string>

namespace halmo_client::civil {

inline constexpr std::int64_t kSecondsPerDay = 86400;
inline constexpr std::int64_t kMaxOffsetMinutes = 1440;

// A calendar date; year 0 is 1 BC, negative years count on before it.
struct Date {
  std::int64_t year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  friend bool operator==(const Date&, const Date&) = default;
};

// Division rounding toward minus infinity, and its remainder, which takes the
// sign of `b`. `b` must not be 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b);
std::int64_t floor_mod(std::int64_t a, std::int64_t b);

// Held at the signed 64-bit limits instead of wrapping.
std::int64_t add_sat(std::int64_t a, std::int64_t b);
std::int64_t sub_sat(std::int64_t a, std::int64_t b);
std::int64_t mul_sat(std::int64_t a, std::int64_t b);

// The date of day number `day` (0 is 1970-01-01, -1 is 1969-12-31).
Date date_of(std::int64_t day);

// The day number of a date; a month or day outside its range counts on
// (month 13 is January of the next year, day 0 the last day of the month
// before). Saturates for years whose day number leaves the 64-bit range.
std::int64_t day_of(const Date& date);

// 0 Sunday, 1 Monday, ..., 6 Saturday (day 0 was a Thursday).
int weekday(std::int64_t day);

// "dd/mm" and "dd/mm/yyyy", the screens' way of writing a date (the year in
// as many digits as it has, with its sign).
std::string day_month_text(const Date& date);
std::string day_month_year_text(const Date& date);

// "hh:mm" and "hh:mm:ss" of a second of the day (0..86399).
std::string clock_text(std::int64_t second_of_day);
std::string clock_seconds_text(std::int64_t second_of_day);

// The offset held to -1440..1440 minutes. The local-day functions below do
// not clamp: callers whose rule clamps call this first.
std::int64_t clamp_offset(std::int64_t offset_minutes);

// With off = offset_minutes · 60 seconds: the local day number of Unix time t,
// floor((t + off) / 86400).
std::int64_t local_day(std::int64_t t, std::int64_t offset_minutes);

// The Unix time at which that local day starts:
// floor((t + off) / 86400) · 86400 − off.
std::int64_t local_day_start(std::int64_t t, std::int64_t offset_minutes);

// Seconds since the local midnight, (t + off) mod 86400, in 0..86399.
std::int64_t local_second_of_day(std::int64_t t, std::int64_t offset_minutes);

}  // namespace halmo_client::civil
