// What a camera's memory card holds, as the replay screen shows and plays
// it: merged recording spans, the local days that have footage, the bars and
// hour ticks of one day's strip, the event rows of a day, the playable
// position nearest to a wanted time, the advance of the playing position,
// and the clock, date and duration texts.
//
// Times are whole Unix seconds. The user's time-zone offset is in minutes
// east of UTC and is held to -1440..1440 first; an unsigned time above the
// signed 64-bit range reads as its largest value, and every day sum
// saturates. A local day starts at floor((t + off) / 86400) · 86400 − off.
// Nothing here reads a clock: the current time is an argument.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halmo_client::rec {

// Why a span was recorded. Continuous orders before Event.
enum class Kind : std::uint8_t { Continuous = 0, Event = 1 };

// The page's class of a bar of each kind: "rc-cont", "rc-evt".
std::string_view bar_class(Kind kind);

// A recorded span: [start, end) in Unix seconds.
struct Span {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  Kind kind = Kind::Continuous;
  friend bool operator==(const Span&, const Span&) = default;
};

// One bar of a day strip, in pixels from the strip's left edge.
struct Bar {
  double x = 0;
  double w = 0;
  Kind kind = Kind::Continuous;
  friend bool operator==(const Bar&, const Bar&) = default;
};

// One hour mark of a whole-day strip.
struct Tick {
  std::optional<std::string> label;  // "0", "6", ... on labelled marks only
  double x = 0;
  std::uint8_t hour = 0;  // 0..24
  friend bool operator==(const Tick&, const Tick&) = default;
};

// A local day that has footage.
struct Day {
  std::string label;     // "Hôm nay", "Hôm qua" or the date_label
  std::int64_t day = 0;  // the local midnight that starts it
  friend bool operator==(const Day&, const Day&) = default;
};

// One event recording of a day.
struct EventRow {
  std::string clock;   // position_label of start
  std::string length;  // duration_label of end − start
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  friend bool operator==(const EventRow&, const EventRow&) = default;
};

// Where playback stands after an advance.
struct Playhead {
  std::uint64_t at = 0;
  bool ended = false;  // reached the end of the stretch it was playing in
  friend bool operator==(const Playhead&, const Playhead&) = default;
};

// A stretch of playable footage, [start, end).
using Run = std::pair<std::uint64_t, std::uint64_t>;

// Spans of the same kind that overlap, touch or lie at most 5 s apart become
// one; empty and reversed spans are dropped. A continuous span never merges
// with an event span. Sorted by (start, kind, end).
std::vector<Span> normalize(std::span<const Span> spans);

// The stretches of footage whatever their kind, gaps of up to 5 s bridged,
// in time order.
std::vector<Run> runs(std::span<const Span> spans);

// The local midnight that starts the day of t.
std::int64_t day_of(std::uint64_t t, std::int32_t tz);

// The bounds of the local day that contains t, each held at 0 and above.
std::pair<std::uint64_t, std::uint64_t> day_bounds(std::int64_t t, std::int32_t tz);

// t's position on a strip of `width` pixels showing the day that starts at
// `day`, held to the strip; 0 unless the width is finite and above 0.
double x_of(std::uint64_t t, std::int64_t day, double width);

// The second of the day under pixel x, rounded to the nearest second and
// held to the day; `day` itself when the width is not finite and above 0 or
// x is NaN. A time before 1970 reads as 0.
std::uint64_t ts_of(double x, std::int64_t day, double width);

// The bars of the day that starts at `day` on a strip `width` pixels wide:
// at least 2 px wide (the whole strip when narrower), kept inside the strip,
// continuous bars first and event bars after them so that they draw on top.
// Nothing unless the width is finite and above 0.
std::vector<Bar> bars(std::span<const Span> spans, std::int64_t day, double width);

// The hour marks of a whole-day strip: labels at least 56 px apart, marks at
// least 6 px apart, both on whole divisions of the day.
std::vector<Tick> ticks(double width);

// Where playback can start for a wanted time. The last minute before `now`
// is not playable yet. A wanted time inside footage plays as it is; past
// the end of the footage it plays from the last playable second; in a gap,
// footage ahead within ten minutes wins, otherwise the nearer side (a tie
// goes forward), and footage behind plays its last 30 s. False, with the
// live edge, when there is nothing to play.
std::pair<bool, std::uint64_t> snap(std::span<const Span> spans, std::uint64_t want, std::uint64_t now);

// The playing position after dt seconds (whole seconds only; negative or NaN
// counts as none), stopping at the end of the stretch it plays in.
Playhead advance(std::uint64_t pos, double dt, std::span<const Span> spans);

// The local days that have playable footage (the last minute before `now`
// excluded), newest first, at most 366, labelled "Hôm nay", "Hôm qua" or by
// date.
std::vector<Day> days_with_footage(std::span<const Span> spans, std::int32_t tz, std::uint64_t now);

// The event spans (merged) that start on the local day containing `day`,
// newest first.
std::vector<EventRow> events_of_day(std::span<const Span> spans, std::int64_t day, std::int32_t tz);

// "05/03": day of the month and month.
std::string date_label(std::int64_t day, std::int32_t tz);
// "05/03/2026".
std::string full_date_label(std::uint64_t t, std::int32_t tz);
// "07:05:09".
std::string clock_label(std::uint64_t t, std::int32_t tz);
// "07:05".
std::string position_label(std::uint64_t t, std::int32_t tz);
// "59 giây", "1 phút", "1 giờ", "1 giờ 1 phút": whole units, cut down.
std::string duration_label(std::uint64_t secs);

}  // namespace halmo_client::rec
