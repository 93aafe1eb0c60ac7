// Wi-Fi records that the camera, the server and the app all read and write,
// and the checks every end applies to a network name and key. A key never
// travels as the passphrase the user typed: the app turns it into the
// 64-hex-digit pre-shared key with `wpa_psk`, and receivers take only that
// form (`psk_ok`).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "halmo_proto/json.hpp"
#include "halmo_proto/result.hpp"

namespace halmo_proto::wifi {

inline constexpr std::size_t kMaxSsidBytes = 32;
inline constexpr std::size_t kPskDigits = 64;
inline constexpr std::size_t kMinPassphraseBytes = 8;
inline constexpr std::size_t kMaxPassphraseBytes = 63;
// The 802.11i passphrase-to-key mapping.
inline constexpr std::uint32_t kPskIterations = 4096;
inline constexpr std::size_t kPskBytes = 32;

// Why a camera refuses a Wi-Fi change; also the refusals of the checks here.
struct WifiRefusal {
  enum Code : std::uint8_t {
    SsidSai,      // "ssid_sai": the network name is not acceptable
    PskSai,       // "psk_sai": the key is not acceptable
    GiaTriSai,    // "gia_tri_sai": an argument is invalid or changes nothing
    KhongCoMang,  // "khong_co_mang": no saved network of that name
    DangDung,     // "dang_dung": the network is the one in use
    TrungTen,     // "trung_ten": another saved network has that name
    KhongHoTro,   // "khong_ho_tro" (or "không hỗ trợ"): not supported
    DangBan,      // "dang_ban": the camera is busy
    DaLuu,        // "da_luu": the network is already saved
    ApHong,       // "ap_hong": the camera failed while changing its Wi-Fi
    HetGio,       // "het_gio": the change took too long
  };
  Code code = SsidSai;

  WifiRefusal() = default;
  WifiRefusal(Code c) : code(c) {}

  std::string_view word() const;
  // The word compared exactly: no trimming, no case folding.
  static std::optional<WifiRefusal> parse(std::string_view word);

  friend bool operator==(const WifiRefusal&, const WifiRefusal&) = default;
};

// A network's security.
struct WifiSec {
  enum Code : std::uint8_t { Open, Wpa };  // "open", "wpa"
  Code code = Open;

  WifiSec() = default;
  WifiSec(Code c) : code(c) {}

  std::string_view word() const;
  // The exact string "open" or "wpa", or an object whose single key is the
  // word with null as its value; anything else is refused with its reason.
  static Result<WifiSec, std::string> from_json(const json::Json& j);
  json::Json to_json_value() const;

  friend bool operator==(const WifiSec&, const WifiSec&) = default;
};

// A network a camera can see.
struct WifiNet {
  std::string ssid;   // as the camera reports it, unchecked
  std::int32_t rssi = 0;  // dBm
  WifiSec sec;
  std::uint32_t freq = 0;  // MHz

  // An object with all four members of their types, in any order, no member
  // twice, others ignored; or an array of exactly the four values in field
  // order. Refused with the reason.
  static Result<WifiNet, std::string> from_json(const json::Json& j);
  static std::optional<WifiNet> parse(std::string_view text);
  // {"ssid","rssi","sec","freq"} in this order; objects built as JSON values
  // sort them (json::sorted_deep).
  json::Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const WifiNet&, const WifiNet&) = default;
};

// A network saved on a camera.
struct WifiSaved {
  std::string ssid;
  bool active = false;  // the network the camera is using

  // As WifiNet: an object with both members, or an array of exactly the two.
  static Result<WifiSaved, std::string> from_json(const json::Json& j);
  static std::optional<WifiSaved> parse(std::string_view text);
  // {"ssid","active"} in this order.
  json::Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const WifiSaved&, const WifiSaved&) = default;
};

// 1 to 32 bytes of UTF-8, none of them U+0000 to U+001F, '"' or U+007F to
// U+009F; any other character counts, by its bytes.
bool ssid_ok(std::string_view ssid);
// The SSID as an owned text, or "ssid_sai".
Result<std::string, WifiRefusal> check_ssid(std::string_view ssid);
// Exactly 64 hexadecimal digits, either case.
bool psk_ok(std::string_view psk);
// The pre-shared key as 64 lower-case hex digits: PBKDF2-HMAC-SHA1 of the
// passphrase over the SSID, 4096 rounds. A bad SSID gives "ssid_sai" first;
// a passphrase that is not 8 to 63 bytes of printable ASCII gives "psk_sai".
Result<std::string, WifiRefusal> wpa_psk(std::string_view passphrase, std::string_view ssid);

}  // namespace halmo_proto::wifi
