// The home overview: which devices of a place, or of all places, the home
// screen shows in which of its six kind sections and in what order; the one
// status line that names what is wrong right now; the sub-line of every
// device tile; and the problem counts of a place. What counts as a device's
// problem is decided here once, from the alerts, the amplifier faults and
// the gateway faults; every other screen asks these functions.
//
// It also owns the user's own device order, which the page keeps as text in
// browser storage ("halmo.order", and in the same form the chart list
// "halmo.charts"): ids in decimal joined by ",".
//
// Everything is a pure function of the store and the current time in real
// seconds. Nothing fails: what cannot be used gives an absent result.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "halmo_client/store.hpp"
#include "halmo_proto/api.hpp"
#include "halmo_proto/kind.hpp"
#include "halmo_proto/text.hpp"

namespace halmo_client::overview {

// Ordered: where several severities meet, the larger counts. A tile's tone
// is numbered the same way (plain, warning, fault or offline).
enum class Level : std::uint8_t { Normal = 0, Warning = 1, Fault = 2 };

// A text with its severity: a device's problem, a tile's sub-line.
struct Graded {
  std::string text;
  Level level = Level::Normal;
  friend bool operator==(const Graded&, const Graded&) = default;
};

using Ids = std::vector<std::int64_t>;

// The home screen's one line.
struct StatusLine {
  std::optional<std::int64_t> target;  // the one device it is about; absent when it counts several
  std::string text;
  Level level = Level::Normal;
  friend bool operator==(const StatusLine&, const StatusLine&) = default;
};

// The overview's device ids by kind section, each in the overview's order.
struct Sections {
  Ids cameras;
  Ids sensors;
  Ids switches;
  Ids amps;
  Ids boards;  // four-relay boards and gateways
  Ids others;

  // The first list holding the id, tried as cameras, sensors, switches,
  // boards, amps, others; null when none does.
  const Ids* group_of(std::int64_t id) const;
  friend bool operator==(const Sections&, const Sections&) = default;
};

// Problem counts of one place or of all places.
struct PlaceSum {
  std::uint64_t total = 0;
  std::uint64_t offline = 0;
  std::uint64_t beyond = 0;          // devices with a value beyond its threshold
  std::uint64_t amp_faults = 0;      // amplifier faults of devices not beyond a threshold
  std::uint64_t gateway_faults = 0;  // gateways with an output fault
  Level level = Level::Normal;       // the worst amplifier fault, beyond or not

  // "{n} mất kết nối", "{n} vượt ngưỡng", "{n} âm ly lỗi", "{n} gateway lỗi
  // tải", each only when its count is not 0, joined by ", "; absent when
  // nothing is wrong.
  std::optional<std::string> problem_text() const;
  friend bool operator==(const PlaceSum&, const PlaceSum&) = default;
};

// ---- Devices and places ----

// The devices of the place in their sections. Without `show_all` only the
// pinned ones, devices with a problem first, then by custom order, then by
// id; with it all of them, by custom order, then by id.
Sections overview(const store::Store& store, std::optional<std::int64_t> place, std::span<const std::int64_t> order,
                  bool show_all, double now);

// What is wrong with the place's devices right now: offline devices first
// (one named, or their count), otherwise threshold crossings and amplifier
// and gateway faults (one named, or their count). Absent when all is well.
std::optional<StatusLine> status_line(const store::Store& store, std::optional<std::int64_t> place, double now);

// The sub-line under a device's tile: offline, its first problem, missing or
// stale data, else the caller's running text `extra`; absent when there is
// nothing to say.
std::optional<Graded> tile_sub(const store::DeviceState& device, std::optional<std::string_view> extra, double now);

// Offline, beyond a threshold, or with an amplifier or gateway fault.
bool has_problem(const store::DeviceState& device, double now);

// The first of: a value beyond its threshold (a warning), an amplifier fault
// (at its own level), a gateway output fault (a fault). Being offline is not
// a problem here.
std::optional<Graded> first_problem(const store::DeviceState& device, double now);

// The reason of the first value beyond its threshold of an online device:
// the kind's points in table order, then the thresholds on keys the kind
// does not define, in key order.
std::optional<std::string> first_beyond(const store::DeviceState& device);

// "Nóng hơn {limit}", "Ẩm dưới {limit}", "{label} trên {limit}", the limit
// followed by U+202F and the point's unit: x strictly above the maximum,
// else strictly below the minimum; absent otherwise, without a threshold
// and for an x that is not finite.
std::optional<std::string> beyond_reason(halmo_proto::kind::Kind kind, std::string_view key,
                                         std::optional<halmo_proto::api::Threshold> threshold, double x);

PlaceSum place_sum(const store::Store& store, std::optional<std::int64_t> place, double now);

// The place when the store still has it; a stored choice that is gone falls
// back to all places.
std::optional<std::int64_t> resolve_place(const store::Store& store, std::optional<std::int64_t> place);

// ---- The custom order ----

// The index of the id's first occurrence; the largest value when it is not
// listed, so unlisted ids sort last.
std::uint64_t rank(std::span<const std::int64_t> order, std::int64_t id);

// The stored text back to ids: pieces between commas, trimmed, each an
// optional sign and decimal digits within the signed 64-bit range. Pieces
// that do not read and ids already taken are skipped; never fails.
Ids parse_order(std::string_view text);
std::string order_text(std::span<const std::int64_t> ids);

// Moves the id one place up or down inside `group` (the ids one section
// shows) and gives the custom order that records it: the order followed by
// the group's new ids, the group's ids filling the slots the group held, in
// their new order. Absent when the id is not in the group or is at its end.
std::optional<Ids> move_item(std::span<const std::int64_t> order, std::span<const std::int64_t> group, std::int64_t id,
                             bool up);

// Without every occurrence of the id when it is listed; else with it appended.
Ids toggle_id(std::span<const std::int64_t> ids, std::int64_t id);

// "{n} phút", "{n} giờ", "{n} ngày" in whole units; absent below 60 s and
// for a time that is not finite.
std::optional<std::string> duration_short(double seconds);

// The first character in lower case, the rest as it is.
using halmo_proto::text::lower_first;

}  // namespace halmo_client::overview
