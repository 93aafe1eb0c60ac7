/*
 * Turns recorded time spans into a day timeline and into playback positions. normalize is the base
 * step: it drops empty spans, merges same-kind spans that touch or lie within a few seconds of
 * each other, and orders the result by start. bars, runs, snap and events_of_day all work on its
 * output. Times arrive as unsigned seconds and are moved into signed local-day arithmetic through
 * saturating helpers, so out-of-range values clamp instead of wrapping. A day is its local
 * midnight for the given zone offset, and x_of and ts_of map between a time in that day and a
 * pixel across a timeline of the given width.
 */
#include "halmo_client/rec.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <tuple>

#include "halmo_client/civil.hpp"
#include "halmo_client/fmt.hpp"
#include "halmo_proto/number.hpp"
#include "halmo_proto/text.hpp"

namespace halmo_client::rec {
namespace {

namespace number = halmo_proto::number;
namespace text = halmo_proto::text;
using civil::kSecondsPerDay;

constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

// Same-kind spans this close together play as one.
constexpr std::uint64_t kMergeGapSecs = 5;
// The last minute before now is still being written to the card.
constexpr std::uint64_t kLiveEdgeSecs = 60;
// A gap ahead of the wanted time this short is always jumped forward.
constexpr std::uint64_t kJumpAheadSecs = 600;
// Footage behind the wanted time plays its last half minute.
constexpr std::uint64_t kTailSecs = 30;
// Upper bound on how many days days_with_footage lists.
constexpr std::size_t kMaxDays = 366;
// Shortest bar drawn, so a span of a few seconds stays visible.
constexpr double kMinBarPx = 2;
constexpr double kMinLabelGapPx = 56;
constexpr double kMinTickGapPx = 6;
// Every step divides 24, so ticks at a multiple of the step always land on hour 24.
constexpr std::array<int, 5> kHourSteps = {1, 2, 3, 6, 12};

std::int64_t as_i64(std::uint64_t t) {
  // Values above the int64 maximum clamp to it rather than turning negative.
  return t > static_cast<std::uint64_t>(kI64Max) ? kI64Max : static_cast<std::int64_t>(t);
}
std::uint64_t as_u64(std::int64_t t) { return t < 0 ? 0 : static_cast<std::uint64_t>(t); }

// Sums clamp at the uint64 maximum, and differences below zero clamp to 0.
std::uint64_t add_u64(std::uint64_t a, std::uint64_t b) { return a > kU64Max - b ? kU64Max : a + b; }
std::uint64_t sub_u64(std::uint64_t a, std::uint64_t b) { return a < b ? 0 : a - b; }

std::int64_t offset(std::int32_t tz) { return civil::clamp_offset(tz); }

std::int64_t day_start(std::int64_t t, std::int32_t tz) { return civil::local_day_start(t, offset(tz)); }

// A now under 60 gives a cut of 0.
std::uint64_t live_edge(std::uint64_t now) { return sub_u64(now, kLiveEdgeSecs); }

// Rejects NaN, infinities, zero and negative widths.
bool usable_width(double width) { return std::isfinite(width) && width > 0; }

// The share of the day that has passed at t, held to [0, 1].
double day_fraction(std::int64_t t, std::int64_t day) {
  // A time before the day gives 0 and a time past its end gives 1; day+21600 gives 0.25.
  return std::clamp(static_cast<double>(civil::sub_sat(t, day)) / static_cast<double>(kSecondsPerDay), 0.0, 1.0);
}

civil::Date local_date(std::int64_t t, std::int32_t tz) { return civil::date_of(civil::local_day(t, offset(tz))); }

}  // namespace

std::string_view bar_class(Kind kind) { return kind == Kind::Event ? "rc-evt" : "rc-cont"; }

std::vector<Span> normalize(std::span<const Span> spans) {
  std::vector<Span> kept;
  kept.reserve(spans.size());
  for (const Span& s : spans)
    if (s.start < s.end) kept.push_back(s);
  // Sorting by kind first puts same-kind spans next to each other, which the single merging pass
  // below needs.
  std::stable_sort(kept.begin(), kept.end(), [](const Span& a, const Span& b) {
    return std::tie(a.kind, a.start, a.end) < std::tie(b.kind, b.start, b.end);
  });
  std::vector<Span> out;
  for (const Span& s : kept) {
    // Spans [100,200) and [204,300) of one kind merge into [100,300). The saturating add keeps an
    // end near the uint64 maximum from wrapping.
    if (!out.empty() && out.back().kind == s.kind && s.start <= add_u64(out.back().end, kMergeGapSecs)) {
      // max keeps a span that lies inside the previous one from shortening it.
      out.back().end = std::max(out.back().end, s.end);
    } else {
      out.push_back(s);
    }
  }
  // Back to start order; spans of different kinds may still overlap.
  std::stable_sort(out.begin(), out.end(), [](const Span& a, const Span& b) {
    return std::tie(a.start, a.kind, a.end) < std::tie(b.start, b.kind, b.end);
  });
  return out;
}

std::vector<Run> runs(std::span<const Span> spans) {
  std::vector<Span> plain(spans.begin(), spans.end());
  // With the kind erased, overlapping event and continuous spans merge into one run.
  for (Span& s : plain) s.kind = Kind::Continuous;
  std::vector<Run> out;
  for (const Span& s : normalize(plain)) out.emplace_back(s.start, s.end);
  return out;
}

std::int64_t day_of(std::uint64_t t, std::int32_t tz) { return day_start(as_i64(t), tz); }

std::pair<std::uint64_t, std::uint64_t> day_bounds(std::int64_t t, std::int32_t tz) {
  const std::int64_t day = day_start(t, tz);
  // Both ends clamp to 0 when the local midnight lies before the epoch.
  return {as_u64(day), as_u64(civil::add_sat(day, kSecondsPerDay))};
}

double x_of(std::uint64_t t, std::int64_t day, double width) {
  if (!usable_width(width)) return 0;
  return width * day_fraction(as_i64(t), day);
}

std::uint64_t ts_of(double x, std::int64_t day, double width) {
  // A NaN x or an unusable width maps to the day start.
  if (!usable_width(width) || std::isnan(x)) return as_u64(day);
  const double f = std::clamp(x / width, 0.0, 1.0);
  // Clamping to the last second keeps the right edge inside the day: with width 240, x=60 gives
  // day+21600 and x=240 gives day+86399.
  const std::int64_t s = std::clamp<std::int64_t>(number::saturate_i64(number::round_half_away(f * kSecondsPerDay)), 0,
                                                  kSecondsPerDay - 1);
  return as_u64(civil::add_sat(day, s));
}

std::vector<Bar> bars(std::span<const Span> spans, std::int64_t day, double width) {
  std::vector<Bar> out;
  if (!usable_width(width)) return out;
  const std::int64_t day_end = civil::add_sat(day, kSecondsPerDay);
  for (const Span& s : normalize(spans)) {
    const std::int64_t a = std::max(as_i64(s.start), day);
    const std::int64_t b = std::min(as_i64(s.end), day_end);
    if (a >= b) continue;
    const double x0 = width * day_fraction(a, day);
    const double x1 = width * day_fraction(b, day);
    // The width is at least kMinBarPx and never more than the timeline itself.
    double w = std::max(x1 - x0, std::min(width, kMinBarPx));
    w = std::min(w, width);
    const double room = width - w;
    // A widened bar near the right edge is shifted left to fit: width 100, x0 99.9 and w 2 give x
    // 98.
    double x = std::isnan(room) ? x0 : std::min(x0, room);
    x = std::max(x, 0.0);
    out.push_back(Bar{x, w, s.kind});
  }
  // The sort is stable, so bars of one kind keep their start order after being grouped by kind.
  std::stable_sort(out.begin(), out.end(), [](const Bar& a, const Bar& b) { return a.kind < b.kind; });
  return out;
}

std::vector<Tick> ticks(double width) {
  std::vector<Tick> out;
  if (!usable_width(width)) return out;
  const double px_per_hour = width / 24;
  int label_step = 24;
  for (int e : kHourSteps) {
    // The label step is the smallest candidate that gives at least 56 px between labels. If none
    // does, it stays 24 and only 0 and 24 are labeled. A width of 480 is 20 px per hour and picks
    // 3.
    if (e * px_per_hour >= kMinLabelGapPx) {
      label_step = e;
      break;
    }
  }
  int tick_step = label_step;
  for (int s : kHourSteps) {
    // The tick step must divide the label step so every label sits on a tick. At 20 px per hour it
    // is 1, which gives 25 ticks.
    if (label_step % s == 0 && s * px_per_hour >= kMinTickGapPx) {
      tick_step = s;
      break;
    }
  }
  // Both hour 0 and hour 24 get a tick.
  for (int h = 0; h <= 24; h += tick_step) {
    Tick t;
    if (h % label_step == 0) t.label = std::to_string(h);
    t.x = width * h / 24;
    t.hour = static_cast<std::uint8_t>(h);
    out.push_back(std::move(t));
  }
  return out;
}

std::pair<bool, std::uint64_t> snap(std::span<const Span> spans, std::uint64_t want, std::uint64_t now) {
  // Footage from the last minute is cut off, and spans that start inside it are dropped.
  const std::uint64_t cut = live_edge(now);
  std::vector<Span> playable;
  for (Span s : normalize(spans)) {
    if (s.start >= cut) continue;
    s.end = std::min(s.end, cut);
    playable.push_back(s);
  }
  // Without playable footage the caller gets false and the live edge.
  if (playable.empty()) return {false, cut};
  for (const Span& s : playable)
    if (s.start <= want && want < s.end) return {true, want};
  // A wanted time at or past the live edge goes to the last second of the span that ends there, if
  // one does.
  if (want >= cut) {
    // cut > 0 here: some span starts below it.
    for (const Span& s : playable)
      if (s.end == cut) return {true, cut - 1};
  }
  std::optional<std::uint64_t> next;
  const Span* prev = nullptr;
  for (const Span& s : playable) {
    // next is the earliest start after want. prev is the span ending at or before want with the
    // latest end, with ties going to the later start.
    if (s.start > want && (!next || s.start < *next)) next = s.start;
    if (s.end <= want && (!prev || std::tie(s.end, s.start) >= std::tie(prev->end, prev->start))) prev = &s;
  }
  // The next footage wins if it is within 10 minutes, if nothing lies behind, or if it is no
  // farther away than the end of prev. With want 1000, prev [100,900) and next 2000, prev is
  // closer and the result is 870.
  if (next && (*next - want <= kJumpAheadSecs || !prev || want - prev->end >= *next - want)) return {true, *next};
  // Every span holds want, starts after it or ends before it: prev exists.
  return {true, std::max(prev->start, sub_u64(prev->end, kTailSecs))};
}

Playhead advance(std::uint64_t pos, double dt, std::span<const Span> spans) {
  // Only whole seconds count: a dt of 7.8 advances 7.
  const std::uint64_t step = number::saturate_u64(std::floor(dt));
  const std::uint64_t next = add_u64(pos, step);
  for (const auto& [start, end] : runs(spans)) {
    // Inside a run, the head stops at the run's end and reports that it got there: pos 95 with dt
    // 7.8 in [0,100) gives 100, true. Outside every run it moves freely and never reports an end.
    if (start <= pos && pos < end) return Playhead{std::min(next, end), next >= end};
  }
  return Playhead{next, false};
}

std::vector<Day> days_with_footage(std::span<const Span> spans, std::int32_t tz, std::uint64_t now) {
  const std::int64_t today = day_of(now, tz);
  const std::uint64_t cut = live_edge(now);
  // Newest first; only the newest kMaxDays are ever kept.
  std::set<std::int64_t, std::greater<>> days;
  for (const Span& s : spans) {
    // Footage is clipped to the live edge first, so a span lying wholly inside the last minute
    // adds no day.
    const std::uint64_t e = std::min(s.end, cut);
    if (s.start >= e) continue;
    const std::int64_t first = day_of(s.start, tz);
    // Days are walked from the span's last second back to its first, newest first, with at most
    // kMaxDays per span.
    std::int64_t d = day_of(e - 1, tz);
    for (std::size_t n = 0; n < kMaxDays && d >= first; ++n) {
      if (days.size() == kMaxDays && d < *days.rbegin()) break;  // older than every day kept
      days.insert(d);
      // Inserting one past the cap drops the oldest day, so the set keeps only the newest
      // kMaxDays.
      if (days.size() > kMaxDays) days.erase(std::prev(days.end()));
      // Stops before sub_sat would pin at the minimum and repeat the same day.
      if (d == std::numeric_limits<std::int64_t>::min()) break;
      d = civil::sub_sat(d, kSecondsPerDay);
    }
  }
  const std::int64_t yesterday = civil::sub_sat(today, kSecondsPerDay);
  std::vector<Day> out;
  out.reserve(days.size());
  for (const std::int64_t d : days) {
    // Today and yesterday get words; any other day gets its date.
    std::string label = d == today ? "Hôm nay" : d == yesterday ? "Hôm qua" : date_label(d, tz);
    out.push_back(Day{std::move(label), d});
  }
  return out;
}

std::vector<EventRow> events_of_day(std::span<const Span> spans, std::int64_t day, std::int32_t tz) {
  // Any time within the day is accepted; it is reduced to that day's local midnight.
  const std::int64_t d = day_start(day, tz);
  const std::vector<Span> merged = normalize(spans);
  std::vector<EventRow> out;
  // Walking the merged spans backwards lists events newest first.
  for (auto it = merged.rbegin(); it != merged.rend(); ++it) {
    // An event that crosses midnight is listed only under the day it started.
    if (it->kind != Kind::Event || day_of(it->start, tz) != d) continue;
    // normalize keeps only spans with start < end, so the length never wraps.
    out.push_back(EventRow{position_label(it->start, tz), duration_label(it->end - it->start), it->start, it->end});
  }
  return out;
}

std::string date_label(std::int64_t day, std::int32_t tz) {
  return civil::day_month_text(local_date(day, tz));
}

std::string full_date_label(std::uint64_t t, std::int32_t tz) {
  return civil::day_month_year_text(local_date(as_i64(t), tz));
}

std::string clock_label(std::uint64_t t, std::int32_t tz) {
  return civil::clock_seconds_text(civil::local_second_of_day(as_i64(t), offset(tz)));
}

std::string position_label(std::uint64_t t, std::int32_t tz) {
  return civil::clock_text(civil::local_second_of_day(as_i64(t), offset(tz)));
}

// Seconds only under a minute; past it, whole minutes and hours, the
// seconds cut off.
std::string duration_label(std::uint64_t secs) {
  if (secs < 60) return fmt::count_text(secs, fmt::TimeUnit::Second);
  // 3725 seconds, for example, is passed on as 62 minutes.
  return fmt::hours_minutes(secs / 60);
}

}  // namespace halmo_client::rec
