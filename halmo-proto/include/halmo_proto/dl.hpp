// Clip download over a live session's "dl" data channel. The page asks for a
// time range of the camera's recordings; the camera answers with a head (a
// refusal, or the clip's size and shape), then the clip's bytes as binary
// frames, then an end carrying the SHA-256 of every byte it sent. The page
// may abandon the download at any time with a stop.
//
// The page writes asks and stops and reads the camera's messages; the camera
// builds heads and ends and reads the page's messages. Readers are strict:
// one JSON object, no repeated key, every field of its type and width, and
// nothing partial on any failure. Only reason words are lenient.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "halmo_proto/json.hpp"

namespace halmo_proto::dl {

inline constexpr std::string_view kAskTag = "dl";
inline constexpr std::string_view kStopTag = "dl_stop";
inline constexpr std::string_view kHeadTag = "dl_head";
inline constexpr std::string_view kEndTag = "dl_end";

// The largest clip an ok head may announce, in bytes.
inline constexpr std::uint64_t kMaxClipBytes = 268435456;

// Why a download was refused or failed. Every word the reader does not know
// reads as Loi.
enum class Why : std::uint8_t {
  ThamSo,   // "tham_so": the ask's parameters are not acceptable
  KhongCo,  // "khong_co": no recording in that range
  DangBan,  // "dang_ban": the camera is busy
  QuaLon,   // "qua_lon": the clip is too large
  DaHuy,    // "da_huy": the download was cancelled
  Loi,      // "loi": any other failure
};

std::string_view word(Why why);
// Never fails: an unknown word, the empty one included, is Why::Loi.
Why parse_why(std::string_view word);

// The reason under "why": nothing (outer) when the value is neither null nor
// a text, which fails the whole message; an empty inner value for null.
std::optional<std::optional<Why>> why_lenient(const json::Json& value);

// ---- The page's messages ----

// {"t":"dl","id":..,"from":..,"to":..}: the range is whole Unix seconds.
struct Ask {
  std::uint32_t id = 0;
  std::uint64_t from = 0;
  std::uint64_t to = 0;

  static Ask make(std::uint32_t id, std::uint64_t from, std::uint64_t to);
  std::string json() const;
  friend bool operator==(const Ask&, const Ask&) = default;
};

// {"t":"dl_stop","id":..}.
struct Stop {
  std::uint32_t id = 0;

  static Stop make(std::uint32_t id);
  std::string json() const;
  friend bool operator==(const Stop&, const Stop&) = default;
};

// ---- The camera's messages ----

struct Head {
  std::uint32_t id = 0;
  bool is_ok = false;  // "ok": the clip follows
  std::optional<std::uint64_t> len;  // the clip's bytes still to come
  std::optional<std::uint64_t> from;
  std::optional<std::uint64_t> to;
  std::optional<std::uint32_t> w;
  std::optional<std::uint32_t> h;
  std::optional<bool> audio;
  std::optional<Why> why;

  // Every optional field present but "why".
  static Head ok(std::uint32_t id, std::uint64_t len, std::uint64_t from, std::uint64_t to, std::uint32_t w,
                 std::uint32_t h, bool audio);
  // "ok" false with that reason, nothing else.
  static Head refuse(std::uint32_t id, Why why);

  // "t", "id", "ok", then each present field in declared order.
  std::string json() const;
  friend bool operator==(const Head&, const Head&) = default;
};

struct End {
  std::uint32_t id = 0;
  bool is_ok = false;                 // "ok": every byte was sent
  std::optional<std::string> sha256;  // hexadecimal digest of the bytes sent
  std::optional<Why> why;

  static End ok(std::uint32_t id, std::string sha256);
  static End fail(std::uint32_t id, Why why);

  // "t", "id", "ok", then "sha256" and "why" when present. The empty text
  // when the digest is not UTF-8, which no JSON text can carry.
  std::string json() const;
  friend bool operator==(const End&, const End&) = default;
};

// What the camera sends, as the page reads it.
struct CamMsg {
  std::variant<Head, End> v;

  // A head or an end by its "t". An ok head must announce "len" (at most
  // kMaxClipBytes), "from" and "to" with from < to; an ok end must carry
  // "sha256" (its text is not checked). A refusal or failure is taken
  // whatever else it holds.
  static std::optional<CamMsg> parse(std::string_view text);
  friend bool operator==(const CamMsg&, const CamMsg&) = default;
};

// What the page sends, as the camera reads it.
struct AppMsg {
  std::variant<Ask, Stop> v;

  // An ask or a stop by its "t", every field required. The range is handed
  // on unchecked: which ranges it serves is the camera's own choice.
  static std::optional<AppMsg> parse(std::string_view text);
  friend bool operator==(const AppMsg&, const AppMsg&) = default;
};

}  // namespace halmo_proto::dl
