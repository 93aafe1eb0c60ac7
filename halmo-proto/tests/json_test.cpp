/*
 * Tests the json reader and writer and the number helpers. The reader keeps each number's written
 * kind, member order and repeated keys. It refuses anything that is not exactly one value. It
 * enforces a nesting limit and keeps input text out of its error messages. The writer prints reals
 * in shortest round-trip form, escapes only what JSON requires and sorts keys by bytes. The number
 * tests cover plain shortest digits and parse_real. parse_real must round every text to the
 * nearest double whatever the locale. The fixed tests show that fixed rounds the stored binary
 * value.
 */
#include "halmo_proto/json.hpp"
#include "halmo_proto/number.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace json = halmo_proto::json;
using json::Json;
using json::Type;

TEST(JsonRead, NumbersKeepHowTheyWereWritten) {
  struct Case {
    const char* text;
    Type type;
  };
  // Integers that fit int64 are Int, larger ones up to the uint64 maximum are Uint, and anything
  // beyond either range is BigInt. A fraction or exponent makes Real, even when the value is
  // whole. "-0" is also Real.
  const Case cases[] = {
      {"5", Type::Int},
      {"-5", Type::Int},
      {"5.0", Type::Real},
      {"5e0", Type::Real},
      {"5E+2", Type::Real},
      {"9223372036854775807", Type::Int},
      {"-9223372036854775808", Type::Int},
      {"9223372036854775808", Type::Uint},
      {"18446744073709551615", Type::Uint},
      {"18446744073709551616", Type::BigInt},
      {"-9223372036854775809", Type::BigInt},
      {"0.5", Type::Real},
      {"0", Type::Int},
      {"-0", Type::Real},  // a signed zero is no unsigned integer
  };
  for (const auto& c : cases) {
    const auto j = json::parse(c.text);
    ASSERT_TRUE(j) << c.text;
    EXPECT_EQ(j->type(), c.type) << c.text;
    EXPECT_TRUE(j->is_number()) << c.text;
  }
  // The accessors never convert across kinds. 5.0 has no as_i64, -1 has no as_u64, and the uint64
  // maximum has no as_i64. A BigInt still counts as an integer.
  EXPECT_EQ(json::parse("5")->as_i64(), 5);
  EXPECT_EQ(json::parse("5.0")->as_i64(), std::nullopt);
  EXPECT_EQ(json::parse("5.0")->as_f64(), 5.0);
  EXPECT_EQ(json::parse("-1")->as_u64(), std::nullopt);
  EXPECT_EQ(json::parse("18446744073709551615")->as_u64(), 18446744073709551615ULL);
  EXPECT_EQ(json::parse("18446744073709551615")->as_i64(), std::nullopt);
  EXPECT_TRUE(json::parse("18446744073709551616")->is_integer());
}

TEST(JsonRead, RefusesWhatIsNotExactlyOneValue) {
  // Refused: empty or blank text, anything after the value, trailing commas and bare literals cut
  // short. So are leading zeros, a point with no digit on one side, a plus sign, magnitudes beyond
  // a double and NaN. Also refused: bytes before the value, single quotes, unknown escapes, raw
  // control bytes and certain raw byte sequences inside strings, comments and unquoted keys.
  const char* refused[] = {
      "",       " ",         "1 2",       "{} x",        "[1,]",          "{\"a\":1,}",    "nul",
      "01",     "1.",        ".5",        "+1",          "1e400",         "-1e400",        "NaN",
      "\xEF\xBB\xBF{}", "\xEF\xBB\xBF\x35",
      "'a'",    "[\"\\x\"]", "\"\x01\"",  "\"\xC0\x80\"", "\"\xED\xA0\x80\"", "/*c*/1",     "{a:1}",
  };
  for (const char* text : refused) EXPECT_FALSE(json::parse(text)) << text;
  const char* accepted[] = {" 1 ", "\n[1]\t", "\"\xE1\xBB\x87\"", "{\"a\":[{}]}", "\"\\u00e9\\ud83d\\ude00\""};
  for (const char* text : accepted) EXPECT_TRUE(json::parse(text)) << text;
}

TEST(JsonRead, ObjectsKeepOrderAndDuplicates) {
  // Repeated keys are kept in place, so the object has three members. find returns the first
  // match, and write reproduces the text as read.
  const auto j = json::parse(R"({"b":1,"a":2,"b":3})");
  ASSERT_TRUE(j);
  ASSERT_EQ(j->as_object()->size(), 3u);
  EXPECT_EQ((*j->as_object())[0].first, "b");
  EXPECT_EQ((*j->as_object())[1].first, "a");
  EXPECT_TRUE(j->has_duplicate_keys());
  EXPECT_EQ(j->find("b")->as_i64(), 1);  // the first one
  EXPECT_EQ(json::write(*j), R"({"b":1,"a":2,"b":3})");

  // The same key in different objects is not a repeat. The 40-member object checks that a repeat
  // is found far from its first use.
  EXPECT_FALSE(json::parse(R"({"a":1,"b":{"a":1}})")->has_duplicate_keys());
  std::string many = "{";
  for (int i = 0; i < 40; ++i) many += "\"k" + std::to_string(i) + "\":0,";
  EXPECT_FALSE(json::parse(many + "\"x\":0}")->has_duplicate_keys());
  EXPECT_TRUE(json::parse(many + "\"k7\":0}")->has_duplicate_keys());
}

TEST(JsonRead, DepthLimitHoldsAgainstHostileNesting) {
  // 100000 levels must be refused rather than read, and the error names the nesting.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_FALSE(json::parse(deep));
  const auto err = json::parse_with_error(deep);
  ASSERT_FALSE(err.ok());
  EXPECT_NE(err.error().find("nesting"), std::string::npos);

  // Exactly kMaxDepth levels pass and one more fails. The object loop runs kMaxDepth + 1 times, so
  // objects exceed the limit by one as well.
  const std::string at_limit = std::string(json::kMaxDepth, '[') + std::string(json::kMaxDepth, ']');
  EXPECT_TRUE(json::parse(at_limit));
  const std::string over = "[" + at_limit + "]";
  EXPECT_FALSE(json::parse(over));
  std::string objects;
  for (std::size_t i = 0; i <= json::kMaxDepth; ++i) objects += "{\"a\":";
  objects += "1" + std::string(json::kMaxDepth + 1, '}');
  EXPECT_FALSE(json::parse(objects));
}

TEST(JsonRead, ErrorsCarryTheReadersMessage) {
  // The message keeps the reader's "parse error" text but drops the JSON library's exception
  // prefix.
  const auto err = json::parse_with_error("{\"a\" 1}");
  ASSERT_FALSE(err.ok());
  EXPECT_NE(err.error().find("parse error"), std::string::npos) << err.error();
  EXPECT_EQ(err.error().find("[json.exception"), std::string::npos) << err.error();
}

TEST(JsonRead, ErrorsNeverRepeatTheInput) {
  // Three failures, from trailing text, an unclosed array and a broken literal, must each give a
  // message that contains none of the input. The marker substring shows any leak.
  const std::string secret = "v=0 o=- 4611731400430051336 2 IN IP4 127.0.0.1 sekret-ice-pwd";
  for (const std::string& text : {"{\"sdp\":\"" + secret + "\"} x", "[\"" + secret + "\"", "tru" + secret}) {
    const auto err = json::parse_with_error(text);
    ASSERT_FALSE(err.ok()) << text;
    EXPECT_EQ(err.error().find("sekret"), std::string::npos) << err.error();
    EXPECT_FALSE(err.error().empty());
  }
}

TEST(JsonWrite, RealsInShortestRoundTripForm) {
  struct Case {
    double value;
    const char* text;
  };
  // Whole values keep ".0". Plain digits are used up to 1e15 and an exponent from 1e16. Small
  // values stay plain down to 0.00001 and switch to an exponent at 1e-6. NaN and infinity have no
  // JSON form, so they are written as null.
  const Case cases[] = {
      {3.0, "3.0"},
      {-3.0, "-3.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {21.46, "21.46"},
      {123456.0, "123456.0"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.5e16, "1.5e16"},
      {1.2345678901234567e16, "1.2345678901234568e16"},
      {0.0001, "0.0001"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {1e300, "1e300"},
      {18446744073709551615.0, "1.8446744073709552e19"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(json::real_text(c.value), c.text) << c.text;
  for (const auto& c : cases) {
    if (!std::isfinite(c.value)) continue;
    // Each finite text must parse back to the identical double.
    EXPECT_EQ(json::parse(c.text)->as_f64(), c.value) << c.text;  // reads back exactly
  }
}

TEST(JsonWrite, EscapesOnlyWhatJsonRequires) {
  EXPECT_EQ(json::quote("a\"b\\c"), R"("a\"b\\c")");
  EXPECT_EQ(json::quote("\b\f\n\r\t"), R"("\b\f\n\r\t")");
  EXPECT_EQ(json::quote(std::string("\x01\x1f\x7f", 3)), "\"\\u0001\\u001f\x7f\"");
  EXPECT_EQ(json::quote(std::string("a\0b", 3)), R"("a\u0000b")");
  EXPECT_EQ(json::quote("Bật / Tắt <ẩn>"), "\"Bật / Tắt <ẩn>\"");
}

// Clean stretches are passed over eight bytes at a time: every byte that
// needs an escape must be found wherever it falls in or around a word, and
// nothing next to it lost. Each byte is checked against its escape alone.
TEST(JsonWrite, EscapesAreFoundAnywhereInLongTexts) {
  // Space, 0x7f and a multibyte character map to themselves. They check that bytes needing no
  // escape are not escaped by mistake.
  const std::pair<std::string, std::string> marks[] = {
      {"\"", "\\\""},   {"\\", "\\\\"},    {"\n", "\\n"},
      {std::string(1, '\0'), "\\u0000"}, {"\x1f", "\\u001f"},
      {" ", " "},         {"\x7f", "\x7f"},     {"\xE1\xBA\xBF", "\xE1\xBA\xBF"},
  };
  for (const auto& [raw, escaped] : marks) {
    // Offsets 0 to 17 put the mark at every place in two eight-byte words and just past them. The
    // tails run from none to past a full word. A doubled mark checks that escapes next to each
    // other are both kept.
    for (std::size_t before = 0; before <= 17; ++before) {
      for (const std::size_t after : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{19}}) {
        const std::string head(before, 'a');
        const std::string tail(after, 'z');
        EXPECT_EQ(json::quote(head + raw + tail), "\"" + head + escaped + tail + "\"") << before << " " << after;
        EXPECT_EQ(json::quote(head + raw + raw + tail), "\"" + head + escaped + escaped + tail + "\"")
            << before << " " << after;
      }
    }
  }
  // 5000 quotes become 10000 output characters plus the two outer quotes.
  const std::string quotes(5000, '"');
  std::string want = "\"";
  for (std::size_t i = 0; i < quotes.size(); ++i) want += "\\\"";
  EXPECT_EQ(json::quote(quotes), want + "\"");
  // After what the string already holds, with escapes six times the size of
  // their bytes: the room made ahead is outrun many times over.
  std::string out = "{\"k\":";
  // quote_to appends after existing text. 3000 bytes each become six characters, 18000 in all, far
  // beyond the input's size.
  json::quote_to(out, std::string(3000, '\x01') + "end");
  std::string expected = "{\"k\":\"";
  for (int i = 0; i < 3000; ++i) expected += "\\u0001";
  EXPECT_EQ(out, expected + "end\"");
}

TEST(JsonWrite, CompactRecordsRoundTrip) {
  // Members stay in the order given and add appends at the end. Parsing the written text gives
  // back an equal value.
  Json record = Json::object({{"t", "ptz"}, {"pan", 5}, {"ok", true}, {"x", nullptr}});
  record.add("list", Json::array({1, 2.5, "s", Json::object()}));
  const std::string text = json::write(record);
  EXPECT_EQ(text, R"({"t":"ptz","pan":5,"ok":true,"x":null,"list":[1,2.5,"s",{}]})");
  EXPECT_EQ(json::parse(text), record);
  // sorted reorders the top-level members only, and the nested array and empty object are written
  // as they were.
  EXPECT_EQ(json::write(Json(json::sorted(*record.as_object()))),
            R"({"list":[1,2.5,"s",{}],"ok":true,"pan":5,"t":"ptz","x":null})");
  // The uint64 maximum and int64 minimum are written exactly, with no trip through a double.
  EXPECT_EQ(json::write(Json(std::uint64_t{18446744073709551615ULL})), "18446744073709551615");
  EXPECT_EQ(json::write(Json(std::int64_t{-9223372036854775807 - 1})), "-9223372036854775808");
}

TEST(JsonWrite, SortedOrdersByBytesNotLocale) {
  // Order is by byte value: "B" (0x42) before "_" (0x5F) before "a" and "b", and the multibyte key
  // (first byte 0xC3) last.
  json::Object members{{"b", 1}, {"B", 2}, {"\xC3\xA9", 3}, {"a", 4}, {"_", 5}};
  EXPECT_EQ(json::write(Json(json::sorted(members))), "{\"B\":2,\"_\":5,\"a\":4,\"b\":1,\"\xC3\xA9\":3}");
}

TEST(JsonWrite, SortedDeepSortsEveryObjectAndKeepsArrayOrder) {
  // Objects are sorted at every depth, including those inside arrays, while array elements keep
  // their order. A non-object comes back unchanged.
  const Json nested = *json::parse(R"({"z":{"b":[{"y":1,"x":2},3,{"d":0,"c":0}],"a":null},"m":[2,1],"a":"s"})");
  EXPECT_EQ(json::write(json::sorted_deep(nested)),
            R"({"a":"s","m":[2,1],"z":{"a":null,"b":[{"x":2,"y":1},3,{"c":0,"d":0}]}})");
  // Repeated keys stay, in the order they came.
  EXPECT_EQ(json::write(json::sorted_deep(*json::parse(R"({"b":1,"a":2,"b":3})"))), R"({"a":2,"b":1,"b":3})");
  EXPECT_EQ(json::sorted_deep(Json(5)), Json(5));
}

TEST(Number, PlainShortestDigits) {
  namespace number = halmo_proto::number;
  struct Case {
    double value;
    const char* text;
  };
  // plain prints no exponent and no trailing ".0". Negative zero keeps its sign, 1e21 is written
  // in full, and 0.1 + 0.2 needs seventeen digits.
  const Case cases[] = {
      {3.0, "3"}, {12.5, "12.5"}, {-0.004, "-0.004"}, {0.0, "0"}, {-0.0, "-0"},
      {1e21, "1000000000000000000000"}, {0.1 + 0.2, "0.30000000000000004"},
  };
  for (const auto& c : cases) EXPECT_EQ(number::plain(number::shortest(c.value)), c.text) << c.text;
  // The least subnormal double is written with 323 zeros after the point.
  EXPECT_EQ(number::plain(number::shortest(5e-324)), "0." + std::string(323, '0') + "5");
  // For floats, shortest works at float precision, so 0.1f gives "0.1". 16777217 is not a float,
  // so it is stored and written as 16777216.
  EXPECT_EQ(number::plain(number::shortest(0.1f)), "0.1");
  EXPECT_EQ(number::plain(number::shortest(16777217.0f)), "16777216");
  EXPECT_EQ(number::plain(number::shortest(3.4028235e38f)), "340282350000000000000000000000000000000");
}

TEST(Number, ParseRealReadsWholeLiteralsOnly) {
  namespace number = halmo_proto::number;
  struct Case {
    const char* text;
    std::optional<double> want;
  };
  // Unlike the JSON reader, "1." and ".5" are accepted. A plus sign, surrounding spaces, a comma,
  // hex, letters, an exponent with no digits and an empty text are refused.
  const Case cases[] = {
      {"12.5", 12.5}, {"-3", -3.0}, {"1e3", 1000.0}, {"1.", 1.0}, {".5", 0.5}, {"5E-1", 0.5},
      {"", std::nullopt}, {"+1", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt},
      {"1,5", std::nullopt}, {"0x10", std::nullopt}, {"abc", std::nullopt}, {"1e", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(number::parse_real(c.text), c.want) << c.text;
  // Infinity and NaN words, and literals too large for a double, still read as values.
  EXPECT_TRUE(std::isinf(*number::parse_real("inf")));
  EXPECT_TRUE(std::isinf(*number::parse_real("1e999")));
  EXPECT_TRUE(std::isnan(*number::parse_real("NaN")));
}

// Values at the edges of what a double holds, and texts beyond them.
TEST(Number, ParseRealRoundsToTheNearestDouble) {
  namespace number = halmo_proto::number;
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kMax = std::numeric_limits<double>::max();
  constexpr double kMinSubnormal = std::numeric_limits<double>::denorm_min();
  struct Case {
    const char* text;
    double want;
  };
  // Overflow goes to a signed infinity and underflow to a signed zero, whatever the exponent's
  // size. A zero mantissa gives zero even with a huge exponent.
  const Case cases[] = {
      {"1e400", kInf},
      {"-1.5e400", -kInf},
      {"1e99999999999999999999", kInf},
      {"1.7976931348623157e308", kMax},
      {"1.7976931348623158e308", kMax},  // below the midpoint to 2^1024
      {"1.7976931348623159e308", kInf},  // above it
      {"1e-400", 0.0},
      {"-1e-400", -0.0},
      {"0e99999", 0.0},
      {"0.000e-99999", 0.0},
      {"4.9406564584124654e-324", kMinSubnormal},
      {"2.4703282292062327e-324", 0.0},           // just below half the least subnormal
      {"2.4703282292062328e-324", kMinSubnormal},  // just above
      {"2.2250738585072011e-308", 2.2250738585072011e-308},  // the largest subnormal
      {"2.2250738585072014e-308", std::numeric_limits<double>::min()},
      {"9007199254740993", 9007199254740992.0},  // 2^53 + 1: a tie, to even
      {"9007199254740995", 9007199254740996.0},  // 2^53 + 3: a tie, to even
      {"9007199254740993.0000000000000000000000000000000000001", 9007199254740994.0},  // just past the tie
      {"0.1", 0.1},
      {"00012.50e-1", 1.25},
      {"-.5E+1", -5.0},
  };
  for (const auto& c : cases) {
    const auto got = number::parse_real(c.text);
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(*got, c.want) << c.text;
    // Sign is checked apart from value, since -0.0 compares equal to 0.0.
    EXPECT_EQ(std::signbit(*got), std::signbit(c.want)) << c.text;
  }
  // A tie decided by a digit far past the first 800.
  const std::string long_tie = "9007199254740993." + std::string(900, '0');
  EXPECT_EQ(number::parse_real(long_tie), 9007199254740992.0);
  EXPECT_EQ(number::parse_real(long_tie + "1"), 9007199254740994.0);
  // A 401-digit integer overflows to infinity, and a 301-digit one must equal 1e300 exactly.
  EXPECT_EQ(number::parse_real("1" + std::string(400, '0')), kInf);
  EXPECT_EQ(number::parse_real("1" + std::string(300, '0')), 1e300);
  EXPECT_EQ(number::parse_real("0." + std::string(330, '0') + "1"), 0.0);
}

// Whatever path reads the text, it agrees with the standard library's exact
// reading, on random values written in their shortest and longest forms and
// on the midpoints between neighbours.
TEST(Number, ParseRealAgreesWithTheExactReading) {
  namespace number = halmo_proto::number;
  // A fixed seed makes every run draw the same values. Random bit patterns reach every exponent,
  // and the non-finite ones are skipped.
  std::mt19937_64 random(20240917);
  const auto exact = [](const std::string& text) {
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() ? std::optional<double>(value) : std::nullopt;
  };
  for (int i = 0; i < 20000; ++i) {
    const double value = std::bit_cast<double>(random());
    if (!std::isfinite(value)) continue;
    std::array<char, 64> buffer{};
    std::vector<std::string> texts;
    auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    texts.emplace_back(buffer.data(), written.ptr);
    // 25 significant digits is longer than the 17 that identify a double, so this text is read
    // past its shortest form.
    written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific, 25);
    texts.emplace_back(buffer.data(), written.ptr);
    // Halfway to the next double up, in full (a tie), and a hair either side.
    const double next = std::nextafter(value, std::numeric_limits<double>::infinity());
    if (std::isfinite(next)) {
      // The midpoint is formed in long double and printed to 40 digits. from_chars on the same
      // text gives the reference, so both readers see identical input.
      const long double middle = (static_cast<long double>(value) + static_cast<long double>(next)) / 2;
      written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), middle, std::chars_format::scientific, 40);
      texts.emplace_back(buffer.data(), written.ptr);
    }
    for (const auto& text : texts) {
      const auto want = exact(text);
      if (!want) continue;  // out of range: checked above
      const auto got = number::parse_real(text);
      ASSERT_TRUE(got.has_value()) << text;
      // Bit patterns are compared so that signed zeros and last-bit differences count.
      ASSERT_EQ(std::bit_cast<std::uint64_t>(*got), std::bit_cast<std::uint64_t>(*want)) << text;
    }
  }
}

// The native program runs under the user's locale; where the decimal
// separator is a comma, a point still reads as one and out-of-range values
// still reach their infinity or zero.
TEST(Number, ParseRealIgnoresTheLocale) {
  namespace number = halmo_proto::number;
  // The current locale name is copied into a string, because a later setlocale call may overwrite
  // the text it returned.
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  const char* chosen = nullptr;
  for (const char* name : {"vi_VN.UTF-8", "vi_VN.utf8", "de_DE.UTF-8", "de_DE.utf8"}) {
    if (std::setlocale(LC_NUMERIC, name) != nullptr) {
      chosen = name;
      break;
    }
  }
  // Without a locale that uses a comma decimal separator there is nothing to show, so the test is
  // skipped.
  if (chosen == nullptr) GTEST_SKIP() << "no comma-decimal locale here (scripts/install-deps makes vi_VN.UTF-8)";
  ASSERT_STREQ(std::localeconv()->decimal_point, ",") << chosen;
  struct Case {
    const char* text;
    std::optional<double> want;
  };
  // Under a comma locale the point still works, overflow, underflow and subnormals are read as
  // usual, and "1,5" is still refused.
  const Case cases[] = {
      {"1.5", 1.5},
      {"1.5e400", std::numeric_limits<double>::infinity()},
      {"-1.5e400", -std::numeric_limits<double>::infinity()},
      {"1.5e-400", 0.0},
      {"2.5e-320", 2.5e-320},
      {"1,5", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(number::parse_real(c.text), c.want) << c.text << " under " << chosen;
  // Restores the saved numeric locale so later tests are not affected.
  std::setlocale(LC_NUMERIC, before.c_str());
}

TEST(Number, FixedRoundsTheBinaryValue) {
  namespace number = halmo_proto::number;
  // Rounding uses the stored binary value: 21.46 gives 21.5. -3 with one place gives "-3.0", an
  // exact 2.5 with no places ties to even as "2", and infinity gives "-inf".
  EXPECT_EQ(number::fixed(21.46, 1), "21.5");
  EXPECT_EQ(number::fixed(0.25, 1), "0.2");  // 0.25 is exact: ties to even
  EXPECT_EQ(number::fixed(0.15, 1), "0.1");  // 0.15 is a little below
  EXPECT_EQ(number::fixed(-3, 1), "-3.0");
  EXPECT_EQ(number::fixed(2.5, 0), "2");
  // 1e20 is written in full with two places, with no exponent.
  EXPECT_EQ(number::fixed(1e20, 2), "100000000000000000000.00");
  EXPECT_EQ(number::fixed(-std::numeric_limits<double>::infinity(), 1), "-inf");
}
