// Camera firmware updates and the events a camera reports.
//
// The server sends an update as the device command "ota" (`OtaParams`, the
// job id as the command's id); the camera reads it back with every check
// repeated, reports its progress as the event "ota" (`OtaProgress`) and its
// identity as the event "info" (`DeviceInfo`). Addresses a camera fetches
// from have one plain form (`parse_https_url`), and logs see them only
// through `redact_url`.
//
// `DeviceEvent` holds any event a camera sends: it reads an event text by
// its "t" word through the state reader of that kind and writes it back
// through the kind's writer; it owns no state format of its own.
//
// Sections: addresses; versions, jobs and kernels; the update command;
// refusals and failures; the progress and identity events; the event envelope.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "halmo_proto/ai.hpp"
#include "halmo_proto/cfg.hpp"
#include "halmo_proto/detect.hpp"
#include "halmo_proto/device_msg.hpp"
#include "halmo_proto/img.hpp"
#include "halmo_proto/json.hpp"
#include "halmo_proto/lamp.hpp"
#include "halmo_proto/lens.hpp"
#include "halmo_proto/ptz.hpp"
#include "halmo_proto/rec.hpp"
#include "halmo_proto/rec_mode.hpp"
#include "halmo_proto/result.hpp"
#include "halmo_proto/siren.hpp"
#include "halmo_proto/wifi.hpp"

namespace halmo_proto::ota {

// ---- Addresses ----
// A camera is handed an address by the server and fetches it with its own
// client, so the reader accepts a single plain shape and nothing that a
// looser URL parser might read differently (user information, blanks,
// non-ASCII bytes, odd ports).

inline constexpr std::size_t kMaxUrlBytes = 2048;
inline constexpr std::size_t kMaxHostBytes = 253;
inline constexpr std::uint16_t kHttpsPort = 443;

// An accepted absolute https address.
struct HttpsUrl {
  // A host name in lower case, or the text between the brackets of an
  // address literal, as written.
  std::string host;
  std::uint16_t port = kHttpsPort;  // 1 to 65535
  std::string path;                 // begins with "/", query included
  friend bool operator==(const HttpsUrl&, const HttpsUrl&) = default;
};

// Accepts only "https://" (lower case) then an authority up to the first "/"
// or "?": a host of 1 to 253 letters, digits, "-" and "." or a bracketed
// literal of hexadecimal digits, "." and ":", then optionally ":" and a port
// of 1 to 65535 (one leading "+" allowed). The whole text is at most 2048
// bytes of "!" to "~"; a fragment is dropped. Refuses user information ("@"),
// an empty host or port, port 0 and anything after a literal's "]" but a port.
std::optional<HttpsUrl> parse_https_url(std::string_view text);

// HttpsUrl { host: "h", port: 443, path: "/" }
std::string debug(const HttpsUrl& url);

// Any text made safe for a log: no user information, no query, no fragment,
// no path step of 16 or more characters (a token may hide there):
//   "https://u:p@cdn.vn/fw/0123456789abcdef.bin?sig=x"
//     -> "https://cdn.vn/fw/<ẩn>?<ẩn>"
// The scheme is cut to 8 characters and the host part to 260. A text
// without "://" shows only its length: "<url không hợp lệ, 8 byte>".
std::string redact_url(std::string_view text);

// ---- Versions, jobs and kernels ----

// 1 to 4 parts separated by ".", each 1 to 6 ASCII digits; nothing else.
bool is_valid_version(std::string_view version);
// Part by part as numbers, the shorter padded with zeros ("1.0" equals "1",
// "1.10" is above "1.9"); nothing when either is not a valid version.
std::optional<std::strong_ordering> compare_versions(std::string_view a, std::string_view b);
// An update job id: 1 to 64 bytes, each "!" to "~".
bool is_valid_job(std::string_view job);
// Whether the running kernel's identity holds the `expected` text; never
// for an empty `expected`.
bool kernel_matches(std::string_view running, std::string_view expected);

// ---- The update command ----

inline constexpr std::string_view kCmdName = "ota";
inline constexpr std::uint64_t kMaxPackageBytes = 64ULL * 1024 * 1024;
inline constexpr std::size_t kMaxJobBytes = 64;
inline constexpr std::size_t kShaDigits = 64;

// Where and what to fetch. The job id travels as the command's id.
struct OtaParams {
  std::string url;         // an address parse_https_url accepts
  std::uint64_t size = 0;  // package bytes, 1 to 64 MiB
  std::string sha256;      // 64 hex digits; lower case once read from a command
  std::string version;     // an is_valid_version text

  // The command "ota" with `job` as its id and params "sha256", "size"
  // (Int), "url", "version". Nothing is checked.
  device_msg::Cmd to_cmd(std::string job) const;
  // The camera's reading, the first fault told: a name other than "ota",
  // then a job id that is_valid_job refuses, then "size" not an Int of at
  // least 1, then "url", "sha256", "version" not Text; then `validate` on
  // the params with the digest folded to lower case.
  static Result<OtaParams, std::string> from_cmd(const device_msg::Cmd& cmd);
  // The first rule broken, in this order: the url, the digest, the size,
  // the version; nothing when all hold.
  std::optional<std::string> validate() const;

  friend bool operator==(const OtaParams&, const OtaParams&) = default;
};

// For logs, the url through redact_url:
//   OtaParams { url: "https://cdn.vn/fw/<ẩn>", size: 9, sha256: "..", version: "1.2" }
std::string debug(const OtaParams& params);

// ---- Refusals and failures ----

// Why an update failed.
struct OtaError {
  enum Code : std::uint8_t {
    TaiHong,        // "tai_hong": the download failed
    SaiSha256,      // "sai_sha256": the package digest does not match
    GoiKhongHopLe,  // "goi_khong_hop_le": the package is not valid
    GhiHong,        // "ghi_hong": writing the package failed
  };
  Code code = TaiHong;

  OtaError() = default;
  OtaError(Code c) : code(c) {}

  std::string_view word() const;
  // Exact words only.
  static std::optional<OtaError> parse(std::string_view word);

  friend bool operator==(const OtaError&, const OtaError&) = default;
};

// Why a camera will not start an update.
struct OtaRefusal {
  enum Code : std::uint8_t {
    DangCapNhat,  // "dang_cap_nhat": an update is already running
    NhietCao,     // "nhiet_cao": the camera is too hot
    ThieuRam,     // "thieu_ram": not enough memory
    ThieuCho,     // "thieu_cho": not enough storage
    ThamSo,       // "tham_so": bad parameters
    KhongHoTro,   // "khong_ho_tro" (or "không hỗ trợ"): updates are not supported
  };
  Code code = DangCapNhat;

  OtaRefusal() = default;
  OtaRefusal(Code c) : code(c) {}

  std::string_view word() const;
  // Exact words only, and the accented "không hỗ trợ".
  static std::optional<OtaRefusal> parse(std::string_view word);

  friend bool operator==(const OtaRefusal&, const OtaRefusal&) = default;
};

// ---- The progress and identity events ----
// Written compact with keys in byte order; read leniently, member by member.

inline constexpr std::string_view kProgressTag = "ota";
inline constexpr std::string_view kInfoTag = "info";
inline constexpr std::size_t kMaxEventTextBytes = 512;
inline constexpr std::size_t kMaxWrittenMsgChars = 160;
inline constexpr std::uint8_t kMaxPct = 100;

inline constexpr std::string_view kMissingJob = "tin ota thiếu `job`";
inline constexpr std::string_view kMissingState = "tin ota thiếu `state`";

// Where an update stands.
enum class OtaState : std::uint8_t {
  Tai,          // "tai": downloading
  Kiem,         // "kiem": checking the package
  KhoiDongLai,  // "khoi_dong_lai": restarting into the new firmware
  Loi,          // "loi": failed
  Unknown,      // "unknown": any other word received
};
std::string_view word(OtaState state);

// The event "ota".
struct OtaProgress {
  std::string job;  // the update's job id, 1 to 512 bytes
  OtaState state = OtaState::Unknown;
  std::optional<std::uint8_t> pct;  // written at most 100
  std::optional<std::string> err;   // normally an OtaError word
  std::optional<std::string> msg;   // written as its first 160 characters

  OtaProgress() = default;
  // No percentage, error or message.
  OtaProgress(std::string job_id, OtaState where) : job(std::move(job_id)), state(where) {}
  // Downloading, the percentage held at 100 at most.
  static OtaProgress tai(std::string job, std::uint64_t pct);
  // Failed, with the error's word and a message.
  static OtaProgress loi(std::string job, OtaError err, std::string msg);

  // {"err","job","msg","pct","state","t":"ota"}, present members only.
  std::string to_json() const;
  // "job" a string of 1 to 512 bytes (else kMissingJob), "state" a string
  // (else kMissingState; an unknown word is Unknown). "pct" only as a
  // non-negative integer, held at 100; "err" and "msg" only as strings of at
  // most 512 bytes, kept whole.
  static Result<OtaProgress, std::string> from_map(const json::Json& obj);

  friend bool operator==(const OtaProgress&, const OtaProgress&) = default;
};

// The event "info": what a camera runs.
struct DeviceInfo {
  std::optional<std::string> board;
  std::optional<std::string> fw;     // firmware version
  std::optional<std::string> build;  // firmware build
  std::optional<std::string> kernel;
  std::optional<std::string> rootfs_base;  // base version of the root file system
  std::optional<std::string> agent;        // the camera agent's version
  std::optional<std::string> ota_last;     // outcome of the last update
  std::string variant;                     // firmware variant, maybe empty
  std::optional<std::string> ota_job;      // the job it works on or finished last
  std::string caps;                        // capability text, maybe empty

  // {"t":"info","variant"} plus the present texts, "caps" only when not empty.
  std::string to_json() const;
  // Texts of at most 512 bytes (an empty one kept as present); "variant"
  // only when 1 to 512 bytes, else empty; "caps" else empty. Never fails and
  // does not look at "t".
  static DeviceInfo from_map(const json::Json& obj);

  friend bool operator==(const DeviceInfo&, const DeviceInfo&) = default;
};

// ---- The event envelope ----

inline constexpr std::size_t kMaxOtherKindChars = 32;

// Any event a camera sends, by its "t" word (exact bytes, lower case).
struct DeviceEvent {
  // A kind this system does not read, or no kind: "t" missing or not a
  // string. The kind text is kept as its first 32 characters.
  struct Other {
    std::optional<std::string> kind;
    friend bool operator==(const Other&, const Other&) = default;
  };

  std::variant<OtaProgress,               // "ota"
               cfg::CfgState,             // "cfg"
               lens::LensState,           // "lens"
               img::ImgState,             // "img"
               ptz::PtzState,             // "ptz"
               lamp::LampState,           // "lamp"
               rec::RecList,              // "rec_list"
               rec_mode::RecModeResult,   // "rec_mode"
               rec_mode::RecFormatResult, // "rec_format"
               wifi::WifiState,           // "wifi"
               wifi::WifiScan,            // "wifi_scan"
               ai::AiState,               // "ai"
               siren::SirenState,         // "siren"
               detect::DetState,          // "det"
               DeviceInfo,                // "info"
               Other>
      v;

  // Text that is not one JSON value gives the JSON reader's own message
  // (with line and column); a value that is no object "không phải đối tượng
  // JSON"; the readers of "ota", "rec_list", "rec_mode" and "rec_format"
  // pass on their own error texts. Every other reader gives its state.
  static Result<DeviceEvent, std::string> from_json(std::string_view bytes);
  // The kind's own writer, "t" included; Other writes {"t": kind}, or "{}"
  // without a kind.
  std::string to_json() const;

  friend bool operator==(const DeviceEvent&, const DeviceEvent&) = default;
};

}  // namespace halmo_proto::ota
