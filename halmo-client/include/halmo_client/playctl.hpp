// The replay player's controls: the playing position estimated between the
// camera's reports, next and previous event, the event-cause filter, which
// received media tracks join the player's stream, the audio codec order,
// and the per-device values the page keeps in browser storage (cached
// capabilities, volume, sound on or off).
//
// Playback commands and position reports are the "pb" messages of a camera
// session; the page sends and receives them and tells the clock. Positions
// are whole Unix seconds, clock times milliseconds since the Unix epoch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "halmo_client/rec.hpp"
#include "halmo_client/replay.hpp"
#include "halmo_proto/pb.hpp"

namespace halmo_client::playctl {

// The playing position of one playback session. Between reports it moves on
// by at most 2 s of real time (times the speed), not at all while paused or
// while a command waits for its report; a report older than the last command
// is dropped for 3 s after that command, so the position does not jump back.
class PbClock {
 public:
  enum class State : std::uint8_t { Playing = 0, Paused = 1, Unknown = 2 };

  // Nothing until a command or a report told the position.
  std::optional<std::uint64_t> at(std::uint64_t now_ms) const;
  // 1 until a command or a report told the speed.
  float speed() const;
  // The page sent `cmd`. `known` is the position the page shows; it counts
  // only while nothing was reported or sent yet.
  void sent(const halmo_proto::pb::PbCmd& cmd, std::uint64_t now_ms, std::optional<std::uint64_t> known);
  // The camera reported its position; false when the report was dropped.
  bool on_pos(const halmo_proto::pb::PbMsg::Pos& report, std::uint64_t now_ms);

  State state() const { return state_; }
  std::uint32_t seq() const { return seq_; }
  bool unconfirmed() const { return unconfirmed_; }
  bool reported() const { return reported_; }
  std::optional<std::uint64_t> last_sent() const { return last_sent_; }
  std::optional<std::uint64_t> waiting_since() const { return waiting_since_; }
  // The target of the last seek the camera has not confirmed yet.
  std::optional<std::uint64_t> seek_to() const { return seek_to_; }

 private:
  std::uint64_t estimate(std::uint64_t now_ms) const;

  std::optional<std::uint64_t> last_sent_;
  std::optional<std::uint64_t> waiting_since_;
  std::optional<std::uint64_t> seek_to_;
  std::uint64_t pos_ = 0;   // s, at base_
  std::uint64_t base_ = 0;  // ms
  float speed_ = 0;
  State state_ = State::Unknown;
  std::uint32_t seq_ = 0;  // commands sent, raised to the highest reported
  bool unconfirmed_ = false;
  bool reported_ = false;
};

// ---- Events ----

// The first event after t; nothing without t.
std::optional<std::uint64_t> next_event(std::span<const replay::EventLine> lines, std::optional<std::uint64_t> t);
// The last event that started at least 3 s before t (one that started less
// than 3 s before is the one playing); without t, the newest event.
std::optional<std::uint64_t> prev_event(std::span<const replay::EventLine> lines, std::optional<std::uint64_t> t);

// The cause labels the lines carry, the four known causes first in their
// fixed order, then others as they first appear.
std::vector<std::string> chips(std::span<const replay::EventLine> lines);
// The filter while its chip is still there.
std::optional<std::string> valid_filter(const std::optional<std::string>& filter, std::span<const std::string> chips);
// The lines of the filter's cause; all of them without a filter.
std::vector<replay::EventLine> filter_rows(std::span<const replay::EventLine> lines,
                                           const std::optional<std::string>& filter);
// Under a filter, event spans of other causes draw as plain recording.
std::vector<rec::Span> filter_spans(std::span<const rec::Span> spans, std::span<const replay::EventLine> lines,
                                    const std::optional<std::string>& filter);

// ---- Media ----

// One receiver of the peer connection: the id of the track it carries.
struct Track {
  std::string id;
  bool present = false;  // it carries a track at all
};
// The receivers whose track is new to the stream, each id once, in order.
std::vector<std::size_t> tracks_to_add(std::span<const std::string> have, std::span<const Track> tracks);
// The entries that are "audio/pcma" in any ASCII case, in order.
std::vector<std::size_t> pcma_order(std::span<const std::string> mime_types);

// ---- Browser storage ----

// "halmo.cap." + word + "." + device, "halmo.vol." + device,
// "halmo.sound." + device.
std::string cap_key(std::string_view cap, std::int64_t device);
std::string vol_key(std::int64_t device);
std::string sound_key(std::int64_t device);

// The device a key names, only when the key is exactly what the writer
// above would give for it: no "+", no leading zeros, no "-0". Capability
// keys are read for the words "pb" and "audio".
std::optional<std::int64_t> cap_dev_of_key(std::string_view key);
std::optional<std::int64_t> vol_dev_of_key(std::string_view key);
std::optional<std::int64_t> sound_dev_of_key(std::string_view key);

// The stored volume, 0 to 100 in steps of 5 (nearest, halves up); 100 when
// nothing or no whole number is stored.
std::uint8_t vol_parse(std::optional<std::string_view> stored);
// A typed volume snapped the same way; nothing when it is not a whole number
// that fits in 64 bits.
std::optional<std::uint8_t> vol_snap(std::string_view input);
// The media element's volume for a level, 0 to 1.
double vol_level(std::uint8_t v);
// Whether the element's volume must be set, and to what.
struct VolApply {
  bool set = false;
  double level = 0;
  friend bool operator==(const VolApply&, const VolApply&) = default;
};
VolApply vol_apply(double current, std::uint8_t v);

}  // namespace halmo_client::playctl
