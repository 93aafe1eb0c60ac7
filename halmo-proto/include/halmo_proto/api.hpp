// The records of the cloud server's REST interface under "/v1/": the bodies
// the page sends and the replies it reads, the paths they travel on, and the
// capability test the clients apply to a device's capability list.
//
// Every record is a JSON object (the history points are arrays). Readers are
// strict and yield no record on any fault: a required key missing or of the
// wrong type, a key given twice (at any level), an integer outside its width,
// a history array of the wrong length. Keys a record does not name are
// ignored. An optional key may be absent or null; a key with a default may be
// absent, but null refuses it. Writers put the keys in the order the records
// declare them, leave out optional fields that hold nothing (never null) and
// always write required and defaulted ones.
//
// Sections, by record family: places, rooms and devices; history; account and
// management; debug views; paths; capabilities; then the records of camera
// features: frames and snapshots; pan, tilt and lens; Wi-Fi; AI settings and
// configuration; firmware; the RS-485 port; and last the server end's checks
// and its conversions between these records and device messages.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "halmo_proto/ai.hpp"
#include "halmo_proto/fields.hpp"
#include "halmo_proto/json.hpp"
#include "halmo_proto/kind.hpp"
#include "halmo_proto/lens.hpp"
#include "halmo_proto/ptz.hpp"
#include "halmo_proto/result.hpp"
#include "halmo_proto/share.hpp"
#include "halmo_proto/wifi.hpp"

namespace halmo_proto::api {

// ---- Lists ----
// Several replies are plain arrays of one record.

// Every element must read; one that does not refuses the list.
template <typename T>
std::optional<std::vector<T>> list_from_json(const json::Json& j) {
  return ok_or_none(fields::Fields::as_list(fields::read<T>)(j));
}
template <typename T>
std::optional<std::vector<T>> parse_list(std::string_view text) {
  auto j = json::parse(text);
  if (!j) return std::nullopt;
  return list_from_json<T>(*j);
}
template <typename T>
std::string list_to_json(const std::vector<T>& items) {
  return json::write(fields::list_value(items));
}

// ---- Places, rooms and devices ----

struct Room {
  std::int64_t id = 0;
  std::int64_t place_id = 0;  // the place the room belongs to
  std::string name;

  static std::optional<Room> from_json(const json::Json& j);
  static std::optional<Room> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const Room&, const Room&) = default;
};

struct Place {
  std::int64_t id = 0;
  std::string name;
  // "xuong", "cuahang", "yen", "trai", or empty for any other place.
  std::string kind;
  std::vector<Room> rooms;

  // "kind" reads as empty and "rooms" as none when absent.
  static std::optional<Place> from_json(const json::Json& j);
  static std::optional<Place> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const Place&, const Place&) = default;
};

// An alert threshold of one data point: a value below `min` or above `max`.
struct Threshold {
  std::optional<double> min;
  std::optional<double> max;

  static std::optional<Threshold> from_json(const json::Json& j);
  static std::optional<Threshold> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const Threshold&, const Threshold&) = default;
};

// Thresholds by point key, written in key order.
using Thresholds = std::map<std::string, Threshold, std::less<>>;

// Where a device on a camera's RS-485 line hangs.
struct ParentLink {
  std::int64_t id = 0;               // the camera's device id
  std::string uid;                   // the camera's uid
  std::uint8_t slot = 0;             // the line's slot on the camera, 1 to 8
  std::optional<std::uint8_t> addr;  // Modbus address on the line
  std::optional<std::uint32_t> period_s;  // polling period

  static std::optional<ParentLink> from_json(const json::Json& j);
  static std::optional<ParentLink> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const ParentLink&, const ParentLink&) = default;
};

// A device as the server lists it.
struct Device {
  std::int64_t id = 0;
  std::string uid;      // the device's own identifier
  std::string project;
  kind::Kind kind = kind::Kind::Other;
  std::string name;
  std::int64_t place_id = 0;  // -1 in the client's store: shared, in no place of the user
  std::optional<std::int64_t> room_id;
  bool pinned = false;
  Thresholds thresholds;
  std::optional<std::string> board;  // hardware board name
  std::optional<ParentLink> parent;  // present for a device on a camera's RS-485 line
  std::optional<share::SharedFrom> shared;  // present when another user shared it
  bool privacy = false;                     // privacy mode is on

  // "thresholds" is required (an empty object for none); "privacy" reads as
  // false when absent. Any kind word reads; one the system does not know is
  // the catch-all kind.
  static std::optional<Device> from_json(const json::Json& j);
  static std::optional<Device> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const Device&, const Device&) = default;
};

// ---- History ----

// One stored sample: [time, value].
struct HistoryPoint {
  double time = 0;
  double value = 0;

  // Exactly two numbers.
  static std::optional<HistoryPoint> from_json(const json::Json& j);
  static std::optional<HistoryPoint> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const HistoryPoint&, const HistoryPoint&) = default;
};

// One hour of samples: [time, average, minimum, maximum, count].
struct HourPoint {
  double time = 0;
  double avg = 0;
  double min = 0;
  double max = 0;
  std::uint32_t count = 0;  // samples in the hour

  // Exactly five elements: four numbers, then an unsigned 32-bit integer.
  static std::optional<HourPoint> from_json(const json::Json& j);
  static std::optional<HourPoint> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const HourPoint&, const HourPoint&) = default;
};

// ---- Account and management ----
// Every key of these records is required unless it is an std::optional.

struct LoginReq {
  std::string email;
  std::string password;

  static std::optional<LoginReq> from_json(const json::Json& j);
  static std::optional<LoginReq> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const LoginReq&, const LoginReq&) = default;
};

struct TokenPair {
  std::string access_token;   // the bearer token
  std::string refresh_token;
  std::uint64_t expires_in = 0;  // seconds until the access token expires

  static std::optional<TokenPair> from_json(const json::Json& j);
  static std::optional<TokenPair> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const TokenPair&, const TokenPair&) = default;
};

// Renews the tokens, or revokes the refresh token at log-out.
struct RefreshReq {
  std::string refresh_token;

  static std::optional<RefreshReq> from_json(const json::Json& j);
  static std::optional<RefreshReq> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const RefreshReq&, const RefreshReq&) = default;
};

struct ChangePasswordReq {
  std::string current_password;
  std::string new_password;

  static std::optional<ChangePasswordReq> from_json(const json::Json& j);
  static std::optional<ChangePasswordReq> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const ChangePasswordReq&, const ChangePasswordReq&) = default;
};

struct Me {
  std::int64_t id = 0;
  std::string email;

  static std::optional<Me> from_json(const json::Json& j);
  static std::optional<Me> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const Me&, const Me&) = default;
};

// Claims a device with its claim code, optionally into a place and room.
struct ClaimReq {
  std::string uid;
  std::string claim_code;
  std::optional<std::int64_t> place_id;
  std::string name;
  std::optional<std::int64_t> room_id;

  static std::optional<ClaimReq> from_json(const json::Json& j);
  static std::optional<ClaimReq> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const ClaimReq&, const ClaimReq&) = default;
};

// Changes of a device; what is absent stays as it is.
struct DevicePatch {
  std::optional<std::string> name;
  std::optional<std::int64_t> place_id;
  std::optional<std::int64_t> room_id;
  std::optional<bool> pinned;
  std::optional<Thresholds> thresholds;

  static std::optional<DevicePatch> from_json(const json::Json& j);
  static std::optional<DevicePatch> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const DevicePatch&, const DevicePatch&) = default;
};

struct RoomReq {
  std::string name;

  static std::optional<RoomReq> from_json(const json::Json& j);
  static std::optional<RoomReq> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const RoomReq&, const RoomReq&) = default;
};

struct PlaceReq {
  std::string name;
  std::optional<std::string> kind;  // a place kind word

  static std::optional<PlaceReq> from_json(const json::Json& j);
  static std::optional<PlaceReq> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const PlaceReq&, const PlaceReq&) = default;
};

// The body of every failure reply.
struct ApiError {
  std::string code;     // error code word
  std::string message;  // for the user

  static std::optional<ApiError> from_json(const json::Json& j);
  static std::optional<ApiError> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const ApiError&, const ApiError&) = default;
};

// ---- Debug views ----
// For logs: the record's name and fields, texts quoted, optionals as
// Some(..) or None. Passwords, tokens and claim codes print as "<ẩn>", so a
// log never holds them:
//   LoginReq { email: "an@halmo.vn", password: "<ẩn>" }
//   ClaimReq { uid: "C1", claim_code: "<ẩn>", place_id: Some(3), name: "Kho", room_id: None }

inline constexpr std::string_view kHidden = "<ẩn>";

std::string debug(const LoginReq& r);
std::string debug(const ChangePasswordReq& r);
std::string debug(const RefreshReq& r);
std::string debug(const TokenPair& r);
std::string debug(const ClaimReq& r);

// ---- Paths ----
// Every REST path is built by `path` from one of the patterns below: each
// "{}" is filled, in order, by one argument. An integer (an id, a number of
// hours, a time) is written in decimal. A text is percent-encoded: every
// UTF-8 byte outside A-Z, a-z, 0-9, "-", ".", "_" and "~" becomes "%XX" with
// upper-case hex digits, so no value can add a query key ("&"), end the
// query ("#"), start another ("?") or leave the path's form that
// `addr::api_url` accepts (a space, a non-ASCII letter). A text that fills a
// path step should not be "." or ".."; `addr::api_url` refuses such a path.
// A pattern whose "{}" count differs from the argument count does not compile.
//
//   path(kDeviceHistory, 7, "det.Chim yến&x", 24)
//     == "/v1/devices/7/history?point=det.Chim%20y%E1%BA%BFn%26x&hours=24"
//
// Methods and bodies, the page's side (every failure reply is an ApiError):

// Account.
inline constexpr std::string_view kLogin = "/v1/auth/login";        // POST LoginReq -> TokenPair
inline constexpr std::string_view kRefresh = "/v1/auth/refresh";    // POST RefreshReq -> TokenPair
inline constexpr std::string_view kLogout = "/v1/auth/logout";      // POST RefreshReq
inline constexpr std::string_view kPassword = "/v1/auth/password";  // POST ChangePasswordReq -> TokenPair
inline constexpr std::string_view kMe = "/v1/me";                   // GET -> Me
// Places and rooms.
inline constexpr std::string_view kPlaces = "/v1/places";          // GET -> [Place]; POST PlaceReq -> Place
inline constexpr std::string_view kPlace = "/v1/places/{}";        // PATCH PlaceReq -> Place; DELETE
inline constexpr std::string_view kPlaceRooms = "/v1/places/{}/rooms";  // POST RoomReq -> Room
inline constexpr std::string_view kRoom = "/v1/rooms/{}";          // PATCH RoomReq -> Room; DELETE
// Devices.
inline constexpr std::string_view kDevices = "/v1/devices";        // GET -> [Device]
inline constexpr std::string_view kDevice = "/v1/devices/{}";      // PATCH DevicePatch -> Device; DELETE
inline constexpr std::string_view kClaim = "/v1/devices/claim";    // POST ClaimReq -> Device
// GET (device id, point key, hours) -> [HistoryPoint]
inline constexpr std::string_view kDeviceHistory = "/v1/devices/{}/history?point={}&hours={}";
// GET (device id, point key, hours) -> [HourPoint]
inline constexpr std::string_view kDeviceHourHistory = "/v1/devices/{}/history?point={}&hours={}&bucket=hour";
// Camera features (device id first).
inline constexpr std::string_view kPersonSnaps = "/v1/devices/{}/person?from={}&to={}";  // GET (from, to: times)
inline constexpr std::string_view kLatest = "/v1/devices/{}/latest";             // GET
inline constexpr std::string_view kPreview = "/v1/devices/{}/preview";           // GET image
inline constexpr std::string_view kPersonImage = "/v1/devices/{}/person/{}";     // GET image (snapshot time)
inline constexpr std::string_view kPtz = "/v1/devices/{}/ptz";                   // GET; POST
inline constexpr std::string_view kPtzPresets = "/v1/devices/{}/ptz/presets";    // GET; PUT
inline constexpr std::string_view kPtzPatrol = "/v1/devices/{}/ptz/patrol";      // GET; PUT
inline constexpr std::string_view kLens = "/v1/devices/{}/lens";                 // GET; POST
inline constexpr std::string_view kWifi = "/v1/devices/{}/wifi";                 // GET
inline constexpr std::string_view kWifiScan = "/v1/devices/{}/wifi/scan";       // POST, empty body
inline constexpr std::string_view kWifiSet = "/v1/devices/{}/wifi/set";         // POST
inline constexpr std::string_view kWifiEdit = "/v1/devices/{}/wifi/edit";       // POST
inline constexpr std::string_view kWifiAdd = "/v1/devices/{}/wifi/add";         // POST
inline constexpr std::string_view kWifiForget = "/v1/devices/{}/wifi/forget";   // POST
inline constexpr std::string_view kAi = "/v1/devices/{}/ai";                     // GET; PATCH
inline constexpr std::string_view kConfig = "/v1/devices/{}/config";             // GET; PATCH
inline constexpr std::string_view kFirmware = "/v1/devices/{}/firmware";         // GET
inline constexpr std::string_view kFirmwareUpdate = "/v1/devices/{}/firmware/update";  // POST
inline constexpr std::string_view kRs485 = "/v1/devices/{}/rs485";               // GET
inline constexpr std::string_view kRs485Dat = "/v1/devices/{}/rs485/dat";        // POST
inline constexpr std::string_view kRs485Xoa = "/v1/devices/{}/rs485/xoa";        // POST
inline constexpr std::string_view kRs485Duong = "/v1/devices/{}/rs485/duong";    // POST

namespace path_detail {

// Called only when a pattern and its arguments disagree; being no constant
// expression, it makes that a compile error.
void holes_and_arguments_differ();

consteval std::size_t holes(std::string_view pattern) {
  std::size_t n = 0;
  for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
    if (pattern[i] == '{' && pattern[i + 1] == '}') ++n;
  }
  return n;
}

// A pattern checked, where it is written, to hold N holes.
template <std::size_t N>
struct Pattern {
  template <typename S>
    requires std::convertible_to<const S&, std::string_view>
  consteval Pattern(const S& s) : text(s) {
    if (holes(text) != N) holes_and_arguments_differ();
  }
  std::string_view text;
};

// One value that fills a hole.
class Arg {
 public:
  template <std::integral I>
    requires(!std::same_as<I, bool> && !std::same_as<I, char>)
  Arg(I number) {
    if constexpr (std::is_signed_v<I>)
      v_ = static_cast<std::int64_t>(number);
    else
      v_ = static_cast<std::uint64_t>(number);
  }
  Arg(std::string_view text) : v_(text) {}
  Arg(const std::string& text) : v_(std::string_view(text)) {}
  Arg(const char* text) : v_(std::string_view(text)) {}

  void append_to(std::string& out) const;

 private:
  std::variant<std::int64_t, std::uint64_t, std::string_view> v_;
};

std::string fill(std::string_view pattern, std::initializer_list<Arg> args);

}  // namespace path_detail

template <typename... Args>
std::string path(std::type_identity_t<path_detail::Pattern<sizeof...(Args)>> pattern, const Args&... args) {
  return path_detail::fill(pattern.text, {path_detail::Arg(args)...});
}

// ---- Capabilities ----

// Whether `word` is one of the comma-separated words of `caps`, each trimmed
// of white space, compared byte for byte (case counts). The empty word is
// never held.
bool has_cap(std::string_view caps, std::string_view word);

// ---- Camera frames and snapshots ----

// A person snapshot a camera took.
struct PersonSnap {
  std::int64_t at = 0;  // when; also its key in the photo's path
  std::optional<std::uint8_t> diem;  // detection score
  std::optional<std::array<std::uint32_t, 4>> khung;  // detection box
  std::uint32_t w = 0;  // pixels
  std::uint32_t h = 0;
  bool photo = false;  // a photo exists for it

  static std::optional<PersonSnap> from_json(const json::Json& j);
  static std::optional<PersonSnap> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const PersonSnap&, const PersonSnap&) = default;
};

// Where a camera's latest frame comes from: "preview" (its preview image) or
// "person" (a person snapshot).
enum class ShotSource : std::uint8_t { Preview, Person };
std::string_view word(ShotSource source);
std::optional<ShotSource> parse_shot_source(std::string_view word);

struct LatestShot {
  std::int64_t at = 0;
  std::uint32_t w = 0;
  std::uint32_t h = 0;
  ShotSource source = ShotSource::Preview;

  // The image's path for `device_id`: "/v1/devices/{id}/person/{at}" for a
  // person snapshot, "/v1/devices/{id}/preview" otherwise.
  std::string frame_path(std::int64_t device_id) const;

  static std::optional<LatestShot> from_json(const json::Json& j);
  static std::optional<LatestShot> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const LatestShot&, const LatestShot&) = default;
};

// ---- Pan, tilt and lens ----

inline constexpr std::size_t kMaxPresets = 8;
inline constexpr std::size_t kMaxPresetNameChars = 24;
inline constexpr std::uint8_t kMaxPosition = 100;
inline constexpr std::uint16_t kMinDwell = 5;
inline constexpr std::uint16_t kMaxDwell = 300;

inline constexpr std::string_view kTooManyPresets = "Tối đa 8 vị trí đã lưu";
inline constexpr std::string_view kPresetNameEmpty = "Tên vị trí không được để trống";
inline constexpr std::string_view kPresetNameTooLong = "Tên vị trí tối đa 24 ký tự";
inline constexpr std::string_view kPresetOutOfRange = "Vị trí phải trong 0–100";
inline constexpr std::string_view kBadDwell = "Thời gian dừng mỗi vị trí phải trong 5–300 giây";

// A saved pan/tilt position.
struct PtzPreset {
  std::string name;
  std::uint8_t pan = 0;   // 0 to 100 once checked
  std::uint8_t tilt = 0;  // 0 to 100 once checked

  static std::optional<PtzPreset> from_json(const json::Json& j);
  static std::optional<PtzPreset> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const PtzPreset&, const PtzPreset&) = default;
};

struct PtzPresets {
  std::vector<PtzPreset> items;  // "items" reads as none when absent

  // The first rule broken: more than 8 items; then item by item a name
  // blank once trimmed, a name of more than 24 characters, a position above
  // 100. Nothing for a list that passes, the empty one included.
  std::optional<std::string_view> check() const;

  static std::optional<PtzPresets> from_json(const json::Json& j);
  static std::optional<PtzPresets> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const PtzPresets&, const PtzPresets&) = default;
};

// A patrol over the saved positions.
struct PtzPatrol {
  bool on = false;
  std::uint16_t dwell = 0;  // seconds at each position

  // Nothing for a dwell of 5 to 300 seconds; otherwise kBadDwell.
  std::optional<std::string_view> check() const;

  static std::optional<PtzPatrol> from_json(const json::Json& j);
  static std::optional<PtzPatrol> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const PtzPatrol&, const PtzPatrol&) = default;
};

// A pan/tilt request in the page's loose words; `op(req)` makes it an operation.
struct PtzReq {
  std::string op;                  // operation word, always written
  std::optional<std::string> dir;  // direction word (move, step)
  std::optional<std::int64_t> speed;  // move
  std::optional<std::int64_t> pct;    // step
  std::optional<std::int64_t> pan;    // goto
  std::optional<std::int64_t> tilt;   // goto
  std::optional<bool> on;             // track

  // The request that describes `op`: its word, and only the fields it holds.
  static PtzReq of(const ptz::PtzOp& op);

  static std::optional<PtzReq> from_json(const json::Json& j);
  static std::optional<PtzReq> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const PtzReq&, const PtzReq&) = default;
};

struct PtzStatus {
  std::optional<std::uint8_t> pan;
  std::optional<std::uint8_t> tilt;
  std::optional<bool> busy;
  std::optional<bool> track;
  std::optional<bool> ready;

  static std::optional<PtzStatus> from_json(const json::Json& j);
  static std::optional<PtzStatus> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const PtzStatus&, const PtzStatus&) = default;
};

// A lens request; `op(req)` makes it an operation.
struct LensReq {
  std::string op;                     // operation word, always written
  std::optional<std::uint16_t> x100;  // zoom factor times 100, with "zoom"

  static std::optional<LensReq> from_json(const json::Json& j);
  static std::optional<LensReq> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const LensReq&, const LensReq&) = default;
};

struct LensStatus {
  std::optional<std::uint16_t> zoom;  // factor times 100
  std::optional<std::uint16_t> zoom_min;
  std::optional<std::uint16_t> zoom_max;
  std::optional<bool> busy;
  std::optional<bool> ready;

  static std::optional<LensStatus> from_json(const json::Json& j);
  static std::optional<LensStatus> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const LensStatus&, const LensStatus&) = default;
};

// ---- Wi-Fi of a camera ----
// A key travels only as the 64-hex-digit WPA key the page derives from the
// passphrase; a passphrase never does.

struct WifiView {
  bool supported = false;  // the camera's Wi-Fi can be managed
  bool can_add = false;    // it takes added networks ("wifi_add"); false when absent
  std::optional<std::string> link;  // "lan", "wifi", "ap" or "none"
  std::optional<std::string> ssid;
  std::optional<std::string> ip;
  std::optional<std::int32_t> rssi;  // dBm
  std::vector<wifi::WifiSaved> saved;  // none when absent

  // The view of a camera's "wifi" state: link, ssid, ip, rssi and saved
  // copied, `can_add` false.
  static WifiView from_state(const wifi::WifiState& state, bool supported);
  // The same view, `can_add` telling whether `caps` holds "wifi_add".
  WifiView with_caps(std::string_view caps) const;

  static std::optional<WifiView> from_json(const json::Json& j);
  static std::optional<WifiView> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const WifiView&, const WifiView&) = default;
};

struct WifiScanView {
  bool cached = false;  // the camera's last scan, not a new one
  std::vector<wifi::WifiNet> nets;

  static std::optional<WifiScanView> from_json(const json::Json& j);
  static std::optional<WifiScanView> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const WifiScanView&, const WifiScanView&) = default;
};

// The device commands these requests become pass on the command's own
// refusal: "ssid_sai" for a name that breaks the SSID rule, "psk_sai" for a
// key that is not 64 hex digits (and, for an edit, its own rules).

struct WifiSetReq {
  std::string ssid;
  std::string psk;  // 64 hex digits

  Result<wifi::WifiCmd, wifi::WifiRefusal> to_cmd() const;

  static std::optional<WifiSetReq> from_json(const json::Json& j);
  static std::optional<WifiSetReq> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const WifiSetReq&, const WifiSetReq&) = default;
};

struct WifiEditReq {
  std::string old;  // the saved network's name
  std::string ssid;  // its new name
  std::optional<std::string> psk;  // its new key

  Result<wifi::WifiCmd, wifi::WifiRefusal> to_cmd() const;

  static std::optional<WifiEditReq> from_json(const json::Json& j);
  static std::optional<WifiEditReq> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const WifiEditReq&, const WifiEditReq&) = default;
};

struct WifiAddReq {
  std::string ssid;
  std::string psk;

  Result<wifi::WifiCmd, wifi::WifiRefusal> to_cmd() const;

  static std::optional<WifiAddReq> from_json(const json::Json& j);
  static std::optional<WifiAddReq> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const WifiAddReq&, const WifiAddReq&) = default;
};

struct WifiForgetReq {
  std::string ssid;

  Result<wifi::WifiCmd, wifi::WifiRefusal> to_cmd() const;

  static std::optional<WifiForgetReq> from_json(const json::Json& j);
  static std::optional<WifiForgetReq> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const WifiForgetReq&, const WifiForgetReq&) = default;
};

struct WifiSetResult {
  bool ok = false;  // the change took effect
  std::optional<std::string> reason;  // "no_link", "no_ip", "no_net" or "other"
  std::optional<std::string> ip;      // the address obtained
  std::optional<WifiView> wifi;       // the camera's Wi-Fi after the change

  // The REST form of a change's outcome; `wifi` stays absent.
  static WifiSetResult from(const wifi::WifiResult& result);

  static std::optional<WifiSetResult> from_json(const json::Json& j);
  static std::optional<WifiSetResult> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const WifiSetResult&, const WifiSetResult&) = default;
};

// For logs, the key as "<ẩn>":
//   WifiEditReq { old: "A", ssid: "B", psk: Some("<ẩn>") }
std::string debug(const WifiSetReq& r);
std::string debug(const WifiEditReq& r);
std::string debug(const WifiAddReq& r);

// ---- AI settings and camera configuration ----

struct AiView {
  bool supported = false;  // the camera has on-camera detection
  std::optional<bool> enabled;
  std::optional<bool> person;
  std::optional<bool> pet;
  std::optional<std::uint8_t> sens;  // 1 to 100
  std::optional<bool> box;
  std::optional<bool> label;
  std::optional<ai::Zone> zone;  // no points: the whole frame
  std::optional<ai::ZoneMode> zone_mode;
  std::optional<bool> zone_lech;
  std::optional<bool> record;
  std::optional<std::uint32_t> people;

  // The camera's AI state as the view; `supported` as given.
  static AiView from_state(const ai::AiState& state, bool supported);

  static std::optional<AiView> from_json(const json::Json& j);
  static std::optional<AiView> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const AiView&, const AiView&) = default;
};

struct AiPatch {
  std::optional<bool> enabled;
  std::optional<bool> person;
  std::optional<bool> pet;
  std::optional<std::uint8_t> sens;
  std::optional<bool> box;
  std::optional<bool> label;
  std::optional<ai::Zone> zone;
  std::optional<ai::ZoneMode> zone_mode;
  std::optional<bool> zone_ve;  // the zone was drawn on the current view; only true is taken
  std::optional<bool> record;

  // The camera's settings change with the same values, `zone_ve` false when
  // absent. Nothing for a patch that sets nothing (a false `zone_ve` sets
  // nothing), a sensitivity outside 1 to 100, a zone with points that is not
  // 3 to 8 points within 0 to 1000, or a `zone_ve` given as false.
  std::optional<ai::AiSet> to_set() const;

  static std::optional<AiPatch> from_json(const json::Json& j);
  static std::optional<AiPatch> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const AiPatch&, const AiPatch&) = default;
};

struct CameraConfig {
  std::optional<std::string> night;  // "day", "color", "night" or "auto"
  std::optional<std::uint8_t> ir;    // 0 to 100
  std::optional<std::uint8_t> white;  // 0 (off) or 10 to 100
  std::optional<std::string> white_when;  // "nguoi" (a person is seen) or "toi" (dark)
  std::optional<bool> status_led;
  std::optional<std::string> link;  // as in WifiView
  std::optional<std::string> ssid;
  std::optional<std::string> ip;
  std::optional<std::int32_t> rssi;
  std::string caps;  // capability words, comma-separated; empty when absent

  static std::optional<CameraConfig> from_json(const json::Json& j);
  static std::optional<CameraConfig> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const CameraConfig&, const CameraConfig&) = default;
};

struct CameraConfigPatch {
  std::optional<std::string> night;
  std::optional<std::uint8_t> ir;
  std::optional<std::uint8_t> white;
  std::optional<std::string> white_when;
  std::optional<bool> status_led;

  // Something is set, and what is set is in range: a night word, ir at most
  // 100, white 0 or 10 to 100, a white_when word.
  bool is_valid() const;

  static std::optional<CameraConfigPatch> from_json(const json::Json& j);
  static std::optional<CameraConfigPatch> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const CameraConfigPatch&, const CameraConfigPatch&) = default;
};

// ---- Firmware ----

// What a camera runs now.
struct FirmwareCurrent {
  std::optional<std::string> board;
  std::optional<std::string> fw;     // firmware version
  std::optional<std::string> build;
  std::optional<std::string> agent;  // device agent version
  std::optional<std::string> ota_last;  // result of the last update
  std::int64_t at = 0;  // time of this report

  static std::optional<FirmwareCurrent> from_json(const json::Json& j);
  static std::optional<FirmwareCurrent> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const FirmwareCurrent&, const FirmwareCurrent&) = default;
};

// Newer firmware on offer.
struct FirmwareAvailable {
  std::int64_t id = 0;
  std::string version;
  std::string build;
  std::string notes;  // release notes
  std::uint64_t size = 0;  // bytes

  static std::optional<FirmwareAvailable> from_json(const json::Json& j);
  static std::optional<FirmwareAvailable> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const FirmwareAvailable&, const FirmwareAvailable&) = default;
};

// An update job. The client knows the states "cho", "tai", "kiem",
// "khoi_dong_lai", "xong", "loi" and "het_gio".
struct OtaJobView {
  std::int64_t id = 0;
  std::string version;
  std::string state;
  std::optional<std::uint8_t> pct;
  std::optional<std::string> err;
  std::optional<std::string> msg;
  std::int64_t started_at = 0;  // 0 when absent
  std::int64_t updated_at = 0;  // 0 when absent

  static std::optional<OtaJobView> from_json(const json::Json& j);
  static std::optional<OtaJobView> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const OtaJobView&, const OtaJobView&) = default;
};

struct FirmwareStatus {
  std::optional<FirmwareCurrent> current;
  std::optional<FirmwareAvailable> available;
  std::optional<OtaJobView> job;  // running or last
  std::string caps;  // empty when absent

  static std::optional<FirmwareStatus> from_json(const json::Json& j);
  static std::optional<FirmwareStatus> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const FirmwareStatus&, const FirmwareStatus&) = default;
};

struct FirmwareUpdateReq {
  std::int64_t firmware_id = 0;

  static std::optional<FirmwareUpdateReq> from_json(const json::Json& j);
  static std::optional<FirmwareUpdateReq> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const FirmwareUpdateReq&, const FirmwareUpdateReq&) = default;
};

// ---- The RS-485 port of a camera ----

struct Rs485Line {
  std::uint64_t rev = 0;  // revision of the line settings
  std::uint32_t baud = 0;
  std::string parity;  // "n", "e" or "o"
  std::uint32_t timeout_ms = 0;  // reply time-out

  static std::optional<Rs485Line> from_json(const json::Json& j);
  static std::optional<Rs485Line> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const Rs485Line&, const Rs485Line&) = default;
};

struct Rs485DevView {
  std::uint8_t slot = 0;  // 1 to 8
  std::string type;       // device type word
  kind::Kind kind = kind::Kind::Other;  // of the child device
  std::uint8_t addr = 0;  // Modbus address
  std::uint32_t period_s = 0;  // polling period
  std::string name;
  std::optional<std::int64_t> device_id;  // once the child exists on the server
  bool online = false;  // the device answers

  static std::optional<Rs485DevView> from_json(const json::Json& j);
  static std::optional<Rs485DevView> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const Rs485DevView&, const Rs485DevView&) = default;
};

struct Rs485View {
  bool supported = false;  // the camera has an RS-485 port
  bool online = false;     // the camera is online
  std::optional<Rs485Line> line;
  std::vector<Rs485DevView> devs;  // required, maybe empty

  static std::optional<Rs485View> from_json(const json::Json& j);
  static std::optional<Rs485View> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const Rs485View&, const Rs485View&) = default;
};

// Sets a slot.
struct Rs485DatReq {
  std::uint8_t slot = 0;
  std::string type;
  std::uint8_t addr = 0;
  std::uint32_t period_s = 0;
  std::string name;
  std::optional<std::int64_t> place_id;  // place for the child device

  static std::optional<Rs485DatReq> from_json(const json::Json& j);
  static std::optional<Rs485DatReq> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const Rs485DatReq&, const Rs485DatReq&) = default;
};

// Clears a slot.
struct Rs485XoaReq {
  std::uint8_t slot = 0;

  static std::optional<Rs485XoaReq> from_json(const json::Json& j);
  static std::optional<Rs485XoaReq> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const Rs485XoaReq&, const Rs485XoaReq&) = default;
};

// Sets the line.
struct Rs485DuongReq {
  std::uint32_t baud = 0;
  std::string parity;
  std::uint32_t timeout_ms = 0;

  static std::optional<Rs485DuongReq> from_json(const json::Json& j);
  static std::optional<Rs485DuongReq> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const Rs485DuongReq&, const Rs485DuongReq&) = default;
};

// ---- The server end: checks and conversions ----

// The capability text a camera reports, as stored: the comma-separated
// pieces trimmed, each kept only when it is 1 to 24 of "a"-"z", "0"-"9",
// "_" and "-" (no case folding) and not already kept, in input order, joined
// with ","; the first piece that would take the text past 127 bytes ends it.
std::string clean_caps(std::string_view caps);

// A place kind: "" (other), "xuong", "cuahang", "yen" or "trai", exactly.
bool is_place_kind(std::string_view word);

// The pan/tilt operation a request asks for, through the pan/tilt words'
// own checks; nothing for an invalid request (a negative number included)
// and for "status", which asks for nothing to be done.
std::optional<ptz::PtzOp> op(const PtzReq& req);
// The lens operation a request asks for; nothing for an invalid request and
// for "status".
std::optional<lens::LensOp> op(const LensReq& req);

}  // namespace halmo_proto::api
