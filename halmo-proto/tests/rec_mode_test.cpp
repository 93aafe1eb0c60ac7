/*
 * Tests the recording feature: word mapping for modes, card states and error codes, and the
 * RecStatus record. RecStatus is read three ways: leniently from a map, from the last status line
 * of command output, and strictly from typed JSON. It is written two ways. The rec_mode and
 * rec_format commands and their results are tested too. Unknown words mostly fall to a catch-all
 * value rather than failing, but a command must name a real mode.
 */
#include "halmo_proto/rec_mode.hpp"

#include <gtest/gtest.h>

#include <string>

#include "halmo_test/json.hpp"

namespace {

using namespace halmo_proto::rec_mode;
namespace json = halmo_proto::json;
using halmo_test::parsed;
using halmo_proto::device_msg::Cmd;
using halmo_proto::device_msg::Value;

// Sets only mode and card and leaves every other field at its default. That is what the lenient
// readers produce when a field is wrong or absent.
RecStatus status_of(RecMode mode, RecCard card) {
  RecStatus status;
  status.mode = mode;
  status.card = card;
  return status;
}

// Writes the status through a StateWriter tagged "s", which appears in the text as the t key,
// sorted among the status keys.
std::string written(const RecStatus& status) {
  halmo_proto::feature::StateWriter event("s");
  status.put(event);
  return event.str();
}

TEST(RecModeWords, UnknownWordsReadAsTheCatchAll) {
  for (RecMode m : {RecMode::Events, RecMode::All, RecMode::Off}) EXPECT_EQ(parse_mode(word(m)), m);
  for (RecCard c : {RecCard::Ok, RecCard::None, RecCard::Ro}) EXPECT_EQ(parse_card(word(c)), c);
  // Empty, differently cased or unknown words read as Unknown for both, and Unknown writes back as
  // "unknown", so a stray word alone never makes a status fail.
  for (const char* w : {"", "ALL", "Events", " off", "unknown", "motion"}) {
    EXPECT_EQ(parse_mode(w), RecMode::Unknown) << w;
    EXPECT_EQ(parse_card(w), RecCard::Unknown) << w;
  }
  EXPECT_EQ(word(RecMode::Unknown), "unknown");
  EXPECT_EQ(word(RecCard::Unknown), "unknown");
}

TEST(RecModeWords, OnlyAFormatCanBeBusy) {
  EXPECT_EQ(parse_mode_err("tham_so"), RecModeErr::ThamSo);
  EXPECT_EQ(parse_mode_err("khong_the"), RecModeErr::KhongThe);
  EXPECT_EQ(parse_mode_err("ap_loi"), RecModeErr::ApLoi);
  EXPECT_EQ(parse_mode_err("qua_lau"), RecModeErr::QuaLau);
  // dang_ban is not a mode error word, so it falls to Loi like any unknown or differently cased
  // word, while parse_format_err recognises it.
  for (const char* w : {"loi", "dang_ban", "", "Tham_so"}) EXPECT_EQ(parse_mode_err(w), RecModeErr::Loi) << w;
  EXPECT_EQ(parse_format_err("dang_ban"), RecFormatErr::DangBan);
  EXPECT_EQ(parse_format_err("qua_lau"), RecFormatErr::QuaLau);
  EXPECT_EQ(parse_format_err("busy"), RecFormatErr::Loi);
  EXPECT_EQ(word(RecFormatErr::DangBan), "dang_ban");
  EXPECT_EQ(word(RecModeErr::Loi), "loi");
}

TEST(RecStatus, MapNeedsModeAndCardAndDefaultsTheRest) {
  // mode and card are required as text, and a numeric card refuses the map. A negative free_mb,
  // float total_mb, text recording or negative oldest just keeps its default.
  EXPECT_FALSE(RecStatus::from_map(parsed(R"({"mode":"all"})")));
  EXPECT_FALSE(RecStatus::from_map(parsed(R"({"mode":"all","card":1})")));

  const auto loose = RecStatus::from_map(
      parsed(R"({"mode":"all","card":"ro","free_mb":-5,"total_mb":2.0,"recording":"yes","oldest":-1})"));
  ASSERT_TRUE(loose);
  EXPECT_EQ(*loose, (status_of(RecMode::All, RecCard::Ro)));

  const auto full = RecStatus::from_map(parsed(
      R"({"mode":"events","card":"ok","recording":true,"free_mb":10,"total_mb":20,"events":3,"format":true,"oldest":100,"x":1})"));
  ASSERT_TRUE(full);
  // The positional order is mode, card, recording, free_mb, total_mb, events, format, oldest, as
  // this case pairs each value with its key.
  EXPECT_EQ(*full, (RecStatus{RecMode::Events, RecCard::Ok, true, 10, 20, 3, true, 100}));
  EXPECT_EQ(RecStatus::from_map(parsed(R"({"mode":"ALL","card":"sd"})")),
            (status_of(RecMode::Unknown, RecCard::Unknown)));
}

TEST(RecStatus, PutWritesFormatAndOldestOnlyWhenTheySaySomething) {
  // mode, card, recording and the three counts are always written, format is written only when
  // true and oldest only when set, and keys come out sorted.
  EXPECT_EQ(written(status_of(RecMode::Off, RecCard::None)),
            R"({"card":"none","events":0,"free_mb":0,"mode":"off","recording":false,"t":"s","total_mb":0})");
  EXPECT_EQ(
      written(RecStatus{RecMode::All, RecCard::Ok, true, 1, 2, 3, true, 4}),
      R"({"card":"ok","events":3,"format":true,"free_mb":1,"mode":"all","oldest":4,"recording":true,"t":"s","total_mb":2})");
}

TEST(RecStatus, OutputGivesTheLastStatusLine) {
  struct Case {
    const char* output;
    std::optional<RecStatus> want;
  };
  // from_output keeps the last line that reads as a whole status. Spaces, tabs and CR around a
  // line are tolerated, and non-JSON, incomplete and non-object lines are skipped. Output without
  // any status line gives nullopt.
  const Case cases[] = {
      {"{\"mode\":\"all\",\"card\":\"ok\"}\n{\"mode\":\"off\",\"card\":\"ro\"}\n",
       status_of(RecMode::Off, RecCard::Ro)},
      {"{\"mode\":\"all\",\"card\":\"ok\"}\r\nnot json at all\r\n", status_of(RecMode::All, RecCard::Ok)},
      {"{\"mode\":\"all\",\"card\":\"ok\"}\n  {\"mode\":\"off\"  \n{\"card\":\"ok\"}\n[1]",
       status_of(RecMode::All, RecCard::Ok)},
      {"  {\"mode\":\"events\",\"card\":\"none\",\"oldest\":100,\"free_mb\":7}\t\r\n\n",
       RecStatus{RecMode::Events, RecCard::None, false, 7, 0, 0, false, std::nullopt}},
      {"formatting...\ndone\n", std::nullopt},
      {"", std::nullopt},
      {"\n\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(RecStatus::from_output(c.output), c.want) << c.output;
}

TEST(RecStatus, TypedFormIsDeclaredOrderAndReadStrictly) {
  const RecStatus full{RecMode::All, RecCard::Ok, true, 1, 2, 3, true, 4};
  // to_json uses declared field order, unlike the sorted order of put, and from_json reads its own
  // output back unchanged.
  EXPECT_EQ(
      json::write(full.to_json()),
      R"({"mode":"all","card":"ok","recording":true,"free_mb":1,"total_mb":2,"events":3,"format":true,"oldest":4})");
  EXPECT_EQ(RecStatus::from_json(full.to_json()).value(), full);

  struct Case {
    const char* json;
    const char* error;  // nullptr: read
  };
  // The strict reader accepts unknown mode and card words, a null oldest and unknown keys. It
  // reports a missing mode or card, or a wrong type such as a negative number or null for a
  // non-optional field, naming the field. A repeated key or a non-object is also reported.
  const Case cases[] = {
      {R"({"mode":"x","card":"y"})", nullptr},
      {R"({"mode":"all","card":"ok","oldest":null,"extra":[1]})", nullptr},
      {R"({"card":"ok"})", "missing field `mode` in struct RecStatus"},
      {R"({"mode":"all"})", "missing field `card` in struct RecStatus"},
      {R"({"mode":1,"card":"ok"})", "invalid type for `mode` in struct RecStatus"},
      {R"({"mode":"all","card":"ok","free_mb":-5})", "invalid type for `free_mb` in struct RecStatus"},
      {R"({"mode":"all","card":"ok","recording":null})", "invalid type for `recording` in struct RecStatus"},
      {R"({"mode":"all","card":"ok","oldest":"4"})", "invalid type for `oldest` in struct RecStatus"},
      {R"({"mode":"all","card":"ok","card":"ro"})", "duplicate field in struct RecStatus"},
      {R"(["all","ok"])", "invalid type: expected struct RecStatus"},
  };
  for (const auto& c : cases) {
    const auto status = RecStatus::from_json(parsed(c.json));
    if (c.error == nullptr) {
      EXPECT_TRUE(status.ok()) << c.json;
    } else {
      ASSERT_FALSE(status.ok()) << c.json;
      EXPECT_EQ(status.error(), c.error) << c.json;
    }
  }
}

TEST(RecModeReq, CommandsAndTheCamerasReading) {
  // An empty request makes a command with no params. Any set mode, even Unknown, is written as its
  // word under set.
  EXPECT_EQ(RecModeReq{}.to_cmd("c1"), (Cmd{"c1", "rec_mode", {}}));
  EXPECT_EQ(RecModeReq{RecMode::Unknown}.to_cmd("c1"), (Cmd{"c1", "rec_mode", {{"set", Value::Text("unknown")}}}));
  EXPECT_EQ(RecFormatReq::to_cmd("c2"), (Cmd{"c2", "rec_format", {}}));

  struct Case {
    std::string id;
    halmo_proto::value::Metrics params;
    std::optional<RecModeReq> want;
  };
  // from_cmd accepts only the three real modes under set and ignores other keys. It refuses
  // Unknown, other casing and non-text values, and the id must be 1 to 64 characters long.
  const Case cases[] = {
      {"c", {}, RecModeReq{}},
      {"c", {{"set", Value::Text("all")}, {"x", Value::Int(1)}}, RecModeReq{RecMode::All}},
      {"c", {{"set", Value::Text("events")}}, RecModeReq{RecMode::Events}},
      {"c", {{"set", Value::Text("off")}}, RecModeReq{RecMode::Off}},
      {"c", {{"set", Value::Text("unknown")}}, std::nullopt},
      {"c", {{"set", Value::Text("ALL")}}, std::nullopt},
      {"c", {{"set", Value::Int(1)}}, std::nullopt},
      {"", {{"set", Value::Text("all")}}, std::nullopt},
      {std::string(65, 'c'), {}, std::nullopt},
      {std::string(64, 'c'), {}, RecModeReq{}},
  };
  for (const auto& c : cases) EXPECT_EQ(RecModeReq::from_cmd(Cmd{c.id, "rec_mode", c.params}), c.want) << c.id.size();
}

TEST(RecModeResult, AnAnswerCarriesAStatusAnErrorOrBoth) {
  // The same dang_ban answer gives Loi for a mode result but DangBan for a format result, since
  // each kind reads its own error words.
  const auto busy_mode = RecModeResult::from_map(parsed(R"({"t":"rec_mode","id":"c1","err":"dang_ban"})"));
  EXPECT_EQ(busy_mode.value(), (RecModeResult{"c1", std::nullopt, RecModeErr::Loi}));
  const auto busy_format = RecFormatResult::from_map(parsed(R"({"t":"rec_format","id":"c1","err":"dang_ban"})"));
  EXPECT_EQ(busy_format.value(), (RecFormatResult{"c1", std::nullopt, RecFormatErr::DangBan}));

  const RecStatus off = status_of(RecMode::Off, RecCard::Ok);
  // t may be absent. A result can carry a status, an error or both: a null err means no error, a
  // non-text err becomes Loi, and an answer with neither status nor error reads as Loi.
  EXPECT_EQ(RecModeResult::from_map(parsed(R"({"id":"c1","mode":"off","card":"ok"})")).value(),
            (RecModeResult{"c1", off, std::nullopt}));
  EXPECT_EQ(RecModeResult::from_map(parsed(R"({"id":"c1","mode":"off","card":"ok","err":null})")).value(),
            (RecModeResult{"c1", off, std::nullopt}));
  EXPECT_EQ(RecModeResult::from_map(parsed(R"({"id":"c1","mode":"off","card":"ok","err":5})")).value(),
            (RecModeResult{"c1", off, RecModeErr::Loi}));
  EXPECT_EQ(RecModeResult::from_map(parsed(R"({"id":"c1"})")).value(),
            (RecModeResult{"c1", std::nullopt, RecModeErr::Loi}));

  // An empty, numeric or null id is refused with a fixed message per result kind, whatever else is
  // missing.
  for (const char* id : {R"("")", "7", "null"}) {
    const auto mode = RecModeResult::from_map(parsed(std::string(R"({"id":)") + id + "}"));
    EXPECT_EQ(mode.error(), "tin rec_mode thiếu `id`");
    const auto format = RecFormatResult::from_map(parsed(std::string(R"({"id":)") + id + "}"));
    EXPECT_EQ(format.error(), "tin rec_format thiếu `id`");
  }
}

TEST(RecModeResult, WritesTheEventInKeyOrder) {
  // The status fields are flattened beside id, err and t into one object with sorted keys. Without
  // a status only err, id and t are written.
  EXPECT_EQ(
      (RecModeResult{"c1", status_of(RecMode::All, RecCard::Ok), RecModeErr::ApLoi}).to_json(),
      R"({"card":"ok","err":"ap_loi","events":0,"free_mb":0,"id":"c1","mode":"all","recording":false,"t":"rec_mode","total_mb":0})");
  EXPECT_EQ((RecFormatResult{"c2", std::nullopt, RecFormatErr::DangBan}).to_json(),
            R"({"err":"dang_ban","id":"c2","t":"rec_format"})");
}

}  // namespace
