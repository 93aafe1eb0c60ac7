/*
 * Checks the JSON forms of the device messages. Telemetry, Cmd and CmdAck are written with to_json
 * and read with from_json, and reading returns either the message or a ProtoError::bad_body that
 * carries a detail text. Written objects list their keys in byte order, and non-finite floats
 * become null or are left out. Readers skip metric or param values that a Value cannot hold
 * instead of failing. The file also covers parse_status on status bytes, the debug text of a Cmd
 * that masks some params, and the Value-to-JSON helpers.
 */
#include "halmo_proto/device_msg.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

using halmo_proto::error::ProtoError;
using halmo_proto::value::Value;
using namespace halmo_proto::device_msg;
namespace json = halmo_proto::json;

TEST(Telemetry, WritesMetricsThenFiniteTs) {
  Telemetry t;
  t.metrics = {{"temp", Value::Float(21.5)}, {"on", Value::Bool(true)}, {"n", Value::Int(-3)},
               {"s", Value::Text("a\"b")}, {"bad", Value::Float(std::numeric_limits<double>::quiet_NaN())}};
  EXPECT_EQ(to_json(t), R"({"metrics":{"bad":null,"n":-3,"on":true,"s":"a\"b","temp":21.5}})");
  t.ts = 5.0;
  EXPECT_EQ(to_json(t), R"({"metrics":{"bad":null,"n":-3,"on":true,"s":"a\"b","temp":21.5},"ts":5.0})");
  t.ts = std::numeric_limits<double>::infinity();
  EXPECT_EQ(to_json(Telemetry{t.ts, {}}), R"({"metrics":{}})");
  t.ts = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(to_json(Telemetry{t.ts, {}}), R"({"metrics":{}})");
}

TEST(Telemetry, ReadsMetricsObject) {
  // Only values a Value can hold survive reading. Null, an array and an object are dropped, so
  // four of the seven metrics remain. The integer 5 given for "ts" reads as the double 5.0.
  auto t = from_json<Telemetry>(R"({"ts":5,"metrics":{"a":1,"b":null,"c":[1],"d":"x","e":{},"f":2.5,"g":false}})");
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(t->ts, 5.0);
  EXPECT_EQ(t->metrics, (Metrics{{"a", Value::Int(1)},
                                 {"d", Value::Text("x")},
                                 {"f", Value::Float(2.5)},
                                 {"g", Value::Bool(false)}}));
}

// 18446744073709551615 is 2^64-1, above INT64_MAX, so it falls back to a Float.
// 9223372036854775807 is exactly INT64_MAX and stays an Int.
TEST(Telemetry, IntegerBeyondSigned64ReadsAsFloat) {
  auto t = from_json<Telemetry>(R"({"metrics":{"big":18446744073709551615,"max":9223372036854775807}})");
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(t->metrics.at("big"), Value::Float(18446744073709551615.0));
  EXPECT_EQ(t->metrics.at("max"), Value::Int(9223372036854775807));
}

// Besides the "metrics" object, a message may carry one reading as "metric" plus "value". That
// pair is used only when "metrics" is not an object. Any unusable piece yields empty metrics
// rather than an error, and a "ts" that is not a number reads as absent.
TEST(Telemetry, SingleReadingShapeAndFallbacks) {
  struct Case {
    const char* json;
    Metrics want;
    std::optional<double> ts;
  };
  const Case cases[] = {
      {R"({"metric":"temperature","value":21.5})", {{"temperature", Value::Float(21.5)}}, std::nullopt},
      {R"({"metric":7,"value":21.5})", {}, std::nullopt},             // metric not a string
      {R"({"metric":"t"})", {}, std::nullopt},                        // value missing
      {R"({"metric":"t","value":null})", {}, std::nullopt},           // value unusable
      {R"({"metric":"t","value":[1]})", {}, std::nullopt},            // value unusable
      {R"({"metrics":[1],"metric":"t","value":1})", {{"t", Value::Int(1)}}, std::nullopt},  // metrics not an object
      {R"({"metrics":{},"metric":"t","value":1})", {}, std::nullopt},  // an object wins, even empty
      {R"({"ts":"5"})", {}, std::nullopt},                             // ts of another type
      {R"({"ts":1.5e9})", {}, 1.5e9},
      {R"({})", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto t = from_json<Telemetry>(c.json);
    ASSERT_TRUE(t.ok()) << c.json;
    EXPECT_EQ(t->metrics, c.want) << c.json;
    EXPECT_EQ(t->ts, c.ts) << c.json;
  }
}

// The top-level keys keep the order id, name, params, while the params themselves are sorted by
// key (dir, op, speed). An empty id is still written.
TEST(Cmd, WritesKeysInOrder) {
  Cmd c{"c1", "ptz", {{"op", Value::Text("move")}, {"dir", Value::Text("up")}, {"speed", Value::Int(5)}}};
  EXPECT_EQ(to_json(c), R"({"id":"c1","name":"ptz","params":{"dir":"up","op":"move","speed":5}})");
  EXPECT_EQ(to_json(Cmd{"", "x", {}}), R"({"id":"","name":"x","params":{}})");
}

TEST(Cmd, ReadsBack) {
  const Cmd c{"c1", "lamp", {{"level", Value::Int(50)}, {"on", Value::Bool(true)}, {"x", Value::Float(2.0)}}};
  // to_json followed by from_json gives back an equal Cmd. This includes the Float 2.0, which is
  // written with a decimal point and so reads back as a Float rather than an Int.
  auto back = from_json<Cmd>(to_json(c));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back.value(), c);
}

// A missing, array or null "params" is not an error; each of these reads as an empty map.
TEST(Cmd, ParamsOtherThanAnObjectReadAsEmpty) {
  for (const char* text : {R"({"id":"1","name":"stop"})", R"({"id":"1","name":"stop","params":[1,2]})",
                           R"({"id":"1","name":"stop","params":null})"}) {
    auto c = from_json<Cmd>(text);
    ASSERT_TRUE(c.ok()) << text;
    EXPECT_TRUE(c->params.empty()) << text;
  }
}

// When a key repeats, its first occurrence wins. "id" is "a" and "k" keeps 1. "j" takes its first
// value, null, which is then dropped, so the later 2 never appears.
TEST(Cmd, FirstOfARepeatedKeyDecides) {
  auto c = from_json<Cmd>(R"({"id":"a","id":"b","name":"n","params":{"k":1,"k":null,"j":null,"j":2}})");
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c->id, "a");
  EXPECT_EQ(c->params, (Metrics{{"k", Value::Int(1)}}));
}

// Structural faults come back as bad_body with a fixed detail: a body that is not an object, or an
// id or name that is missing or not a string. For CmdAck, "ok" is checked before "id", so a body
// with both faults reports the "ok" one.
TEST(BodyErrors, DetailTexts) {
  struct Case {
    const char* json;
    const char* detail;
  };
  const Case cmd_cases[] = {
      {R"([1])", "không phải đối tượng JSON"},
      {R"("x")", "không phải đối tượng JSON"},
      {R"({"name":"ptz"})", "thiếu hoặc sai trường `id`"},
      {R"({"id":5,"name":"ptz"})", "thiếu hoặc sai trường `id`"},
      {R"({"id":"1"})", "thiếu hoặc sai trường `name`"},
      {R"({"id":"1","name":null})", "thiếu hoặc sai trường `name`"},
  };
  for (const auto& c : cmd_cases) {
    auto r = from_json<Cmd>(c.json);
    ASSERT_FALSE(r.ok()) << c.json;
    EXPECT_EQ(r.error(), ProtoError::bad_body(c.detail)) << c.json;
  }
  const Case ack_cases[] = {
      {R"({"id":"1","ok":"yes"})", "trường `ok` phải là bool"},
      {R"({"ok":1})", "trường `ok` phải là bool"},  // "ok" is read before "id"
      {R"({"ok":true})", "thiếu hoặc sai trường `id`"},
      {R"(3)", "không phải đối tượng JSON"},
  };
  for (const auto& c : ack_cases) {
    auto r = from_json<CmdAck>(c.json);
    ASSERT_FALSE(r.ok()) << c.json;
    EXPECT_EQ(r.error(), ProtoError::bad_body(c.detail)) << c.json;
  }
  EXPECT_EQ(from_json<Telemetry>("[]").error(), ProtoError::bad_body("không phải đối tượng JSON"));
}

// Text that is not a single JSON value is reported with the JSON reader's own message inside
// bad_body, and that detail is never empty. All three message types give the same error for the
// same text. Trailing content such as "{} {}" and bytes that are not UTF-8 both count as not JSON.
TEST(BodyErrors, NotJsonCarriesTheReadersMessage) {
  for (const char* text : {"", "{", "{\"id\":}", "nope", "{} {}", "\xff"}) {
    auto expected = json::parse_with_error(text);
    ASSERT_FALSE(expected.ok()) << text;
    auto c = from_json<Cmd>(text);
    ASSERT_FALSE(c.ok()) << text;
    EXPECT_EQ(c.error(), ProtoError::bad_body(expected.error())) << text;
    EXPECT_FALSE(c.error().detail.empty()) << text;
    EXPECT_EQ(from_json<Telemetry>(text).error(), c.error()) << text;
    EXPECT_EQ(from_json<CmdAck>(text).error(), c.error()) << text;
  }
}

// A missing or null "ok" reads as true, and a "message" that is not a string is dropped without
// failing.
TEST(CmdAck, ReadsOkAndMessage) {
  struct Case {
    const char* json;
    CmdAck want;
  };
  const Case cases[] = {
      {R"({"id":"c1"})", {"c1", true, std::nullopt}},
      {R"({"id":"c1","ok":null})", {"c1", true, std::nullopt}},
      {R"({"id":"c1","ok":false,"message":"hỏng"})", {"c1", false, "hỏng"}},
      {R"({"id":"c1","ok":true,"message":7})", {"c1", true, std::nullopt}},
  };
  for (const auto& c : cases) {
    auto a = from_json<CmdAck>(c.json);
    ASSERT_TRUE(a.ok()) << c.json;
    EXPECT_EQ(a.value(), c.want) << c.json;
  }
}

// Keys are sorted, so "message" falls between "id" and "ok", and it is left out when absent.
TEST(CmdAck, Writes) {
  EXPECT_EQ(to_json(CmdAck{"c1", true, std::nullopt}), R"({"id":"c1","ok":true})");
  EXPECT_EQ(to_json(CmdAck{"c1", false, "lỗi"}), R"({"id":"c1","message":"lỗi","ok":false})");
}

// Surrounding white space is trimmed, including Unicode spaces such as U+00A0 and U+2003, and
// ASCII case is folded. Only the exact words online and offline then count. Inner spaces or extra
// characters give nullopt, and so do bytes that are not UTF-8.
TEST(ParseStatus, TrimsAndFoldsAsciiCase) {
  struct Case {
    const char* bytes;
    std::optional<bool> want;
  };
  const Case cases[] = {
      {"online", true},        {"offline", false},     {"   OFFLINE\n", false},     {"\tOnLine ", true},
      {"on", std::nullopt},    {"", std::nullopt},     {"online!", std::nullopt},  {"on line", std::nullopt},
      {"\xff" "online", std::nullopt},  // not UTF-8
      {"\xc2\xa0online\xe2\x80\x83", true},  // Unicode white space around it
  };
  for (const auto& c : cases) EXPECT_EQ(parse_status(c.bytes), c.want) << c.bytes;
}

// debug prints params in key order with the "psk" value replaced by a marker, so its text never
// appears. Other values are formatted by value::debug.
TEST(CmdDebug, HidesSecrets) {
  const Cmd wifi{"w1", "wifi", {{"ssid", Value::Text("nha")}, {"psk", Value::Text("matkhau123")}}};
  const std::string wifi_text = debug(wifi);
  EXPECT_EQ(wifi_text, R"(Cmd { id: "w1", name: "wifi", params: {"psk": <ẩn>, "ssid": )" +
                           halmo_proto::value::debug(Value::Text("nha")) + "} }");
  EXPECT_EQ(wifi_text.find("matkhau123"), std::string::npos);

  // For the "relay" command, the "url" param is masked as well.
  const Cmd relay{"r1", "relay", {{"url", Value::Text("wss://h/v1/relay/push/TOKEN")}}};
  EXPECT_EQ(debug(relay), R"(Cmd { id: "r1", name: "relay", params: {"url": <ẩn>} })");

  // A "url" of another command is no push address and shows as it is.
  const Cmd other{"d1", "det", {{"url", Value::Text("https://m/x.bin")}}};
  EXPECT_NE(debug(other).find("https://m/x.bin"), std::string::npos);
}

// from_value writes a whole Float with ".0" so that it stays a float, and writes a non-finite one
// as null. values_from on anything but an object yields an empty map.
TEST(ValuesConversion, JsonForms) {
  EXPECT_EQ(json::write(from_value(Value::Float(3.0))), "3.0");
  EXPECT_EQ(json::write(from_value(Value::Float(-std::numeric_limits<double>::infinity()))), "null");
  EXPECT_EQ(json::write(from_value(Value::Int(-7))), "-7");
  EXPECT_EQ(json::write(values_to({})), "{}");
  EXPECT_TRUE(values_from(json::Json::array({1})).empty());
}

}  // namespace
