// Text helpers shared by every reader: UTF-8 walking and counting, Unicode
// White_Space trimming, the character classes the wire checks use, and the
// case mapping the screens' texts use. The Unicode tables are generated from the Unicode Character Database by
// tools/gen_unicode_tables.py; nothing here needs ICU.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace halmo_proto::text {

// Well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool valid_utf8(std::string_view s);

// Decodes the character starting at byte `pos` and advances `pos` past it.
// Nothing (and `pos` unchanged) on a malformed sequence or at the end.
std::optional<char32_t> next_char(std::string_view s, std::size_t& pos);

// Number of characters (code points) of valid UTF-8; each malformed byte
// counts as one character.
std::size_t char_count(std::string_view s);

// `bytes` read as UTF-8: well-formed text unchanged, each maximal ill-formed
// subpart replaced by one U+FFFD (the Unicode recommended practice).
std::string lossy_utf8(std::string_view bytes);

// The largest character boundary at or before byte `index` (clamped to the size).
std::size_t floor_char_boundary(std::string_view s, std::size_t index);

// Appends the UTF-8 form of `c`. A surrogate or a value above U+10FFFF is not
// a character and is written as U+FFFD, so the output stays valid UTF-8.
void append_utf8(std::string& out, char32_t c);

// Unicode properties.
bool is_white_space(char32_t c);  // White_Space
bool is_alphabetic(char32_t c);   // Alphabetic (derived)
bool is_numeric(char32_t c);      // General_Category Nd, Nl or No
inline bool is_alphanumeric(char32_t c) { return is_alphabetic(c) || is_numeric(c); }

// True when some character of `s` is White_Space; a malformed byte is none.
bool has_white_space(std::string_view s);

// Removes leading and trailing White_Space characters.
std::string_view trim(std::string_view s);
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);

// The text before the first `sep` and the text after it; nothing when `sep` is absent.
std::optional<std::pair<std::string_view, std::string_view>> split_once(std::string_view s, char sep);

// Combining Diacritical Marks, U+0300..U+036F: the marks that decomposed
// Vietnamese letters carry.
inline bool is_combining_mark(char32_t c) { return c >= 0x0300 && c <= 0x036F; }

// The first `max_chars` characters of `s` (all of it when shorter), cut at a
// character boundary; a malformed byte counts as one character.
std::string_view first_chars(std::string_view s, std::size_t max_chars);

// Full case mapping of one character: one to three characters.
struct CaseMapped {
  std::array<char32_t, 3> chars{};
  std::size_t size = 0;
  const char32_t* begin() const { return chars.data(); }
  const char32_t* end() const { return chars.data() + size; }
};

// The simple mappings of UnicodeData.txt with the unconditional entries of
// SpecialCasing.txt over them: "İ" lowers to "i" and U+0307, "ß" uppers to
// "SS". No language or context rules (a final "Σ" lowers to "σ"). A
// character without a mapping maps to itself.
CaseMapped lower_char(char32_t c);
CaseMapped upper_char(char32_t c);

// Every character of `s` lower- (upper-) cased; malformed bytes are kept as
// they are.
std::string lower(std::string_view s);
std::string upper(std::string_view s);
// The first character upper- (lower-) cased, every mapped character of it
// written; the rest unchanged. A text that starts with a malformed byte is
// returned unchanged.
std::string upper_first(std::string_view s);
std::string lower_first(std::string_view s);

// ASCII-only helpers, for words and identifiers on the wire.
inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_ascii_alnum(char c) { return is_ascii_digit(c) || is_ascii_alpha(c); }
std::string ascii_lower(std::string_view s);
// Equal when ASCII letters are compared without their case, as HTTP header
// names and URL schemes are; every other byte must match exactly.
bool ascii_iequals(std::string_view a, std::string_view b);

// Bytes as lower-case hexadecimal, two digits per byte.
std::string hex(std::string_view bytes);
// Hexadecimal of an even number of digits, either case, back to bytes;
// nothing on any other character or an odd count.
std::optional<std::string> unhex(std::string_view digits);
// Two hexadecimal digits, either case, high first, as the byte they write
// ("%2F" in a path, "\x41" in an escape, a "#rrggbb" colour); nothing when
// either is not an ASCII hex digit.
std::optional<std::uint8_t> hex_byte(char high, char low);

// Where the "-" of a negative number stands against a padded width.
enum class PadSign : std::uint8_t {
  InWidth,      // one of the width's characters, as "{:04}" writes: -5 gives "-005"
  BeforeWidth,  // before digits that fill the width by themselves: -5 gives "-0005"
};
// `n` in decimal with zeros after any "-" up to `width` characters; a longer
// number is written whole, never cut. Clock and calendar fields are
// `padded(minute, 2)` and `padded(year, 4)`.
void append_padded(std::string& out, std::int64_t n, std::size_t width, PadSign sign = PadSign::InWidth);
std::string padded(std::int64_t n, std::size_t width, PadSign sign = PadSign::InWidth);

// Identifiers of projects, devices and pages: 1 to 32 of ASCII letters, digits, '-' and '_'.
bool is_id(std::string_view s);
// A whole text as a decimal number from 0 to `max`: one optional "+", then
// ASCII digits only (leading zeros allowed). Nothing otherwise.
std::optional<std::uint64_t> parse_decimal(std::string_view s, std::uint64_t max);
// A whole text as a signed 64-bit decimal: one optional "+" or "-", then
// ASCII digits only. Nothing for a lone sign, any other character or a value
// out of range.
std::optional<std::int64_t> parse_i64(std::string_view s);
// The number of a stored key written as `prefix` + decimal, only in the form
// its writer gives it (no "+", no leading zeros, no "-0"), so one number has
// one key.
std::optional<std::int64_t> key_number(std::string_view key, std::string_view prefix);

}  // namespace halmo_proto::text
