/*
 * Tests the lamp control types. LampOp is an operation read from an op word or from device command
 * params and written back out as a lamp Cmd. LampReq is a request body whose op() yields a LampOp.
 * LampState is a lamp event that to_rest turns into the LampStatus view. ManualLamp tracks on/off,
 * level, mode and a millisecond off deadline, and builds a LampState with report. snap_level and
 * secs_ok are the bounds checks used throughout.
 */
#include "halmo_proto/lamp.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using halmo_proto::device_msg::Cmd;
using namespace halmo_proto::lamp;
namespace device_msg = halmo_proto::device_msg;
namespace json = halmo_proto::json;

// Builds a lamp command from a JSON object. If parsing fails the test is marked failed and the
// params are empty, so from_cmd sees no op. JSON 50 reaches the params as an integer and 50.0 as a
// float.
Cmd cmd_with(const char* params) {
  auto j = json::parse(params);
  EXPECT_TRUE(j && j->is_object()) << params;
  return Cmd{"c1", "lamp", j ? device_msg::values_from(*j) : device_msg::Metrics{}};
}

// Shorthand for an On operation whose seconds, level and mode may each be absent.
LampOp on_op(std::optional<std::uint32_t> secs, std::optional<std::uint8_t> level, std::optional<LampMode> mode) {
  return LampOp{LampOp::On{secs, level, mode}};
}

// On accepts a level of 10..100, which is not snapped, seconds of 1..3600, and the lowercase modes
// only. Off and Status take no parts at all. The inputs are 64-bit, so a value that would land in
// range after truncation (266 to 10 in 8 bits, 4294967297 to 1 in 32 bits) is refused instead. Op
// words must match exactly in case.
TEST(LampOp, ParseChecksEachPartAtItsBounds) {
  using U = std::optional<std::uint64_t>;
  using W = std::optional<std::string_view>;
  struct Case {
    const char* op;
    U level;
    U secs;
    W mode;
    std::optional<LampOp> want;
  };
  const Case cases[] = {
      {"status", U{}, U{}, W{}, LampOp{LampOp::Status{}}},
      {"off", U{}, U{}, W{}, LampOp{LampOp::Off{}}},
      {"on", U{}, U{}, W{}, on_op(std::nullopt, std::nullopt, std::nullopt)},
      {"on", 10, U{}, W{}, on_op(std::nullopt, 10, std::nullopt)},
      {"on", 100, U{}, W{}, on_op(std::nullopt, 100, std::nullopt)},
      {"on", 55, U{}, W{}, on_op(std::nullopt, 55, std::nullopt)},  // not snapped
      {"on", 9, U{}, W{}, std::nullopt},
      {"on", 5, U{}, W{}, std::nullopt},
      {"on", 101, U{}, W{}, std::nullopt},
      {"on", 266, U{}, W{}, std::nullopt},  // 10 once cut to 8 bits
      {"on", U{}, 1, W{}, on_op(1, std::nullopt, std::nullopt)},
      {"on", U{}, 3600, W{}, on_op(3600, std::nullopt, std::nullopt)},
      {"on", U{}, 0, W{}, std::nullopt},
      {"on", U{}, 3601, W{}, std::nullopt},
      {"on", U{}, 4294967297, W{}, std::nullopt},  // 1 once cut to 32 bits
      {"on", U{}, U{}, "blink", on_op(std::nullopt, std::nullopt, LampMode::Blink)},
      {"on", U{}, U{}, "Blink", std::nullopt},
      {"on", U{}, U{}, "flash", std::nullopt},
      {"off", U{}, 10, W{}, std::nullopt},
      {"off", 50, U{}, W{}, std::nullopt},
      {"status", U{}, U{}, "steady", std::nullopt},
      {"ON", U{}, U{}, W{}, std::nullopt},
      {"toggle", U{}, U{}, W{}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LampOp::parse(c.op, c.level, c.secs, c.mode), c.want)
        << c.op << " level " << c.level.value_or(0) << " secs " << c.secs.value_or(0);
  }
}

// The exhaustive round trip covers Status and Off, plus 6 second choices × 92 level choices
// (absent or 10..100) × 3 mode choices = 1656 On operations, 1658 in all, each surviving to_cmd
// and from_cmd unchanged.
TEST(LampOp, EveryValidOperationSurvivesTheCommand) {
  std::vector<LampOp> ops{LampOp{LampOp::Status{}}, LampOp{LampOp::Off{}}};
  const std::optional<std::uint32_t> secs[] = {std::nullopt, 1, 2, 300, 3599, 3600};
  const std::optional<LampMode> modes[] = {std::nullopt, LampMode::Steady, LampMode::Blink};
  std::vector<std::optional<std::uint8_t>> levels{std::nullopt};
  for (int l = 10; l <= 100; ++l) levels.emplace_back(static_cast<std::uint8_t>(l));
  for (const auto& s : secs)
    for (const auto& l : levels)
      for (const auto& m : modes) ops.push_back(on_op(s, l, m));
  for (const LampOp& op : ops) {
    const Cmd cmd = op.to_cmd("l-1");
    ASSERT_EQ(cmd.name, "lamp");
    ASSERT_EQ(cmd.id, "l-1");
    ASSERT_EQ(LampOp::from_cmd(cmd), op) << device_msg::to_json(cmd);
  }
  // The params keys are written in byte order (level, mode, op, secs), and absent parts are left
  // out.
  EXPECT_EQ(device_msg::to_json(on_op(600, 50, LampMode::Blink).to_cmd("x")),
            R"({"id":"x","name":"lamp","params":{"level":50,"mode":"blink","op":"on","secs":600}})");
  EXPECT_EQ(device_msg::to_json(LampOp{LampOp::Off{}}.to_cmd("x")), R"({"id":"x","name":"lamp","params":{"op":"off"}})");
}

// A whole-valued float is accepted as an integer (600.0), but a fraction, a string, a negative
// value, a value past the bound, an unknown key or a missing op makes from_cmd return nothing. 1e9
// is whole but still refused.
TEST(LampOp, FromCmdRefusesWhatTheCameraCannotRead) {
  struct Case {
    const char* params;
    std::optional<LampOp> want;
  };
  const Case cases[] = {
      {R"({"op":"on","secs":600.0})", on_op(600, std::nullopt, std::nullopt)},
      {R"({"op":"on","secs":600.5})", std::nullopt},
      {R"({"op":"on","secs":"600"})", std::nullopt},
      {R"({"op":"on","secs":600,"color":"red"})", std::nullopt},
      {R"({"op":"on","level":-10})", std::nullopt},
      {R"({"op":"on","level":1e9})", std::nullopt},  // whole but beyond the Float bound
      {R"({"op":"on","mode":true})", std::nullopt},
      {R"({"op":"on","level":50.0,"mode":"steady"})", on_op(std::nullopt, 50, LampMode::Steady)},
      {R"({"level":50})", std::nullopt},
      {R"({})", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(LampOp::from_cmd(cmd_with(c.params)), c.want) << c.params;
}

// The body requires a boolean on and ignores unknown keys; a null secs counts as absent. A body
// can parse yet yield no operation: a level of 5 passes the body's range but fails op(), and off
// with secs is refused by op().
TEST(LampReq, BodyAndOperation) {
  struct Case {
    const char* json;
    std::optional<LampOp> want;
  };
  const Case cases[] = {
      {R"({"on":false})", LampOp{LampOp::Off{}}},
      {R"({"on":false,"secs":30})", std::nullopt},
      {R"({"on":true})", on_op(std::nullopt, std::nullopt, std::nullopt)},
      {R"({"on":true,"level":70,"secs":null,"mode":"blink","x":1})", on_op(std::nullopt, 70, LampMode::Blink)},
      {R"({"on":true,"level":5})", std::nullopt},  // a body, but no operation
  };
  for (const auto& c : cases) {
    const auto req = LampReq::parse(c.json);
    ASSERT_TRUE(req) << c.json;
    EXPECT_EQ(req->op(), c.want) << c.json;
  }
  for (const char* bad : {R"({})", R"({"on":null})", R"({"on":1})", R"({"on":true,"level":256})",
                          R"({"on":true,"secs":-1})", R"({"on":true,"mode":"Blink"})",
                          R"({"on":true,"on":false})", R"({"on":true,"level":50.0})"}) {
    // The body is stricter than a command. Duplicate keys are refused, level must be an integer
    // (50.0 fails), level must be at most 255, and secs cannot be negative.
    EXPECT_FALSE(LampReq::parse(bad)) << bad;
  }
  const LampReq req{true, 50, 600, LampMode::Steady};
  // The body is written in the fixed order on, level, secs, mode, not in byte order. A default
  // request writes only on:false.
  EXPECT_EQ(req.to_json(), R"({"on":true,"level":50,"secs":600,"mode":"steady"})");
  EXPECT_EQ(LampReq::parse(req.to_json()), req);
  EXPECT_EQ(LampReq{}.to_json(), R"({"on":false})");
}

// snap_level rounds to the nearest ten with halves going up (15 to 20, 55 to 60) and clamps to
// 10..100. The loop checks all 256 inputs. secs_ok tests the full 64-bit value against 1..3600, so
// 2^32|1 fails rather than wrapping to 1.
TEST(SnapLevel, NearestTenWithinRange) {
  const std::pair<std::uint8_t, std::uint8_t> cases[] = {{0, 10},  {14, 10}, {15, 20},  {54, 50},
                                                         {55, 60}, {95, 100}, {100, 100}, {255, 100}};
  for (const auto& [in, out] : cases) EXPECT_EQ(snap_level(in), out) << int(in);
  for (int l = 0; l <= 255; ++l) {
    const auto s = snap_level(static_cast<std::uint8_t>(l));
    EXPECT_TRUE(s >= 10 && s <= 100 && s % 10 == 0) << l;
  }
  EXPECT_FALSE(secs_ok(0));
  EXPECT_TRUE(secs_ok(1));
  EXPECT_TRUE(secs_ok(3600));
  EXPECT_FALSE(secs_ok(3601));
  EXPECT_FALSE(secs_ok(std::uint64_t{1} << 32 | 1));
}

// from_event checks each field on its own: a field that is out of range or of the wrong type
// becomes absent while the event still parses. In the first event secs 0, level 5 and blink 1 drop
// out. In the second, secs 3601, level 101, left 3601 and mode BLINK all drop out, leaving only
// ref. to_json writes sorted keys with "t":"lamp" and clamps level to 100 and secs and left to
// 3600.
TEST(LampState, ReadsFieldByFieldAndWritesCapped) {
  auto s = LampState::from_event(R"({"t":"lamp","secs":0,"level":5,"left":0,"on":true,"mode":"blink","blink":1})");
  ASSERT_TRUE(s);
  LampState want;
  want.left = 0;
  want.on = true;
  want.mode = LampMode::Blink;
  EXPECT_EQ(*s, want);

  s = LampState::from_event(R"({"t":"lamp","secs":3601,"level":101,"left":3601,"mode":"BLINK","ref":"k"})");
  ASSERT_TRUE(s);
  want = LampState{};
  want.ref = "k";
  EXPECT_EQ(*s, want);

  const LampState full{"r", true, 60, 300, 12, LampMode::Steady, false};
  EXPECT_EQ(full.to_json(), R"({"blink":false,"left":12,"level":60,"mode":"steady","on":true,"ref":"r","secs":300,"t":"lamp"})");
  EXPECT_EQ(LampState::from_event(full.to_json()), full);

  LampState over;
  over.level = 200;
  over.secs = 99999;
  over.left = 4000;
  EXPECT_EQ(over.to_json(), R"({"left":3600,"level":100,"secs":3600,"t":"lamp"})");
}

// to_rest fills absent values with level 60, secs 300, Steady and blink false. left, mode and
// blink are taken only while on, so an off lamp with Blink set still reports Steady and no left.
TEST(LampState, RestViewDefaultsAndOnlyWhileOn) {
  LampState off;
  off.on = false;
  off.left = 30;
  off.mode = LampMode::Blink;
  EXPECT_EQ(off.to_rest(), (LampStatus{false, 60, 300, std::nullopt, LampMode::Steady, false}));
  EXPECT_EQ(LampState{}.to_rest(), (LampStatus{false, 60, 300, std::nullopt, LampMode::Steady, false}));

  const LampState lit{std::nullopt, true, 80, 120, 30, LampMode::Blink, true};
  const LampStatus status = lit.to_rest();
  EXPECT_EQ(status, (LampStatus{true, 80, 120, 30, LampMode::Blink, true}));
  // LampStatus writes the fixed order on, level, secs, left, mode, blink and omits left when it is
  // absent.
  EXPECT_EQ(status.to_json(), R"({"on":true,"level":80,"secs":120,"left":30,"mode":"blink","blink":true})");
  EXPECT_EQ(LampStatus::parse(status.to_json()), status);
  EXPECT_EQ(off.to_rest().to_json(), R"({"on":false,"level":60,"secs":300,"mode":"steady","blink":false})");
}

// on, level and secs are required; unknown keys are ignored and a null left means absent. A null
// mode, a duplicate key, a level above 255, secs beyond 32 bits or a negative left each fail the
// whole parse.
TEST(LampStatus, RequiredFieldsAndDefaults) {
  EXPECT_EQ(LampStatus::parse(R"({"on":true,"level":50,"secs":10,"x":[]})"),
            (LampStatus{true, 50, 10, std::nullopt, LampMode::Steady, false}));
  EXPECT_EQ(LampStatus::parse(R"({"on":true,"level":50,"secs":10,"left":null})"),
            (LampStatus{true, 50, 10, std::nullopt, LampMode::Steady, false}));
  for (const char* bad : {R"({"level":50,"secs":10})", R"({"on":true,"secs":10})", R"({"on":true,"level":50})",
                          R"({"on":true,"level":256,"secs":10})", R"({"on":true,"level":50,"secs":4294967296})",
                          R"({"on":true,"level":50,"secs":10,"left":-1})",
                          R"({"on":true,"level":50,"secs":10,"mode":"flash"})",
                          R"({"on":true,"level":50,"secs":10,"mode":null})",
                          R"({"on":true,"level":50,"secs":10,"blink":"no"})",
                          R"({"on":true,"level":50,"level":60,"secs":10})"}) {
    EXPECT_FALSE(LampStatus::parse(bad)) << bad;
  }
}

// turned_on snaps the level (55 to 60), clamps the given seconds to 1..3600, stores them and sets
// off_at = now + secs·1000. An absent mode becomes Steady. When the lamp is already on and no
// seconds are given, the deadline and mode are kept and only the level changes.
TEST(ManualLamp, TurnedOnStartsOrKeepsTheTimer) {
  const std::uint64_t t0 = 1'700'000'000'000;
  ManualLamp lamp;
  EXPECT_FALSE(lamp.due(t0));
  EXPECT_EQ(lamp.left(t0), std::nullopt);
  EXPECT_EQ(lamp.off_at_ms(), std::nullopt);

  lamp.turned_on(55, 0u, std::nullopt, t0);
  EXPECT_EQ(lamp.secs, 1u);
  EXPECT_EQ(lamp.off_at, t0 + 1000);
  EXPECT_EQ(lamp.level, 60);
  EXPECT_EQ(lamp.mode, LampMode::Steady);

  lamp.turned_on(50, 7200u, LampMode::Blink, t0);
  EXPECT_EQ(lamp.secs, 3600u);
  EXPECT_EQ(lamp.off_at, t0 + 3'600'000);

  // A repeated switch-on without seconds keeps the running timer and the mode.
  lamp.turned_on(30, std::nullopt, std::nullopt, t0 + 5000);
  EXPECT_EQ(lamp.off_at, t0 + 3'600'000);
  EXPECT_EQ(lamp.mode, LampMode::Blink);
  EXPECT_EQ(lamp.level, 30);

  // From off, a switch-on without seconds uses the stored ones and is steady.
  ManualLamp fresh;
  fresh.mode = LampMode::Blink;
  fresh.turned_on(100, std::nullopt, std::nullopt, t0);
  // Default stored seconds are 300, so the deadline is t0 + 300 000 ms.
  EXPECT_EQ(fresh.off_at, t0 + 300'000);
  EXPECT_EQ(fresh.mode, LampMode::Steady);
}

// left rounds up to whole seconds: after 999 ms, 9001 ms remain, which gives 10; after 9001 ms,
// 999 ms remain, which gives 1. due turns true exactly at the deadline.
TEST(ManualLamp, LeftRoundsUpAndDueAtTheEnd) {
  const std::uint64_t t0 = 1'700'000'000'000;
  ManualLamp lamp;
  lamp.turned_on(60, 10u, std::nullopt, t0);
  struct Case {
    std::uint64_t after_ms;
    std::uint32_t left;
    bool due;
  };
  const Case cases[] = {{0, 10, false}, {1, 10, false}, {999, 10, false}, {1000, 9, false},
                        {9001, 1, false}, {9999, 1, false}, {10000, 0, true}, {50000, 0, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(lamp.left(t0 + c.after_ms), c.left) << c.after_ms;
    EXPECT_EQ(lamp.due(t0 + c.after_ms), c.due) << c.after_ms;
  }
  EXPECT_EQ(lamp.off_at_ms(), t0 + 10000);

  // A switch-on at the far end of time saturates instead of wrapping to "due".
  ManualLamp late;
  const std::uint64_t end = std::numeric_limits<std::uint64_t>::max() - 10;
  late.turned_on(60, 3600u, std::nullopt, end);
  EXPECT_FALSE(late.due(end));
  // end + 3 600 000 ms would overflow. The deadline holds at the maximum instead, leaving 10 ms,
  // which rounds up to 1 second and is not yet due.
  EXPECT_EQ(late.left(end), 1u);
}

TEST(ManualLamp, SyncFollowsAStateKnownFromElsewhere) {
  const std::uint64_t t0 = 1'000'000;
  ManualLamp lamp;
  // set_secs clamps to 1..3600, so 0 becomes 1 and 9000 becomes 3600.
  lamp.set_secs(0);
  EXPECT_EQ(lamp.secs, 1u);
  lamp.set_secs(9000);
  EXPECT_EQ(lamp.secs, 3600u);
  lamp.set_secs(120);

  // sync snaps the level (44 to 40) and clamps the given seconds for the deadline (7200 to 3600)
  // without storing them. Absent seconds use the stored 120, and an absent level keeps 40.
  lamp.sync(true, 44, 7200u, LampMode::Blink, t0);
  EXPECT_TRUE(lamp.on);
  EXPECT_EQ(lamp.level, 40);
  EXPECT_EQ(lamp.mode, LampMode::Blink);
  EXPECT_EQ(lamp.off_at, t0 + 3'600'000);
  EXPECT_EQ(lamp.secs, 120u);  // given seconds are not stored

  lamp.sync(true, std::nullopt, std::nullopt, LampMode::Steady, t0 + 1);
  EXPECT_EQ(lamp.off_at, t0 + 1 + 120'000);
  EXPECT_EQ(lamp.level, 40);

  // Given seconds of 0 leave the lamp due at once, unlike set_secs, which raises 0 to 1.
  lamp.sync(true, std::nullopt, 0u, LampMode::Steady, t0);
  EXPECT_TRUE(lamp.due(t0));

  // Syncing to off clears the deadline and resets the mode to Steady, ignores the given level and
  // seconds, and keeps the stored ones.
  lamp.sync(false, 90, 50u, LampMode::Blink, t0);
  EXPECT_FALSE(lamp.on);
  EXPECT_EQ(lamp.mode, LampMode::Steady);
  EXPECT_EQ(lamp.off_at, std::nullopt);
  EXPECT_EQ(lamp.level, 40);
  EXPECT_EQ(lamp.secs, 120u);
  EXPECT_EQ(lamp.left(t0), std::nullopt);
  EXPECT_FALSE(lamp.due(t0 + 10'000'000));
}

// The cases show the precedence of level_for. A given level wins, snapped (77 to 80). Otherwise a
// stored level set to 90 wins over the second argument. With neither, the second argument is
// snapped (33 to 30), and 0 or none gives 60.
TEST(ManualLamp, LevelForAndReport) {
  ManualLamp lamp;
  EXPECT_EQ(lamp.level_for(std::nullopt, std::nullopt), 60);
  EXPECT_EQ(lamp.level_for(std::nullopt, 0), 60);
  EXPECT_EQ(lamp.level_for(std::nullopt, 33), 30);
  EXPECT_EQ(lamp.level_for(77, 33), 80);
  lamp.level = 90;
  EXPECT_EQ(lamp.level_for(std::nullopt, 33), 90);

  const std::uint64_t t0 = 5'000'000;
  lamp.turned_on(70, 30u, LampMode::Blink, t0);
  // 29 500 ms remain, which rounds up to a left of 30. While off, report gives no left, Steady
  // mode and blink false.
  EXPECT_EQ(lamp.report("ev-1", 20, true, t0 + 500),
            (LampState{"ev-1", true, 70, 30, 30, LampMode::Blink, true}));
  lamp.sync(false, std::nullopt, std::nullopt, LampMode::Steady, t0);
  EXPECT_EQ(lamp.report("ev-2", 20, false, t0),
            (LampState{"ev-2", false, 70, 30, std::nullopt, LampMode::Steady, false}));
}

}  // namespace
