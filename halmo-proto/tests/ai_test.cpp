/*
 * Checks the camera AI settings protocol: zone polygons in their text, argument and JSON forms,
 * zone mode words, and the two records built on them. AiState is read from a map, from a tagged
 * event and from the control program's output, and written back as sorted JSON. AiSet travels as
 * an "ai_set" command: `to_cmd` on one side, strict `from_cmd` on the device. `plan` then merges
 * the set with the current AiState into ordered control items, plus the `zone_ve` and `record`
 * values that ride beside them.
 */
#include "halmo_proto/ai.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using halmo_proto::device_msg::Cmd;
using halmo_proto::value::Value;
using namespace halmo_proto::ai;
namespace json = halmo_proto::json;

// Wraps points without any check, so tests can build zones that `Zone::parse` would refuse, such
// as one or nine points.
Zone zone_of(std::vector<Point> points) { return Zone{std::move(points)}; }

// Builds an "ai_set" command with id "c1" and only the given params, so each test controls exactly
// which keys the device reader sees.
Cmd cmd_with(std::initializer_list<std::pair<const std::string, Value>> params) {
  Cmd cmd{"c1", "ai_set", {}};
  for (const auto& p : params) cmd.params.insert(p);
  return cmd;
}

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
// void. On bad text it records the failure and returns an empty object so the test can go on.
json::Json object(const std::string& text) {
  auto j = json::parse(text);
  EXPECT_TRUE(j && j->is_object()) << text;
  return j ? *j : json::Json::object();
}

TEST(Zone, ParsesTheTextForm) {
  struct Case {
    const char* text;
    std::vector<Point> points;
  };
  // Whitespace around numbers and separators is skipped, a leading '+' and leading zeros are
  // taken, and one trailing ';' is allowed. Blank text parses to an empty point list rather than
  // failing.
  const Case cases[] = {
      {"0,0;1000,0;500,1000", {{0, 0}, {1000, 0}, {500, 1000}}},
      {"0,0;1000,0;1000,1000;", {{0, 0}, {1000, 0}, {1000, 1000}}},  // one trailing ";"
      {"  1, 2 ;\t3 ,4; +5,+0006  ", {{1, 2}, {3, 4}, {5, 6}}},
      {"1,1;2,2;3,3;4,4;5,5;6,6;7,7;8,8", {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}}},
      {"", {}},
      {" \t\n ", {}},
  };
  for (const auto& c : cases) {
    const auto zone = Zone::parse(c.text);
    ASSERT_TRUE(zone.has_value()) << c.text;
    EXPECT_EQ(zone->points, c.points) << c.text;
  }
}

// The refusals cover point counts outside 3..8, any coordinate above 1000, a '-' sign even on
// zero, and points that are not exactly two numbers. They also cover empty items from doubled,
// leading or extra trailing ';', missing numbers, doubled '+', fractions, inner spaces, hex,
// values past 16 bits and non-ASCII digits.
TEST(Zone, RefusesMalformedText) {
  const char* refused[] = {
      "0,0;1000,0",                        // two points
      "1,1;2,2;3,3;4,4;5,5;6,6;7,7;8,8;9,9",  // nine points
      "0,0;1001,5;5,5",
      "0,0;5,1001;5,5",
      "-0,0;1,1;2,2",
      "1,2,3;1,1;2,2",
      "7;1,1;2,2",
      ";",
      " ; ",
      "0,0;1000,0;1000,1000;;",
      "0,0;;1000,0;1000,1000",
      ";0,0;1000,0;1000,1000",
      "0,;1,1;2,2",
      ",0;1,1;2,2",
      "++1,0;1,1;2,2",
      "+,0;1,1;2,2",
      "1.5,0;1,1;2,2",
      "1 0,0;1,1;2,2",
      "0x1,0;1,1;2,2",
      "65536,0;1,1;2,2",
      "99999999999999999999,0;1,1;2,2",
      "\xef\xbc\x91,0;1,1;2,2",  // a full-width digit
  };
  for (const char* text : refused) EXPECT_FALSE(Zone::parse(text).has_value()) << text;
}

// `to_text` joins x,y pairs with ';' and no trailing separator, and `to_arg` prefixes "zone=".
// Parsing the text form gives back an equal zone.
TEST(Zone, TextAndItemForms) {
  const Zone triangle = zone_of({{0, 0}, {1000, 0}, {500, 1000}});
  EXPECT_EQ(triangle.to_text(), "0,0;1000,0;500,1000");
  EXPECT_EQ(triangle.to_arg(), "zone=0,0;1000,0;500,1000");
  EXPECT_EQ(Zone::parse(triangle.to_text()), triangle);

  // An empty zone writes as empty text but as the word "full" in its argument form.
  const Zone whole = *Zone::parse("  ");
  EXPECT_EQ(whole.to_text(), "");
  EXPECT_EQ(whole.to_arg(), "zone=full");
}

// An empty zone counts as valid. Otherwise a zone needs 3 to 8 points with both coordinates at
// most 1000, and 1000 itself is allowed.
TEST(Zone, Validity) {
  std::vector<Point> eight(8, Point{1000, 1000});
  std::vector<Point> nine(9, Point{1, 1});
  EXPECT_TRUE(zone_of({}).is_valid());
  EXPECT_TRUE(zone_of({{0, 0}, {1000, 0}, {0, 1000}}).is_valid());
  EXPECT_TRUE(zone_of(eight).is_valid());
  EXPECT_FALSE(zone_of({{0, 0}}).is_valid());
  EXPECT_FALSE(zone_of({{0, 0}, {1, 1}}).is_valid());
  EXPECT_FALSE(zone_of(nine).is_valid());
  EXPECT_FALSE(zone_of({{0, 0}, {1001, 0}, {0, 1}}).is_valid());
  EXPECT_FALSE(zone_of({{0, 0}, {1, 0}, {0, 1001}}).is_valid());
}

// The JSON reader only checks shape. It wants an array of two-element arrays of integers in
// 0..65535, so one point or 65535 passes here. Nulls, floats such as 2.0, strings, negatives and
// 65536 are refused.
TEST(Zone, JsonFormTakesAnySixteenBitPoints) {
  const auto read = [](const char* text) { return zone_from_json(*json::parse(text)); };
  EXPECT_EQ(read("[[0,0],[1000,0],[500,1000]]"), zone_of({{0, 0}, {1000, 0}, {500, 1000}}));
  EXPECT_EQ(read("[[65535,2]]"), zone_of({{65535, 2}}));  // checked where it is used
  EXPECT_EQ(read("[]"), zone_of({}));
  for (const char* bad : {"null", "{}", "\"0,0;1,1;2,2\"", "[[1]]", "[[1,2,3]]", "[[1,-2]]", "[[1,2.0]]",
                          "[[65536,0]]", "[[1,\"2\"]]", "[1,2]", "[[1,2],null]"})
    EXPECT_FALSE(read(bad).has_value()) << bad;

  const Zone triangle = zone_of({{0, 0}, {1000, 0}, {500, 1000}});
  EXPECT_EQ(json::write(to_json_value(triangle)), "[[0,0],[1000,0],[500,1000]]");
  // An absent zone writes as JSON null, and zone modes write as their words.
  EXPECT_EQ(json::write(to_json_value(std::optional<Zone>{})), "null");
  EXPECT_EQ(json::write(to_json_value(ZoneMode::Touch)), "\"cham\"");
  EXPECT_EQ(zone_mode_from_json(json::Json("chan")), ZoneMode::Feet);
  EXPECT_FALSE(zone_mode_from_json(json::Json(1)).has_value());
}

// `parse_zone_mode` trims surrounding whitespace, then matches "chan" or "cham" exactly. Case
// changes, accented letters, inner spaces, prefixes and empty text all fail.
TEST(ZoneMode, TrimsThenMatchesExactly) {
  EXPECT_EQ(parse_zone_mode("chan"), ZoneMode::Feet);
  EXPECT_EQ(parse_zone_mode(" \tcham\n"), ZoneMode::Touch);
  for (const char* bad : {"Cham", "CHAN", "chạm", "chân", "c ham", "", "cha"})
    EXPECT_FALSE(parse_zone_mode(bad).has_value()) << bad;
  EXPECT_EQ(word(ZoneMode::Feet), "chan");
  EXPECT_EQ(word(ZoneMode::Touch), "cham");
}

TEST(AiState, MapReadsFieldByField) {
  // `from_map` keeps only fields of the right kind and range and silently drops the rest. Here
  // sens 0 is too low, box 1 is not a boolean, and the two-point zone is not valid, so only size
  // 30 and people 1000 survive. Unknown keys are ignored, and the "t" tag is not needed.
  const AiState s = AiState::from_map(
      object(R"({"t":"ai","sens":0,"size":30,"people":1000,"box":1,"zone":"0,0;5,5","unknown":[1]})"));
  AiState want;
  want.size = 30;
  want.people = 1000;
  EXPECT_EQ(s, want);

  // With every field present and valid, each one is read; the zone_mode text " cham " is trimmed
  // to Touch.
  const AiState full = AiState::from_map(object(
      R"({"t":"ai","ref":"r1","enabled":true,"person":true,"pet":false,"face":false,"box":false,)"
      R"("label":true,"record":false,"zone_lech":true,"sens":100,"size":1,"people":0,)"
      R"("zone":"0,0;1000,0;500,1000","zone_mode":" cham "})"));
  EXPECT_EQ(full.ref, "r1");
  EXPECT_EQ(full.sens, 100);
  EXPECT_EQ(full.size, 1);
  EXPECT_EQ(full.people, 0);
  EXPECT_EQ(full.zone, zone_of({{0, 0}, {1000, 0}, {500, 1000}}));
  EXPECT_EQ(full.zone_mode, ZoneMode::Touch);
  EXPECT_EQ(full.zone_lech, true);
  // `to_json` writes keys in sorted order with the "t":"ai" tag, the zone as text and the mode as
  // its word. Reading that output back through `from_event` gives an equal state.
  EXPECT_EQ(full.to_json(),
            R"({"box":false,"enabled":true,"face":false,"label":true,"people":0,"person":true,"pet":false,)"
            R"("record":false,"ref":"r1","sens":100,"size":1,"t":"ai","zone":"0,0;1000,0;500,1000",)"
            R"("zone_lech":true,"zone_mode":"cham"})");
  EXPECT_EQ(AiState::from_event(full.to_json()), full);
}

TEST(AiState, MapOutOfRangeOrWrongKindIsAbsent) {
  // sens 101, size 0 and people 1001 are out of range. Booleans must be JSON true or false, not
  // "true" or 1. "feet" is not a zone mode word, and a 65-character ref is too long. The empty
  // zone text stays present, as the empty zone.
  const AiState s = AiState::from_map(object(
      R"({"sens":101,"size":0,"people":1001,"enabled":"true","person":1,"sens":5,)"
      R"("zone":"","zone_mode":"feet","ref":")" + std::string(65, 'r') + R"("})"));
  EXPECT_FALSE(s.sens.has_value());  // the first "sens" is the one read
  EXPECT_FALSE(s.size.has_value());
  EXPECT_FALSE(s.people.has_value());
  EXPECT_FALSE(s.enabled.has_value());
  EXPECT_FALSE(s.person.has_value());
  EXPECT_FALSE(s.zone_mode.has_value());
  EXPECT_FALSE(s.ref.has_value());
  EXPECT_EQ(s.zone, zone_of({}));  // the empty zone text is the whole picture
  // A float sens, even an integral 50.0, and a negative people count are both dropped, leaving an
  // empty state.
  EXPECT_EQ(AiState::from_map(object(R"({"sens":50.0,"people":-1})")), AiState{});
}

TEST(AiState, EventNeedsItsTag) {
  // `from_event` needs a top-level object whose "t" is exactly "ai", compared case-sensitively.
  // Arrays, empty text and truncated JSON are refused.
  EXPECT_TRUE(AiState::from_event(R"({"t":"ai"})").has_value());
  for (const char* bad : {R"({"t":"AI"})", R"({"t":"ptz"})", R"({"sens":5})", R"([{"t":"ai"}])", "", "{"})
    EXPECT_FALSE(AiState::from_event(bad).has_value()) << bad;
}

TEST(AiState, WritesPresentFieldsOnly) {
  AiState s;
  s.person = true;
  s.zone = Zone{};
  // Absent fields are left out entirely; a present empty zone still writes as "zone":"".
  EXPECT_EQ(s.to_json(), R"({"person":true,"t":"ai","zone":""})");
  EXPECT_EQ(AiState{}.to_json(), R"({"t":"ai"})");
}

TEST(AiState, ReadsTheControlProgramOutput) {
  // The control program's output must be a single JSON object, with surrounding whitespace
  // allowed. Its comma-separated "types" list, trimmed per item, sets person, pet and face. box
  // and label take 0 or 1 integers, while a 2 leaves zone_lech absent.
  const auto s = AiState::from_ai_ctl(R"(  {"types":"person, face","box":1,"label":0,"zone_lech":2} )");
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->person, true);
  EXPECT_EQ(s->face, true);
  EXPECT_EQ(s->pet, false);
  EXPECT_EQ(s->box, true);
  EXPECT_EQ(s->label, false);
  EXPECT_FALSE(s->zone_lech.has_value());

  // Without a "types" key the three kinds stay absent rather than false. enabled takes only
  // booleans here, and ref and record are not read from this output.
  const auto none = AiState::from_ai_ctl(R"({"sens":7,"enabled":1,"ref":"x","record":true})");
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->person || none->pet || none->face);
  EXPECT_EQ(none->sens, 7);
  EXPECT_FALSE(none->enabled.has_value());  // only true/false here
  EXPECT_FALSE(none->ref.has_value());
  EXPECT_FALSE(none->record.has_value());

  // A present but empty "types" list sets all three kinds to false rather than leaving them
  // absent.
  const auto empty_types = AiState::from_ai_ctl(R"({"types":""})");
  ASSERT_TRUE(empty_types.has_value());
  EXPECT_EQ(empty_types->person, false);
  EXPECT_EQ(empty_types->pet, false);
  EXPECT_EQ(empty_types->face, false);

  // Items are matched exactly after trimming and empty items are skipped, so "Person", "pets" and
  // "face x" match nothing. Only " pet " counts, and box 1.0 is refused as a non-integer.
  const auto odd_types = AiState::from_ai_ctl(R"({"types":"Person,pets, pet ,,face x","box":1.0})");
  ASSERT_TRUE(odd_types.has_value());
  EXPECT_EQ(odd_types->person, false);
  EXPECT_EQ(odd_types->pet, true);
  EXPECT_EQ(odd_types->face, false);
  EXPECT_FALSE(odd_types->box.has_value());

  // Leading log text, non-object values, empty text and a second trailing value all make the whole
  // output unreadable.
  for (const char* bad : {"log line\n{\"types\":\"person\"}", "[1]", "\"person\"", "", "{} {}"})
    EXPECT_FALSE(AiState::from_ai_ctl(bad).has_value()) << bad;
}

TEST(PersonCtl, RecordFlag) {
  struct Case {
    const char* output;
    std::optional<bool> record;
  };
  const Case cases[] = {
      {R"({"record":1})", true},       {R"({"record":0})", false},   {" {\"record\":true}\n", true},
      {R"({"record":false})", false},  {R"({"record":"1"})", {}},   {R"({"record":2})", {}},
      {R"({"record":1.0})", {}},       {R"({})", {}},                {"not json", {}},
      {R"([{"record":1}])", {}},
  };
  // The record flag takes 1, 0, true or false, with surrounding whitespace allowed. Strings, other
  // integers, floats, a missing key, non-JSON text and arrays give no value.
  for (const auto& c : cases) EXPECT_EQ(parse_person_ctl(c.output), c.record) << c.output;
}

TEST(AiSet, CommandRoundTrip) {
  AiSet set;
  set.zone = zone_of({{0, 0}, {1000, 0}, {500, 1000}});
  set.sens = 42;
  set.zone_ve = true;
  set.enabled = false;
  set.person = true;
  set.pet = false;
  set.box = true;
  set.label = false;
  set.zone_mode = ZoneMode::Feet;
  set.record = true;
  // The command keeps the given id and the name "ai_set". `device_msg::to_json` writes params with
  // sorted keys, the zone as text and the zone mode as its word, and `from_cmd` rebuilds an equal
  // set.
  const Cmd cmd = set.to_cmd("abc");
  EXPECT_EQ(cmd.id, "abc");
  EXPECT_EQ(cmd.name, "ai_set");
  EXPECT_EQ(halmo_proto::device_msg::to_json(cmd),
            R"({"id":"abc","name":"ai_set","params":{"box":true,"enabled":false,"label":false,"person":true,)"
            R"("pet":false,"record":true,"sens":42,"zone":"0,0;1000,0;500,1000","zone_mode":"chan",)"
            R"("zone_ve":true}})");
  EXPECT_EQ(AiSet::from_cmd(cmd), set);

  AiSet whole_picture;
  whole_picture.zone = Zone{};
  // An empty zone is sent as empty text, which still means a change to the whole picture.
  // `zone_ve` is left out of the params when it is not set.
  const Cmd whole_cmd = whole_picture.to_cmd("x");
  EXPECT_EQ(whole_cmd.params.at("zone"), Value::Text(""));
  EXPECT_FALSE(whole_cmd.params.contains("zone_ve"));
  EXPECT_EQ(AiSet::from_cmd(whole_cmd), whole_picture);
}

TEST(AiSet, DeviceReadsParamsStrictly) {
  AiSet sens50;
  sens50.sens = 50;
  // sens is accepted as an Int or as an integral Float in range, so Float 50.0 and Int 50 read the
  // same.
  EXPECT_EQ(AiSet::from_cmd(cmd_with({{"sens", Value::Float(50.0)}})), sens50);
  EXPECT_EQ(AiSet::from_cmd(cmd_with({{"sens", Value::Int(50)}})), sens50);

  AiSet redrawn;
  redrawn.zone_ve = true;
  EXPECT_EQ(AiSet::from_cmd(cmd_with({{"zone_ve", Value::Bool(true)}})), redrawn);

  AiSet touch;
  touch.zone_mode = ZoneMode::Touch;
  // zone_mode text is trimmed before the exact word match, as in `parse_zone_mode`.
  EXPECT_EQ(AiSet::from_cmd(cmd_with({{"zone_mode", Value::Text(" cham ")}})), touch);

  // The device refuses empty params, sens outside 1..100, fractional or huge floats, and text
  // numbers. It also refuses `zone_ve` false, integers where booleans belong, two-point zones,
  // wrong value kinds, miscased mode words, the face key, and any unknown key.
  const Cmd refused[] = {
      cmd_with({}),
      cmd_with({{"sens", Value::Float(50.5)}}),
      cmd_with({{"sens", Value::Int(0)}}),
      cmd_with({{"sens", Value::Int(101)}}),
      cmd_with({{"sens", Value::Int(-50)}}),
      cmd_with({{"sens", Value::Text("50")}}),
      cmd_with({{"sens", Value::Float(1e300)}}),
      cmd_with({{"zone_ve", Value::Bool(false)}}),
      cmd_with({{"zone_ve", Value::Int(1)}}),
      cmd_with({{"zone", Value::Text("0,0;5,5")}}),
      cmd_with({{"zone", Value::Bool(true)}}),
      cmd_with({{"zone_mode", Value::Text("Cham")}}),
      cmd_with({{"box", Value::Int(1)}}),
      cmd_with({{"face", Value::Bool(true)}}),  // faces are never set by a change
      cmd_with({{"box", Value::Bool(true)}, {"op", Value::Text("set")}}),
  };
  for (const Cmd& cmd : refused)
    EXPECT_FALSE(AiSet::from_cmd(cmd).has_value()) << halmo_proto::device_msg::to_json(cmd);
}

TEST(AiSet, PlanCarriesKindsOverFromTheState) {
  AiState state;
  state.person = true;
  state.face = true;

  AiSet no_person;
  no_person.person = false;
  // `plan` builds one "types=" item from the set's kinds, filling unset kinds from the state.
  // Turning person off while the state has person and face leaves "types=face".
  EXPECT_EQ(no_person.plan(state)->items, std::vector<std::string>{"types=face"});

  AiSet add_pet;
  add_pet.pet = true;
  // Kinds are listed in the order person, face, pet. With an empty state only the kind the set
  // names appears.
  EXPECT_EQ(add_pet.plan(state)->items, std::vector<std::string>{"types=person,face,pet"});
  EXPECT_EQ(add_pet.plan(AiState{})->items, std::vector<std::string>{"types=pet"});

  AiSet nothing_left;
  nothing_left.person = false;
  nothing_left.pet = false;
  AiState no_face;
  no_face.person = true;
  no_face.pet = true;
  // When no kind is left on, the plan is refused; a face that is absent in the state counts as off
  // as well as a face that is false.
  EXPECT_FALSE(nothing_left.plan(no_face).has_value());
  no_face.face = false;
  EXPECT_FALSE(nothing_left.plan(no_face).has_value());
  EXPECT_EQ(nothing_left.plan(state)->items, std::vector<std::string>{"types=face"});
}

TEST(AiSet, PlanItemsComeInTheirFixedOrder) {
  AiSet two;
  two.enabled = false;
  two.box = true;
  // Items follow a fixed order however the set's fields were assigned, here "box" before
  // "enabled".
  EXPECT_EQ(two.plan(AiState{})->items, (std::vector<std::string>{"box=on", "enabled=off"}));

  AiSet all;
  all.enabled = true;
  all.zone_mode = ZoneMode::Touch;
  all.zone = Zone{};
  all.label = true;
  all.box = false;
  all.sens = 7;
  all.person = true;
  all.zone_ve = true;
  all.record = false;
  const auto plan = all.plan(AiState{});
  ASSERT_TRUE(plan.has_value());
  // The full order is types, sens, box, label, zone, zone_mode, enabled; the empty zone becomes
  // "zone=full". `zone_ve` and `record` are not items but separate plan fields.
  EXPECT_EQ(plan->items, (std::vector<std::string>{"types=person", "sens=7", "box=off", "label=on", "zone=full",
                                                   "zone_mode=cham", "enabled=on"}));
  EXPECT_TRUE(plan->zone_ve);
  EXPECT_EQ(plan->record, false);
}

TEST(AiSet, PlanRefusals) {
  AiSet record_only;
  record_only.record = true;
  // A set that only changes record gives a plan with no items and carries the record value
  // alongside.
  const auto plan = record_only.plan(AiState{});
  ASSERT_TRUE(plan.has_value());
  EXPECT_TRUE(plan->items.empty());
  EXPECT_EQ(plan->record, true);
  EXPECT_FALSE(plan->zone_ve);

  // An empty set is refused by `plan` and reported by `is_empty`. `zone_ve` alone makes the set
  // non-empty and gives a plan with no items.
  EXPECT_FALSE(AiSet{}.plan(AiState{}).has_value());
  EXPECT_TRUE(AiSet{}.is_empty());
  AiSet ve_only;
  ve_only.zone_ve = true;
  EXPECT_FALSE(ve_only.is_empty());
  EXPECT_TRUE(ve_only.plan(AiState{})->items.empty());

  // sens must lie in 1..100, so 0, 101 and 255 refuse the whole plan.
  for (int sens : {0, 101, 255}) {
    AiSet bad;
    bad.sens = static_cast<std::uint8_t>(sens);
    EXPECT_FALSE(bad.plan(AiState{}).has_value()) << sens;
  }
  // Zones that fail `is_valid` refuse the plan: two points, a coordinate of 1001, and nine points.
  for (const Zone& zone : {zone_of({{0, 0}, {1, 1}}), zone_of({{0, 0}, {1, 1}, {1001, 0}}),
                           zone_of(std::vector<Point>(9, Point{1, 1}))}) {
    AiSet bad;
    bad.zone = zone;
    EXPECT_FALSE(bad.plan(AiState{}).has_value()) << zone.to_text();
  }
}

}  // namespace
