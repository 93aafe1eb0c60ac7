// The texts of a device's detail page: the sentence of an alert, the rows
// and text of the device's thresholds, the check of threshold edits, and the
// spoken summaries of its charts. Pure functions; the current time is an
// argument in real seconds.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "halmo_client/store.hpp"
#include "halmo_client/view.hpp"
#include "halmo_proto/api.hpp"
#include "halmo_proto/kind.hpp"
#include "halmo_proto/result.hpp"

namespace halmo_client::detail {

// `fmt::decimal` of x, then U+202F and the unit when there is one.
std::string with_unit(double x, std::string_view unit);

// x with exactly one decimal (20 reads "20,0"), a decimal comma and the true
// minus sign, then U+202F and the unit when there is one; a dash (U+2014)
// when x is not finite.
std::string reading(double x, std::string_view unit);

// Offline: "Mất kết nối", U+00B7 and the age. A line fault: the amplifier's
// long fault text. Beyond a threshold: "{label} {value}, trên ngưỡng {limit}" (or
// "dưới"), without the value when the device lists none; the label and unit
// are the point's, else the key and none.
std::string alert_text(std::span<const store::DeviceState> devices, const view::Alert& alert, double now);

// "Dưới {min}, trên {max}", "Dưới {min}", "Trên {max}", or "Không cảnh báo".
std::string threshold_text(const std::optional<halmo_proto::api::Threshold>& threshold, std::string_view unit);

// (label, bound) rows of the kind's number points that have a threshold, in
// the kind's table order: the upper bound first. None without a map.
std::vector<std::pair<std::string, std::string>> limit_rows(halmo_proto::kind::Kind kind,
                                                            const halmo_proto::api::Thresholds* thresholds);

// One point's edit: both bounds absent removes its threshold.
struct Edit {
  std::string key;
  std::optional<double> min;
  std::optional<double> max;
};

// The thresholds after the edits, in order; refused with the key of the
// first edit whose minimum is above its maximum (equal bounds pass).
halmo_proto::Result<halmo_proto::api::Thresholds, std::string> build_thresholds(
    const halmo_proto::api::Thresholds& current, std::span<const Edit> edits);

// The span a chart covers: "24 giờ qua", "7 ngày qua", "30 ngày qua".
enum class Range : std::uint8_t { Day = 0, Week = 1, Month = 2 };

// "{label} {range}, thấp nhất {}, cao nhất {}, hiện tại {}" over the finite
// (time, value) points, the current one being the latest (the last of equal
// times); "{label} {range}, chưa có dữ liệu" when none is finite.
std::string chart_summary(std::string_view label, Range range, std::span<const std::pair<double, double>> points,
                          std::string_view unit);

// "{label} 30 ngày qua, thấp nhất {}, cao nhất {}, trung bình {}" over the
// usable hourly buckets (finite, min not above max, samples taken), the
// average weighted by sample count.
std::string month_summary(std::string_view label, std::span<const halmo_proto::api::HourPoint> buckets,
                          std::string_view unit);

}  // namespace halmo_client::detail
