/*
 * Exercises the chart builder, which turns timed samples, hourly buckets and limit values into SVG
 * path strings, dots and ticks on a Plot. chart_with draws a given window with a given run gap,
 * and chart_month and chart_span feed it month buckets or span samples, the week span after
 * downsampling. stats and hour_stats summarise the same data, probe and probe_at pick a dot near a
 * pointer, and n, stat_text, probe_value and probe_time format what is shown. Many cases feed NaN,
 * infinities and values near the largest double to check that every output stays drawable.
 */
#include "halmo_client/chart.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "halmo_client/civil.hpp"
#include "halmo_client/fmt.hpp"

namespace {

namespace chart = halmo_client::chart;
using chart::BandEntry;
using chart::Chart;
using chart::Dot;
using chart::Plot;
using chart::Sample;
using chart::Span;
using chart::Stats;
using halmo_proto::api::HourPoint;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMax = std::numeric_limits<double>::max();
// Narrow no-break space between a value and its unit, and the Unicode minus sign used for
// negatives in ticks and stat text.
const std::string kNn = "\u202F";
const std::string kMinus = "\u2212";

// x equals the time over a [0, 400] window; y runs from 40 at the bottom to 0.
const Plot kPlot{400, 40, 0, 0, 0, 0};
const chart::Labels kLabels = {"a", "b", "c"};

std::vector<std::string> tick_texts(const std::vector<chart::Tick>& ticks) {
  std::vector<std::string> out;
  for (const auto& t : ticks) out.push_back(t.text);
  return out;
}

// 37.25 is exact in binary and rounds down to the even 37.2; a negative that rounds to zero prints
// as plain 0.
TEST(ChartN, OneDecimalTiesToEvenWithoutTrailingZeroOrMinusZero) {
  struct Case {
    double x;
    const char* want;
  };
  const Case cases[] = {{100, "100"}, {37.25, "37.2"}, {37.35, "37.4"}, {-0.04, "0"},  {12.04, "12"},
                        {12.06, "12.1"}, {-3.5, "-3.5"}, {-3.04, "-3"}, {0.05, "0.1"}, {0, "0"}};
  for (const Case& c : cases) EXPECT_EQ(chart::n(c.x), c.want) << c.x;
}

TEST(ChartWith, ValueRangeIsPaddedToWholeNumbersWithAWholeMiddle) {
  struct Case {
    std::vector<Sample> samples;
    std::vector<double> limits;
    std::vector<std::string> ticks;
  };
  // Samples 20.3 to 25.7 give the range 19 to 27 with 23 in the middle; NaN and infinite times,
  // values and limits are ignored, so the fourth case matches empty input.
  const Case cases[] = {
      {{{10, 20.3}, {20, 25.7}}, {}, {"19", "23", "27"}},
      {{{10, 20}, {20, 21}}, {}, {"19", "21", "23"}},
      {{}, {}, {"0", "1", "2"}},
      {{{10, kNaN}, {kInf, 3}}, {kNaN, kInf}, {"0", "1", "2"}},
      // a far limit widens the range to include it
      {{{10, 20}, {20, 21}}, {40}, {"19", "30", "41"}},
      {{{10, 20}}, {-5.2}, {kMinus + "6", "8", "22"}},
  };
  for (const Case& c : cases) {
    // After the window come the limits, the plot, the largest time step that still joins two
    // samples into one run, and the x labels.
    const Chart ch = chart::chart_with(c.samples, {}, 0, 400, c.limits, kPlot, 300, kLabels);
    EXPECT_EQ(tick_texts(ch.y_ticks), c.ticks);
    // Ticks run bottom to top: the lowest value at y 40, the middle at 20, the top at 0.
    ASSERT_EQ(ch.y_ticks.size(), 3u);
    EXPECT_DOUBLE_EQ(ch.y_ticks[0].at, 40);
    EXPECT_DOUBLE_EQ(ch.y_ticks[1].at, 20);
    EXPECT_DOUBLE_EQ(ch.y_ticks[2].at, 0);
  }
}

TEST(ChartWith, EmptyInputGivesEmptyPathsButAllTicks) {
  const Chart ch = chart::chart_with({}, {}, 0, 400, {}, kPlot, 300, kLabels);
  EXPECT_EQ(ch.line, "");
  EXPECT_EQ(ch.area, "");
  EXPECT_EQ(ch.band, "");
  EXPECT_TRUE(ch.dots.empty());
  EXPECT_EQ(tick_texts(ch.x_ticks), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_DOUBLE_EQ(ch.x_ticks[1].at, 200);
}

TEST(ChartWith, RunsBreakAtGapsAndLoneSamplesDrawAZeroSegment) {
  // range [0, 2]: y(1) = 20
  const std::vector<Sample> two_runs = {{311, 1}, {0, 1}, {10, 1}, {320, 1}};
  // Samples are drawn in time order whatever order they arrive in; 10 to 311 is 301 apart, past
  // the 300 gap, so a second run starts with M.
  Chart ch = chart::chart_with(two_runs, {}, 0, 400, {}, kPlot, 300, kLabels);
  EXPECT_EQ(ch.line, "M0 20 L10 20 M311 20 L320 20");
  // Each run's area drops to the bottom at y 40 at both ends and closes with Z.
  EXPECT_EQ(ch.area, "M0 40 L0 20 L10 20 L10 40 Z M311 40 L311 20 L320 20 L320 40 Z");
  ASSERT_EQ(ch.dots.size(), 4u);
  EXPECT_EQ(ch.dots[2].t, 311);

  // exactly the gap keeps one run
  ch = chart::chart_with(std::vector<Sample>{{0, 1}, {300, 1}}, {}, 0, 400, {}, kPlot, 300, kLabels);
  EXPECT_EQ(ch.line, "M0 20 L300 20");

  ch = chart::chart_with(std::vector<Sample>{{50, 1}}, {}, 0, 400, {}, kPlot, 300, kLabels);
  EXPECT_EQ(ch.line, "M50 20 L50 20");
  EXPECT_EQ(ch.area, "");

  // The window end is inclusive: samples at 50 and 400 stay, the one at 500 does not.
  ch = chart::chart_with(std::vector<Sample>{{50, 1}, {400, 1}, {500, 1}}, {}, 0, 400, {}, kPlot, 1000, kLabels);
  EXPECT_EQ(ch.dots.size(), 2u) << "samples outside the window are not drawn";
}

TEST(ChartWith, WindowThatIsNotForwardDrawsNothing) {
  const std::vector<Sample> s = {{50, 1}, {60, 2}};
  const std::vector<BandEntry> b = {{50, 0, 2}, {60, 1, 3}};
  // An empty window, a reversed one and a NaN start each give no paths or dots, yet still a full
  // set of ticks.
  for (auto [start, end] : {std::pair{400.0, 400.0}, {400.0, 0.0}, {kNaN, 400.0}}) {
    const Chart ch = chart::chart_with(s, b, start, end, {}, kPlot, 300, kLabels);
    EXPECT_TRUE(ch.dots.empty());
    EXPECT_EQ(ch.line + ch.band + ch.area, "");
    EXPECT_EQ(ch.y_ticks.size(), 3u);
    EXPECT_EQ(ch.x_ticks.size(), 3u);
  }
}

// Every path, tick and dot of a chart holds numbers a page can draw.
void expect_drawable(const Chart& ch, const std::string& what) {
  for (const std::string* path : {&ch.line, &ch.area, &ch.band}) {
    EXPECT_EQ(path->find("nan"), std::string::npos) << what << ": " << *path;
    EXPECT_EQ(path->find("inf"), std::string::npos) << what << ": " << *path;
  }
  for (const auto* ticks : {&ch.y_ticks, &ch.x_ticks, &ch.limit_lines}) {
    for (const chart::Tick& t : *ticks) {
      EXPECT_TRUE(std::isfinite(t.at)) << what << ": tick " << t.text;
      EXPECT_NE(t.text, halmo_client::fmt::kDash) << what;
    }
  }
  for (const Dot& d : ch.dots) EXPECT_TRUE(std::isfinite(d.x) && std::isfinite(d.y)) << what << ": dot " << d.v;
}

TEST(ChartWith, ValuesOfAnyMagnitudeGiveFiniteCoordinates) {
  struct Case {
    const char* what;
    std::vector<Sample> samples;
    std::vector<BandEntry> bands;
    std::vector<double> limits;
    double start = 0;
    double end = 400;
  };
  const Case cases[] = {
      {"flat 1e16", {{10, 1e16}, {20, 1e16}}, {}, {}},
      {"flat 2e16", {{10, 2e16}, {20, 2e16}}, {}, {}},
      {"flat 1e17", {{10, 1e17}, {20, 1e17}}, {}, {}},
      {"flat 1e300", {{10, 1e300}, {20, 1e300}}, {}, {}},
      {"flat 1e308", {{10, 1e308}, {20, 1e308}}, {}, {}},
      {"flat -1e308", {{10, -1e308}, {20, -1e308}}, {}, {}},
      {"flat largest", {{10, kMax}, {20, kMax}}, {}, {}},
      {"flat lowest", {{10, -kMax}, {20, -kMax}}, {}, {}},
      {"a limit alone at 1e17", {}, {}, {1e17}},
      {"a band of one value at 1e300", {{10, 1e300}, {20, 1e300}}, {{10, 1e300, 1e300}, {20, 1e300, 1e300}}, {}},
      // spans beyond the largest double
      {"-1e308 beside 1e308", {{10, -1e308}, {20, 1e308}}, {}, {}},
      {"lowest beside a largest limit", {{10, -kMax}, {20, 0}}, {}, {kMax}},
      {"bands over both ends", {{10, 0}, {20, 0}}, {{10, -1e308, 1e308}, {20, -kMax, kMax}}, {}},
      {"a window from -1e308 to 1e308", {{-1e308, 1}, {0, 2}, {1e308, 3}}, {}, {}, -1e308, 1e308},
      // ends whose sum is beyond it
      {"1.7e308 beside 1.79e308", {{10, 1.7e308}, {20, 1.79e308}}, {}, {}},
  };
  for (const Case& c : cases) {
    // An infinite gap keeps every sample in one run.
    const Chart ch = chart::chart_with(c.samples, c.bands, c.start, c.end, c.limits, kPlot, kInf, kLabels);
    expect_drawable(ch, c.what);
    ASSERT_EQ(ch.y_ticks.size(), 3u) << c.what;
    EXPECT_EQ(ch.y_ticks[0].at, 40) << c.what;
    EXPECT_EQ(ch.y_ticks[2].at, 0) << c.what;
    EXPECT_TRUE(ch.y_ticks[1].at >= 0 && ch.y_ticks[1].at <= 40) << c.what << ": " << ch.y_ticks[1].at;
  }
}

TEST(ChartWith, FlatValuesBeyondTwoToThe53KeepARangeOfTwoLastPlaces) {
  struct Case {
    double v;
    std::vector<std::string> ticks;
  };
  const Case cases[] = {
      // 2 still counts at 1e16; the middle rounds onto the bottom as before
      {1e16, {"10000000000000000", "10000000000000000", "10000000000000002"}},
      {2e16, {"20000000000000000", "20000000000000004", "20000000000000008"}},
      {1e17, {"100000000000000000", "100000000000000016", "100000000000000032"}},
  };
  // Past 2^53 neighbouring doubles are 4 apart at 2e16 and 16 apart at 1e17, so the ticks step by
  // those amounts instead of collapsing to one value.
  for (const Case& c : cases) {
    const Chart ch = chart::chart_with(std::vector<Sample>{{0, c.v}, {50, c.v}}, {}, 0, 400, {}, kPlot, 300, kLabels);
    // The flat value is the bottom of its range, so the line sits at y 40.
    EXPECT_EQ(ch.line, "M0 40 L50 40") << c.v;
    EXPECT_EQ(tick_texts(ch.y_ticks), c.ticks) << c.v;
  }
}

TEST(ChartMonth, BandReplacesAreaAndBadBucketsAreDropped) {
  const double now = 2592000;
  // [time, avg, min, max, count]; x = t / 2592000 * 400
  const std::vector<HourPoint> hours = {
      {now - 3600 * 3, 2, 1, 3, 4},
      {now - 3600 * 2, 2, 1, 4, 2},
      {now - 3600, 2, 3, 1, 5},  // minimum above maximum
      {now, 9, 9, 9, 0},         // no samples
  };
  const std::vector<double> limits = {0.5};
  // The third bucket has min above max and the fourth has no samples, so two dots remain, each
  // carrying its min and max as its band.
  const Chart ch = chart::chart_month(hours, now, limits, kPlot);
  EXPECT_EQ(ch.area, "");
  ASSERT_EQ(ch.dots.size(), 2u);
  EXPECT_EQ(ch.dots[0].band, (std::pair<double, double>{1, 3}));
  EXPECT_EQ(ch.dots[1].band, (std::pair<double, double>{1, 4}));
  // range [0, 6]: y(v) = 40 - v * 40 / 6
  EXPECT_EQ(ch.band, "M398.3 20 L398.9 13.3 L398.9 33.3 L398.3 33.3 Z");
  // Worked x: now - 10800 maps to 400 - 10800 * 400 / 2592000 = 398.33, printed 398.3; the band
  // runs along the maxima 3 and 4 and back along the minimum 1, and the average 2 gives y 26.7.
  EXPECT_EQ(ch.line, "M398.3 26.7 L398.9 26.7");
  EXPECT_EQ(tick_texts(ch.x_ticks), (std::vector<std::string>{"30 ngày trước", "", "Hôm nay"}));
  // The limit 0.5 is printed with a decimal comma.
  EXPECT_EQ(tick_texts(ch.limit_lines), (std::vector<std::string>{"0,5"}));
}

TEST(ChartSpan, WeekAveragesQuarterHoursAndBreaksAfterHalfAnHour) {
  const double now = 604800;
  // With 900 s buckets the first two samples share one and average to 2, the third opens the next
  // and the fourth lies three buckets on; the 2700 s step before the last dot exceeds half an
  // hour, so the line has two runs.
  const std::vector<Sample> s = {{now - 7200, 1}, {now - 7000, 3}, {now - 6300, 1}, {now - 3600, 5}};
  const Chart ch = chart::chart_span(s, Span::Week, now, {}, kPlot);
  ASSERT_EQ(ch.dots.size(), 3u);
  EXPECT_DOUBLE_EQ(ch.dots[0].v, 2);
  EXPECT_EQ(std::count(ch.line.begin(), ch.line.end(), 'M'), 2);
  EXPECT_EQ(ch.x_ticks[0].text, "7 ngày trước");
  // The day span draws every sample without averaging.
  EXPECT_EQ(chart::chart_span(s, Span::Day, now, {}, kPlot).dots.size(), 4u);
}

TEST(ChartDownsample, AveragesPerBucketInTimeOrder) {
  // With width 900, times 300 and 840 share bucket 0 and average to time 570, value 3, while 900
  // opens the next; a NaN time or infinite value is dropped, and a width of 0 or less keeps each
  // finite sample alone in time order.
  const std::vector<Sample> s = {{900, 7}, {840, 4}, {kNaN, 1}, {300, 2}, {1, kInf}};
  EXPECT_EQ(chart::downsample(s, 900), (std::vector<Sample>{{570, 3}, {900, 7}}));
  EXPECT_EQ(chart::downsample(s, 0), (std::vector<Sample>{{300, 2}, {840, 4}, {900, 7}}));
  EXPECT_EQ(chart::downsample(s, -1).size(), 3u);
}

TEST(ChartDownsample, MeansNearTheLargestDoubleStayFinite) {
  struct Case {
    const char* what;
    std::vector<Sample> samples;
    std::vector<Sample> want;
  };
  // Adding two 1e308 values passes the largest double, so these means show the averaging never
  // forms that sum.
  const Case cases[] = {
      {"two values of 1e308", {{0, 1e308}, {1, 1e308}}, {{0.5, 1e308}}},
      {"three of the largest", {{0, kMax}, {1, kMax}, {2, kMax}}, {{1, kMax}}},
      {"ends that cancel", {{0, kMax}, {1, -kMax}, {2, 1e308}}, {{1, 1e308 / 3}}},
      {"times near the largest", {{1e308, 1}, {1e308, 3}}, {{1e308, 2}}},
  };
  for (const Case& c : cases) EXPECT_EQ(chart::downsample(c.samples, 900), c.want) << c.what;
  const Chart week = chart::chart_span(std::vector<Sample>{{604000, 1e308}, {604010, 1e308}}, Span::Week, 604800, {}, kPlot);
  ASSERT_EQ(week.dots.size(), 1u);
  EXPECT_EQ(week.dots[0].v, 1e308);
}

TEST(ChartStats, MaximumMinimumMean) {
  // Samples with a non-finite time or value are left out, leaving max 6, min 2 and mean 4.
  EXPECT_EQ(chart::stats(std::vector<Sample>{{1, 2}, {2, kNaN}, {3, 6}, {kInf, 100}}), (Stats{6, 2, 4}));
  EXPECT_EQ(chart::stats(std::vector<Sample>{{1, kNaN}}), std::nullopt);
  // the mean is weighted by the sample counts
  const std::vector<HourPoint> hours = {{0, 10, 8, 12, 3}, {3600, 20, 19, 25, 1}, {7200, 99, 99, 100, 0},
                                        {kNaN, 99, 0, 200, 5}, {7200, 5, 6, 4, 5}};
  // Rows with count 0, a NaN time or min above max are dropped, leaving mean (10 * 3 + 20 * 1) / 4
  // = 12.5, min 8 and max 25.
  EXPECT_EQ(chart::hour_stats(hours), (Stats{25, 8, 12.5}));
  EXPECT_EQ(chart::hour_stats(std::vector<HourPoint>{{0, 1, 1, 1, 0}}), std::nullopt);
}

TEST(ChartStats, MeansNearTheLargestDoubleStayFinite) {
  EXPECT_EQ(chart::stats(std::vector<Sample>{{1, 1e308}, {2, 1e308}}), (Stats{1e308, 1e308, 1e308}));
  EXPECT_EQ(chart::stats(std::vector<Sample>{{1, kMax}, {2, kMax}, {3, kMax}}), (Stats{kMax, kMax, kMax}));
  EXPECT_EQ(chart::stats(std::vector<Sample>{{1, -1e308}, {2, -1e308}, {3, kNaN}}), (Stats{-1e308, -1e308, -1e308}));
  const auto mixed = chart::stats(std::vector<Sample>{{1, 1e308}, {2, 1e308}, {3, 0}, {4, 2}});
  ASSERT_TRUE(mixed.has_value());
  EXPECT_DOUBLE_EQ(mixed->mean, 5e307);
  // an hour's average times its count overflows before the division
  const auto hours = chart::hour_stats(std::vector<HourPoint>{{0, 1e308, 1e308, 1e308, 4}, {3600, 1e308, 1e308, 1e308, 4}});
  EXPECT_EQ(hours, (Stats{1e308, 1e308, 1e308}));
  // Weighted mean (1e308 * 3 + 0 * 1) / 4 = 7.5e307, while the maximum comes from the max column,
  // the largest double.
  const auto weighted = chart::hour_stats(std::vector<HourPoint>{{0, 1e308, 0, kMax, 3}, {3600, 0, 0, 1, 1}});
  ASSERT_TRUE(weighted.has_value());
  EXPECT_DOUBLE_EQ(weighted->mean, 7.5e307);
}

TEST(ChartProbe, NearestFirstOnTieWithinReach) {
  std::vector<Dot> dots(3);
  dots[0].x = 10;
  dots[0].t = 100;
  dots[1].x = 20;
  dots[1].t = 200;
  dots[2].x = 30;
  dots[2].t = 300;
  struct Case {
    double x;
    double radius;
    std::optional<std::size_t> want;
  };
  // 15 is 5 from both 10 and 20, so the earlier index 0 wins; 26 is exactly 4 from 30, so radius 4
  // reaches it and 3.9 does not.
  const Case cases[] = {{15, 5, 0}, {26, 4, 2}, {26, 3.9, std::nullopt}, {kNaN, 100, std::nullopt}, {0, 10, 0}};
  for (const Case& c : cases) EXPECT_EQ(chart::probe(dots, c.x, c.radius), c.want) << c.x;
  // probe_at compares t instead of x: 250 is 50 from both 200 and 300, so the earlier dot, index
  // 1, is chosen.
  EXPECT_EQ(chart::probe_at(dots, 250, 50), 1u);
  EXPECT_EQ(chart::probe_at(dots, 250, 49), std::nullopt);
  EXPECT_EQ(chart::probe({}, 1, 1), std::nullopt);
}

TEST(ChartProbeTime, LocalClockAndDates) {
  // 2026-12-13 00:00 at UTC+7, the page's offset in minutes
  const double midnight = static_cast<double>(halmo_client::civil::day_of({2026, 12, 13})) * 86400 - 7 * 3600;
  const double now = midnight + 10 * 3600;
  struct Case {
    Span span;
    double t;
    const char* want;
  };
  // Day shows the clock time with seconds cut off, marks the previous local day as yesterday and
  // adds day/month further back; week always adds day/month, and month gives day/month with a bare
  // hour.
  const Case cases[] = {
      {Span::Day, midnight + 9 * 3600 + 5 * 60 + 59, "09:05"},
      {Span::Day, midnight - 1800, "23:30 hôm qua"},
      {Span::Day, midnight - 86400 - 1800, "11/12 23:30"},
      {Span::Week, midnight + 9 * 3600 + 300, "13/12 09:05"},
      {Span::Month, midnight + 9 * 3600 + 300, "13/12, 9 giờ"},
      {Span::Month, midnight - 86400 * 13, "30/11, 0 giờ"},
  };
  for (const Case& c : cases) EXPECT_EQ(chart::probe_time(c.span, c.t, now, 420), c.want) << c.want;
  // With offset -60, time 0 is 23:00 local; now is the same instant, so it is the same day and
  // only the clock is shown.
  EXPECT_EQ(chart::probe_time(Span::Day, 0, 0, -60), "23:00");
}

TEST(ChartStatText, OneDecimalCommaAndUnit) {
  struct Case {
    double v;
    const char* unit;
    std::string want;
  };
  // With °C the unit becomes a bare degree sign with no space, with người a whole value drops its
  // decimal, and 1234.25 ties to 1234,2 without digit grouping.
  const Case cases[] = {
      {-0.04, "", "0,0"},
      {-1.26, "%", kMinus + "1,3" + kNn + "%"},
      {21.5, "°C", "21,5°"},
      {3, "người", "3" + kNn + "người"},
      {2.5, "người", "2,5" + kNn + "người"},
      {1234.25, "", "1234,2"},
  };
  for (const Case& c : cases) EXPECT_EQ(chart::stat_text(c.v, c.unit), c.want) << c.v;

  Dot d;
  d.v = 20;
  EXPECT_EQ(chart::probe_value(d, "°C"), "20,0°");
  // With a band, probe_value prints the average and then the band's low and high ends, each to one
  // decimal.
  d.band = std::make_pair(18.0, 22.25);
  EXPECT_EQ(chart::probe_value(d, "°C"), "trung bình 20,0° (18,0° đến 22,2°)");
}

}  // namespace
