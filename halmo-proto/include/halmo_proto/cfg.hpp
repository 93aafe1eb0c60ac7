// The camera's general configuration: day/night mode, infrared and white
// light levels, when the white light comes on and the status LED. A change
// travels as the device command "cfg_set"; the camera reports its
// configuration, and in the report only its network link, as the event
// tagged "cfg", and names the reason when it refuses a change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "halmo_proto/device_msg.hpp"
#include "halmo_proto/json.hpp"

namespace halmo_proto::cfg {

inline constexpr std::string_view kCmdName = "cfg_set";
inline constexpr std::string_view kTag = "cfg";

inline constexpr std::uint8_t kMaxLight = 100;

enum class NightMode : std::uint8_t { Auto, Day, Color, Night };
// When the white light comes on: in the dark, or when a person is seen.
enum class WhiteWhen : std::uint8_t { Toi, Nguoi };
// The network link; Ap is the camera's own access point.
enum class Link : std::uint8_t { Lan, Wifi, Ap, None };

// "auto", "day", "color", "night".
std::string_view word(NightMode mode);
// "toi", "nguoi".
std::string_view word(WhiteWhen when);
// "lan", "wifi", "ap", "none".
std::string_view word(Link link);
// Exact words only: no case folding, no trimming.
std::optional<NightMode> parse_night(std::string_view word);
std::optional<WhiteWhen> parse_white_when(std::string_view word);
std::optional<Link> parse_link(std::string_view word);

// A white light is either off or at least 10: true for 0 and for 10 to 100.
bool white_ok(std::uint8_t level);

// Whether `cap` is one of the comma-separated items of `caps`, each item
// trimmed of white space and compared exactly (case-sensitive). An empty
// `cap` matches an empty or blank item, so it is found in an empty list.
bool has_cap(std::string_view caps, std::string_view cap);

// A configuration change; every field optional.
struct CfgSet {
  std::optional<std::uint8_t> ir;     // 0 to 100
  std::optional<std::uint8_t> white;  // 0, or 10 to 100
  std::optional<WhiteWhen> white_when;
  std::optional<bool> status_led;
  std::optional<NightMode> night;

  // The command "cfg_set" with `id` unchanged, one param per present field;
  // the light levels are sent at most 100.
  device_msg::Cmd to_cmd(std::string id) const;
  // The camera's reading: "ir" and "white" an Int or a whole Float within 0
  // to 100 ("white" also passing white_ok), the words exact, "status_led" a
  // Bool. Any other param or kind refuses the command, and so does a change
  // that sets nothing.
  static std::optional<CfgSet> from_cmd(const device_msg::Cmd& cmd);

  friend bool operator==(const CfgSet&, const CfgSet&) = default;
};

// The reported configuration; every field absent when not reported.
struct CfgState {
  std::optional<std::string> ref;  // at most 64 bytes
  std::optional<NightMode> night;
  std::optional<std::uint8_t> ir;     // 0 to 100
  std::optional<std::uint8_t> white;  // 0 to 100 (a report is not held to white_ok)
  std::optional<WhiteWhen> white_when;
  std::optional<bool> status_led;
  std::optional<Link> link;
  std::optional<std::string> ssid;   // the Wi-Fi network name; read at most 64 bytes
  std::optional<std::int32_t> rssi;  // -150 to 0
  std::optional<std::string> ip;     // at most 64 bytes

  // Nothing unless the bytes are one JSON object whose "t" is "cfg".
  static std::optional<CfgState> from_event(std::string_view bytes);
  // Field by field: a field missing, of the wrong kind or out of range is
  // absent; a text over 64 bytes is absent, not cut.
  static CfgState from_map(const json::Json& obj);
  // {"ip","ir","link","night","ref","rssi","ssid","status_led","t":"cfg",
  // "white","white_when"}, present fields only; "ir" and "white" written at
  // most 100, "ssid" as at most its first 64 characters.
  std::string to_json() const;

  friend bool operator==(const CfgState&, const CfgState&) = default;
};

// Why a camera refused a configuration change.
enum class CfgRefusal : std::uint8_t {
  KhongHoTro,   // not supported: "khong_ho_tro", also "không hỗ trợ"
  GiaTriSai,    // wrong value: "gia_tri_sai"
  ApHong,       // applying failed: "ap_hong"
  DangCapNhat,  // the camera is updating: "dang_cap_nhat"
};

// Exact match of the whole code word; any other text is nothing.
std::optional<CfgRefusal> parse_refusal(std::string_view word);

}  // namespace halmo_proto::cfg
