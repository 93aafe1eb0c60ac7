/*
 * Tests the pan-tilt messages: direction words, the check in parse that turns PtzWords into a
 * PtzOp, the encoding by to_cmd and reading by from_cmd, the moves predicate, and the PtzState
 * event in both directions. Reading a command has two layers. from_cmd refuses wrong value kinds
 * and unknown keys, and the per-operation word rules that parse enforces also hold for commands.
 * Reading a PtzState is lenient field by field, but the envelope stays strict.
 */
#include "halmo_proto/ptz.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using halmo_proto::device_msg::Cmd;
using halmo_proto::device_msg::Metrics;
using halmo_proto::value::Value;
using namespace halmo_proto::ptz;

// Words match exactly. Other casing, surrounding spaces and joined or hyphenated forms are
// refused, and every direction must come back unchanged through word then parse_dir.
TEST(PtzDir, ExactWordsOnly) {
  const PtzDir all[] = {PtzDir::Left,   PtzDir::Right,   PtzDir::Up,       PtzDir::Down,
                        PtzDir::LeftUp, PtzDir::RightUp, PtzDir::LeftDown, PtzDir::RightDown};
  for (PtzDir d : all) EXPECT_EQ(parse_dir(word(d)), d) << word(d);
  EXPECT_EQ(word(PtzDir::RightDown), "right_down");
  for (const char* w : {"Left", "UP", " up", "up ", "leftup", "left-up", "", "vadu"}) {
    EXPECT_EQ(parse_dir(w), std::nullopt) << w;
  }
}

// Sets only the op and value-initialises the six remaining fields, so each case adds just the
// words it tests.
PtzWords words(std::string op) { return PtzWords{std::move(op), {}, {}, {}, {}, {}, {}}; }

TEST(PtzParse, OperationsAndTheirWords) {
  struct Case {
    const char* name;
    PtzWords w;
    std::optional<PtzOp> want;
  };
  // Copies w, lets the lambda set fields on the copy and returns it, so a case fits in one
  // expression inside the array initialiser. The lambdas use the comma operator to set several
  // fields in one statement.
  auto with = [](PtzWords w, auto&& set) {
    set(w);
    return w;
  };
  // Per-operation rules: status, stop, vadu and calibrate take no other word; move needs a dir and
  // allows a speed of 1 to 100; step needs a dir and a pct of 1 to 50; goto needs both pan and
  // tilt, refusing pan 101 and a huge tilt; track needs only on. Any word outside an operation's
  // set refuses it, and "vadu" reads as Zezo.
  const Case cases[] = {
      {"status", words("status"), PtzOp{PtzOp::Status{}}},
      {"stop", words("stop"), PtzOp{PtzOp::Stop{}}},
      {"vadu", words("vadu"), PtzOp{PtzOp::Zezo{}}},
      {"calibrate", words("calibrate"), PtzOp{PtzOp::Calibrate{}}},
      {"unknown op", words("home"), std::nullopt},
      {"op in capitals", words("STOP"), std::nullopt},
      {"stop with dir", with(words("stop"), [](PtzWords& w) { w.dir = "up"; }), std::nullopt},
      {"status with on", with(words("status"), [](PtzWords& w) { w.on = true; }), std::nullopt},
      {"calibrate with pan", with(words("calibrate"), [](PtzWords& w) { w.pan = 1; }), std::nullopt},

      {"move up", with(words("move"), [](PtzWords& w) { w.dir = "up"; }), PtzOp{PtzOp::Move{PtzDir::Up, {}}}},
      {"move speed 1", with(words("move"), [](PtzWords& w) { w.dir = "up", w.speed = 1; }),
       PtzOp{PtzOp::Move{PtzDir::Up, 1}}},
      {"move speed 100", with(words("move"), [](PtzWords& w) { w.dir = "left_down", w.speed = 100; }),
       PtzOp{PtzOp::Move{PtzDir::LeftDown, 100}}},
      {"move speed 0", with(words("move"), [](PtzWords& w) { w.dir = "up", w.speed = 0; }), std::nullopt},
      {"move speed 101", with(words("move"), [](PtzWords& w) { w.dir = "up", w.speed = 101; }), std::nullopt},
      {"move speed 256", with(words("move"), [](PtzWords& w) { w.dir = "up", w.speed = 256 + 50; }),
       std::nullopt},  // would be 50 if cut to 8 bits
      {"move without dir", words("move"), std::nullopt},
      {"move unknown dir", with(words("move"), [](PtzWords& w) { w.dir = "sideways"; }), std::nullopt},
      {"move with pct", with(words("move"), [](PtzWords& w) { w.dir = "up", w.pct = 5; }), std::nullopt},

      {"step pct 50", with(words("step"), [](PtzWords& w) { w.dir = "down", w.pct = 50; }),
       PtzOp{PtzOp::Step{PtzDir::Down, 50}}},
      {"step pct 51", with(words("step"), [](PtzWords& w) { w.dir = "down", w.pct = 51; }), std::nullopt},
      {"step pct 0", with(words("step"), [](PtzWords& w) { w.dir = "down", w.pct = 0; }), std::nullopt},
      {"step with speed", with(words("step"), [](PtzWords& w) { w.dir = "down", w.speed = 10; }), std::nullopt},
      {"step without dir", with(words("step"), [](PtzWords& w) { w.pct = 10; }), std::nullopt},

      {"goto corner", with(words("goto"), [](PtzWords& w) { w.pan = 100, w.tilt = 0; }),
       PtzOp{PtzOp::Goto{100, 0}}},
      {"goto tilt missing", with(words("goto"), [](PtzWords& w) { w.pan = 50; }), std::nullopt},
      {"goto pan missing", with(words("goto"), [](PtzWords& w) { w.tilt = 50; }), std::nullopt},
      {"goto pan 101", with(words("goto"), [](PtzWords& w) { w.pan = 101, w.tilt = 5; }), std::nullopt},
      {"goto huge tilt", with(words("goto"), [](PtzWords& w) { w.pan = 1, w.tilt = UINT64_MAX; }), std::nullopt},
      {"goto with dir", with(words("goto"), [](PtzWords& w) { w.pan = 5, w.tilt = 5, w.dir = "up"; }),
       std::nullopt},
      {"goto with speed", with(words("goto"), [](PtzWords& w) { w.pan = 5, w.tilt = 5, w.speed = 5; }),
       std::nullopt},

      {"track off", with(words("track"), [](PtzWords& w) { w.on = false; }), PtzOp{PtzOp::Track{false}}},
      {"track without on", words("track"), std::nullopt},
      {"track with pan", with(words("track"), [](PtzWords& w) { w.on = true, w.pan = 1; }), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.w), c.want) << c.name;
}

TEST(PtzToCmd, ParamsPerOperation) {
  struct Case {
    PtzOp op;
    const char* json;
  };
  // Params are written with keys in alphabetical order, for example dir, op, speed. An absent
  // speed writes no key at all.
  const Case cases[] = {
      {{PtzOp::Status{}}, R"({"id":"c1","name":"ptz","params":{"op":"status"}})"},
      {{PtzOp::Zezo{}}, R"({"id":"c1","name":"ptz","params":{"op":"vadu"}})"},
      {{PtzOp::Move{PtzDir::Up, {}}}, R"({"id":"c1","name":"ptz","params":{"dir":"up","op":"move"}})"},
      {{PtzOp::Move{PtzDir::RightUp, 40}},
       R"({"id":"c1","name":"ptz","params":{"dir":"right_up","op":"move","speed":40}})"},
      {{PtzOp::Step{PtzDir::Down, 50}}, R"({"id":"c1","name":"ptz","params":{"dir":"down","op":"step","pct":50}})"},
      {{PtzOp::Goto{100, 0}}, R"({"id":"c1","name":"ptz","params":{"op":"goto","pan":100,"tilt":0}})"},
      {{PtzOp::Track{false}}, R"({"id":"c1","name":"ptz","params":{"on":false,"op":"track"}})"},
      {{PtzOp::Calibrate{}}, R"({"id":"c1","name":"ptz","params":{"op":"calibrate"}})"},
  };
  // Every encoded command is also read back, so to_cmd and from_cmd must stay inverses for each
  // operation listed.
  for (const auto& c : cases) {
    const Cmd cmd = to_cmd(c.op, "c1");
    EXPECT_EQ(halmo_proto::device_msg::to_json(cmd), c.json);
    EXPECT_EQ(from_cmd(cmd), c.op) << c.json;  // the camera reads back what was sent
  }
}

TEST(PtzFromCmd, NumbersKindsAndUnknownParams) {
  struct Case {
    const char* name;
    Metrics params;
    std::optional<PtzOp> want;
  };
  // Numbers may arrive as Int or Float. A whole float such as 10.0 reads as 10, but 10.5 is
  // refused. Text, bool and negative values, int or float, are refused for numeric fields. An
  // unknown key such as zoom refuses an otherwise valid goto.
  const Case cases[] = {
      {"whole float", {{"op", Value::Text("goto")}, {"pan", Value::Float(10.0)}, {"tilt", Value::Int(20)}},
       PtzOp{PtzOp::Goto{10, 20}}},
      {"fractional float", {{"op", Value::Text("goto")}, {"pan", Value::Float(10.5)}, {"tilt", Value::Int(20)}},
       std::nullopt},
      {"float at the bound",
       {{"op", Value::Text("goto")}, {"pan", Value::Float(1e6)}, {"tilt", Value::Int(20)}},
       std::nullopt},
      {"pan as text", {{"op", Value::Text("goto")}, {"pan", Value::Text("10")}, {"tilt", Value::Int(20)}},
       std::nullopt},
      {"pan as bool", {{"op", Value::Text("goto")}, {"pan", Value::Bool(true)}, {"tilt", Value::Int(20)}},
       std::nullopt},
      {"negative tilt", {{"op", Value::Text("goto")}, {"pan", Value::Int(10)}, {"tilt", Value::Int(-1)}},
       std::nullopt},
      {"negative float tilt",
       {{"op", Value::Text("goto")}, {"pan", Value::Int(10)}, {"tilt", Value::Float(-1.0)}},
       std::nullopt},
      {"unknown key",
       {{"op", Value::Text("goto")}, {"pan", Value::Int(10)}, {"tilt", Value::Int(20)}, {"zoom", Value::Int(1)}},
       std::nullopt},
      {"no op", {{"pan", Value::Int(10)}, {"tilt", Value::Int(20)}}, std::nullopt},
      {"op not text", {{"op", Value::Int(1)}}, std::nullopt},
      {"dir not text", {{"op", Value::Text("move")}, {"dir", Value::Int(1)}}, std::nullopt},
      {"on not bool", {{"op", Value::Text("track")}, {"on", Value::Int(1)}}, std::nullopt},
      {"empty params", {}, std::nullopt},
      {"speed float", {{"op", Value::Text("move")}, {"dir", Value::Text("up")}, {"speed", Value::Float(100.0)}},
       PtzOp{PtzOp::Move{PtzDir::Up, 100}}},
      {"words checked by parse", {{"op", Value::Text("stop")}, {"dir", Value::Text("up")}}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(from_cmd(Cmd{"x", "ptz", c.params}), c.want) << c.name;

  // The name is the dispatcher's business, not this reader's.
  EXPECT_EQ(from_cmd(Cmd{"x", "lens", {{"op", Value::Text("stop")}}}), PtzOp{PtzOp::Stop{}});
}

// Of the operations checked, only Status reports false; Stop, Track, Calibrate and Zezo all count
// as moving.
TEST(PtzMoves, AllButStatus) {
  EXPECT_FALSE(moves(PtzOp{PtzOp::Status{}}));
  EXPECT_TRUE(moves(PtzOp{PtzOp::Stop{}}));
  EXPECT_TRUE(moves(PtzOp{PtzOp::Track{false}}));
  EXPECT_TRUE(moves(PtzOp{PtzOp::Calibrate{}}));
  EXPECT_TRUE(moves(PtzOp{PtzOp::Zezo{}}));
}

// Each field is read on its own. A wrong type or out-of-range value, such as busy "yes", tilt 200,
// pan 30.0 or tilt -1, just leaves that field empty, and unknown keys are ignored. A missing or
// differently cased t, a non-object or truncated JSON refuses the whole event.
TEST(PtzState, ReadsFieldByField) {
  struct Case {
    const char* bytes;
    std::optional<PtzState> want;
  };
  // ref is kept up to 64 characters. ev64 reads with its ref intact, while ev65, one character
  // longer, reads with ref empty rather than being refused.
  const std::string ref64(64, 'r');
  const std::string ev64 = R"({"t":"ptz","ref":")" + ref64 + R"("})";
  const std::string ev65 = R"({"t":"ptz","ref":")" + ref64 + R"(r"})";
  const Case cases[] = {
      {R"({"t":"ptz","pan":30,"tilt":200,"busy":"yes","extra":1})", PtzState{{}, 30, {}, {}, {}, {}}},
      {R"({"t":"ptz"})", PtzState{}},
      {R"({"t":"ptz","pan":30.0,"tilt":-1})", PtzState{}},
      {R"({"t":"ptz","ref":"a","pan":0,"tilt":100,"busy":false,"track":true,"ready":true})",
       PtzState{"a", 0, 100, false, true, true}},
      {ev64.c_str(), PtzState{ref64, {}, {}, {}, {}, {}}},
      {ev65.c_str(), PtzState{}},
      {R"({"t":"PTZ","pan":30})", std::nullopt},
      {R"({"pan":30})", std::nullopt},
      {R"([{"t":"ptz"}])", std::nullopt},
      {R"({"t":"ptz")", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(from_event(c.bytes), c.want) << c.bytes;
}

// to_json writes keys alphabetically and omits every unset field, so an empty state is just the t
// key. The quote inside ref is escaped, and reading the text back gives the same state.
TEST(PtzState, WritesKeysInOrder) {
  EXPECT_EQ(to_json(PtzState{{}, 30, {}, false, {}, {}}), R"({"busy":false,"pan":30,"t":"ptz"})");
  EXPECT_EQ(to_json(PtzState{}), R"({"t":"ptz"})");
  const PtzState full{"r\"1", 0, 100, true, false, true};
  const std::string text = to_json(full);
  EXPECT_EQ(text, R"({"busy":true,"pan":0,"ready":true,"ref":"r\"1","t":"ptz","tilt":100,"track":false})");
  EXPECT_EQ(from_event(text), full);
}

}  // namespace
