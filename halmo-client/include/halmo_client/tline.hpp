// The horizontal day timeline of a camera's recordings: one local day of
// memory-card footage drawn as bars on a strip, four zoom levels from the
// whole day down to ten minutes, panning by drag, seeking by tap or by
// scrubbing, zooming by pinch or wheel, tick marks with clock labels and the
// clock readout. The vertical timeline shares the zoom levels, `View` and
// `zoom`.
//
// Times are whole Unix seconds; `day_start` is the UTC instant of the local
// midnight that starts the shown day (as `rec::day_of` gives it). Positions
// and widths are CSS pixels from the strip's left edge; a width is usable
// when it is finite and above 0. Rounding is half away from zero, reals
// become integers saturating (NaN gives 0), sums with the day start
// saturate, and an unsigned time above the signed 64-bit range reads as the
// largest signed value. The time-zone offset (minutes east of UTC) is held
// to -1440..1440 by `readout` only: `ticks` take it as it is given.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "halmo_client/rec.hpp"

namespace halmo_client::tline {

// The deepest zoom level; every operation reads a level above it as it.
inline constexpr std::uint32_t kMaxLevel = 3;

// A one-pointer gesture that moves this far or less is still a tap.
inline constexpr double kTapSlopPx = 6;
// Fingers closer than this are too close to measure a pinch by.
inline constexpr double kMinPinchPx = 24;
// A pinch zooms in when the distance grows to this share of the reference,
// out when it shrinks to the other.
inline constexpr double kPinchIn = 1.5;
inline constexpr double kPinchOut = 2.0 / 3.0;

// The zoom state of a timeline.
struct View {
  std::uint32_t zoom = 0;  // 0 whole day, 1 six hours, 2 one hour, 3 ten minutes
  // The time at the centre of the window above level 0 (at the needle on
  // the vertical timeline); not used at level 0.
  std::uint64_t focus = 0;

  // Seconds shown at once: 86400, 21600, 3600, 600.
  std::int64_t span() const;

  friend bool operator==(const View&, const View&) = default;
};

// "24 giờ", "6 giờ", "1 giờ", "10 phút".
std::string_view scale_label(std::uint32_t level);

// The shown window: [day start, day start + 86400) at level 0, otherwise
// the span centred on the focus, which is first held to the shown day
// ([day start, day start + 86399]).
std::pair<std::int64_t, std::int64_t> window(const View& view, std::int64_t day_start);

// The time under pixel x. At level 0 the second of the day (x = width gives
// the last second, never the next midnight); above it the window's time,
// which near midnight reaches into the neighbouring day. Never below 0.
std::uint64_t at(const View& view, std::int64_t day_start, double x, double width);

// A drag by dx pixels: to the right shows earlier times. The focus stays in
// the shown day. Unchanged at level 0, for a dx that is not finite and for
// an unusable width.
View pan(const View& view, std::int64_t day_start, double dx, double width);

// One level in (step > 0) or out (step < 0). Out of level 1 gives the whole
// day with focus 0; into level 1 from the whole day centres on `play`, or on
// the day's noon without one; the focus stays in the shown day.
View zoom(const View& view, std::int64_t day_start, std::int8_t step, std::optional<std::uint64_t> play);

// Keeps the playing position in view while it lies in the shown day.
View follow(const View& view, std::int64_t day_start, std::uint64_t play);

// Whether `play` lies in the shown day; `zoom_focus` gives `play` then, and
// `fallback` otherwise.
bool play_focus(std::optional<std::uint64_t> play, std::int64_t day_start);
std::optional<std::uint64_t> zoom_focus(std::optional<std::uint64_t> play, std::int64_t day_start,
                                        std::optional<std::uint64_t> fallback);

// Conversions for any window [lo, hi] on a strip `width` pixels wide. x_of
// is not held to the strip; 0 for an empty window or an unusable width.
// ts_of holds x to the strip and never goes below 0; lo (at least 0) for an
// empty window, a NaN x or an unusable width.
double x_of(std::uint64_t t, std::int64_t lo, std::int64_t hi, double width);
std::uint64_t ts_of(double x, std::int64_t lo, std::int64_t hi, double width);

// The bars of the merged spans inside [lo, hi]: at least 2 px wide (the whole
// strip when narrower), kept inside the strip, continuous bars first and
// event bars after them so that they draw on top. Nothing for an empty
// window or an unusable width.
std::vector<rec::Bar> bars(std::span<const rec::Span> spans, std::int64_t lo, std::int64_t hi, double width);

// One tick mark of a zoomed strip.
struct Tick {
  std::optional<std::string> label;  // "HH:MM" local time, or "24:00" at the midnight that ends the day
  double x = 0;
  friend bool operator==(const Tick&, const Tick&) = default;
};

// The tick marks of the window on whole local half hours, five minutes or
// minutes (levels 1, 2, 3), labelled every hour, ten minutes or two
// minutes; only those inside the shown day, both of its midnights included.
// Nothing at level 0 or for an unusable width. The offset is not clamped.
std::vector<Tick> ticks(const View& view, std::int64_t day_start, double width, std::int32_t tz_min);

// "HH:MM" of the previewed time, else of the playing time; nothing without
// either. The offset is held to -1440..1440.
std::optional<std::string> readout(std::optional<std::uint64_t> preview, std::optional<std::uint64_t> play,
                                   std::int32_t tz_min);

// The one-pointer gesture state: Pressed until the pointer moves more than
// 6 px from where it went down, then Dragging; Idle when no one-pointer
// gesture runs (after a pinch began, a release or a cancel).
enum class Mode : std::uint8_t { Idle, Pressed, Dragging };

// What the page does after a pointer event.
struct GestureOut {
  enum class Kind : std::uint8_t {
    None,    // nothing
    Scrub,   // show and seek to `t` while the pointer is held (whole-day view)
    Pan,     // show `view` while the drag runs
    Zoom,    // show `view` after a pinch step
    Seek,    // the gesture ended: play from `t`
    Cancel,  // the one-pointer gesture was abandoned: drop what it previewed
  };
  Kind kind = Kind::None;
  std::uint64_t t = 0;  // Scrub and Seek
  View view;            // Pan and Zoom

  static GestureOut none() { return {}; }
  static GestureOut scrub(std::uint64_t t) { return {Kind::Scrub, t, {}}; }
  static GestureOut pan(View v) { return {Kind::Pan, 0, v}; }
  static GestureOut zoom(View v) { return {Kind::Zoom, 0, v}; }
  static GestureOut seek(std::uint64_t t) { return {Kind::Seek, t, {}}; }
  static GestureOut cancel() { return {Kind::Cancel, 0, {}}; }

  friend bool operator==(const GestureOut&, const GestureOut&) = default;
};

// The pointers on one strip. One pointer taps, drags or (in the whole-day
// view) scrubs; a second pointer abandons that and starts a pinch, which
// zooms one level each time the distance between the first two pointers
// grows to 1.5 times or shrinks to 2/3 of the distance at the last step.
// Fingers closer than 24 px never zoom. When a pinch or a cancelled gesture
// ends with pointers still down, only a primary down (a new touch sequence)
// starts over. Events for pointers that are not down give None and change
// nothing.
class Gesture {
 public:
  // A pointer went down at x; `primary` starts a new touch sequence.
  GestureOut down(std::int32_t id, bool primary, double x, const View& view, std::int64_t day_start, double width);
  // A pointer moved to x. A pinch step zooms around `play` when it lies in
  // the shown day, else around the time under the pointers' centre.
  GestureOut moved(std::int32_t id, double x, const View& view, std::int64_t day_start, double width,
                   std::optional<std::uint64_t> play);
  // A pointer went up at x: Seek to the time tapped, to the new centre after
  // a drag, or to the scrubbed second of the whole-day view.
  GestureOut up(std::int32_t id, double x, const View& view, std::int64_t day_start, double width);
  // A release without a position: with `commit`, the only pointer of a
  // running gesture seeks to the previewed `t`; otherwise as `cancel`.
  GestureOut up_blind(std::int32_t id, bool commit, std::uint64_t t);
  // The pointer was taken away (the system took over the touch).
  GestureOut cancel(std::int32_t id);

  void clear();
  bool has(std::int32_t id) const;
  Mode mode() const { return mode_; }

 private:
  struct Pointer {
    std::int32_t id = 0;
    double x = 0;
  };
  std::vector<Pointer>::iterator find(std::int32_t id);
  // Drops one pointer after which no one-pointer gesture goes on.
  void release_rest();

  std::optional<double> pinch_;    // reference distance; 0 until the fingers are far enough apart
  std::vector<Pointer> pointers_;  // in order of arrival
  View start_;
  double start_x_ = 0;
  Mode mode_ = Mode::Idle;
  bool held_ = false;
};

// The mouse wheel's zoom: the wheel distance adds up until it reaches 50 in
// one direction, which zooms one level (+1 for a wheel turned away from the
// user, a negative delta) and starts over; turning the other way restarts
// the sum.
struct Wheel {
  double acc = 0;

  // The zoom step for one wheel event's vertical delta; 0, NaN or infinite
  // deltas give 0 and change nothing.
  std::int8_t step(double dy);
};

}  // namespace halmo_client::tline
