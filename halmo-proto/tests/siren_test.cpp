/*
 * Tests for the siren module. Pure text checks (`clip`, `hhmm_ok`, `window_ok`, `days_ok`,
 * `name_ok`) guard every free-text field. `SirenState` is read from script output or from a parsed
 * map, cut down by `tidy`, and written with sorted keys. `SirenOp` is read from JSON or from a
 * device `Cmd`, checked by `is_valid`, and turned into script arguments, a `Cmd` or JSON. The last
 * test shows that the JSON and `Cmd` forms round-trip for valid operations.
 */
#include "halmo_proto/siren.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "halmo_test/json.hpp"

namespace {

using halmo_proto::device_msg::Cmd;
using halmo_proto::value::Value;
using namespace halmo_proto::siren;
namespace json = halmo_proto::json;
using halmo_test::parsed;
using Args = std::vector<std::string>;

// Every command gets id "c1" and name "siren". `insert_or_assign` means a repeated key keeps its
// last value.
Cmd cmd_with(std::initializer_list<std::pair<const char*, Value>> params) {
  Cmd cmd{"c1", "siren", {}};
  for (const auto& [k, v] : params) cmd.params.insert_or_assign(k, v);
  return cmd;
}

// A parse failure is recorded without aborting the test. Stop is returned only so the caller can
// keep running; its result is meaningless after the failure.
SirenOp op(const std::string& text) {
  auto o = SirenOp::parse(text);
  EXPECT_TRUE(o.has_value()) << text;
  return o ? *o : SirenOp{SirenOp::Stop{}};
}

// ---- Text checks ----

TEST(SirenClip, CutsOnACharacterBoundary) {
  // A plain 64-byte cut would keep only the lead byte of é, so `clip` drops the whole character
  // and leaves 63 bytes.
  std::string split = std::string(63, 'a') + "\xc3\xa9" + "bbbbb";  // é spans bytes 64 and 65
  ASSERT_EQ(split.size(), 70u);
  clip(split);
  EXPECT_EQ(split, std::string(63, 'a'));

  // Exactly 64 bytes is left alone, and one byte over is cut back to 64.
  std::string exact(64, 'x');
  clip(exact);
  EXPECT_EQ(exact.size(), 64u);

  std::string over(65, 'x');
  clip(over);
  EXPECT_EQ(over, std::string(64, 'x'));
}

// hhmm needs two-digit hours 00–23 and minutes 00–59 with a colon, and nothing around them. A
// window is either empty or two hhmm times joined by one '-'. Its start must differ from its end,
// and it may wrap past midnight. Days are a non-empty run of distinct digits 1–7, in any order. A
// name uses lowercase ASCII letters, digits and '_' only.
TEST(SirenTextChecks, Table) {
  struct Case {
    bool (*check)(std::string_view);
    const char* name;
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {hhmm_ok, "hhmm", "07:30", true},         {hhmm_ok, "hhmm", "00:00", true},
      {hhmm_ok, "hhmm", "23:59", true},         {hhmm_ok, "hhmm", "7:30", false},
      {hhmm_ok, "hhmm", "24:00", false},        {hhmm_ok, "hhmm", "12:60", false},
      {hhmm_ok, "hhmm", "12-30", false},        {hhmm_ok, "hhmm", " 7:30", false},
      {window_ok, "window", "", true},          {window_ok, "window", "08:00-17:00", true},
      {window_ok, "window", "22:00-06:00", true}, {window_ok, "window", "08:00-08:00", false},
      {window_ok, "window", "8:00-17:00", false}, {window_ok, "window", "08:00-17:00-19:00", false},
      {window_ok, "window", "08:00", false},    {window_ok, "window", "08:00-", false},
      {window_ok, "window", "full", false},
      {days_ok, "days", "1357", true},          {days_ok, "days", "7", true},
      {days_ok, "days", "531", true},           {days_ok, "days", "1234567", true},
      {days_ok, "days", "", false},             {days_ok, "days", "112", false},
      {days_ok, "days", "08", false},           {days_ok, "days", "1,3", false},
      {name_ok, "name", "coi", true},           {name_ok, "name", "chim_2", true},
      {name_ok, "name", "", false},             {name_ok, "name", "Coi", false},
      {name_ok, "name", "coi-2", false},        {name_ok, "name", "c\xc3\xb2i", false},
      {name_ok, "name", "a b", false},          {name_ok, "name", "../x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.check(c.text), c.ok) << c.name << " " << c.text;
  // Names may be 1 to 32 bytes long.
  EXPECT_TRUE(name_ok(std::string(32, 'a')));
  EXPECT_FALSE(name_ok(std::string(33, 'a')));
}

// ---- State ----

TEST(SirenState, ScriptOutputReadsOneStateWithoutRef) {
  // Surrounding white space is skipped, including the ideographic space. "ref" is dropped from
  // script output, and an empty "gio" stays an empty string rather than becoming absent. A sound
  // given only "ten" gets an empty label and 0 seconds.
  auto s = SirenState::from_script(
      "\n\u3000{\"ref\":\"x\",\"bat\":true,\"giay\":10,\"ds_tieng\":[{\"ten\":\"coi\"}],\"gio\":\"\"}\n");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->ref, std::nullopt);
  EXPECT_EQ(s->bat, true);
  EXPECT_EQ(s->giay, 10);
  EXPECT_EQ(s->gio, "");
  ASSERT_EQ(s->ds_tieng.size(), 1u);
  EXPECT_EQ(s->ds_tieng[0], (Sound{"coi", "", 0}));

  // The refused inputs are: two objects in a row; trailing text; empty input; null; a bare number;
  // 5.0 for an integer field; an unknown key inside a sound; a duplicate key; an alarm without
  // "id".
  const char* refused[] = {
      R"({"bat":true}{"bat":true})", R"({"bat":true} x)", "", "null", "5", R"({"giay":5.0})",
      R"({"ds_tieng":[{"nhan":"x"}]})", R"({"bat":true,"bat":false})", R"({"bao_thuc":[{"bat":true}]})",
  };
  for (const char* text : refused) EXPECT_EQ(SirenState::from_script(text), std::nullopt) << text;
}

TEST(SirenState, ReadingRules) {
  struct Case {
    const char* json;
    bool ok;
  };
  // At the top level, null counts as absent. Null is refused for "ds_tieng", for a sound's "nhan"
  // and for an alarm's "bat". Integer fields hold 8-bit volume, 16-bit seconds and 32-bit pause,
  // and they refuse 5.0, 5e0 and strings. The state may also be a positional array, and a
  // fourteen-element one is too long. A sound may be a positional array of one to three items:
  // name, label, seconds.
  const Case cases[] = {
      {R"({"bat":null,"ref":null,"bao_thuc":null,"loa":null})", true},  // null is absent here
      {R"({"am_luong":255,"giay":65535,"nghi":4294967295})", true},
      {R"({"am_luong":200,"bao_thuc":[{"id":0}]})", true},  // reading applies no limits
      {R"({"ds_tieng":[{"ten":"a","giay":2.5},{"ten":"b","giay":3}]})", true},
      {R"({"ds_tieng":[["a"]]})", true},
      {R"({"ds_tieng":[["a","A",1.5]]})", true},
      {R"([])", true},
      {R"([null,true,5])", true},
      {R"({"am_luong":256})", false},
      {R"({"nghi":4294967296})", false},
      {R"({"giay":-1})", false},
      {R"({"giay":5.0})", false},
      {R"({"giay":5e0})", false},
      {R"({"giay":"10"})", false},
      {R"({"ds_tieng":null})", false},
      {R"({"ds_tieng":[[]]})", false},
      {R"({"ds_tieng":[["a","b",1,2]]})", false},
      {R"({"ds_tieng":[{"ten":"a","nhan":null}]})", false},
      {R"({"bao_thuc":[{"id":1,"bat":null}]})", false},
      {R"({"bao_thuc":[{"id":1,"giay":65536}]})", false},
      {R"({"bao_thuc":{}})", false},
      {R"([1,2,3,4,5,6,7,8,9,10,11,12,13,14])", false},
  };
  for (const auto& c : cases) {
    auto s = SirenState::from_script(c.json);
    EXPECT_EQ(s.has_value(), c.ok) << c.json;
  }
  // An alarm given only "id" has every other field at its default. The positional array form is
  // accepted for the state but not for an alarm.
  auto alarm = Alarm::from_json(parsed(R"({"id":3})"));
  ASSERT_TRUE(alarm);
  EXPECT_EQ(*alarm, (Alarm{3, false, "", "", "", 0, 0}));
  EXPECT_EQ(Alarm::from_json(parsed(R"([])")), std::nullopt);
}

// When the map can't be read as a state, `from_map` keeps only a string "ref" and clips it like
// any other text. A non-string ref leaves the state empty. The "t" key is accepted.
TEST(SirenState, FromMapKeepsOnlyRefWhenUnreadable) {
  const json::Json bad_with_ref = parsed(R"({"t":"siren","ref":"r1","giay":"10","bat":true})");
  SirenState expected;
  expected.ref = "r1";
  EXPECT_EQ(SirenState::from_map(bad_with_ref), expected);
  EXPECT_EQ(SirenState::from_map(parsed(R"({"ref":5,"giay":5.0})")), SirenState{});
  EXPECT_EQ(SirenState::from_map(parsed(R"({"giay":5.0})")), SirenState{});

  // The fallback reference is clipped like any other.
  auto long_ref = SirenState::from_map(parsed(R"({"ref":")" + std::string(70, 'r') + R"(","giay":"x"})"));
  EXPECT_EQ(long_ref.ref, std::string(64, 'r'));

  // Null "bat" reads as absent, as it does in script output.
  auto good = SirenState::from_map(parsed(R"({"t":"siren","ref":"r2","bat":null,"dang_phat":true})"));
  EXPECT_EQ(good.ref, "r2");
  EXPECT_EQ(good.bat, std::nullopt);
  EXPECT_EQ(good.dang_phat, true);
}

// `tidy` keeps the first 32 sounds and the first 8 alarms. It clips sound labels and "gio" to 64
// bytes. Alarm sound names (100 bytes here) and "tu" are left as they are.
TEST(SirenState, TidyCutsListsAndClipsTexts) {
  SirenState s;
  for (int i = 0; i < 40; ++i) s.ds_tieng.push_back(Sound{"s" + std::to_string(i), std::string(70, 'n'), 1});
  s.bao_thuc.emplace();
  for (int i = 0; i < 10; ++i)
    s.bao_thuc->push_back(Alarm{static_cast<std::uint8_t>(i), true, "", "", std::string(100, 't'), 0, 0});
  s.gio = std::string(70, 'g');
  s.tu = "tu";
  const SirenState t = SirenState::tidy(s);
  ASSERT_EQ(t.ds_tieng.size(), 32u);
  EXPECT_EQ(t.ds_tieng.back().ten, "s31");
  EXPECT_EQ(t.ds_tieng[0].nhan.size(), 64u);
  ASSERT_EQ(t.bao_thuc->size(), 8u);
  EXPECT_EQ(t.bao_thuc->back().id, 7);
  EXPECT_EQ(t.bao_thuc->front().tieng.size(), 100u);
  EXPECT_EQ(t.gio->size(), 64u);
  EXPECT_EQ(t.tu, "tu");
}

// `to_json` adds "t":"siren" and sorts keys inside alarms and sounds too. It leaves out absent
// optionals but writes an empty alarm list as []. A sound's seconds are written as a float, so 10
// becomes 10.0. The result reads back through `from_map` to an equal state.
TEST(SirenState, EventKeysSortedAtEveryLevel) {
  SirenState only_bat;
  only_bat.bat = true;
  EXPECT_EQ(only_bat.to_json(), R"({"bat":true,"t":"siren"})");

  SirenState empty_alarms;
  empty_alarms.bao_thuc.emplace();
  EXPECT_EQ(empty_alarms.to_json(), R"({"bao_thuc":[],"t":"siren"})");

  SirenState full;
  full.ref = "r";
  full.giay = 10;
  full.am_luong = 80;
  full.nghi = 60;
  full.tieng = "coi";
  full.gio = "22:00-06:00";
  // Alarm fields are, in order: id 1, bat true, gio, ngay, tieng, giay 20, am_luong 70.
  full.bao_thuc = std::vector<Alarm>{{1, true, "07:30", "135", "coi", 20, 70}};
  full.ds_tieng = {{"coi", "Còi", 10}, {"chim", "", 2.5}};
  full.dang_phat = false;
  full.tu = "hen_gio";
  full.dang_tieng = "coi";
  full.loa = true;
  const std::string text = full.to_json();
  EXPECT_EQ(text,
            R"({"am_luong":80,"bao_thuc":[{"am_luong":70,"bat":true,"giay":20,"gio":"07:30","id":1,"ngay":"135",)"
            R"("tieng":"coi"}],"dang_phat":false,"dang_tieng":"coi","ds_tieng":[{"giay":10.0,"nhan":"Còi",)"
            R"("ten":"coi"},{"giay":2.5,"nhan":"","ten":"chim"}],"giay":10,"gio":"22:00-06:00","loa":true,)"
            R"("nghi":60,"ref":"r","t":"siren","tieng":"coi","tu":"hen_gio"})");
  EXPECT_EQ(SirenState::from_map(parsed(text)), full);
}

// The lookup uses only the first sound whose name matches exactly. When that sound's label is
// empty, the name itself comes back, so "coi" yields "coi" and not the later "Còi hụ". Unknown or
// differently cased names also come back unchanged.
TEST(SirenState, SoundLabelFromTheFirstMatch) {
  SirenState s;
  s.ds_tieng = {{"coi", "", 1}, {"coi", "Còi hụ", 1}, {"chim", "Chim yến", 1}};
  EXPECT_EQ(s.sound_label("coi"), "coi");
  EXPECT_EQ(s.sound_label("chim"), "Chim yến");
  EXPECT_EQ(s.sound_label("khac"), "khac");
  EXPECT_EQ(s.sound_label("Chim"), "Chim");
}

// ---- Operations ----

TEST(SirenOp, JsonFormReadingAndWriting) {
  // Input key order doesn't matter. Output starts with "op" and then gives that operation's fields
  // in a fixed order. Keys the operation doesn't take, such as "giay" on stop, are dropped, and
  // null reads as absent.
  EXPECT_EQ(op(R"({"tieng":"coi","bat":false,"op":"set","giay":5})").to_json(),
            R"({"op":"set","bat":false,"giay":5,"tieng":"coi"})");
  EXPECT_EQ(op(R"({"op":"stop","giay":5,"x":[]})").to_json(), R"({"op":"stop"})");
  EXPECT_EQ(op(R"({"op":"alarm_del","id":8})").to_json(), R"({"op":"alarm_del","id":8})");
  EXPECT_EQ(op(R"({"op":"play","giay":null})").to_json(), R"({"op":"play"})");
  EXPECT_EQ(op(R"({"op":"alarm_set","am_luong":1,"id":2,"ngay":"7"})").to_json(),
            R"({"op":"alarm_set","id":2,"ngay":"7","am_luong":1})");

  // `parse` refuses the wrong types and widths, a missing or duplicate "op", an unknown op word
  // (case-sensitive), a required id that is missing or null, and the array form. Limits such as
  // volume ≤ 100 are left to `is_valid`.
  const char* refused[] = {
      R"({"op":"alarm_del"})",           R"({"op":"alarm_del","id":null})", R"({"op":"Set","bat":true})",
      R"({"op":"set","giay":65536})",    R"({"op":"set","giay":5.0})",      R"({"op":"set","bat":"on"})",
      R"({"op":"play","am_luong":256})", R"({"op":"set","op":"set"})",      R"({"bat":true})",
      R"({"op":5})",                     R"(["set"])",                      R"({"op":"alarm_set","id":-1})",
  };
  for (const char* text : refused) EXPECT_EQ(SirenOp::parse(text), std::nullopt) << text;
}

TEST(SirenOp, Limits) {
  struct Case {
    const char* json;
    bool valid;
  };
  // set needs at least one field, with seconds 1–60, pause 0–3600, volume ≤ 100, a valid name and
  // a valid window. play allows seconds 1–300. alarm_set without an id requires "gio", and with an
  // id it requires at least one more field. Ids are 1–8, and days must pass `days_ok`.
  const Case cases[] = {
      {R"({"op":"set"})", false},
      {R"({"op":"set","gio":""})", true},
      {R"({"op":"set","giay":60})", true},
      {R"({"op":"set","giay":61})", false},
      {R"({"op":"set","giay":0})", false},
      {R"({"op":"set","nghi":0})", true},
      {R"({"op":"set","nghi":3600})", true},
      {R"({"op":"set","nghi":3601})", false},
      {R"({"op":"set","am_luong":100})", true},
      {R"({"op":"set","am_luong":101})", false},
      {R"({"op":"set","tieng":"Coi"})", false},
      {R"({"op":"set","gio":"08:00-08:00"})", false},
      {R"({"op":"set","gio":"22:00-06:00"})", true},
      {R"({"op":"play"})", true},
      {R"({"op":"play","giay":300})", true},
      {R"({"op":"play","giay":301})", false},
      {R"({"op":"play","giay":0})", false},
      {R"({"op":"play","tieng":"COI"})", false},
      {R"({"op":"play","tieng":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})", false},
      {R"({"op":"play","am_luong":101})", false},
      {R"({"op":"stop"})", true},
      {R"({"op":"alarm_set"})", false},
      {R"({"op":"alarm_set","bat":true})", false},
      {R"({"op":"alarm_set","gio":"07:30"})", true},
      {R"({"op":"alarm_set","gio":"7:30"})", false},
      {R"({"op":"alarm_set","id":3})", false},
      {R"({"op":"alarm_set","id":3,"bat":false})", true},
      {R"({"op":"alarm_set","id":9,"bat":false})", false},
      {R"({"op":"alarm_set","id":0,"bat":false})", false},
      {R"({"op":"alarm_set","id":3,"ngay":"113"})", false},
      {R"({"op":"alarm_set","id":3,"ngay":"18"})", false},
      {R"({"op":"alarm_set","id":3,"ngay":"135"})", true},
      {R"({"op":"alarm_set","id":3,"giay":301})", false},
      {R"({"op":"alarm_set","id":3,"am_luong":101})", false},
      {R"({"op":"alarm_set","id":3,"tieng":"x-y"})", false},
      {R"({"op":"alarm_del","id":0})", false},
      {R"({"op":"alarm_del","id":8})", true},
      {R"({"op":"alarm_del","id":9})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(op(c.json).is_valid(), c.valid) << c.json;
}

TEST(SirenOp, ScriptArguments) {
  // For set, the arguments are "key=value" pairs in the order bat, giay, am_luong, nghi, tieng,
  // gio. Booleans become on/off, and an empty gio becomes "gio=full". play passes positional
  // seconds, sound and volume, and trailing unset ones are dropped. Earlier slots are filled from
  // the state, or from 10 and "coi" when the state has none. For example, volume 40 with
  // `with_sound` gives 20 and "chim". alarm_set puts the id first and keeps an empty gio as
  // "gio=".
  SirenState none;
  SirenState with_seconds;
  with_seconds.giay = 20;
  SirenState with_sound = with_seconds;
  with_sound.tieng = "chim";
  struct Case {
    const char* json;
    const SirenState* state;
    Args args;
  };
  const Case cases[] = {
      {R"({"op":"set","gio":""})", &none, {"set", "gio=full"}},
      {R"({"op":"set","gio":"22:00-06:00"})", &none, {"set", "gio=22:00-06:00"}},
      {R"({"tieng":"coi","giay":5,"op":"set","bat":false})", &none, {"set", "bat=off", "giay=5", "tieng=coi"}},
      {R"({"op":"set","gio":"","tieng":"coi","nghi":0,"am_luong":7,"giay":1,"bat":true})", &none,
       {"set", "bat=on", "giay=1", "am_luong=7", "nghi=0", "tieng=coi", "gio=full"}},
      {R"({"op":"play"})", &with_sound, {"phat"}},
      {R"({"op":"play","giay":5})", &with_sound, {"phat", "5"}},
      {R"({"op":"play","tieng":"coi"})", &none, {"phat", "10", "coi"}},
      {R"({"op":"play","tieng":"coi"})", &with_seconds, {"phat", "20", "coi"}},
      {R"({"op":"play","tieng":"coi","am_luong":0,"giay":3})", &with_sound, {"phat", "3", "coi", "0"}},
      {R"({"op":"play","am_luong":40})", &with_seconds, {"phat", "20", "coi", "40"}},
      {R"({"op":"play","am_luong":40})", &with_sound, {"phat", "20", "chim", "40"}},
      {R"({"op":"play","am_luong":40,"giay":7})", &none, {"phat", "7", "coi", "40"}},
      {R"({"op":"stop"})", &none, {"dung"}},
      {R"({"op":"alarm_set","id":3,"bat":false})", &none, {"bt_set", "id=3", "bat=off"}},
      {R"({"op":"alarm_set","am_luong":9,"giay":30,"tieng":"coi","ngay":"17","gio":"07:30"})", &none,
       {"bt_set", "gio=07:30", "ngay=17", "tieng=coi", "giay=30", "am_luong=9"}},
      {R"({"op":"alarm_set","id":1,"gio":""})", &none, {"bt_set", "id=1", "gio="}},  // no whole-day word here
      {R"({"op":"alarm_del","id":8})", &none, {"bt_xoa", "8"}},
  };
  for (const auto& c : cases) EXPECT_EQ(op(c.json).script_args(*c.state), c.args) << c.json;
}

TEST(SirenOp, CommandParams) {
  // The command takes the given id and the name "siren". Its params hold "op" as text plus each
  // present field as a typed `Value`.
  EXPECT_EQ(op(R"({"op":"stop"})").to_cmd("k"), (Cmd{"k", "siren", {{"op", Value::Text("stop")}}}));
  EXPECT_EQ(op(R"({"op":"alarm_del","id":2})").to_cmd("k").params,
            (halmo_proto::value::Metrics{{"id", Value::Int(2)}, {"op", Value::Text("alarm_del")}}));
  EXPECT_EQ(op(R"({"op":"set","bat":true,"tieng":"coi","nghi":5})").to_cmd("k").params,
            (halmo_proto::value::Metrics{{"bat", Value::Bool(true)},
                                         {"nghi", Value::Int(5)},
                                         {"op", Value::Text("set")},
                                         {"tieng", Value::Text("coi")}}));
}

// A field the operation doesn't take is refused. A float is accepted only when it is a whole
// number in range, so 10.0 passes but 10.5, 1e9 and NaN fail. Text for a number is refused. 256
// and −1 fail the 8-bit width, while 101 fits but fails `is_valid`. Names go through `name_ok`, so
// shell text is rejected.
TEST(SirenOp, FromCmdRefusals) {
  struct Case {
    Cmd cmd;
    bool ok;
  };
  const Case cases[] = {
      {cmd_with({{"op", Value::Text("stop")}}), true},
      {cmd_with({{"op", Value::Text("stop")}, {"giay", Value::Int(5)}}), false},
      {cmd_with({{"op", Value::Text("play")}, {"giay", Value::Float(10.0)}}), true},
      {cmd_with({{"op", Value::Text("play")}, {"giay", Value::Float(10.5)}}), false},
      {cmd_with({{"op", Value::Text("play")}, {"giay", Value::Text("10")}}), false},
      {cmd_with({{"op", Value::Text("play")}, {"giay", Value::Float(1e9)}}), false},
      {cmd_with({{"op", Value::Text("play")}, {"giay", Value::Float(std::nan(""))}}), false},
      {cmd_with({{"op", Value::Text("play")}, {"nghi", Value::Int(5)}}), false},  // not a play field
      {cmd_with({{"op", Value::Text("set")}, {"am_luong", Value::Int(256)}}), false},
      {cmd_with({{"op", Value::Text("set")}, {"am_luong", Value::Int(-1)}}), false},
      {cmd_with({{"op", Value::Text("set")}, {"am_luong", Value::Int(101)}}), false},  // is_valid
      {cmd_with({{"op", Value::Text("set")}, {"nghi", Value::Float(3600.0)}}), true},
      {cmd_with({{"op", Value::Text("set")}, {"tieng", Value::Text("; rm -rf /")}}), false},
      {cmd_with({{"op", Value::Text("alarm_del")}, {"id", Value::Int(8)}}), true},
      {cmd_with({{"op", Value::Text("alarm_del")}}), false},
      {cmd_with({{"op", Value::Bool(true)}}), false},
      {cmd_with({{"op", Value::Text("reboot")}}), false},
      {cmd_with({{"giay", Value::Int(5)}}), false},
      {cmd_with({}), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SirenOp::from_cmd(c.cmd).has_value(), c.ok) << halmo_proto::device_msg::debug(c.cmd);

  // The integral float 10.0 is stored as 10 seconds, with the other two play fields absent.
  auto play = SirenOp::from_cmd(cmd_with({{"op", Value::Text("play")}, {"giay", Value::Float(10.0)}}));
  ASSERT_TRUE(play);
  EXPECT_EQ(*play, (SirenOp{SirenPlay{10, std::nullopt, std::nullopt}}));
  // The name is the caller's to dispatch on.
  Cmd renamed = cmd_with({{"op", Value::Text("stop")}});
  // `from_cmd` ignores the command name, so a "lamp" command with a valid op still parses.
  renamed.name = "lamp";
  EXPECT_TRUE(SirenOp::from_cmd(renamed));
}

// Each case sits at a limit: set with seconds 60 and pause 3600, play with seconds 300 and volume
// 100, alarm id 8, and all seven days. Each must come back unchanged through both the `Cmd` and
// the JSON form.
TEST(SirenOp, CommandRoundTripsEveryValidOperation) {
  const char* valid[] = {
      R"({"op":"set","bat":true,"giay":60,"am_luong":0,"nghi":3600,"tieng":"coi_2","gio":""})",
      R"({"op":"set","gio":"22:00-06:00"})",
      R"({"op":"play"})",
      R"({"op":"play","giay":300,"tieng":"chim","am_luong":100})",
      R"({"op":"stop"})",
      R"({"op":"alarm_set","gio":"00:00"})",
      R"({"op":"alarm_set","id":8,"bat":false,"gio":"23:59","ngay":"7654321","tieng":"a","giay":1,"am_luong":100})",
      R"({"op":"alarm_del","id":1})",
  };
  for (const char* text : valid) {
    const SirenOp o = op(text);
    ASSERT_TRUE(o.is_valid()) << text;
    EXPECT_EQ(SirenOp::from_cmd(o.to_cmd("id")), o) << text;
    EXPECT_EQ(SirenOp::parse(o.to_json()), o) << text;
  }
}

}  // namespace
