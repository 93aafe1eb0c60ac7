/*
 * Tests the img types that carry camera picture settings between server, device command and camera
 * control program. ImgSet sits in the middle: an ImgPatch turns into one through to_set, and it
 * travels as an img_set Cmd and back through from_cmd. It also becomes script arguments. ImgView
 * and ImgPatch are strict JSON bodies. ImgState is read leniently, field by field, from events and
 * from control program output. From the cases, ImgSet's fields run flip, bright, contrast, sat,
 * sharp, reset. ImgState's run ref, flip, bright, contrast, sat, sharp.
 */
#include "halmo_proto/img.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using halmo_proto::device_msg::Cmd;
using namespace halmo_proto::img;
namespace device_msg = halmo_proto::device_msg;
namespace json = halmo_proto::json;

// Parses the params text and wraps its values in an img_set command with id "c1". If the text does
// not parse, the failure is flagged and an empty Metrics is used, so from_cmd still runs and sees
// no params.
Cmd cmd_with(const char* params) {
  auto j = json::parse(params);
  EXPECT_TRUE(j && j->is_object()) << params;
  return Cmd{"c1", "img_set", j ? device_msg::values_from(*j) : device_msg::Metrics{}};
}

// parse_flip takes only the four lowercase words exactly. Case, order, padding and other words are
// refused. flip_from_json takes JSON text and refuses a number.
TEST(Flip, ExactWordsOnly) {
  EXPECT_EQ(parse_flip("off"), Flip::Off);
  EXPECT_EQ(parse_flip("hv"), Flip::Hv);
  EXPECT_EQ(parse_flip("h"), Flip::H);
  EXPECT_EQ(parse_flip("v"), Flip::V);
  for (const char* bad : {"HV", "vh", "H", " h", "", "none"}) EXPECT_EQ(parse_flip(bad), std::nullopt) << bad;

  EXPECT_EQ(flip_to_json(Flip::Hv), R"("hv")");
  EXPECT_EQ(flip_from_json(R"("v")"), Flip::V);
  EXPECT_EQ(flip_from_json(R"("V")"), std::nullopt);
  EXPECT_EQ(flip_from_json("1"), std::nullopt);
}

TEST(ImgSet, FromCmdReadsLevelsFlipAndReset) {
  struct Case {
    const char* params;
    std::optional<ImgSet> want;
  };
  // In a command every level must be a whole number from 0 to 255. 12.0 counts as 12, but 12.5,
  // 256, -1 and the string "12" do not. Any unknown key such as hue or op refuses the whole
  // command. So does "reset":false, even beside a valid level, and so do empty params.
  const Case cases[] = {
      {R"({"bright":255})", ImgSet{std::nullopt, 255, std::nullopt, std::nullopt, std::nullopt, false}},
      {R"({"bright":0})", ImgSet{std::nullopt, 0, std::nullopt, std::nullopt, std::nullopt, false}},
      {R"({"bright":12.0})", ImgSet{std::nullopt, 12, std::nullopt, std::nullopt, std::nullopt, false}},
      {R"({"bright":256})", std::nullopt},
      {R"({"bright":-1})", std::nullopt},
      {R"({"bright":12.5})", std::nullopt},
      {R"({"bright":"12"})", std::nullopt},
      {R"({"reset":true})", ImgSet{std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true}},
      {R"({"reset":false})", std::nullopt},
      {R"({"reset":false,"bright":10})", std::nullopt},
      {R"({"flip":"hv","sat":3})", ImgSet{Flip::Hv, std::nullopt, std::nullopt, 3, std::nullopt, false}},
      {R"({"flip":"hv","sat":3,"hue":1})", std::nullopt},
      {R"({"flip":"hv","sat":3,"op":"set"})", std::nullopt},
      {R"({"flip":1})", std::nullopt},
      {R"({"flip":"HV"})", std::nullopt},
      {R"({"contrast":1,"sharp":2})", ImgSet{std::nullopt, std::nullopt, 1, std::nullopt, 2, false}},
      {R"({})", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ImgSet::from_cmd(cmd_with(c.params)), c.want) << c.params;
}

// Every flip (or none), each level absent or at a bound or inside, with and
// without reset: whatever the server sends, the camera reads the same change.
TEST(ImgSet, EveryValidChangeSurvivesTheCommand) {
  // Levels sit at both bounds, one step inside each and at a middle value.
  const std::optional<Flip> flips[] = {std::nullopt, Flip::Off, Flip::Hv, Flip::H, Flip::V};
  const std::optional<std::uint8_t> levels[] = {std::nullopt, 0, 1, 128, 254, 255};
  int checked = 0;
  for (const auto& flip : flips) {
    for (const auto& a : levels) {
      for (const auto& b : levels) {
        for (const auto& c : levels) {
          for (const auto& d : levels) {
            for (bool reset : {false, true}) {
              const ImgSet set{flip, a, b, c, d, reset};
              // The empty set (no flip, no level, no reset) is the one combination skipped, since
              // from_cmd refuses empty params.
              if (set.is_empty()) continue;
              const Cmd cmd = set.to_cmd("i-1");
              ASSERT_EQ(cmd.name, "img_set");
              ASSERT_EQ(ImgSet::from_cmd(cmd), set) << device_msg::to_json(cmd);
              ++checked;
            }
          }
        }
      }
    }
  }
  // 5 flips × 6⁴ level choices × 2 resets = 12960 combinations, minus the single empty one, leaves
  // 12959.
  EXPECT_GT(checked, 10000);
  // Params are written with keys in byte order (contrast, flip, reset, sharp), not in field order.
  EXPECT_EQ(device_msg::to_json(ImgSet{Flip::H, std::nullopt, 0, std::nullopt, 7, true}.to_cmd("x")),
            R"({"id":"x","name":"img_set","params":{"contrast":0,"flip":"h","reset":true,"sharp":7}})");
  // Without a reset there is no "reset" param at all.
  EXPECT_EQ(device_msg::to_json(ImgSet{std::nullopt, 5, std::nullopt, std::nullopt, std::nullopt, false}.to_cmd("x")),
            R"({"id":"x","name":"img_set","params":{"bright":5}})");
}

TEST(ImgSet, ScriptArgsInFixedOrder) {
  using Args = std::vector<std::string>;
  // Arguments follow field order flip, bright, contrast, sat, sharp, then reset. Reset is written
  // as reset=1, and absent fields give no argument at all.
  EXPECT_EQ((ImgSet{Flip::H, std::nullopt, std::nullopt, std::nullopt, 7, true}.script_args()),
            (Args{"flip=h", "sharp=7", "reset=1"}));
  EXPECT_EQ((ImgSet{Flip::Hv, 0, 20, 30, 255, false}.script_args()),
            (Args{"flip=hv", "bright=0", "contrast=20", "sat=30", "sharp=255"}));
  EXPECT_EQ((ImgSet{std::nullopt, std::nullopt, std::nullopt, 9, std::nullopt, false}.script_args()), Args{"sat=9"});
  EXPECT_EQ(ImgSet{}.script_args(), Args{});
  EXPECT_TRUE(ImgSet{}.is_empty());
}

TEST(ImgPatch, ToSetNeedsSomethingToDo) {
  struct Case {
    const char* json;
    std::optional<ImgSet> want;
  };
  // to_set gives nothing when the patch would change nothing. "reset":false alone, or no keys,
  // yields no set. A flip of "off" is still a change and keeps reset false.
  const Case cases[] = {
      {R"({"reset":false})", std::nullopt},
      {R"({})", std::nullopt},
      {R"({"contrast":0})", ImgSet{std::nullopt, std::nullopt, 0, std::nullopt, std::nullopt, false}},
      {R"({"reset":true})", ImgSet{std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true}},
      {R"({"flip":"off","reset":false})", ImgSet{Flip::Off, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false}},
  };
  for (const auto& c : cases) {
    const auto patch = ImgPatch::parse(c.json);
    ASSERT_TRUE(patch) << c.json;
    EXPECT_EQ(patch->to_set(), c.want) << c.json;
  }
}

TEST(ImgBodies, ReadStrictlyWithNullAsAbsent) {
  struct Case {
    const char* json;
    bool patch_ok;
    bool view_ok;
  };
  // Both bodies treat null as absent and ignore unknown keys. Both refuse a wrong-case flip,
  // levels outside 0 to 255, 10.0, a quoted number, a repeated key and a non-object. Unlike a
  // command, 10.0 is refused here.
  const Case cases[] = {
      {R"({"flip":"h","bright":0,"contrast":255,"sat":null,"sharp":9,"reset":true})", true, true},
      {R"({"flip":null,"bright":null,"extra":[1]})", true, true},
      {R"({"flip":"H"})", false, false},
      {R"({"bright":256})", false, false},
      {R"({"bright":-1})", false, false},
      {R"({"bright":10.0})", false, false},
      {R"({"bright":"10"})", false, false},
      {R"({"reset":"yes"})", false, true},  // a view has no reset to read
      {R"({"sat":1,"sat":2})", false, false},
      {R"([])", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ImgPatch::parse(c.json).has_value(), c.patch_ok) << c.json;
    EXPECT_EQ(ImgView::parse(c.json).has_value(), c.view_ok) << c.json;
  }

  const ImgPatch patch{Flip::V, 1, std::nullopt, 3, std::nullopt, false};
  // A patch writes fields in field order, leaves out absent levels and always writes reset, even
  // when false.
  EXPECT_EQ(patch.to_json(), R"({"flip":"v","bright":1,"sat":3,"reset":false})");
  EXPECT_EQ(ImgPatch::parse(patch.to_json()), patch);
  const ImgView view{std::nullopt, 200, 0, std::nullopt, 4};
  // A view writes no reset, and with nothing set it writes an empty object.
  EXPECT_EQ(view.to_json(), R"({"bright":200,"contrast":0,"sharp":4})");
  EXPECT_EQ(ImgView::parse(view.to_json()), view);
  EXPECT_EQ(ImgView{}.to_json(), "{}");
}

TEST(ImgState, ReadsFieldByFieldAndWritesInKeyOrder) {
  // from_event drops each bad field on its own. With every field bad, the result is an empty
  // state, not a failure. An event whose "t" is not "img" gives nothing.
  EXPECT_EQ(ImgState::from_event(R"({"t":"img","bright":300,"flip":"H"})"), ImgState{});
  // contrast -2 is out of range and sat 7.0 is not an integer, so both end up absent. An event is
  // stricter about 7.0 than a command is about 12.0.
  const auto s = ImgState::from_event(R"({"t":"img","bright":40,"contrast":-2,"sat":7.0,"sharp":255,"flip":"hv","ref":"q"})");
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, (ImgState{"q", Flip::Hv, 40, std::nullopt, std::nullopt, 255}));
  EXPECT_FALSE(ImgState::from_event(R"({"t":"cfg","bright":40})"));

  const ImgState full{"r", Flip::V, 1, 2, 3, 4};
  // to_json writes keys in byte order and adds "t":"img", so the text reads back through
  // from_event unchanged.
  EXPECT_EQ(full.to_json(), R"({"bright":1,"contrast":2,"flip":"v","ref":"r","sat":3,"sharp":4,"t":"img"})");
  EXPECT_EQ(ImgState::from_event(full.to_json()), full);
}

TEST(ImgState, ControlProgramOutputFirstObjectLineDecides) {
  struct Case {
    const char* output;
    std::optional<ImgState> want;
  };
  const ImgState bright40{std::nullopt, std::nullopt, 40, std::nullopt, std::nullopt, std::nullopt};
  // The first line whose text, after leading whitespace, starts with "{" decides. If it is not a
  // whole object, the result is nothing and later lines are not tried. A line starting with "[" is
  // passed over. Bad fields are dropped as in from_event. ref is not taken from this output, so
  // the first case yields bright40 with no ref.
  const Case cases[] = {
      {"applying settings\n{\"bright\":40,\"ref\":\"x\"}\n{\"bright\":50}\n", bright40},
      {"ok\r\n  {\"bright\":40}\r\n", bright40},
      {"\n\n\t{\"bright\":40}", bright40},  // the last line needs no new line
      {"{\"bright\":40,\"flip\":\"up\",\"sat\":999}", bright40},
      {"{\"bright\":40\n{\"bright\":50}\n", std::nullopt},  // a broken answer is not replaced
      {"{} trailing\n{\"bright\":50}", std::nullopt},
      {"[{\"bright\":40}]\n", std::nullopt},            // does not begin with "{": skipped
      {"no answer\n", std::nullopt},
      {"", std::nullopt},
      {"{}", ImgState{}},
  };
  for (const auto& c : cases) EXPECT_EQ(ImgState::from_img_ctl(c.output), c.want) << c.output;
}

}  // namespace
