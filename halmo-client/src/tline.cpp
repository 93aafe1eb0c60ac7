/*
 * Lays out a horizontal recording timeline that maps seconds to x positions across a width for one
 * day, at zoom levels from the whole day down to ten minutes. A View holds the zoom and a focus
 * second. window, at, pan, zoom and follow keep that focus inside the shown day, using saturating
 * arithmetic so extreme times can't overflow. bars and ticks build what is drawn. Gesture turns
 * pointer down, move and up into scrub, pan, pinch-zoom and seek outputs, and Wheel turns scroll
 * deltas into zoom steps.
 */
#include "halmo_client/tline.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "halmo_client/civil.hpp"
#include "halmo_proto/number.hpp"

namespace halmo_client::tline {
namespace {

namespace number = halmo_proto::number;
using civil::kSecondsPerDay;

constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kLastSecond = kSecondsPerDay - 1;
constexpr std::int64_t kNoon = kSecondsPerDay / 2;
// Far beyond any real recording, yet exact in a double.
constexpr double kLatestFocus = 9e15;
constexpr double kWheelNotch = 50;

// One zoom level: the window's length in seconds, its scale label, the tick spacing and the
// spacing of labelled ticks, all in seconds.
struct Level {
  std::int64_t span;
  std::string_view label;
  std::int64_t tick_step;  // 0: no ticks
  std::int64_t label_every;
};
// Index 0 shows the whole day without ticks; each later index is a narrower window centred on the
// focus.
constexpr std::array<Level, kMaxLevel + 1> kLevels = {{
    {86400, "24 giờ", 0, 0},
    {21600, "6 giờ", 1800, 3600},
    {3600, "1 giờ", 300, 600},
    {600, "10 phút", 60, 120},
}};

// A zoom above kMaxLevel reads as the narrowest level rather than going past the table.
const Level& level_of(std::uint32_t zoom) { return kLevels[std::min(zoom, kMaxLevel)]; }
bool whole_day(const View& view) { return std::min(view.zoom, kMaxLevel) == 0; }

// as_i64 caps values above the signed limit and as_u64 turns any negative time into 0, so
// conversions between the unsigned focus and signed arithmetic never wrap.
std::int64_t as_i64(std::uint64_t t) {
  return t > static_cast<std::uint64_t>(kI64Max) ? kI64Max : static_cast<std::int64_t>(t);
}
std::uint64_t as_u64(std::int64_t t) { return t < 0 ? 0 : static_cast<std::uint64_t>(t); }

std::int64_t round_i64(double x) { return number::saturate_i64(number::round_half_away(x)); }

bool usable(double width) { return std::isfinite(width) && width > 0; }

// The day runs from day_start to last_second inclusive; day_end is the exclusive end, 86400 s
// later.
std::int64_t last_second(std::int64_t day_start) { return civil::add_sat(day_start, kLastSecond); }
std::int64_t day_end(std::int64_t day_start) { return civil::add_sat(day_start, kSecondsPerDay); }

// The focus held to the shown day.
std::int64_t focus_in_day(std::uint64_t focus, std::int64_t day_start) {
  return std::clamp(as_i64(focus), day_start, last_second(day_start));
}
std::int64_t focus_in_day(const View& view, std::int64_t day_start) { return focus_in_day(view.focus, day_start); }

double position(std::int64_t t, std::int64_t lo, std::int64_t hi, double width) {
  // An empty range or an unusable width puts everything at x = 0; a t outside [lo, hi] lands
  // outside [0, width].
  if (lo >= hi || !usable(width)) return 0;
  return number::mul_div(width, static_cast<double>(civil::sub_sat(t, lo)), static_cast<double>(civil::sub_sat(hi, lo)));
}

// "HH:MM" of a local time in seconds, whatever day it falls on.
std::string clock_face(std::int64_t local) {
  return rec::position_label(static_cast<std::uint64_t>(civil::floor_mod(local, kSecondsPerDay)), 0);
}

}  // namespace

std::int64_t View::span() const { return level_of(zoom).span; }

std::string_view scale_label(std::uint32_t level) { return level_of(level).label; }

std::pair<std::int64_t, std::int64_t> window(const View& view, std::int64_t day_start) {
  // The whole-day level ignores the focus. The other levels centre the window on the focus clamped
  // to the day: zoom 3 with focus 50000 gives [49700, 50300], which may reach past either
  // midnight.
  if (whole_day(view)) return {day_start, day_end(day_start)};
  const std::int64_t c = focus_in_day(view, day_start);
  const std::int64_t half = view.span() / 2;
  return {civil::sub_sat(c, half), civil::add_sat(c, half)};
}

std::uint64_t at(const View& view, std::int64_t day_start, double x, double width) {
  if (whole_day(view)) return rec::ts_of(x, day_start, width);
  const std::int64_t half = view.span() / 2;
  std::int64_t t = civil::sub_sat(focus_in_day(view, day_start), half);
  // x is clamped to [0, width] first; a NaN x or an unusable width leaves the window's left edge.
  // With span 3600, focus 40000 and x = width / 2 the result is 38200 + 1800 = 40000.
  if (!std::isnan(x) && usable(width))
    t = civil::add_sat(t, round_i64(static_cast<double>(2 * half) * std::clamp(x / width, 0.0, 1.0)));
  return as_u64(t);
}

View pan(const View& view, std::int64_t day_start, double dx, double width) {
  // The whole day can't pan, and a bad delta or width keeps the view as it is.
  if (whole_day(view) || !std::isfinite(dx) || !usable(width)) return view;
  const double c = static_cast<double>(focus_in_day(view, day_start));
  // Dragging right (positive dx) moves the focus earlier by span·dx/width. The value is held in
  // [0, kLatestFocus] before rounding, then clamped into the day.
  const double moved = std::clamp(c - number::mul_div(static_cast<double>(view.span()), dx, width), 0.0, kLatestFocus);
  const std::int64_t focus = std::clamp(round_i64(moved), day_start, last_second(day_start));
  return View{view.zoom, as_u64(focus)};
}

View zoom(const View& view, std::int64_t day_start, std::int8_t step, std::optional<std::uint64_t> play) {
  const std::int64_t from = std::min(view.zoom, kMaxLevel);
  const std::int64_t to = from + step;
  // Zooming out past the whole day gives the whole-day view with focus 0.
  if (to <= 0) return View{0, 0};
  std::uint64_t focus = view.focus;
  // Leaving the whole-day level needs a new focus: the play position when one is given, else local
  // noon, day_start + 43200.
  if (from == 0) focus = play ? *play : as_u64(civil::add_sat(day_start, kNoon));
  return View{static_cast<std::uint32_t>(std::min<std::int64_t>(to, kMaxLevel)),
              as_u64(focus_in_day(focus, day_start))};
}

View follow(const View& view, std::int64_t day_start, std::uint64_t play) {
  // Follows only while the play position lies in the shown day; play_focus already ensures the
  // lower bound, so only the upper one is applied.
  if (whole_day(view) || !play_focus(play, day_start)) return view;
  return View{view.zoom, as_u64(std::min(as_i64(play), last_second(day_start)))};
}

bool play_focus(std::optional<std::uint64_t> play, std::int64_t day_start) {
  if (!play) return false;
  const std::int64_t p = as_i64(*play);
  // The day is half-open: a play position equal to day_end belongs to the next day.
  return day_start <= p && p < day_end(day_start);
}

std::optional<std::uint64_t> zoom_focus(std::optional<std::uint64_t> play, std::int64_t day_start,
                                        std::optional<std::uint64_t> fallback) {
  return play_focus(play, day_start) ? play : fallback;
}

double x_of(std::uint64_t t, std::int64_t lo, std::int64_t hi, double width) {
  return position(as_i64(t), lo, hi, width);
}

std::uint64_t ts_of(double x, std::int64_t lo, std::int64_t hi, double width) {
  // A degenerate range, a NaN x or an unusable width gives lo.
  if (lo >= hi || std::isnan(x) || !usable(width)) return as_u64(lo);
  const double f = std::clamp(x / width, 0.0, 1.0);
  // f is x's share of the width, clamped; lo 1000, hi 1600, x 100 and width 400 give f = 0.25 and
  // 1000 + 150 = 1150.
  return as_u64(civil::add_sat(lo, round_i64(static_cast<double>(civil::sub_sat(hi, lo)) * f)));
}

std::vector<rec::Bar> bars(std::span<const rec::Span> spans, std::int64_t lo, std::int64_t hi, double width) {
  std::vector<rec::Bar> out;
  if (lo >= hi || !usable(width)) return out;
  // Spans are normalized first, then each is clipped to [lo, hi]; a span wholly outside is
  // skipped.
  for (const rec::Span& s : rec::normalize(spans)) {
    const std::int64_t a = std::max(as_i64(s.start), lo);
    const std::int64_t b = std::min(as_i64(s.end), hi);
    if (a >= b) continue;
    const double x0 = position(a, lo, hi, width);
    // A short recording still gets at least 2 px, or the whole width if narrower, and the bar
    // moves left when needed to end inside the width. Width 300 and a 3 s span in a 86400 s range
    // give w = 2 with x at most 298.
    double w = std::max(position(b, lo, hi, width) - x0, std::min(width, 2.0));
    w = std::min(w, width);
    out.push_back(rec::Bar{std::max(std::min(x0, width - w), 0.0), w, s.kind});
  }
  // The stable sort groups bars by kind while keeping time order within each kind.
  std::stable_sort(out.begin(), out.end(), [](const rec::Bar& a, const rec::Bar& b) { return a.kind < b.kind; });
  return out;
}

std::vector<Tick> ticks(const View& view, std::int64_t day_start, double width, std::int32_t tz_min) {
  std::vector<Tick> out;
  const Level& level = level_of(view.zoom);
  if (level.tick_step == 0 || !usable(width)) return out;
  const std::int64_t step = level.tick_step;
  const std::int64_t half = level.span / 2;
  const std::int64_t c = focus_in_day(view, day_start);
  const std::int64_t left = civil::sub_sat(c, half);
  const std::int64_t right = civil::add_sat(c, half);
  const std::int64_t off = static_cast<std::int64_t>(tz_min) * 60;
  const std::int64_t local_left = civil::add_sat(left, off);
  // Ticks fall on multiples of step in local time, which is the time plus tz_min minutes. first is
  // the smallest multiple not before the window's left edge, so with tz_min 420 and step 1800 the
  // marks fall on local :00 and :30.
  std::int64_t first = civil::mul_sat(civil::floor_div(local_left, step), step);
  if (first < local_left) first = civil::add_sat(first, step);
  const std::int64_t midnight_after = civil::add_sat(civil::add_sat(day_start, off), kSecondsPerDay);
  const std::int64_t end = day_end(day_start);
  // n caps the loop at span / step + 1 ticks, for example 21600 / 1800 + 1 = 13, whatever the
  // saturating steps do.
  for (std::int64_t local = first, n = 0; n <= level.span / step; local = civil::add_sat(local, step), ++n) {
    const std::int64_t t = civil::sub_sat(local, off);
    if (t > right) break;
    // end is inclusive, so a tick on the closing midnight is kept.
    if (t < day_start || t > end) continue;
    Tick tick;
    // Only multiples of label_every are labelled, and the local midnight that ends the day reads
    // 24:00 rather than 00:00.
    if (civil::floor_mod(local, level.label_every) == 0)
      tick.label = local == midnight_after ? std::string("24:00") : clock_face(local);
    // x is the tick's share of the window, 2·half seconds wide, times the width.
    tick.x =
        static_cast<double>(civil::sub_sat(std::max<std::int64_t>(t, 0), left)) / static_cast<double>(2 * half) * width;
    out.push_back(std::move(tick));
  }
  return out;
}

std::optional<std::string> readout(std::optional<std::uint64_t> preview, std::optional<std::uint64_t> play,
                                   std::int32_t tz_min) {
  // A preview position wins over the play position; with neither there is no readout.
  const std::optional<std::uint64_t> t = preview ? preview : play;
  if (!t) return std::nullopt;
  return rec::position_label(*t, tz_min);
}

// ---- Gesture ----

std::vector<Gesture::Pointer>::iterator Gesture::find(std::int32_t id) {
  return std::find_if(pointers_.begin(), pointers_.end(), [id](const Pointer& p) { return p.id == id; });
}

bool Gesture::has(std::int32_t id) const {
  return std::any_of(pointers_.begin(), pointers_.end(), [id](const Pointer& p) { return p.id == id; });
}

// clear also lifts held_.
void Gesture::clear() {
  pinch_.reset();
  pointers_.clear();
  mode_ = Mode::Idle;
  held_ = false;
}

// When pointers remain after one leaves, the pinch ends and held_ is set. down then refuses
// secondary pointers until a primary down clears everything.
void Gesture::release_rest() {
  if (pointers_.empty()) {
    clear();
  } else {
    pinch_.reset();
    held_ = true;
  }
}

GestureOut Gesture::down(std::int32_t id, bool primary, double x, const View& view, std::int64_t day_start,
                         double width) {
  // A primary pointer always starts afresh; a secondary one is ignored while held or while two are
  // down.
  if (primary) {
    clear();
  } else if (held_ || pointers_.size() >= 2) {
    return GestureOut::none();
  }
  // A repeated down for the first pointer's id is ignored.
  if (!pointers_.empty() && pointers_.front().id == id) return GestureOut::none();
  pointers_.push_back(Pointer{id, x});
  if (pointers_.size() == 2) {
    mode_ = Mode::Idle;
    const double d = std::fabs(pointers_[0].x - pointers_[1].x);
    // The second pointer starts a pinch. A distance that is too small or not finite leaves a
    // reference of 0, which the first usable move replaces. Returning cancel abandons the
    // one-finger gesture.
    pinch_ = std::isfinite(d) && d >= kMinPinchPx ? d : 0.0;
    return GestureOut::cancel();
  }
  start_ = view;
  start_x_ = x;
  mode_ = Mode::Pressed;
  // In the whole-day view a press scrubs at once; zoomed views wait to tell a tap from a drag.
  return whole_day(view) ? GestureOut::scrub(rec::ts_of(x, day_start, width)) : GestureOut::none();
}

GestureOut Gesture::moved(std::int32_t id, double x, const View& view, std::int64_t day_start, double width,
                          std::optional<std::uint64_t> play) {
  const auto it = find(id);
  if (it == pointers_.end()) return GestureOut::none();
  it->x = x;
  if (pinch_) {
    if (pointers_.size() < 2) return GestureOut::none();
    const double d = std::fabs(pointers_[0].x - pointers_[1].x);
    if (!std::isfinite(d) || d < kMinPinchPx) return GestureOut::none();
    if (*pinch_ <= 0) {
      pinch_ = d;
      return GestureOut::none();
    }
    // The reference resets only when a step is taken, so a slow pinch still adds up to a full
    // ratio.
    const double r = d / *pinch_;
    const std::int8_t step = r >= kPinchIn ? 1 : r <= kPinchOut ? -1 : 0;
    if (step == 0) return GestureOut::none();
    pinch_ = d;
    double sum = 0;
    for (const Pointer& p : pointers_) sum += p.x;
    const double centre = sum / static_cast<double>(pointers_.size());
    // The zoom centres on the play position when it lies in the day, else on the time under the
    // pointers' midpoint.
    const std::uint64_t around = play_focus(play, day_start) ? *play : at(view, day_start, centre, width);
    return GestureOut::zoom(zoom(view, day_start, step, around));
  }
  if (mode_ == Mode::Idle) return GestureOut::none();
  // A gesture that started in the whole-day view keeps scrubbing as it moves.
  if (whole_day(start_)) return GestureOut::scrub(rec::ts_of(x, day_start, width));
  const double dx = x - start_x_;
  // A press that has moved no more than kTapSlopPx stays a tap; past that it becomes a drag for
  // the rest of the gesture.
  if (mode_ == Mode::Pressed && std::fabs(dx) <= kTapSlopPx) return GestureOut::none();
  mode_ = Mode::Dragging;
  // The pan is always measured from the press-time view and x with the total dx, so successive
  // moves don't add up rounding.
  return GestureOut::pan(pan(start_, day_start, dx, width));
}

GestureOut Gesture::up(std::int32_t id, double x, const View& view, std::int64_t day_start, double width) {
  const auto it = find(id);
  if (it == pointers_.end()) return GestureOut::none();
  pointers_.erase(it);
  const Mode was = std::exchange(mode_, Mode::Idle);
  // An idle gesture, such as one ended by a pinch, only releases its pointer.
  if (was == Mode::Idle) {
    release_rest();
    return GestureOut::none();
  }
  std::uint64_t t = 0;
  // The seek goes to the time under x over the whole day, or to the time under x in the current
  // view for a tap. A drag seeks to the focus that the last pan produced.
  if (whole_day(start_)) {
    t = rec::ts_of(x, day_start, width);
  } else if (was == Mode::Pressed) {
    t = at(view, day_start, x, width);
  } else {
    t = pan(start_, day_start, x - start_x_, width).focus;
  }
  clear();
  return GestureOut::seek(t);
}

GestureOut Gesture::up_blind(std::int32_t id, bool commit, std::uint64_t t) {
  if (!has(id)) return GestureOut::none();
  // Without a position, t is committed only for a single pointer in an active gesture; every other
  // case is handled as a cancel.
  if (mode_ != Mode::Idle && commit && pointers_.size() == 1) {
    clear();
    return GestureOut::seek(t);
  }
  return cancel(id);
}

GestureOut Gesture::cancel(std::int32_t id) {
  const auto it = find(id);
  if (it == pointers_.end()) return GestureOut::none();
  pointers_.erase(it);
  mode_ = Mode::Idle;
  release_rest();
  return GestureOut::cancel();
}

// ---- Wheel ----

std::int8_t Wheel::step(double dy) {
  // A change of direction drops what was gathered. Once 50 units are gathered, one step comes out:
  // up (negative dy) zooms in and down zooms out. For dy 20, 20, 15 the third call returns -1, and
  // a single dy of 500 still gives one step.
  if (dy == 0 || !std::isfinite(dy)) return 0;
  if (dy * acc < 0) acc = 0;
  acc += dy;
  if (std::fabs(acc) < kWheelNotch) return 0;
  const std::int8_t s = acc < 0 ? 1 : -1;
  acc = 0;
  return s;
}

}  // namespace halmo_client::tline
