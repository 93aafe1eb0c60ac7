/*
 * Playback-control helpers for a replay page. PbClock estimates playback position from the page's
 * own commands and the device's position reports. sent applies a command at once and marks the
 * state unconfirmed, and on_pos accepts a report unless it carries an older sequence and comes
 * soon after a command. While confirmed and playing, estimate moves the position on between
 * reports. The free functions find neighbouring events, build cause chips, filter rows and
 * timeline spans by one cause, pick media tracks to add, and build and parse browser-storage keys
 * and volume values.
 */
#include "halmo_client/playctl.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <variant>

#include "halmo_proto/number.hpp"
#include "halmo_proto/rec.hpp"
#include "halmo_proto/text.hpp"

namespace halmo_client::playctl {
namespace {

namespace number = halmo_proto::number;
namespace text = halmo_proto::text;
namespace pb = halmo_proto::pb;
using replay::EventLine;

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();
// Between reports the estimate moves on by at most this much real time.
constexpr std::uint64_t kMaxGlideMs = 2000;
// A report older than the last command is dropped for this long after it.
constexpr std::uint64_t kStaleReportMs = 2999;
// An event that started this recently is the one playing.
constexpr std::uint64_t kCurrentEventSecs = 3;
// Volume is a percentage. Stored or typed values are clamped to 0..100 and snapped to a multiple
// of 5.
constexpr std::uint8_t kMaxVolume = 100;
constexpr std::uint8_t kDefaultVolume = 100;

constexpr std::string_view kCapPrefix = "halmo.cap.";
constexpr std::string_view kVolPrefix = "halmo.vol.";
constexpr std::string_view kSoundPrefix = "halmo.sound.";
// The capability words whose keys the page reads back.
constexpr std::array<std::string_view, 2> kCapWords = {"pb", "audio"};

std::uint64_t elapsed(std::uint64_t now, std::uint64_t then) { return now < then ? 0 : now - then; }
// Saturates at UINT64_MAX instead of wrapping.
std::uint64_t add_u64(std::uint64_t a, std::uint64_t b) { return a > kU64Max - b ? kU64Max : a + b; }

std::uint8_t snap_volume(std::int64_t n) {
  const std::int64_t held = std::clamp<std::int64_t>(n, 0, kMaxVolume);
  // Adding 2 before truncating rounds to the nearest multiple of 5. For example, 42 → 44/5 = 8 →
  // 40, 43 → 45/5 = 9 → 45, and 100 → 100.
  return static_cast<std::uint8_t>((held + 2) / 5 * 5);
}

std::optional<std::uint8_t> read_volume(std::string_view s) {
  const auto n = text::parse_i64(text::trim(s));
  if (!n) return std::nullopt;
  return snap_volume(*n);
}

// The fixed cause labels in the order the chips show them.
std::array<std::string_view, 4> known_causes() {
  using halmo_proto::rec::RecWhat;
  // Each of these four causes must have a label, since the optionals are dereferenced without a
  // check.
  return {*replay::cause_label(RecWhat::Person), *replay::cause_label(RecWhat::Pet),
          *replay::cause_label(RecWhat::Motion), *replay::cause_label(RecWhat::Manual)};
}

}  // namespace

// ---- PbClock ----

std::uint64_t PbClock::estimate(std::uint64_t now_ms) const {
  // While paused, or after a command the device has not yet confirmed, the position stays still.
  if (state_ != State::Playing || unconfirmed_) return pos_;
  const double ms = static_cast<double>(std::min(elapsed(now_ms, base_), kMaxGlideMs));
  // A negative speed counts as 0, and only whole seconds are added. For example, speed 2 and 1500
  // ms give floor(3.0) = 3 s, and 5000 ms is capped at 2000 ms, giving 4 s.
  const double secs = std::floor(std::max(static_cast<double>(speed_), 0.0) * ms / 1000);
  return add_u64(pos_, number::saturate_u64(secs));
}

std::optional<std::uint64_t> PbClock::at(std::uint64_t now_ms) const {
  if (state_ == State::Unknown) return std::nullopt;
  return estimate(now_ms);
}

// Before any command or report, speed reads as normal.
float PbClock::speed() const { return state_ == State::Unknown ? 1.0f : speed_; }

void PbClock::sent(const pb::PbCmd& cmd, std::uint64_t now_ms, std::optional<std::uint64_t> known) {
  // The sequence stops at UINT32_MAX instead of wrapping.
  if (seq_ < kU32Max) ++seq_;
  last_sent_ = now_ms;

  // Before any report or command the page's own position is the only one.
  const bool fresh = state_ == State::Unknown;
  // On the first command the caller's position is used, and it may be empty. Then pause, play and
  // speed change nothing and the state stays Unknown; only a seek, which carries its own position,
  // starts the clock.
  const std::optional<std::uint64_t> p = fresh ? known : std::optional<std::uint64_t>(estimate(now_ms));
  const float v = fresh ? 1.0f : speed_;
  const State s = fresh ? State::Playing : state_;

  auto set = [&](std::uint64_t pos, float speed, State state) {
    pos_ = pos;
    base_ = now_ms;
    speed_ = speed;
    state_ = state;
  };
  if (std::holds_alternative<pb::PbCmd::Pause>(cmd.v)) {
    if (p) set(*p, v, State::Paused);
  } else if (std::holds_alternative<pb::PbCmd::Play>(cmd.v)) {
    if (p) set(*p, v, State::Playing);
  } else if (const auto* seek = std::get_if<pb::PbCmd::Seek>(&cmd.v)) {
    set(seek->ts, v, s);
    seek_to_ = seek->ts;
  } else if (const auto* speed = std::get_if<pb::PbCmd::Speed>(&cmd.v)) {
    if (p) set(*p, speed->x.value(), s);
  }

  // Every command freezes the estimate until a report arrives, even one that changed nothing
  // because the position was unknown.
  unconfirmed_ = true;
  // Keeps the time of the first unanswered command, not the latest.
  if (!waiting_since_) waiting_since_ = now_ms;
}

bool PbClock::on_pos(const pb::PbMsg::Pos& report, std::uint64_t now_ms) {
  // A report with an older sequence within kStaleReportMs of the last command was likely sent
  // before the device saw it, so it must not undo the command's position. Later reports are
  // accepted whatever their sequence. At exactly 3000 ms the report passes.
  if (last_sent_ && report.seq < seq_ && elapsed(now_ms, *last_sent_) <= kStaleReportMs) return false;
  // The sequence never moves backwards.
  seq_ = std::max(seq_, report.seq);
  pos_ = report.ts;
  base_ = now_ms;
  speed_ = report.x.value();
  state_ = report.paused ? State::Paused : State::Playing;
  unconfirmed_ = false;
  reported_ = true;
  waiting_since_.reset();
  seek_to_.reset();
  return true;
}

// ---- Events ----

std::optional<std::uint64_t> next_event(std::span<const EventLine> lines, std::optional<std::uint64_t> t) {
  if (!t) return std::nullopt;
  std::optional<std::uint64_t> best;
  for (const EventLine& l : lines)
    if (l.start > *t && (!best || l.start < *best)) best = l.start;
  return best;
}

std::optional<std::uint64_t> prev_event(std::span<const EventLine> lines, std::optional<std::uint64_t> t) {
  std::optional<std::uint64_t> best;
  for (const EventLine& l : lines) {
    // Skips events that started within kCurrentEventSecs before t, or later, so going back from an
    // event that just began reaches the one before it. For example, with t = 100 a start of 97 is
    // skipped and 96 is kept. With no t, the latest event of all is returned.
    if (t && add_u64(l.start, kCurrentEventSecs) >= *t) continue;
    if (!best || l.start > *best) best = l.start;
  }
  return best;
}

std::vector<std::string> chips(std::span<const EventLine> lines) {
  auto carried = [&](std::string_view label) {
    return std::any_of(lines.begin(), lines.end(), [&](const EventLine& l) { return l.label == label; });
  };
  std::vector<std::string> out;
  // The known causes come first in fixed order, then other labels in first-seen order, each once.
  // Unlabelled lines add no chip.
  const auto known = known_causes();
  for (std::string_view label : known)
    if (carried(label)) out.emplace_back(label);
  for (const EventLine& l : lines) {
    if (!l.label || std::find(known.begin(), known.end(), *l.label) != known.end()) continue;
    if (std::find(out.begin(), out.end(), *l.label) == out.end()) out.push_back(*l.label);
  }
  return out;
}

std::optional<std::string> valid_filter(const std::optional<std::string>& filter, std::span<const std::string> chips) {
  // A filter matching no chip is dropped, so a stale filter shows everything instead of nothing.
  if (filter && std::find(chips.begin(), chips.end(), *filter) != chips.end()) return filter;
  return std::nullopt;
}

std::vector<EventLine> filter_rows(std::span<const EventLine> lines, const std::optional<std::string>& filter) {
  std::vector<EventLine> out;
  for (const EventLine& l : lines)
    if (!filter || l.label == filter) out.push_back(l);
  return out;
}

std::vector<rec::Span> filter_spans(std::span<const rec::Span> spans, std::span<const EventLine> lines,
                                    const std::optional<std::string>& filter) {
  std::vector<rec::Span> out(spans.begin(), spans.end());
  if (!filter) return out;
  for (rec::Span& s : out) {
    // Only event spans are tested. One whose start falls inside a line of the chosen cause, start
    // included and end excluded, stays an event. Others become continuous instead of being
    // removed, so the timeline keeps its coverage.
    if (s.kind != rec::Kind::Event) continue;
    const bool of_cause = std::any_of(lines.begin(), lines.end(), [&](const EventLine& l) {
      return l.label == filter && l.start <= s.start && s.start < l.end;
    });
    if (!of_cause) s.kind = rec::Kind::Continuous;
  }
  return out;
}

// ---- Media ----

std::vector<std::size_t> tracks_to_add(std::span<const std::string> have, std::span<const Track> tracks) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const Track& t = tracks[i];
    // Skips tracks that are absent, have no id, are already present, or repeat an earlier id. The
    // result is indices in track order.
    if (!t.present || t.id.empty()) continue;
    if (std::find(have.begin(), have.end(), t.id) != have.end()) continue;
    if (std::any_of(out.begin(), out.end(), [&](std::size_t j) { return tracks[j].id == t.id; })) continue;
    out.push_back(i);
  }
  return out;
}

std::vector<std::size_t> pcma_order(std::span<const std::string> mime_types) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < mime_types.size(); ++i)
    if (text::ascii_lower(mime_types[i]) == "audio/pcma") out.push_back(i);
  return out;
}

// ---- Browser storage ----

std::string cap_key(std::string_view cap, std::int64_t device) {
  std::string out(kCapPrefix);
  out += cap;
  out += '.';
  out += std::to_string(device);
  return out;
}

std::string vol_key(std::int64_t device) { return std::string(kVolPrefix) + std::to_string(device); }

std::string sound_key(std::int64_t device) { return std::string(kSoundPrefix) + std::to_string(device); }

std::optional<std::int64_t> cap_dev_of_key(std::string_view key) {
  for (std::string_view word : kCapWords) {
    const std::string prefix = std::string(kCapPrefix) + std::string(word) + ".";
    // A key is read under the first capability word whose prefix yields a device number.
    if (const auto device = text::key_number(key, prefix)) return device;
  }
  return std::nullopt;
}

std::optional<std::int64_t> vol_dev_of_key(std::string_view key) { return text::key_number(key, kVolPrefix); }

std::optional<std::int64_t> sound_dev_of_key(std::string_view key) { return text::key_number(key, kSoundPrefix); }

std::uint8_t vol_parse(std::optional<std::string_view> stored) {
  // A missing or unreadable stored value gives the default.
  if (!stored) return kDefaultVolume;
  return read_volume(*stored).value_or(kDefaultVolume);
}

std::optional<std::uint8_t> vol_snap(std::string_view input) { return read_volume(input); }

// Values above 100 give a level of 1.0.
double vol_level(std::uint8_t v) { return static_cast<double>(std::min(v, kMaxVolume)) / 100; }

VolApply vol_apply(double current, std::uint8_t v) {
  const double target = vol_level(v);
  // Apply only when the current level is NaN or off by at least 0.001. For example, current 0.45
  // and v = 45 need no change.
  return VolApply{std::isnan(current) || std::abs(current - target) >= 0.001, target};
}

}  // namespace halmo_client::playctl
