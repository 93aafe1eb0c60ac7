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

constexpr double kStaleAfterSeconds = 300;
constexpr std::string_view kJustNow = "vừa xong";
constexpr std::string_view kAgeSeparator = " \u00B7 ";

// A real value that cannot be shown.
bool is_unshowable(const Value& value) {
  const double* real = value.as_float();
  return real != nullptr && !std::isfinite(*real);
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
  if (comma == std::string::npos) return std::pair{shown, std::string()};
  return std::pair{shown.substr(0, comma), shown.substr(comma)};
}

std::string age(std::optional<double> last, double now) {
  if (!last) return std::string(kNoData);
  const double d = now - *last;
  if (!std::isfinite(d)) return std::string(kNoData);
  if (d < 2) return std::string(kJustNow);
  const std::uint64_t s = number::saturate_u64(d);
  if (s < 60) return std::to_string(s) + " giây trước";
  if (s < 3600) return std::to_string(s / 60) + " phút trước";
  if (s <= 86399) return std::to_string(s / 3600) + " giờ trước";
  return std::to_string(s / 86400) + " ngày trước";
}

std::optional<std::string> tile_status(bool online, std::optional<double> last, double now) {
  const bool age_known = last && std::isfinite(now - *last);
  if (online) {
    if (!last) return std::string(kNoData);
    if (age_known && now - *last > kStaleAfterSeconds) return age(last, now);
    return std::nullopt;
  }
  if (!age_known) return std::string(kOffline);
  return std::string(kOffline) + std::string(kAgeSeparator) + age(last, now);
}

std::string sentence(std::string_view raw) {
  const std::string_view trimmed = text::trim(raw);
  if (trimmed.empty()) return {};
  std::string out = text::upper_first(trimmed);
  const bool closed = ends_with(out, ".") || ends_with(out, "!") || ends_with(out, "?") || ends_with(out, "\u2026");
  if (!closed) out.push_back('.');
  return out;
}

TypedNumber parse_decimal(std::string_view raw) {
  std::string_view s = text::trim(raw);
  if (s.empty()) return TypedNumber::empty();
  bool negative = false;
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
  if (!any_digit || separators > 1) return TypedNumber::refused();
  // A bare point at either end reads as the zero it stands for.
  if (digits.front() == '.') digits.insert(digits.begin(), '0');
  if (digits.back() == '.') digits.push_back('0');
  const std::optional<double> value = number::parse_real(digits);
  if (!value || !std::isfinite(*value)) return TypedNumber::refused();
  return TypedNumber::number(negative ? -*value : *value);
}

}  // namespace halmo_client::fmt
