// Number texts the wire and the screens share: the shortest decimal digits
// that read back as the same binary value, and the plain (never exponent)
// layout of them. The native program may run under a locale whose decimal
// separator is a comma, so reading never goes through the locale, nor does
// writing in the native program (the WebAssembly build, whose libc++ lacks
// floating-point to_chars, writes through printf under its fixed "C" locale).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halmo_proto::number {

// A finite value as decimal digits: value = 0.d1d2d3... × 10^point, sign apart.
// `digits` has no leading or trailing zeros, except "0" for zero (point 1).
struct Decimal {
  bool negative = false;
  std::string digits;
  int point = 0;
};

// The shortest digits that read back as the same double (or float); when
// several are as short, the one nearest the value. `value` must be finite.
Decimal shortest(double value);
Decimal shortest(float value);

// Plain notation, never an exponent: "12.5", "3", "0.001",
// "1000000000000000000000". A leading "-" when `negative`.
std::string plain(const Decimal& d);

// `value` with exactly `decimals` digits after the point (none: no point),
// correctly rounded from the binary value as printf's "%.Nf" does; a point,
// never a comma. Non-finite values give "inf", "-inf" or "nan".
std::string fixed(double value, int decimals);

// How a screen text writes a number with a decimal comma. The rounding is
// always `fixed`'s; each text says which of the rest it wants.
struct CommaForm {
  int decimals = 1;
  // Trailing zeros of the decimals, then a bare comma, dropped: "2,50" gives
  // "2,5" and "100,00" gives "100".
  bool trim_zeros = false;
  // The true minus sign "−" (U+2212) instead of the ASCII "-".
  bool true_minus = false;
  // A negative that rounds to zero loses its sign: "0,0" rather than "-0,0".
  bool unsigned_zero = false;
};

// `fixed(value, form.decimals)` with "," for the point, shaped by `form`. A
// value that is not finite comes out as `fixed` writes it ("nan", "inf",
// "-inf", with the minus sign asked for): a text that shows such values
// otherwise decides so before it asks.
std::string comma_decimal(double value, const CommaForm& form);

// Reads a whole text as a decimal floating-point literal, independent of the
// locale: optional "-", digits with an optional point, optional exponent, or
// "inf"/"infinity"/"nan" in any case. No "+", no blanks, nothing after it.
// The nearest double (ties to even); beyond the largest double an infinity,
// below the smallest a zero, each with the literal's sign. Nothing when the
// text is not such a literal.
std::optional<double> parse_real(std::string_view text);

// Unsigned 128-bit arithmetic, for products and sums that must not wrap.
__extension__ typedef unsigned __int128 u128;

// Reals to integers that saturate: the fraction is cut toward zero, a value
// beyond the type's range gives its nearest end, NaN gives 0.
std::int64_t saturate_i64(double x);
std::uint64_t saturate_u64(double x);

// The nearest whole number, halves away from zero (2.5 → 3, −2.5 → −3);
// infinities and NaN come back unchanged.
double round_half_away(double x);

// a · b / c, multiplied first as written; where a · b overflows, a · (b / c),
// so that a result the doubles hold is not lost to the product.
double mul_div(double a, double b, double c);

}  // namespace halmo_proto::number
