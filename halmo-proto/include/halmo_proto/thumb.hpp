// Still pictures over a live session's "thumb" data channel: the page asks
// for the picture of one moment (an event photo or a timeline thumbnail),
// and the camera answers with a head, a refusal or the picture's format,
// size and length, whose bytes then follow as binary frames.
//
// The page writes asks and reads heads; the camera reads asks and builds
// heads. Readers are strict (one JSON object, no repeated key, each field of
// its type and width), except that an unknown reason reads as "loi" and the
// detection data of a head ("ai", "diem", "khung") is left out when it does
// not fit rather than refusing the head.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "halmo_proto/json.hpp"
#include "halmo_proto/rec.hpp"

namespace halmo_proto::thumb {

inline constexpr std::string_view kTag = "thumb";

// The largest picture an ok head may announce, in bytes.
inline constexpr std::uint32_t kMaxPictureBytes = 1048576;

inline constexpr std::string_view kJpeg = "jpeg";

// Why a camera refused. Every word the reader does not know reads as Loi.
enum class Why : std::uint8_t {
  KhongCo,  // "khong_co": no picture for that moment
  DangBan,  // "dang_ban": busy; ask again later
  Loi,      // "loi": any other failure
};

std::string_view word(Why why);
// Never fails: an unknown word, the empty one included, is Why::Loi.
Why parse_why(std::string_view word);

// The reason under "why": nothing (outer) when the value is neither null nor
// a text, which fails the whole head; an empty inner value for null.
std::optional<std::optional<Why>> why_lenient(const json::Json& value);

struct Ask {
  std::uint32_t id = 0;  // chosen by the asker; the head repeats it
  std::uint64_t ts = 0;
  bool want_jpeg = false;  // "jpeg"
  bool want_full = false;  // "full": full size

  static Ask make(std::uint32_t id, std::uint64_t ts);
  // An event photo: a JPEG picture.
  static Ask jpeg(std::uint32_t id, std::uint64_t ts);
  // A JPEG picture in full size.
  static Ask full(std::uint32_t id, std::uint64_t ts);

  // {"t":"thumb","id":..,"ts":..} with "jpeg" and "full" only when true.
  std::string json() const;
  // "t", "id" and "ts" required, "jpeg" and "full" booleans when present;
  // "t" must be "thumb".
  static std::optional<Ask> parse(std::string_view text);
  friend bool operator==(const Ask&, const Ask&) = default;
};

struct Head {
  std::uint32_t id = 0;
  bool is_ok = false;  // "ok": the picture follows
  std::optional<std::string> codec;  // kJpeg for a JPEG picture
  std::optional<std::uint32_t> w;
  std::optional<std::uint32_t> h;
  std::optional<std::uint32_t> len;  // picture bytes that follow
  std::optional<Why> why;
  std::optional<rec::RecWhat> ai;  // what was detected: person or pet
  std::optional<std::uint8_t> diem;  // detection score, 0 to 100
  std::optional<rec::Khung> khung;   // detection box x1, y1, x2, y2

  // "ok" true with those values and no detection data.
  static Head ok(std::uint32_t id, std::string codec, std::uint32_t w, std::uint32_t h, std::uint32_t len);
  // A JPEG picture with what the recording's detection data says: its kind
  // only when person or pet, its score only up to 100, its box only when
  // ordered and within 16384.
  static Head ok_jpeg(std::uint32_t id, std::uint32_t w, std::uint32_t h, std::uint32_t len,
                      const std::optional<rec::RecAi>& ai);
  // "ok" false with that reason, nothing else.
  static Head refuse(std::uint32_t id, Why why);

  // "t", "id", "ok", then each present field in declared order. The empty
  // text for a codec that is not UTF-8, which no JSON text can carry.
  std::string json() const;
  // An ok head must carry "codec" and "len", at most kMaxPictureBytes; a
  // refusal is taken whatever else it holds. "ai" reads only as "person" or
  // "pet", "diem" and "khung" by the recording list's rules; a value that
  // does not fit is left out.
  static std::optional<Head> parse(std::string_view text);
  friend bool operator==(const Head&, const Head&) = default;
};

}  // namespace halmo_proto::thumb
