// The vertical day timeline of a camera's recordings: one local day on a
// vertical axis, later times at the top, with recording bars, clock ticks,
// the day's events as cards beside the axis grouped by hour, a needle at 30 %
// of the height from the top marking the current position, drag and pinch,
// typing a clock time to jump to, and stepping to the previous or next day
// with footage.
//
// The zoom state is `tline::View` (its focus is the time at the needle),
// changed by `tline::zoom`, with the same four spans. The window shows 70 %
// of the span below the needle (earlier) and 30 % above it (later).
//
// Times are whole Unix seconds; the axis height and positions are CSS pixels
// measured downwards from the top, and a height is usable when it is finite
// and above 0. The local day of an instant is `rec::day_bounds` (offset held
// to -1440..1440), both of its midnights included. The clock ticks and the
// hour groups take the time-zone offset as it is given, unclamped; the local
// day, typed times and the needle's bubble hold it. Rounding is half away
// from zero, reals become integers saturating (NaN gives 0), and an unsigned
// time above the signed 64-bit range reads as the largest signed value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "halmo_client/rec.hpp"
#include "halmo_client/tline.hpp"

namespace halmo_client::vline {

// One event of the day: [start, end) in Unix seconds.
using Item = std::pair<std::uint64_t, std::uint64_t>;

// A recording bar on the axis.
struct VBar {
  double top = 0;
  double bottom = 0;
  rec::Kind kind = rec::Kind::Continuous;
  friend bool operator==(const VBar&, const VBar&) = default;
};

// A tick mark on the axis.
struct VTick {
  std::optional<std::string> label;  // "HH:MM", or "24:00" at the midnight that ends the day
  double y = 0;
  friend bool operator==(const VTick&, const VTick&) = default;
};

// An event card beside the axis.
struct Card {
  std::size_t index = 0;  // the item's position in the list
  double top = 0;         // the card's placed upper edge
  double at = 0;          // the y of the item's start on the axis
  friend bool operator==(const Card&, const Card&) = default;
};

// The events of one local hour, newest first.
struct HourGroup {
  std::string label;               // "07:00"
  std::vector<std::size_t> items;  // positions in the item list
  friend bool operator==(const HourGroup&, const HourGroup&) = default;
};

// The y of t on an axis `height` pixels tall; 0 for an unusable height.
double y_of(std::uint64_t t, const tline::View& view, double height);

// The time at pixel y, held to 0..9·10^15 but not to the day; the focus for
// a y that is not finite or an unusable height.
std::uint64_t ts_at(double y, const tline::View& view, double height);

// The visible window (lo, hi) around the focus held to the local day of `day`.
std::pair<std::int64_t, std::int64_t> window(const tline::View& view, std::int64_t day, std::int32_t tz);

// A drag by dy pixels: downwards shows later times. The focus stays in the
// local day of `day`. Unchanged for a dy that is not finite or an unusable
// height.
tline::View pan(const tline::View& view, std::int64_t day, std::int32_t tz, double dy, double height);

// The merged spans inside the window of the focus as it is, at least 2 px
// tall and kept on the axis, continuous bars first and event bars after them
// so that they draw on top. Nothing for an unusable height.
std::vector<VBar> bars(std::span<const rec::Span> spans, const tline::View& view, double height);

// Ticks every hour, half hour, five minutes or minute (levels 0 to 3),
// labelled every two hours, hour, ten minutes or two minutes, only inside
// the local day of `day`; ordered top to bottom. The offset is not clamped.
std::vector<VTick> vticks(const tline::View& view, std::int64_t day, double height, std::int32_t tz);

// The cards of the items whose start lies on the axis or within `margin`
// pixels of it, top to bottom: each centred on its event when there is room,
// otherwise pushed down below the previous card with `gap` between them,
// never pushed up. Nothing unless the height is usable and the sizes finite.
std::vector<Card> layout_cards(std::span<const Item> items, const tline::View& view, double height, double card_height,
                               double gap, double margin);

// The items by local hour of their start, newest first. The offset is not
// clamped.
std::vector<HourGroup> hour_groups(std::span<const Item> items, std::int32_t tz);

// A typed clock time, "HH:MM" or "HH:MM:SS" with two digits each (white
// space around it allowed), on the local day of `day`; nothing for any other
// text or a time past 23:59:59.
std::optional<std::uint64_t> time_in_day(std::string_view text, std::int64_t day, std::int32_t tz);

// "HH:MM:SS", the clock beside the needle.
std::string bubble(std::uint64_t t, std::int32_t tz);

// The item playing at t: of those that hold it, the one that started last
// (the later in the list among equal starts).
std::optional<std::size_t> playing(std::span<const Item> items, std::uint64_t t);

// The span that holds t, an event before a continuous span, then the one
// that started last (the later in the list among equals); the spans as
// given, not merged.
std::optional<Item> segment_at(std::span<const rec::Span> spans, std::uint64_t t);

// The second at `fraction` (held to 0..1, NaN as 0) of [start, end), always
// inside it: never end itself, never before start.
std::uint64_t seek_in(Item segment, double fraction);

// How far `now` is through [start, end), 0 to 1; 0 for an empty segment.
double progress(std::uint64_t start, std::uint64_t end, std::uint64_t now);

// The nearest listed day before (direction < 0) or after (direction > 0)
// `current`; nothing for direction 0 or when there is none.
std::optional<std::int64_t> day_step(std::span<const std::int64_t> days, std::int64_t current, std::int8_t direction);

// How a one-pointer drag on the axis ended.
struct VStep {
  enum class Kind : std::uint8_t {
    None,  // no gesture was in progress
    Tap,   // the pointer never moved more than 6 px
    Drag,  // dragged: `focus` is the focus it ended at
  };
  Kind kind = Kind::None;
  std::uint64_t focus = 0;
  friend bool operator==(const VStep&, const VStep&) = default;
};

// A one-pointer vertical drag, made at the pointer's down: Pressed until the
// pointer moves more than 6 px, then Dragging, Idle once released or
// cancelled.
class VGesture {
 public:
  VGesture(double start_y, const tline::View& view, std::int64_t day, double height, std::int32_t tz);

  // The view to show for the pointer at y; nothing while it has not moved
  // more than 6 px, for a y that is not finite and once the gesture is over.
  std::optional<tline::View> moved(double y);
  VStep up();
  bool busy() const { return mode_ != tline::Mode::Idle; }
  void cancel() { mode_ = tline::Mode::Idle; }

  tline::Mode mode() const { return mode_; }
  const tline::View& last() const { return last_; }

 private:
  double start_y_;
  tline::View view_;
  std::int64_t day_;
  double height_;
  tline::View last_;
  std::int32_t tz_;
  tline::Mode mode_ = tline::Mode::Pressed;
};

// A two-finger pinch on the axis, made with the fingers' distance at the
// second pointer's down (0 when it could not be measured).
struct VPinch {
  double last = 0;  // the reference distance in pixels

  // The zoom step for the fingers at (ax, ay) and (bx, by): +1 once their
  // distance grows to 1.5 times the reference, -1 once it shrinks to 2/3 of
  // it, each step taking the new distance as the reference; fingers closer
  // than 24 px never count.
  std::int8_t feed(double ax, double ay, double bx, double by);
};

}  // namespace halmo_client::vline
