// How far the server's clock is from ours, and which device points are
// waiting for a command's effect.
//
// `Clock` estimates server time minus local time from the times server
// messages carry: the server's own stamps and each device's telemetry count
// as separate sources, and the estimate moves only when a strict majority of
// recent sources agrees on a value more than 5 s away from it.
//
// `Confirm` remembers, per device point, the value a control command should
// produce, so the page keeps showing that value until the device confirms
// it: the expected value ends the watch, and once the server acknowledged
// the command, any telemetry or 2 s of grace do.
//
// Times are local seconds given by the caller; nothing reads a clock or fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "halmo_proto/value.hpp"

namespace halmo_client::timing {

// At most this many sources keep a sample.
inline constexpr std::size_t kMaxSources = 512;
// Samples taken further apart than this from the newest one are dropped.
inline constexpr double kSampleWindowSecs = 300;
// Samples within this of the median agree with it; an estimate within this
// of the current offset is not taken.
inline constexpr double kAgreeSecs = 5;
// How long an acknowledged watch waits for the device's telemetry.
inline constexpr double kGraceSecs = 2;

// Where a server time comes from: the server's own stamps (a status
// message's `ts`, a snapshot's newest `last_seen`), or one device's
// telemetry `ts`. Server sorts before every device, devices by id.
class TimeSource {
 public:
  static TimeSource Server() { return TimeSource(false, 0); }
  static TimeSource Device(std::int64_t id) { return TimeSource(true, id); }

  bool is_device() const { return device_; }
  // The device's id; 0 for the server.
  std::int64_t device_id() const { return id_; }

  friend bool operator==(const TimeSource& a, const TimeSource& b) {
    return a.device_ == b.device_ && a.id_ == b.id_;
  }
  friend bool operator<(const TimeSource& a, const TimeSource& b) {
    return a.device_ != b.device_ ? !a.device_ : a.id_ < b.id_;
  }

 private:
  TimeSource(bool device, std::int64_t id) : device_(device), id_(id) {}
  bool device_;
  std::int64_t id_;
};

// One source's sample: server time minus local time, and the local time it
// was taken at.
struct Sample {
  double value = 0;
  double local = 0;
  friend bool operator==(const Sample&, const Sample&) = default;
};

class Clock {
 public:
  // Server time minus local time, in seconds; 0 in a new clock.
  double offset() const { return offset_; }
  const std::map<TimeSource, Sample>& samples() const { return samples_; }

  // Takes `server` - `local` as the source's sample, replacing its earlier
  // one, drops samples taken more than 300 s before or after `local`, and
  // moves the offset to the samples' median (the lower middle one for an even
  // count) when more than half of them lie within 5 s of it and it is more
  // than 5 s from the offset. True when the offset moved. A non-finite local
  // time or difference, or a new source beyond the 512th, stores nothing.
  bool observe_from(TimeSource source, double server, double local);
  // Drops every sample; the offset stays.
  void forget_sources() { samples_.clear(); }

 private:
  double offset_ = 0;
  std::map<TimeSource, Sample> samples_;
};

// A device point awaiting a command's effect.
struct Watch {
  // Absent until the server acknowledged the command; then the end of the
  // grace period.
  std::optional<double> until;
  halmo_proto::value::Value expect;  // what the command should produce
  friend bool operator==(const Watch&, const Watch&) = default;
};

class Confirm {
 public:
  using Point = std::pair<std::int64_t, std::string>;  // device id, point key
  // By device id, then key bytes; finds a point by a key it does not own.
  struct PointOrder {
    using is_transparent = void;
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
      if (a.first != b.first) return a.first < b.first;
      return std::string_view(a.second) < std::string_view(b.second);
    }
  };
  using Watches = std::map<Point, Watch, PointOrder>;

  const Watches& watches() const { return watches_; }

  // Watches the point for `expect`, replacing any watch it had.
  void start(std::int64_t device_id, std::string_view key, halmo_proto::value::Value expect);
  // The server acknowledged: the watch, if any, ends `now` + 2 s at the latest.
  void ok(std::int64_t device_id, std::string_view key, double now);
  // The point is watched and acknowledged.
  bool held(std::int64_t device_id, std::string_view key) const;
  // The command failed: the watch ends.
  void failed(std::int64_t device_id, std::string_view key);
  // Telemetry of the point arrived. An acknowledged watch ends, and the
  // result is true; an unacknowledged one ends only when `value` is the
  // expected one (same type and equal, NaN never equal), and the result is
  // false. No watch: false.
  bool telemetry(std::int64_t device_id, std::string_view key, const halmo_proto::value::Value& value);
  // Ends the acknowledged watches whose grace is over (`now` >= until) or
  // whose acknowledgement lies ahead (`now` < until - 2: the local clock went
  // back). Unacknowledged watches never end by time. True when any ended.
  bool expire(double now);
  void clear() { watches_.clear(); }

 private:
  Watches watches_;
};

}  // namespace halmo_client::timing
