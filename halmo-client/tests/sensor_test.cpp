/*
 * Pins down the sensor card helpers: short number-and-unit forms, a footer line graded by level
 * from connectivity, freshness and thresholds, the point a trend line follows, the last-hour
 * change, sparkline polylines that break at gaps, whether a point is past its threshold, and the
 * range bar that places a value between limits. All times are seconds measured against kNow.
 * Devices come from one helper that also fills the live state, so each case varies only
 * connectivity, metrics or thresholds.
 */
#include "halmo_client/sensor.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "halmo_client/fmt.hpp"

namespace {

namespace sensor = halmo_client::sensor;
namespace api = halmo_proto::api;
using halmo_client::overview::Graded;
using halmo_client::overview::Level;
using halmo_client::store::DeviceState;
using halmo_proto::kind::Kind;
using halmo_proto::value::Metrics;
using halmo_proto::value::Value;
using sensor::Dir;
using sensor::RangeBar;
using sensor::Sample;
using sensor::Trend;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Times are written as kNow minus an age in seconds, so kNow - 90 means heard 90 seconds ago.
constexpr double kNow = 100000;
const std::string kNn = "\u202F";

// The id is fixed at 1. seen, online, last_seen and metrics fill the live state, which the footer,
// trend point and hot checks read.
DeviceState device(Kind kind, bool seen, bool online, std::optional<double> last_seen, Metrics metrics = {},
                   api::Thresholds thresholds = {}) {
  DeviceState d;
  d.device.id = 1;
  d.device.kind = kind;
  d.device.thresholds = std::move(thresholds);
  d.live.seen = seen;
  d.live.online = online;
  d.live.last_seen = last_seen;
  d.live.metrics = std::move(metrics);
  return d;
}

// A temperature max of 35 with no min.
const api::Thresholds kHot = {{"temperature", api::Threshold{std::nullopt, 35.0}}};

TEST(SensorShort, UnitForms) {
  // °C shortens to a bare degree sign with no space, while other units keep U+202F before them.
  EXPECT_EQ(sensor::short_(25.5, "°C"), "25,5°");
  EXPECT_EQ(sensor::short_(25.5, "%"), "25,5" + kNn + "%");
  EXPECT_EQ(sensor::short_(-2, ""), "\u22122");
}

TEST(SensorFoot, Lines) {
  struct Case {
    const char* name;
    DeviceState d;
    std::optional<Graded> want;
  };
  // Offline is a Fault, and a known last_seen adds whole minutes when there is at least one (90 s
  // gives 1 minute, 30 s adds none). A value past its threshold on an online device is a Warning.
  // A device never seen gets no line. Online without last_seen says there is no data yet. Readings
  // up to 300 s old are fresh and get no line, while 301 s shows 5 minutes ago, the seconds
  // floored to minutes.
  const Case cases[] = {
      {"offline 90 s", device(Kind::ThSensor, true, false, kNow - 90), Graded{"Mất kết nối 1 phút", Level::Fault}},
      {"offline 30 s", device(Kind::ThSensor, true, false, kNow - 30), Graded{"Mất kết nối", Level::Fault}},
      {"offline, never heard", device(Kind::ThSensor, true, false, std::nullopt), Graded{"Mất kết nối", Level::Fault}},
      {"beyond", device(Kind::ThSensor, true, true, kNow, {{"temperature", Value::Float(35.5)}}, kHot),
       Graded{"Nóng hơn 35" + kNn + "°C", Level::Warning}},
      {"never seen", device(Kind::ThSensor, false, false, std::nullopt), std::nullopt},
      {"no data", device(Kind::ThSensor, true, true, std::nullopt), Graded{"Chưa có dữ liệu", Level::Normal}},
      {"300 s is fresh", device(Kind::ThSensor, true, true, kNow - 300), std::nullopt},
      {"301 s is stale", device(Kind::ThSensor, true, true, kNow - 301), Graded{"5 phút trước", Level::Normal}},
  };
  for (const Case& c : cases) EXPECT_EQ(sensor::sensor_foot(c.d, kNow), c.want) << c.name;
}

TEST(SensorTrendPoint, FollowsTheFirstPointBeyondElseTheFirstNumber) {
  const api::Thresholds both = {{"temperature", api::Threshold{10.0, 30.0}}, {"humidity", api::Threshold{40.0, 80.0}}};
  const Metrics wet = {{"temperature", Value::Float(20.0)}, {"humidity", Value::Int(85)}};
  const Metrics all_high = {{"temperature", Value::Float(31.0)}, {"humidity", Value::Float(85.0)}};
  struct Case {
    const char* name;
    DeviceState d;
    std::optional<std::string_view> want;
  };
  // The first point past its threshold wins; when none is past, the kind's first number point is
  // used. Offline devices ignore thresholds, so "offline" follows temperature even though humidity
  // is at 85. Cameras, the catch-all kind and switches give nothing.
  const Case cases[] = {
      {"only humidity beyond", device(Kind::ThSensor, true, true, kNow, wet, both), "humidity"},
      {"both beyond", device(Kind::ThSensor, true, true, kNow, all_high, both), "temperature"},
      {"offline", device(Kind::ThSensor, true, false, kNow, wet, both), "temperature"},
      {"no thresholds", device(Kind::ThSensor, true, true, kNow, wet), "temperature"},
      {"camera", device(Kind::Camera, true, true, kNow), std::nullopt},
      {"catch-all", device(Kind::Other, true, true, kNow), std::nullopt},
      {"switch has no number point", device(Kind::Switch, true, true, kNow), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(sensor::trend_point(c.d), c.want) << c.name;
}

TEST(SensorTrend, LastHourChange) {
  struct Case {
    const char* name;
    std::vector<Sample> samples;
    const char* unit;
    std::optional<Trend> want;
  };
  // No trend appears if the newest sample is more than 900 s old, or if only 29 minutes of data
  // exist. Samples may arrive unordered, and the change runs from the oldest sample in the hour to
  // the newest: 21.25 to 20 is a fall of 1.25, shown as 1,3. A change of 0.04 counts as flat.
  // Samples older than an hour and NaN values are ignored.
  const Case cases[] = {
      {"newest 901 s old", {{kNow - 3600, 1}, {kNow - 901, 3}}, "°C", std::nullopt},
      {"newest 900 s old", {{kNow - 3600, 1}, {kNow - 900, 3}}, "°C", Trend{"2° trong 1 giờ qua", Dir::Up}},
      {"29 minutes of data", {{kNow - 1740, 1}, {kNow, 3}}, "°C", std::nullopt},
      {"fall of 1.25", {{kNow - 10, 20}, {kNow - 3600, 21.25}, {kNow - 1800, 21}}, "°C",
       Trend{"1,3° trong 1 giờ qua", Dir::Down}},
      {"rise of 0.04", {{kNow - 3000, 20}, {kNow, 20.04}}, "%", Trend{"Không đổi trong 1 giờ qua", Dir::Flat}},
      {"older than the hour ignored", {{kNow - 7200, 0}, {kNow - 3600, 20}, {kNow, 21}, {kNow - 60, kNaN}}, "%",
       Trend{"1" + kNn + "% trong 1 giờ qua", Dir::Up}},
      {"empty", {}, "%", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(sensor::trend(c.samples, kNow, c.unit), c.want) << c.name;
  // A NaN now yields no trend.
  EXPECT_EQ(sensor::trend(std::vector<Sample>{{0, 1}, {1800, 2}}, kNaN, ""), std::nullopt);
}

TEST(SensorSpark, PolylinesBreakAtHoles) {
  // six hours from 0: x = t / 100 on a width of 216; y from 22 (low) to 2 (high)
  const double now = 21600;
  struct Case {
    const char* name;
    std::vector<Sample> samples;
    std::vector<std::string> want;
  };
  // The 900 to 2760 gap (31 minutes) splits the line in two. A run left with one point is dropped,
  // a flat history is drawn at mid height (y 12), samples 10 s apart share one bucket and give no
  // line, and samples outside the six hours are ignored.
  const Case cases[] = {
      {"31-minute hole", {{300, 0}, {900, 10}, {2760, 0}, {3300, 10}}, {"3,22 9,2", "27.6,22 33,2"}},
      {"lone bucket dropped", {{300, 5}, {2760, 0}, {3300, 10}}, {"27.6,22 33,2"}},
      {"flat history at half height", {{300, 4}, {900, 4}, {1500, 4}}, {"3,12 9,12 15,12"}},
      {"one bucket", {{300, 4}, {310, 6}}, {}},
      {"outside the window", {{-10, 1}, {now + 1, 2}}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(sensor::spark(c.samples, now, 216, 24), c.want) << c.name;
  EXPECT_EQ(sensor::spark_span(std::vector<Sample>{{0, 1}, {600, 2}}, now, 0, 600, 1800, 10, 10),
            std::vector<std::string>{});
}

TEST(SensorPointHot, NumberBeyondOnAnOnlineDevice) {
  struct Case {
    const char* name;
    DeviceState d;
    bool want;
  };
  // Past means strictly past: 35.0 at a max of 35 is not hot. Both Int and Float values count, but
  // a Text value, an offline device, or a point without a threshold is never hot.
  const Case cases[] = {
      {"real beyond", device(Kind::ThSensor, true, true, kNow, {{"temperature", Value::Float(35.5)}}, kHot), true},
      {"integer beyond", device(Kind::ThSensor, true, true, kNow, {{"temperature", Value::Int(36)}}, kHot),
       true},
      {"at the limit", device(Kind::ThSensor, true, true, kNow, {{"temperature", Value::Float(35.0)}}, kHot), false},
      {"offline", device(Kind::ThSensor, true, false, kNow, {{"temperature", Value::Float(35.5)}}, kHot), false},
      {"text value", device(Kind::ThSensor, true, true, kNow, {{"temperature", Value::Text("40")}}, kHot),
       false},
      {"no threshold", device(Kind::ThSensor, true, true, kNow, {{"temperature", Value::Float(99.0)}}), false},
  };
  for (const Case& c : cases) EXPECT_EQ(sensor::point_hot(c.d, "temperature"), c.want) << c.name;
}

TEST(SensorRangeBar, PlacesTheValueBetweenTheLimits) {
  using T = api::Threshold;
  struct Case {
    const char* name;
    const char* key;
    const char* unit;
    std::optional<T> threshold;
    std::optional<double> value;
    std::optional<RangeBar> want;
  };
  // The first field is the value's position in percent, or nullopt when there is no finite value,
  // and the last flags a value past a limit. In the first case the numbers fit an 18–34 scale: (25
  // − 18) / 16 = 43.75%, shown as 43.8, and the zone above 30 takes 4 / 16 = 25%. Humidity caps
  // the position at 100, a far value widens the bar, a NaN limit is skipped, and no finite limit
  // gives no bar.
  const Case cases[] = {
      {"temperature high limit", "temperature", "°C", T{std::nullopt, 30.0}, 25.0,
       RangeBar{43.8, "18°", "Báo trên 30°", 0, 25, false}},
      {"humidity both limits", "humidity", "%", T{40.0, 80.0}, std::nullopt,
       RangeBar{std::nullopt, "Báo dưới 40" + kNn + "%", "Báo trên 80" + kNn + "%", 20.6, 20.6, false}},
      {"humidity clamped at 100", "humidity", "%", T{std::nullopt, 90.0}, 101.0,
       RangeBar{100, "60" + kNn + "%", "Báo trên 90" + kNn + "%", 0, 25, true}},
      {"far value widens the bar", "pm", "", T{std::nullopt, 50.0}, 200.0,
       RangeBar{99.4, "35", "Báo trên 50", 0, 91, true}},
      {"low limit only", "temperature", "°C", T{10.0, std::nullopt}, 5.0,
       RangeBar{5.6, "Báo dưới 10°", "22°", 33.3, 0, true}},
      {"non-finite limit ignored", "temperature", "°C", T{kNaN, 30.0}, kNaN,
       RangeBar{std::nullopt, "18°", "Báo trên 30°", 0, 25, false}},
      {"no finite limit", "temperature", "°C", T{kNaN, std::nullopt}, 20.0, std::nullopt},
      {"no threshold", "temperature", "°C", std::nullopt, 20.0, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(sensor::range_bar(c.key, c.unit, c.threshold, c.value), c.want) << c.name;
}

}  // namespace
