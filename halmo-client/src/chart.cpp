/*
 * Builds chart geometry: path strings with M, L and Z commands, plus tick and limit positions.
 * chart_with keeps finite samples and min/max bands inside the window, sorts them by time, derives
 * a y range of even width from values and limits, maps them onto the plot, and draws line, area
 * and band paths broken wherever neighbouring times are more than gap apart. chart_span, chart and
 * chart_month choose the window, bucket width, gap and labels; stats and hour_stats summarise
 * values; probe, probe_at, probe_time and probe_value find and format the dot nearest a pointer.
 */
#include "halmo_client/chart.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <tuple>

#include "halmo_client/civil.hpp"
#include "halmo_client/dash.hpp"
#include "halmo_client/fmt.hpp"
#include "halmo_proto/number.hpp"
#include "halmo_proto/text.hpp"

namespace halmo_client::chart {
namespace {

namespace number = halmo_proto::number;
namespace text = halmo_proto::text;
using halmo_proto::api::HourPoint;

constexpr Labels kDayLabels = {"24 giờ trước", "12 giờ trước", "Bây giờ"};
constexpr Labels kWeekLabels = {"7 ngày trước", "", "Bây giờ"};
constexpr Labels kMonthLabels = {"30 ngày trước", "", "Hôm nay"};
// Window lengths in seconds: one day, seven days and thirty days.
constexpr double kDaySecs = 86400;
constexpr double kWeekSecs = 604800;
constexpr double kMonthSecs = 2592000;

// A sample that can be drawn and counted: finite time and value.
bool finite(const Sample& s) { return std::isfinite(s.t) && std::isfinite(s.v); }

// An hour that can be drawn and counted: finite, ordered and not empty.
bool counts(const HourPoint& h) {
  // An hour with count 0 or min above max is left out of both the drawing and the statistics.
  return std::isfinite(h.time) && std::isfinite(h.avg) && std::isfinite(h.min) && std::isfinite(h.max) &&
         h.min <= h.max && h.count != 0;
}

// Total order on finite reals: -0 before +0.
bool time_before(double a, double b) {
  // Ordering -0 before +0 makes the comparison strict on every finite time, as stable_sort needs.
  if (a < b) return true;
  return a == b && std::signbit(a) && !std::signbit(b);
}

// An invalid window accepts every time; chart_with calls this only when the window is valid.
bool in_window(double t, bool valid, double start, double end) { return !valid || (start <= t && t <= end); }

void move_to(std::string& out, double x, double y) {
  out += 'M';
  out += n(x);
  out += ' ';
  out += n(y);
}

void line_to(std::string& out, double x, double y) {
  out += " L";
  out += n(x);
  out += ' ';
  out += n(y);
}

// Adds a space only between subpaths, never before the first.
void separate(std::string& out) {
  if (!out.empty()) out += ' ';
}

// Index ranges [first, last) of the runs: a new run starts after a step
// longer than `gap`.
template <typename T>
std::vector<std::pair<std::size_t, std::size_t>> runs_of(const std::vector<T>& items, double gap) {
  // Items must be sorted by t. Example: times 0, 100 and 500 with gap 300 give [0,2) and [2,3); no
  // items give no runs.
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  std::size_t begin = 0;
  for (std::size_t i = 1; i <= items.size(); ++i) {
    if (i == items.size() || items[i].t - items[i - 1].t > gap) {
      if (i > begin) runs.emplace_back(begin, i);
      begin = i;
    }
  }
  return runs;
}

// A mean of finite values whose plain `sum` (over `weight`) may have
// overflowed: values near the largest double overflow where their mean does
// not. The mean is then the sum of their shares, which `shares` adds, held to
// the values' extremes, which rounding could pass.
template <typename Shares>
double mean_from(double sum, double weight, double low, double high, Shares shares) {
  // The plain mean is used when the sum stayed finite; otherwise the sum of shares, clamped into
  // [low, high].
  if (std::isfinite(sum)) return sum / weight;
  return std::clamp(shares(), low, high);
}

// The mean of one field over a bucket.
double mean_of(std::span<const Sample> bucket, double Sample::*field) {
  // The bucket must not be empty, because front() seeds low and high.
  const double count = static_cast<double>(bucket.size());
  double sum = 0;
  double low = bucket.front().*field;
  double high = low;
  for (const Sample& s : bucket) {
    sum += s.*field;
    low = std::min(low, s.*field);
    high = std::max(high, s.*field);
  }
  return mean_from(sum, count, low, high, [&] {
    double shares = 0;
    for (const Sample& s : bucket) shares += s.*field / count;
    return shares;
  });
}

}  // namespace

// One decimal with a trailing ".0" removed and negative zero shown as "0": 12.04 gives "12" and
// -0.04 gives "0".
std::string n(double x) {
  std::string s = number::fixed(x, 1);
  if (s.size() >= 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  if (s == "-0") s = "0";
  return s;
}

// Fraction of the way from lo to hi. When hi - lo overflows, every term is halved first, so lo =
// -1e308 with hi = 1e308 still gives 0.5 at v = 0.
double share(double v, double lo, double hi) {
  const double span = hi - lo;
  if (std::isfinite(span)) return (v - lo) / span;
  return (v / 2 - lo / 2) / (hi / 2 - lo / 2);
}

// A range with hi above lo is kept; otherwise step is added above lo, so (5, 5, 2) gives (5, 7).
std::pair<double, double> widen(double lo, double hi, double step) {
  if (hi > lo) return {lo, hi};
  if (lo + step > lo) return {lo, lo + step};
  // Above 2^53 a step of a few units vanishes in rounding: count it in
  // units of lo's last place instead.
  const double wide = step * std::ldexp(1.0, std::ilogb(lo) - (std::numeric_limits<double>::digits - 1));
  if (std::isfinite(lo + wide)) return {lo, lo + wide};
  // Near the largest double the range is widened downwards instead.
  return {lo - wide, lo};
}

// Non-finite samples are dropped; stable_sort keeps input order among equal times.
std::vector<Sample> finite_sorted(std::span<const Sample> samples) {
  std::vector<Sample> out;
  out.reserve(samples.size());
  for (const Sample& s : samples) {
    if (finite(s)) out.push_back(s);
  }
  std::stable_sort(out.begin(), out.end(), [](const Sample& a, const Sample& b) { return time_before(a.t, b.t); });
  return out;
}

std::vector<Sample> downsample(std::span<const Sample> samples, double width) {
  std::vector<Sample> sorted = finite_sorted(samples);
  // A zero, negative or NaN width returns the sorted samples unchanged.
  if (!(width > 0)) return sorted;
  std::vector<Sample> out;
  std::size_t i = 0;
  while (i < sorted.size()) {
    // Sorted times make each bucket contiguous: with width 900, times 100 and 899 share bucket 0
    // and 900 starts bucket 1. Each bucket becomes one sample at the mean time and mean value.
    const double bucket = std::floor(sorted[i].t / width);
    const std::size_t first = i;
    while (i < sorted.size() && std::floor(sorted[i].t / width) == bucket) ++i;
    const std::span<const Sample> in_bucket(sorted.data() + first, i - first);
    out.push_back({mean_of(in_bucket, &Sample::t), mean_of(in_bucket, &Sample::v)});
  }
  return out;
}

Chart chart_with(std::span<const Sample> samples, std::span<const BandEntry> bands, double start, double end,
                 std::span<const double> limits, const Plot& plot, double gap, const Labels& labels) {
  // With an invalid window there are no points or bands, and the y range comes from the limits
  // alone.
  const bool valid = std::isfinite(start) && std::isfinite(end) && start < end;

  std::vector<Sample> points;
  if (valid) {
    for (const Sample& s : finite_sorted(samples)) {
      if (in_window(s.t, valid, start, end)) points.push_back(s);
    }
  }
  std::vector<BandEntry> band;
  if (valid) {
    for (const BandEntry& b : bands) {
      if (std::isfinite(b.t) && std::isfinite(b.low) && std::isfinite(b.high) && b.low <= b.high &&
          in_window(b.t, valid, start, end)) {
        band.push_back(b);
      }
    }
    std::stable_sort(band.begin(), band.end(),
                     [](const BandEntry& a, const BandEntry& b) { return time_before(a.t, b.t); });
  }
  const std::vector<double> limit_values = dash::finite_values(limits);

  // Starting from the infinities leaves lo above hi when nothing was taken, which keeps the
  // default 0 to 2 range.
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  auto take = [&](double v) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  };
  for (const Sample& p : points) take(p.v);
  for (const BandEntry& b : band) {
    take(b.low);
    take(b.high);
  }
  for (double v : limit_values) take(v);
  double y0 = 0;
  double y1 = 2;
  if (lo <= hi) {
    // Half a unit of margin, then an even width so the middle tick is whole: values 3.2 to 7.9
    // give 2 to 9, which is widened to 2 to 10 with the midpoint at 6.
    y0 = std::floor(lo - 0.5);
    y1 = std::ceil(hi + 0.5);
    if (std::fmod(y1 - y0, 2.0) != 0) y1 += 1;
    // Values so large that the half-unit margins vanish in rounding must
    // still leave a range to divide by.
    std::tie(y0, y1) = widen(y0, y1, 2);
  }

  const double left = plot.pad_left;
  const double right = plot.width - plot.pad_right;
  const double top = plot.pad_top;
  const double bottom = plot.height - plot.pad_bottom;
  auto x_of = [&](double t) { return left + share(t, start, end) * (right - left); };
  // Larger values sit higher, because screen y grows downwards from top.
  auto y_of = [&](double v) { return bottom - share(v, y0, y1) * (bottom - top); };

  Chart c;
  // The ends' sum may lie beyond the largest double: midpoint halves first then.
  const double mid = std::midpoint(y0, y1);
  for (double v : {y0, mid, y1}) c.y_ticks.push_back({y_of(v), fmt::decimal(v)});
  c.x_ticks.push_back({left, std::string(labels[0])});
  c.x_ticks.push_back({(left + right) / 2, std::string(labels[1])});
  c.x_ticks.push_back({right, std::string(labels[2])});
  for (double v : limit_values) c.limit_lines.push_back({y_of(v), fmt::decimal(v)});

  c.dots.reserve(points.size());
  for (const Sample& p : points) {
    Dot d;
    d.t = p.t;
    d.v = p.v;
    d.x = x_of(p.t);
    d.y = y_of(p.v);
    // A band is attached to a dot only on exact time equality; the first match wins.
    auto hit = std::find_if(band.begin(), band.end(), [&](const BandEntry& b) { return b.t == p.t; });
    if (hit != band.end()) d.band = std::make_pair(hit->low, hit->high);
    c.dots.push_back(d);
  }

  // Runs with fewer than two entries draw no band. Each polygon goes forward along the highs and
  // back along the lows.
  for (auto [first, last] : runs_of(band, gap)) {
    if (last - first < 2) continue;
    separate(c.band);
    move_to(c.band, x_of(band[first].t), y_of(band[first].high));
    for (std::size_t i = first + 1; i < last; ++i) line_to(c.band, x_of(band[i].t), y_of(band[i].high));
    for (std::size_t i = last; i-- > first;) line_to(c.band, x_of(band[i].t), y_of(band[i].low));
    c.band += " Z";
  }

  // Point runs index into c.dots, which holds exactly one dot per point in the same order. A
  // single-point run is drawn as a zero-length segment; the area needs at least two points and
  // closes on the baseline.
  for (auto [first, last] : runs_of(points, gap)) {
    separate(c.line);
    move_to(c.line, c.dots[first].x, c.dots[first].y);
    for (std::size_t i = first + 1; i < last; ++i) line_to(c.line, c.dots[i].x, c.dots[i].y);
    if (last - first == 1) line_to(c.line, c.dots[first].x, c.dots[first].y);
    if (last - first < 2) continue;
    separate(c.area);
    move_to(c.area, c.dots[first].x, bottom);
    for (std::size_t i = first; i < last; ++i) line_to(c.area, c.dots[i].x, c.dots[i].y);
    line_to(c.area, c.dots[last - 1].x, bottom);
    c.area += " Z";
  }
  return c;
}

Chart chart_span(std::span<const Sample> samples, Span span, double now, std::span<const double> limits,
                 const Plot& plot) {
  switch (span) {
    case Span::Week: {
      // Week uses 15-minute buckets and breaks lines at 30 minutes; month uses hourly buckets and
      // a 2-hour gap; day uses raw samples and a 5-minute gap.
      const std::vector<Sample> s = downsample(samples, 900);
      return chart_with(s, {}, now - kWeekSecs, now, limits, plot, 1800, kWeekLabels);
    }
    case Span::Month: {
      const std::vector<Sample> s = downsample(samples, 3600);
      return chart_with(s, {}, now - kMonthSecs, now, limits, plot, 7200, kMonthLabels);
    }
    case Span::Day:
      break;
  }
  return chart_with(samples, {}, now - kDaySecs, now, limits, plot, 300, kDayLabels);
}

Chart chart(std::span<const Sample> samples, double start, double end, std::span<const double> limits,
            const Plot& plot) {
  // An arbitrary window drawn with the day labels and the 5-minute gap.
  return chart_with(samples, {}, start, end, limits, plot, 300, kDayLabels);
}

Chart chart_month(std::span<const HourPoint> hours, double now, std::span<const double> limits, const Plot& plot) {
  std::vector<Sample> samples;
  std::vector<BandEntry> bands;
  for (const HourPoint& h : hours) {
    // An hour at no finite time is left out of the drawing either way.
    if (!counts(h)) continue;
    samples.push_back({h.time, h.avg});
    bands.push_back({h.time, h.min, h.max});
  }
  // Hourly points break only at gaps above 3 hours, and the area is cleared, so only the line and
  // the band remain.
  Chart c = chart_with(samples, bands, now - kMonthSecs, now, limits, plot, 10800, kMonthLabels);
  c.area.clear();
  return c;
}

// Uses finite samples only and returns nullopt when there are none; Stats is filled in the order
// max, min, then mean.
std::optional<Stats> stats(std::span<const Sample> samples) {
  std::optional<Stats> out;
  double sum = 0;
  std::size_t count = 0;
  for (const Sample& s : samples) {
    if (!finite(s)) continue;
    if (!out) {
      out = Stats{s.v, s.v, 0};
    } else {
      out->max = std::max(out->max, s.v);
      out->min = std::min(out->min, s.v);
    }
    sum += s.v;
    ++count;
  }
  if (!out) return std::nullopt;
  const double n = static_cast<double>(count);
  out->mean = mean_from(sum, n, out->min, out->max, [&] {
    double shares = 0;
    for (const Sample& s : samples) {
      if (finite(s)) shares += s.v / n;
    }
    return shares;
  });
  return out;
}

// The mean is weighted by count: averages 10 over 2 and 20 over 6 give (20 + 120) / 8 = 17.5. max
// and min come from the hours' own extremes.
std::optional<Stats> hour_stats(std::span<const HourPoint> hours) {
  std::optional<Stats> out;
  double weighted = 0;
  double total = 0;
  for (const HourPoint& h : hours) {
    if (!counts(h)) continue;
    const double count = static_cast<double>(h.count);
    if (!out) {
      out = Stats{h.max, h.min, 0};
    } else {
      out->max = std::max(out->max, h.max);
      out->min = std::min(out->min, h.min);
    }
    weighted += h.avg * count;
    total += count;
  }
  if (!out) return std::nullopt;
  out->mean = mean_from(weighted, total, out->min, out->max, [&] {
    double shares = 0;
    for (const HourPoint& h : hours) {
      if (counts(h)) shares += h.avg * (static_cast<double>(h.count) / total);
    }
    return shares;
  });
  return out;
}

namespace {

// Ties keep the earlier dot, NaN distances are skipped, and a nearest dot beyond reach gives
// nullopt rather than a farther match.
template <typename Key>
std::optional<std::size_t> nearest(std::span<const Dot> dots, double at, double reach, Key key) {
  if (!std::isfinite(at) || dots.empty()) return std::nullopt;
  std::optional<std::size_t> best;
  double best_distance = 0;
  for (std::size_t i = 0; i < dots.size(); ++i) {
    const double d = std::abs(key(dots[i]) - at);
    if (std::isnan(d)) continue;
    if (!best || d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  if (best && best_distance <= reach) return best;
  return std::nullopt;
}

}  // namespace

std::optional<std::size_t> probe(std::span<const Dot> dots, double x, double radius) {
  return nearest(dots, x, radius, [](const Dot& d) { return d.x; });
}

std::optional<std::size_t> probe_at(std::span<const Dot> dots, double time, double tolerance) {
  return nearest(dots, time, tolerance, [](const Dot& d) { return d.t; });
}

// Time is shifted by the offset in minutes, then split into a day number and seconds clamped to
// 0..86399. Example: offset 420 and t = 0 give local 25200, which is day 0 at hour 7.
std::string probe_time(Span span, double t, double now, std::int32_t offset_minutes) {
  const double shift = static_cast<double>(offset_minutes) * 60;
  const double local = t + shift;
  const double day_real = std::floor(local / kDaySecs);
  const std::int64_t day = number::saturate_i64(day_real);
  const std::int64_t s = std::clamp<std::int64_t>(number::saturate_i64(local - day_real * kDaySecs), 0, 86399);
  const std::int64_t hour = s / 3600;
  const civil::Date date = civil::date_of(day);
  const std::string clock = civil::clock_text(s);
  const std::string day_month = std::to_string(date.day) + "/" + std::to_string(date.month);
  switch (span) {
    case Span::Day: {
      const std::int64_t today = number::saturate_i64(std::floor((now + shift) / kDaySecs));
      if (today == day) return clock;
      // Today being one after the sample's day means the sample is from yesterday.
      if (today == civil::add_sat(day, 1)) return clock + " hôm qua";
      return day_month + " " + clock;
    }
    case Span::Week:
      return day_month + " " + clock;
    case Span::Month:
      break;
  }
  return day_month + ", " + std::to_string(hour) + " giờ";
}

std::string stat_text(double v, std::string_view unit) {
  std::string t;
  // Person counts that are whole numbers show no decimal.
  if (unit == "người" && std::isfinite(v) && v == std::trunc(v)) {
    t = std::to_string(number::saturate_i64(v));
  } else {
    // A statistic keeps its one decimal; a negative that rounds to zero shows as "0,0".
    t = number::comma_decimal(v, {.decimals = 1, .true_minus = true, .unsigned_zero = true});
  }
  if (unit.empty()) return t;
  // Celsius shows only the degree sign, with no unit space.
  if (unit == "°C") return t + "°";
  return t + std::string(fmt::kUnitSpace) + std::string(unit);
}

std::string probe_value(const Dot& dot, std::string_view unit) {
  // A dot with a band reads as its average followed by the band's range.
  if (!dot.band) return stat_text(dot.v, unit);
  return "trung bình " + stat_text(dot.v, unit) + " (" + stat_text(dot.band->first, unit) + " đến " +
         stat_text(dot.band->second, unit) + ")";
}

}  // namespace halmo_client::chart
