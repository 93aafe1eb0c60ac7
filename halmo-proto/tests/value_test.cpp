/*
 * Checks the scalar Value type against JSON text in both directions. value::parse accepts only
 * booleans, numbers and strings. to_json and json::write(to_json_value(...)) must write the same
 * text. display gives a user-facing form with one decimal and a comma. debug gives a tagged form.
 * Each test walks a table of cases and prints the debug form or the input on failure.
 */
#include "halmo_proto/value.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

namespace value = halmo_proto::value;
using value::Value;

TEST(Value, ReadsEachJsonKind) {
  struct Case {
    const char* json;
    Value want;
  };
  // An integer literal becomes Int only while it fits in int64. INT64_MAX + 1, UINT64_MAX and 1e23
  // fall to Float. A decimal point or exponent always gives Float, even for whole values such as
  // "5.0" or "5e0". Whitespace around the text is ignored.
  const Case cases[] = {
      {"true", Value::Bool(true)},
      {"false", Value::Bool(false)},
      {"0", Value::Int(0)},
      {"-7", Value::Int(-7)},
      {"9223372036854775807", Value::Int(INT64_MAX)},
      {"-9223372036854775808", Value::Int(INT64_MIN)},
      {"9223372036854775808", Value::Float(9223372036854775808.0)},
      {"18446744073709551615", Value::Float(18446744073709551615.0)},
      {"100000000000000000000000", Value::Float(1e23)},
      {"5.0", Value::Float(5.0)},
      {"5e0", Value::Float(5.0)},
      {"-0.0", Value::Float(-0.0)},
      {"1e300", Value::Float(1e300)},
      {" 2.5 ", Value::Float(2.5)},
      {R"("a\"b\u00e9")", Value::Text("a\"bé")},
      {R"("")", Value::Text("")},
  };
  for (const Case& c : cases) {
    const auto got = value::parse(c.json);
    ASSERT_TRUE(got.ok()) << c.json;
    EXPECT_EQ(*got, c.want) << c.json;
  }
}

TEST(Value, RefusesNullArraysAndObjects) {
  // null, arrays and objects all fail with the same fixed message, whatever their contents.
  for (const char* json : {"null", "[]", "[1]", "{}", R"({"a":1})"}) {
    const auto got = value::parse(json);
    ASSERT_FALSE(got.ok()) << json;
    EXPECT_EQ(got.error(), "data did not match any variant of untagged enum Value") << json;
  }
  // The other refusals cover empty input, a second value after the first, a cut-off literal, an
  // exponent that would overflow a double, and a string holding a lone UTF-8 lead byte.
  for (const char* json : {"", "1 2", "tru", "1e400", "\"\xC3\""}) EXPECT_FALSE(value::parse(json).ok()) << json;
}

TEST(Value, WritesJson) {
  struct Case {
    Value v;
    const char* json;
  };
  const Case cases[] = {
      {Value::Bool(true), "true"},
      {Value::Int(-42), "-42"},
      {Value::Int(INT64_MIN), "-9223372036854775808"},
      {Value::Float(3.0), "3.0"},
      {Value::Float(0.1), "0.1"},
      {Value::Float(-0.0), "-0.0"},
      {Value::Float(1e300), "1e300"},
      {Value::Float(18446744073709551615.0), "1.8446744073709552e19"},
      {Value::Float(std::nan("")), "null"},
      {Value::Float(std::numeric_limits<double>::infinity()), "null"},
      {Value::Text("a\"b\\c\n\x01é"), R"("a\"b\\c\n\u0001é")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(value::to_json(c.v), c.json) << value::debug(c.v);
    // The direct writer and the path through a JSON value must agree byte for byte.
    EXPECT_EQ(halmo_proto::json::write(value::to_json_value(c.v)), c.json) << value::debug(c.v);
  }
}

TEST(Value, DisplaysForTheUser) {
  struct Case {
    Value v;
    const char* shown;
  };
  // Booleans show as the words "Bật" and "Tắt". Ints show as plain digits. Floats round the stored
  // binary value to one decimal and use a comma. So 21.46 gives "21,5", whole values keep ",0",
  // and 1e20 is written out in full with no exponent. Text is shown unchanged, dot included.
  const Case cases[] = {
      {Value::Bool(true), "Bật"},
      {Value::Bool(false), "Tắt"},
      {Value::Int(-12), "-12"},
      {Value::Float(21.46), "21,5"},
      {Value::Float(-3.0), "-3,0"},
      {Value::Float(0.05), "0,1"},  // 0.05 is slightly above in binary
      {Value::Float(0.25), "0,2"},  // an exact tie rounds to even
      {Value::Float(0.15), "0,1"},  // slightly below in binary
      {Value::Float(1e20), "100000000000000000000,0"},
      {Value::Text("21.5 độ"), "21.5 độ"},
  };
  for (const Case& c : cases) EXPECT_EQ(value::display(c.v), c.shown) << value::debug(c.v);
}

// The ASCII "-" stays before a negative that rounds to zero.
TEST(Value, DisplayKeepsTheSignOfARoundedZero) {
  struct Case {
    Value v;
    const char* shown;
  };
  // -0.04 rounds to zero yet keeps its minus sign, as -0.0 does, while +0.04 has none. -0.05 is
  // slightly past the tie in binary, so it rounds away to "-0,1".
  const Case cases[] = {
      {Value::Float(-0.04), "-0,0"},
      {Value::Float(-0.0), "-0,0"},
      {Value::Float(0.04), "0,0"},
      {Value::Float(-0.05), "-0,1"},
  };
  for (const Case& c : cases) EXPECT_EQ(value::display(c.v), c.shown) << value::debug(c.v);
}

// A whole Float still gets ".0" and NaN shows as "NaN". Text is quoted, with inner quotes escaped
// by a backslash.
TEST(Value, DebugForms) {
  EXPECT_EQ(value::debug(Value::Bool(true)), "Bool(true)");
  EXPECT_EQ(value::debug(Value::Int(5)), "Int(5)");
  EXPECT_EQ(value::debug(Value::Float(2.5)), "Float(2.5)");
  EXPECT_EQ(value::debug(Value::Float(3)), "Float(3.0)");
  EXPECT_EQ(value::debug(Value::Float(std::nan(""))), "Float(NaN)");
  EXPECT_EQ(value::debug(Value::Text("x")), "Text(\"x\")");
  EXPECT_EQ(value::debug(Value::Text("a\"b")), "Text(\"a\\\"b\")");
}

}  // namespace
