#include "halmo_proto/number.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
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
  // The WebAssembly build's libc++ lacks floating-point to_chars; its C locale is fixed.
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

// The form of a real literal, checked before any digit is converted: the
// grammar is this module's own, so no library (nor its locale) decides what
// counts as a number.
struct Literal {
  enum class Special : std::uint8_t { none, infinity, nan };
  bool negative = false;
  Special special = Special::none;
  std::string_view mantissa;  // digits with at most one point, at least one digit
  std::string_view exponent;  // after "e"/"E": an optional sign and digits; empty when there is none
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool equals_ignoring_case(std::string_view text, std::string_view lower_word) {
  return text.size() == lower_word.size() && std::equal(text.begin(), text.end(), lower_word.begin(), [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
         });
}

std::optional<Literal> read_literal(std::string_view text) {
  Literal literal;
  if (!text.empty() && text.front() == '-') {
    literal.negative = true;
    text.remove_prefix(1);
  }
  if (equals_ignoring_case(text, "inf") || equals_ignoring_case(text, "infinity")) {
    literal.special = Literal::Special::infinity;
    return literal;
  }
  if (equals_ignoring_case(text, "nan")) {
    literal.special = Literal::Special::nan;
    return literal;
  }
  const std::size_t e = text.find_first_of("eE");
  literal.mantissa = text.substr(0, e);
  bool point = false;
  bool digit = false;
  for (char c : literal.mantissa) {
    if (c == '.' && !point) {
      point = true;
    } else if (is_digit(c)) {
      digit = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digit) return std::nullopt;
  if (e != std::string_view::npos) {
    literal.exponent = text.substr(e + 1);
    std::string_view digits = literal.exponent;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), is_digit)) return std::nullopt;
  }
  return literal;
}

// A decimal number held digit by digit, value = 0.d1d2d3... × 10^point,
// that can be multiplied and divided by powers of two exactly: the slow but
// simple road from decimal to binary (as in Go's strconv), which needs no
// library conversion at all. Digits past `kCapacity` only leave a mark, which
// is enough to break a tie in rounding.
class DecimalDigits {
 public:
  // `literal` is a checked finite literal.
  explicit DecimalDigits(const Literal& literal) {
    std::int64_t point = 0;
    bool after_point = false;
    bool significant = false;
    for (char c : literal.mantissa) {
      if (c == '.') {
        after_point = true;
        continue;
      }
      if (c == '0' && !significant) {
        if (after_point) --point;
        continue;
      }
      significant = true;
      if (!after_point) ++point;
      if (count_ < kCapacity) {
        digit(count_++) = static_cast<std::uint8_t>(c - '0');
      } else if (c != '0') {
        truncated_ = true;
      }
    }
    if (!literal.exponent.empty()) {
      std::string_view digits = literal.exponent;
      const bool negative = digits.front() == '-';
      if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
      std::int64_t exponent = 0;
      for (char c : digits) exponent = std::min<std::int64_t>(exponent * 10 + (c - '0'), kExponentCap);
      point += negative ? -exponent : exponent;
    }
    point_ = static_cast<int>(std::clamp<std::int64_t>(point, -kExponentCap, kExponentCap));
    trim();
  }

  // The nearest double, ties to even; the sign is the caller's.
  double to_double() {
    constexpr int kMantissaBits = 52;
    constexpr int kBias = -1023;
    constexpr int kMaxBiasedExponent = 0x7FF;
    const double infinity = std::numeric_limits<double>::infinity();
    if (count_ == 0 || point_ < -330) return 0.0;
    if (point_ > 310) return infinity;

    // Scale into [0.5, 1) by powers of two, counting them in `exponent`.
    static constexpr int kPowers[] = {1, 3, 6, 9, 13, 16, 19, 23, 26};  // 2^n just below 10^i
    constexpr int kPowerCount = static_cast<int>(std::size(kPowers));
    int exponent = 0;
    while (point_ > 0) {
      const int n = point_ >= kPowerCount ? 27 : kPowers[point_];
      shift(-n);
      exponent += n;
    }
    while (point_ < 0 || (point_ == 0 && digit(0) < 5)) {
      const int n = -point_ >= kPowerCount ? 27 : kPowers[-point_];
      shift(n);
      exponent -= n;
    }
    // A double's mantissa is in [1, 2).
    --exponent;
    if (exponent < kBias + 1) {  // subnormal: the exponent stays at its least
      const int n = kBias + 1 - exponent;
      shift(-n);
      exponent += n;
    }
    if (exponent - kBias >= kMaxBiasedExponent) return infinity;
    shift(1 + kMantissaBits);
    std::uint64_t mantissa = rounded_integer();
    if (mantissa == std::uint64_t{2} << kMantissaBits) {  // rounding carried into a new bit
      mantissa >>= 1;
      ++exponent;
      if (exponent - kBias >= kMaxBiasedExponent) return infinity;
    }
    if ((mantissa & (std::uint64_t{1} << kMantissaBits)) == 0) exponent = kBias;  // subnormal
    const std::uint64_t bits = (mantissa & ((std::uint64_t{1} << kMantissaBits) - 1)) |
                               (static_cast<std::uint64_t>(exponent - kBias) << kMantissaBits);
    double value = 0;  // (the WebAssembly build's libc++ has no std::bit_cast)
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

 private:
  static constexpr int kCapacity = 800;
  // Far outside what a double holds either way, and far from int's limits.
  static constexpr std::int64_t kExponentCap = 100'000;
  // The widest shift whose digit sums stay inside 64 bits.
  static constexpr int kMaxShift = 60;

  void trim() {
    while (count_ > 0 && digit(count_ - 1) == 0) --count_;
    if (count_ == 0) point_ = 0;
  }

  // Multiplies by 2^k (positive k) or divides by 2^-k (negative k).
  void shift(int k) {
    if (count_ == 0) return;
    for (; k > kMaxShift; k -= kMaxShift) shift_left(kMaxShift);
    for (; k < -kMaxShift; k += kMaxShift) shift_right(kMaxShift);
    if (k > 0) shift_left(k);
    if (k < 0) shift_right(-k);
  }

  void shift_left(int k) {
    // The product's digits, least significant first; at most 19 more than now.
    std::array<std::uint8_t, kCapacity + 20> reversed{};
    int produced = 0;
    std::uint64_t carry = 0;
    for (int read = count_ - 1; read >= 0; --read) {
      carry += std::uint64_t{digit(read)} << k;
      reversed[static_cast<std::size_t>(produced++)] = static_cast<std::uint8_t>(carry % 10);
      carry /= 10;
    }
    for (; carry > 0; carry /= 10) reversed[static_cast<std::size_t>(produced++)] = static_cast<std::uint8_t>(carry % 10);
    point_ += produced - count_;
    count_ = 0;
    for (int i = produced - 1; i >= 0; --i) {
      if (count_ < kCapacity) {
        digit(count_++) = reversed[static_cast<std::size_t>(i)];
      } else if (reversed[static_cast<std::size_t>(i)] != 0) {
        truncated_ = true;
      }
    }
    trim();
  }

  void shift_right(int k) {
    int read = 0;
    int write = 0;
    std::uint64_t n = 0;
    // Gather leading digits until the quotient has one.
    for (; (n >> k) == 0; ++read) {
      if (read >= count_) {
        if (n == 0) {
          count_ = 0;
          return;
        }
        while ((n >> k) == 0) {
          n *= 10;
          ++read;
        }
        break;
      }
      n = n * 10 + digit(read);
    }
    point_ -= read - 1;
    const std::uint64_t mask = (std::uint64_t{1} << k) - 1;
    for (; read < count_; ++read) {
      digit(write++) = static_cast<std::uint8_t>(n >> k);
      n = (n & mask) * 10 + digit(read);
    }
    for (; n > 0; n = (n & mask) * 10) {
      const auto next = static_cast<std::uint8_t>(n >> k);
      if (write < kCapacity) {
        digit(write++) = next;
      } else if (next != 0) {
        truncated_ = true;
      }
    }
    count_ = write;
    trim();
  }

  // The integer part, rounded to nearest, ties to even (a dropped nonzero
  // digit makes a tie round up). The value is below 2^54 here.
  std::uint64_t rounded_integer() const {
    std::uint64_t n = 0;
    int i = 0;
    for (; i < point_ && i < count_; ++i) n = n * 10 + digit(i);
    for (; i < point_; ++i) n *= 10;
    if (round_up_at(point_)) ++n;
    return n;
  }

  bool round_up_at(int at) const {
    if (at < 0 || at >= count_) return false;
    if (digit(at) == 5 && at + 1 == count_) {  // exactly half, as far as digits go
      if (truncated_) return true;
      return at > 0 && digit(at - 1) % 2 == 1;
    }
    return digit(at) >= 5;
  }

  std::uint8_t& digit(int i) { return digits_[static_cast<std::size_t>(i)]; }
  std::uint8_t digit(int i) const { return digits_[static_cast<std::size_t>(i)]; }

  std::array<std::uint8_t, kCapacity> digits_{};
  int count_ = 0;
  int point_ = 0;
  bool truncated_ = false;
};

double exact_double(const Literal& literal) {
  const double magnitude = DecimalDigits(literal).to_double();
  return literal.negative ? -magnitude : magnitude;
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

std::string comma_decimal(double value, const CommaForm& form) {
  std::string digits = fixed(value, form.decimals);
  if (form.trim_zeros && digits.find('.') != std::string::npos) {
    while (digits.back() == '0') digits.pop_back();
    if (digits.back() == '.') digits.pop_back();
  }
  if (form.unsigned_zero && digits.front() == '-' &&
      digits.find_first_not_of("0.", 1) == std::string::npos) {
    digits.erase(0, 1);
  }
  std::string out;
  out.reserve(digits.size() + 2);
  for (const char c : digits) {
    if (c == '.') {
      out.push_back(',');
    } else if (c == '-' && form.true_minus) {
      out.append("\u2212");
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::optional<double> parse_real(std::string_view text) {
  const auto literal = read_literal(text);
  if (!literal) return std::nullopt;
  if (literal->special != Literal::Special::none) {
    const double value = literal->special == Literal::Special::infinity ? std::numeric_limits<double>::infinity()
                                                                        : std::numeric_limits<double>::quiet_NaN();
    return literal->negative ? -value : value;
  }
#if defined(__cpp_lib_to_chars) && !defined(HALMO_PORTABLE_NUMBERS)
  // The library's reading is exact and much faster; out of range it gives
  // no value, and the exact reading below settles on the infinity or zero.
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec == std::errc() && result.ptr == text.data() + text.size()) return value;
#endif
  return exact_double(*literal);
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

double mul_div(double a, double b, double c) {
  const double product = a * b;
  return std::isfinite(product) ? product / c : a * (b / c);
}

}  // namespace halmo_proto::number
