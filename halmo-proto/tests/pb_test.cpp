/*
 * Tests the playback messages: commands (PbCmd) and reports (PbMsg) are written to exact JSON
 * texts by json() and read back by parse(), which returns an empty optional for any text it
 * refuses. Speeds go through Factor, which only holds finite floats. A command's speed must also
 * be one of kSpeeds, while a report may carry any finite float. Number texts are checked both for
 * their exact form and for reading back to the same float, and is_pb_text is checked for telling
 * playback texts from others by their kind.
 */
#include "halmo_proto/pb.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>

namespace {

using namespace halmo_proto::pb;

// value() throws on an empty optional, so these helpers are only given finite speeds.
Factor factor(float x) { return Factor::of(x).value(); }

PbCmd speed(float x) { return PbCmd{PbCmd::Speed{factor(x)}}; }

// Fields go in the order ts, paused, speed, seq, the same order json() writes them.
PbMsg pos(std::uint64_t ts, bool paused, float x, std::uint32_t seq) {
  return PbMsg{PbMsg::Pos{ts, paused, factor(x), seq}};
}

// A default Factor holds 1, the speed a report falls back to when "x" is absent or null.
TEST(PbFactor, OnlyFiniteSpeedsExist) {
  EXPECT_FALSE(Factor::of(std::numeric_limits<float>::infinity()));
  EXPECT_FALSE(Factor::of(-std::numeric_limits<float>::infinity()));
  EXPECT_FALSE(Factor::of(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_EQ(Factor::of(0.5f)->value(), 0.5f);
  EXPECT_EQ(Factor().value(), 1.0f);
}

TEST(PbCmdWrite, ExactTexts) {
  struct Case {
    PbCmd cmd;
    const char* expected;
  };
  const Case cases[] = {
      {PbCmd{PbCmd::Pause{}}, R"({"t":"pb","op":"pause"})"},
      {PbCmd{PbCmd::Play{}}, R"({"t":"pb","op":"play"})"},
      {PbCmd{PbCmd::Seek{0}}, R"({"t":"pb","op":"seek","ts":0})"},
      {PbCmd{PbCmd::Seek{18446744073709551615ull}}, R"({"t":"pb","op":"seek","ts":18446744073709551615})"},
      {speed(0.5f), R"({"t":"pb","op":"speed","x":0.5})"},
      {speed(16.0f), R"({"t":"pb","op":"speed","x":16})"},
  };
  // Key order is t, op, then the op's own value, and the largest uint64 seek is written in full,
  // with every digit kept.
  for (const auto& c : cases) EXPECT_EQ(c.cmd.json(), c.expected);
}

// A whole float below 1e9 is written with every digit of its exact value. Any other float is
// written as the shortest digits that read back to it, as a plain decimal with no exponent.
// Negative zero is written as 0.
TEST(PbNumberForm, WholeBelowABillionElseShortestPlain) {
  struct Case {
    float x;
    const char* text;
  };
  const Case cases[] = {
      {2.0f, "2"},
      {-3.0f, "-3"},
      {0.0f, "0"},
      {-0.0f, "0"},
      {0.1f, "0.1"},
      {1.5e-7f, "0.00000015"},
      {123456792.0f, "123456792"},  // whole: every digit, not the shortest "123456790"
      {999999936.0f, "999999936"},
      {1e9f, "1000000000"},
      {3e9f, "3000000000"},
      {1234567936.0f, "1234568000"},  // halfway between two floats: the even one reads back
      {1e10f, "10000000000"},
      {std::numeric_limits<float>::max(), "340282350000000000000000000000000000000"},
      {std::numeric_limits<float>::denorm_min(),
       "0.000000000000000000000000000000000000000000001"},
      // The shortest digits, 7.038531e-26, read through a double give the
      // float above: the float's digits as a double are written instead.
      {std::bit_cast<float>(0x15ae43fdu), "0.00000000000000000000000007038530691851209"},
  };
  for (const auto& c : cases) {
    const PbMsg msg = pos(1, false, c.x, 2);
    EXPECT_EQ(msg.json(), std::string(R"({"t":"pb_pos","ts":1,"paused":false,"x":)") + c.text + R"(,"seq":2})")
        << c.text;
    // Read back, the text gives the same float.
    const auto back = PbMsg::parse(msg.json());
    ASSERT_TRUE(back) << c.text;
    EXPECT_EQ(std::get<PbMsg::Pos>(back->v).x.value(), c.x) << c.text;
  }
}

// Unknown keys such as "extra" are ignored, but a key any playback message knows ("ts", "x",
// "seq", "paused", "why") must hold a value of its own type and range even when the op does not
// use it. Seek needs "ts" as a whole number within uint64. Speed needs "x" to be one of kSpeeds,
// so 3 and 32 are refused though finite, while 2.0 and 5e-1 read like 2 and 0.5. Op names are case
// sensitive. A repeated key, a non-object or text after the object refuses the whole text.
TEST(PbCmdRead, OpsAndTheirValues) {
  struct Case {
    const char* json;
    std::optional<PbCmd> cmd;
  };
  const Case cases[] = {
      {R"({"t":"pb","op":"play"})", PbCmd{PbCmd::Play{}}},
      {R"({"t":"pb","op":"pause","ts":5,"x":3,"extra":{}})", PbCmd{PbCmd::Pause{}}},
      {R"({"t":"pb","op":"seek","ts":0})", PbCmd{PbCmd::Seek{0}}},
      {R"({"t":"pb","op":"seek","ts":18446744073709551615})", PbCmd{PbCmd::Seek{18446744073709551615ull}}},
      {R"({"t":"pb","op":"seek"})", std::nullopt},
      {R"({"t":"pb","op":"seek","ts":null})", std::nullopt},
      {R"({"t":"pb","op":"seek","ts":-1})", std::nullopt},
      {R"({"t":"pb","op":"seek","ts":1.5})", std::nullopt},
      {R"({"t":"pb","op":"seek","ts":18446744073709551616})", std::nullopt},
      {R"({"t":"pb","op":"speed","x":2})", speed(2.0f)},
      {R"({"t":"pb","op":"speed","x":2.0})", speed(2.0f)},
      {R"({"t":"pb","op":"speed","x":0.5})", speed(0.5f)},
      {R"({"t":"pb","op":"speed","x":5e-1})", speed(0.5f)},
      {R"({"t":"pb","op":"speed","x":16})", speed(16.0f)},
      {R"({"t":"pb","op":"speed","x":3})", std::nullopt},
      {R"({"t":"pb","op":"speed","x":32})", std::nullopt},
      {R"({"t":"pb","op":"speed","x":"2"})", std::nullopt},
      {R"({"t":"pb","op":"speed"})", std::nullopt},
      {R"({"t":"pb","op":"speed","x":null})", std::nullopt},
      {R"({"t":"pb","op":"Play"})", std::nullopt},
      {R"({"t":"pb","op":5})", std::nullopt},
      {R"({"t":"pb"})", std::nullopt},
      {R"({"t":"pb","op":null})", std::nullopt},
      {R"({"t":"pb_pos","op":"play"})", std::nullopt},
      {R"({"op":"play"})", std::nullopt},
      {R"({"t":"pb","op":"play","op":"play"})", std::nullopt},
      {R"({"t":"pb","op":"play","seq":4294967296})", std::nullopt},  // every known key must read
      {R"({"t":"pb","op":"play","paused":"no"})", std::nullopt},
      {R"({"t":"pb","op":"play","why":1})", std::nullopt},
      {R"(["pb","play"])", std::nullopt},
      {R"({"t":"pb","op":"play"} 1)", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(PbCmd::parse(c.json), c.cmd) << c.json;
}

// Each bound goes through both readers, so a play command refuses an out-of-range "x" even though
// play ignores it.
TEST(PbRead, NumbersBeyondTheFloatRangeAreRefused) {
  // The largest float reads; so does a text that rounds down to it. Anything
  // that would round to infinity is refused, by either reader.
  struct Case {
    const char* x;
    bool ok;
  };
  const Case cases[] = {
      {"340282350000000000000000000000000000000", true},
      {"3.4028235e38", true},
      {"-3.4028235e38", true},
      {"3.40282356779733e38", true},  // just below halfway to the next step
      {"3.4028235677973366e38", false},  // halfway: rounds to infinity
      {"3.5e38", false},
      {"1e39", false},
      {"-1e39", false},
      {"1e308", false},
      {"1000000000000000000000000000000000000000", false},
      {"1e-50", true},  // underflow to zero is a finite float
  };
  for (const auto& c : cases) {
    const std::string report = std::string(R"({"t":"pb_pos","ts":1,"x":)") + c.x + "}";
    EXPECT_EQ(PbMsg::parse(report).has_value(), c.ok) << c.x;
    EXPECT_EQ(PbCmd::parse(std::string(R"({"t":"pb","op":"play","x":)") + c.x + "}").has_value(), c.ok) << c.x;
  }
  // This value lies above the largest float but below the halfway point to the next step, so it
  // rounds down to exactly the largest float.
  const auto largest = PbMsg::parse(R"({"t":"pb_pos","ts":1,"x":3.40282356779733e38})");
  ASSERT_TRUE(largest);
  EXPECT_EQ(std::get<PbMsg::Pos>(largest->v).x.value(), std::numeric_limits<float>::max());
}

// End reports write "why" as "done" or "gap" from their flag, and error reports write "dang_ban"
// or "tham_so". The op text is escaped as JSON (quote, backslash, newline), and valid UTF-8 passes
// through unescaped.
TEST(PbMsgWrite, ExactTexts) {
  struct Case {
    PbMsg msg;
    const char* expected;
  };
  const Case cases[] = {
      {pos(5, false, 1.0f, 0), R"({"t":"pb_pos","ts":5,"paused":false,"x":1,"seq":0})"},
      {pos(18446744073709551615ull, true, 0.5f, 4294967295u),
       R"({"t":"pb_pos","ts":18446744073709551615,"paused":true,"x":0.5,"seq":4294967295})"},
      {PbMsg{PbMsg::End{true}}, R"({"t":"pb_end","why":"done"})"},
      {PbMsg{PbMsg::End{false}}, R"({"t":"pb_end","why":"gap"})"},
      {PbMsg{PbMsg::Err{"seek", true}}, R"({"t":"pb_err","op":"seek","why":"dang_ban"})"},
      {PbMsg{PbMsg::Err{"", false}}, R"({"t":"pb_err","op":"","why":"tham_so"})"},
      {PbMsg{PbMsg::Err{"a\"b\\\n", false}}, R"({"t":"pb_err","op":"a\"b\\\n","why":"tham_so"})"},
      {PbMsg{PbMsg::Err{"t\xc3\xa1", false}}, "{\"t\":\"pb_err\",\"op\":\"t\xc3\xa1\",\"why\":\"tham_so\"}"},
      {PbMsg{PbMsg::Err{"\xc3", false}}, ""},  // not UTF-8: no JSON text can carry it
  };
  for (const auto& c : cases) EXPECT_EQ(c.msg.json(), c.expected);
}

// Only "ts" is required in a position report. "x", "paused" and "seq" fall back to 1, false and 0
// when absent or null, but a present value of the wrong type or range refuses the report. An end
// report reads as done unless "why" is exactly "gap". An error's flag is set only by "dang_ban",
// and a missing op reads as the empty string. A non-string "why" or op, an unknown kind and a
// repeated "t" all refuse the text.
TEST(PbMsgRead, ReportsAndTheirDefaults) {
  struct Case {
    const char* json;
    std::optional<PbMsg> msg;
  };
  const Case cases[] = {
      {R"({"t":"pb_pos","ts":5})", pos(5, false, 1.0f, 0)},
      {R"({"t":"pb_pos","ts":5,"x":3})", pos(5, false, 3.0f, 0)},  // reports are not held to the speeds
      {R"({"t":"pb_pos","ts":5,"x":-0.25,"paused":true,"seq":7})", pos(5, true, -0.25f, 7)},
      {R"({"t":"pb_pos","ts":5,"x":null,"paused":null,"seq":null})", pos(5, false, 1.0f, 0)},
      {R"({"t":"pb_pos"})", std::nullopt},
      {R"({"t":"pb_pos","ts":null})", std::nullopt},
      {R"({"t":"pb_pos","ts":5,"seq":-1})", std::nullopt},
      {R"({"t":"pb_pos","ts":5,"x":"1"})", std::nullopt},
      {R"({"t":"pb_end"})", PbMsg{PbMsg::End{true}}},
      {R"({"t":"pb_end","why":"het"})", PbMsg{PbMsg::End{true}}},
      {R"({"t":"pb_end","why":"done"})", PbMsg{PbMsg::End{true}}},
      {R"({"t":"pb_end","why":"gap"})", PbMsg{PbMsg::End{false}}},
      {R"({"t":"pb_end","why":"GAP"})", PbMsg{PbMsg::End{true}}},
      {R"({"t":"pb_end","why":1})", std::nullopt},
      {R"({"t":"pb_err","why":"dang_ban"})", PbMsg{PbMsg::Err{"", true}}},
      {R"({"t":"pb_err","op":"seek","why":"x"})", PbMsg{PbMsg::Err{"seek", false}}},
      {R"({"t":"pb_err","op":"seek"})", PbMsg{PbMsg::Err{"seek", false}}},
      {R"({"t":"pb_err","op":false})", std::nullopt},
      {R"({"t":"pb","op":"play"})", std::nullopt},
      {R"({"t":"pb_other"})", std::nullopt},
      {R"({"t":"pb_end","t":"pb_end"})", std::nullopt},
      {"pb_end", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(PbMsg::parse(c.json), c.msg) << c.json;
}

// is_pb_text judges a JSON object by its "t" value alone. A differently cased kind, a non-string
// kind, a non-object and text that is not JSON all fail.
TEST(PbText, TellsPlaybackFromOtherMessages) {
  struct Case {
    const char* json;
    bool pb;
  };
  const Case cases[] = {
      {R"({"t":"pb_end"})", true},       {R"({"t":"pb","foo":1})", true},
      {R"({"t":"pb_pos","ts":-1})", true},  // the kind alone, even when the report will not read
      {R"({"t":"pb_err"})", true},       {R"({"t":"thumb"})", false},
      {R"({"t":5})", false},             {R"({"x":1})", false},
      {R"({"t":"PB"})", false},          {R"(["pb"])", false},
      {"not json", false},               {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_pb_text(c.json), c.pb) << c.json;
}

// Every speed in kSpeeds, and one of each other command and report, must come back unchanged
// through json() then parse().
TEST(PbRoundTrip, WrittenMessagesReadBack) {
  for (float x : kSpeeds) EXPECT_EQ(PbCmd::parse(speed(x).json()), speed(x)) << x;
  for (const PbCmd& cmd : {PbCmd{PbCmd::Pause{}}, PbCmd{PbCmd::Play{}}, PbCmd{PbCmd::Seek{42}}})
    EXPECT_EQ(PbCmd::parse(cmd.json()), cmd) << cmd.json();
  for (const PbMsg& msg : {pos(9, true, 0.1f, 3), PbMsg{PbMsg::End{false}}, PbMsg{PbMsg::Err{"speed", true}}})
    EXPECT_EQ(PbMsg::parse(msg.json()), msg) << msg.json();
}

}  // namespace
