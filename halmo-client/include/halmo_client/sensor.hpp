// What a sensor's tile and detail sheet show: the value with its unit, the
// line under the tile, which point the tile's trend follows, the change over
// the last hour with its arrow, the sparkline polylines of the last hours,
// whether one point is beyond its limit, and the bar that places the current
// value between the alert limits.
//
// History samples come in any order and may hold non-finite numbers; the
// current time is an argument. Nothing here fails: every function gives a
// value, an absent result or an empty list.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "halmo_client/chart.hpp"
#include "halmo_client/overview.hpp"
#include "halmo_client/store.hpp"

namespace halmo_client::sensor {

using chart::Sample;

// The arrow of a change.
enum class Dir : std::uint8_t { Up = 0, Down = 1, Flat = 2 };

struct Trend {
  std::string text;
  Dir dir = Dir::Flat;
  friend bool operator==(const Trend&, const Trend&) = default;
};

// Positions are percent of the bar's width from its left end, one decimal.
struct RangeBar {
  std::optional<double> marker;  // the current value; absent without a finite one
  std::string low_text;          // "Báo dưới {lo}" or the bar's start value
  std::string high_text;         // "Báo trên {hi}" or the bar's end value
  double low_zone = 0;           // the alarm zone from the left end to the low limit
  double high_zone = 0;          // the alarm zone from the high limit to the right end
  bool beyond = false;           // the value lies past a limit
  friend bool operator==(const RangeBar&, const RangeBar&) = default;
};

// The value as `fmt::decimal` gives it with its unit after U+202F; "°C"
// shows as a bare "°"; no unit, no suffix. (The underscore dodges the keyword.)
std::string short_(double x, std::string_view unit);

// The line under a sensor tile: lost connection (a fault), a value beyond its
// limit (a warning), no data yet, or the age of stale data; absent for a
// device never seen and for fresh data.
std::optional<overview::Graded> sensor_foot(const store::DeviceState& device, double now);

// The number point whose history the tile follows: the first beyond its limit
// on an online device, else the kind's first number point.
std::optional<std::string_view> trend_point(const store::DeviceState& device);

// The change over the last hour, when the newest sample is at most 15
// minutes old and at least half an hour of that hour has data.
std::optional<Trend> trend(std::span<const Sample> samples, double now, std::string_view unit);

// The last six hours in 10-minute averages, broken at half-hour holes.
std::vector<std::string> spark(std::span<const Sample> samples, double now, double width, double height);

// Polylines ("x,y x,y ...") of bucket averages over the last `hours`; one per
// stretch without a hole longer than `gap`, stretches of one bucket dropped.
std::vector<std::string> spark_span(std::span<const Sample> samples, double now, std::uint32_t hours, double bucket,
                                    double gap, double width, double height);

// The online device's number under `key` is beyond the key's limit.
bool point_hot(const store::DeviceState& device, std::string_view key);

// The bar for a point with at least one finite limit; absent otherwise.
std::optional<RangeBar> range_bar(std::string_view key, std::string_view unit,
                                  const std::optional<halmo_proto::api::Threshold>& threshold,
                                  std::optional<double> value);

}  // namespace halmo_client::sensor
