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
// management; debug views; paths; capabilities.
#pragma once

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

#include "halmo_proto/fields.hpp"
#include "halmo_proto/json.hpp"
#include "halmo_proto/kind.hpp"
#include "halmo_proto/share.hpp"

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

}  // namespace halmo_proto::api
