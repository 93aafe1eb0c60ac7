// The one house style for numbers, ages and status words on every screen:
// numbers with a decimal comma, at most two decimals and a true minus sign;
// a dash for numbers that cannot be shown; lengths of time and relative ages
// in Vietnamese; a device tile's status line; message sentences that begin
// with a capital and end with a full stop; and the reading of numbers that
// users type. Times are real Unix seconds; the current time is always an
// argument.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "halmo_proto/value.hpp"

namespace halmo_client::fmt {

inline constexpr std::string_view kDash = "\u2014";         // a number that cannot be shown
inline constexpr std::string_view kMinus = "\u2212";        // the minus sign of shown numbers
inline constexpr std::string_view kUnitSpace = "\u202F";    // between a number and its unit
inline constexpr std::string_view kNoData = "Chưa có dữ liệu";
inline constexpr std::string_view kOffline = "Mất kết nối";

// At most two decimals, rounded from the exact binary value with exact ties
// to the even digit (0.125 → "0,12"); trailing zeros and a bare point
// dropped; a decimal comma; "−" for negatives, none for a negative that
// rounds to zero; no thousands separator, no exponent. Not finite: "—".
std::string decimal(double x);

// The value's own display text ("Bật"/"Tắt", an integer, a real with one
// decimal and a comma, or the text), then U+202F and the unit when the unit
// is not empty. A real that is not finite gives "—" alone.
std::string value_text(const halmo_proto::value::Value& value, std::string_view unit);

// An integer, or a finite real, as its display text split before its first
// ",": ("23", ",5") or ("7", ""). Nothing for any other value.
std::optional<std::pair<std::string, std::string>> number_parts(const halmo_proto::value::Value& value);

// Lengths of time in words: "{} giây", "{} phút", "{} giờ", "{} ngày". Each
// count is whole; how it was rounded (down, up, to the nearest minute) is
// the rule of the text that asks.
enum class TimeUnit : std::uint8_t { Second, Minute, Hour, Day };
std::string count_text(std::uint64_t count, TimeUnit unit);

// Seconds in the largest unit they fill, counted down: seconds under a
// minute, minutes under an hour, hours under a day, then days (3599 s gives
// "59 phút", 86400 s gives "1 ngày").
std::string largest_unit(std::uint64_t seconds);

// Seconds as whole minutes and the seconds left ("1 phút 30 giây"); no
// seconds part when none are left ("2 phút"); under a minute, seconds alone.
std::string minutes_seconds(std::uint64_t seconds);

// Minutes as whole hours and the minutes left ("1 giờ 15 phút"); no minutes
// part when none are left ("4 giờ"); under an hour, minutes alone.
std::string hours_minutes(std::uint64_t minutes);

// How long ago `last` was: "vừa xong" under 2 s (also for a time in the
// future), then whole seconds, minutes, hours up to 86399 s, then days.
// "Chưa có dữ liệu" without a time or when the difference is not finite.
std::string age(std::optional<double> last, double now);

// A device tile's status line. Online: the age of data older than 300 s,
// "Chưa có dữ liệu" without data, otherwise none. Offline: "Mất kết nối ·"
// and the age when it can be told, else "Mất kết nối".
std::optional<std::string> tile_status(bool online, std::optional<double> last, double now);

// Trimmed, the first character in upper case (all the characters it maps
// to), and "." appended unless the text ends with ".", "!", "?" or "…".
// Blank text gives the empty text.
std::string sentence(std::string_view text);

// What the user typed into a number field.
struct TypedNumber {
  enum class Kind : std::uint8_t { Empty, Number, Refused };
  Kind kind = Kind::Empty;
  double value = 0;  // when kind is Number: always finite

  static TypedNumber empty() { return {Kind::Empty, 0}; }
  static TypedNumber number(double x) { return {Kind::Number, x}; }
  static TypedNumber refused() { return {Kind::Refused, 0}; }
  friend bool operator==(const TypedNumber&, const TypedNumber&) = default;
};

// Trimmed; nothing left is Empty. An optional leading "-" or "−", then ASCII
// digits with at most one "." or "," ("5.", ".5" and "5" read), at least one
// digit. A plus sign, an exponent, a second separator, any other character
// or a value too large to be finite is Refused.
TypedNumber parse_decimal(std::string_view text);

}  // namespace halmo_client::fmt
