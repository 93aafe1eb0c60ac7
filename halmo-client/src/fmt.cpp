/*
 * Formats numbers, ages, device status and typed-in decimals for display, with Vietnamese unit
 * words and comma decimals. The time texts build on count_text, whose TimeUnit value indexes
 * kUnitWords, and age and tile_status build on largest_unit. parse_decimal turns user input into a
 * TypedNumber that is empty, refused or a finite number.
 */
#include "halmo_client/fmt.hpp"

#include <cmath>
#include <cstdint>
#include <string>

#include "halmo_proto/number.hpp"
#include "halmo_proto/text.hpp"

namespace halmo_client::fmt {
namespace {

namespace number = halmo_proto::number;
namespace text = halmo_proto::text;
using halmo_proto::value::Value;

// An online device shows its age only once its last data is older than this many seconds.
constexpr double kStaleAfterSeconds = 300;
constexpr std::string_view kJustNow = "vừa xong";
constexpr std::string_view kAgeSeparator = " \u00B7 ";

// A real value that cannot be shown.
bool is_unshowable(const Value& value) {
  // Integers and finite floats pass; a non-finite float shows as kDash.
  const double* real = value.as_float();
  return real != nullptr && !std::isfinite(*real);
}

// Ordered to match TimeUnit, since count_text indexes this array by the unit's value.
constexpr std::string_view kUnitWords[] = {"giây", "phút", "giờ", "ngày"};

// `count` of `small` units, the whole `large` ones first when there are any.
std::string with_rest(std::uint64_t count, TimeUnit small, std::uint64_t per_large, TimeUnit large) {
  // E.g. 125 seconds at 60 per minute gives "2 phút 5 giây", 120 gives "2 phút", and 45 stays "45
  // giây".
  if (count < per_large) return count_text(count, small);
  std::string out = count_text(count / per_large, large);
  if (count % per_large != 0) out += " " + count_text(count % per_large, small);
  return out;
}

bool ends_with(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

}  // namespace

std::string decimal(double x) {
  if (!std::isfinite(x)) return std::string(kDash);
  return number::comma_decimal(x, {.decimals = 2, .trim_zeros = true, .true_minus = true, .unsigned_zero = true});
}

std::string value_text(const Value& value, std::string_view unit) {
  if (is_unshowable(value)) return std::string(kDash);
  std::string out = halmo_proto::value::display(value);
  if (!unit.empty()) {
    out.append(kUnitSpace);
    out.append(unit);
  }
  return out;
}

std::optional<std::pair<std::string, std::string>> number_parts(const Value& value) {
  if (!value.is_int() && !(value.is_float() && !is_unshowable(value))) return std::nullopt;
  const std::string shown = halmo_proto::value::display(value);
  const std::size_t comma = shown.find(',');
  // Splits the shown number at its decimal comma, and the fraction part keeps the comma, e.g.
  // "12,5" gives "12" and ",5".
  if (comma == std::string::npos) return std::pair{shown, std::string()};
  return std::pair{shown.substr(0, comma), shown.substr(comma)};
}

std::string count_text(std::uint64_t count, TimeUnit unit) {
  std::string out = std::to_string(count);
  out += ' ';
  out += kUnitWords[static_cast<std::size_t>(unit)];
  return out;
}

// Truncates to the largest whole unit, so 3599 seconds shows as 59 minutes.
std::string largest_unit(std::uint64_t seconds) {
  if (seconds < 60) return count_text(seconds, TimeUnit::Second);
  if (seconds < 3600) return count_text(seconds / 60, TimeUnit::Minute);
  if (seconds < 86400) return count_text(seconds / 3600, TimeUnit::Hour);
  return count_text(seconds / 86400, TimeUnit::Day);
}

std::string minutes_seconds(std::uint64_t seconds) { return with_rest(seconds, TimeUnit::Second, 60, TimeUnit::Minute); }

std::string hours_minutes(std::uint64_t minutes) { return with_rest(minutes, TimeUnit::Minute, 60, TimeUnit::Hour); }

std::string age(std::optional<double> last, double now) {
  if (!last) return std::string(kNoData);
  const double d = now - *last;
  if (!std::isfinite(d)) return std::string(kNoData);
  // Under two seconds, including a negative difference from clock skew, reads as just now.
  if (d < 2) return std::string(kJustNow);
  return largest_unit(number::saturate_u64(d)) + " trước";
}

std::optional<std::string> tile_status(bool online, std::optional<double> last, double now) {
  const bool age_known = last && std::isfinite(now - *last);
  // Online and fresh gives no status text, stale shows the age, and online with no last time shows
  // the no-data text.
  if (online) {
    if (!last) return std::string(kNoData);
    if (age_known && now - *last > kStaleAfterSeconds) return age(last, now);
    return std::nullopt;
  }
  // Offline adds the age after a separator only when it can be computed.
  if (!age_known) return std::string(kOffline);
  return std::string(kOffline) + std::string(kAgeSeparator) + age(last, now);
}

std::string sentence(std::string_view raw) {
  const std::string_view trimmed = text::trim(raw);
  if (trimmed.empty()) return {};
  std::string out = text::upper_first(trimmed);
  // An ellipsis counts as closing punctuation; any other ending gets a period appended.
  const bool closed = ends_with(out, ".") || ends_with(out, "!") || ends_with(out, "?") || ends_with(out, "\u2026");
  if (!closed) out.push_back('.');
  return out;
}

TypedNumber parse_decimal(std::string_view raw) {
  std::string_view s = text::trim(raw);
  if (s.empty()) return TypedNumber::empty();
  bool negative = false;
  // Either the ASCII hyphen or kMinus may lead, but only one of them.
  if (s.front() == '-') {
    negative = true;
    s.remove_prefix(1);
  } else if (s.substr(0, kMinus.size()) == kMinus) {
    negative = true;
    s.remove_prefix(kMinus.size());
  }
  std::string digits;
  int separators = 0;
  bool any_digit = false;
  for (const char c : s) {
    if (text::is_ascii_digit(c)) {
      any_digit = true;
      digits.push_back(c);
    } else if (c == '.' || c == ',') {
      ++separators;
      digits.push_back('.');
    } else {
      return TypedNumber::refused();
    }
  }
  // A lone sign or separator has no digit and is refused.
  if (!any_digit || separators > 1) return TypedNumber::refused();
  // A bare point at either end reads as the zero it stands for.
  if (digits.front() == '.') digits.insert(digits.begin(), '0');
  if (digits.back() == '.') digits.push_back('0');
  // E.g. "-,5" becomes "0.5" here and returns −0.5.
  const std::optional<double> value = number::parse_real(digits);
  if (!value || !std::isfinite(*value)) return TypedNumber::refused();
  return TypedNumber::number(negative ? -*value : *value);
}

}  // namespace halmo_client::fmt
