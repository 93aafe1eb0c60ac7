// The camera's network screen: the networks a camera has saved and the ones
// it sees, the checks of what the user types before anything is sent, the
// key that is sent (never the passphrase), and every outcome and failure in
// Vietnamese. The add-camera wizard builds its network list from
// `scan_rows` and derives the key it seals for a new camera with
// `hash_pass`. The records are the protocol's (halmo_proto/wifi.hpp and the
// REST records of halmo_proto/api.hpp). Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "halmo_proto/api.hpp"
#include "halmo_proto/result.hpp"
#include "halmo_proto/wifi.hpp"

namespace halmo_client::wifi {

namespace api = halmo_proto::api;
using halmo_proto::wifi::WifiNet;
using halmo_proto::wifi::WifiSaved;

// What the screen was doing when a request failed, numbered as the
// camera's Wi-Fi commands.
enum class WifiAction : std::uint8_t { Get = 0, Scan = 1, Set = 2, Edit = 3, Add = 4, Forget = 5 };

// One network in range as shown.
struct ScanRow {
  std::string ssid;
  std::string level_text;  // "Mạnh", "Khá", "Yếu" or "Rất yếu"
  bool secured = false;    // the network asks for a password
  bool saved = false;      // the camera has it saved
  bool active = false;     // the camera uses it now
  std::uint8_t level = 1;  // signal bars, 1 to 4

  // "{ssid}, sóng {level}, có mật khẩu" (or "Chưa hỗ trợ mạng không mật
  // khẩu" for an open network), then ", đang dùng" or ", đã lưu".
  std::string label() const;
  friend bool operator==(const ScanRow&, const ScanRow&) = default;
};

// One saved network as shown.
struct SavedRow {
  std::string ssid;
  bool active = false;
  bool locked = false;              // it cannot be forgotten now
  std::optional<std::string> note;  // why it is locked
  friend bool operator==(const SavedRow&, const SavedRow&) = default;
};

// One row per acceptable SSID (not blank, the SSID rule), its strongest
// entry kept in the place the SSID first appeared; secured when any entry of
// the name asks for a password. Secured rows first, then strongest first;
// equal rows keep their order.
std::vector<ScanRow> scan_rows(const std::vector<WifiNet>& nets, const std::vector<WifiSaved>& saved);
// The camera's saved networks, the active ones first. On Wi-Fi (not wired
// with "lan") the active network is locked: forgetting it would cut the camera off.
std::vector<SavedRow> saved_rows(const api::WifiView& view);

// The password rule: empty; a byte outside printable ASCII (checked before
// the length, so "é" is named even in a short password); 8 to 63 bytes.
std::optional<std::string> pass_error(std::string_view password);
// A network to add: a blank SSID, the SSID rule, an SSID already saved
// (exact bytes), then the password rule. Nothing when acceptable.
std::optional<std::string> add_error(std::string_view ssid, std::string_view password,
                                     const std::vector<WifiSaved>& saved);
// The 64 lower-case hex digits of the WPA key, or the sentence of the
// password rule or of the key derivation's refusal.
halmo_proto::Result<std::string, std::string> hash_pass(std::string_view password, std::string_view ssid);

// After a switch: (true, "Đã nối …") or (false, why the camera kept its old network).
std::pair<bool, std::string> set_text(std::string_view ssid, const api::WifiSetResult& result);
// While a switch is under way.
std::string wait_text(std::string_view ssid);
std::string added_text(std::string_view ssid);
std::string forget_ask(std::string_view ssid);

// A failed request during `action`: the codes and camera refusals this
// screen words itself, every other failure through camcfg::error_text.
std::string error_text(WifiAction action, std::uint16_t status, std::string_view code, std::string_view message,
                       std::optional<std::uint64_t> retry_after);

}  // namespace halmo_client::wifi
