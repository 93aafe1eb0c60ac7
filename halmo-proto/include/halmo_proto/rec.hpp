// Recording lists: the time ranges a camera holds on its memory card, with
// the cause and detection data of each. The page asks through the server,
// which sends the camera the command "rec_list"; the camera answers with an
// event of the same tag. The server reads that event leniently (a malformed
// range is dropped, never the list) and relays it; the page reads the relayed
// ranges strictly. Only the newest ranges travel, and a cut list says so.
// Times are whole Unix seconds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halmo_proto/device_msg.hpp"
#include "halmo_proto/json.hpp"
#include "halmo_proto/result.hpp"

namespace halmo_proto::rec {

inline constexpr std::string_view kCmdName = "rec_list";
inline constexpr std::string_view kTag = "rec_list";

inline constexpr std::size_t kMaxRanges = 200;
// A written event aims at this many bytes, dropping its oldest ranges.
inline constexpr std::size_t kMaxEventBytes = 15360;
inline constexpr std::size_t kMaxIdBytes = 64;
inline constexpr std::uint64_t kMaxWindowSecs = 2764800;  // 32 days
inline constexpr std::uint8_t kMaxDiem = 100;
inline constexpr std::uint32_t kMaxKhung = 16384;

// The server's error text for an event it cannot answer.
inline constexpr std::string_view kMissingId = "tin rec_list thiếu `id`";
// The page's error texts for a range it refuses.
inline constexpr std::string_view kRangeShape = "khoảng ghi phải là [số, số, loại]";
inline constexpr std::string_view kRangeKindNotText = "loại khoảng ghi phải là chuỗi";
inline constexpr std::string_view kBadRange = "khoảng ghi sai";

// Why a range was recorded, or what kind of object was detected in it.
enum class RecWhat : std::uint8_t { Person, Pet, Motion, Manual, Unknown };

// "person", "pet", "motion", "manual"; Unknown is the empty text.
std::string_view word(RecWhat what);
// Exact words only; every other text, the empty one included, is Unknown.
RecWhat parse_what(std::string_view word);

// A camera's refusal of a "rec_list" command.
enum class RecRefusal : std::uint8_t { ThamSo, DangBan, KhongHoTro };

// "tham_so", "dang_ban", "khong_ho_tro".
std::string_view word(RecRefusal refusal);
// The three words, and "không hỗ trợ" as KhongHoTro; nothing for any other.
std::optional<RecRefusal> parse_refusal(std::string_view word);

// One recorded span, start < end. On the wire [start, end, "event" | "cont"].
struct RecRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool event = false;  // recorded because of an event, not continuously

  json::Json to_json() const;
  friend bool operator==(const RecRange&, const RecRange&) = default;
};

// Detection box x1, y1, x2, y2.
using Khung = std::array<std::uint32_t, 4>;

// A JSON integer from 0 to 100; nothing for anything else.
std::optional<std::uint8_t> parse_diem(const json::Json& j);
// A JSON array of exactly four integers from 0 to 16384 with x1 < x2 and
// y1 < y2; nothing for anything else.
std::optional<Khung> parse_khung(const json::Json& j);

// The detection data of one range. It exists only when it says something:
// a person or pet, a score, a box, or a photo.
struct RecAi {
  RecWhat ai = RecWhat::Unknown;  // only Person or Pet once read
  std::optional<std::uint8_t> diem;
  std::optional<Khung> khung;
  bool anh = false;                  // a photo was taken
  std::optional<std::uint64_t> luc;  // never 0

  // "ai" unless Unknown, "anh" only when true, "diem", "khung" and "luc"
  // when present; keys in byte order, as a map.
  json::Json to_json() const;
  // Field by field: a bad field is left out. Nothing for a value that is not
  // an object, or when nothing but "luc" would remain.
  static std::optional<RecAi> from_json(const json::Json& j);

  friend bool operator==(const RecAi&, const RecAi&) = default;
};

// An object per record, null per absent entry.
json::Json ai_list_json(const std::vector<std::optional<RecAi>>& list);
// Each element of an array through RecAi::from_json, absent entries at the
// end removed. Anything but an array, or no value at all, is the empty list.
std::vector<std::optional<RecAi>> parse_ai_list(const json::Json* value);

// The camera's answer, as the event tagged "rec_list".
struct RecList {
  std::string id;  // the answered command's id, 1 to 64 bytes
  std::vector<RecRange> ranges;
  // Parallel to `ranges`; empty when no range has a known cause.
  std::vector<RecWhat> what;
  // Parallel to `ranges`; never ends with an absent entry, so it may be shorter.
  std::vector<std::optional<RecAi>> ai;
  std::optional<std::uint64_t> oldest;  // oldest recording on the card
  std::uint64_t used_mb = 0;
  bool truncated = false;  // the window holds more ranges than the list
  bool card = false;       // a memory card is present

  // The newest 200 ranges, fewer when needed to keep the text within 15,360
  // bytes (it stays longer only once every range is gone). Dropping ranges
  // marks the list truncated.
  std::string to_json() const;
  // The event from range `first` on, keys in byte order; "card", "used_mb"
  // and "truncated" always, "what" and "ai" only when they say something.
  // A `first` past the end writes no range.
  std::string json_from(std::size_t first) const;
  // The server's reading: fails only with kMissingId when "id" is not a text
  // of 1 to 64 bytes. Of "ranges" only the first 200 elements are examined
  // and a malformed one is dropped, its cause and detection data with it;
  // more than 200 elements mark the list truncated. Bad card facts take
  // their defaults.
  static Result<RecList, std::string> from_map(const json::Json& obj);

  friend bool operator==(const RecList&, const RecList&) = default;
};

// The page's question: which recordings lie between `from` and `to`.
struct RecListReq {
  std::uint64_t from = 0;
  std::uint64_t to = 0;

  // The command "rec_list" with params "from" and "to" as Int; a time above
  // the signed 64-bit range is sent as its maximum.
  device_msg::Cmd to_cmd(std::string id) const;
  // The camera's reading (the name is not looked at): "from" and "to" as
  // non-negative Int, an id of 1 to 64 bytes, from < to and a window of at
  // most 32 days. Any failure is ThamSo.
  static Result<RecListReq, RecRefusal> from_cmd(const device_msg::Cmd& cmd);

  friend bool operator==(const RecListReq&, const RecListReq&) = default;
};

// ---- The page's strict reading of a relayed list ----

// Every element must be a range: kRangeShape for fewer than two elements or
// times that are not non-negative integers (or an element that is not an
// array), kRangeKindNotText for a kind that is not a text, kBadRange for a
// fourth element or start not below end. No limit on the count.
Result<std::vector<RecRange>, std::string> ranges_from_json(const json::Json& j);
// An array of texts, each read by parse_what; nothing for any other value.
std::optional<std::vector<RecWhat>> what_from_json(const json::Json& j);
// The causes as words, Unknown as the empty text.
json::Json what_json(const std::vector<RecWhat>& what);

}  // namespace halmo_proto::rec
