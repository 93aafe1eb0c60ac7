/*
 * Builds the display strings for a device detail view: readings with units, alert descriptions,
 * threshold summaries and rows, and chart and month summaries. It also merges threshold edits into
 * a new threshold map. Helpers in the anonymous namespace supply the range wording, unit suffixing
 * and the "no data" sentence. Each public function works only from its arguments, with no shared
 * state, and returns a fresh value.
 */
#include "halmo_client/detail.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "halmo_client/amp.hpp"
#include "halmo_client/fmt.hpp"
#include "halmo_proto/number.hpp"
#include "halmo_proto/text.hpp"

namespace halmo_client::detail {
namespace {

namespace api = halmo_proto::api;
namespace kind = halmo_proto::kind;
using store::DeviceState;

constexpr std::string_view kNoThreshold = "Không cảnh báo";
// Indexed by the numeric value of Range, so the entries must follow the enum's order.
constexpr std::string_view kRangeTexts[] = {"24 giờ qua", "7 ngày qua", "30 ngày qua"};

std::string_view range_text(Range range) {
  const auto i = static_cast<std::size_t>(range);
  // Out-of-range values clamp to the last entry: a Range holding 5 gives index min(5, 2) = 2, so
  // an unknown range never reads past the array.
  return kRangeTexts[std::min(i, std::size(kRangeTexts) - 1)];
}

void append_unit(std::string& out, std::string_view unit) {
  // An empty unit adds nothing, not even the separating space, so unitless values end at the
  // number.
  if (unit.empty()) return;
  out.append(fmt::kUnitSpace);
  out.append(unit);
}

std::string no_data(std::string_view label, std::string_view range) {
  return std::string(label) + " " + std::string(range) + ", chưa có dữ liệu";
}

// The total order of reals, for finite values: -0 comes before +0.
bool total_less(double a, double b) { return a < b || (a == b && std::signbit(a) && !std::signbit(b)); }

struct LimitLabels {
  std::string high;
  std::string low;
};

// Humidity and temperature get fixed wording, and every other point builds both labels from its
// lowercased label.
LimitLabels limit_labels(const kind::PointDef& def) {
  if (def.key == "humidity") return {"Báo khi ẩm trên", "Báo khi ẩm dưới"};
  if (def.key == "temperature") return {"Báo khi nóng hơn", "Báo khi lạnh hơn"};
  const std::string label = halmo_proto::text::lower(def.label);
  return {"Báo khi " + label + " trên", "Báo khi " + label + " dưới"};
}

}  // namespace

std::string with_unit(double x, std::string_view unit) {
  std::string out = fmt::decimal(x);
  append_unit(out, unit);
  return out;
}

std::string reading(double x, std::string_view unit) {
  std::string out;
  // NaN and infinities show a dash, and the unit is still appended after it.
  if (!std::isfinite(x)) {
    out = std::string(fmt::kDash);
  } else {
    // Unlike `decimal`, the trailing zero stays, and so does the sign of a
    // negative that rounds to zero.
    out = halmo_proto::number::comma_decimal(x, {.decimals = 1, .true_minus = true});
  }
  append_unit(out, unit);
  return out;
}

std::string alert_text(std::span<const DeviceState> devices, const view::Alert& alert, double now) {
  using view::AlertKind;
  // Offline alerts ignore the device list and report how long ago since was, measured against now.
  if (std::holds_alternative<AlertKind::Offline>(alert.kind.v)) {
    return std::string(fmt::kOffline) + " \u00B7 " + fmt::age(alert.since, now);
  }
  if (const auto* line = std::get_if<AlertKind::Line>(&alert.kind.v)) return amp::fault_long(line->line, line->state);

  const auto* above = std::get_if<AlertKind::Above>(&alert.kind.v);
  const auto* below = std::get_if<AlertKind::Below>(&alert.kind.v);
  // From here the alert is handled as Above or Below, and the key, limit and word all come from
  // whichever pointer is set.
  const std::string& key = above != nullptr ? above->key : below->key;
  const double limit = above != nullptr ? above->limit : below->limit;
  const std::string_view word = above != nullptr ? "trên" : "dưới";

  const auto device = std::find_if(devices.begin(), devices.end(),
                                   [&](const DeviceState& d) { return d.device.id == alert.device_id; });
  // Without a matching device or point definition, the raw key is the label and no unit is shown.
  // The current value is inserted only when the device reports that metric.
  std::string_view label = key;
  std::string_view unit;
  const halmo_proto::value::Value* value = nullptr;
  if (device != devices.end()) {
    if (const kind::PointDef* def = kind::point(device->device.kind, key)) {
      label = def->label;
      unit = def->unit;
    }
    value = device->metric(key);
  }
  std::string out(label);
  if (value != nullptr) {
    out += " " + fmt::value_text(*value, unit) + ",";
  }
  out += " " + std::string(word) + " ngưỡng " + with_unit(limit, unit);
  return out;
}

std::string threshold_text(const std::optional<api::Threshold>& threshold, std::string_view unit) {
  // An absent threshold and a present one with neither bound both read as no warning.
  if (!threshold) return std::string(kNoThreshold);
  const auto& [min, max] = *threshold;
  if (min && max) return "Dưới " + with_unit(*min, unit) + ", trên " + with_unit(*max, unit);
  if (min) return "Dưới " + with_unit(*min, unit);
  if (max) return "Trên " + with_unit(*max, unit);
  return std::string(kNoThreshold);
}

std::vector<std::pair<std::string, std::string>> limit_rows(kind::Kind kind, const api::Thresholds* thresholds) {
  std::vector<std::pair<std::string, std::string>> rows;
  if (thresholds == nullptr) return rows;
  // Only numeric fixed points with at least one bound produce rows, in the kind's point order. The
  // upper-bound row comes before the lower one.
  for (const kind::PointDef& def : kind::fixed_points(kind)) {
    if (def.value_type != kind::PointType::Number) continue;
    const auto it = thresholds->find(def.key);
    if (it == thresholds->end()) continue;
    const api::Threshold& t = it->second;
    if (!t.max && !t.min) continue;
    LimitLabels labels = limit_labels(def);
    if (t.max) rows.emplace_back(std::move(labels.high), with_unit(*t.max, def.unit));
    if (t.min) rows.emplace_back(std::move(labels.low), with_unit(*t.min, def.unit));
  }
  return rows;
}

halmo_proto::Result<api::Thresholds, std::string> build_thresholds(const api::Thresholds& current,
                                                                   std::span<const Edit> edits) {
  // Edits apply in order to a copy, so current is untouched, and a later edit for the same key
  // overrides an earlier one.
  api::Thresholds out = current;
  for (const Edit& e : edits) {
    // The first edit with min above max aborts the whole merge and returns its key as the error.
    // Equal bounds are accepted.
    if (e.min && e.max && *e.min > *e.max) return halmo_proto::Err(e.key);
    // Clearing both bounds removes the key rather than storing an empty threshold.
    if (!e.min && !e.max) {
      out.erase(e.key);
    } else {
      out.insert_or_assign(e.key, api::Threshold{e.min, e.max});
    }
  }
  return out;
}

std::string chart_summary(std::string_view label, Range range, std::span<const std::pair<double, double>> points,
                          std::string_view unit) {
  const std::pair<double, double>* latest = nullptr;
  double low = 0;
  double high = 0;
  // Each pair is (time, value). Pairs with a non-finite time or value take no part in low, high or
  // latest.
  for (const auto& p : points) {
    if (!std::isfinite(p.first) || !std::isfinite(p.second)) continue;
    if (latest == nullptr) {
      low = high = p.second;
      latest = &p;
      continue;
    }
    low = std::min(low, p.second);
    high = std::max(high, p.second);
    // Latest ends up with the greatest time. On a tie the later pair in the span wins, since only
    // a strictly smaller time keeps the earlier pick. With times +0 then -0, -0 ranks lower, so +0
    // stays latest.
    if (!total_less(p.first, latest->first)) latest = &p;
  }
  if (latest == nullptr) return no_data(label, range_text(range));
  return std::string(label) + " " + std::string(range_text(range)) + ", thấp nhất " + reading(low, unit) +
         ", cao nhất " + reading(high, unit) + ", hiện tại " + reading(latest->second, unit);
}

std::string month_summary(std::string_view label, std::span<const api::HourPoint> buckets, std::string_view unit) {
  const std::string_view range = range_text(Range::Month);
  bool any = false;
  double low = 0;
  double high = 0;
  double weighted = 0;
  double count = 0;
  for (const api::HourPoint& b : buckets) {
    // A bucket counts only when all its numbers are finite, its min is not above its max, and it
    // holds at least one sample.
    const bool usable = std::isfinite(b.time) && std::isfinite(b.avg) && std::isfinite(b.min) &&
                        std::isfinite(b.max) && b.min <= b.max && b.count > 0;
    if (!usable) continue;
    low = any ? std::min(low, b.min) : b.min;
    high = any ? std::max(high, b.max) : b.max;
    any = true;
    // The mean is weighted by sample count: buckets (avg 10, count 1) and (avg 20, count 3) give
    // (10 + 60) / 4 = 17.5, not the plain 15.
    weighted += b.avg * b.count;
    count += b.count;
  }
  // Every bucket that counts adds a positive count, so count is above zero whenever any is set.
  if (!any) return no_data(label, range);
  return std::string(label) + " " + std::string(range) + ", thấp nhất " + reading(low, unit) + ", cao nhất " +
         reading(high, unit) + ", trung bình " + reading(weighted / count, unit);
}

}  // namespace halmo_client::detail
