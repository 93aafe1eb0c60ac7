// Pictures a camera sends the server in pieces: a header that describes the
// picture and says how many parts follow, then the parts, each at most 11000
// bytes of the picture in Base64. Two families share the shapes and limits:
// person snapshots ("person", "person_part") and preview pictures
// ("preview", "preview_part").
//
// The camera cuts the picture with split_parts and writes the messages; the
// server reads each with PersonMsg::parse and hands it to a SnapAssembler,
// which returns the picture once the header and every part are in, in
// whatever order they came. What the assembler holds is bounded whatever
// arrives: at most 4 unfinished pictures per device, at most 204800 part
// bytes in each, none older than 30 seconds past the next call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace halmo_proto::person_snap {

inline constexpr std::size_t kMaxImageBytes = 204800;
inline constexpr std::size_t kMaxPartBytes = 11000;
inline constexpr std::size_t kMaxPartText = 14668;  // the Base64 length of kMaxPartBytes
inline constexpr std::uint8_t kMaxParts = 20;
inline constexpr std::uint32_t kMaxSide = 8192;
inline constexpr std::uint8_t kMaxScore = 100;
inline constexpr std::uint64_t kKeepSecs = 30;
inline constexpr std::size_t kMaxPendingPerDevice = 4;

// Bytes of the picture, cut into consecutive parts of kMaxPartBytes (the last
// holds the rest), each in padded standard Base64. Empty for an empty picture
// or one over kMaxImageBytes.
std::vector<std::string> split_parts(std::string_view image);

// 1 to 32 bytes, each an ASCII letter, digit, "-" or "_".
bool is_valid_snap_id(std::string_view id);

// The detected person in picture pixels: x, y (top left corner), width, height.
using Box = std::array<std::uint32_t, 4>;

struct PersonHeader {
  bool quiet = false;  // the camera's flag, carried unchanged
  std::string id;
  std::uint64_t ts = 0;  // carried unchanged
  std::optional<std::uint8_t> diem;  // detection score, 0 to 100
  std::optional<Box> khung;
  std::uint32_t w = 0;  // 1 to 8192
  std::uint32_t h = 0;  // 1 to 8192
  std::uint8_t n = 0;   // parts that follow, at most 20

  // The id, "n", "diem", "w" and "h" within their limits; the box is not looked at.
  bool is_valid() const;

  // {"t":"person","id":..,"ts":..,"w":..,"h":..,"n":..} with "quiet" only
  // when true and "diem", "khung" only when present, in declared order. The
  // empty text for an id that is not UTF-8.
  std::string to_json() const;
  // The same tagged "preview".
  std::string to_preview_json() const;
  friend bool operator==(const PersonHeader&, const PersonHeader&) = default;
};

struct PersonPart {
  std::string id;
  std::uint8_t i = 0;  // counted from 0
  std::string d;       // the part's bytes in Base64

  // {"t":"person_part","id":..,"i":..,"d":..}; the empty text for an id or
  // "d" that is not UTF-8.
  std::string to_json() const;
  // The same tagged "preview_part".
  std::string to_preview_json() const;
  // "d" of at most kMaxPartText characters, canonical padded Base64, giving
  // 1 to kMaxPartBytes bytes; nothing otherwise.
  std::optional<std::string> decode() const;
  friend bool operator==(const PersonPart&, const PersonPart&) = default;
};

struct PersonMsg {
  struct Header {
    PersonHeader header;
    friend bool operator==(const Header&, const Header&) = default;
  };
  struct Part {
    PersonPart part;
    friend bool operator==(const Part&, const Part&) = default;
  };
  struct PreviewHeader {
    PersonHeader header;
    friend bool operator==(const PreviewHeader&, const PreviewHeader&) = default;
  };
  struct PreviewPart {
    PersonPart part;
    friend bool operator==(const PreviewPart&, const PreviewPart&) = default;
  };

  std::variant<Header, Part, PreviewHeader, PreviewPart> v;

  // The server's reading: one JSON object tagged by "t" (or the array of the
  // tag and every field in declared order), no repeated key, each field of
  // its type and width. Refuses a bad id, a header with "n" over 20, "diem"
  // over 100 or a side outside 1 to 8192, and a part index over 19. The box
  // never refuses a header: it is trimmed to the picture, or dropped when it
  // starts outside it or is empty. A part's "d" is not checked here.
  static std::optional<PersonMsg> parse(std::string_view bytes);
  friend bool operator==(const PersonMsg&, const PersonMsg&) = default;
};

// A finished picture: its header and the parts joined in index order.
struct Snap {
  PersonHeader header;
  std::string image;
  friend bool operator==(const Snap&, const Snap&) = default;
};

// Gathers the parts of pictures by device and snapshot id, whatever their
// family. Not thread-safe: a server sharing one must serialise the calls.
// "now" is in seconds; only differences of it count.
class SnapAssembler {
 public:
  // One unfinished picture.
  struct Pending {
    std::optional<PersonHeader> header;      // the latest received
    std::map<std::uint8_t, std::string> parts;  // decoded, by index
    std::uint64_t total = 0;                  // part bytes held
    std::uint64_t first_seen = 0;             // never refreshed
    friend bool operator==(const Pending&, const Pending&) = default;
  };
  using Key = std::pair<std::int64_t, std::string>;  // device, snapshot id

  // Drops the pending picture of this key when "n" is 0 or a part already
  // held lies beyond "n"; otherwise keeps this header in place of any
  // earlier one. The picture when this completes it.
  std::optional<Snap> header(std::int64_t device, PersonHeader header, std::uint64_t now);
  // Drops the pending picture of this key when the part does not decode,
  // lies beyond the header's "n", or would bring the picture over
  // kMaxImageBytes; a part sent again replaces its earlier copy. The picture
  // when this completes it.
  std::optional<Snap> part(std::int64_t device, const PersonPart& part, std::uint64_t now);
  // Drops every pending picture first seen kKeepSecs or more before now.
  // `header` and `part` do this first.
  void expire(std::uint64_t now);

  const std::map<Key, Pending>& pending() const { return pending_; }

 private:
  // The key's entry, made if needed; making one evicts the device's oldest
  // picture when it already has kMaxPendingPerDevice.
  Pending& entry(std::int64_t device, const std::string& id, std::uint64_t now);
  // The joined picture when the entry holds its header and exactly parts 0
  // to n - 1; the entry is then removed.
  std::optional<Snap> finish(std::map<Key, Pending>::iterator at);
  void drop(std::int64_t device, const std::string& id);

  std::map<Key, Pending> pending_;
};

}  // namespace halmo_proto::person_snap
