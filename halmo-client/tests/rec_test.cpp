/*
 * Tests the recording-timeline helpers in rec. They cover merging spans, joining spans into runs,
 * mapping times to local days and strip pixels, building bars and hour ticks, snapping and
 * advancing a playhead, listing footage days and event rows, and formatting labels. Most tests run
 * a table of cases through one function with EXPECT_EQ and print the input when a case fails.
 * Times are built from kDay, a local midnight at UTC+7 (kTz, 420 minutes), using at(), so each
 * value reads as seconds into that day.
 */
#include "halmo_client/rec.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace rec = halmo_client::rec;
using rec::Bar;
using rec::Kind;
using rec::Span;

// One-letter kinds keep each case row on one line; show() prints them back as ",C)" and ",E)".
constexpr Kind C = Kind::Continuous;
constexpr Kind E = Kind::Event;
// Extreme values fed to the functions to check that they saturate or clamp instead of wrapping or
// producing garbage.
constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// 2026-03-05 00:00 at UTC+7 (420 minutes), a Thursday.
constexpr std::int64_t kDay = 1772643600;
constexpr std::int32_t kTz = 420;
// Negative offsets reach before kDay. For example, at(-5) is five seconds before that local
// midnight.
constexpr std::uint64_t at(std::int64_t secs_into_day) { return static_cast<std::uint64_t>(kDay + secs_into_day); }

// Prints spans as "(start,end,K)" so span lists are compared as strings, and a mismatch shows
// readable values.
std::string show(const std::vector<Span>& spans) {
  std::string out;
  for (const Span& s : spans)
    out += "(" + std::to_string(s.start) + "," + std::to_string(s.end) + (s.kind == E ? ",E)" : ",C)");
  return out;
}

// Two spans of the same kind merge when the next one starts at most 5 s after the earlier one
// ends: 205 − 200 = 5 merges, 206 − 200 = 6 does not. A contained span keeps the later end, the
// result is ordered by start, and the case near kU64Max shows that the 5 s allowance does not
// overflow at the top of the range.
TEST(RecNormalize, MergesSameKindWithinFiveSecondsOnly) {
  struct Case {
    std::vector<Span> in;
    std::vector<Span> out;
  };
  const Case cases[] = {
      {{{100, 200, E}, {204, 300, E}}, {{100, 300, E}}},
      {{{100, 200, E}, {205, 300, E}}, {{100, 300, E}}},  // exactly 5 s apart
      {{{100, 200, E}, {206, 300, E}}, {{100, 200, E}, {206, 300, E}}},
      {{{100, 300, E}, {150, 200, E}}, {{100, 300, E}}},                 // inside keeps the longer end
      {{{100, 200, C}, {150, 300, E}}, {{100, 200, C}, {150, 300, E}}},  // kinds never merge
      {{{300, 400, C}, {100, 200, E}, {100, 150, C}}, {{100, 150, C}, {100, 200, E}, {300, 400, C}}},
      {{{5, 5, C}, {9, 3, E}}, {}},  // empty and reversed spans go
      {{{kU64Max - 10, kU64Max, E}, {kU64Max - 3, kU64Max, E}}, {{kU64Max - 10, kU64Max, E}}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(show(rec::normalize(c.in)), show(c.out)) << show(c.in);
}

// Runs ignore kind, bridge the 3 s gap between 200 and 203 into one run {100, 250}, keep the 50 s
// gap before 300, drop the empty {70, 70}, and come back ordered by start.
TEST(RecRuns, BridgesKindsAndShortGaps) {
  const std::vector<Span> spans = {{100, 200, C}, {203, 250, E}, {300, 400, E}, {50, 60, C}, {70, 70, C}};
  EXPECT_EQ(rec::runs(spans), (std::vector<rec::Run>{{50, 60}, {100, 250}, {300, 400}}));
}

// day_of returns the UTC second at which the local day holding t began. For {0, 420}, the local
// time is 07:00, so that day began 7 h earlier at −25200. For {0, −60}, the local time is 23:00 on
// the previous day, which began at −86400 + 3600 = −82800. The kU64Max case is held to the int64
// maximum, floored to a whole day.
TEST(RecDay, LocalDaysUnderClampedOffsets) {
  struct Case {
    std::uint64_t t;
    std::int32_t tz;
    std::int64_t day;
  };
  const Case cases[] = {
      {at(0), kTz, kDay},
      {at(86399), kTz, kDay},
      {at(86400), kTz, kDay + 86400},
      {at(-1), kTz, kDay - 86400},
      {0, 0, 0},
      {0, 420, -25200},  // 1970-01-01 07:00 local: the day began at -7 h
      {0, -60, -82800},
      {0, 2000, 0},  // held to +1440: local 1970-01-02 00:00 began at 0
      {0, 1440, 0},
      {100, -2000, 0},  // held to -1440
      {kU64Max, 0, std::numeric_limits<std::int64_t>::max() / 86400 * 86400},
  };
  for (const auto& c : cases) EXPECT_EQ(rec::day_of(c.t, c.tz), c.day) << c.t << " " << c.tz;

  // day_bounds takes any signed time inside a day and returns that local day's start and end as
  // unsigned seconds, held at 0. At UTC+7 the day holding 0 runs from −25200 to −25200 + 86400 =
  // 61200, so the result is {0, 61200}.
  EXPECT_EQ(rec::day_bounds(static_cast<std::int64_t>(at(5000)), kTz),
            (std::pair<std::uint64_t, std::uint64_t>{at(0), at(86400)}));
  EXPECT_EQ(rec::day_bounds(0, 420), (std::pair<std::uint64_t, std::uint64_t>{0, 61200}));  // before 1970 held at 0
  EXPECT_EQ(rec::day_bounds(-200000, 0), (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
}

// x_of scales seconds into the day onto the strip and clamps the result to [0, width]. For
// example, 43200 / 86400 × 240 = 120. A width that is zero, negative or not finite gives 0.
TEST(RecStrip, PixelsAndSecondsBothWays) {
  struct XCase {
    std::uint64_t t;
    double width;
    double x;
  };
  const XCase xs[] = {
      {at(0), 240, 0}, {at(43200), 240, 120}, {at(86400), 240, 240}, {at(90000), 240, 240}, {at(-5), 240, 0},
      {0, 240, 0},     {at(43200), 0, 0},     {at(43200), -5, 0},    {at(43200), kInf, 0},  {at(43200), kNaN, 0},
  };
  for (const auto& c : xs) EXPECT_EQ(rec::x_of(c.t, kDay, c.width), c.x) << c.t - at(0) << " " << c.width;

  struct TCase {
    double x;
    std::int64_t day;
    double width;
    std::uint64_t t;
  };
  // ts_of is the reverse mapping. It rounds to the nearest second and is held between the day's
  // first and last second, so x = 1.4 on an 86400 px strip gives at(1). A NaN x or a zero or NaN
  // width gives the day start.
  const TCase ts[] = {
      {120, kDay, 240, at(43200)},
      {240, kDay, 240, at(86399)},  // the strip's right edge is the day's last second
      {-3, kDay, 240, at(0)},
      {kInf, kDay, 240, at(86399)},
      {kNaN, kDay, 240, at(0)},
      {120, kDay, 0, at(0)},
      {120, kDay, kNaN, at(0)},
      {1.4, kDay, 86400, at(1)},  // to the nearest second
      {1.6, kDay, 86400, at(2)},
      {1.0, -86400, 86400, 0},  // before 1970 reads as 0
  };
  for (const auto& c : ts) EXPECT_EQ(rec::ts_of(c.x, c.day, c.width), c.t) << c.x << " " << c.width;
}

// A bar is its span clipped to the day and scaled like x_of, at least 2 px wide, and moved left so
// it ends inside the strip. For example, at(86399) on a 300 px strip scales to about 299.997 and
// becomes x = 298 with width 2. On a strip narrower than 2 px the bar covers the whole strip.
// Continuous bars come first, in time order, then event bars.
TEST(RecBars, WidthsPositionsAndOrder) {
  struct Case {
    std::vector<Span> spans;
    double width;
    std::vector<Bar> bars;
  };
  const Case cases[] = {
      {{{at(0), at(43200), C}}, 0, {}},
      {{{at(0), at(43200), C}}, -10, {}},
      {{{at(0), at(43200), C}}, kInf, {}},
      {{{at(0), at(43200), C}}, kNaN, {}},
      {{{at(100), at(100), C}}, 300, {}},                            // empty span
      {{{at(-100), at(0), C}, {at(86400), at(90000), E}}, 300, {}},  // outside the day
      {{{at(0), at(43200), C}}, 300, {{0, 150, C}}},
      {{{at(-3600), at(21600), C}}, 240, {{0, 60, C}}},   // clipped at the day's start
      {{{at(43200), at(43201), E}}, 300, {{150, 2, E}}},  // one second: 2 px
      {{{at(43200), at(43201), E}}, 1.5, {{0, 1.5, E}}},  // narrower than 2 px: the whole strip
      {{{at(86399), at(86400), E}}, 300, {{298, 2, E}}},  // pushed left to stay inside
      {{{at(21600), at(43200), E}, {at(0), at(86400), C}},
       240,
       {{0, 240, C}, {60, 60, E}}},  // continuous first, events drawn on top
      {{{at(64800), at(86400), C}, {at(0), at(21600), E}, {at(0), at(21600), C}},
       240,
       {{0, 60, C}, {180, 60, C}, {0, 60, E}}},
  };
  for (const auto& c : cases) EXPECT_EQ(rec::bars(c.spans, kDay, c.width), c.bars) << show(c.spans) << " " << c.width;
}

// Converts the ticks to (hour, label) pairs, with "-" standing for a tick that has no label.
// Narrow strips get sparser ticks and labels. At 24 px there is a tick every 6 h, labelled only at
// both ends. At 240 px every hour gets a tick and every sixth hour a label. At 1440 px every hour
// is labelled.
TEST(RecTicks, StepsFollowTheWidth) {
  auto hours = [](double width) {
    std::vector<std::pair<int, std::string>> out;
    for (const auto& t : rec::ticks(width)) out.emplace_back(t.hour, t.label.value_or("-"));
    return out;
  };
  using H = std::vector<std::pair<int, std::string>>;
  EXPECT_EQ(hours(24), (H{{0, "0"}, {6, "-"}, {12, "-"}, {18, "-"}, {24, "24"}}));
  EXPECT_EQ(hours(240).size(), 25u);  // every hour ticked
  EXPECT_EQ(hours(240)[6], (std::pair<int, std::string>{6, "6"}));
  EXPECT_EQ(hours(240)[5], (std::pair<int, std::string>{5, "-"}));
  const auto all = hours(1440);
  ASSERT_EQ(all.size(), 25u);
  for (std::size_t h = 0; h <= 24; ++h)
    EXPECT_EQ(all[h], (std::pair<int, std::string>{static_cast<int>(h), std::to_string(h)}));
  EXPECT_EQ(hours(2), (H{{0, "0"}, {24, "24"}}));  // too narrow for any inner mark
  EXPECT_TRUE(hours(0).empty());
  EXPECT_TRUE(hours(kNaN).empty());
  EXPECT_TRUE(hours(kInf).empty());
  // Tick x is hour × width / 24, so hour 6 on a 24 px strip sits at x = 6.
  const auto t = rec::ticks(24);
  EXPECT_EQ(t[1].x, 6);
  EXPECT_EQ(t[4].x, 24);
}

// snap returns whether a playable position exists, and that position. The minute before now cannot
// be played, so the latest position is now − 61 (939 when now is 1000). With nothing playable, the
// result is false with now − 60, held at 0 (a now of 30 gives 0). In a gap, the nearer side wins
// and a tie goes forward. For want 1050: the span behind ends 50 s away and the next span starts
// 650 s away, so the result is the last 30 s of the span behind, 1000 − 30 = 970.
TEST(RecSnap, PlayablePositionNearestTheWantedTime) {
  struct Case {
    std::vector<Span> spans;
    std::uint64_t want;
    std::uint64_t now;
    bool ok;
    std::uint64_t at;
  };
  const std::uint64_t later = 1000000;
  const Case cases[] = {
      {{{0, 5000, C}}, 2000, 1000, true, 939},  // past the live edge: its last second
      {{{0, 5000, C}}, 500, 1000, true, 500},
      {{{0, 5000, C}}, 940, 1000, true, 939},
      {{{950, 5000, C}}, 500, 1000, false, 940},  // starts inside the last minute
      {{}, 500, 30, false, 0},
      {{{0, 1000, C}, {2000, 3000, E}}, 1500, later, true, 2000},  // gap ahead 500 ≤ 600
      {{{0, 1000, C}, {1700, 3000, E}}, 1050, later, true, 970},   // nearer behind: its last 30 s
      {{{0, 1000, C}, {2400, 3000, E}}, 1700, later, true, 2400},  // a tie goes forward
      {{{0, 1000, C}, {2400, 3000, E}}, 1699, later, true, 970},
      {{{990, 1000, C}, {2000, 3000, E}}, 1100, later, true, 990},  // shorter than 30 s: from its start
      {{{2000, 3000, C}}, 0, later, true, 2000},                    // nothing behind
      {{{0, 1000, C}}, 5000, later, true, 970},                     // nothing ahead
      {{{0, 1000, C}, {0, 1000, E}}, 5000, later, true, 970},
      {{{0, 100, C}, {50, 1000, E}}, 3000, later, true, 970},  // the greatest end wins
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rec::snap(c.spans, c.want, c.now), (std::pair<bool, std::uint64_t>{c.ok, c.at}))
        << show(c.spans) << " want " << c.want << " now " << c.now;
  }
}

// The flag in the result is true when the playhead stopped at the end of the run holding pos.
// Otherwise dt is dropped to whole seconds: 2.9 adds 2, and 0.5 adds nothing. A pos equal to a
// run's end counts as outside that run. Negative and NaN dt leave pos unchanged, and a huge dt
// saturates at kU64Max.
TEST(RecAdvance, StopsAtTheEndOfItsStretch) {
  struct Case {
    std::uint64_t pos;
    double dt;
    std::vector<Span> spans;
    rec::Playhead out;
  };
  const Case cases[] = {
      {100, 2.9, {{0, 101, C}}, {101, true}},
      {100, 0.5, {{0, 101, C}}, {100, false}},
      {100, 2.9, {{0, 100, C}}, {102, false}},                // outside every run: plain seconds
      {100, 1, {{0, 101, C}, {107, 200, E}}, {101, true}},    // a 6 s gap ends the stretch
      {100, 10, {{0, 101, C}, {103, 200, E}}, {110, false}},  // a 2 s gap is bridged
      {100, -5, {{0, 200, C}}, {100, false}},
      {100, kNaN, {{0, 200, C}}, {100, false}},
      {kU64Max - 1, 1e30, {}, {kU64Max, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(rec::advance(c.pos, c.dt, c.spans), c.out) << c.pos << " " << c.dt;
}

// Lists the local days that footage touches, newest first, leaving out the last 60 s before now.
// Today and yesterday get word labels, older days a day/month label, and the list is capped at the
// newest 366 days. Span ends are exclusive, so a span ending exactly at midnight counts only for
// the day before.
TEST(RecDaysWithFootage, NewestFirstWithoutTheLastMinute) {
  using D = std::vector<rec::Day>;
  const std::uint64_t now = at(2 * 86400 + 36000);  // 2026-03-07 10:00
  // A span that began 30 s ago adds nothing.
  EXPECT_EQ(rec::days_with_footage(std::vector<Span>{{now - 30, now, E}}, kTz, now), D{});
  // Crossing midnight adds both days; yesterday and older days by date.
  EXPECT_EQ(rec::days_with_footage(std::vector<Span>{{at(86400 - 100), at(86400 + 100), C}}, kTz, now),
            (D{{"Hôm qua", kDay + 86400}, {"05/03", kDay}}));
  EXPECT_EQ(rec::days_with_footage(std::vector<Span>{{at(-5), at(-1), C}, {now - 200, now - 100, E}}, kTz, now),
            (D{{"Hôm nay", kDay + 2 * 86400}, {"04/03", kDay - 86400}}));
  // A span ending exactly at midnight belongs to the day before only.
  EXPECT_EQ(rec::days_with_footage(std::vector<Span>{{at(86000), at(86400), C}}, kTz, now), (D{{"05/03", kDay}}));
  // Unnormalised, empty and reversed spans.
  EXPECT_EQ(rec::days_with_footage(std::vector<Span>{{at(10), at(10), C}, {at(20), at(5), C}}, kTz, now), D{});
  // A year and more of footage: the newest 366 days.
  const auto many = rec::days_with_footage(std::vector<Span>{{0, now - 3600, C}}, kTz, now);
  ASSERT_EQ(many.size(), 366u);
  EXPECT_EQ(many.front().day, kDay + 2 * 86400);
  EXPECT_EQ(many.back().day, kDay + 2 * 86400 - 365 * 86400);
  // Many spans spread over years keep the newest 366 days.
  std::vector<Span> spread;
  // 800 daily spans, each starting 10 s after one of the local midnights going back from kDay. The
  // cap keeps kDay and the 365 days before it.
  for (std::int64_t d = 0; d < 800; ++d) spread.push_back({at(-d * 86400 + 10), at(-d * 86400 + 20), C});
  const auto kept = rec::days_with_footage(spread, kTz, now);
  ASSERT_EQ(kept.size(), 366u);
  EXPECT_EQ(kept.front().day, kDay);
  EXPECT_EQ(kept.back().day, kDay - 365 * 86400);
}

// Event spans are merged first, so the 2 s gap between 3650 and 3652 gives one 100 s row, labelled
// as whole minutes. Continuous spans give no rows. A span is kept only if it starts inside the
// local day that holds the given time, and rows come newest first. The second row starts at 40000
// s = 11:06:40, shown as "11:06".
TEST(RecEventsOfDay, MergedEventsOfThatDayNewestFirst) {
  const std::vector<Span> spans = {
      {at(3600), at(3650), E},   {at(3652), at(3700), E},  // merge: 01:00, 100 s
      {at(7200), at(10800), C},                            // continuous: no row
      {at(40000), at(40045), E}, {at(-100), at(50), E},    // started the day before
      {at(86400), at(86500), E},                           // the next day
  };
  const std::vector<rec::EventRow> want = {
      {"11:06", "45 giây", at(40000), at(40045)},
      {"01:00", "1 phút", at(3600), at(3700)},
  };
  EXPECT_EQ(rec::events_of_day(spans, kDay, kTz), want);
  EXPECT_EQ(rec::events_of_day(spans, kDay + 50000, kTz), want);  // any time inside the day
  // Asking for kDay − 1 selects the previous day, where only the event that started at at(−100)
  // begins.
  EXPECT_EQ(rec::events_of_day(spans, kDay - 1, kTz).size(), 1u);
}

TEST(RecLabels, ClockDateAndDurationTexts) {
  const std::uint64_t t = at(7 * 3600 + 5 * 60 + 9);
  EXPECT_EQ(rec::clock_label(t, kTz), "07:05:09");
  EXPECT_EQ(rec::position_label(t, kTz), "07:05");
  EXPECT_EQ(rec::date_label(static_cast<std::int64_t>(t), kTz), "05/03");
  EXPECT_EQ(rec::full_date_label(t, kTz), "05/03/2026");
  EXPECT_EQ(rec::clock_label(t, 0), "00:05:09");
  EXPECT_EQ(rec::full_date_label(t, 0), "05/03/2026");
  EXPECT_EQ(rec::full_date_label(at(-1), 0), "04/03/2026");
  EXPECT_EQ(rec::full_date_label(0, -60), "31/12/1969");
  // Offsets are held to ±1440 minutes, so +5000 becomes +1440 and time 0 falls exactly on a local
  // midnight.
  EXPECT_EQ(rec::clock_label(0, 5000), "00:00:00");  // +1440 at most
  EXPECT_EQ(rec::date_label(0, 5000), "02/01");
  EXPECT_EQ(rec::date_label(0, -5000), "31/12");
  EXPECT_EQ(rec::full_date_label(kU64Max, 0), "04/12/292277026596");

  struct Case {
    std::uint64_t secs;
    const char* text;
  };
  // Durations show seconds below a minute, whole minutes below an hour, and then hours plus any
  // nonzero minutes, with leftover seconds dropped (3659 gives "1 giờ"). The kU64Max case is
  // kU64Max / 3600 whole hours.
  const Case cases[] = {
      {0, "0 giây"},          {59, "59 giây"},   {60, "1 phút"},
      {3599, "59 phút"},      {3600, "1 giờ"},   {3659, "1 giờ"},
      {3660, "1 giờ 1 phút"}, {90000, "25 giờ"}, {kU64Max, "5124095576030431 giờ"},
  };
  for (const auto& c : cases) EXPECT_EQ(rec::duration_label(c.secs), c.text) << c.secs;
  EXPECT_EQ(rec::bar_class(C), "rc-cont");
  EXPECT_EQ(rec::bar_class(E), "rc-evt");
}

}  // namespace
