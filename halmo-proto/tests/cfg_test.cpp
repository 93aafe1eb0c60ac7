/*
 * Exercises the camera configuration module: the white-light level rule, the mode words, `CfgSet`
 * sent as a "cfg_set" command and read back, `CfgState` read from and written to a "cfg" event,
 * refusal code words, and matching in capability lists. `cmd_with` turns JSON params into a `Cmd`
 * through `device_msg::values_from`, so `from_cmd` sees values typed the way the JSON reader gives
 * them (for example, 50.0 as a real). `only_ir` and `only_white` build a change with a single
 * field set, which is the expected result of the one-parameter cases.
 */
#include "halmo_proto/cfg.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

using halmo_proto::device_msg::Cmd;
using namespace halmo_proto::cfg;
namespace device_msg = halmo_proto::device_msg;
namespace json = halmo_proto::json;

// If the JSON fails to parse, the test is marked failed and the command carries empty params,
// which `from_cmd` refuses just like "{}".
Cmd cmd_with(const char* params) {
  auto j = json::parse(params);
  EXPECT_TRUE(j && j->is_object()) << params;
  return Cmd{"c1", "cfg_set", j ? device_msg::values_from(*j) : device_msg::Metrics{}};
}

CfgSet only_ir(std::uint8_t v) {
  CfgSet s;
  s.ir = v;
  return s;
}
CfgSet only_white(std::uint8_t v) {
  CfgSet s;
  s.white = v;
  return s;
}

TEST(WhiteOk, OffOrAtLeastTen) {
  // All 256 byte values are checked. Only 0 (off) and 10..100 pass, so 1..9 and anything above 100
  // fail.
  for (int level = 0; level <= 255; ++level) {
    EXPECT_EQ(white_ok(static_cast<std::uint8_t>(level)), level == 0 || (level >= 10 && level <= 100)) << level;
  }
}

TEST(CfgWords, ExactMatchOnly) {
  // Matching is exact: capitals and the accented spelling are refused, and there is no "wlan"
  // alias.
  EXPECT_EQ(parse_night("color"), NightMode::Color);
  EXPECT_EQ(parse_night("Night"), std::nullopt);
  EXPECT_EQ(parse_white_when("nguoi"), WhiteWhen::Nguoi);
  EXPECT_EQ(parse_white_when("người"), std::nullopt);
  EXPECT_EQ(parse_link("ap"), Link::Ap);
  EXPECT_EQ(parse_link("wlan"), std::nullopt);
  EXPECT_EQ(word(NightMode::Auto), "auto");
  EXPECT_EQ(word(WhiteWhen::Toi), "toi");
  EXPECT_EQ(word(Link::None), "none");
}

TEST(CfgSet, FromCmdChecksEveryParam) {
  CfgSet all;
  all.ir = 0;
  all.white = 100;
  all.white_when = WhiteWhen::Toi;
  all.status_led = false;
  all.night = NightMode::Day;
  struct Case {
    const char* params;
    std::optional<CfgSet> want;
  };
  // White must satisfy `white_ok`. `ir` must be a whole number in 0..100: a real with no fraction
  // such as 50.0 is accepted, but -1.0 and 100.5 are not. Numbers sent as strings and `status_led`
  // given as a string or as 1 are refused. An unknown key such as "link" refuses the whole
  // command, and empty params are refused because a change must set something.
  const Case cases[] = {
      {R"({"white":5})", std::nullopt},
      {R"({"white":9})", std::nullopt},
      {R"({"white":0})", only_white(0)},
      {R"({"white":10})", only_white(10)},
      {R"({"white":50.0})", only_white(50)},
      {R"({"white":101})", std::nullopt},
      {R"({"ir":101})", std::nullopt},
      {R"({"ir":-1})", std::nullopt},
      {R"({"ir":-1.0})", std::nullopt},
      {R"({"ir":100.5})", std::nullopt},
      {R"({"ir":356})", std::nullopt},  // 100 once cut to 8 bits
      {R"({"ir":0})", only_ir(0)},
      {R"({"ir":100})", only_ir(100)},
      {R"({"ir":"50"})", std::nullopt},
      {R"({"night":"Night"})", std::nullopt},
      {R"({"night":"dusk"})", std::nullopt},
      {R"({"white_when":"ngay"})", std::nullopt},
      {R"({"status_led":"true"})", std::nullopt},
      {R"({"status_led":1})", std::nullopt},
      {R"({"ir":0,"white":100,"white_when":"toi","status_led":false,"night":"day"})", all},
      {R"({"ir":0,"white":100,"white_when":"toi","status_led":false,"night":"day","link":"lan"})", std::nullopt},
      {R"({})", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(CfgSet::from_cmd(cmd_with(c.params)), c.want) << c.params;
}

// Every combination of present and absent fields, the levels at their bounds
// and inside: whatever the server sends, the camera reads the same change.
TEST(CfgSet, EveryValidChangeSurvivesTheCommand) {
  // Each list holds "absent", both bounds and a value just inside them, so the loops reach every
  // edge of every field.
  const std::optional<std::uint8_t> irs[] = {std::nullopt, 0, 1, 99, 100};
  const std::optional<std::uint8_t> whites[] = {std::nullopt, 0, 10, 11, 100};
  const std::optional<WhiteWhen> whens[] = {std::nullopt, WhiteWhen::Toi, WhiteWhen::Nguoi};
  const std::optional<bool> leds[] = {std::nullopt, false, true};
  const std::optional<NightMode> nights[] = {std::nullopt, NightMode::Auto, NightMode::Day, NightMode::Color,
                                             NightMode::Night};
  for (const auto& ir : irs)
    for (const auto& white : whites)
      for (const auto& when : whens)
        for (const auto& led : leds)
          for (const auto& night : nights) {
            const CfgSet set{ir, white, when, led, night};
            // The all-absent set is skipped because `from_cmd` refuses empty params. That leaves
            // 5·5·3·3·5 − 1 = 1124 round trips.
            if (set == CfgSet{}) continue;
            const Cmd cmd = set.to_cmd("g-1");
            ASSERT_EQ(cmd.name, "cfg_set");
            ASSERT_EQ(CfgSet::from_cmd(cmd), set) << device_msg::to_json(cmd);
          }
  // `to_cmd` clamps out-of-range levels instead of refusing them: `ir` 240 and white 150 are both
  // written as 100. Params keys come out in byte order.
  const CfgSet full{240, 150, WhiteWhen::Nguoi, true, NightMode::Color};
  EXPECT_EQ(device_msg::to_json(full.to_cmd("x")),
            R"({"id":"x","name":"cfg_set","params":{"ir":100,"night":"color","status_led":true,"white":100,)"
            R"("white_when":"nguoi"}})");
}

TEST(CfgState, ReadsFieldByField) {
  // Each field is read on its own, and a bad value drops only that field: rssi -151 is below -150,
  // `ir` 101 is above 100, "LAN" has the wrong case, and an `ssid` of 5 is not a string. Only
  // white and ip survive.
  auto s = CfgState::from_event(R"({"t":"cfg","rssi":-151,"white":5,"ir":101,"link":"LAN","ssid":5,"ip":"10.0.0.7"})");
  ASSERT_TRUE(s);
  CfgState want;
  want.white = 5;  // a report is not held to white_ok
  want.ip = "10.0.0.7";
  EXPECT_EQ(*s, want);

  struct Rssi {
    const char* json;
    std::optional<std::int32_t> want;
  };
  // rssi must be a JSON integer in -150..0. A positive value, a real (-60.0), a string, and the
  // most negative 64-bit integer are all refused.
  const Rssi rssis[] = {
      {"-150", -150},
      {"0", 0},
      {"-0", std::nullopt},  // reads as the real -0.0
      {"-151", std::nullopt},
      {"5", std::nullopt},
      {"-60.0", std::nullopt},
      {"\"-60\"", std::nullopt},
      {"-9223372036854775808", std::nullopt},
  };
  for (const auto& r : rssis) {
    const std::string event = std::string(R"({"t":"cfg","rssi":)") + r.json + "}";
    // Dereferenced directly, because every event built here has t "cfg" and so parses; only the
    // rssi field varies.
    EXPECT_EQ(CfgState::from_event(event)->rssi, r.want) << r.json;
  }

  // On reading, `ssid` and ip of 65 bytes are dropped outright, not truncated; 64 bytes is kept.
  const std::string b64(64, 's');
  const std::string b65(65, 's');
  EXPECT_EQ(CfgState::from_event(R"({"t":"cfg","ssid":")" + b64 + R"("})")->ssid, b64);
  EXPECT_EQ(CfgState::from_event(R"({"t":"cfg","ssid":")" + b65 + R"("})")->ssid, std::nullopt);
  EXPECT_EQ(CfgState::from_event(R"({"t":"cfg","ip":")" + b65 + R"("})")->ip, std::nullopt);
  EXPECT_FALSE(CfgState::from_event(R"({"t":"img"})"));
}

TEST(CfgState, WritesKeysInByteOrderCapped) {
  // Aggregate order is ref, night, ir, white, white_when, status_led, link, ssid, rssi, ip, as the
  // expected JSON confirms: 30 lands in ir and 0 in white.
  const CfgState full{"r", NightMode::Night, 30, 0, WhiteWhen::Toi, true, Link::Wifi, "Nha yen", -67, "192.168.1.9"};
  // Keys are written in byte order, with "t" among them, and the text reads back to an equal
  // state.
  const std::string text = full.to_json();
  EXPECT_EQ(text,
            R"({"ip":"192.168.1.9","ir":30,"link":"wifi","night":"night","ref":"r","rssi":-67,"ssid":"Nha yen",)"
            R"("status_led":true,"t":"cfg","white":0,"white_when":"toi"})");
  EXPECT_EQ(CfgState::from_event(text), full);

  // On writing, ir and white are capped at 100, absent fields are left out, and `ssid` is cut to
  // whole characters. Here 70 three-byte characters become 64 of them (192 bytes), so no character
  // is split.
  CfgState over;
  over.ir = 200;
  over.white = 101;
  std::string long_ssid;
  for (int i = 0; i < 70; ++i) long_ssid += "ế";  // three bytes each
  over.ssid = long_ssid;
  std::string first64;
  for (int i = 0; i < 64; ++i) first64 += "ế";
  EXPECT_EQ(over.to_json(), R"({"ir":100,"ssid":")" + first64 + R"(","t":"cfg","white":100})");
}

TEST(CfgRefusal, ExactCodeWords) {
  struct Case {
    const char* word;
    std::optional<CfgRefusal> want;
  };
  // Besides the underscore code words, only the lowercase accented spelling is accepted, and only
  // for `KhongHoTro`. Other capitals, plain spaced spellings, a trailing blank and the empty
  // string are refused.
  const Case cases[] = {
      {"khong_ho_tro", CfgRefusal::KhongHoTro},
      {"không hỗ trợ", CfgRefusal::KhongHoTro},
      {"gia_tri_sai", CfgRefusal::GiaTriSai},
      {"ap_hong", CfgRefusal::ApHong},
      {"dang_cap_nhat", CfgRefusal::DangCapNhat},
      {"KHONG_HO_TRO", std::nullopt},
      {"khong ho tro", std::nullopt},
      {"gia tri sai", std::nullopt},
      {"Không hỗ trợ", std::nullopt},
      {"ap_hong ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_refusal(c.word), c.want) << c.word;
  // Confirms that the source stores the accented phrase as 17 UTF-8 bytes, so the cases above
  // compare the bytes as written.
  EXPECT_EQ(std::string_view("không hỗ trợ").size(), 17u);
}

TEST(HasCap, TrimmedItemsMatchExactly) {
  struct Case {
    const char* caps;
    const char* cap;
    bool want;
  };
  // Items are split on commas only, trimmed, then compared case-sensitively to the whole item.
  // "ptz lens" stays one item, and "lenses" does not match "lens". An empty `cap` matches only an
  // empty item: the empty list is one such item, and ",," and ", ," each produce one, while
  // "ptz,lens" has none.
  const Case cases[] = {
      {"ptz, lens ,lamp", "lens", true},
      {"ptz, lens ,lamp", "Lens", false},
      {"ptz,lens", "ptz", true},
      {"ptz,lens", "len", false},
      {"ptz,lenses", "lens", false},
      {"\tlamp\n", "lamp", true},
      {"ptz,\u00a0lamp\u3000", "lamp", true},  // Unicode white space trims too
      {"ptz lens", "lens", false},
      {"", "lens", false},
      {"", "", true},
      {"ptz,,lens", "", true},
      {"ptz, ,lens", "", true},
      {"ptz,lens", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(has_cap(c.caps, c.cap), c.want) << "[" << c.caps << "] " << c.cap;
}

}  // namespace
