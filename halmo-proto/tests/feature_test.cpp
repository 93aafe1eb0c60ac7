/*
 * Tests the helpers that feature code uses to read and write its JSON. event_object picks out an
 * object with an exact "t" tag. The *_field readers return nullopt for any missing, mistyped or
 * out-of-range field instead of failing. StateWriter builds a tagged state object, and
 * whole_number and unsigned_number turn a Value into an integer. The *_param getters read typed
 * params from a Cmd.
 */
#include "halmo_proto/feature.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

using halmo_proto::device_msg::Cmd;
using halmo_proto::value::Value;
using namespace halmo_proto::feature;
namespace json = halmo_proto::json;

// Parses a test object, marking the test failed if the text is not a JSON object, and returns an
// empty object in that case so the test can go on.
json::Json object(const char* text) {
  auto j = json::parse(text);
  EXPECT_TRUE(j && j->is_object()) << text;
  return j ? *j : json::Json::object();
}

// The tag must equal the given word exactly, with no case folding or trimming, and the whole text
// must parse as one JSON object.
TEST(EventObject, NeedsAnObjectTaggedExactly) {
  struct Case {
    const char* bytes;
    bool ok;
  };
  const Case cases[] = {
      {R"({"t":"lamp"})", true},
      {R"({"on":true,"t":"lamp"})", true},
      {R"({"t":"LAMP"})", false},
      {R"({"t":" lamp"})", false},
      {R"({"t":"ptz"})", false},
      {R"({"t":1})", false},
      {R"({"on":true})", false},
      {R"([{"t":"lamp"}])", false},
      {R"({"t":"lamp")", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(event_object(c.bytes, "lamp").has_value(), c.ok) << c.bytes;
}

// uint_field takes only integers written as integers, within [min, max] inclusive. A whole real
// like 30.0, exponent form and strings all give nullopt, and the full uint64 range can be reached.
// int_field refuses 30 when the range ends at 0. flag_field and string_field accept only their own
// JSON type.
TEST(FieldReaders, BadFieldIsOnlyAbsent) {
  const auto obj = object(
      R"({"a":30,"b":30.0,"c":-1,"d":101,"e":"30","f":true,"g":"true","h":-150,"i":3e1,)"
      R"("j":18446744073709551615,"k":0})");
  EXPECT_EQ(uint_field(obj, "a", 0, 100), 30u);
  EXPECT_EQ(uint_field(obj, "b", 0, 100), std::nullopt);  // a real, though whole
  EXPECT_EQ(uint_field(obj, "c", 0, 100), std::nullopt);  // negative
  EXPECT_EQ(uint_field(obj, "d", 0, 100), std::nullopt);  // above range
  EXPECT_EQ(uint_field(obj, "e", 0, 100), std::nullopt);  // a string
  EXPECT_EQ(uint_field(obj, "i", 0, 100), std::nullopt);  // exponent form
  EXPECT_EQ(uint_field(obj, "k", 1, 100), std::nullopt);  // below range
  EXPECT_EQ(uint_field(obj, "j", 0, std::numeric_limits<std::uint64_t>::max()),
            std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(uint_field(obj, "zz", 0, 100), std::nullopt);

  EXPECT_EQ(int_field(obj, "h", -150, 0), -150);
  EXPECT_EQ(int_field(obj, "c", -150, 0), -1);
  EXPECT_EQ(int_field(obj, "a", -150, 0), std::nullopt);
  EXPECT_EQ(int_field(obj, "b", -150, 100), std::nullopt);

  EXPECT_EQ(flag_field(obj, "f"), true);
  EXPECT_EQ(flag_field(obj, "g"), std::nullopt);
  EXPECT_EQ(flag_field(obj, "a"), std::nullopt);
  EXPECT_EQ(string_field(obj, "e"), "30");
  EXPECT_EQ(string_field(obj, "a"), std::nullopt);
}

// ref is capped at 64 bytes, counted as UTF-8 bytes rather than characters. A longer value is
// refused whole rather than truncated, and an empty string is accepted.
TEST(FieldReaders, RefAtMost64BytesNeverCut) {
  const std::string r64(64, 'r');
  const std::string r65(65, 'r');
  EXPECT_EQ(ref_field(object(("{\"ref\":\"" + r64 + "\"}").c_str())), r64);
  EXPECT_EQ(ref_field(object(("{\"ref\":\"" + r65 + "\"}").c_str())), std::nullopt);
  EXPECT_EQ(ref_field(object(R"({"ref":""})")), "");
  EXPECT_EQ(ref_field(object(R"({"ref":5})")), std::nullopt);
  // 32 two-byte characters are 64 bytes; one more is over.
  std::string wide;
  for (int i = 0; i < 32; ++i) wide += "é";  // two bytes each
  EXPECT_EQ(ref_field(object(("{\"ref\":\"" + wide + "\"}").c_str())), wide);
  EXPECT_EQ(ref_field(object(("{\"ref\":\"" + wide + "a\"}").c_str())), std::nullopt);
}

// The word goes to the parser as written, so case is not folded; a field that is not a string, or
// is missing, gives nullopt.
TEST(WordField, ExactWordsOnly) {
  const auto parse = [](std::string_view w) -> std::optional<int> {
    if (w == "on") return 1;
    return std::nullopt;
  };
  EXPECT_EQ(word_field<int>(object(R"({"m":"on"})"), "m", parse), 1);
  EXPECT_EQ(word_field<int>(object(R"({"m":"ON"})"), "m", parse), std::nullopt);
  EXPECT_EQ(word_field<int>(object(R"({"m":1})"), "m", parse), std::nullopt);
  EXPECT_EQ(word_field<int>(object(R"({})"), "m", parse), std::nullopt);
}

// str() sorts keys by byte, so upper-case "Z" comes before "busy" and the "t" tag falls in among
// the other keys. add_opt skips an empty optional, and both add methods return the writer so calls
// can chain.
TEST(StateWriter, KeysInByteOrderWithTag) {
  StateWriter w("ptz");
  w.add("tilt", json::Json(5)).add("busy", json::Json(false)).add("Z", json::Json("x"));
  w.add_opt("ref", std::optional<std::string>{}).add_opt("on", std::optional<bool>{true});
  EXPECT_EQ(w.str(), R"({"Z":"x","busy":false,"on":true,"t":"ptz","tilt":5})");
  EXPECT_EQ(StateWriter("lamp").str(), R"({"t":"lamp"})");
  // A key added twice keeps one member, the last value.
  EXPECT_EQ(StateWriter("x").add("a", json::Json(1)).add("a", json::Json(2)).str(), R"({"a":2,"t":"x"})");
}

// Ints pass unchanged whatever the bound. A Float must be whole, finite and strictly inside
// (-bound, bound), so with bound 1e6, 999999.0 passes and 1e6 fails. Under a larger bound, 1e19 is
// beyond int64 and saturates to INT64_MAX. -0.0 gives 0, and Bool and Text give nullopt.
TEST(WholeNumber, IntAsItIsFloatOnlyWholeAndBelowBound) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    Value v;
    double bound;
    std::optional<std::int64_t> want;
  };
  const Case cases[] = {
      {Value::Int(-5), 1e6, -5},
      {Value::Int(INT64_MAX), 1e6, INT64_MAX},  // the bound is for Floats only
      {Value::Float(10.0), 1e6, 10},
      {Value::Float(-10.0), 1e6, -10},
      {Value::Float(-0.0), 1e6, 0},
      {Value::Float(999999.0), 1e6, 999999},
      {Value::Float(1e6), 1e6, std::nullopt},
      {Value::Float(-1e6), 1e6, std::nullopt},
      {Value::Float(10.5), 1e6, std::nullopt},
      {Value::Float(nan), 1e6, std::nullopt},
      {Value::Float(inf), 1e30, std::nullopt},
      {Value::Float(1e19), 1e30, INT64_MAX},  // saturates
      {Value::Float(-1e19), 1e30, INT64_MIN},
      {Value::Bool(true), 1e6, std::nullopt},
      {Value::Text("10"), 1e6, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(whole_number(c.v, c.bound), c.want) << halmo_proto::value::debug(c.v);
  }
}

// The same rules as whole_number apply, with negatives refused; -0.0 still counts as 0.
TEST(UnsignedNumber, WholeNumberWithoutNegatives) {
  struct Case {
    Value v;
    std::optional<std::uint64_t> want;
  };
  const Case cases[] = {
      {Value::Int(0), 0},
      {Value::Int(INT64_MAX), std::uint64_t{INT64_MAX}},
      {Value::Int(-1), std::nullopt},
      {Value::Float(-0.0), 0},
      {Value::Float(42.0), 42},
      {Value::Float(-42.0), std::nullopt},
      {Value::Float(1e6), std::nullopt},  // at the bound
      {Value::Float(0.5), std::nullopt},
      {Value::Text("1"), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unsigned_number(c.v, 1e6), c.want) << halmo_proto::value::debug(c.v);
  }
}

// make_cmd starts with empty params. Each typed getter returns nullopt when the key holds another
// type, and param returns a null pointer for a missing key. only_params is true when every param
// key is in the allowed list, so unused allowed keys are fine and a Cmd with no params passes an
// empty list.
TEST(Params, TypedGettersAndKnownKeys) {
  Cmd cmd = make_cmd("c9", "lamp");
  EXPECT_EQ(cmd.id, "c9");
  EXPECT_EQ(cmd.name, "lamp");
  EXPECT_TRUE(cmd.params.empty());
  cmd.params = {{"op", Value::Text("on")}, {"level", Value::Int(50)}, {"blink", Value::Bool(true)}};

  EXPECT_EQ(text_param(cmd, "op"), "on");
  EXPECT_EQ(text_param(cmd, "level"), std::nullopt);
  EXPECT_EQ(int_param(cmd, "level"), 50);
  EXPECT_EQ(int_param(cmd, "op"), std::nullopt);
  EXPECT_EQ(bool_param(cmd, "blink"), true);
  EXPECT_EQ(bool_param(cmd, "level"), std::nullopt);
  EXPECT_EQ(param(cmd, "nope"), nullptr);

  EXPECT_TRUE(only_params(cmd, {"op", "level", "blink", "secs"}));
  EXPECT_FALSE(only_params(cmd, {"op", "level"}));
  EXPECT_TRUE(only_params(make_cmd("1", "x"), {}));
}

}  // namespace
