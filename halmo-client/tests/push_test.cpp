/*
 * Tests the notification helpers: the title and body of a notice, and the in-app links it opens.
 * It also tests the readers that get the answer flag and playback time back out of those links,
 * the quiet-hours times, and a lenient base64 decoder. Links are written by one set of functions
 * and read by another, so several cases feed a writer's output straight to its reader.
 */
#include "halmo_client/push.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "halmo_proto/base64.hpp"

namespace {

namespace push = halmo_client::push;
using halmo_proto::kind::Kind;

// Names are trimmed of Unicode white space, including the ideographic space and tabs; a name that
// trims to nothing gives the label for its kind.
TEST(PushTitle, TrimmedNameElseTheKindsLabel) {
  struct Case {
    std::string name;
    Kind kind;
    std::string want;
  };
  const Case cases[] = {
      {" \t Nhà yến 1 \u3000", Kind::Camera, "Nhà yến 1"},  // Unicode white space trimmed too
      {"   ", Kind::Hb220, "Gateway HB220"},
      {"", Kind::ThSensor, "Cảm biến nhiệt ẩm"},
      {"", Kind::Switch, "Công tắc"},
      {"", Kind::Camera, "Camera"},
      {"", Kind::Amp, "Âm ly"},
      {"", Kind::Relay4, "Relay 4 kênh"},
      {"\n", Kind::Other, "Thiết bị khác"},
  };
  for (const auto& c : cases) EXPECT_EQ(push::title(c.name, c.kind), c.want) << c.name;
}

TEST(PushPersonBody, ConfidenceWhenKnown) {
  // The confidence is printed as given, with no limit at 100.
  EXPECT_EQ(push::person_body(std::nullopt), "Camera thấy người");
  EXPECT_EQ(push::person_body(87), "Camera thấy người (87%)");
  EXPECT_EQ(push::person_body(0), "Camera thấy người (0%)");
  EXPECT_EQ(push::person_body(255), "Camera thấy người (255%)");
}

TEST(PushLinks, WrittenAndReadBack) {
  // Ids are printed signed, and the replay time as an unsigned 64-bit number.
  EXPECT_EQ(push::device_url(42), "/#/thiet-bi/42");
  EXPECT_EQ(push::live_url(42), "/#/thiet-bi/42/xem");
  EXPECT_EQ(push::answer_url(-7), "/#/thiet-bi/-7/xem?tra_loi=1");
  EXPECT_EQ(push::replay_url(42, 1700000000), "/#/thiet-bi/42/xem?luc=1700000000");

  EXPECT_TRUE(push::answered_of(push::answer_url(42)));
  EXPECT_FALSE(push::answered_of(push::live_url(42)));
  // The largest 64-bit time survives the round trip.
  EXPECT_EQ(push::luc_of(push::replay_url(42, 18446744073709551615u)), 18446744073709551615u);
  EXPECT_EQ(push::luc_of(push::answer_url(42)), std::nullopt);
}

// The query starts at the first "?" and splits on "&". A link is answered only when some part is
// exactly tra_loi=1, so extra digits, a trailing space or a prefix fail.
TEST(PushLinks, AnsweredOnlyByTheExactParameter) {
  struct Case {
    std::string link;
    bool want;
  };
  const Case cases[] = {
      {"/#/x/xem?a=2&tra_loi=1&b", true},
      {"/#/x/xem?tra_loi=1&", true},
      {"?tra_loi=1", true},
      {"/#/x/xem?tra_loi=10", false},
      {"/#/x/xem?tra_loi=1 ", false},
      {"/#/x/xem?xtra_loi=1", false},
      {"/#/x/xem&tra_loi=1", false},      // no query at all
      {"/#/x/xem?a?tra_loi=1", false},    // only the first "?" opens the query
      {"/#/x/xem?a=1&&tra_loi=1", true},  // empty parameters are passed over
  };
  for (const auto& c : cases) EXPECT_EQ(push::answered_of(c.link), c.want) << c.link;
}

// luc_of scans luc parameters in order, skipping any that do not read as an unsigned 64-bit
// number. The first that reads decides, and a 0 there means no time. A "+" and leading zeros read,
// the key is case-sensitive, and a trailing space makes the value unreadable.
TEST(PushLinks, PlaybackTimeFromTheFirstReadableLuc) {
  struct Case {
    std::string link;
    std::optional<std::uint64_t> want;
  };
  const Case cases[] = {
      {"/#/thiet-bi/1/xem?luc=abc&luc=1700000000", 1700000000},
      {"/#/thiet-bi/1/xem?luc=0", std::nullopt},
      {"/#/thiet-bi/1/xem?luc=0&luc=5", std::nullopt},  // 0 decides: none
      {"/#/thiet-bi/1/xem", std::nullopt},
      {"/#/thiet-bi/1/xem?luc=", std::nullopt},
      {"/#/thiet-bi/1/xem?luc=&luc=9", 9},
      {"/#/thiet-bi/1/xem?luc=+12", 12},
      {"/#/thiet-bi/1/xem?luc=-12", std::nullopt},
      {"/#/thiet-bi/1/xem?luc=18446744073709551616&luc=3", 3},  // overflow does not read
      {"/#/thiet-bi/1/xem?luc=00042", 42},
      {"/#/thiet-bi/1/xem?tra_loi=1&luc=7", 7},
      {"/#/thiet-bi/1/xem?xluc=7", std::nullopt},
      {"/#/thiet-bi/1/xem?LUC=7", std::nullopt},
      {"?luc=1 ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(push::luc_of(c.link), c.want) << c.link;
}

// parse_hhmm trims outer white space, then wants one or two hour digits 0–23, a colon and exactly
// two minute digits 0–59, each part with an optional "+". So 7:05 gives 7 × 60 + 5 = 425.
TEST(PushQuiet, MinutesAndTheirText) {
  struct Case {
    std::string text;
    std::optional<std::uint16_t> want;
  };
  const Case cases[] = {
      {" 07:05 ", 425},
      {"7:05", 425},
      {"\t0:00\n", 0},
      {"23:59", 1439},
      {"+7:+5", 425},  // each part may carry a "+"
      {"24:00", std::nullopt},
      {"7:5", std::nullopt},
      {"07:60", std::nullopt},
      {"123:00", std::nullopt},
      {"07:055", std::nullopt},
      {":05", std::nullopt},
      {"0705", std::nullopt},
      {"07:05:00", std::nullopt},
      {"-1:05", std::nullopt},
      {"07 :05", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(push::parse_hhmm(c.text), c.want) << c.text;

  // hhmm takes the minutes modulo 1440 and pads both parts to two digits.
  EXPECT_EQ(push::hhmm(425), "07:05");
  EXPECT_EQ(push::hhmm(1440 + 61), "01:01");
  EXPECT_EQ(push::hhmm(65535), "12:15");  // 65535 mod 1440 = 735
  // quiet_text joins start and end with an en dash; 1320 minutes is 22:00.
  EXPECT_EQ(push::quiet_text({1320, 360}), "22:00\u201306:00");
  // Every minute of the day must survive writing and reading back.
  for (std::uint16_t m = 0; m < 1440; ++m) ASSERT_EQ(push::parse_hhmm(push::hhmm(m)), m);
}

// b64url_decode accepts the standard and URL-safe alphabets, even mixed, and drops trailing "=" of
// any count. White space, other characters or "=" before the end fail, bits left over at the end
// are ignored, and a lone final character adds no byte.
TEST(PushKey, DecodesEitherAlphabetLeniently) {
  struct Case {
    std::string text;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"AQAB", std::string("\x01\x00\x01", 3)},
      {"AQAB==", std::string("\x01\x00\x01", 3)},  // trailing "=" dropped, however many
      {"-_-_", std::string("\xfb\xff\xbf", 3)},
      {"+/+/", std::string("\xfb\xff\xbf", 3)},
      {"+_-/", std::string("\xfb\xff\xbf", 3)},  // the alphabets may mix
      {"QQ", std::string("A")},
      {"QR", std::string("A")},    // left-over bits are not checked
      {"QUJDR", std::string("ABC")},  // one last character yields no byte
      {"", std::string()},
      {"===", std::string()},
      {"QU JD", std::nullopt},
      {"QUJD\n", std::nullopt},
      {"QQ==QQ", std::nullopt},  // "=" inside the text
      {"QUJ.", std::nullopt},
      {"QUJ\xc3\xa9", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(push::b64url_decode(c.text), c.want) << c.text;
}

TEST(PushKey, ReadsWhatTheStrictEncoderWritesInBothAlphabets) {
  // A fixed seed keeps the bytes the same on every run; sizes 0–69 cover every remainder of length
  // modulo 3.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> byte(0, 255);
  for (std::size_t size = 0; size < 70; ++size) {
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>(byte(rng)));
    // The encoder writes padded standard base64. The decoder must read it as is, then again with
    // the padding stripped and "+" and "/" swapped for "-" and "_".
    std::string text = halmo_proto::base64::encode(bytes);
    ASSERT_EQ(push::b64url_decode(text), bytes) << text;
    while (!text.empty() && text.back() == '=') text.pop_back();
    for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
    ASSERT_EQ(push::b64url_decode(text), bytes) << text;
  }
}

}  // namespace
