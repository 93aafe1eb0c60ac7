// Wi-Fi records that the camera, the server and the app all read and write,
// and the checks every end applies to a network name and key. A key never
// travels as the passphrase the user typed: the app turns it into the
// 64-hex-digit pre-shared key with `wpa_psk`, and receivers take only that
// form (`psk_ok`).
//
// The camera's own end lives here too: the six Wi-Fi commands the server
// sends (`WifiCmd`), the two state events the camera answers with
// (`WifiState` "wifi", `WifiScan` "wifi_scan"), and the camera agent's
// readers of what its Wi-Fi control program and supplicant print.
//
// Sections: records and checks; device commands; state events; the control
// program's outputs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "halmo_proto/cfg.hpp"
#include "halmo_proto/device_msg.hpp"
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
  // The supplicant's flags column ("[WPA2-PSK-CCMP][ESS]"): "wpa" when it
  // names WPA, RSN or SAE in any letter case, else "open".
  static WifiSec from_flags(std::string_view flags);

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

// ---- Device commands ----
// The server builds a command from a REST request and sends it as a device
// Cmd; the camera reads it back with every check repeated. A key is always
// the 64-hex-digit pre-shared key, kept in the letter case received: the
// camera takes no passphrase.

inline constexpr std::string_view kGetName = "wifi_get";
inline constexpr std::string_view kScanName = "wifi_scan";
inline constexpr std::string_view kSetName = "wifi_set";
inline constexpr std::string_view kEditName = "wifi_edit";
inline constexpr std::string_view kAddName = "wifi_add";
inline constexpr std::string_view kForgetName = "wifi_forget";

struct WifiCmd {
  struct Get {  // report the Wi-Fi state
    friend bool operator==(const Get&, const Get&) = default;
  };
  struct Scan {  // report the networks in range
    friend bool operator==(const Scan&, const Scan&) = default;
  };
  struct Set {  // switch to a network
    std::string ssid;
    std::string psk;
    friend bool operator==(const Set&, const Set&) = default;
  };
  struct Edit {  // change a saved network: its name, its key or both
    std::string old;  // its current name
    std::string ssid;  // its new name
    std::optional<std::string> psk;
    friend bool operator==(const Edit&, const Edit&) = default;
  };
  struct Add {  // save a network without switching to it
    std::string ssid;
    std::string psk;
    friend bool operator==(const Add&, const Add&) = default;
  };
  struct Forget {  // remove a saved network
    std::string ssid;
    friend bool operator==(const Forget&, const Forget&) = default;
  };

  std::variant<Get, Scan, Set, Edit, Add, Forget> v;

  // The SSID must pass the SSID rule ("ssid_sai"), the key psk_ok ("psk_sai").
  static Result<WifiCmd, WifiRefusal> set(std::string_view ssid, std::string_view psk);
  static Result<WifiCmd, WifiRefusal> add(std::string_view ssid, std::string_view psk);
  // The old name, then the new one, must pass the SSID rule ("ssid_sai").
  // With a key any pair of names is taken (the same name: only the key
  // changes). Without one the edit is refused: "gia_tri_sai" when the names
  // are the same bytes (nothing would change), "psk_sai" when they differ (a
  // key is derived from the name, so a renamed network needs a new one).
  static Result<WifiCmd, WifiRefusal> edit(std::string_view old, std::string_view ssid,
                                           std::optional<std::string_view> psk);
  static Result<WifiCmd, WifiRefusal> forget(std::string_view ssid);

  // "wifi_get", "wifi_scan", "wifi_set", "wifi_edit", "wifi_add", "wifi_forget".
  std::string_view name() const;
  // Exactly one of the six names, case-sensitive.
  static bool is_wifi_cmd(std::string_view name);

  // The Cmd with `id` unchanged and Text params: "ssid" and "psk" for Set
  // and Add; "old", "ssid" and "psk" (when held) for Edit; "ssid" for Forget.
  device_msg::Cmd to_cmd(std::string id) const;
  // The camera's reading; the id is not looked at. An unknown name gives
  // "khong_ho_tro"; then any param the command does not take, or one that is
  // not Text, gives "gia_tri_sai" before anything else is looked at; then a
  // missing name gives "ssid_sai" before a missing key gives "psk_sai"; then
  // the constructor's own checks. Nothing is trimmed or case-folded.
  static Result<WifiCmd, WifiRefusal> from_cmd(const device_msg::Cmd& cmd);

  // The argument vector of the camera's Wi-Fi control program, its verb
  // first: "get"; "scan"; "set-bg" ssid psk; "edit" old ssid [psk];
  // "add" ssid psk; "forget" ssid.
  //
  // This form carries the key among the arguments, where any process on the
  // camera can read it: a launcher uses `ctl_args_env` and hands `key()` to
  // the program through its environment. Nothing logs either vector. Both
  // are for a direct exec of the program, one element per argument; never
  // join them into a shell command line.
  std::vector<std::string> ctl_args() const;
  // The same without the key: the last element dropped for Set, Add and
  // Edit with a key; the others unchanged.
  std::vector<std::string> ctl_args_env() const;
  // The key that `ctl_args_env` leaves out, when the command carries one.
  std::optional<std::string_view> key() const;

  friend bool operator==(const WifiCmd&, const WifiCmd&) = default;
};

// For logs: the variant and its fields with the key shown as "<ẩn>":
//   Set { ssid: "Nha", psk: "<ẩn>" }
//   Edit { old: "A", ssid: "B", psk: Some("<ẩn>") }   (None when absent)
std::string debug(const WifiCmd& cmd);

// ---- State events ----
// Written compact with the keys of every object in byte order, "t" the
// event word. Read leniently once the object is there: a member missing, of
// the wrong type or out of its limits is absent, a list element that does
// not read is skipped, and lists are cut to their limit.

inline constexpr std::string_view kStateTag = "wifi";
inline constexpr std::string_view kScanTag = "wifi_scan";
// A name in an event may be four times as long as in a command.
inline constexpr std::size_t kMaxEventSsidBytes = 128;
inline constexpr std::size_t kMaxEventTextBytes = 64;  // "ref" and "ip"
inline constexpr std::size_t kMaxSaved = 32;
inline constexpr std::size_t kMaxScanNets = 50;

// How the camera reaches the network: "lan", "wifi", "ap" (its own access
// point), "none"; the same words as the configuration event's link.
using WifiLink = cfg::Link;

// Why a Wi-Fi change failed.
enum class WifiFailReason : std::uint8_t {
  NoLink,  // "no_link": the camera did not join the network
  NoIp,    // "no_ip": it joined but got no address
  NoNet,   // "no_net": it got an address but no Internet access
  Other,   // "other", and any word not listed
};
std::string_view word(WifiFailReason reason);
// Exact words; anything else is Other.
WifiFailReason parse_fail_reason(std::string_view word);

// The outcome of the last Wi-Fi change.
struct WifiResult {
  struct Success {
    std::optional<std::string> ip;  // the address obtained, 1 to 64 bytes
    friend bool operator==(const Success&, const Success&) = default;
  };
  struct Failure {
    WifiFailReason reason = WifiFailReason::Other;
    friend bool operator==(const Failure&, const Failure&) = default;
  };
  std::variant<Success, Failure> v;

  // {"ok":true} with "ip" when known; {"ok":false,"reason":word}.
  json::Json to_json_value() const;
  // Nothing without a boolean "ok". Success takes "ip" only as a string of 1
  // to 64 bytes; failure reads a missing or unknown "reason" as "other".
  static std::optional<WifiResult> from_map(const json::Json& obj);

  friend bool operator==(const WifiResult&, const WifiResult&) = default;
};

// The camera's Wi-Fi, event "wifi".
struct WifiState {
  std::optional<std::string> ref;   // 1 to 64 bytes, the agent's reference
  std::optional<WifiLink> link;
  std::optional<std::string> ssid;  // the network in use, 1 to 128 bytes
  std::optional<std::string> ip;    // 1 to 64 bytes
  std::optional<std::int32_t> rssi;  // -150 to -1 dBm
  std::vector<WifiSaved> saved;      // at most 32
  std::optional<WifiResult> result;  // of the last change

  // "saved" always (the first 32, [] for none), the rest when present:
  // "ip","link","ref","result","rssi","saved","ssid","t".
  std::string to_json() const;
  // "saved" elements through the WifiSaved reader, skipping those that do
  // not read or whose name is over 128 bytes, the first 32 kept. "rssi" an
  // integer (never a real) from -150 to -1; "link" an exact word.
  static WifiState from_map(const json::Json& obj);
  // Nothing unless the bytes are one JSON object whose "t" is "wifi".
  static std::optional<WifiState> from_event(std::string_view bytes);

  friend bool operator==(const WifiState&, const WifiState&) = default;
};

// The networks in range, event "wifi_scan".
struct WifiScan {
  std::vector<WifiNet> nets;       // at most 50
  std::optional<std::string> ref;  // 1 to 64 bytes
  bool cached = false;             // the list comes from the camera's cache

  // "cached","nets" (the first 50),"ref" when present,"t".
  std::string to_json() const;
  // "nets" elements through the WifiNet reader, skipping those that do not
  // read or whose name is over 128 bytes, the first 50 kept; "cached" false
  // unless it is true.
  static WifiScan from_map(const json::Json& obj);
  // Nothing unless the bytes are one JSON object whose "t" is "wifi_scan".
  static std::optional<WifiScan> from_event(std::string_view bytes);

  friend bool operator==(const WifiScan&, const WifiScan&) = default;
};

// The bytes as one JSON value, nothing but white space after it, that is an
// object whose "t" is a string equal to `word`; nothing otherwise.
std::optional<json::Json> event_map(std::string_view bytes, std::string_view word);

// ---- The control program's outputs ----
// The camera agent's readers of its Wi-Fi control program and supplicant.
// They never fail other than by giving nothing or skipping a line.

// What the control program prints for "get": one JSON object on one line.
struct WifiCtlGet {
  std::string state;  // the supplicant's connection state word, maybe empty
  std::vector<std::string> saved;  // names of the saved networks, none empty, at most 32
  std::optional<std::string> ssid;  // the current network, escapes decoded
  std::optional<std::string> ip;    // 1 to 64 bytes
  std::optional<std::int32_t> rssi;  // -150 to -1
  bool ap = false;  // "mode" is "ap": the camera runs its own access point

  // Trims white space, then reads one JSON object in which no character
  // below U+0020 stands (a status spread over lines or with tabs between its
  // tokens does not read). Members of the wrong type are absent; "saved"
  // keeps its first 32 non-empty strings as written, skipping the rest.
  static std::optional<WifiCtlGet> parse(std::string_view output);

  // The "wifi" state. Connected means not an access point and state
  // "COMPLETED"; only then are ssid, ip and rssi copied (also when wired).
  // The link is "lan" when wired, else "ap", "wifi" or "none". A saved name
  // is active when connected and equal byte for byte to the decoded ssid.
  WifiState to_state(std::optional<std::string> ref, bool wired) const;

  friend bool operator==(const WifiCtlGet&, const WifiCtlGet&) = default;
};

// The status line of a Wi-Fi change.
struct WifiStatus {
  struct Running {  // "RUNNING <text>"
    std::string text;
    friend bool operator==(const Running&, const Running&) = default;
  };
  struct Done {  // "OK <ip or noip> <text>", "FAIL <reason> <text>"
    WifiResult result;
    std::string text;
    friend bool operator==(const Done&, const Done&) = default;
  };
  std::variant<Running, Done> v;

  // The first line only, trailing carriage returns dropped; words exact, in
  // upper case. A text of its own is required. An "OK" token of "noip" or
  // longer than 64 bytes is success without an address.
  static std::optional<WifiStatus> parse(std::string_view text);

  friend bool operator==(const WifiStatus&, const WifiStatus&) = default;
};

// The supplicant's scan table, one access point per line: BSSID, frequency,
// signal, flags and the escaped SSID, tab-separated, the SSID to the end of
// the line. Lines that do not read are skipped: a header, a BSSID without
// exactly five colons, numbers that do not read, a hidden network, a name
// that is not UTF-8 or breaks the SSID rule. One network per name, the
// strongest (the first at a tie); strongest first, then by name; at most 50.
std::vector<WifiNet> parse_scan_results(std::string_view text);

// The supplicant's escaped form back to text: \" \\ \e \n \r \t and \xHH;
// any other backslash stays as it is. Bytes that are not UTF-8 become U+FFFD.
std::string decode_wpa_escapes(std::string_view escaped);

}  // namespace halmo_proto::wifi
