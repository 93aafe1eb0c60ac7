/*
 * Checks the camcfg helpers that turn a CameraConfig from the server into labels, lamp rows,
 * sentences and network rows, and turn user choices back into CameraConfigPatch values. Each test
 * fills a table of cases and compares results field by field. Each failure message carries the
 * case name, word or value, so it points at its row. The tests share no state and need no call
 * order; the local config builder sets only the night and lamp fields, while the network test
 * fills its own record.
 */
#include "halmo_client/camcfg.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace camcfg = halmo_client::camcfg;
using camcfg::Lamp;
using camcfg::NetRow;
using camcfg::Night;
using halmo_proto::api::CameraConfig;
using halmo_proto::api::CameraConfigPatch;

// Sets only the night word, infrared and white levels, the white_when word and the caps list;
// every other CameraConfig field keeps its default.
CameraConfig config(std::optional<std::string> night, std::optional<std::uint8_t> ir,
                    std::optional<std::uint8_t> white, std::optional<std::string> when, std::string caps) {
  CameraConfig c;
  c.night = std::move(night);
  c.ir = ir;
  c.white = white;
  c.white_when = std::move(when);
  // caps is the same comma-separated word list that Caps::parse reads, so a case can say which
  // capabilities the camera reports.
  c.caps = std::move(caps);
  return c;
}

TEST(CamcfgCaps, EachWordByItsOwnFlag) {
  // All eleven words at once set every flag, so no word is missing from the parser.
  const camcfg::Caps all = camcfg::Caps::parse("cfg,reboot,color,wifi,ai,img,ptz,siren,det,objs,relay");
  EXPECT_TRUE(all.cfg && all.reboot && all.color && all.wifi && all.ai && all.img && all.ptz && all.siren &&
              all.det && all.objs && all.relay);

  // " ptz " and "ai" match after trimming, but "Color" fails the case-sensitive compare and
  // "det_x" does not count as "det", so only two flags are set.
  const camcfg::Caps some = camcfg::Caps::parse(" ptz , Color,det_x,ai");
  camcfg::Caps want;
  want.ptz = true;
  want.ai = true;
  EXPECT_EQ(some, want);  // trimmed, exact: "Color" and "det_x" are no capability
  // An empty list parses to a Caps equal to a default one, with every flag false.
  EXPECT_EQ(camcfg::Caps::parse(""), camcfg::Caps{});
}

TEST(CamcfgLevels, SnapInStepsOfTenHalvesUp) {
  struct Case {
    int in;
    int want;
  };
  // snap_level rounds to the nearest ten with halves going up, then keeps the result within
  // 10..100: 14 gives 10, 15 gives 20, 95 gives 100, 0 is raised to 10 and 255 is lowered to 100.
  const Case cases[] = {{0, 10},  {10, 10}, {11, 10}, {14, 10},  {15, 20},  {24, 20},
                        {25, 30}, {56, 60}, {94, 90}, {95, 100}, {100, 100}, {255, 100}};
  for (const auto& c : cases) {
    EXPECT_EQ(camcfg::snap_level(static_cast<std::uint8_t>(c.in)), c.want) << c.in;
  }
  // An absent or zero white brightness reads as 60; any other value is snapped, so 34 gives 30.
  EXPECT_EQ(camcfg::white_level(std::nullopt), 60);
  EXPECT_EQ(camcfg::white_level(0), 60);
  EXPECT_EQ(camcfg::white_level(34), 30);
  EXPECT_EQ(camcfg::level_text(60), "60%");
}

TEST(CamcfgLevels, TypedLevelReadsWithAPointOnly) {
  struct Case {
    const char* typed;
    std::optional<int> want;
  };
  // level_from_input trims spaces, reads a decimal with a point, rounds to a whole number and then
  // snaps. "44.5" rounds to 45 and then snaps up to 50, "-7" is raised to 10 and "1e9" lowered to
  // 100. Blank text, a comma, a percent sign, "inf", "nan" or an overflowing exponent give no
  // level.
  const Case cases[] = {
      {"96.5", 100},  {"96,5", std::nullopt},  // a decimal comma is not read
      {" 56.4 ", 60}, {"3", 10},
      {"250", 100},   {"44.5", 50},  // 45 after rounding, then snapped up
      {"-7", 10},     {"1e9", 100},
      {"", std::nullopt},   {"   ", std::nullopt}, {"abc", std::nullopt}, {"5%", std::nullopt},
      {"inf", std::nullopt}, {"nan", std::nullopt}, {"1e999", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<std::uint8_t> got = camcfg::level_from_input(c.typed);
    if (!c.want) {
      EXPECT_FALSE(got.has_value()) << c.typed;
    } else {
      // ASSERT ends the whole test on an empty result, so the dereference below never reads an
      // empty optional.
      ASSERT_TRUE(got.has_value()) << c.typed;
      EXPECT_EQ(*got, *c.want) << c.typed;
    }
  }
}

TEST(CamcfgNight, ModeWordsCompareExactly) {
  struct Case {
    std::optional<std::string> word;
    std::optional<Night> night;
    std::string value;
  };
  // Mode words match exactly: "auto", "day" or "color", and "night". Any other spelling has no
  // mode, and night_value then shows the word trimmed, as with " sepia ", or empty when absent. A
  // NightView exists exactly when the mode is known.
  const Case cases[] = {
      {"auto", Night::Auto, "Tự động"},       {"day", Night::Color, "Luôn màu"},
      {"color", Night::Color, "Luôn màu"},    {"night", Night::Mono, "Luôn đen trắng"},
      {"Auto", std::nullopt, "Auto"},         {" sepia ", std::nullopt, "sepia"},
      {std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    const CameraConfig cfg = config(c.word, std::nullopt, std::nullopt, std::nullopt, "");
    EXPECT_EQ(camcfg::night_of(cfg), c.night) << c.value;
    EXPECT_EQ(camcfg::night_value(cfg), c.value) << c.value;
    EXPECT_EQ(camcfg::night_view(cfg).has_value(), c.night.has_value()) << c.value;
  }
}

TEST(CamcfgNight, LightRowsByModeAndCapability) {
  // Each Lamp is text, a second flag, then the on flag; the rows named locked carry true in the
  // second flag.
  const Lamp ir_auto_locked{"Tự bật khi trời tối, mắt thường không thấy", true, true};
  const Lamp ir_auto_off{"Tự bật khi trời tối, mắt thường không thấy", false, false};
  const Lamp ir_mono_on{"Bật khi trời tối; cho hình đen trắng rõ", false, true};
  const Lamp ir_color{"Không dùng ở chế độ Luôn màu", true, false};
  const Lamp white_color_on{"Đèn sáng thấy được, rọi thật tại chỗ đặt camera", false, true};
  const Lamp white_color_off{"Đèn sáng thấy được, rọi thật tại chỗ đặt camera", false, false};
  const Lamp white_auto_person{"Bật khi có người, thay cho đèn hồng ngoại", false, true};
  const Lamp white_auto_dark{"Bật khi có người, thay cho đèn hồng ngoại", false, false};
  const Lamp white_auto_locked{"Không dùng ở chế độ Tự động", true, false};
  const Lamp white_mono{"Không dùng ở chế độ Đen trắng, đèn hồng ngoại là đủ", true, false};

  struct Case {
    const char* name;
    CameraConfig cfg;
    std::optional<Lamp> ir;
    std::optional<Lamp> white;
    int level;
    bool in_color;
    bool by_person;
  };
  // Without "color" in caps, auto mode shows infrared locked on and white locked off even when ir
  // is 0 or white is 40. The white level is still reported: 0 gives 60 and 40 stays 40.
  const Case cases[] = {
      // Without the colour capability the infrared light is always in use.
      {"auto, no colour", config("auto", 0, 0, std::nullopt, "ptz"), ir_auto_locked, white_auto_locked, 60, false,
       false},
      {"auto, no colour, white lit", config("auto", 0, 40, "nguoi", ""), ir_auto_locked, white_auto_locked, 40, false,
       false},
      {"auto, person", config("auto", 0, 44, "nguoi", "color"), ir_auto_off, white_auto_person, 40, false, true},
      {"auto, darkness", config("auto", 5, 44, "toi", "color"), Lamp{ir_auto_off.text, false, true}, white_auto_dark,
       40, false, false},
      {"colour, lit", config("color", 1, 70, "toi", "color"), ir_color, white_color_on, 70, true, false},
      {"colour by day word, by person", config("day", std::nullopt, 15, "nguoi", ""), std::nullopt, white_color_on,
       20, true, true},
      {"colour, white off", config("color", 0, 0, "nguoi", "color"), ir_color, white_color_off, 60, false, false},
      {"mono", config("night", 30, 50, "nguoi", "color"), ir_mono_on, white_mono, 50, false, false},
      {"mono, no lights reported", config("night", std::nullopt, std::nullopt, std::nullopt, ""), std::nullopt,
       std::nullopt, 60, false, false},
  };
  for (const auto& c : cases) {
    const std::optional<camcfg::NightView> v = camcfg::night_view(c.cfg);
    ASSERT_TRUE(v.has_value()) << c.name;
    EXPECT_EQ(v->ir, c.ir) << c.name;
    EXPECT_EQ(v->white, c.white) << c.name;
    EXPECT_EQ(v->white_level, c.level) << c.name;
    // white_on must equal the expected row's on flag, and it is false when the case expects no
    // white row.
    EXPECT_EQ(v->white_on, c.white && c.white->on) << c.name;
    EXPECT_EQ(v->white_in_color, c.in_color) << c.name;
    EXPECT_EQ(v->white_by_person, c.by_person) << c.name;
    // no_color is checked against a plain substring search for "color" in caps.
    EXPECT_EQ(v->no_color, c.cfg.caps.find("color") == std::string::npos) << c.name;
  }
}

TEST(CamcfgNight, WillDoSentence) {
  struct Case {
    const char* name;
    CameraConfig cfg;
    std::string want;
  };
  // will_do builds one sentence from the view and prints the level passed in, here 55, rather than
  // the view's snapped level.
  const Case cases[] = {
      {"colour, person", config("color", 0, 50, "nguoi", "color"),
       "Ngày: không đèn. Đêm: đèn trắng sáng 55% khi có người đi qua, không có người thì tắt."},
      {"colour, darkness", config("color", 0, 50, "toi", "color"),
       "Ngày: không đèn. Trời tối: đèn trắng sáng suốt đêm ở mức 55%."},
      {"colour, white off", config("color", 0, 0, "toi", "color"), "Không đèn nào sáng. Ban đêm hình màu sẽ tối."},
      {"colour, no white row", config("color", 0, std::nullopt, "toi", "color"),
       "Không đèn nào sáng. Ban đêm hình màu sẽ tối."},
      {"auto, both", config("auto", 1, 50, "nguoi", "color"),
       "Ngày: không đèn. Đêm: đèn hồng ngoại; có người thì đổi sang đèn trắng 55%, hết người về lại hồng ngoại."},
      {"auto, white only", config("auto", 0, 50, "nguoi", "color"),
       "Ngày: không đèn. Đêm: không đèn; có người thì đèn trắng sáng 55%."},
      {"auto, infrared only", config("auto", 1, 50, "toi", "color"), "Ngày: không đèn. Đêm: chỉ đèn hồng ngoại sáng."},
      {"auto without colour: infrared on", config("auto", 0, 50, "nguoi", ""),
       "Ngày: không đèn. Đêm: chỉ đèn hồng ngoại sáng."},
      {"mono, infrared on", config("night", 1, 50, "nguoi", "color"), "Ngày: không đèn. Đêm: chỉ đèn hồng ngoại sáng."},
      {"mono, infrared off", config("night", 0, 50, "nguoi", "color"), "Không đèn nào sáng. Ban đêm hình sẽ rất tối."},
      {"auto, nothing reported", config("auto", std::nullopt, std::nullopt, std::nullopt, "color"),
       "Không đèn nào sáng. Ban đêm hình sẽ rất tối."},
  };
  for (const auto& c : cases) {
    const std::optional<camcfg::NightView> v = camcfg::night_view(c.cfg);
    ASSERT_TRUE(v.has_value()) << c.name;
    EXPECT_EQ(camcfg::will_do(*v, 55), c.want) << c.name;  // the level is printed as given
  }
}

TEST(CamcfgPatches, OnlyTheNamedFields) {
  const auto patch = [](std::optional<std::string> night, std::optional<std::uint8_t> white,
                        std::optional<std::string> when) {
    CameraConfigPatch p;
    p.night = std::move(night);
    p.white = white;
    p.white_when = std::move(when);
    return p;
  };
  struct Case {
    const char* name;
    CameraConfigPatch got;
    CameraConfigPatch want;
  };
  // patch_mode always sets the night word. Leaving for mono or auto also sets white to 0 unless
  // the second argument keeps it, and colour never sets white. patch_when maps true to "nguoi" and
  // false to "toi". patch_level snaps 47 to 50 and 0 to 10. patch_white writes 0 when switching
  // off, or the snapped level, 84 to 80, when on, adding "nguoi" only in auto mode. Fields a patch
  // does not name stay empty and are compared too.
  const Case cases[] = {
      {"to colour never touches white", camcfg::patch_mode(Night::Color, false), patch("color", {}, {})},
      {"to mono switches white off", camcfg::patch_mode(Night::Mono, false), patch("night", 0, {})},
      {"to auto switches white off", camcfg::patch_mode(Night::Auto, false), patch("auto", 0, {})},
      {"to mono keeping white", camcfg::patch_mode(Night::Mono, true), patch("night", {}, {})},
      {"people", camcfg::patch_when(true), patch({}, {}, "nguoi")},
      {"darkness", camcfg::patch_when(false), patch({}, {}, "toi")},
      {"level snapped", camcfg::patch_level(47), patch({}, 50, {})},
      {"level 0 snapped", camcfg::patch_level(0), patch({}, 10, {})},
      {"white off", camcfg::patch_white(Night::Auto, false, 80), patch({}, 0, {})},
      {"white on in auto follows people", camcfg::patch_white(Night::Auto, true, 84), patch({}, 80, "nguoi")},
      {"white on in colour", camcfg::patch_white(Night::Color, true, 84), patch({}, 80, {})},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(CamcfgNetwork, SignalWordBarsAndTrueMinus) {
  struct Case {
    std::int32_t rssi;
    std::string text;
    int bars;
  };
  // There are 4 bars from −55 dBm up, positive values included, 3 bars down to −67, 2 bars down to
  // −75 and 1 bar below. The text uses the Unicode minus sign, and the smallest int32 is printed
  // in full.
  const Case cases[] = {
      {-55, "Mạnh · −55 dBm", 4},   {-56, "Khá · −56 dBm", 3},  {-67, "Khá · −67 dBm", 3},
      {-68, "Yếu · −68 dBm", 2},    {-75, "Yếu · −75 dBm", 2},  {-76, "Rất yếu · −76 dBm", 1},
      {0, "Mạnh · 0 dBm", 4},       {7, "Mạnh · 7 dBm", 4},
      {std::numeric_limits<std::int32_t>::min(), "Rất yếu · −2147483648 dBm", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(camcfg::signal_text(c.rssi), c.text) << c.rssi;
    EXPECT_EQ(camcfg::signal_bars(c.rssi), c.bars) << c.rssi;
  }
}

TEST(CamcfgNetwork, LinkLabels) {
  struct Case {
    const char* link;
    const char* want;
  };
  // The four known link words map to labels; any other word is shown trimmed with its case kept,
  // so "LAN" does not match "lan".
  const Case cases[] = {{"ap", "Đang phát WiFi cài đặt"}, {"wifi", "WiFi"},  {"none", "Không có mạng"},
                        {"lan", "Dây mạng"},               {" 4g ", "4g"},   {"LAN", "LAN"}};
  for (const auto& c : cases) EXPECT_EQ(camcfg::link_label(c.link), c.want) << c.link;
}

TEST(CamcfgNetwork, RowsAndSettingsValue) {
  struct Case {
    const char* name;
    std::optional<std::string> link;
    std::optional<std::string> ssid;
    std::optional<std::int32_t> rssi;
    std::optional<std::string> ip;
    std::vector<NetRow> rows;
    std::string value;
  };
  // For Wi-Fi the name and address are trimmed, −60 dBm gives a three-bar signal row, and
  // net_value joins label and name with a middle dot.
  const Case cases[] = {
      {"wifi",
       "wifi",
       " Nhà Yến ",
       -60,
       " 192.168.1.9 ",
       {{"Đang dùng", "WiFi", {}},
        {"Tên WiFi", "Nhà Yến", {}},
        {"Mức sóng", "Khá · −60 dBm", 3},
        {"Địa chỉ IP", "192.168.1.9", {}}},
       "WiFi · Nhà Yến"},
      // The label is read trimmed, but the Wi-Fi rows need the exact word.
      {"wifi with spaces", " wifi ", "Nhà", -50, std::nullopt, {{"Đang dùng", "WiFi", {}}}, "wifi"},
      {"wifi, blank name, no signal", "wifi", "  ", std::nullopt, "", {{"Đang dùng", "WiFi", {}}}, "WiFi"},
      {"wired", "lan", "Nhà", -50, "10.0.0.2", {{"Đang dùng", "Dây mạng", {}}, {"Địa chỉ IP", "10.0.0.2", {}}},
       "Dây mạng"},
      {"no link", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {{"Đang dùng", "Chưa rõ", {}}}, ""},
      {"blank link", "   ", std::nullopt, std::nullopt, std::nullopt, {{"Đang dùng", "Chưa rõ", {}}}, ""},
  };
  for (const auto& c : cases) {
    CameraConfig cfg;
    cfg.link = c.link;
    cfg.ssid = c.ssid;
    cfg.rssi = c.rssi;
    cfg.ip = c.ip;
    EXPECT_EQ(camcfg::net_rows(cfg), c.rows) << c.name;
    EXPECT_EQ(camcfg::net_value(cfg), c.value) << c.name;
  }
}

TEST(CamcfgErrorText, KnownCodesThenTheServersMessage) {
  struct Case {
    std::uint16_t status;
    const char* code;
    const char* message;
    std::optional<std::uint64_t> retry;
    const char* want;
  };
  // Known codes match exactly and give fixed text whatever the status. rate_limited adds the
  // seconds only when the retry hint is above 0. device_refused reads the message as an exact
  // detail word, so " khong_ho_tro" with a leading space falls to the general refusal.
  const Case cases[] = {
      {409, "offline", "x", {}, "Camera mất kết nối."},
      {404, "not_found", "", {}, "Máy chủ chưa hỗ trợ cài đặt này."},
      {501, "unsupported", "", {}, "Camera chưa hỗ trợ cài đặt này."},
      {409, "device_busy", "", {}, "Camera đang cập nhật firmware. Thử lại sau vài phút."},
      {400, "bad_request", "sai", {}, "Camera không nhận cài đặt này."},
      {429, "rate_limited", "", 12, "Vừa gửi lệnh rồi. Thử lại sau 12 giây."},
      {429, "rate_limited", "", 0, "Vừa gửi lệnh rồi. Đợi một chút rồi thử lại."},
      {429, "rate_limited", "", {}, "Vừa gửi lệnh rồi. Đợi một chút rồi thử lại."},
      {502, "gui_lenh_hong", "", {}, "Máy chủ chưa gửi được lệnh. Thử lại sau."},
      {504, "device_timeout", "", {}, "Camera không trả lời. Thử lại."},
      {409, "device_refused", "khong_ho_tro", {}, "Camera chưa hỗ trợ cài đặt này."},
      {409, "device_refused", "dang_cap_nhat", {}, "Camera đang cập nhật firmware. Thử lại sau vài phút."},
      {409, "device_refused", " khong_ho_tro", {}, "Camera không nhận cài đặt này."},  // exact detail
      {409, "device_refused", "", {}, "Camera không nhận cài đặt này."},
      {400, "oops", "sai dữ liệu", {}, "Sai dữ liệu."},
      {400, "oops", "  đã xong!  ", {}, "Đã xong!"},
      {499, "oops", " \t ", {}, "Không gửi được lệnh. Thử lại sau."},
      {0, "network", "", {}, "Không gửi được lệnh. Thử lại sau."},
      {503, "oops", "sai dữ liệu", {}, "Máy chủ đang lỗi. Thử lại sau."},
      {500, "", "", {}, "Máy chủ đang lỗi. Thử lại sau."},
      {400, "Offline", "mất mạng", {}, "Mất mạng."},  // codes compared exactly
  };
  for (const auto& c : cases) {
    EXPECT_EQ(camcfg::error_text(c.status, c.code, c.message, c.retry), c.want) << c.code << " / " << c.message;
  }
}

}  // namespace
