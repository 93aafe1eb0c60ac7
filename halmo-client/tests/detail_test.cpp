/*
 * Tests for the formatting and threshold helpers in halmo_client::detail. Each test drives one
 * function through a table of cases and compares its string or value output. The expected strings
 * in the threshold, limit-row, alert and summary tests share the number style fixed by the first
 * two tests: a comma decimal, a narrow space before the unit and a Unicode minus. build_thresholds
 * is checked for either the merged map or the key it refused. alert_text looks up device readings
 * in a small fixture list built by sensor.
 */
#include "halmo_client/detail.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace detail = halmo_client::detail;
namespace view = halmo_client::view;
using halmo_client::store::DeviceState;
using halmo_proto::api::HourPoint;
using halmo_proto::api::Threshold;
using halmo_proto::api::Thresholds;
using halmo_proto::kind::Kind;
using halmo_proto::value::Value;
using view::Alert;
using view::AlertKind;

// Non-finite inputs: the formatters render them as an em dash, and the summaries drop any point
// that carries one.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// A narrow no-break space separates a number from its unit, and the Unicode minus sign replaces a
// hyphen.
const std::string kNn = "\u202F";
const std::string kMinus = "\u2212";

TEST(DetailNumbers, WithUnitAndReading) {
  struct Case {
    double x;
    std::string unit;
    std::string with_unit;
    std::string reading;
  };
  // with_unit keeps up to two decimals and drops trailing zeros, so 20 stays 20, while reading
  // always shows one decimal. An empty unit leaves no trailing separator, and NaN or infinity
  // becomes an em dash in both.
  const Case cases[] = {
      {20, "°C", "20" + kNn + "°C", "20,0" + kNn + "°C"},  // a reading keeps its trailing zero
      {18.25, "%", "18,25" + kNn + "%", "18,2" + kNn + "%"},  // exact tie to the even digit
      {-3.5, "", kMinus + "3,5", kMinus + "3,5"},
      {0.05, "", "0,05", "0,1"},  // 0.05 is a little above its decimal form
      {1234567.891, "mA", "1234567,89" + kNn + "mA", "1234567,9" + kNn + "mA"},
      {kNaN, "°C", "\u2014" + kNn + "°C", "\u2014" + kNn + "°C"},
      {-kInf, "", "\u2014", "\u2014"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detail::with_unit(c.x, c.unit), c.with_unit) << c.x;
    EXPECT_EQ(detail::reading(c.x, c.unit), c.reading) << c.x;
  }
}

// Only `with_unit` drops the sign of a negative that rounds to zero.
TEST(DetailNumbers, ReadingKeepsTheSignOfARoundedZero) {
  struct Case {
    double x;
    std::string with_unit;
    std::string reading;
  };
  // -0.004 rounds to zero, so with_unit prints a plain 0 while reading keeps the minus on 0,0.
  // -0.0 gives the same pair, and -0.04 still shows its digits under with_unit.
  const Case cases[] = {
      {-0.004, "0", kMinus + "0,0"},
      {-0.0, "0", kMinus + "0,0"},
      {-0.04, kMinus + "0,04", kMinus + "0,0"},
      {-0.05, kMinus + "0,05", kMinus + "0,1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detail::with_unit(c.x, ""), c.with_unit) << c.x;
    EXPECT_EQ(detail::reading(c.x, ""), c.reading) << c.x;
  }
}

TEST(DetailThresholds, ThresholdText) {
  struct Case {
    std::optional<Threshold> threshold;
    std::string unit;
    std::string want;
  };
  // Two bounds join with a comma, and a single bound gives only its own clause. An empty Threshold
  // and no Threshold at all give the same no-alert text.
  const Case cases[] = {
      {Threshold{18.0, 30.0}, "°C", "Dưới 18" + kNn + "°C, trên 30" + kNn + "°C"},
      {Threshold{18.5, std::nullopt}, "%", "Dưới 18,5" + kNn + "%"},
      {Threshold{std::nullopt, -2.0}, "", "Trên " + kMinus + "2"},
      {Threshold{}, "°C", "Không cảnh báo"},
      {std::nullopt, "°C", "Không cảnh báo"},
  };
  for (const auto& c : cases) EXPECT_EQ(detail::threshold_text(c.threshold, c.unit), c.want) << c.want;
}

TEST(DetailThresholds, LimitRowsFollowTheKindsTable) {
  // The "other" key has no entry in the sensor's table, so it yields no row.
  const Thresholds sensor = {{"humidity", {40.0, 85.0}}, {"temperature", {std::nullopt, 35.0}}, {"other", {0.0, 1.0}}};
  // Each bound is its own row, with upper before lower for humidity. The absent lower temperature
  // bound produces no row.
  const std::vector<std::pair<std::string, std::string>> sensor_rows = {
      {"Báo khi nóng hơn", "35" + kNn + "°C"},  // the table's order: temperature first
      {"Báo khi ẩm trên", "85" + kNn + "%"},
      {"Báo khi ẩm dưới", "40" + kNn + "%"},
  };
  EXPECT_EQ(detail::limit_rows(Kind::ThSensor, &sensor), sensor_rows);

  // night has no bounds, so only soc_temp contributes rows.
  const Thresholds camera = {{"soc_temp", {10.0, 90.0}}, {"night", {}}};
  const std::vector<std::pair<std::string, std::string>> camera_rows = {
      {"Báo khi nhiệt camera trên", "90" + kNn + "°C"},
      {"Báo khi nhiệt camera dưới", "10" + kNn + "°C"},
  };
  EXPECT_EQ(detail::limit_rows(Kind::Camera, &camera), camera_rows);

  const Thresholds relay = {{"do1", {0.0, 1.0}}};  // on/off points have no limits
  // A relay kind, a null map and the Other kind each give an empty list.
  EXPECT_TRUE(detail::limit_rows(Kind::Relay4, &relay).empty());
  EXPECT_TRUE(detail::limit_rows(Kind::ThSensor, nullptr).empty());
  EXPECT_TRUE(detail::limit_rows(Kind::Other, &sensor).empty());
}

TEST(DetailThresholds, BuildThresholds) {
  const Thresholds current = {{"humidity", {40.0, 80.0}}, {"temperature", {10.0, 30.0}}};
  using Edits = std::vector<detail::Edit>;
  struct Case {
    const char* name;
    Edits edits;
    std::optional<Thresholds> want;  // none: refused
    std::string refused_key;
  };
  // An edit with both bounds absent removes its key; any other edit replaces the whole entry, so
  // temperature 12 with no upper drops the old 30. A lower bound above the upper refuses the whole
  // batch. The result names the first such key, temperature rather than x, and the earlier removal
  // is not applied.
  const Case cases[] = {
      {"remove", {{"humidity", std::nullopt, std::nullopt}}, Thresholds{{"temperature", {10.0, 30.0}}}, ""},
      {"replace and add",
       {{"temperature", 12.0, std::nullopt}, {"soc_temp", std::nullopt, 90.0}},
       Thresholds{{"humidity", {40.0, 80.0}}, {"soc_temp", {std::nullopt, 90.0}}, {"temperature", {12.0, std::nullopt}}},
       ""},
      {"equal bounds", {{"humidity", 50.0, 50.0}}, Thresholds{{"humidity", {50.0, 50.0}}, {"temperature", {10.0, 30.0}}},
       ""},
      {"removing an absent key", {{"x", std::nullopt, std::nullopt}}, current, ""},
      {"reversed after a good edit",
       {{"humidity", std::nullopt, std::nullopt}, {"temperature", 5.0, 3.0}, {"x", 9.0, 1.0}},
       std::nullopt,
       "temperature"},
  };
  for (const auto& c : cases) {
    const auto got = detail::build_thresholds(current, c.edits);
    ASSERT_EQ(got.ok(), c.want.has_value()) << c.name;
    if (got.ok()) {
      EXPECT_EQ(got.value(), *c.want) << c.name;
    } else {
      EXPECT_EQ(got.error(), c.refused_key) << c.name;
    }
  }
}

// Builds a seen, online ThSensor device that has a temperature metric only when one is passed, so
// the alert cases can cover devices with and without a reading.
DeviceState sensor(std::int64_t id, std::optional<Value> temperature) {
  DeviceState d;
  d.device.id = id;
  d.device.kind = Kind::ThSensor;
  d.live.seen = true;
  d.live.online = true;
  if (temperature) d.live.metrics.insert_or_assign("temperature", *temperature);
  return d;
}

TEST(DetailAlertText, EveryKindOfAlert) {
  DeviceState other = sensor(3, Value::Int(7));
  other.device.kind = Kind::Other;
  other.live.metrics.insert_or_assign("x", Value::Int(7));
  const std::vector<DeviceState> devices = {sensor(1, Value::Float(35.5)), sensor(2, std::nullopt), other};
  struct Case {
    Alert alert;
    std::string want;
  };
  // With now at 1000, the offline time 940 is 60 earlier and shows as 1; a missing time gives the
  // no-data text. Device 1's reading 35.5 appears beside the limit. Device 2 has no reading, so
  // only the limit shows. The unlisted id 99 falls back to the raw key with no unit.
  const Case cases[] = {
      {{940.0, {AlertKind::Offline{}}, 1}, "Mất kết nối \u00B7 1 phút trước"},
      {{std::nullopt, {AlertKind::Offline{}}, 1}, "Mất kết nối \u00B7 Chưa có dữ liệu"},
      {{std::nullopt, {AlertKind::Above{"temperature", 35}}, 1},
       "Nhiệt độ 35,5" + kNn + "°C, trên ngưỡng 35" + kNn + "°C"},
      {{std::nullopt, {AlertKind::Below{"temperature", 10.5}}, 2}, "Nhiệt độ dưới ngưỡng 10,5" + kNn + "°C"},
      {{std::nullopt, {AlertKind::Below{"x", 8}}, 3}, "x 7, dưới ngưỡng 8"},          // catch-all kind: the key
      {{std::nullopt, {AlertKind::Above{"temperature", 35}}, 99}, "temperature trên ngưỡng 35"},  // not listed
      {{std::nullopt, {AlertKind::Line{"2r", "NO_CURRENT"}}, 4},
       "Kênh 2, loa phải: không có dòng (âm ly chết, đứt dây)"},
  };
  for (const auto& c : cases) EXPECT_EQ(detail::alert_text(devices, c.alert, 1000), c.want);
}

TEST(DetailSummaries, ChartSummary) {
  using Points = std::vector<std::pair<double, double>>;
  struct Case {
    detail::Range range;
    Points points;
    std::string want;
  };
  // Points are time then value, and a point with a non-finite time or value is dropped. In the
  // month case, the minimum is -1.5 and the maximum 25.25 rounds on a tie to 25,2. Two points
  // share the latest time 3, and the later one, 21, is current.
  const Case cases[] = {
      {detail::Range::Day, {}, "Nhiệt độ 24 giờ qua, chưa có dữ liệu"},
      {detail::Range::Week, {{kNaN, 1}, {1, kInf}}, "Nhiệt độ 7 ngày qua, chưa có dữ liệu"},
      {detail::Range::Month,
       {{3, 20}, {1, 25.25}, {3, 21}, {2, -1.5}, {kNaN, 99}},
       "Nhiệt độ 30 ngày qua, thấp nhất " + kMinus + "1,5" + kNn + "°C, cao nhất 25,2" + kNn + "°C, hiện tại 21,0" +
           kNn + "°C"},
      // +0 comes after -0 in time: the first point stays current.
      {detail::Range::Day, {{0.0, 5}, {-0.0, 6}}, "Nhiệt độ 24 giờ qua, thấp nhất 5,0" + kNn + "°C, cao nhất 6,0" + kNn +
                                                      "°C, hiện tại 5,0" + kNn + "°C"},
  };
  for (const auto& c : cases) EXPECT_EQ(detail::chart_summary("Nhiệt độ", c.range, c.points, "°C"), c.want);
}

TEST(DetailSummaries, MonthSummaryWeighsBySamples) {
  // From the cases, the fields read as time, average, min, max and sample count. Only the first
  // two buckets are valid: the average is (10·1 + 20·3) / 4 = 17.5, the minimum 5 and the maximum
  // 22.
  const std::vector<HourPoint> buckets = {
      {0, 10, 5, 15, 1},
      {3600, 20, 18, 22, 3},
      {7200, 99, -50, 150, 0},     // no samples
      {10800, 99, 30, 20, 4},      // min above max
      {kNaN, 99, -60, 160, 4},     // time not finite
      {14400, kInf, -60, 160, 4},  // average not finite
  };
  EXPECT_EQ(detail::month_summary("Độ ẩm", buckets, "%"),
            "Độ ẩm 30 ngày qua, thấp nhất 5,0" + kNn + "%, cao nhất 22,0" + kNn + "%, trung bình 17,5" + kNn + "%");
  // Without the first two buckets only rejected ones remain, so the no-data text follows.
  EXPECT_EQ(detail::month_summary("Độ ẩm", std::vector<HourPoint>(buckets.begin() + 2, buckets.end()), "%"),
            "Độ ẩm 30 ngày qua, chưa có dữ liệu");
}

}  // namespace
