/*
 * Checks the vertical timeline maths, where a View pairs a zoom level with a focus time drawn at
 * the needle, 30 % down the axis. window, y_of and ts_at map between times and pixels; pan, bars,
 * vticks and layout_cards build on that mapping, and vticks and pan also hold positions to the
 * local day. time_in_day, bubble and hour_groups convert between instants and local clock text
 * using a minute offset. playing, segment_at, seek_in, progress and day_step choose playback
 * positions, while VGesture and VPinch turn touch input into view changes or zoom steps.
 */
#include "halmo_client/vline.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

namespace vline = halmo_client::vline;
namespace tline = halmo_client::tline;
namespace rec = halmo_client::rec;
using tline::View;
using vline::Item;
using vline::VStep;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Largest timestamp, used to check that conversions near it do not wrap.
constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();
constexpr auto C = rec::Kind::Continuous;
constexpr auto E = rec::Kind::Event;

// 2026-03-05 00:00 at UTC+7 (420 minutes).
constexpr std::int64_t kDay = 1772643600;
constexpr std::int32_t kTz = 420;
// at gives an unsigned timestamp and sat a signed one, both counted from local midnight of kDay.
constexpr std::uint64_t at(std::int64_t secs_into_day) { return static_cast<std::uint64_t>(kDay + secs_into_day); }
constexpr std::int64_t sat(std::int64_t secs_into_day) { return kDay + secs_into_day; }
constexpr std::uint64_t hm(std::int64_t h, std::int64_t m) { return at(h * 3600 + m * 60); }
constexpr std::uint64_t kNoon = hm(12, 0);

// Prints a View as {zoom,focus} for failure messages.
std::string show(const View& v) { return "{" + std::to_string(v.zoom) + "," + std::to_string(v.focus) + "}"; }

// Window lengths by zoom level: 0 is 86400 s, 1 is 21600 s, 2 is 3600 s, 3 is 600 s, and level 7
// behaves like 3. For example, at zoom 1 the window reaches 0.3 × 21600 = 6480 s above noon and
// 15120 s below it. A focus outside the day, such as 90000 or −5, is moved to its edge before the
// window is built.
TEST(VlineWindow, SeventyPercentBelowTheNeedleThirtyAbove) {
  using W = std::pair<std::int64_t, std::int64_t>;
  struct Case {
    View view;
    W window;
  };
  const Case cases[] = {
      {{2, kNoon}, {sat(11 * 3600 + 18 * 60), sat(12 * 3600 + 18 * 60)}},  // 11:18 to 12:18
      {{0, kNoon}, {sat(43200 - 86400 + 25920), sat(43200 + 25920)}},
      {{1, kNoon}, {sat(43200 - 21600 + 6480), sat(43200 + 6480)}},
      {{3, kNoon}, {sat(43200 - 420), sat(43200 + 180)}},
      {{7, kNoon}, {sat(43200 - 420), sat(43200 + 180)}},
      {{2, at(90000)}, {sat(86400 - 2520), sat(86400 + 1080)}},  // held to the day, its end included
      {{2, at(-5)}, {sat(-2520), sat(1080)}},
  };
  // The day is given as an instant 5 s after local midnight, yet the windows still clamp to
  // midnight itself, so window works from the local day that contains that instant.
  for (const auto& c : cases) EXPECT_EQ(vline::window(c.view, kDay + 5, kTz), c.window) << show(c.view);

  // The needle sits 18 minutes below the top of that hour: 30 % down.
  const View hour{2, kNoon};
  // y is the time below the window's top as a share of its length: 12:18 minus 12:00 is 1080 s,
  // and 1080/3600 × 1000 = 300. A zero or NaN height gives 0.
  EXPECT_DOUBLE_EQ(vline::y_of(kNoon, hour, 1000), 300);
  EXPECT_DOUBLE_EQ(vline::y_of(hm(12, 18), hour, 1000), 0);
  EXPECT_DOUBLE_EQ(vline::y_of(hm(11, 18), hour, 1000), 1000);
  EXPECT_DOUBLE_EQ(vline::y_of(kNoon, hour, 0), 0);
  EXPECT_DOUBLE_EQ(vline::y_of(kNoon, hour, kNaN), 0);
  // At the largest timestamp the needle still lands at 30 % of 100 px, with no wrap-around.
  EXPECT_DOUBLE_EQ(vline::y_of(kU64Max, {3, kU64Max}, 100), 30);
}

// ts_at inverts y_of and rounds the absolute time half away from zero: 359 px is noon + 0.5 s,
// which becomes noon + 1, and 361 px is noon − 0.5 s, which becomes noon. A non-finite y or a zero
// height gives the focus back. Huge offsets are held between 0 and 9·10¹⁸.
TEST(VlineTsAt, TimeAtAPixel) {
  struct Case {
    View view;
    double y;
    double height;
    std::uint64_t t;
  };
  const Case cases[] = {
      {{2, kNoon}, 300, 1000, kNoon},
      {{2, kNoon}, 0, 1000, hm(12, 18)},
      {{2, kNoon}, 1000, 1000, hm(11, 18)},
      {{2, kNoon}, -10000, 1000, kNoon + 37080},  // not held to the day
      {{3, kNoon}, 359, 1200, kNoon + 1},         // half a second later rounds up
      {{3, kNoon}, 361, 1200, kNoon},             // half a second earlier rounds away from zero too
      {{2, kNoon}, kNaN, 1000, kNoon},
      {{2, kNoon}, kInf, 1000, kNoon},
      {{2, kNoon}, 300, 0, kNoon},
      {{2, kNoon}, 1e300, 1000, 0},
      {{2, kNoon}, -1e300, 1000, 9'000'000'000'000'000},
  };
  for (const auto& c : cases) EXPECT_EQ(vline::ts_at(c.y, c.view, c.height), c.t) << show(c.view) << " y " << c.y;
}

// Results depend only on y relative to the height, so even the largest double as a height maps to
// the same ten-minute axis.
TEST(VlineTsAt, AxesNearTheLargestDoubleKeepTheirTimes) {
  // Ten minutes on the axis whatever its height: the top is 3 minutes
  // after the needle, the bottom 7 before it, one height's drag 10 later.
  for (const double height : {1000.0, 1e300, 1e308, std::numeric_limits<double>::max()}) {
    EXPECT_EQ(vline::ts_at(0, {3, kNoon}, height), kNoon + 180) << height;
    EXPECT_EQ(vline::ts_at(height, {3, kNoon}, height), kNoon - 420) << height;
    const View down = vline::pan({3, kNoon}, kDay, kTz, height, height);
    EXPECT_EQ(down, (View{3, kNoon + 600})) << height << " got " << show(down);
  }
}

// A downward drag of 100 px over 3.6 s/px moves the focus 360 s later. Finite drags clamp the
// focus into [00:00, 24:00] of the day, even a zero drag from 90000. NaN or infinite dy, or a
// negative height, return the view exactly as given, without clamping.
TEST(VlinePan, DownwardsIsLaterAndTheFocusStaysInTheDay) {
  struct Case {
    View view;
    double dy;
    double height;
    View to;
  };
  const Case cases[] = {
      {{2, kNoon}, 100, 1000, {2, kNoon + 360}},
      {{2, kNoon}, -100, 1000, {2, kNoon - 360}},
      {{3, kNoon}, 7, 1200, {3, kNoon + 4}},  // 3.5 s rounds away from zero
      {{2, kNoon}, 1e9, 1000, {2, at(86400)}},  // the midnight ending the day is inside
      {{2, kNoon}, -1e9, 1000, {2, at(0)}},
      {{2, kNoon}, 1e308, 1e-300, {2, at(86400)}},
      {{7, at(90000)}, 0, 1000, {7, at(86400)}},
      {{2, kNoon}, kNaN, 1000, {2, kNoon}},
      {{2, kNoon}, kInf, 1000, {2, kNoon}},
      {{2, kNoon}, 100, -5, {2, kNoon}},
      {{2, at(90000)}, kNaN, 1000, {2, at(90000)}},  // unchanged means unchanged
  };
  for (const auto& c : cases) {
    const View got = vline::pan(c.view, kDay, kTz, c.dy, c.height);
    EXPECT_EQ(got, c.to) << show(c.view) << " dy " << c.dy << " got " << show(got);
  }
}

// A span runs from its later end (the upper y) to its earlier end. A span that only touches the
// window's top or bottom edge draws nothing. A sub-2 px bar grows to 2 px around its middle and is
// shifted to stay within [0, height]. In the last case the 3 s gap between the two events (about
// 0.83 px) is closed into a single bar from 100 to 300, and the continuous bar is listed first.
TEST(VlineBars, ClippedAtLeastTwoPixelsAndKeptOnTheAxis) {
  const View hour{2, kNoon};  // 11:18 to 12:18 on 1000 px: 3.6 s per px
  struct Case {
    const char* what;
    std::vector<rec::Span> spans;
    std::vector<vline::VBar> bars;
  };
  const Case cases[] = {
      {"ten minutes before the needle", {{kNoon - 600, kNoon, C}}, {{300, 300 + 1000.0 / 6, C}}},
      {"clipped to the window", {{kNoon - 5000, kNoon + 5000, E}}, {{0, 1000, E}}},
      {"a second grows to 2 px around its middle",
       {{kNoon, kNoon + 1, E}},
       {{300 - 1000.0 / 7200 - 1, 300 - 1000.0 / 7200 + 1, E}}},
      {"at the top it starts at 0", {{hm(12, 18) - 1, hm(12, 18), E}}, {{0, 2, E}}},
      {"at the bottom it ends at the height", {{hm(11, 18), hm(11, 18) + 1, E}}, {{998, 1000, E}}},
      {"outside the window", {{hm(12, 18), hm(13, 0), E}, {hm(10, 0), hm(11, 18), C}}, {}},
      {"continuous first, merged",
       {{kNoon, kNoon + 360, E}, {kNoon + 363, kNoon + 720, E}, {kNoon - 720, kNoon - 360, C}},
       {{400, 500, C}, {100, 300, E}}},
  };
  for (const auto& c : cases) {
    const auto got = vline::bars(c.spans, hour, 1000);
    ASSERT_EQ(got.size(), c.bars.size()) << c.what;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].top, c.bars[i].top, 1e-9) << c.what;
      EXPECT_NEAR(got[i].bottom, c.bars[i].bottom, 1e-9) << c.what;
      EXPECT_EQ(got[i].kind, c.bars[i].kind) << c.what;
    }
  }
  // A zero height yields no bars.
  EXPECT_TRUE(vline::bars(std::vector<rec::Span>{{kNoon, kNoon + 60, E}}, hour, 0).empty());
  // The window follows the focus as it is, even outside the shown day.
  const auto late = vline::bars(std::vector<rec::Span>{{at(90000), at(90060), E}}, View{2, at(90000)}, 1000);
  ASSERT_EQ(late.size(), 1u);
  EXPECT_NEAR(late[0].top, 300 - 60 / 3.6, 1e-9);
}

// Prints ticks as label@y, with "-" for an unlabelled mark.
std::string show(const std::vector<vline::VTick>& ticks) {
  std::string out;
  for (const auto& t : ticks) out += (t.label ? *t.label : "-") + "@" + std::to_string(t.y) + " ";
  return out;
}

// At 3600 px each second is one pixel, so a mark m minutes after noon sits at y 1080 − 60m.
TEST(VlineTicks, LocalClockMarksInsideTheDayTopToBottom) {
  // 11:18 to 12:18: marks every five minutes from 12:15 down to 11:20,
  // labelled every ten; 3600 px so that a second is a pixel.
  std::vector<vline::VTick> hour;
  for (int m = 15; m >= -40; m -= 5) {
    std::optional<std::string> label;
    // Builds the expected label: a negative m reads as 11:(60+m), so −40 gives 11:20.
    if (m % 10 == 0) label = m < 0 ? "11:" + std::to_string(60 + m) : "12:" + std::string(m == 0 ? "00" : "10");
    hour.push_back({label, 1080.0 - m * 60});
  }
  EXPECT_EQ(show(vline::vticks({2, kNoon}, kDay, 3600, kTz)), show(hour));

  // The last minutes of the day: nothing after the midnight that ends it,
  // which reads "24:00" and sits at the needle.
  const auto end = vline::vticks({3, at(86400)}, kDay, 600, kTz);
  ASSERT_EQ(end.size(), 8u);
  EXPECT_EQ(end.front().label, "24:00");
  EXPECT_DOUBLE_EQ(end.front().y, 180);
  EXPECT_EQ(end[1].label, std::nullopt);
  EXPECT_EQ(end[2].label, "23:58");
  EXPECT_EQ(end.back().label, std::nullopt);  // 23:53
  // A focus past the day is held to it first.
  EXPECT_EQ(vline::vticks({3, at(90000)}, kDay, 600, kTz).front().label, "24:00");

  // The first hours: nothing before the local midnight, which is at the bottom.
  const auto start = vline::vticks({1, at(0)}, kDay, 1000, kTz);
  ASSERT_EQ(start.size(), 4u);
  EXPECT_EQ(start.back().label, "00:00");
  EXPECT_DOUBLE_EQ(start.back().y, 300);
  EXPECT_EQ(start[2].label, std::nullopt);
  EXPECT_EQ(start[1].label, "01:00");

  // The whole day around noon: hours 00 to 19 inside the window, every second labelled.
  const auto day = vline::vticks({0, kNoon}, kDay, 1000, kTz);
  ASSERT_EQ(day.size(), 20u);
  EXPECT_EQ(day.back().label, "00:00");
  EXPECT_EQ(day.front().label, std::nullopt);  // 19:00
  EXPECT_EQ(day[1].label, "18:00");

  // A zero or infinite height gives no ticks.
  EXPECT_TRUE(vline::vticks({2, kNoon}, kDay, 0, kTz).empty());
  EXPECT_TRUE(vline::vticks({2, kNoon}, kDay, kInf, kTz).empty());
}

// Tick positions are read back through ts_at, which allows 1 s of rounding either side of the
// day's bounds.
TEST(VlineTicks, NoTickOutsideTheLocalDayWhateverTheWindow) {
  for (std::uint32_t level = 0; level <= 3; ++level) {
    for (const std::int64_t focus : {-90000, 0, 30, 43200, 86370, 86400, 200000}) {
      const View view{level, at(focus)};
      for (const auto& tick : vline::vticks(view, kDay, 777, kTz)) {
        const std::uint64_t t = vline::ts_at(tick.y, view, 777);
        EXPECT_GE(t + 1, at(0)) << level << " " << focus;
        EXPECT_LE(t, at(86400) + 1) << level << " " << focus;
      }
    }
  }
}

TEST(VlineTicks, TheOffsetIsTakenAsGiven) {
  // 25 hours east is held to 24 for the day itself, but the labels read the
  // clock 25 hours east: noon UTC shows as 13:00.
  const std::int64_t utc_day = 1772668800;  // 2026-03-05 00:00 UTC
  const auto ticks = vline::vticks({2, static_cast<std::uint64_t>(utc_day + 43200)}, utc_day, 3600, 1500);
  bool found = false;
  // y 1080 is the needle on a 3600 px hour, so the label found there is the one for the focus
  // time.
  for (const auto& t : ticks)
    if (t.y == 1080) found = t.label == std::optional<std::string>("13:00");
  EXPECT_TRUE(found) << show(ticks);
  // bubble, given the same 1500-minute offset, reads 12:00:00, the clock a whole day east, unlike
  // the tick labels.
  EXPECT_EQ(vline::bubble(static_cast<std::uint64_t>(utc_day + 43200), 1500), "12:00:00");
}

// The day view at 100 px is 864 s per px, so the three events share y 30. They are stacked from
// the latest down, each 20 px card plus a 4 px gap below the one before, while at keeps the
// event's own y.
TEST(VlineCards, CentredWhenThereIsRoomOtherwisePushedDown) {
  const View day{0, kNoon};
  // Three events one second apart: the same y on a 100 px day.
  const std::vector<Item> close = {{kNoon, kNoon + 60}, {kNoon + 1, kNoon + 60}, {kNoon + 2, kNoon + 60}};
  const auto stacked = vline::layout_cards(close, day, 100, 20, 4, 0);
  ASSERT_EQ(stacked.size(), 3u);
  EXPECT_EQ(stacked[0].index, 2u);  // the latest is highest
  EXPECT_EQ(stacked[1].index, 1u);
  EXPECT_EQ(stacked[2].index, 0u);
  EXPECT_NEAR(stacked[0].top, 30 - 10, 1e-2);
  EXPECT_DOUBLE_EQ(stacked[1].top, stacked[0].top + 24);
  EXPECT_DOUBLE_EQ(stacked[2].top, stacked[1].top + 24);
  EXPECT_DOUBLE_EQ(stacked[2].at, 30);

  const View hour{2, kNoon};  // 3.6 s per px on 1000 px
  const std::vector<Item> items = {
      {kNoon, kNoon + 5},              // y 300
      {kNoon + 360, kNoon + 365},      // y 200: room above 300
      {kNoon - 36, kNoon},             // y 310: pushed below the card at 300
      {kNoon + 360, kNoon + 400},      // y 200 again: after the first by index
      {hm(12, 18) + 108, hm(13, 0)},   // y −30: inside a 40 px margin
      {hm(12, 18) + 180, hm(13, 0)},   // y −50: outside it
      {hm(11, 18) - 108, hm(11, 18)},  // y 1030: below the axis, inside the margin
  };
  // Cards are anchored at the y of each item's start and placed top to bottom, with equal y taken
  // by index. Each card is centred on its anchor (y − 15) unless that would overlap the previous
  // card plus the 5 px gap. For example, card 3 wants 185 but card 1 ends at 215, so it goes to
  // 220. Anchors more than 40 px outside the axis are dropped (item 5), while card 4 keeps its top
  // of −45, off the axis.
  const auto cards = vline::layout_cards(items, hour, 1000, 30, 5, 40);
  const std::vector<vline::Card> want = {
      {4, -45, -30}, {1, 185, 200}, {3, 220, 200}, {0, 285, 300}, {2, 320, 310}, {6, 1015, 1030},
  };
  ASSERT_EQ(cards.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(cards[i].index, want[i].index) << i;
    EXPECT_NEAR(cards[i].top, want[i].top, 1e-9) << i;
    EXPECT_NEAR(cards[i].at, want[i].at, 1e-9) << i;
  }

  // A zero height, or a non-finite card height, gap or margin, yields no cards.
  EXPECT_TRUE(vline::layout_cards(items, hour, 0, 30, 5, 40).empty());
  EXPECT_TRUE(vline::layout_cards(items, hour, 1000, kNaN, 5, 40).empty());
  EXPECT_TRUE(vline::layout_cards(items, hour, 1000, 30, kInf, 40).empty());
  EXPECT_TRUE(vline::layout_cards(items, hour, 1000, 30, 5, kNaN).empty());
}

// Groups are keyed by local hour and calendar day, so yesterday's 07:10 forms its own "07:00"
// group. Within a group items run from the latest start; items 4 and 3 both start at 07:30, and
// the higher index comes first.
TEST(VlineHourGroups, NewestFirstByLocalHour) {
  const std::vector<Item> items = {
      {hm(7, 5), hm(7, 6)},  {hm(7, 59), hm(8, 1)},       {hm(8, 0), hm(8, 2)}, {hm(7, 30), hm(7, 31)},
      {hm(7, 30), hm(7, 35)}, {hm(7, 10) - 86400, hm(7, 11) - 86400},  // yesterday, same clock hour
  };
  const std::vector<vline::HourGroup> want = {
      {"08:00", {2}},
      {"07:00", {1, 4, 3, 0}},  // equal starts: the later in the list first
      {"07:00", {5}},
  };
  EXPECT_EQ(vline::hour_groups(items, kTz), want);

  // West of UTC the hour wraps to the evening before; the offset is not clamped.
  const std::vector<Item> utc = {{1772679600, 1772679601}};  // 2026-03-05 03:00 UTC
  // −420 minutes puts 03:00 UTC at 20:00 the evening before; 1500 minutes gives 04:00.
  EXPECT_EQ(vline::hour_groups(utc, -420), (std::vector<vline::HourGroup>{{"20:00", {0}}}));
  EXPECT_EQ(vline::hour_groups(utc, 1500), (std::vector<vline::HourGroup>{{"04:00", {0}}}));
  EXPECT_TRUE(vline::hour_groups({}, kTz).empty());
}

// Accepts HH:MM or HH:MM:SS with exactly two ASCII digits per field and surrounding whitespace
// removed; hours are 00–23 and minutes and seconds 00–59. The result is seconds added to local
// midnight of the day that contains the given instant.
TEST(VlineTimeInDay, TwoDigitFieldsOnly) {
  struct Case {
    const char* typed;
    std::optional<std::uint64_t> t;
  };
  const Case cases[] = {
      {" 07:05 ", hm(7, 5)},
      {"\t07:05\n", hm(7, 5)},
      {"23:59:59", at(86399)},
      {"00:00", at(0)},
      {"00:00:01", at(1)},
      {"7:05", std::nullopt},
      {"24:00", std::nullopt},
      {"12:60", std::nullopt},
      {"12:00:60", std::nullopt},
      {"12:00:00:00", std::nullopt},
      {"1200", std::nullopt},
      {"12", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"12:", std::nullopt},
      {":12:00", std::nullopt},
      {"12::00", std::nullopt},
      {"12 :00", std::nullopt},
      {"+1:00", std::nullopt},
      {"12:0a", std::nullopt},
      {"\xEF\xBC\x91\xEF\xBC\x92:00", std::nullopt},  // full-width digits
  };
  for (const auto& c : cases) EXPECT_EQ(vline::time_in_day(c.typed, kNoon, kTz), c.t) << c.typed;
  // Any instant of the day names it; the offset is held to a day.
  EXPECT_EQ(vline::time_in_day("01:00", kDay + 86399, kTz), hm(1, 0));
  // The 9000-minute offset acts as +24 h, which places local midnight at the given UTC midnight,
  // so the result is 01:00 on top of it.
  EXPECT_EQ(vline::time_in_day("01:00", 1772668800, 9000), 1772668800u + 3600);
  // Before 1970 the day is held at 0.
  EXPECT_EQ(vline::time_in_day("01:00", -100, 0), 3600u);
}

TEST(VlineBubble, ClockWithSeconds) {
  EXPECT_EQ(vline::bubble(at(7 * 3600 + 5 * 60 + 9), kTz), "07:05:09");
  // A −5000-minute offset gives the same clock as −1440, a whole day, so bubble holds the offset
  // to a day.
  EXPECT_EQ(vline::bubble(0, -60), "23:00:00");
  EXPECT_EQ(vline::bubble(0, -5000), "00:00:00");
  EXPECT_EQ(vline::bubble(kU64Max, 0), "15:30:07");
}

// Each item covers [start, end), so 200 is outside item 0 and the empty item 4 never plays. Of the
// items holding t, the one with the latest start wins, and on a tie the higher index: at 160,
// items 1 and 2 both start at 150, so the result is 2.
TEST(VlinePlaying, TheLatestStartHoldingTheTime) {
  const std::vector<Item> items = {{100, 200}, {150, 300}, {150, 250}, {400, 500}, {450, 450}};
  struct Case {
    std::uint64_t t;
    std::optional<std::size_t> index;
  };
  const Case cases[] = {{99, std::nullopt}, {100, 0}, {160, 2}, {200, 2}, {250, 1},
                        {350, std::nullopt}, {400, 3}, {450, 3}, {500, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(vline::playing(items, c.t), c.index) << c.t;
}

// Spans are half-open, so 1000 is in none of them. Event spans outrank continuous ones; after that
// the latest start wins, then the later span. At 550 both continuous spans hold the time, and 500
// is the later start.
TEST(VlineSegmentAt, EventsWinThenTheLatestStart) {
  const std::vector<rec::Span> spans = {{0, 1000, C}, {100, 200, E}, {150, 160, E}, {500, 600, C}, {100, 300, E}};
  struct Case {
    std::uint64_t t;
    std::optional<Item> segment;
  };
  const Case cases[] = {
      {155, Item{150, 160}}, {120, Item{100, 300}},  // equal keys: the later span
      {250, Item{100, 300}}, {400, Item{0, 1000}},  {550, Item{500, 600}},
      {1000, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(vline::segment_at(spans, c.t), c.segment) << c.t;
}

// The result is start + ⌊fraction × length⌋, held to [start, end − 1]: 0.555 × 100 = 55.5 gives
// 155. A NaN fraction, or a reversed or empty segment, gives the start.
TEST(VlineSeekIn, AlwaysInsideTheSegment) {
  struct Case {
    Item segment;
    double fraction;
    std::uint64_t t;
  };
  const Case cases[] = {
      {{100, 200}, 1, 199},       {{100, 200}, kNaN, 100},    {{100, 200}, 0.5, 150},
      {{100, 200}, 0.999, 199},   {{100, 200}, 0.555, 155},   // cut toward zero
      {{100, 200}, -1, 100},      {{100, 200}, kInf, 199},    {{100, 200}, -kInf, 100},
      {{200, 100}, 0.5, 200},     {{5, 5}, 0.5, 5},           {{0, 0}, 1, 0},
      {{0, kU64Max}, 1, kU64Max - 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(vline::seek_in(c.segment, c.fraction), c.t) << c.segment.first << "," << c.segment.second << " "
                                                          << c.fraction;
}

// The share (t − start)/(end − start) is held to [0, 1], and is 0 when the segment is empty or
// reversed.
TEST(VlineProgress, ShareOfTheSegment) {
  EXPECT_DOUBLE_EQ(vline::progress(100, 200, 150), 0.5);
  EXPECT_DOUBLE_EQ(vline::progress(100, 200, 50), 0);
  EXPECT_DOUBLE_EQ(vline::progress(100, 200, 900), 1);
  EXPECT_DOUBLE_EQ(vline::progress(100, 100, 100), 0);
  EXPECT_DOUBLE_EQ(vline::progress(200, 100, 150), 0);
}

// Only the sign of direction matters: the result is the nearest listed day strictly before or
// after current. 0, no such day, or an empty list gives nothing.
TEST(VlineDayStep, NearestListedDayEachWay) {
  const std::int64_t d1 = kDay - 2 * 86400, d2 = kDay - 86400, d3 = kDay;
  const std::vector<std::int64_t> days = {d3, d1, d2};  // any order
  struct Case {
    std::int64_t current;
    std::int8_t direction;
    std::optional<std::int64_t> day;
  };
  const Case cases[] = {
      {d2, -1, d1}, {d2, 1, d3}, {d3, 1, std::nullopt}, {d1, -1, std::nullopt}, {d2, 0, std::nullopt},
      {d2 + 5, -3, d2},  // a current day not in the list
      {d1 - 1, 7, d1},
  };
  for (const auto& c : cases) EXPECT_EQ(vline::day_step(days, c.current, c.direction), c.day) << c.current;
  EXPECT_EQ(vline::day_step({}, d2, 1), std::nullopt);
}

// ---- Gesture scripts: (event, what the page gets) ----

struct Move {
  // view is what moved should return for this y; nullopt means no change.
  double y;
  std::optional<View> view;
};
struct Release {
  VStep step;
};
struct Abort {};

// busy must hold before up and be false after up or cancel. g is taken by value, so each script
// runs on its own copy.
void run(vline::VGesture g, const std::vector<std::variant<Move, Release, Abort>>& script) {
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (const auto* m = std::get_if<Move>(&script[i])) {
      EXPECT_EQ(g.moved(m->y), m->view) << "step " << i;
    }
    if (const auto* r = std::get_if<Release>(&script[i])) {
      EXPECT_TRUE(g.busy()) << "step " << i;
      EXPECT_EQ(g.up(), r->step) << "step " << i;
      EXPECT_FALSE(g.busy()) << "step " << i;
    }
    if (std::holds_alternative<Abort>(script[i])) {
      g.cancel();
      EXPECT_FALSE(g.busy()) << "step " << i;
    }
  }
}

const View kHour{2, kNoon};

// A move of up to 6 px either way stays a tap, and NaN moves are ignored. Past 6 px it becomes a
// drag: 6.1 px × 3.6 s = 21.96 s, rounded to 22. Once dragging, even a return to the start reports
// a view. An infinite y changes nothing, and the release reports the last focus.
TEST(VlineGesture, SixPixelsIsATapMoreIsADrag) {
  run({500, kHour, kDay, 1000, kTz}, {
                                          {Move{506, std::nullopt}},
                                          {Move{494, std::nullopt}},
                                          {Move{kNaN, std::nullopt}},
                                          {Release{{VStep::Kind::Tap, 0}}},
                                          {Move{800, std::nullopt}},  // over
                                      });
  run({500, kHour, kDay, 1000, kTz}, {
                                          {Move{506.1, View{2, kNoon + 22}}},  // 21.96 s later
                                          {Move{500, View{2, kNoon}}},         // still a drag
                                          {Move{400, View{2, kNoon - 360}}},
                                          {Move{kInf, std::nullopt}},
                                          {Release{{VStep::Kind::Drag, kNoon - 360}}},
                                      });
  // Held to the day, whose closing midnight is inside.
  run({0, kHour, kDay + 100, 1000, kTz}, {
                                              {Move{1e7, View{2, at(86400)}}},
                                              {Release{{VStep::Kind::Drag, at(86400)}}},
                                          });
  vline::VGesture g(500, kHour, kDay, 1000, kTz);
  // The cancel inside run affects only the copy, so g itself is cancelled before up is checked.
  run(g, {{Abort{}}, {Move{900, std::nullopt}}});
  g.cancel();
  EXPECT_EQ(g.up(), VStep{});  // no gesture in progress
  EXPECT_EQ(g.up(), VStep{});
}

// Zoom in (+1) when the finger distance reaches 1.5 × last, and out (−1) at or below 2/3 × last
// (66 ≤ 66.67). Each step makes that distance the new reference: 150 → 224 stays, 225 steps in,
// and then 140 ≤ 150 steps out. A zero or NaN reference takes the first usable distance without
// stepping. A distance of 23 px, and NaN or infinite positions, are ignored.
TEST(VlinePinch, StepsAtOneAndAHalfAndTwoThirds) {
  struct Case {
    const char* what;
    double start;
    std::vector<std::pair<double, double>> fingers;  // b's position; a stays at (0, 0)
    std::vector<int> steps;
    double last;
  };
  const Case cases[] = {
      {"149 px keeps 100", 100, {{0, 149}}, {0}, 100},
      {"150 px zooms in and becomes the reference", 100, {{0, 150}}, {1}, 150},
      {"measured along the diagonal", 100, {{90, 120}}, {1}, 150},
      {"66 px zooms out", 100, {{0, 66}}, {-1}, 66},
      {"67 px does not", 100, {{0, 67}}, {0}, 100},
      {"23 px is too close even far below 2/3", 100, {{0, 23}}, {0}, 100},
      {"steps chain", 100, {{0, 150}, {0, 224}, {0, 225}, {0, 140}}, {1, 0, 1, -1}, 140},
      {"an unmeasured reference takes the first distance", 0, {{0, 100}, {0, 150}}, {0, 1}, 150},
      {"too close to become the reference", 0, {{0, 23}}, {0}, 0},
      {"NaN positions change nothing", 100, {{kNaN, 0}, {kInf, 0}}, {0, 0}, 100},
      {"a NaN reference is measured anew", kNaN, {{0, 100}, {0, 150}}, {0, 1}, 150},
  };
  for (const auto& c : cases) {
    vline::VPinch pinch{c.start};
    std::vector<int> got;
    for (const auto& [bx, by] : c.fingers) got.push_back(pinch.feed(0, 0, bx, by));
    EXPECT_EQ(got, c.steps) << c.what;
    EXPECT_EQ(pinch.last, c.last) << c.what;
  }
}

}  // namespace
