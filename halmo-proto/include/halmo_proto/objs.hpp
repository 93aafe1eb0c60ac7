// Live detection boxes: what a camera's object detector sees, for a viewer to
// draw over the live picture. The detector hands the camera's agent binary
// "ZJ" packets; the camera reports their boxes as JSON events, which the
// server checks before passing them on to the page. Coordinates are in
// ten-thousandths of the picture's width and height from its top left corner.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "halmo_proto/device_msg.hpp"
#include "halmo_proto/json.hpp"

namespace halmo_proto::objs {

// [detector's own number, kind, confidence %, x1, y1, x2, y2]. The first is
// carried unchanged and never interpreted here.
using Box = std::array<std::uint16_t, 7>;

inline constexpr std::string_view kTag = "objs";
inline constexpr std::size_t kMaxBoxes = 16;
inline constexpr std::uint16_t kMaxConfidence = 100;
inline constexpr std::uint16_t kCoordMax = 10000;  // the right or bottom edge

// Confidence at most 100, x1 <= x2 <= 10000, y1 <= y2 <= 10000. An empty
// box (x1 == x2 or y1 == y2) is valid.
bool is_valid_box(const Box& box);

// Any JSON array of arrays of exactly seven integers from 0 to 65535;
// nothing otherwise. The ranges of is_valid_box are not checked here.
std::optional<std::vector<Box>> boxes_from_json(const json::Json& j);
json::Json boxes_to_json(const std::vector<Box>& boxes);

// ---- The camera's report of one detection frame ----

struct ObjsEvent {
  std::string t;  // kTag in every valid event
  std::uint16_t seq = 0;
  std::vector<Box> b;  // in the detector's order
  friend bool operator==(const ObjsEvent&, const ObjsEvent&) = default;
};

// Tagged kTag; checks nothing, so an event out of bounds is written as it
// stands and refused by the server's parse_event.
ObjsEvent new_event(std::uint16_t seq, std::vector<Box> boxes);

// {"t":..,"seq":..,"b":[[..7 integers..],..]}, "t" as the record holds it.
// The empty text when "t" is not UTF-8 and so cannot be written as JSON.
std::string to_json(const ObjsEvent& event);

// One JSON object, or the array [t, seq, b]. Refuses a repeated key, a wrong
// type, a "t" other than kTag, more than kMaxBoxes boxes, and any box that
// fails is_valid_box.
std::optional<ObjsEvent> parse_event(std::string_view text);

// ---- The detector's binary packet ----
// Little-endian. Header of 12 bytes: "ZJ", version 1, record count n (at
// most 16), aux16, aux32, scale S (the coordinate of the right or bottom
// edge, never 0). Then exactly n records of 12 bytes: number, kind byte,
// confidence byte, and two corners in units of 1/S, in either order.

inline constexpr std::size_t kPacketHeaderBytes = 12;
inline constexpr std::size_t kPacketRecordBytes = 12;

struct Packet {
  std::vector<Box> boxes;  // in record order, each meeting is_valid_box
  std::uint16_t aux16 = 0;
  std::uint32_t aux32 = 0;
  friend bool operator==(const Packet&, const Packet&) = default;
};

// Nothing unless the packet is exactly as described. Confidence is clamped
// to 100; each coordinate c becomes min(c, S) * 10000 / S rounded down, and
// the corners are ordered so that x1 <= x2 and y1 <= y2.
std::optional<Packet> parse_packet(std::span<const std::uint8_t> bytes);

// ---- Rate and commands ----

// The report rate in hertz from the camera's detection settings: the
// top-level "luong_so", an integer from 0 to 255 (a real such as 5.0 is
// not). Nothing for any other text, or when the key is given twice.
std::optional<std::uint8_t> hz_of_ai_json(std::string_view text);

// The device command that asks a camera for its boxes: name "objs", no params.
device_msg::Cmd cmd(std::string id);

// The server's answer when the page asks it to watch a camera's boxes.
struct ObjsWatch {
  std::uint64_t secs = 0;  // how long the watch lasts
  friend bool operator==(const ObjsWatch&, const ObjsWatch&) = default;
};

// {"secs":N} (unknown keys ignored, a repeated key refused) or [N].
std::optional<ObjsWatch> parse_watch(std::string_view text);

}  // namespace halmo_proto::objs
