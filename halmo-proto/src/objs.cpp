/*
 * Reads and writes detection boxes in two forms: JSON events, accepted as an object or as an array
 * in key order, and a binary packet of fixed-size little-endian records. A box holds seven
 * unsigned 16-bit values, and positions 3 to 6 hold the low x, low y, high x and high y.
 * `parse_event` rejects boxes that break `is_valid_box`, while `parse_packet` clamps confidence,
 * rescales coordinates into 0..`kCoordMax` and orders each pair, so its boxes meet the same
 * bounds. The rest reads a rate from a JSON object, builds a command with this module's tag and
 * parses a watch request.
 */
#include "halmo_proto/objs.hpp"

#include <algorithm>
#include <utility>

#include "halmo_proto/fields.hpp"
#include "halmo_proto/text.hpp"

namespace halmo_proto::objs {
namespace {

using fields::Fields;
using json::Json;

// Key order also fixes the array form: `[t, seq, b]`.
constexpr std::array<std::string_view, 3> kEventKeys{"t", "seq", "b"};
constexpr std::array<std::string_view, 1> kWatchKeys{"secs"};

// A record given either as an object (by key) or as an array (by position);
// every key is required, so an array holds exactly one value a key.
template <typename T, typename ReadFields>
std::optional<T> read_record(std::string_view text, std::span<const std::string_view> keys, ReadFields&& read_fields) {
  // Unparsable text and any failure in the field reader both end as an empty optional.
  std::optional<Json> j = json::parse(text);
  if (!j) return std::nullopt;
  return ok_or_none(fields::read_record<T>(Fields(*j, keys), std::forward<ReadFields>(read_fields)));
}

// Little-endian, so bytes 0x34 then 0x12 give 0x1234; the caller must keep `at + 1` inside the
// span.
std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

}  // namespace

// Confidence must not exceed `kMaxConfidence`, each low coordinate must not exceed its high one,
// and both high coordinates must be within `kCoordMax`.
bool is_valid_box(const Box& box) {
  return box[2] <= kMaxConfidence && box[3] <= box[5] && box[6] <= kCoordMax && box[5] <= kCoordMax &&
         box[4] <= box[6];
}

// One bad item rejects the whole list; an empty array gives an empty list.
std::optional<std::vector<Box>> boxes_from_json(const Json& j) {
  const json::Array* items = j.as_array();
  if (items == nullptr) return std::nullopt;
  std::vector<Box> boxes;
  boxes.reserve(items->size());
  for (const Json& item : *items) {
    std::optional<Box> box = fields::int_tuple<std::uint16_t, std::tuple_size_v<Box>>(item);
    if (!box) return std::nullopt;
    boxes.push_back(*box);
  }
  return boxes;
}

Json boxes_to_json(const std::vector<Box>& boxes) {
  json::Array out;
  out.reserve(boxes.size());
  for (const Box& box : boxes) {
    json::Array numbers(box.begin(), box.end());
    out.emplace_back(std::move(numbers));
  }
  return Json(std::move(out));
}

// ---- Events ----

ObjsEvent new_event(std::uint16_t seq, std::vector<Box> boxes) {
  return ObjsEvent{std::string(kTag), seq, std::move(boxes)};
}

std::string to_json(const ObjsEvent& event) {
  // Returns an empty string when the tag is not valid UTF-8, so callers must treat empty output as
  // failure.
  if (!text::valid_utf8(event.t)) return {};
  return json::write(Json::object({{"t", event.t}, {"seq", event.seq}, {"b", boxes_to_json(event.b)}}));
}

std::optional<ObjsEvent> parse_event(std::string_view text) {
  auto event = read_record<ObjsEvent>(text, kEventKeys, [](Fields& f) {
    ObjsEvent e;
    e.t = f.text("t");
    e.seq = f.required("seq", Fields::as_int<std::uint16_t>);
    e.b = f.required("b", boxes_from_json);
    return e;
  });
  // The tag must equal `kTag`, and at most `kMaxBoxes` boxes are allowed.
  if (!event || event->t != kTag || event->b.size() > kMaxBoxes) return std::nullopt;
  if (!std::all_of(event->b.begin(), event->b.end(), is_valid_box)) return std::nullopt;
  return event;
}

// ---- Packets ----

std::optional<Packet> parse_packet(std::span<const std::uint8_t> bytes) {
  // Header: bytes 0–1 are the magic, byte 2 the version, byte 3 the record count, and bytes 10–11
  // the scale. The length must match the count exactly, so trailing or missing bytes are rejected.
  if (bytes.size() < kPacketHeaderBytes) return std::nullopt;
  if (bytes[0] != 'Z' || bytes[1] != 'J') return std::nullopt;
  if (bytes[2] != 1) return std::nullopt;
  const std::size_t count = bytes[3];
  if (bytes.size() != kPacketHeaderBytes + kPacketRecordBytes * count) return std::nullopt;
  if (count > kMaxBoxes) return std::nullopt;
  const std::uint32_t scale = le16(bytes, 10);
  // A zero scale would divide by zero in `coordinate`.
  if (scale == 0) return std::nullopt;

  // At most 65535 * 10000 before the division: unsigned 32-bit holds it.
  const auto coordinate = [scale](std::uint16_t c) {
    // Clamps to the scale and then maps onto 0..`kCoordMax`: with a scale of 1000, a raw value of
    // 500 gives half of `kCoordMax`, and 1200 is clamped to 1000 and gives `kCoordMax`.
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(c, scale) * kCoordMax / scale);
  };
  Packet packet;
  packet.aux16 = le16(bytes, 4);
  packet.aux32 = le32(bytes, 6);
  packet.boxes.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::span<const std::uint8_t> record = bytes.subspan(kPacketHeaderBytes + kPacketRecordBytes * i,
                                                               kPacketRecordBytes);
    const std::uint16_t xa = coordinate(le16(record, 4));
    const std::uint16_t ya = coordinate(le16(record, 6));
    const std::uint16_t xb = coordinate(le16(record, 8));
    const std::uint16_t yb = coordinate(le16(record, 10));
    // A record holds a 16-bit value at 0, then bytes 2 and 3, where byte 3 is clamped to
    // `kMaxConfidence`; the corners are sorted so the low values come first.
    packet.boxes.push_back(Box{le16(record, 0), record[2], std::min<std::uint16_t>(record[3], kMaxConfidence),
                               std::min(xa, xb), std::min(ya, yb), std::max(xa, xb), std::max(ya, yb)});
  }
  return packet;
}

// ---- Rate, command, watch ----

std::optional<std::uint8_t> hz_of_ai_json(std::string_view text) {
  std::optional<Json> j = json::parse(text);
  if (!j || !j->is_object()) return std::nullopt;
  const json::Object& members = *j->as_object();
  const auto is_rate = [](const json::Member& m) { return m.first == "luong_so"; };
  const auto first = std::find_if(members.begin(), members.end(), is_rate);
  // The key must appear exactly once; a repeated key is rejected rather than resolved.
  if (first == members.end() || std::find_if(first + 1, members.end(), is_rate) != members.end())
    return std::nullopt;
  std::optional<std::uint64_t> rate = first->second.as_u64();
  // Only a whole number from 0 to 255 is accepted; anything else gives no rate.
  if (!rate || *rate > UINT8_MAX) return std::nullopt;
  return static_cast<std::uint8_t>(*rate);
}

device_msg::Cmd cmd(std::string id) { return device_msg::Cmd{std::move(id), std::string(kTag), {}}; }

// `secs` is required, given as an object key or as a one-element array.
std::optional<ObjsWatch> parse_watch(std::string_view text) {
  return read_record<ObjsWatch>(text, kWatchKeys,
                                [](Fields& f) { return ObjsWatch{f.required("secs", Fields::as_u64)}; });
}

}  // namespace halmo_proto::objs
