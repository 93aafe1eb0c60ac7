/*
 * Computes what a sensor card shows: a footer line with a severity level, which point to chart, a
 * one-hour trend text, sparkline point strings, whether a point is over its limits, and the layout
 * of a limit range bar. Times are seconds, compared against the caller's now. Samples pass through
 * chart::finite_sorted before use, so the trend and sparkline code can rely on them being finite
 * and ordered. Bar and marker positions are percentages rounded to tenths.
 */
#include "halmo_client/sensor.hpp"

#include <algorithm>
#include <cmath>

#include "halmo_client/fmt.hpp"
#include "halmo_proto/kind.hpp"
#include "halmo_proto/number.hpp"

namespace halmo_client::sensor {
namespace {

namespace kind = halmo_proto::kind;
namespace number = halmo_proto::number;
using halmo_proto::api::Threshold;
using overview::Graded;
using overview::Level;
using store::DeviceState;

// Ages in seconds: a reading counts as stale after 5 minutes, a trend needs its last sample within
// 15 minutes and looks back one hour, and that hour must hold at least 30 minutes of data.
constexpr double kStaleAfterSeconds = 300;
constexpr double kTrendFreshSeconds = 900;
constexpr double kTrendWindowSeconds = 3600;
constexpr double kTrendMinSpanSeconds = 1800;

double round_tenth(double x) { return number::round_half_away(x * 10) / 10; }
// Keeps a bar position within 0 to 100 percent.
double position(double x) { return round_tenth(std::clamp(x, 0.0, 100.0)); }

// Strict on both sides, so a value equal to a bound is inside.
bool beyond_limits(double x, const Threshold& t) { return (t.max && x > *t.max) || (t.min && x < *t.min); }

}  // namespace

std::string short_(double x, std::string_view unit) {
  std::string t = fmt::decimal(x);
  if (unit.empty()) return t;
  // Celsius is shortened to a bare degree sign; other units follow the number after
  // fmt::kUnitSpace.
  if (unit == "°C") return t + "°";
  return t + std::string(fmt::kUnitSpace) + std::string(unit);
}

std::optional<Graded> sensor_foot(const DeviceState& device, double now) {
  const store::Live& live = device.live;
  // Checks run in priority order: offline is a fault (with the time since last seen, when known),
  // a crossed limit is a warning, and only then come the no-data and stale notes.
  if (device.offline()) {
    std::optional<std::string> d;
    if (live.last_seen) d = overview::duration_short(now - *live.last_seen);
    return Graded{d ? std::string(fmt::kOffline) + " " + *d : std::string(fmt::kOffline), Level::Fault};
  }
  if (auto beyond = overview::first_beyond(device)) return Graded{std::move(*beyond), Level::Warning};
  if (!live.seen) return std::nullopt;
  if (!live.last_seen) return Graded{std::string(fmt::kNoData), Level::Normal};
  const double age = now - *live.last_seen;
  // A non-finite age, such as one from a non-finite now, never counts as stale.
  if (std::isfinite(age) && age > kStaleAfterSeconds) return Graded{fmt::age(live.last_seen, now), Level::Normal};
  return std::nullopt;
}

std::optional<std::string_view> trend_point(const DeviceState& device) {
  const kind::Kind k = device.device.kind;
  if (k == kind::Kind::Camera || k == kind::Kind::Other) return std::nullopt;
  std::optional<std::string_view> first;
  // Without live online metrics the loop stops at the first numeric point; otherwise it prefers
  // the first numeric point whose current value crosses its threshold.
  const bool live = !device.live.metrics.empty() && device.live.online;
  for (const kind::PointDef& def : kind::fixed_points(k)) {
    if (def.value_type != kind::PointType::Number) continue;
    if (!first) first = def.key;
    if (!live) break;
    const std::optional<double> x = device.number(def.key);
    const auto t = device.device.thresholds.find(def.key);
    if (x && t != device.device.thresholds.end() && beyond_limits(*x, t->second)) return def.key;
  }
  return first;
}

std::optional<Trend> trend(std::span<const Sample> samples, double now, std::string_view unit) {
  const std::vector<Sample> p = chart::finite_sorted(samples);
  if (p.empty() || !std::isfinite(now)) return std::nullopt;
  const Sample& last = p.back();
  if (now - last.t > kTrendFreshSeconds) return std::nullopt;
  // Never reaches end, because the last sample itself is inside the window.
  const auto first = std::find_if(p.begin(), p.end(),
                                  [&](const Sample& s) { return s.t >= last.t - kTrendWindowSeconds; });
  // With the last sample at 10000, the window starts at 6400. If the first sample in it is at
  // 7000, the 3000-second span passes, and going from 20.1 to 21.3 gives "1.2°" with Up.
  if (last.t - first->t < kTrendMinSpanSeconds) return std::nullopt;
  const double d = round_tenth(last.v - first->v);
  // After rounding to tenths, this holds only when the change rounds to zero.
  if (std::abs(d) < 0.05) return Trend{"Không đổi trong 1 giờ qua", Dir::Flat};
  return Trend{short_(std::abs(d), unit) + " trong 1 giờ qua", d > 0 ? Dir::Up : Dir::Down};
}

std::vector<std::string> spark(std::span<const Sample> samples, double now, double width, double height) {
  // A six-hour window, ten-minute buckets, and a break wherever samples sit more than 30 minutes
  // apart.
  return spark_span(samples, now, 6, 600, 1800, width, height);
}

std::vector<std::string> spark_span(std::span<const Sample> samples, double now, std::uint32_t hours, double bucket,
                                    double gap, double width, double height) {
  const double start = now - static_cast<double>(hours) * 3600;
  std::vector<Sample> p;
  for (const Sample& s : chart::finite_sorted(samples)) {
    if (start <= s.t && s.t <= now) p.push_back(s);
  }
  const std::vector<Sample> q = chart::downsample(p, bucket);
  std::vector<std::string> out;
  // Fewer than two points after downsampling, or a window with no length, give no lines.
  if (q.size() < 2 || !(now > start)) return out;
  const auto [lo_it, hi_it] =
      std::minmax_element(q.begin(), q.end(), [](const Sample& a, const Sample& b) { return a.v < b.v; });
  const double lo = lo_it->v;
  const double hi = hi_it->v;
  const auto point = [&](const Sample& s) {
    const double x = (s.t - start) / (now - start) * width;
    // The lowest value maps to y = height-2 and the highest to y = 2. A flat series sits at
    // mid-height instead of dividing by zero.
    const double y = hi - lo < 1e-9 ? height * 0.5 : (height - 2) - (height - 4) * (s.v - lo) / (hi - lo);
    return chart::n(x) + "," + chart::n(y);
  };
  std::size_t begin = 0;
  // Running to q.size() closes the last run. With times 0, 600, 3000, 3600 and gap 1800, it gives
  // two runs of two points each; runs of one point are dropped.
  for (std::size_t i = 1; i <= q.size(); ++i) {
    if (i < q.size() && !(q[i].t - q[i - 1].t > gap)) continue;
    if (i - begin >= 2) {
      std::string run;
      for (std::size_t j = begin; j < i; ++j) {
        if (j > begin) run += ' ';
        run += point(q[j]);
      }
      out.push_back(std::move(run));
    }
    begin = i;
  }
  return out;
}

bool point_hot(const DeviceState& device, std::string_view key) {
  if (!device.live.online) return false;
  const halmo_proto::value::Value* v = device.metric(key);
  if (v == nullptr) return false;
  std::optional<double> x;
  // Only integer or real metrics are judged; other value types count as not hot.
  if (const auto* i = std::get_if<std::int64_t>(&v->v)) x = static_cast<double>(*i);
  if (const auto* r = std::get_if<double>(&v->v)) x = *r;
  if (!x) return false;
  std::optional<Threshold> threshold;
  if (auto it = device.device.thresholds.find(key); it != device.device.thresholds.end()) threshold = it->second;
  // The judgement is left to overview::beyond_reason, which is given no threshold when the device
  // has none for the key.
  return overview::beyond_reason(device.device.kind, key, threshold, *x).has_value();
}

std::optional<RangeBar> range_bar(std::string_view key, std::string_view unit, const std::optional<Threshold>& threshold,
                                  std::optional<double> value) {
  if (!threshold) return std::nullopt;
  std::optional<double> lo = threshold->min;
  std::optional<double> hi = threshold->max;
  if (lo && !std::isfinite(*lo)) lo.reset();
  if (hi && !std::isfinite(*hi)) hi.reset();
  // A bar needs at least one finite bound.
  if (!lo && !hi) return std::nullopt;

  const auto one_margin = [&](double limit) {
    if (key == "temperature") return 12.0;
    if (key == "humidity") return 30.0;
    return std::max(0.3 * std::abs(limit), 1.0);
  };
  double a = 0;
  double b = 0;
  if (lo && hi) {
    double m2 = std::max(0.3 * std::abs(*hi), 1.0) * 0.25;
    if (key == "temperature") m2 = 3;
    if (key == "humidity") m2 = 7.5;
    // With both bounds, the padding is a third of the gap or the key's minimum: temperature 18 to
    // 30 pads by max(4, 3) = 4, giving 14 to 34.
    const double pad = std::max((*hi - *lo) / 3, m2);
    a = *lo - pad;
    b = *hi + pad;
  } else if (hi) {
    // With a single bound, most of the margin goes on the safe side: a temperature max of 30 gives
    // 18 to 34, and a generic max of 50 gives margin 15, so 35 to 55.
    const double m1 = one_margin(*hi);
    a = *hi - m1;
    b = *hi + m1 / 3;
  } else {
    const double m1 = one_margin(*lo);
    a = *lo - m1 / 3;
    b = *lo + m1;
  }
  std::optional<double> v = value;
  if (v && !std::isfinite(*v)) v.reset();
  if (v) {
    // A value outside the range stretches it to the value plus 5% of the range's width.
    const double e = (b - a) * 0.05;
    if (*v < a) a = *v - e;
    if (*v > b) b = *v + e;
  }
  if (key == "humidity") {
    a = std::max(a, 0.0);
    b = std::min(b, 100.0);
  }
  a = std::floor(a);
  b = std::ceil(b);
  const double span = std::max(b - a, 1e-9);

  RangeBar bar;
  bar.low_text = lo ? "Báo dưới " + short_(*lo, unit) : short_(a, unit);
  bar.high_text = hi ? "Báo trên " + short_(*hi, unit) : short_(b, unit);
  if (lo) bar.low_zone = position((*lo - a) / span * 100);
  // high_zone is measured from the right end of the bar, low_zone from the left.
  if (hi) bar.high_zone = round_tenth(100 - std::clamp((*hi - a) / span * 100, 0.0, 100.0));
  if (v) bar.marker = position((*v - a) / span * 100);
  bar.beyond = v && ((hi && *v > *hi) || (lo && *v < *lo));
  return bar;
}

}  // namespace halmo_client::sensor
