/*
 * Tests lens control. LensOp is built from an op word and an optional zoom factor in hundredths,
 * converted to and from a lens Cmd. LensState is read from lens events, with bad fields dropped,
 * and written back as JSON. Only the zoom operation takes x100, bounded to 100..2000.
 */
#include "halmo_proto/lens.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using halmo_proto::device_msg::Cmd;
using halmo_proto::lens::LensOp;
using halmo_proto::lens::LensState;
namespace device_msg = halmo_proto::device_msg;
namespace json = halmo_proto::json;

// A command whose params are the members of a JSON object (5 an Int, 5.0 a Float).
Cmd cmd_with(const char* params) {
  auto j = json::parse(params);
  EXPECT_TRUE(j && j->is_object()) << params;
  return Cmd{"c1", "lens", j ? device_msg::values_from(*j) : device_msg::Metrics{}};
}

// x100 is taken as 64-bit, so 65636, which would truncate to 100 in 16 bits, is refused. Zoom
// requires x100, every other op refuses it, and op words must match exactly.
TEST(LensOp, ParseTakesZoomFactorOnlyForZoomWithinBounds) {
  struct Case {
    const char* op;
    std::optional<std::uint64_t> x100;
    std::optional<LensOp> want;
  };
  const Case cases[] = {
      {"status", std::nullopt, LensOp{LensOp::Status{}}},
      {"zoom_in", std::nullopt, LensOp{LensOp::ZoomIn{}}},
      {"zoom_out", std::nullopt, LensOp{LensOp::ZoomOut{}}},
      {"focus", std::nullopt, LensOp{LensOp::Focus{}}},
      {"calibrate", std::nullopt, LensOp{LensOp::Calibrate{}}},
      {"zoom", 100, LensOp{LensOp::Zoom{100}}},
      {"zoom", 2000, LensOp{LensOp::Zoom{2000}}},
      {"zoom", 99, std::nullopt},
      {"zoom", 2001, std::nullopt},
      {"zoom", 65636, std::nullopt},  // 100 once cut to 16 bits
      {"zoom", std::nullopt, std::nullopt},
      {"focus", 150, std::nullopt},
      {"status", 100, std::nullopt},
      {"Zoom", 350, std::nullopt},
      {"zoomin", std::nullopt, std::nullopt},
      {" focus", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LensOp::parse(c.op, c.x100), c.want) << c.op << " " << c.x100.value_or(0);
  }
}

// 5 plain ops plus the 1901 zoom values 100..2000 give 1906 round trips through to_cmd and
// from_cmd.
TEST(LensOp, EveryValidOperationSurvivesTheCommand) {
  std::vector<LensOp> ops{LensOp{LensOp::Status{}}, LensOp{LensOp::ZoomIn{}}, LensOp{LensOp::ZoomOut{}},
                          LensOp{LensOp::Focus{}}, LensOp{LensOp::Calibrate{}}};
  for (std::uint16_t x = 100; x <= 2000; ++x) ops.push_back(LensOp{LensOp::Zoom{x}});
  for (const LensOp& op : ops) {
    const Cmd cmd = op.to_cmd("id-7");
    EXPECT_EQ(cmd.id, "id-7");
    EXPECT_EQ(cmd.name, "lens");
    EXPECT_EQ(LensOp::from_cmd(cmd), op) << device_msg::to_json(cmd);
  }
}

TEST(LensOp, CommandCarriesOnlyTheOperationsParams) {
  EXPECT_EQ(device_msg::to_json(LensOp{LensOp::Zoom{350}}.to_cmd("a")),
            R"({"id":"a","name":"lens","params":{"op":"zoom","x100":350}})");
  EXPECT_EQ(device_msg::to_json(LensOp{LensOp::ZoomIn{}}.to_cmd("a")),
            R"({"id":"a","name":"lens","params":{"op":"zoom_in"}})");
}

// A whole float such as 350.0 is read as 350. A fraction, a string, a negative or out-of-bound
// value, an unknown key, or a missing or non-string op makes from_cmd return nothing.
TEST(LensOp, FromCmdRefusesWhatTheCameraCannotRead) {
  struct Case {
    const char* params;
    std::optional<LensOp> want;
  };
  const Case cases[] = {
      {R"({"op":"zoom","x100":350.0})", LensOp{LensOp::Zoom{350}}},
      {R"({"op":"zoom","x100":350.5})", std::nullopt},
      {R"({"op":"zoom","x100":"350"})", std::nullopt},
      {R"({"op":"zoom","x100":-100})", std::nullopt},
      {R"({"op":"zoom","x100":1e6})", std::nullopt},  // whole but beyond the Float bound
      {R"({"op":"zoom","x100":350,"speed":1})", std::nullopt},
      {R"({"op":"focus","extra":true})", std::nullopt},
      {R"({"x100":350})", std::nullopt},
      {R"({"op":5})", std::nullopt},
      {R"({})", std::nullopt},
      {R"({"op":"calibrate"})", LensOp{LensOp::Calibrate{}}},
  };
  for (const auto& c : cases) EXPECT_EQ(LensOp::from_cmd(cmd_with(c.params)), c.want) << c.params;

  // The name is the caller's business.
  Cmd other = cmd_with(R"({"op":"status"})");
  other.name = "ptz";
  EXPECT_EQ(LensOp::from_cmd(other), LensOp{LensOp::Status{}});
}

// The event must be an object whose t is exactly "lens"; otherwise from_event fails. Bad fields
// only become absent. Here zoom 0, zoom_min 4001 and busy "no" drop out while zoom_max 4000 is
// kept. Unlike in commands, zoom_max 2000.0 is refused here because it is a float.
TEST(LensState, BadFieldsAreOnlyAbsent) {
  auto s = LensState::from_event(R"({"t":"lens","zoom":0,"zoom_max":4000,"zoom_min":4001,"busy":"no","x":1})");
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, (LensState{std::nullopt, std::nullopt, std::nullopt, 4000, std::nullopt, std::nullopt}));

  s = LensState::from_event(R"({"t":"lens","zoom":350,"zoom_min":100,"zoom_max":2000.0,"ready":true,"ref":"r1"})");
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, (LensState{"r1", 350, 100, std::nullopt, std::nullopt, true}));

  EXPECT_EQ(LensState::from_event(R"({"t":"lens"})"), LensState{});
  EXPECT_FALSE(LensState::from_event(R"({"t":"LENS","zoom":5})"));
  EXPECT_FALSE(LensState::from_event(R"({"zoom":5})"));
  EXPECT_FALSE(LensState::from_event(R"([{"t":"lens"}])"));
}

// Keys are written in byte order and absent fields are omitted, so an empty state writes only t.
TEST(LensState, WritesKeysInByteOrderAndReadsBack) {
  const LensState full{"r", 350, 100, 2000, false, true};
  const std::string text = full.to_json();
  EXPECT_EQ(text, R"({"busy":false,"ready":true,"ref":"r","t":"lens","zoom":350,"zoom_max":2000,"zoom_min":100})");
  EXPECT_EQ(LensState::from_event(text), full);
  EXPECT_EQ(LensState{}.to_json(), R"({"t":"lens"})");
}

}  // namespace
