#include "halmo_proto/text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace text = halmo_proto::text;

TEST(TextUtf8, StrictValidity) {
  struct Case { std::string bytes; bool ok; };
  const Case cases[] = {
      {"", true},
      {"abc", true},
      {std::string("a\0b", 3), true},
      {"Nh\xC3\xA0 y\xE1\xBA\xBFn", true},  // "Nhà yến"
      {"\x7F", true},
      {"\xC2\x80", true},              // U+0080, shortest two-byte
      {"\xDF\xBF", true},              // U+07FF
      {"\xE0\xA0\x80", true},          // U+0800
      {"\xED\x9F\xBF", true},          // U+D7FF, just below the surrogates
      {"\xEE\x80\x80", true},          // U+E000, just above them
      {"\xEF\xBF\xBF", true},          // U+FFFF
      {"\xF0\x90\x80\x80", true},      // U+10000
      {"\xF4\x8F\xBF\xBF", true},      // U+10FFFF
      {"\xC0\x80", false},             // overlong NUL
      {"\xC1\xBF", false},             // overlong U+007F
      {"\xE0\x9F\xBF", false},         // overlong U+07FF
      {"\xF0\x8F\xBF\xBF", false},     // overlong U+FFFF
      {"\xED\xA0\x80", false},         // U+D800
      {"\xED\xBF\xBF", false},         // U+DFFF
      {"\xF4\x90\x80\x80", false},     // U+110000
      {"\xF5\x80\x80\x80", false},     // lead byte past the range
      {"\xFF", false},
      {"\x80", false},                 // lone continuation
      {"\xC3", false},                 // truncated two-byte
      {"\xE1\xBA", false},             // truncated three-byte
      {"\xF0\x9F\x98", false},         // truncated four-byte
      {"\xE1\xBA" "a", false},         // truncated, then ASCII
      {"\xC3\xA9\xA9", false},         // extra continuation
  };
  for (const auto& c : cases) EXPECT_EQ(text::valid_utf8(c.bytes), c.ok) << testing::PrintToString(c.bytes);
}

TEST(TextUtf8, NextCharDecodesAndStopsOnMalformed) {
  const std::string s = "a\xC3\xA9\xE1\xBB\x87\xF0\x9F\x98\x80\xC0\x80";
  std::size_t pos = 0;
  std::vector<char32_t> got;
  while (auto c = text::next_char(s, pos)) got.push_back(*c);
  EXPECT_EQ(got, (std::vector<char32_t>{U'a', U'é', U'ệ', U'\U0001F600'}));
  EXPECT_EQ(pos, 10u);  // left at the overlong sequence
  std::size_t end = s.size();
  EXPECT_EQ(text::next_char(s, end), std::nullopt);
  EXPECT_EQ(end, s.size());
}

TEST(TextUtf8, CharCountCountsMalformedBytesOneEach) {
  struct Case { std::string bytes; std::size_t count; };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"Nh\xC3\xA0 y\xE1\xBA\xBFn", 7},
      {"\xF0\x9F\x98\x80", 1},
      {"\xC0\x80", 2},
      {"\xED\xA0\x80", 3},
      {"\xE1\xBA", 2},
      {"a\xFF" "b", 3},
  };
  for (const auto& c : cases) EXPECT_EQ(text::char_count(c.bytes), c.count) << testing::PrintToString(c.bytes);
}

TEST(TextUtf8, FloorCharBoundary) {
  const std::string s = "a\xE1\xBB\x87" "b";  // "aệb": boundaries 0, 1, 4, 5
  const std::size_t expected[] = {0, 1, 1, 1, 4, 5, 5, 5};
  for (std::size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(text::floor_char_boundary(s, i), expected[i]) << i;
  EXPECT_EQ(text::floor_char_boundary("\x80\x80", 1), 0u);
  EXPECT_EQ(text::floor_char_boundary("", 3), 0u);
}

TEST(TextUtf8, AppendWritesShortestFormAndReplacesNonScalars) {
  struct Case { char32_t c; std::string bytes; };
  const Case cases[] = {
      {U'\0', std::string(1, '\0')},
      {U'A', "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xD800, "\xEF\xBF\xBD"},  // surrogates and values past U+10FFFF become U+FFFD
      {0xDFFF, "\xEF\xBF\xBD"},
      {0x110000, "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    std::string out = "x";
    text::append_utf8(out, c.c);
    EXPECT_EQ(out, "x" + c.bytes) << std::hex << static_cast<unsigned long>(c.c);
    EXPECT_TRUE(text::valid_utf8(out)) << std::hex << static_cast<unsigned long>(c.c);
  }
}

TEST(TextClasses, UnicodeProperties) {
  struct Case { char32_t c; bool white; bool alpha; bool numeric; };
  const Case cases[] = {
      {U'a', false, true, false},
      {U'Z', false, true, false},
      {U'7', false, false, true},
      {U'é', false, true, false},
      {U'Đ', false, true, false},
      {U'ệ', false, true, false},
      {U'中', false, true, false},       // inside a First/Last block of UnicodeData
      {0xAC01, false, true, false},      // Hangul syllable, another such block
      {0x0663, false, false, true},      // ARABIC-INDIC DIGIT THREE
      {U'½', false, false, true},
      {U'Ⅻ', false, true, true},         // ROMAN NUMERAL TWELVE: Nl, and Alphabetic
      {U' ', true, false, false},
      {U'\t', true, false, false},
      {U'\n', true, false, false},
      {0x000B, true, false, false},
      {0x0085, true, false, false},
      {0x00A0, true, false, false},
      {0x1680, true, false, false},
      {0x2003, true, false, false},
      {0x2028, true, false, false},
      {0x3000, true, false, false},
      {0x200B, false, false, false},     // ZERO WIDTH SPACE is not White_Space
      {0xFEFF, false, false, false},
      {U'_', false, false, false},
      {U'-', false, false, false},
      {0x0000, false, false, false},
      {0x10FFFF, false, false, false},
      {0x110000, false, false, false},
  };
  for (const auto& c : cases) {
    const auto code = static_cast<unsigned long>(c.c);
    EXPECT_EQ(text::is_white_space(c.c), c.white) << std::hex << code;
    EXPECT_EQ(text::is_alphabetic(c.c), c.alpha) << std::hex << code;
    EXPECT_EQ(text::is_numeric(c.c), c.numeric) << std::hex << code;
    EXPECT_EQ(text::is_alphanumeric(c.c), c.alpha || c.numeric) << std::hex << code;
  }
}

TEST(TextTrim, RemovesUnicodeWhiteSpaceOnly) {
  struct Case { std::string in; std::string both; std::string start; std::string end; };
  const Case cases[] = {
      {"", "", "", ""},
      {"abc", "abc", "abc", "abc"},
      {" \t\r\n", "", "", ""},
      {" a b ", "a b", "a b ", " a b"},
      // NBSP, EM SPACE, IDEOGRAPHIC SPACE, NEL around "yến"
      {"\xC2\xA0\xE2\x80\x83y\xE1\xBA\xBFn\xE3\x80\x80\xC2\x85",
       "y\xE1\xBA\xBFn",
       "y\xE1\xBA\xBFn\xE3\x80\x80\xC2\x85",
       "\xC2\xA0\xE2\x80\x83y\xE1\xBA\xBFn"},
      // ZERO WIDTH SPACE stays
      {"\xE2\x80\x8B" "a\xE2\x80\x8B", "\xE2\x80\x8B" "a\xE2\x80\x8B", "\xE2\x80\x8B" "a\xE2\x80\x8B",
       "\xE2\x80\x8B" "a\xE2\x80\x8B"},
      // a malformed byte stops the trim; a stray continuation after a blank too
      {" \xFF ", "\xFF", "\xFF ", " \xFF"},
      {" \xA0", "\xA0", "\xA0", " \xA0"},
      // a truncated NBSP lead is not a blank
      {"a \xC2", "a \xC2", "a \xC2", "a \xC2"},
  };
  for (const auto& c : cases) {
    const auto shown = testing::PrintToString(c.in);
    EXPECT_EQ(text::trim(c.in), c.both) << shown;
    EXPECT_EQ(text::trim_start(c.in), c.start) << shown;
    EXPECT_EQ(text::trim_end(c.in), c.end) << shown;
  }
}

TEST(TextTrim, WhiteSpaceAnywhereIsFoundAndMalformedBytesAreNone) {
  struct Case {
    const char* text;
    bool found;
  };
  const Case cases[] = {
      {"", false},
      {"a@b.vn", false},
      {"a b", true},
      {"ab\t", true},
      {"\x85", false},             // a lone continuation byte, not NEXT LINE
      {"a\xc2\x85" "b", true},     // NEXT LINE
      {"x\xe3\x80\x80", true},    // IDEOGRAPHIC SPACE
      {"\xe2\x80\x8b", false},    // ZERO WIDTH SPACE is not White_Space
      {"\xe3\x80", false},         // a cut IDEOGRAPHIC SPACE
  };
  for (const auto& c : cases) EXPECT_EQ(text::has_white_space(c.text), c.found) << c.text;
}

TEST(TextAscii, LowerLeavesNonAsciiBytesAlone) {
  EXPECT_EQ(text::ascii_lower("ONLINE"), "online");
  EXPECT_EQ(text::ascii_lower("Nh\xC3\x80 Y\xE1\xBA\xBEN-09_"), "nh\xC3\x80 y\xE1\xBA\xBEn-09_");
  EXPECT_EQ(text::ascii_lower(""), "");
}

TEST(TextAscii, EqualsIgnoringCaseFoldsOnlyAsciiLetters) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"Content-Type", "content-type", true},
      {"ETAG", "etag", true},
      {"", "", true},
      {"etag", "etags", false},
      {"x-a", "x_a", false},
      {"@", "`", false},                    // the bytes beside 'A' and 'a' are not letters
      {"[", "{", false},
      {"\xC3\x80", "\xC3\xA0", false},  // U+00C0 and U+00E0: not ASCII, compared as bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::ascii_iequals(c.a, c.b), c.equal) << c.a << " ~ " << c.b;
    EXPECT_EQ(text::ascii_iequals(c.b, c.a), c.equal) << c.b << " ~ " << c.a;
  }
}

TEST(TextHex, EncodesLowerCaseAndDecodesEitherCase) {
  EXPECT_EQ(text::hex(std::string("\x00\x0f\xa5\xff", 4)), "000fa5ff");
  EXPECT_EQ(text::hex(""), "");
  struct Case { const char* digits; std::optional<std::string> bytes; };
  const Case cases[] = {
      {"000fa5ff", std::string("\x00\x0f\xa5\xff", 4)},
      {"000FA5Ff", std::string("\x00\x0f\xa5\xff", 4)},
      {"", std::string()},
      {"abc", std::nullopt},   // odd count
      {"0g", std::nullopt},    // not a digit
      {" 0a", std::nullopt},   // no blanks
  };
  for (const auto& c : cases) EXPECT_EQ(text::unhex(c.digits), c.bytes) << c.digits;
}

TEST(TextHex, ByteOfTwoDigitsHighFirst) {
  struct Case { char high; char low; std::optional<std::uint8_t> byte; };
  const Case cases[] = {
      {'0', '0', 0x00},
      {'2', 'F', 0x2F},
      {'2', 'f', 0x2F},
      {'f', '0', 0xF0},  // high digit first
      {'F', 'f', 0xFF},
      {'9', 'A', 0x9A},
      {'a', '9', 0xA9},
      {'/', '0', std::nullopt},  // the bytes on either side of each digit range
      {'0', ':', std::nullopt},
      {'@', '0', std::nullopt},
      {'0', 'G', std::nullopt},
      {'`', '0', std::nullopt},
      {'0', 'g', std::nullopt},
      {' ', '1', std::nullopt},
      {'1', '\0', std::nullopt},
      {'\xC3', '1', std::nullopt},  // no non-ASCII byte is a digit
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::hex_byte(c.high, c.low), c.byte)
        << testing::PrintToString(c.high) << " " << testing::PrintToString(c.low);
  }
}

TEST(TextPadded, ZerosUpToTheWidthAndTheSignWhereAsked) {
  using text::PadSign;
  struct Case { std::int64_t n; std::size_t width; PadSign sign; const char* want; };
  const Case cases[] = {
      {0, 2, PadSign::InWidth, "00"},
      {7, 2, PadSign::InWidth, "07"},
      {59, 2, PadSign::InWidth, "59"},
      {100, 2, PadSign::InWidth, "100"},  // never cut to the width
      {2025, 4, PadSign::InWidth, "2025"},
      {5, 4, PadSign::InWidth, "0005"},
      {5, 4, PadSign::BeforeWidth, "0005"},
      {7, 0, PadSign::InWidth, "7"},
      {-5, 4, PadSign::InWidth, "-005"},
      {-5, 4, PadSign::BeforeWidth, "-0005"},
      {-1, 2, PadSign::InWidth, "-1"},
      {-1, 2, PadSign::BeforeWidth, "-01"},
      {-5, 1, PadSign::InWidth, "-5"},
      {-5, 0, PadSign::InWidth, "-5"},
      {-12345, 4, PadSign::BeforeWidth, "-12345"},
      {INT64_MAX, 2, PadSign::InWidth, "9223372036854775807"},
      {INT64_MIN, 4, PadSign::InWidth, "-9223372036854775808"},
      {INT64_MIN, 21, PadSign::InWidth, "-09223372036854775808"},
      {INT64_MIN, 21, PadSign::BeforeWidth, "-009223372036854775808"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::padded(c.n, c.width, c.sign), c.want) << c.n << " in " << c.width;
    std::string out = "at ";
    text::append_padded(out, c.n, c.width, c.sign);
    EXPECT_EQ(out, std::string("at ") + c.want) << c.n << " in " << c.width;
  }
}

TEST(TextAscii, IdIsOneToThirtyTwoWordCharacters) {
  struct Case { std::string id; bool ok; };
  const Case cases[] = {
      {"a", true},
      {"cam-01_B", true},
      {std::string(32, 'x'), true},
      {std::string(33, 'x'), false},
      {"", false},
      {"a b", false},
      {"a.b", false},
      {"a/b", false},
      {"\xC3\xA9", false},
      {std::string("a\0", 2), false},
  };
  for (const auto& c : cases) EXPECT_EQ(text::is_id(c.id), c.ok) << testing::PrintToString(c.id);
}

TEST(TextAscii, DecimalIsDigitsAfterAnOptionalPlusUpToTheLimit) {
  struct Case {
    const char* text;
    std::uint64_t max;
    std::optional<std::uint64_t> want;
  };
  const Case cases[] = {
      {"0", 9, 0},
      {"+42", 100, 42},
      {"007", 7, 7},
      {"8", 7, std::nullopt},
      {"65535", 65535, 65535},
      {"65536", 65535, std::nullopt},
      {"18446744073709551615", UINT64_MAX, UINT64_MAX},
      {"18446744073709551616", UINT64_MAX, std::nullopt},
      {"99999999999999999999999", 1000, std::nullopt},
      {"", 9, std::nullopt},
      {"+", 9, std::nullopt},
      {"++1", 9, std::nullopt},
      {"-1", 9, std::nullopt},
      {" 1", 9, std::nullopt},
      {"1 ", 9, std::nullopt},
      {"1.0", 9, std::nullopt},
      {"\xd9\xa1", 9, std::nullopt},  // ARABIC-INDIC DIGIT ONE is no ASCII digit
  };
  for (const auto& c : cases) EXPECT_EQ(text::parse_decimal(c.text, c.max), c.want) << c.text;
}

TEST(TextParseI64, SignedDecimalsWithinTheRange) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> want;
  };
  const Case cases[] = {
      {"0", 0},
      {"-0", 0},
      {"+7", 7},
      {"007", 7},
      {"-5", -5},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775808", INT64_MIN},
      {"-9223372036854775809", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"-+1", std::nullopt},
      {"+-1", std::nullopt},
      {"--1", std::nullopt},
      {"1-", std::nullopt},
      {" 1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(text::parse_i64(c.text), c.want) << c.text;
}

}  // namespace

TEST(TextLossy, EachMaximalIllFormedSubpartBecomesOneReplacement) {
  namespace text = halmo_proto::text;
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"Bật", "Bật"},
      {"a\xFF" "b", "a" + r + "b"},
      {"\xE1\x80", r},                         // truncated three-byte sequence: one subpart
      {"\xE1\x80" "a", r + "a"},
      {"\xC0\x80", r + r},                     // overlong lead is never a start
      {"\xED\xA0\x80", r + r + r},             // a surrogate: no valid prefix beyond the lead
      {"\xF4\x90\x80\x80", r + r + r + r},     // above U+10FFFF
      {"\xF0\x9F\x98", r},                     // truncated four-byte sequence
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(text::lossy_utf8(c.in), c.want) << c.in;
}

// ASCII is read eight bytes at a time: whatever breaks a run must be found
// at every place in and around a word, and nothing after it lost.
TEST(TextLossy, BreaksInLongAsciiRunsAreFoundWherever) {
  namespace text = halmo_proto::text;
  const std::string r = "\xEF\xBF\xBD";
  struct Piece {
    std::string bytes;
    std::string decoded;
    bool valid;
  };
  const Piece pieces[] = {
      {"\xFF", r, false},
      {"\xE1\xBA", r, false},
      {"\xED\xA0\x80", r + r + r, false},
      {"\xE1\xBA\xBF", "\xE1\xBA\xBF", true},
      {"\xF0\x9F\x90\xA6", "\xF0\x9F\x90\xA6", true},
  };
  for (const auto& piece : pieces) {
    for (std::size_t before = 0; before <= 17; ++before) {
      for (const std::size_t after : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{19}}) {
        const std::string head(before, 'a');
        const std::string tail(after, 'z');
        EXPECT_EQ(text::lossy_utf8(head + piece.bytes + tail), head + piece.decoded + tail) << before << " " << after;
        EXPECT_EQ(text::valid_utf8(head + piece.bytes + tail), piece.valid) << before << " " << after;
      }
    }
  }
}

namespace {

namespace text = halmo_proto::text;

std::u32string chars_of(const text::CaseMapped& m) { return std::u32string(m.begin(), m.end()); }

TEST(TextCase, FullMappingPerCharacter) {
  struct Case {
    char32_t c;
    std::u32string lower;
    std::u32string upper;
  };
  const Case cases[] = {
      {U'A', U"a", U"A"},
      {U'z', U"z", U"Z"},
      {U'5', U"5", U"5"},
      {U'Đ', U"đ", U"Đ"},
      {U'đ', U"đ", U"Đ"},
      {U'Ệ', U"ệ", U"Ệ"},
      {U'ư', U"ư", U"Ư"},
      {U'İ', U"i\u0307", U"İ"},           // unconditional special lower
      {U'ß', U"ß", U"SS"},                 // unconditional special upper
      {U'ẞ', U"ß", U"ẞ"},
      {U'Σ', U"σ", U"Σ"},                  // no final-sigma context rule
      {U'ς', U"ς", U"Σ"},
      {U'ǅ', U"ǆ", U"Ǆ"},                  // title-case digraph
      {U'ﬃ', U"ﬃ", U"FFI"},
      {U'ΐ', U"ΐ", U"\u0399\u0308\u0301"}, // three characters
      {U'ᾈ', U"ᾀ", U"\u1F08\u0399"},       // special upper where the simple one is absent
      {U'ſ', U"ſ", U"S"},
      {U'\u212A', U"k", U"\u212A"},        // KELVIN SIGN
      {U'\U00010400', U"\U00010428", U"\U00010400"},
      {U'\u0300', U"\u0300", U"\u0300"},
      {U'\U0010FFFF', U"\U0010FFFF", U"\U0010FFFF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chars_of(text::lower_char(c.c)), c.lower) << std::hex << static_cast<std::uint32_t>(c.c);
    EXPECT_EQ(chars_of(text::upper_char(c.c)), c.upper) << std::hex << static_cast<std::uint32_t>(c.c);
  }
}

TEST(TextCase, WholeTextLower) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"", ""},
      {"Kênh 1, loa trái: KHÔNG CÓ DÒNG", "kênh 1, loa trái: không có dòng"},
      {"ĐƯỜNG LOA", "đường loa"},
      {"İSTANBUL", "i\u0307stanbul"},   // grows by a byte
      {"ΟΔΟΣ", "οδοσ"},                 // every sigma alike
      {"A\xFF" "B\xC3", "a\xFF" "b\xC3"}, // malformed bytes kept
  };
  for (const auto& c : cases) EXPECT_EQ(text::lower(c.in), c.want) << c.in;
}

TEST(TextCase, WholeTextUpper) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"", ""},
      {"n", "N"},
      {"kênh 1, loa trái", "KÊNH 1, LOA TRÁI"},
      {"straße", "STRASSE"},               // grows by a byte
      {"x\xFF" "y\xC3", "X\xFF" "Y\xC3"}, // malformed bytes kept
  };
  for (const auto& c : cases) EXPECT_EQ(text::upper(c.in), c.want) << c.in;
}

TEST(TextCase, FirstCharacterOnly) {
  struct Case {
    std::string in;
    std::string upper;
    std::string lower;
  };
  const Case cases[] = {
      {"", "", ""},
      {"xin chào", "Xin chào", "xin chào"},
      {"Không có dòng", "Không có dòng", "không có dòng"},
      {"đường LOA", "Đường LOA", "đường LOA"},
      {"ĐƯỜNG", "ĐƯỜNG", "đƯỜNG"},
      {"ßa", "SSa", "ßa"},
      {"ﬁx", "FIx", "ﬁx"},
      {"İ", "İ", "i\u0307"},
      {"1 kênh", "1 kênh", "1 kênh"},
      {"\xFFxy", "\xFFxy", "\xFFxy"},  // a malformed first byte is left alone
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::upper_first(c.in), c.upper) << c.in;
    EXPECT_EQ(text::lower_first(c.in), c.lower) << c.in;
  }
}

TEST(TextCut, FirstCharsCutsAtCharacterBoundaries) {
  struct Case {
    std::string in;
    std::size_t n;
    std::string want;
  };
  const Case cases[] = {
      {"Nhà yến", 3, "Nhà"},
      {"Nhà yến", 0, ""},
      {"Nhà yến", 7, "Nhà yến"},
      {"Nhà yến", 100, "Nhà yến"},
      {"", 5, ""},
      {"\xF0\x9F\x98\x80" "ab", 1, "\xF0\x9F\x98\x80"},
      {"a\xFF" "bc", 2, "a\xFF"},     // a malformed byte is one character
      {"\xE1\xBA" "x", 1, "\xE1"},     // so is each byte of a cut sequence
  };
  for (const auto& c : cases) EXPECT_EQ(text::first_chars(c.in, c.n), c.want) << c.in << " " << c.n;
}

TEST(TextClass, CombiningMarksAreTheDiacriticalBlock) {
  const std::pair<char32_t, bool> cases[] = {
      {0x02FF, false}, {0x0300, true}, {0x0301, true}, {0x0323, true},
      {0x036F, true},  {0x0370, false}, {U'a', false}, {0x1DC0, false},
  };
  for (const auto& [c, mark] : cases) EXPECT_EQ(text::is_combining_mark(c), mark) << std::hex << static_cast<std::uint32_t>(c);
}

}  // namespace
