#include "halmo_client/tline.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

namespace tline = halmo_client::tline;
namespace rec = halmo_client::rec;
using tline::GestureOut;
using tline::View;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

// 2026-03-05 00:00 at UTC+7 (420 minutes).
constexpr std::int64_t kDay = 1772643600;
constexpr std::int32_t kTz = 420;
constexpr std::uint64_t at(std::int64_t secs_into_day) { return static_cast<std::uint64_t>(kDay + secs_into_day); }
constexpr std::uint64_t kNoon = at(43200);

std::string show(const View& v) { return "{" + std::to_string(v.zoom) + "," + std::to_string(v.focus) + "}"; }

TEST(TlineLevels, SpansAndLabelsWithDeepLevelsReadAsTheDeepest) {
  struct Case {
    std::uint32_t level;
    std::int64_t span;
    const char* label;
  };
  const Case cases[] = {
      {0, 86400, "24 giờ"}, {1, 21600, "6 giờ"}, {2, 3600, "1 giờ"}, {3, 600, "10 phút"}, {7, 600, "10 phút"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ((View{c.level, 0}.span()), c.span) << c.level;
    EXPECT_EQ(tline::scale_label(c.level), c.label) << c.level;
  }
}

TEST(TlineZoom, StepsLevelsAndPlacesTheFocusInTheDay) {
  struct Case {
    View from;
    std::int8_t step;
    std::optional<std::uint64_t> play;
    View to;
  };
  const Case cases[] = {
      {{0, 0}, 1, std::nullopt, {1, kNoon}},          // the day's noon without a play position
      {{0, 0}, 1, at(100), {1, at(100)}},             // the play position
      {{0, 0}, 1, at(-50), {1, at(0)}},               // a play position before the day is held to it
      {{0, 0}, 1, at(90000), {1, at(86399)}},         // ... after it too
      {{0, 0}, 5, std::nullopt, {3, kNoon}},          // never deeper than the deepest level
      {{0, 12345}, -1, std::nullopt, {0, 0}},         // stays the whole day
      {{0, 0}, 0, at(100), {0, 0}},
      {{1, at(7000)}, -1, at(100), {0, 0}},           // out to the whole day: focus 0
      {{2, at(7000)}, -1, at(100), {1, at(7000)}},    // other levels keep their focus
      {{1, at(7000)}, 1, at(100), {2, at(7000)}},
      {{3, at(7000)}, 1, std::nullopt, {3, at(7000)}},
      {{7, at(7000)}, 1, std::nullopt, {3, at(7000)}},  // 7 acts as 3
      {{7, at(7000)}, -1, std::nullopt, {2, at(7000)}},
      {{7, at(7000)}, -3, std::nullopt, {0, 0}},
      {{2, at(90000)}, 0, std::nullopt, {2, at(86399)}},  // a focus outside the day is held to it
      {{2, kU64Max}, 1, std::nullopt, {3, at(86399)}},
  };
  for (const auto& c : cases) {
    const View got = tline::zoom(c.from, kDay, c.step, c.play);
    EXPECT_EQ(got, c.to) << show(c.from) << " step " << int(c.step) << " got " << show(got);
  }
  // Before 1970 the noon of the day is still negative: the focus stops at 0.
  EXPECT_EQ(tline::zoom({0, 0}, -3 * 86400, 1, std::nullopt), (View{1, 0}));
}

TEST(TlineWindow, WholeDayOrTheSpanAroundTheHeldFocus) {
  using W = std::pair<std::int64_t, std::int64_t>;
  EXPECT_EQ(tline::window({0, kNoon}, kDay), (W{kDay, kDay + 86400}));
  EXPECT_EQ(tline::window({2, kNoon}, kDay), (W{kDay + 41400, kDay + 45000}));
  EXPECT_EQ(tline::window({1, at(86399)}, kDay), (W{kDay + 86399 - 10800, kDay + 86399 + 10800}));
  EXPECT_EQ(tline::window({3, at(-1000)}, kDay), (W{kDay - 300, kDay + 300}));
  EXPECT_EQ(tline::window({9, kU64Max}, kDay), (W{kDay + 86399 - 300, kDay + 86399 + 300}));
}

TEST(TlineAt, TimeUnderAPixel) {
  struct Case {
    View view;
    double x;
    double width;
    std::uint64_t t;
  };
  const Case cases[] = {
      {{0, 0}, 0, 1000, at(0)},
      {{0, 0}, 250, 1000, at(21600)},
      {{0, 0}, 1000, 1000, at(86399)},  // the last second, not the next midnight
      {{0, 0}, 5000, 1000, at(86399)},
      {{0, 0}, -5, 1000, at(0)},
      {{0, 0}, kNaN, 1000, at(0)},
      {{0, 0}, 500, 0, at(0)},
      {{2, kNoon}, 0, 1000, kNoon - 1800},
      {{2, kNoon}, 500, 1000, kNoon},
      {{2, kNoon}, 1000, 1000, kNoon + 1800},
      {{2, kNoon}, 506, 1000, kNoon + 22},  // 21.6 s
      {{2, kNoon}, kInf, 1000, kNoon + 1800},
      {{2, kNoon}, -kInf, 1000, kNoon - 1800},
      {{2, kNoon}, kNaN, 1000, kNoon - 1800},
      {{2, kNoon}, 500, -1, kNoon - 1800},
      {{2, kNoon}, 500, kInf, kNoon - 1800},
      {{3, at(86399)}, 1000, 1000, at(86699)},  // reaches into the next day
      {{3, at(-70)}, 0, 1000, at(-300)},        // focus held to the day first
  };
  for (const auto& c : cases)
    EXPECT_EQ(tline::at(c.view, kDay, c.x, c.width), c.t) << show(c.view) << " x " << c.x << " w " << c.width;
  // Never below 0.
  EXPECT_EQ(tline::at({3, 100}, 0, 0, 1000), 0u);
}

TEST(TlinePan, DragsWithinTheDay) {
  struct Case {
    View view;
    double dx;
    double width;
    View to;
  };
  const Case cases[] = {
      {{2, kNoon}, 100, 1000, {2, kNoon - 360}},  // to the right: earlier
      {{2, kNoon}, -100, 1000, {2, kNoon + 360}},
      {{3, kNoon}, 7, 1200, {3, kNoon - 3}},        // 3.5 s: the half goes away from zero
      {{3, kNoon}, -7, 1200, {3, kNoon + 4}},       // 43203.5 s into the day rounds up
      {{2, kNoon}, 1e9, 1000, {2, at(0)}},          // held to the day
      {{2, kNoon}, -1e9, 1000, {2, at(86399)}},
      {{2, kNoon}, 1e308, 1e-300, {2, at(0)}},
      {{7, at(90000)}, 0, 1000, {7, at(86399)}},  // level kept, focus held
      {{0, kNoon}, 100, 1000, {0, kNoon}},        // whole day: unchanged
      {{2, kNoon}, kInf, 1000, {2, kNoon}},
      {{2, kNoon}, kNaN, 1000, {2, kNoon}},
      {{2, kNoon}, 100, 0, {2, kNoon}},
      {{2, kNoon}, 100, kNaN, {2, kNoon}},
  };
  for (const auto& c : cases) {
    const View got = tline::pan(c.view, kDay, c.dx, c.width);
    EXPECT_EQ(got, c.to) << show(c.view) << " dx " << c.dx << " got " << show(got);
  }
  // The focus never goes below 0, even on a day before 1970.
  EXPECT_EQ(tline::pan({2, 0}, -86400, 5000, 1000), (View{2, 0}));
}

TEST(TlinePan, StripsNearTheLargestDoubleDragBySpans) {
  // A drag across the whole strip moves the focus by one span, whatever its width.
  for (const double width : {1000.0, 1e300, 1e308, std::numeric_limits<double>::max()}) {
    const View across = tline::pan({3, kNoon}, kDay, width, width);
    EXPECT_EQ(across, (View{3, kNoon - 600})) << width << " got " << show(across);
    const View half_back = tline::pan({3, kNoon}, kDay, -width / 2, width);
    EXPECT_EQ(half_back, (View{3, kNoon + 300})) << width << " got " << show(half_back);
  }
}

TEST(TlineFollow, KeepsThePlayingPositionInView) {
  struct Case {
    View view;
    std::uint64_t play;
    View to;
  };
  const Case cases[] = {
      {{2, kNoon}, at(100), {2, at(100)}},      // into view
      {{2, kNoon}, at(86399), {2, at(86399)}},  // the last second
      {{2, kNoon}, at(86400), {2, kNoon}},      // the next day
      {{2, kNoon}, at(-1), {2, kNoon}},         // the day before
      {{0, 0}, at(100), {0, 0}},                // the whole day shows it anyway
      {{2, kNoon}, kU64Max, {2, kNoon}},
  };
  for (const auto& c : cases) EXPECT_EQ(tline::follow(c.view, kDay, c.play), c.to) << c.play;

  EXPECT_TRUE(tline::play_focus(at(0), kDay));
  EXPECT_TRUE(tline::play_focus(at(86399), kDay));
  EXPECT_FALSE(tline::play_focus(at(86400), kDay));
  EXPECT_FALSE(tline::play_focus(at(-1), kDay));
  EXPECT_FALSE(tline::play_focus(std::nullopt, kDay));
  EXPECT_EQ(tline::zoom_focus(at(5), kDay, at(9)), at(5));
  EXPECT_EQ(tline::zoom_focus(at(86400), kDay, at(9)), at(9));
  EXPECT_EQ(tline::zoom_focus(std::nullopt, kDay, std::nullopt), std::nullopt);
}

TEST(TlineConversions, AnyWindow) {
  EXPECT_DOUBLE_EQ(tline::x_of(150, 100, 200, 1000), 500);
  EXPECT_DOUBLE_EQ(tline::x_of(300, 100, 200, 1000), 2000);  // not held to the strip
  EXPECT_DOUBLE_EQ(tline::x_of(0, 100, 200, 1000), -1000);
  EXPECT_DOUBLE_EQ(tline::x_of(150, 200, 200, 1000), 0);
  EXPECT_DOUBLE_EQ(tline::x_of(150, 100, 200, kNaN), 0);
  EXPECT_DOUBLE_EQ(tline::x_of(kU64Max, 0, std::numeric_limits<std::int64_t>::max(), 10), 10);

  struct Case {
    double x;
    std::int64_t lo, hi;
    double width;
    std::uint64_t t;
  };
  const Case cases[] = {
      {500, 100, 200, 1000, 150},
      {1005, 100, 200, 1000, 200},  // held to the strip
      {-1, 100, 200, 1000, 100},
      {5, 100, 200, 1000, 101},     // 0.5 s rounds away from zero
      {kNaN, 100, 200, 1000, 100},  // lo for what cannot be placed
      {500, 100, 200, 0, 100},
      {500, 200, 100, 1000, 200},
      {0, -50, 50, 1000, 0},  // never below 0
      {kNaN, -50, 50, 1000, 0},
      {750, -50, 50, 1000, 25},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tline::ts_of(c.x, c.lo, c.hi, c.width), c.t) << c.x << " [" << c.lo << "," << c.hi << "]";
}

TEST(TlineBars, ClippedWideEnoughAndInsideTheStrip) {
  using rec::Bar;
  constexpr auto C = rec::Kind::Continuous;
  constexpr auto E = rec::Kind::Event;
  struct Case {
    const char* what;
    std::vector<rec::Span> spans;
    std::int64_t lo, hi;
    double width;
    std::vector<Bar> bars;
  };
  const Case cases[] = {
      {"a one-second event on a whole day is 2 px", {{at(43200), at(43201), E}}, kDay, kDay + 86400, 1000,
       {{500, 2, E}}},
      {"a bar at the right edge moves left", {{at(86399), at(86400), E}}, kDay, kDay + 86400, 1000, {{998, 2, E}}},
      {"a strip narrower than 2 px", {{at(0), at(1), E}}, kDay, kDay + 86400, 1, {{0, 1, E}}},
      {"clipped to the window, continuous drawn first",
       {{100, 300, E}, {50, 150, C}},
       100,
       200,
       1000,
       {{0, 500, C}, {0, 1000, E}}},
      {"spans outside the window or empty go", {{10, 100, E}, {200, 300, C}, {150, 150, E}}, 100, 200, 1000, {}},
      {"spans are merged first", {{100, 150, E}, {153, 200, E}}, 100, 200, 100, {{0, 100, E}}},
      {"an empty window", {{100, 200, E}}, 200, 200, 1000, {}},
      {"an unusable width", {{100, 200, E}}, 100, 200, kInf, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(tline::bars(c.spans, c.lo, c.hi, c.width), c.bars) << c.what;
}

TEST(TlineBars, StripsNearTheLargestDoubleStayFinite) {
  using rec::Bar;
  constexpr double kMax = std::numeric_limits<double>::max();
  constexpr auto C = rec::Kind::Continuous;
  constexpr auto E = rec::Kind::Event;
  const std::vector<rec::Span> spans = {{at(0), at(86400), C}, {at(43200), at(64800), E}};
  for (const double width : {1e304, 1e308, kMax}) {
    EXPECT_EQ(tline::x_of(at(86400), kDay, kDay + 86400, width), width) << width;
    EXPECT_EQ(tline::x_of(at(43200), kDay, kDay + 86400, width), width / 2) << width;
    const auto got = tline::bars(spans, kDay, kDay + 86400, width);
    ASSERT_EQ(got.size(), 2u) << width;
    EXPECT_EQ(got[0], (Bar{0, width, C})) << width;
    EXPECT_DOUBLE_EQ(got[1].x, width / 2) << width;
    EXPECT_DOUBLE_EQ(got[1].w, width / 4) << width;
  }
}

std::string show(const std::vector<tline::Tick>& ticks) {
  std::string out;
  for (const auto& t : ticks) out += (t.label ? *t.label : "-") + "@" + std::to_string(t.x) + " ";
  return out;
}

TEST(TlineTicks, LocalClockMarksInsideTheDay) {
  // Ten minutes around the last second of the day at UTC+7: minute marks up
  // to the midnight that ends the day, every second one labelled.
  const std::vector<tline::Tick> end_of_day = {
      {std::nullopt, 1000 * 1.0 / 600}, {"23:56", 1000 * 61.0 / 600}, {std::nullopt, 1000 * 121.0 / 600},
      {"23:58", 1000 * 181.0 / 600},    {std::nullopt, 1000 * 241.0 / 600}, {"24:00", 1000 * 301.0 / 600},
  };
  EXPECT_EQ(show(tline::ticks({3, at(86399)}, kDay, 1000, kTz)), show(end_of_day));

  // The start of the day: nothing before the local midnight, which reads 00:00.
  const auto start = tline::ticks({3, at(-500)}, kDay, 600, kTz);
  ASSERT_EQ(start.size(), 6u);
  EXPECT_EQ(start.front().label, "00:00");
  EXPECT_DOUBLE_EQ(start.front().x, 300);
  EXPECT_EQ(start[2].label, "00:02");

  // One hour around noon: a mark every five minutes, labelled every ten.
  const auto hour = tline::ticks({2, kNoon}, kDay, 3600, kTz);
  ASSERT_EQ(hour.size(), 13u);
  EXPECT_EQ(hour.front().label, "11:30");
  EXPECT_DOUBLE_EQ(hour.front().x, 0);
  EXPECT_EQ(hour[1].label, std::nullopt);
  EXPECT_EQ(hour[6].label, "12:00");
  EXPECT_DOUBLE_EQ(hour[6].x, 1800);
  EXPECT_EQ(hour.back().label, "12:30");

  // Six hours: half hours, labelled on the hour.
  const auto six = tline::ticks({1, kNoon}, kDay, 1000, kTz);
  ASSERT_EQ(six.size(), 13u);
  EXPECT_EQ(six.front().label, "09:00");
  EXPECT_EQ(six[1].label, std::nullopt);
  EXPECT_EQ(six.back().label, "15:00");

  // A window off the whole minute starts on the next local minute.
  const auto off_minute = tline::ticks({3, kNoon + 30}, kDay, 600, kTz);
  ASSERT_FALSE(off_minute.empty());
  EXPECT_DOUBLE_EQ(off_minute.front().x, 30);

  EXPECT_TRUE(tline::ticks({0, kNoon}, kDay, 1000, kTz).empty());
  EXPECT_TRUE(tline::ticks({2, kNoon}, kDay, 0, kTz).empty());
  EXPECT_TRUE(tline::ticks({2, kNoon}, kDay, kNaN, kTz).empty());
}

TEST(TlineTicks, WestOfUtcAndTheOffsetTakenAsGiven) {
  // 2026-03-05 00:00 at UTC−5.
  constexpr std::int64_t kWestDay = 1772686800;
  const auto west = tline::ticks({2, static_cast<std::uint64_t>(kWestDay + 43200)}, kWestDay, 1000, -300);
  ASSERT_FALSE(west.empty());
  EXPECT_EQ(west.front().label, "11:30");
  // An offset beyond a day is not clamped here (the readout clamps it): 25 h
  // east labels noon UTC as 13:00.
  const std::int64_t utc_day = 1772668800;  // 2026-03-05 00:00 UTC
  const auto far = tline::ticks({2, static_cast<std::uint64_t>(utc_day + 43200)}, utc_day, 1000, 1500);
  ASSERT_EQ(far.size(), 13u);
  EXPECT_EQ(far[6].label, "13:00");
  EXPECT_EQ(tline::readout(static_cast<std::uint64_t>(utc_day + 43200), std::nullopt, 1500), "12:00");
}

TEST(TlineReadout, PreviewBeforePlay) {
  struct Case {
    std::optional<std::uint64_t> preview, play;
    std::int32_t tz;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {at(3600 * 7 + 300), at(60), kTz, "07:05"},
      {std::nullopt, at(60), kTz, "00:01"},
      {std::nullopt, std::nullopt, kTz, std::nullopt},
      {0, std::nullopt, -60, "23:00"},
      {0, std::nullopt, 1440, "00:00"},
      {0, std::nullopt, 5000, "00:00"},  // held to a day
      {kU64Max, std::nullopt, 0, "15:30"},
  };
  for (const auto& c : cases) EXPECT_EQ(tline::readout(c.preview, c.play, c.tz), c.text) << c.tz;
}

// ---- Gesture scripts: (event, the output the page gets) ----

struct Down {
  std::int32_t id;
  bool primary;
  double x;
};
struct Move {
  std::int32_t id;
  double x;
  std::optional<std::uint64_t> play = std::nullopt;
};
struct Up {
  std::int32_t id;
  double x;
};
struct Blind {
  std::int32_t id;
  bool commit;
  std::uint64_t t;
};
struct Cancel {
  std::int32_t id;
};

struct Step {
  std::variant<Down, Move, Up, Blind, Cancel> event;
  GestureOut out;
};

constexpr double kWidth = 1000;

std::string show(const GestureOut& o) {
  static const char* const names[] = {"None", "Scrub", "Pan", "Zoom", "Seek", "Cancel"};
  return std::string(names[static_cast<int>(o.kind)]) + " t=" + std::to_string(o.t) + " view=" + show(o.view);
}

// Runs a script the way the page does: the view shown follows Pan and Zoom.
void run(View view, const std::vector<Step>& script, tline::Gesture g = {}) {
  for (std::size_t i = 0; i < script.size(); ++i) {
    const Step& s = script[i];
    GestureOut out;
    if (const auto* e = std::get_if<Down>(&s.event)) out = g.down(e->id, e->primary, e->x, view, kDay, kWidth);
    if (const auto* e = std::get_if<Move>(&s.event)) out = g.moved(e->id, e->x, view, kDay, kWidth, e->play);
    if (const auto* e = std::get_if<Up>(&s.event)) out = g.up(e->id, e->x, view, kDay, kWidth);
    if (const auto* e = std::get_if<Blind>(&s.event)) out = g.up_blind(e->id, e->commit, e->t);
    if (const auto* e = std::get_if<Cancel>(&s.event)) out = g.cancel(e->id);
    EXPECT_EQ(show(out), show(s.out)) << "step " << i;
    if (out.kind == GestureOut::Kind::Pan || out.kind == GestureOut::Kind::Zoom) view = out.view;
  }
}

const View kHour{2, kNoon};
const GestureOut kNone = GestureOut::none();
const GestureOut kCancel = GestureOut::cancel();

TEST(TlineGesture, SixPixelsIsStillATap) {
  run(kHour, {
                 {Down{1, true, 500}, kNone},
                 {Move{1, 506}, kNone},
                 {Move{1, 494}, kNone},
                 {Up{1, 506}, GestureOut::seek(kNoon + 22)},  // the time under the pointer
             });
}

TEST(TlineGesture, MoreThanSixPixelsDragsUntilRelease) {
  run(kHour, {
                 {Down{1, true, 500}, kNone},
                 {Move{1, 506.1}, GestureOut::pan({2, kNoon - 22})},  // 21.96 s earlier
                 {Move{1, 500}, GestureOut::pan({2, kNoon})},         // back home: still a drag
                 {Move{1, 600}, GestureOut::pan({2, kNoon - 360})},
                 {Up{1, 400}, GestureOut::seek(kNoon + 360)},  // the new centre, not the time under x
                 {Move{1, 450}, kNone},                        // gone
             });
  run(kHour, {
                 {Down{1, true, 500}, kNone},
                 {Move{1, 493.9}, GestureOut::pan({2, kNoon + 22})},
                 {Move{1, kNaN}, GestureOut::pan(kHour)},  // no distance: the starting view
             });
}

TEST(TlineGesture, WholeDayScrubsAndSeeksTheSecondUnderThePointer) {
  run({0, 0}, {
                  {Down{1, true, 250}, GestureOut::scrub(at(21600))},
                  {Move{1, 251}, GestureOut::scrub(at(21686))},  // 21686.4
                  {Move{1, 500}, GestureOut::scrub(kNoon)},
                  {Up{1, 1000}, GestureOut::seek(at(86399))},  // x = width: the last second
              });
  run({0, 0}, {
                  {Down{1, true, -20}, GestureOut::scrub(at(0))},
                  {Up{1, 2000}, GestureOut::seek(at(86399))},
              });
}

TEST(TlineGesture, PinchStepsAtOneAndAHalfAndTwoThirds) {
  // The reference distance is 100 px from the second down.
  struct Case {
    double to;
    GestureOut out;
  };
  const Case cases[] = {
      {150, GestureOut::zoom({3, kNoon})}, {149, kNone},  {101, kNone},
      {67, kNone},                         {66, GestureOut::zoom({1, kNoon})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    run(kHour, {
                   {Down{1, true, 0}, kNone},
                   {Down{2, false, 100}, kCancel},
                   {Move{2, c.to}, c.out},
               });
  }
  // Each step takes the new distance as the reference.
  run(kHour, {
                 {Down{1, true, 100}, kNone},
                 {Down{2, false, 200}, kCancel},
                 {Move{2, 249}, kNone},
                 {Move{2, 250}, GestureOut::zoom({3, kNoon})},
                 {Move{2, 324}, kNone},   // 1.49 of 150
                 {Move{1, 175}, kNone},   // 149 apart
                 {Move{1, 230}, GestureOut::zoom({2, kNoon})},  // 94 apart: below 2/3 of 150
             });
}

TEST(TlineGesture, FingersCloserThan24PixelsNeverZoom) {
  run(kHour, {
                 {Down{1, true, 0}, kNone},
                 {Down{2, false, 23}, kCancel},
                 {Move{2, 23}, kNone},
                 {Move{2, 1}, kNone},
                 {Move{2, 10}, kNone},
                 {Move{2, 30}, kNone},   // 30 apart: the reference, not a step
                 {Move{2, 40}, kNone},   // 4/3 of 30 (2/3 more than 23)
                 {Move{2, 45}, GestureOut::zoom({3, kNoon})},
             });
  run(kHour, {
                 {Down{1, true, 0}, kNone},
                 {Down{2, false, 100}, kCancel},
                 {Move{2, 23}, kNone},  // far below 2/3, but too close to measure
                 {Move{2, 66}, GestureOut::zoom({1, kNoon})},
             });
}

TEST(TlineGesture, PinchFromTheWholeDayCentresOnPlayOrOnThePointers) {
  run({0, 0}, {
                  {Down{1, true, 100}, GestureOut::scrub(at(8640))},
                  {Down{2, false, 200}, kCancel},
                  {Move{2, 300}, GestureOut::zoom({1, at(17280)})},  // centre 200 px
              });
  run({0, 0}, {
                  {Down{1, true, 100}, GestureOut::scrub(at(8640))},
                  {Down{2, false, 200}, kCancel},
                  {Move{2, 300, at(5000)}, GestureOut::zoom({1, at(5000)})},
              });
  // A play position on another day does not count.
  run({0, 0}, {
                  {Down{1, true, 100}, GestureOut::scrub(at(8640))},
                  {Down{2, false, 200}, kCancel},
                  {Move{2, 300, at(90000)}, GestureOut::zoom({1, at(17280)})},
              });
}

TEST(TlineGesture, AfterAPinchOnlyANewTouchStartsOver) {
  run(kHour, {
                 {Down{1, true, 100}, kNone},
                 {Down{2, false, 200}, kCancel},
                 {Down{3, false, 300}, kNone},  // a third finger is ignored
                 {Up{2, 200}, kNone},           // held with one finger left
                 {Move{1, 400}, kNone},         // no drag comes of it
                 {Down{4, false, 300}, kNone},  // ignored while held
                 {Up{1, 400}, kNone},           // all up: cleared
                 {Down{5, false, 500}, kNone},  // a fresh gesture
                 {Move{5, 600}, GestureOut::pan({2, kNoon - 360})},
                 {Up{5, 600}, GestureOut::seek(kNoon - 360)},
             });
  run(kHour, {
                 {Down{1, true, 100}, kNone},
                 {Down{2, false, 200}, kCancel},
                 {Up{2, 200}, kNone},
                 {Down{3, true, 500}, kNone},  // a primary down starts over
                 {Up{3, 500}, GestureOut::seek(kNoon)},
             });
}

TEST(TlineGesture, RepeatedDownsAndUnknownPointersChangeNothing) {
  run(kHour, {
                 {Move{7, 100}, kNone},
                 {Up{7, 100}, kNone},
                 {Cancel{7}, kNone},
                 {Blind{7, true, 5}, kNone},
                 {Down{1, false, 500}, kNone},
                 {Down{1, false, 900}, kNone},  // the same pointer again: its start stays
                 {Up{1, 503}, GestureOut::seek(kNoon + 11)},
             });
}

TEST(TlineGesture, BlindReleaseCommitsOnlyARunningOnePointerGesture) {
  run(kHour, {
                 {Down{1, true, 500}, kNone},
                 {Move{1, 600}, GestureOut::pan({2, kNoon - 360})},
                 {Blind{1, true, 777}, GestureOut::seek(777)},
                 {Up{1, 600}, kNone},
             });
  run(kHour, {
                 {Down{1, true, 500}, kNone},
                 {Blind{1, false, 777}, kCancel},
                 {Up{1, 500}, kNone},
             });
  run(kHour, {
                 {Down{1, true, 100}, kNone},
                 {Down{2, false, 200}, kCancel},
                 {Blind{2, true, 777}, kCancel},  // a pinch has nothing to commit
                 {Move{1, 300}, kNone},
                 {Down{3, false, 300}, kNone},  // held
             });
}

TEST(TlineGesture, CancelDropsThePointer) {
  tline::Gesture g;
  EXPECT_EQ(g.down(1, true, 500, kHour, kDay, kWidth), kNone);
  EXPECT_TRUE(g.has(1));
  EXPECT_EQ(g.mode(), tline::Mode::Pressed);
  EXPECT_EQ(g.cancel(1), kCancel);
  EXPECT_FALSE(g.has(1));
  EXPECT_EQ(g.mode(), tline::Mode::Idle);
  EXPECT_EQ(g.cancel(1), kNone);
  // Nothing held once every pointer is gone: a non-primary down starts again.
  EXPECT_EQ(g.down(2, false, 500, kHour, kDay, kWidth), kNone);
  EXPECT_EQ(g.mode(), tline::Mode::Pressed);
  g.clear();
  EXPECT_FALSE(g.has(2));
  EXPECT_EQ(g.mode(), tline::Mode::Idle);
}

TEST(TlineWheel, FiftyInOneDirectionIsOneStep) {
  struct Case {
    const char* what;
    std::vector<double> deltas;
    std::vector<int> steps;
  };
  const Case cases[] = {
      {"upwards zooms in", {-30, -30}, {0, 1}},
      {"downwards zooms out", {30, 20}, {0, -1}},
      {"just short", {-49.5}, {0}},
      {"a full notch, then it starts over", {-50, -49, -1}, {1, 0, 1}},
      {"turning back restarts the sum", {40, -30, -30}, {0, 0, 1}},
      {"nothing, NaN and infinities change nothing", {-40, 0, kNaN, kInf, -kInf, -10}, {0, 0, 0, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    tline::Wheel wheel;
    std::vector<int> got;
    for (const double dy : c.deltas) got.push_back(wheel.step(dy));
    EXPECT_EQ(got, c.steps) << c.what;
  }
}

}  // namespace
