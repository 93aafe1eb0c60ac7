// The camera settings screens: which features a camera says it has, the
// night picture mode with its two lights and the sentence that tells what
// the camera will do, the partial configuration records a change sends, the
// light level rules, the network rows, and the one message table for a
// failed device command. Every other settings pane (image, AI detection,
// Wi-Fi, RS-485, warning lamp) maps the codes it knows itself and hands
// every other code to `error_text` here.
//
// Pure functions of the server's records (`halmo_proto::api::CameraConfig`);
// every input gives a value: unknown words are shown as they are or give
// nothing, unknown codes the generic message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halmo_proto/api.hpp"

namespace halmo_client::camcfg {

namespace api = halmo_proto::api;

// One flag per capability word of the same name in the capability text.
struct Caps {
  bool cfg = false;
  bool reboot = false;
  bool color = false;
  bool wifi = false;
  bool ai = false;
  bool img = false;
  bool ptz = false;
  bool siren = false;
  bool det = false;
  bool objs = false;
  bool relay = false;

  // Each flag by `api::has_cap`: comma-separated words, trimmed, exact.
  static Caps parse(std::string_view caps);
  friend bool operator==(const Caps&, const Caps&) = default;
};

// The night picture mode: "auto"; "color" (also written "day"); "night".
enum class Night : std::uint8_t { Auto, Color, Mono };

// One light row of the night settings.
struct Lamp {
  std::string text;     // what the light does in this mode
  bool locked = false;  // the switch cannot be used
  bool on = false;      // the switch shows on
  friend bool operator==(const Lamp&, const Lamp&) = default;
};

struct NightView {
  std::optional<Lamp> ir;     // present when the camera reports its infrared light
  std::optional<Lamp> white;  // present when it reports its white light
  std::uint8_t white_level = 60;  // the slider's level, 10 to 100
  Night night = Night::Auto;
  bool no_color = false;         // the camera lacks the "color" capability
  bool white_in_color = false;   // the white light shines in colour mode
  bool white_on = false;         // the white row shows on
  bool person = false;           // the white light's trigger is "nguoi"
  bool white_by_person = false;  // the white light is in use and follows people
  friend bool operator==(const NightView&, const NightView&) = default;
};

// One row of the network section; `bars` (1 to 4) only on the signal row.
struct NetRow {
  std::string label;
  std::string value;
  std::optional<std::uint8_t> bars;
  friend bool operator==(const NetRow&, const NetRow&) = default;
};

// ---- Night settings ----

// The mode of the exact word; nothing for any other word or none.
std::optional<Night> night_of(const api::CameraConfig& config);
// "Tự động", "Luôn màu", "Luôn đen trắng"; another word trimmed; "" for none.
std::string night_value(const api::CameraConfig& config);
// Nothing when the mode is missing or unknown.
std::optional<NightView> night_view(const api::CameraConfig& config);
// What the camera will do by day and by night with the white light at
// `level` percent (printed as given).
std::string will_do(const NightView& view, std::uint8_t level);

// ---- Changes: every field not named stays empty ----

// The mode's word; switching to a mode other than colour also switches the
// white light off unless `keep_white`.
api::CameraConfigPatch patch_mode(Night night, bool keep_white);
// The white light's trigger: "nguoi" for people, else "toi" (darkness).
api::CameraConfigPatch patch_when(bool person);
// The white light at the snapped level.
api::CameraConfigPatch patch_level(std::uint8_t level);
// The white light off (level 0), or on at the snapped level; in automatic
// mode a white light switched on follows people.
api::CameraConfigPatch patch_white(Night night, bool on, std::uint8_t level);

// ---- Light levels ----

// 10 to 100 in steps of ten, halves up: 14 gives 10, 15 gives 20; below 11
// counts as 10, above 100 as 100.
std::uint8_t snap_level(std::uint8_t level);
// 60 when the level is missing or 0, else snapped.
std::uint8_t white_level(std::optional<std::uint8_t> level);
// A typed level: trimmed, read as a real with a decimal point ("96,5" does
// not read), rounded, held to 0 to 255 and snapped (so 3 gives 10 and 250
// gives 100). Nothing for text that does not read or is not finite.
std::optional<std::uint8_t> level_from_input(std::string_view typed);
// "{level}%".
std::string level_text(std::uint8_t level);

// ---- Network ----

// "Đang phát WiFi cài đặt", "WiFi", "Không có mạng", "Dây mạng" for the exact
// words "ap", "wifi", "none", "lan"; any other word trimmed.
std::string link_label(std::string_view link);
// "Mạnh" from −55 dBm up, "Khá" from −67, "Yếu" from −75, "Rất yếu" below.
std::string_view signal_word(std::int32_t rssi);
// 4, 3, 2, 1 on the same steps as the word.
std::uint8_t signal_bars(std::int32_t rssi);
// "{word} · {rssi} dBm" with the true minus sign: "Khá · −56 dBm".
std::string signal_text(std::int32_t rssi);
// "Đang dùng" always; "Tên WiFi" and "Mức sóng" only for the exact link
// "wifi"; "Địa chỉ IP" when an address is given. Blank texts count as none.
std::vector<NetRow> net_rows_of(std::optional<std::string_view> link, std::optional<std::string_view> ssid,
                                std::optional<std::int32_t> rssi, std::optional<std::string_view> ip);
std::vector<NetRow> net_rows(const api::CameraConfig& config);
// The settings row's value: "" without a link, "WiFi · {ssid}" (or "WiFi")
// for the exact link "wifi", else the link's label.
std::string net_value(const api::CameraConfig& config);

// ---- Failed device commands ----

// The message for a failed device command: a fixed sentence for each code
// it knows (the detail of "device_refused" picks one of three); for any
// other code the server's message as a sentence below status 500, or a
// fixed sentence when it is blank; from 500 up the server-failure sentence.
// Codes and messages are compared exactly.
std::string error_text(std::uint16_t status, std::string_view code, std::string_view message,
                       std::optional<std::uint64_t> retry_after);

}  // namespace halmo_client::camcfg
