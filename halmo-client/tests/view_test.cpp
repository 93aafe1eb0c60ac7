/*
 * Checks how view::alerts turns a list of DeviceState into an ordered list of Alert values, and
 * how device_beyond, alert_key, alert_token and Alert::level agree with it. The device helper
 * fixes last_seen and metrics_at at 1000, and every call to alerts passes 1000 as the current
 * time, so metrics are zero seconds old unless a test overrides metrics_at. The offline, above,
 * below and line helpers build the expected alerts that EXPECT_EQ compares against whole vectors.
 */
#include "halmo_client/view.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace view = halmo_client::view;
using halmo_client::store::DeviceState;
using halmo_proto::api::Threshold;
using halmo_proto::api::Thresholds;
using halmo_proto::kind::Kind;
using halmo_proto::value::Metrics;
using halmo_proto::value::Value;
using view::Alert;
using view::AlertKind;
using view::Level;

// Non-finite inputs: the cases below expect them to raise no threshold alert and to drop the
// timestamp from a token.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Seen and online are set separately, because "never seen" and "seen but offline" give different
// results. last_seen is 1000, so an offline alert built from this state carries 1000 unless the
// test changes it.
DeviceState device(std::int64_t id, Kind kind, bool seen, bool online, Metrics metrics = {},
                   Thresholds thresholds = {}) {
  DeviceState d;
  d.device.id = id;
  d.device.kind = kind;
  d.device.thresholds = std::move(thresholds);
  d.live.seen = seen;
  d.live.online = online;
  d.live.last_seen = 1000.0;
  d.live.metrics_at = 1000.0;
  d.live.metrics = std::move(metrics);
  return d;
}

// Alert is brace-initialised in the order since, kind, device id. Only offline alerts carry a
// since; the other kinds always leave it empty.
Alert offline(std::int64_t id, std::optional<double> since) { return {since, {AlertKind::Offline{}}, id}; }
Alert above(std::int64_t id, std::string key, double limit) {
  return {std::nullopt, {AlertKind::Above{std::move(key), limit}}, id};
}
Alert below(std::int64_t id, std::string key, double limit) {
  return {std::nullopt, {AlertKind::Below{std::move(key), limit}}, id};
}
Alert line(std::int64_t id, std::string l, std::string state) {
  return {std::nullopt, {AlertKind::Line{std::move(l), std::move(state)}}, id};
}

// One "temperature" reading against one threshold on online sensor 1. A value exactly on a bound
// raises nothing; only strictly beyond does. Bool, text, NaN and infinite values never alert,
// whatever the bounds. With min 25 above max 15, the value 20 breaks both, and the above alert
// comes before the below one.
TEST(ViewAlerts, WhichThresholdValuesCross) {
  struct Case {
    const char* name;
    Value value;
    Threshold threshold;
    std::vector<Alert> want;
  };
  const Case cases[] = {
      {"equal to max", Value::Float(35), {std::nullopt, 35.0}, {}},
      {"equal to min", Value::Int(10), {10.0, std::nullopt}, {}},
      {"above max", Value::Float(35.5), {std::nullopt, 35.0}, {above(1, "temperature", 35)}},
      {"integer below min", Value::Int(9), {10.0, 30.0}, {below(1, "temperature", 10)}},
      {"only a min: never above", Value::Float(1e9), {10.0, std::nullopt}, {}},
      {"min above max, beyond both", Value::Float(20), {25.0, 15.0},
       {above(1, "temperature", 15), below(1, "temperature", 25)}},
      {"on/off value", Value::Bool(true), {std::nullopt, 0.5}, {}},
      {"text value", Value::Text("99"), {std::nullopt, 0.5}, {}},
      {"not a number", Value::Float(kNaN), {0.0, 1.0}, {}},
      {"infinite", Value::Float(kInf), {std::nullopt, 1.0}, {}},
      {"no bounds", Value::Float(1e9), {}, {}},
  };
  for (const auto& c : cases) {
    const DeviceState d =
        device(1, Kind::ThSensor, true, true, {{"temperature", c.value}}, {{"temperature", c.threshold}});
    // For a single device, device_beyond must be true exactly when alerts reports something for
    // it.
    EXPECT_EQ(view::alerts(std::vector{d}, 1000), c.want) << c.name;
    EXPECT_EQ(view::device_beyond(d), !c.want.empty()) << c.name;
  }
}

// Expected order: all offline alerts first, by device id (4 before 9), then threshold alerts by id
// and metric name, then amplifier line alerts sorted by line (1l before 2r, although the metrics
// list 2r first). Device 9's offline state hides its hot readings. Device 2, never seen, yields
// nothing.
TEST(ViewAlerts, OfflineFirstThenThresholdsThenLinesByDeviceId) {
  const Thresholds hot = {{"humidity", {std::nullopt, 80.0}}, {"temperature", {std::nullopt, 30.0}}};
  const Metrics hot_values = {{"humidity", Value::Int(90)}, {"temperature", Value::Int(31)}};
  DeviceState gone = device(9, Kind::ThSensor, true, false, hot_values, hot);  // offline: thresholds ignored
  gone.live.last_seen = 500.5;
  DeviceState gone_unknown = device(4, Kind::Switch, true, false);
  // With no last_seen, the offline alert has no since.
  gone_unknown.live.last_seen.reset();
  const std::vector<DeviceState> devices = {
      device(7, Kind::Amp, true, true, {{"ch2r_state", Value::Text("NO_CURRENT")}, {"ch1l_state", Value::Text("DISTORTED")}}),
      gone,
      device(3, Kind::ThSensor, true, true, hot_values, hot),
      device(2, Kind::ThSensor, false, false, hot_values, hot),  // never seen: nothing at all
      gone_unknown,
      device(5, Kind::Other, true, true, {{"x", Value::Int(-1)}}, {{"x", {0.0, std::nullopt}}}),
  };
  const std::vector<Alert> want = {
      offline(4, std::nullopt),   offline(9, 500.5),
      above(3, "humidity", 80),   above(3, "temperature", 30),
      below(5, "x", 0),           line(7, "1l", "DISTORTED"),
      line(7, "2r", "NO_CURRENT"),
  };
  EXPECT_EQ(view::alerts(devices, 1000), want);
}

// Amplifier line alerts need an online Amp whose metrics are at most 300 s old (1000 − 700 = 300
// passes, 301 fails); a future metrics_at also counts. Of the four state metrics, LOAD_CHANGED and
// IDLE_NOISE alert, while "OK" and the non-text Int(3) do not, which gives 2.
TEST(ViewAlerts, AmplifierLinesOnlyFromFreshMetrics) {
  struct Case {
    std::optional<double> metrics_at;
    bool online;
    Kind kind;
    std::size_t want;
  };
  const Case cases[] = {
      {700.0, true, Kind::Amp, 2},      // 300 s old
      {699.0, true, Kind::Amp, 0},      // 301 s old
      {1100.0, true, Kind::Amp, 2},     // from the future
      {kInf, true, Kind::Amp, 2},       // an age that is no number counts as fresh
      {std::nullopt, true, Kind::Amp, 0},
      {1000.0, false, Kind::Amp, 0},    // seen offline: the offline alert alone
      {1000.0, true, Kind::Switch, 0},  // state words of another kind
  };
  for (const auto& c : cases) {
    DeviceState d = device(1, c.kind, true, c.online,
                           {{"ch1l_state", Value::Text("LOAD_CHANGED")}, {"ch1r_state", Value::Text("IDLE_NOISE")},
                            {"ch2l_state", Value::Text("OK")}, {"ch2r_state", Value::Int(3)}});
    d.live.metrics_at = c.metrics_at;
    std::size_t lines = 0;
    // Only Line alerts are counted, because the offline case still produces an Offline alert.
    for (const Alert& a : view::alerts(std::vector{d}, 1000)) lines += std::holds_alternative<AlertKind::Line>(a.kind.v);
    EXPECT_EQ(lines, c.want) << c.metrics_at.value_or(-1) << " " << c.online;
  }
}

// Offline alerts and NO_CURRENT are faults; above, below and DISTORTED are warnings. A token is
// "id|key"; for offline alerts the since is appended, floored to whole seconds (−0.5 becomes −1),
// left out when NaN or infinite, and held to the int64 maximum when too large.
TEST(ViewAlerts, LevelKeyAndToken) {
  struct Case {
    Alert alert;
    Level level;
    std::string key;
    std::string token;
  };
  const Case cases[] = {
      {offline(42, 1700000000.7), Level::Fault, "off", "42|off|1700000000"},
      {offline(42, std::nullopt), Level::Fault, "off", "42|off"},
      {offline(42, -0.5), Level::Fault, "off", "42|off|-1"},  // rounded down
      {offline(42, kNaN), Level::Fault, "off", "42|off"},
      {offline(42, kInf), Level::Fault, "off", "42|off"},
      {offline(42, 1e300), Level::Fault, "off", "42|off|9223372036854775807"},
      {offline(-3, 5), Level::Fault, "off", "-3|off|5"},
      {above(7, "temperature", 30), Level::Warning, "above:temperature", "7|above:temperature"},
      {below(7, "det.person", 1), Level::Warning, "below:det.person", "7|below:det.person"},
      {line(8, "2r", "NO_CURRENT"), Level::Fault, "line:2r", "8|line:2r"},
      {line(8, "1l", "DISTORTED"), Level::Warning, "line:1l", "8|line:1l"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.alert.level(), c.level) << c.token;
    EXPECT_EQ(view::alert_key(c.alert), c.key) << c.token;
    EXPECT_EQ(view::alert_token(c.alert), c.token);
  }
}

// An offline device, or a missing metric, never counts as beyond, even under a limit it would
// break.
TEST(ViewAlerts, BeyondNeedsAnOnlineDevice) {
  const Metrics cold = {{"temperature", Value::Int(-5)}};
  const Thresholds limit = {{"temperature", {0.0, std::nullopt}}};
  EXPECT_TRUE(view::device_beyond(device(1, Kind::ThSensor, true, true, cold, limit)));
  EXPECT_FALSE(view::device_beyond(device(1, Kind::ThSensor, true, false, cold, limit)));
  EXPECT_FALSE(view::device_beyond(device(1, Kind::ThSensor, true, true, {}, limit)));
}

}  // namespace
