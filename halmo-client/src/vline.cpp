/*
 * Lays out a vertical, scrolling timeline that shares tline's View. Later times sit higher, the
 * focus sits at a needle near the top, and the window covers view.span() seconds with above_needle
 * of them after the focus. Day limits come from rec::day_bounds for a day and zone, and pan and
 * vticks clamp the focus into them. Besides bars and ticks, the file places event cards without
 * overlap, groups items by local hour, parses typed times and picks the playing item or segment.
 * VGesture and VPinch turn drags and finger distances into pans and zoom steps.
 */
#include "halmo_client/vline.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string>
#include <tuple>
#include <utility>

#include "halmo_client/civil.hpp"
#include "halmo_proto/number.hpp"
#include "halmo_proto/text.hpp"

namespace halmo_client::vline {
namespace {

namespace number = halmo_proto::number;
namespace text = halmo_proto::text;
using civil::kSecondsPerDay;
using tline::View;

constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();
// The needle's place from the top, as a share of the height.
constexpr double kNeedle = 0.3;
// Far beyond any real recording, yet exact in a double.
constexpr double kLatestTime = 9e15;
// The least height a bar is drawn with.
constexpr double kMinBarPx = 2;

struct Level {
  std::int64_t tick_step;
  std::int64_t label_every;
  std::int64_t above_needle;  // round(0.3 · span): the seconds shown above the needle
};
// Indexed by zoom; unlike tline, level 0 here is an ordinary 86400 s window with hourly ticks.
constexpr std::array<Level, tline::kMaxLevel + 1> kLevels = {{
    {3600, 7200, 25920},
    {1800, 3600, 6480},
    {300, 600, 1080},
    {60, 120, 180},
}};

const Level& level_of(const View& view) { return kLevels[std::min(view.zoom, tline::kMaxLevel)]; }

std::int64_t as_i64(std::uint64_t t) {
  return t > static_cast<std::uint64_t>(kI64Max) ? kI64Max : static_cast<std::int64_t>(t);
}

bool usable(double height) { return std::isfinite(height) && height > 0; }

std::uint64_t round_u64(double x) { return number::saturate_u64(number::round_half_away(x)); }

double y_at(std::int64_t t, const View& view, double height) {
  // Later times get smaller y: with span 3600, height 600 and focus 10000, t = 10000 sits at 180
  // (the needle), t = 10600 at 80 and t = 9400 at 280.
  return static_cast<double>(civil::sub_sat(as_i64(view.focus), t)) / static_cast<double>(view.span()) * height +
         kNeedle * height;
}

// The window [lo, hi] around a focus.
std::pair<std::int64_t, std::int64_t> window_at(std::int64_t focus, const View& view) {
  const std::int64_t above = level_of(view).above_needle;
  // Span 3600 and focus 10000 give [7480, 11080], whose ends land at y = 600 and y = 0, so the
  // window fills the height exactly.
  return {civil::add_sat(civil::sub_sat(focus, view.span()), above), civil::add_sat(focus, above)};
}

std::uint64_t focus_in_day(const View& view, std::int64_t day, std::int32_t tz) {
  const auto [lo, hi] = rec::day_bounds(day, tz);
  // Both day bounds are inclusive.
  return std::clamp(view.focus, lo, hi);
}

// A total order on reals for sorting: NaN after everything.
bool before(double a, double b) { return std::isnan(b) ? !std::isnan(a) : a < b; }

// "HH:MM" of a local time in seconds, whatever day it falls on.
std::string clock_face(std::int64_t local) {
  return rec::position_label(static_cast<std::uint64_t>(civil::floor_mod(local, kSecondsPerDay)), 0);
}

// A field of exactly two ASCII digits.
std::optional<std::int64_t> two_digit_field(std::string_view field) {
  if (field.size() != 2 || !text::is_ascii_digit(field[0]) || !text::is_ascii_digit(field[1])) return std::nullopt;
  // "07" gives 7; a sign, a space or a third character is refused.
  return (field[0] - '0') * 10 + (field[1] - '0');
}

}  // namespace

double y_of(std::uint64_t t, const View& view, double height) {
  if (!usable(height)) return 0;
  return y_at(as_i64(t), view, height);
}

std::uint64_t ts_at(double y, const View& view, double height) {
  // Solves y_at for t: y at the needle gives the focus and a smaller y a later time. A non-finite
  // y or unusable height keeps the focus, and t is held to [0, kLatestTime] before rounding.
  if (!std::isfinite(y) || !usable(height)) return view.focus;
  const double span = static_cast<double>(view.span());
  const double t = number::mul_div(span, kNeedle * height - y, height) + static_cast<double>(view.focus);
  return round_u64(std::clamp(t, 0.0, kLatestTime));
}

std::pair<std::int64_t, std::int64_t> window(const View& view, std::int64_t day, std::int32_t tz) {
  return window_at(as_i64(focus_in_day(view, day, tz)), view);
}

View pan(const View& view, std::int64_t day, std::int32_t tz, double dy, double height) {
  if (!std::isfinite(dy) || !usable(height)) return view;
  const auto [lo, hi] = rec::day_bounds(day, tz);
  // Unlike tline's pan, dragging down (positive dy) moves the focus later, since later times sit
  // higher; the focus is clamped into the day before and after moving.
  const double c = static_cast<double>(std::clamp(view.focus, lo, hi));
  const std::uint64_t moved = round_u64(c + number::mul_div(static_cast<double>(view.span()), dy, height));
  return View{view.zoom, std::clamp(moved, lo, hi)};
}

std::vector<VBar> bars(std::span<const rec::Span> spans, const View& view, double height) {
  std::vector<VBar> out;
  if (!usable(height)) return out;
  // The window is taken around view.focus as given, not clamped into a day.
  const auto [lo, hi] = window_at(as_i64(view.focus), view);
  for (const rec::Span& s : rec::normalize(spans)) {
    const std::int64_t a = std::max(as_i64(s.start), lo);
    const std::int64_t b = std::min(as_i64(s.end), hi);
    if (a >= b) continue;
    // top comes from the later end b, since later times sit higher.
    VBar bar{y_at(b, view, height), y_at(a, view, height), s.kind};
    if (bar.bottom - bar.top < kMinBarPx) {
      // A bar under 2 px is grown around its centre, then pushed back inside [0, height].
      bar.top = (bar.top + bar.bottom) / 2 - kMinBarPx / 2;
      bar.bottom = bar.top + kMinBarPx;
      if (bar.top < 0) {
        bar.top = 0;
        bar.bottom = kMinBarPx;
      }
      if (bar.bottom > height) {
        bar.bottom = height;
        bar.top = height - kMinBarPx;
      }
    }
    out.push_back(bar);
  }
  std::stable_sort(out.begin(), out.end(), [](const VBar& a, const VBar& b) { return a.kind < b.kind; });
  return out;
}

std::vector<VTick> vticks(const View& view, std::int64_t day, double height, std::int32_t tz) {
  std::vector<VTick> out;
  if (!usable(height)) return out;
  const Level& level = level_of(view);
  const auto [day_lo, day_hi] = rec::day_bounds(day, tz);
  const std::int64_t lo = as_i64(day_lo);
  const std::int64_t hi = as_i64(day_hi);
  const auto [from, to] = window_at(as_i64(std::clamp(view.focus, day_lo, day_hi)), view);
  const std::int64_t off = static_cast<std::int64_t>(tz) * 60;
  const std::int64_t step = level.tick_step;
  const std::int64_t local_from = civil::add_sat(from, off);
  // Ticks fall on multiples of step in local time, which is the time plus tz minutes; first is the
  // smallest multiple not before the window's start.
  std::int64_t first = civil::mul_sat(civil::floor_div(local_from, step), step);
  if (first < local_from) first = civil::add_sat(first, step);
  // At most span / step + 1 ticks, for example 3600 / 300 + 1 = 13 at level 2.
  for (std::int64_t local = first, n = 0; n <= view.span() / step; local = civil::add_sat(local, step), ++n) {
    const std::int64_t t = civil::sub_sat(local, off);
    if (t > to) break;
    // Ticks outside the day are skipped, but the scan goes on to reach ticks inside it.
    if (t < lo || t > hi) continue;
    VTick tick;
    // Only multiples of label_every are labelled, and a tick on the day's upper bound reads 24:00.
    if (civil::floor_mod(local, level.label_every) == 0)
      tick.label = t == hi ? std::string("24:00") : clock_face(local);
    tick.y = y_at(t, view, height);
    out.push_back(std::move(tick));
  }
  // Sorted top to bottom, so later times come first, with a NaN y last.
  std::stable_sort(out.begin(), out.end(), [](const VTick& a, const VTick& b) { return before(a.y, b.y); });
  return out;
}

std::vector<Card> layout_cards(std::span<const Item> items, const View& view, double height, double card_height,
                               double gap, double margin) {
  std::vector<Card> out;
  if (!usable(height) || !std::isfinite(card_height) || !std::isfinite(gap) || !std::isfinite(margin)) return out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const double at = y_of(items[i].first, view, height);
    // An item whose anchor lies more than margin beyond either edge gets no card.
    if (at < -margin || at > height + margin) continue;
    out.push_back(Card{i, 0, at});
  }
  // Ties in y fall back to the item index, so the layout is repeatable.
  std::sort(out.begin(), out.end(), [](const Card& a, const Card& b) {
    if (before(a.at, b.at)) return true;
    if (before(b.at, a.at)) return false;
    return a.index < b.index;
  });
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double centred = out[i].at - card_height / 2;
    // Each card centres on its anchor but starts at least card_height + gap below the previous
    // top, so cards never overlap. With height 40, gap 8 and anchors 100 and 110 the tops are 80
    // and 128.
    out[i].top = i == 0 ? centred : std::max(centred, out[i - 1].top + card_height + gap);
  }
  return out;
}

std::vector<HourGroup> hour_groups(std::span<const Item> items, std::int32_t tz) {
  std::vector<std::size_t> order(items.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Newest start first; among equal starts the later index comes first.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (items[a].first != items[b].first) return items[a].first > items[b].first;
    return a > b;
  });
  const std::int64_t off = static_cast<std::int64_t>(tz) * 60;
  const auto hour_of = [&](std::size_t i) {
    // Local hour number counted from zero; with tz 420, an item at 18000 is local 43200, which is
    // hour 12 and labelled "12:00".
    return civil::floor_div(civil::add_sat(as_i64(items[i].first), off), 3600);
  };
  std::vector<HourGroup> out;
  std::optional<std::int64_t> current;
  for (const std::size_t i : order) {
    const std::int64_t hour = hour_of(i);
    // The list is sorted by time, so each hour forms one group; two hours a day apart share a
    // label but stay separate groups.
    if (current != hour) {
      current = hour;
      HourGroup group;
      text::append_padded(group.label, civil::floor_mod(hour, 24), 2);
      group.label += ":00";
      out.push_back(std::move(group));
    }
    out.back().items.push_back(i);
  }
  return out;
}

std::optional<std::uint64_t> time_in_day(std::string_view typed, std::int64_t day, std::int32_t tz) {
  // Accepts HH:MM or HH:MM:SS after trimming, each field exactly two digits; seconds default to 0
  // and an empty text fails.
  std::string_view rest = text::trim(typed);
  std::array<std::int64_t, 3> parts = {0, 0, 0};
  std::size_t count = 0;
  while (true) {
    const std::size_t colon = rest.find(':');
    // Checked before a field is read, so a fourth field, as in "01:02:03:04", fails.
    if (count == parts.size()) return std::nullopt;
    const auto field = two_digit_field(rest.substr(0, colon));
    if (!field) return std::nullopt;
    parts[count++] = *field;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  if (count < 2 || parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
  const std::uint64_t lo = rec::day_bounds(day, tz).first;
  // "07:30" gives the day's lower bound plus 27000.
  return lo + static_cast<std::uint64_t>(parts[0] * 3600 + parts[1] * 60 + parts[2]);
}

std::string bubble(std::uint64_t t, std::int32_t tz) { return rec::clock_label(t, tz); }

std::optional<std::size_t> playing(std::span<const Item> items, std::uint64_t t) {
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& [start, end] = items[i];
    // Among items with start ≤ t < end the latest start wins, and equal starts go to the later
    // index.
    if (start <= t && t < end && (!best || start >= items[*best].first)) best = i;
  }
  return best;
}

std::optional<Item> segment_at(std::span<const rec::Span> spans, std::uint64_t t) {
  const rec::Span* best = nullptr;
  for (const rec::Span& s : spans) {
    // The highest kind wins, then the later start, then the later span; spans are used as given,
    // not normalized.
    if (s.start <= t && t < s.end && (!best || std::tie(s.kind, s.start) >= std::tie(best->kind, best->start)))
      best = &s;
  }
  if (!best) return std::nullopt;
  return Item{best->start, best->end};
}

std::uint64_t seek_in(Item segment, double fraction) {
  const auto [start, end] = segment;
  // A NaN fraction counts as 0.
  const double f = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
  const std::uint64_t len = end < start ? 0 : end - start;
  const std::uint64_t into = number::saturate_u64(static_cast<double>(len) * f);
  std::uint64_t t = start > kU64Max - into ? kU64Max : start + into;
  // The result never reaches end and never drops below start: [100, 200) gives 150 for 0.5 and 199
  // for 1.0, and an empty segment gives start.
  t = std::min(t, end == 0 ? 0 : end - 1);
  return std::max(t, start);
}

double progress(std::uint64_t start, std::uint64_t end, std::uint64_t now) {
  // Empty or reversed ranges, and times before start, give 0; past end the result stays 1.
  if (start >= end) return 0;
  const std::uint64_t done = now < start ? 0 : now - start;
  return std::min(static_cast<double>(done) / static_cast<double>(end - start), 1.0);
}

std::optional<std::int64_t> day_step(std::span<const std::int64_t> days, std::int64_t current, std::int8_t direction) {
  std::optional<std::int64_t> best;
  for (const std::int64_t d : days) {
    // days need not be sorted; direction 0, or no day on that side, gives nullopt.
    if (direction < 0 && d < current && (!best || d > *best)) best = d;
    if (direction > 0 && d > current && (!best || d < *best)) best = d;
  }
  return best;
}

// ---- Gestures ----

VGesture::VGesture(double start_y, const View& view, std::int64_t day, double height, std::int32_t tz)
    : start_y_(start_y), view_(view), day_(day), height_(height), last_(view), tz_(tz) {}

std::optional<View> VGesture::moved(double y) {
  if (!std::isfinite(y) || mode_ == tline::Mode::Idle) return std::nullopt;
  const double dy = y - start_y_;
  // The pan always starts from the view given at construction with the total dy, and last_ keeps
  // the result for up.
  if (mode_ == tline::Mode::Pressed && std::fabs(dy) <= tline::kTapSlopPx) return std::nullopt;
  mode_ = tline::Mode::Dragging;
  last_ = pan(view_, day_, tz_, dy, height_);
  return last_;
}

VStep VGesture::up() {
  // A tap returns focus 0 and a drag its last focus; a second up finds Idle and gets a default
  // step.
  switch (std::exchange(mode_, tline::Mode::Idle)) {
    case tline::Mode::Pressed:
      return VStep{VStep::Kind::Tap, 0};
    case tline::Mode::Dragging:
      return VStep{VStep::Kind::Drag, last_.focus};
    case tline::Mode::Idle:
      break;
  }
  return VStep{};
}

std::int8_t VPinch::feed(double ax, double ay, double bx, double by) {
  // The straight-line distance between the two points, so a pinch in any direction counts.
  const double d = std::hypot(ax - bx, ay - by);
  if (!std::isfinite(d) || d < tline::kMinPinchPx) return 0;
  // A reference that was never measured (0, or not a number) takes this one.
  if (!(last > 0)) {
    last = d;
    return 0;
  }
  const double r = d / last;
  const std::int8_t step = r >= tline::kPinchIn ? 1 : r <= tline::kPinchOut ? -1 : 0;
  // The reference moves only when a step is taken, so a slow pinch still adds up to a full ratio.
  if (step != 0) last = d;
  return step;
}

}  // namespace halmo_client::vline
