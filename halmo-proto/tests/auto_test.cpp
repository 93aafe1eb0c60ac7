/*
 * Tests the JSON codecs for automation rule requests, stored rules and rule log entries, and the
 * checks on which device points a rule may use. Each codec test parses text with a type's static
 * parse, which comes back empty on refusal, and compares to_json output byte for byte. That makes
 * key order, omitted keys and number formatting part of what is checked. Round trips show that
 * whole numbers read as integers are written back with ".0". The point tests fix, for each device
 * kind, which keys a rule may watch or switch and which channels have display labels.
 */
#include "halmo_proto/auto.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace halmo_proto::auto_;
using halmo_proto::kind::Kind;

TEST(AutoRuleReq, WritesEveryKeyInOrder) {
  // Positional fields follow the written key order: sensor_id, point, side, value, target_id,
  // target_point, on, revert, hysteresis, enabled. The integer 33 is written as 33.0.
  const AutoRuleReq req{7, "temperature", Side::Above, 33, 9, "do2", true, false, 0.5, true};
  EXPECT_EQ(req.to_json(),
            R"({"sensor_id":7,"point":"temperature","side":"above","value":33.0,"target_id":9,"target_point":"do2","on":true,"revert":false,"hysteresis":0.5,"enabled":true})");
  // The round trip needs AutoRuleReq equality, so every field takes part in the comparison.
  EXPECT_EQ(AutoRuleReq::parse(req.to_json()), req);
  // Whole numbers may arrive as integers.
  auto read = AutoRuleReq::parse(
      R"({"sensor_id":7,"point":"humidity","side":"below","value":70,"target_id":9,"target_point":"relay","on":false,"revert":true,"hysteresis":1,"enabled":false})");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->value, 70.0);
  EXPECT_EQ(read->hysteresis, 1.0);
  // The request has no defaults.
  EXPECT_FALSE(AutoRuleReq::parse(
      R"({"sensor_id":7,"point":"humidity","side":"below","value":70,"target_id":9,"target_point":"relay","on":false})"));
}

TEST(AutoRule, StoredDefaultsAndOptionalRun) {
  // With revert, hysteresis and enabled absent, the stored rule takes true, 0.5 and true. fired
  // and last stay empty.
  auto rule = AutoRule::parse(
      R"({"id":3,"sensor_id":7,"point":"det.person","side":"above","value":0.0,"target_id":9,"target_point":"relay","on":true,"owner":5})");
  ASSERT_TRUE(rule);
  EXPECT_TRUE(rule->revert);
  EXPECT_EQ(rule->hysteresis, 0.5);
  EXPECT_TRUE(rule->enabled);
  EXPECT_EQ(rule->fired, std::nullopt);
  EXPECT_EQ(rule->last, std::nullopt);
  // The filled-in defaults are written out, but the empty fired and last are omitted, along with
  // id-independent owner.
  EXPECT_EQ(rule->to_json(),
            R"({"id":3,"sensor_id":7,"point":"det.person","side":"above","value":0.0,"target_id":9,"target_point":"relay","on":true,"revert":true,"hysteresis":0.5,"enabled":true})");

  // When fired and last are present, to_json reproduces this exact text, so both are written after
  // enabled in this order, and last nests ts then on.
  const char* full =
      R"({"id":3,"sensor_id":7,"point":"temperature","side":"below","value":20.5,"target_id":9,"target_point":"do1","on":false,"revert":false,"hysteresis":0.0,"enabled":false,"fired":true,"last":{"ts":1700000000,"on":false}})";
  rule = AutoRule::parse(full);
  ASSERT_TRUE(rule);
  EXPECT_EQ(rule->to_json(), full);
  // An AutoRule binds to a const AutoRuleReq reference, so the request fields can be read through
  // it.
  const AutoRuleReq& req = *rule;
  EXPECT_EQ(req.target_point, "do1");

  // The refusals, in order, are a missing id, an unknown side, a value given as text, a missing
  // on, a last without its on, and an id written as 3.0 for an integer field.
  const char* refused[] = {
      R"({"sensor_id":7,"point":"t","side":"above","value":1,"target_id":9,"target_point":"r","on":true})",
      R"({"id":3,"sensor_id":7,"point":"t","side":"over","value":1,"target_id":9,"target_point":"r","on":true})",
      R"({"id":3,"sensor_id":7,"point":"t","side":"above","value":"1","target_id":9,"target_point":"r","on":true})",
      R"({"id":3,"sensor_id":7,"point":"t","side":"above","value":1,"target_id":9,"target_point":"r"})",
      R"({"id":3,"sensor_id":7,"point":"t","side":"above","value":1,"target_id":9,"target_point":"r","on":true,"last":{"ts":1}})",
      R"({"id":3.0,"sensor_id":7,"point":"t","side":"above","value":1,"target_id":9,"target_point":"r","on":true})",
  };
  for (const char* text : refused) EXPECT_FALSE(AutoRule::parse(text)) << text;
}

// The server's defaults stand in for absent keys only; null is a wrong type.
TEST(AutoRule, NullRefusedWhereTheServerHasADefault) {
  const std::string head =
      R"({"id":3,"sensor_id":7,"point":"t","side":"above","value":1,"target_id":9,"target_point":"r","on":true,)";
  // Each of these three keys is refused when set to null, even though leaving it out is accepted.
  for (const char* key : {"revert", "hysteresis", "enabled"}) {
    const std::string text = head + "\"" + key + "\":null}";
    EXPECT_FALSE(AutoRule::parse(text)) << text;
  }
  // fired and last, which have no default, do accept null and read as empty.
  EXPECT_TRUE(AutoRule::parse(head + R"("fired":null,"last":null})"));
}

TEST(AutoRuleLog, OptionalFieldsAndRefusals) {
  // Non-ASCII UTF-8 text passes through unchanged. An absent unit reads as an empty string, while
  // value and channel stay empty.
  auto log = RuleLog::parse(
      R"({"rule":4,"act":"hold","sensor":"Cảm biến","label":"Độ ẩm","side":"below","limit":70,"target":"Máy phun","on":true})");
  ASSERT_TRUE(log);
  EXPECT_EQ(log->unit, "");
  EXPECT_EQ(log->value, std::nullopt);
  EXPECT_EQ(log->channel, std::nullopt);
  // unit is always written, even when empty, but the empty value and channel are omitted.
  EXPECT_EQ(log->to_json(),
            R"({"rule":4,"act":"hold","sensor":"Cảm biến","label":"Độ ẩm","unit":"","side":"below","limit":70.0,"target":"Máy phun","on":true})");

  const char* full =
      R"({"rule":4,"act":"fail","sensor":"S","label":"Nhiệt độ","unit":"°C","value":35.5,"side":"above","limit":33.0,"target":"Relay","channel":"Relay 2","on":false})";
  log = RuleLog::parse(full);
  ASSERT_TRUE(log);
  EXPECT_EQ(log->to_json(), full);
  // Explicit nulls for value and channel are accepted in the same way as leaving them out.
  EXPECT_TRUE(RuleLog::parse(
      R"({"rule":4,"act":"ran","sensor":"S","label":"L","value":null,"side":"above","limit":1,"target":"T","channel":null,"on":true})"));

  // The refusals, in order, are a missing limit, an unknown act, a duplicate key, and a channel
  // given as a number.
  const char* refused[] = {
      R"({"rule":4,"act":"ran","sensor":"S","label":"L","side":"above","target":"T","on":true})",
      R"({"rule":4,"act":"skip","sensor":"S","label":"L","side":"above","limit":1,"target":"T","on":true})",
      R"({"rule":4,"act":"ran","sensor":"S","label":"L","side":"above","limit":1,"target":"T","on":true,"on":false})",
      R"({"rule":4,"act":"ran","sensor":"S","label":"L","side":"above","limit":1,"target":"T","channel":2,"on":true})",
  };
  for (const char* text : refused) EXPECT_FALSE(RuleLog::parse(text)) << text;
}

TEST(AutoRuleLog, ArrayOfAllElevenValuesAndVariantObjects) {
  const char* written =
      R"({"rule":4,"act":"fail","sensor":"S","label":"Nhiệt độ","unit":"°C","value":35.5,"side":"above","limit":33.0,"target":"Relay","channel":"Relay 2","on":false})";
  struct Case {
    const char* json;
    const char* written;  // null: refused
  };
  // The array form holds exactly eleven values in key order: rule, act, sensor, label, unit,
  // value, side, limit, target, channel, on. Enum values may be a string or a one-key object with
  // a null payload. Objects with two keys or a non-null payload are refused. A null unit is
  // refused in both forms, an integer field written as 4.0 is refused, and so is a bare string.
  const Case cases[] = {
      {R"([4,"fail","S","Nhiệt độ","°C",35.5,"above",33.0,"Relay","Relay 2",false])", written},
      {R"([4,{"fail":null},"S","Nhiệt độ","°C",35.5,{"above":null},33,"Relay","Relay 2",false])", written},
      {R"([4,"hold","S","L","",null,"below",1,"T",null,true])",
       R"({"rule":4,"act":"hold","sensor":"S","label":"L","unit":"","side":"below","limit":1.0,"target":"T","on":true})"},
      {R"([4,"hold","S","L","",null,"below",1,"T",null])", nullptr},  // ten values
      {R"([4,"hold","S","L","",null,"below",1,"T",null,true,1])", nullptr},
      {R"([4,"hold","S","L",null,null,"below",1,"T",null,true])", nullptr},  // unit must be a text
      {R"({"rule":4,"act":"ran","sensor":"S","label":"L","unit":null,"side":"above","limit":1,"target":"T","on":true})",
       nullptr},
      {R"({"rule":4,"act":{"ran":null,"fail":null},"sensor":"S","label":"L","side":"above","limit":1,"target":"T","on":true})",
       nullptr},
      {R"({"rule":4,"act":{"ran":true},"sensor":"S","label":"L","side":"above","limit":1,"target":"T","on":true})",
       nullptr},
      {R"({"rule":4.0,"act":"ran","sensor":"S","label":"L","side":"above","limit":1,"target":"T","on":true})", nullptr},
      {R"("ran")", nullptr},
  };
  for (const Case& c : cases) {
    const auto log = RuleLog::parse(c.json);
    // Parsing must succeed exactly when an expected output is listed.
    ASSERT_EQ(log.has_value(), c.written != nullptr) << c.json;
    if (log) {
      EXPECT_EQ(log->to_json(), c.written) << c.json;
    }
  }
}

TEST(AutoPoints, WhatARuleMayWatch) {
  struct Case {
    Kind kind;
    const char* key;
    bool ok;
  };
  // Only ThSensor and Camera points can be watched. Camera detection keys take the form "det."
  // plus a name with no space. Every key on the other kinds is refused, including keys that are
  // valid on another kind.
  const Case cases[] = {
      {Kind::ThSensor, "temperature", true}, {Kind::ThSensor, "humidity", true},
      {Kind::Camera, "persons", true},       {Kind::Camera, "det_total", true},
      {Kind::Camera, "det.person", true},    {Kind::Camera, "det. person", false},
      {Kind::Switch, "relay", false},        {Kind::Switch, "det.person", false},
      {Kind::Relay4, "do1", false},          {Kind::Relay4, "di1", false},
      {Kind::Amp, "ch1l_ma", false},         {Kind::Hb220, "mb1", false},
      {Kind::Hb220, "rs_err", false},        {Kind::Other, "temperature", false},
  };
  for (const auto& c : cases) EXPECT_EQ(sensor_point_ok(c.kind, c.key), c.ok) << c.key;
}

TEST(AutoPoints, WhatARuleMaySwitch) {
  struct Case {
    Kind kind;
    const char* key;
    bool ok;
  };
  // Only outputs can be switched: relay on Switch, do1 and do4 on Relay4, and only do1 and do2 on
  // Hb220. Inputs, fault flags and keys on non-output kinds are refused.
  const Case cases[] = {
      {Kind::Switch, "relay", true},  {Kind::Relay4, "do1", true},      {Kind::Relay4, "do4", true},
      {Kind::Relay4, "di1", false},   {Kind::Hb220, "do1", true},       {Kind::Hb220, "do2", true},
      {Kind::Hb220, "do3", false},    {Kind::Hb220, "do1_fault", false}, {Kind::Amp, "ch1_play", false},
      {Kind::Camera, "det_on", false}, {Kind::Other, "relay", false},   {Kind::ThSensor, "temperature", false},
  };
  for (const auto& c : cases) EXPECT_EQ(target_point_ok(c.kind, c.key), c.ok) << c.key;
}

TEST(AutoPoints, ChannelLabels) {
  // Relay4 and Hb220 outputs get different label wordings, and Hb220 inputs get a label too. A
  // channel out of range, or a kind without numbered channels, gives no label.
  EXPECT_EQ(channel_label(Kind::Relay4, "do1"), "Relay 1");
  EXPECT_EQ(channel_label(Kind::Hb220, "do1"), "Ngõ ra 1");
  EXPECT_EQ(channel_label(Kind::Hb220, "di2"), "Ngõ vào 2");
  EXPECT_EQ(channel_label(Kind::Relay4, "do9"), std::nullopt);
  EXPECT_EQ(channel_label(Kind::Switch, "relay"), std::nullopt);
  EXPECT_EQ(channel_label(Kind::Camera, "persons"), std::nullopt);
}

}  // namespace
