// The kinds of device the system knows and the data points each reports:
// metric key, Vietnamese label, unit, value type and whether a command may
// set it. The fixed tables are constant data; a camera's detection-count
// points are made on first use (see detcount.hpp). Also here: which points
// the client keeps as history, journal entries or amplifier changes, and how
// a device's new report is merged into the metrics already known.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "halmo_proto/value.hpp"

namespace halmo_proto::kind {

// Read from the server's device records, and written by the server end.
enum class Kind : std::uint8_t { ThSensor, Switch, Camera, Amp, Relay4, Hb220, Other };

enum class PointType : std::uint8_t { Number, OnOff, Text };

// One data point of a kind. Definitions live for the whole process, so the
// views may be kept anywhere without copying.
struct PointDef {
  std::string_view key;
  std::string_view label;
  std::string_view unit;  // empty when the point has none
  PointType value_type;
  bool writable;  // a device command may set the point
};

// "th_sensor", "switch", "camera", "amp", "relay4", "hb220"; any other word is Other.
Kind parse(std::string_view word);
// The wire word of a kind; Other, which stands for every other word, writes
// as "other".
std::string_view word(Kind kind);

// The kind's fixed rows, in table order; empty for Other. A camera's
// detection-count points are not among them.
std::span<const PointDef> fixed_points(Kind kind);

// The kind's point for `key` (exact match), or null. A camera key without a
// fixed row resolves as a detection-count point (detcount::point).
const PointDef* point(Kind kind, std::string_view key);

// The client keeps the point's values as history: a resolving Number point,
// except that of an amplifier only the four speaker-line currents qualify.
bool keeps_history(Kind kind, std::string_view key);
// A change of the point goes into the farm journal: writable on/off outputs
// of switches, relay boards and the gateway; an amplifier's volume, file and
// play points. Nothing of sensors, cameras or other devices.
bool keeps_journal(Kind kind, std::string_view key);
// The amplifier change log records the point: play, line state and schedule slot.
bool keeps_changes(Kind kind, std::string_view key);

// Merges a device's new report into its known metrics. A report carrying
// "det_on" lists every class the detector sees, so counts it leaves out are
// dropped; the gateway's Modbus points are merged by hb220::merge, which also
// writes every new entry over the stored one.
void merge_metrics(value::Metrics& stored, const value::Metrics& fresh);

// A text for display: at most 128 bytes, cut on a character boundary and
// ended with "…" when longer.
inline constexpr std::size_t kMaxDisplayBytes = 128;
std::string clip_text(std::string_view text);

}  // namespace halmo_proto::kind
