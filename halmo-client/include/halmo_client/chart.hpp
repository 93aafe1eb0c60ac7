// A point's history as the geometry of a line chart the page draws as vector
// paths: the value line, the area under it, the hourly minimum-to-maximum
// band, value ticks, time labels, alert-limit lines and one probe dot per
// sample; bucket averages for every sparkline and chart series; the figures
// shown beside a chart and the probe's read-out texts.
//
// Samples are (time in Unix seconds, value) pairs in any order and may hold
// non-finite numbers; nothing here fails: bad input gives empty paths, empty
// lists or absent results. The current time and time-zone offset are
// arguments.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "halmo_proto/api.hpp"

namespace halmo_client::chart {

struct Sample {
  double t = 0;
  double v = 0;
  friend bool operator==(const Sample&, const Sample&) = default;
};

// One bucket's range at time `t`.
struct BandEntry {
  double t = 0;
  double low = 0;
  double high = 0;
  friend bool operator==(const BandEntry&, const BandEntry&) = default;
};

enum class Span : std::uint8_t { Day = 0, Week = 1, Month = 2 };

// The drawing box; y grows downwards.
struct Plot {
  double width = 0;
  double height = 0;
  double pad_left = 0;
  double pad_right = 0;
  double pad_top = 0;
  double pad_bottom = 0;
};

// One probe point per drawn sample.
struct Dot {
  std::optional<std::pair<double, double>> band;  // (low, high) of the bucket at exactly this time
  double t = 0;
  double v = 0;
  double x = 0;
  double y = 0;
  friend bool operator==(const Dot&, const Dot&) = default;
};

// A position along an axis with its label.
struct Tick {
  double at = 0;
  std::string text;
  friend bool operator==(const Tick&, const Tick&) = default;
};

struct Chart {
  std::string line;               // "M x y L x y ..." sub-paths, one per unbroken run
  std::string area;               // closed areas down to the bottom of the plot
  std::string band;               // closed minimum-to-maximum bands
  std::vector<Tick> y_ticks;      // always three: bottom, middle, top value
  std::vector<Tick> x_ticks;      // always three: left, middle, right
  std::vector<Tick> limit_lines;  // one per finite limit
  std::vector<Dot> dots;          // in time order
};

struct Stats {
  double max = 0;
  double min = 0;
  double mean = 0;
  friend bool operator==(const Stats&, const Stats&) = default;
};

using Labels = std::array<std::string_view, 3>;

// Where v lies on the way from lo (0) to hi (1), for lo below hi. A span
// beyond the largest double is measured in halves, which scale exactly, so
// that values near ±1e308 still find their place.
double share(double v, double lo, double hi);

// A finite range [lo, hi] to divide by: as given when hi is above lo;
// otherwise lo + step above lo or, where the magnitude swallows that step,
// `step` units of lo's last place above it, or below it at the top of the
// doubles. lo must be finite and step above 0.
std::pair<double, double> widen(double lo, double hi, double step);

// The samples whose time and value are both finite, stably sorted by time.
std::vector<Sample> finite_sorted(std::span<const Sample> samples);

// One averaged sample (mean time, mean value) per occupied bucket
// floor(t / width), in time order; a width not above 0 only filters and sorts.
std::vector<Sample> downsample(std::span<const Sample> samples, double width);

// The chart over [start, end]; a sample starts a new run of the line when it
// comes more than `gap` seconds after the one before.
Chart chart_with(std::span<const Sample> samples, std::span<const BandEntry> bands, double start, double end,
                 std::span<const double> limits, const Plot& plot, double gap, const Labels& labels);
// The last day, week (15-minute averages) or month (hourly averages) up to now.
Chart chart_span(std::span<const Sample> samples, Span span, double now, std::span<const double> limits,
                 const Plot& plot);
// The day chart's gap and labels over the caller's window.
Chart chart(std::span<const Sample> samples, double start, double end, std::span<const double> limits,
            const Plot& plot);
// The last 30 days from hourly buckets: their averages as the line, their
// ranges as the band, no area.
Chart chart_month(std::span<const halmo_proto::api::HourPoint> hours, double now, std::span<const double> limits,
                  const Plot& plot);

std::optional<Stats> stats(std::span<const Sample> samples);
// Means weighted by each hour's sample count.
std::optional<Stats> hour_stats(std::span<const halmo_proto::api::HourPoint> hours);

// The dot nearest to x (the first on a tie) when it lies within `radius`.
std::optional<std::size_t> probe(std::span<const Dot> dots, double x, double radius);
// The dot nearest in time (the first on a tie) within `tolerance` seconds.
std::optional<std::size_t> probe_at(std::span<const Dot> dots, double time, double tolerance);

// "HH:MM" today, "HH:MM hôm qua" yesterday, else "D/M HH:MM" on the day
// chart; "D/M HH:MM" on the week chart; "D/M, H giờ" on the month chart.
std::string probe_time(Span span, double t, double now, std::int32_t offset_minutes);
// The value, or "trung bình {value} ({low} đến {high})" for a dot with a band.
std::string probe_value(const Dot& dot, std::string_view unit);
// One decimal with a comma and "−"; a whole number of "người" without one;
// "°C" shows as "°"; other units after U+202F.
std::string stat_text(double v, std::string_view unit);
// A path coordinate: one decimal (ties to even), ".0" dropped, never "-0".
std::string n(double x);

}  // namespace halmo_client::chart
