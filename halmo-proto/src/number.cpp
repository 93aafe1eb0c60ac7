#include "halmo_proto/number.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#if __has_include(<version>)
#include <version>
#endif
#if defined(__cpp_lib_to_chars) && !defined(HALMO_PORTABLE_NUMBERS)
#include <charconv>
#endif

namespace halmo_proto::number {

namespace {

// Splits "d.ddde±x" (any sign already removed) into digits and point.
Decimal from_scientific(bool negative, std::string_view sci) {
  Decimal d;
  d.negative = negative;
  const std::size_t e = sci.find_first_of("eE");
  for (char c : sci.substr(0, e))
    if (c != '.') d.digits.push_back(c);
  const std::string exponent(sci.substr(e + 1));
  d.point = static_cast<int>(std::strtol(exponent.c_str(), nullptr, 10)) + 1;
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits == "0") d.point = 1;
  return d;
}

template <typename Real>
Decimal shortest_of(Real value) {
  std::array<char, 64> buf{};
  const bool negative = value < 0 || (value == 0 && std::signbit(value));
  const Real magnitude = negative ? -value : value;
#if defined(__cpp_lib_to_chars) && !defined(HALMO_PORTABLE_NUMBERS)
  // Locale-independent, and exact: the native program may run under a locale
  // whose decimal separator is a comma.
  const auto result = std::to_chars(buf.data(), buf.data() + buf.size(), magnitude, std::chars_format::scientific);
  return from_scientific(negative, std::string_view(buf.data(), static_cast<std::size_t>(result.ptr - buf.data())));
#else
  // The page program's libc++ lacks floating-point to_chars; its C locale is fixed.
  constexpr int kMaxDigits = sizeof(Real) == sizeof(float) ? 9 : 17;
  int len = 0;
  for (int digits = 1; digits <= kMaxDigits; ++digits) {
    len = std::snprintf(buf.data(), buf.size(), "%.*e", digits - 1, static_cast<double>(magnitude));
    Real back;
    if constexpr (sizeof(Real) == sizeof(float))
      back = std::strtof(buf.data(), nullptr);
    else
      back = std::strtod(buf.data(), nullptr);
    if (back == magnitude) break;
  }
  return from_scientific(negative, std::string_view(buf.data(), static_cast<std::size_t>(len)));
#endif
}

}  // namespace

Decimal shortest(double value) { return shortest_of(value); }
Decimal shortest(float value) { return shortest_of(value); }

std::string plain(const Decimal& d) {
  std::string out;
  if (d.negative) out.push_back('-');
  const int n = static_cast<int>(d.digits.size());
  if (d.point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-d.point), '0');
    out += d.digits;
  } else if (d.point >= n) {
    out += d.digits;
    out.append(static_cast<std::size_t>(d.point - n), '0');
  } else {
    out.append(d.digits, 0, static_cast<std::size_t>(d.point));
    out.push_back('.');
    out.append(d.digits, static_cast<std::size_t>(d.point));
  }
  return out;
}

std::string fixed(double value, int decimals) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (decimals < 0) decimals = 0;
  // 309 integer digits at most, then the point and the decimals asked for.
  std::string buf(static_cast<std::size_t>(320 + decimals), '\0');
#if defined(__cpp_lib_to_chars) && !defined(HALMO_PORTABLE_NUMBERS)
  const auto result =
      std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, decimals);
  buf.resize(static_cast<std::size_t>(result.ptr - buf.data()));
#else
  const int len = std::snprintf(buf.data(), buf.size(), "%.*f", decimals, value);
  buf.resize(static_cast<std::size_t>(len > 0 ? len : 0));
#endif
  return buf;
}

std::optional<double> parse_real(std::string_view text) {
  if (text.empty() || text.front() == '+' || text.front() == ' ') return std::nullopt;
#if defined(__cpp_lib_to_chars) && !defined(HALMO_PORTABLE_NUMBERS)
  const char* first = text.data();
  const char* last = text.data() + text.size();
  double value = 0;
  const auto result = std::from_chars(first, last, value);
  // Out of range still reads: the nearest double is an infinity or zero.
  if (result.ptr != last) return std::nullopt;
  if (result.ec == std::errc::result_out_of_range) {
    const std::string copy(text);
    return std::strtod(copy.c_str(), nullptr);
  }
  if (result.ec != std::errc()) return std::nullopt;
  return value;
#else
  // strtod takes more than from_chars would (blanks, hexadecimal): refuse those first.
  for (char c : text) {
    const bool allowed = (c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == 'E' ||
                         (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!allowed || c == 'x' || c == 'X') return std::nullopt;
  }
  const std::string copy(text);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size()) return std::nullopt;
  return value;
#endif
}

std::int64_t saturate_i64(double x) {
  if (std::isnan(x)) return 0;
  // ±2^63 are exact doubles; every double strictly between them truncates into range.
  if (x >= 9223372036854775808.0) return INT64_MAX;
  if (x <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<std::int64_t>(x);
}

std::uint64_t saturate_u64(double x) {
  if (std::isnan(x) || x <= 0) return 0;
  if (x >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(x);
}

double round_half_away(double x) { return std::round(x); }

}  // namespace halmo_proto::number
