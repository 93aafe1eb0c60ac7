/*
 * UTF-8 text handling for the protocol: checking, decoding, repairing and counting byte strings,
 * trimming and testing for white space, letters and digits, and case mapping driven by the sorted
 * tables of unicode_tables.inc, plus ASCII helpers for hex, padded numbers, ids and bounded
 * decimal parsing. decode_at reads one code point and feeds next_char, char_count, the trims,
 * first_chars and the case mappers. valid_utf8 and lossy_utf8 walk whole strings, using
 * ascii_run_end to skip ASCII eight bytes at a time. All three scanners apply the same second-byte
 * ranges. On a malformed byte, trim_start, trim_end and map_first stop there; char_count,
 * first_chars and has_white_space step over it one byte at a time; map_all copies it unchanged.
 */
#include "halmo_proto/text.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <limits>

namespace halmo_proto::text {
namespace {

// An inclusive range of code points. A table of them must be sorted and non-overlapping for
// in_table's binary search to work.
struct CharRange {
  char32_t first;
  char32_t last;
};

struct CasePair {
  char32_t from;
  char32_t to;
};

// A character whose case mapping is more than one character; only the first `size` entries of `to`
// count.
struct CaseExpansion {
  char32_t from;
  std::uint8_t size;
  char32_t to[3];
};

#include "unicode_tables.inc"

template <std::size_t N>
bool in_table(const CharRange (&table)[N], char32_t c) {
  // lower_bound finds the first range whose last reaches `c`, and `c` is inside only if that range
  // also starts at or before it. With ranges [10,20] and [30,40], c = 25 lands on [30,40] and
  // fails the first <= c test.
  const auto* it = std::lower_bound(std::begin(table), std::end(table), c,
                                    [](const CharRange& r, char32_t x) { return r.last < x; });
  return it != std::end(table) && it->first <= c;
}

template <typename Entry, std::size_t N>
const Entry* find_case(const Entry (&table)[N], char32_t c) {
  const auto* it = std::lower_bound(std::begin(table), std::end(table), c,
                                    [](const Entry& e, char32_t x) { return e.from < x; });
  // Only an exact match of `from` counts, so the table must be sorted by `from`.
  return it != std::end(table) && it->from == c ? it : nullptr;
}

template <std::size_t S, std::size_t M>
CaseMapped map_case(const CasePair (&single)[S], const CaseExpansion (&multiple)[M], char32_t c) {
  CaseMapped out;
  // The expansion table is searched first, so a character listed in both tables takes its
  // multi-character form.
  if (const auto* e = find_case(multiple, c)) {
    std::copy(e->to, e->to + e->size, out.chars.begin());
    out.size = e->size;
  } else {
    const auto* p = find_case(single, c);
    // A character in neither table maps to itself.
    out.chars[0] = p != nullptr ? p->to : c;
    out.size = 1;
  }
  return out;
}

// Maps the first character with `map`; a malformed first byte leaves the text as it is.
std::string map_first(std::string_view s, CaseMapped (*map)(char32_t)) {
  std::size_t pos = 0;
  const auto c = next_char(s, pos);
  // Empty text also lands here, because decode_at gives 0 at the end.
  if (!c) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  for (const char32_t m : map(*c)) append_utf8(out, m);
  // The rest is copied byte for byte, whether well formed or not.
  out.append(s.substr(pos));
  return out;
}

// Continuation bytes have the form 10xxxxxx, which is 0x80 to 0xBF.
bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The end of the run of ASCII bytes that starts at `pos`: eight bytes at a
// time while they last, since most text on the wire is ASCII.
std::size_t ascii_run_end(std::string_view s, std::size_t pos) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  while (s.size() - pos >= 8) {
    std::uint64_t word = 0;
    // memcpy avoids an unaligned read. Any byte with its top bit set shows up in `high`.
    std::memcpy(&word, s.data() + pos, sizeof word);
    const std::uint64_t high = word & kHighBits;
    if (high == 0) {
      pos += 8;
      continue;
    }
    // The first byte of the word sits lowest in a little-endian number.
    if constexpr (std::endian::native == std::endian::little) {
      // Example: a non-ASCII byte in the third place sets bit 23; countr_zero gives 23, and 23 / 8
      // = 2, so the run ends at pos + 2.
      return pos + static_cast<std::size_t>(std::countr_zero(high)) / 8;
    }
    // On other byte orders the word is left to the byte loop below, which finds the same place.
    break;
  }
  while (pos < s.size() && static_cast<unsigned char>(s[pos]) < 0x80) ++pos;
  return pos;
}

// Decodes the well-formed sequence at `pos` into `out` and returns its length,
// or 0 when the bytes there are not one (including at the end). The ranges of
// the second byte are what rule out overlong forms, surrogates and code points
// above U+10FFFF.
std::size_t decode_at(std::string_view s, std::size_t pos, char32_t& out) {
  if (pos >= s.size()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    out = lead;
    return 1;
  }
  std::size_t length = 0;
  char32_t c = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // Leads C0 and C1 would only start overlong two-byte forms, and F5 to FF start nothing, so all
  // of them fall to the final else.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    // The lead keeps its payload bits. For C3 A9 that is 0x03, and the loop then gives (0x03 << 6)
    // | 0x29 = 0xE9.
    c = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;   // overlong below U+0800
    if (lead == 0xED) high = 0x9F;  // surrogates U+D800..U+DFFF
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;   // overlong below U+10000
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  // This is checked before any continuation byte is read, so a sequence cut short at the end is
  // refused without reading past `s`.
  if (s.size() - pos < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char b = byte(pos + i);
    if (b < low || b > high) return 0;
    // Only the second byte has a narrowed range; every later byte takes any continuation byte.
    low = 0x80;
    high = 0xBF;
    c = (c << 6) | (b & 0x3Fu);
  }
  out = c;
  return length;
}

// Space, plus the five control bytes from tab to carriage return.
bool is_ascii_white_space(unsigned char b) { return b == ' ' || (b >= 0x09 && b <= 0x0D); }

}  // namespace

bool valid_utf8(std::string_view s) {
  // One straight loop without decoding: text in a language written with
  // marks is short ASCII runs between two- and three-byte sequences.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  std::size_t pos = 0;
  // Each pass skips an ASCII run, so `pos` then sits on a non-ASCII lead byte or at the end.
  while ((pos = ascii_run_end(s, pos)) < s.size()) {
    const unsigned char lead = byte(pos);
    const std::size_t left = s.size() - pos;
    // A two-byte lead needs only a continuation byte after it. C0 and C1 are left to the final
    // else as overlong.
    if (lead >= 0xC2 && lead <= 0xDF) {
      if (left < 2 || !is_continuation(byte(pos + 1))) return false;
      pos += 2;
      continue;
    }
    // The ranges of the second byte rule out overlong forms, surrogates
    // and code points above U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    std::size_t length = 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // `left < length` is tested first, so the reads at pos + 1 and pos + 2 never pass the end. A
    // three-byte sequence needs nothing more.
    if (left < length || byte(pos + 1) < low || byte(pos + 1) > high || !is_continuation(byte(pos + 2))) return false;
    if (length == 4 && !is_continuation(byte(pos + 3))) return false;
    pos += length;
  }
  return true;
}

std::optional<char32_t> next_char(std::string_view s, std::size_t& pos) {
  char32_t c = 0;
  const std::size_t length = decode_at(s, pos, c);
  // `pos` stays where it was on failure, so a caller must step past the bad byte itself.
  if (length == 0) return std::nullopt;
  pos += length;
  return c;
}

std::size_t char_count(std::string_view s) {
  std::size_t count = 0;
  std::size_t pos = 0;
  char32_t c = 0;
  while (pos < s.size()) {
    const std::size_t length = decode_at(s, pos, c);
    // A malformed byte counts as one character and is stepped over alone, so "a\x80b" counts 3.
    pos += length == 0 ? 1 : length;
    ++count;
  }
  return count;
}

std::string lossy_utf8(std::string_view bytes) {
  // The UTF-8 encoding of U+FFFD.
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string text;
  text.reserve(bytes.size());
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  // Well-formed bytes are copied a run at a time, up to each ill-formed part.
  std::size_t copied = 0;
  std::size_t i = 0;
  while ((i = ascii_run_end(bytes, i)) < bytes.size()) {
    const unsigned char lead = at(i);
    // The length of the sequence and the range its second byte must fall in
    // (shortest forms only, no surrogates, nothing above U+10FFFF).
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    // `end` grows over the longest prefix that could still begin a valid sequence: the lead, then
    // a second byte within range, then continuation bytes up to `length`.
    std::size_t end = i + 1;
    if (length != 0 && end < bytes.size() && at(end) >= low && at(end) <= high) {
      ++end;
      while (end < i + length && end < bytes.size() && at(end) >= 0x80 && at(end) <= 0xBF) ++end;
    }
    // Example: for E2 82 41, length is 3, but `end` stops at i + 2 on the 41. So E2 82 becomes one
    // U+FFFD, and the 41 is picked up by the next ASCII run. A stray 80 has length 0 and becomes
    // its own U+FFFD.
    if (length == 0 || end != i + length) {
      text.append(bytes.substr(copied, i - copied));
      text.append(kReplacement);  // one for the maximal ill-formed subpart
      // Well-formed bytes from `copied` on are appended later, at the next bad part or after the
      // loop.
      copied = end;
    }
    i = end;
  }
  text.append(bytes.substr(copied));
  return text;
}

std::size_t floor_char_boundary(std::string_view s, std::size_t index) {
  // An index at or past the end gives the size itself.
  if (index >= s.size()) return s.size();
  while (index > 0 && is_continuation(static_cast<unsigned char>(s[index]))) --index;
  // The walk stops at 0 even when the text begins with continuation bytes.
  return index;
}

void append_utf8(std::string& out, char32_t c) {
  // Surrogates and values above U+10FFFF have no UTF-8 form, so they are written as U+FFFD.
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
  const auto put = [&](char32_t bits) { out.push_back(static_cast<char>(bits)); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // Example: U+20AC gives E2 from 0x20AC >> 12 = 2, then 82 from bits 6 to 11, then AC from the
    // low six bits.
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | (c >> 18));
    put(0x80 | ((c >> 12) & 0x3F));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
}

bool is_white_space(char32_t c) {
  // ASCII skips the table search.
  if (c < 0x80) return is_ascii_white_space(static_cast<unsigned char>(c));
  return in_table(kWhiteSpace, c);
}

bool is_alphabetic(char32_t c) {
  if (c < 0x80) return is_ascii_alpha(static_cast<char>(c));
  return in_table(kAlphabetic, c);
}

bool is_numeric(char32_t c) {
  if (c < 0x80) return is_ascii_digit(static_cast<char>(c));
  return in_table(kNumeric, c);
}

bool has_white_space(std::string_view s) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    if (auto c = next_char(s, pos)) {
      if (is_white_space(*c)) return true;
    } else {
      // A malformed byte is skipped alone instead of ending the scan.
      ++pos;
    }
  }
  return false;
}

std::string_view trim_start(std::string_view s) {
  std::size_t pos = 0;
  char32_t c = 0;
  while (pos < s.size()) {
    const std::size_t length = decode_at(s, pos, c);
    // A malformed byte ends the trim, the same as any character that is not white space.
    if (length == 0 || !is_white_space(c)) break;
    pos += length;
  }
  return s.substr(pos);
}

std::string_view trim_end(std::string_view s) {
  std::size_t end = s.size();
  char32_t c = 0;
  while (end > 0) {
    // The last character starts at the boundary before its final byte; it
    // counts only when it is well formed and reaches exactly to `end`.
    const std::size_t start = floor_char_boundary(s, end - 1);
    const std::size_t length = decode_at(s, start, c);
    // Example: in "a \x80" the stray 80 floors back to the space at 1. That space decodes to one
    // byte, which does not reach 3, so trimming stops and the text is kept whole.
    if (length == 0 || start + length != end || !is_white_space(c)) break;
    end = start;
  }
  return s.substr(0, end);
}

// Text that is all white space comes back empty.
std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

std::optional<std::pair<std::string_view, std::string_view>> split_once(std::string_view s, char sep) {
  const std::size_t at = s.find(sep);
  if (at == std::string_view::npos) return std::nullopt;
  // Only the first `sep` splits, and the separator belongs to neither part: "a=b=c" gives "a" and
  // "b=c".
  return std::pair{s.substr(0, at), s.substr(at + 1)};
}

std::string_view first_chars(std::string_view s, std::size_t max_chars) {
  std::size_t pos = 0;
  char32_t c = 0;
  for (std::size_t count = 0; count < max_chars && pos < s.size(); ++count) {
    const std::size_t length = decode_at(s, pos, c);
    // This counts the same way as char_count, so a malformed byte uses up one of `max_chars`. A
    // limit of zero gives an empty view.
    pos += length == 0 ? 1 : length;
  }
  return s.substr(0, pos);
}

CaseMapped lower_char(char32_t c) {
  if (c < 0x80) {
    CaseMapped out;
    // ASCII folds without the tables. upper_char has no such shortcut and always searches its
    // tables.
    out.chars[0] = c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    out.size = 1;
    return out;
  }
  return map_case(kLowerSingle, kLowerMultiple, c);
}

CaseMapped upper_char(char32_t c) { return map_case(kUpperSingle, kUpperMultiple, c); }

namespace {

std::string map_all(std::string_view s, CaseMapped (*map)(char32_t)) {
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  char32_t c = 0;
  while (pos < s.size()) {
    const std::size_t length = decode_at(s, pos, c);
    // A malformed input byte is copied through unchanged, so it stays malformed in the output.
    if (length == 0) {
      out.push_back(s[pos++]);
      continue;
    }
    for (const char32_t m : map(c)) append_utf8(out, m);
    pos += length;
  }
  return out;
}

}  // namespace

std::string lower(std::string_view s) { return map_all(s, lower_char); }
std::string upper(std::string_view s) { return map_all(s, upper_char); }

std::string upper_first(std::string_view s) { return map_first(s, upper_char); }
std::string lower_first(std::string_view s) { return map_first(s, lower_char); }

namespace {

// Only A to Z change; bytes at or above 0x80 are left as they are.
char ascii_lower_char(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

}  // namespace

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& ch : out) ch = ascii_lower_char(ch);
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  // The lengths must match first, because std::equal with three iterators reads only as many bytes
  // of `b` as `a` has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower_char(x) == ascii_lower_char(y); });
}

std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // The high nibble comes first, in lower-case digits: byte 0xA7 gives "a7".
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0Fu]);
  }
  return out;
}

namespace {

std::optional<std::uint8_t> hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

}  // namespace

std::optional<std::uint8_t> hex_byte(char high, char low) {
  const std::optional<std::uint8_t> h = hex_digit(high);
  const std::optional<std::uint8_t> l = hex_digit(low);
  if (!h || !l) return std::nullopt;
  // Either digit may be in either case, so hex_byte('F', '0') is 0xF0.
  return static_cast<std::uint8_t>((*h << 4) | *l);
}

std::optional<std::string> unhex(std::string_view digits) {
  // An odd count cannot form whole bytes. One bad digit anywhere rejects the whole string.
  if (digits.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(digits.size() / 2);
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const std::optional<std::uint8_t> byte = hex_byte(digits[i], digits[i + 1]);
    if (!byte) return std::nullopt;
    out.push_back(static_cast<char>(*byte));
  }
  return out;
}

void append_padded(std::string& out, std::int64_t n, std::size_t width, PadSign sign) {
  // The magnitude through unsigned arithmetic: the smallest i64 has no positive.
  const std::uint64_t magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  const std::string digits = std::to_string(magnitude);
  if (n < 0) {
    out += '-';
    // With InWidth the sign takes one place of `width`: -5 at width 3 gives "-05", and otherwise
    // "-005".
    if (sign == PadSign::InWidth && width > 0) --width;
  }
  // Digits that already reach `width` are never cut.
  if (digits.size() < width) out.append(width - digits.size(), '0');
  out += digits;
}

std::string padded(std::int64_t n, std::size_t width, PadSign sign) {
  std::string out;
  append_padded(out, n, width, sign);
  return out;
}

bool is_id(std::string_view s) {
  // At most 32 bytes, made only of ASCII letters, digits, '-' and '_'. The empty string is
  // refused.
  if (s.empty() || s.size() > 32) return false;
  return std::all_of(s.begin(), s.end(),
                     [](char ch) { return is_ascii_alnum(ch) || ch == '-' || ch == '_'; });
}

std::optional<std::uint64_t> parse_decimal(std::string_view s, std::uint64_t max) {
  // One leading '+' is dropped. Leading zeros are kept and count as digits.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char ch : s) {
    if (!is_ascii_digit(ch)) return std::nullopt;
    // Example with max 255: at n = 25, a digit 6 fails because 25 > (255 - 6) / 10 = 24, while a
    // digit 5 passes since 25 <= 25, giving 255.
    const auto digit = static_cast<std::uint64_t>(ch - '0');
    // Checked before each step, so `n` never overflows.
    if (digit > max || n > (max - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

std::optional<std::int64_t> parse_i64(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // parse_decimal would take a second "+".
  if (s.empty() || !is_ascii_digit(s.front())) return std::nullopt;
  // A negative magnitude may reach 2^63, which is one past the largest positive value.
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  const auto magnitude = parse_decimal(s, negative ? kMax + 1 : kMax);
  if (!magnitude) return std::nullopt;
  // -(2^63) has no positive counterpart: negate in unsigned arithmetic.
  return negative ? static_cast<std::int64_t>(0 - *magnitude) : static_cast<std::int64_t>(*magnitude);
}

std::optional<std::int64_t> key_number(std::string_view key, std::string_view prefix) {
  if (!key.starts_with(prefix)) return std::nullopt;
  const std::string_view rest = key.substr(prefix.size());
  const std::optional<std::int64_t> n = parse_i64(rest);
  // The round trip through to_string refuses any other spelling of the same number. With prefix
  // "cam", "cam07", "cam+7" and "cam-0" fail, while "cam7" gives 7.
  if (!n || std::to_string(*n) != rest) return std::nullopt;
  return n;
}

}  // namespace halmo_proto::text
