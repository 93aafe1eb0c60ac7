/*
 * Turns a camera's live metrics into Readings for dashboard tiles. reading dispatches on the
 * metric key: privacy hides the presence and light keys, some keys have their own builders (light,
 * frame rate, thermal level, detection state, chip temperature), and the remaining ones become
 * numbers split into a whole part and a decimal tail by split. has_metrics and tile_visible decide
 * which tiles appear, while tile_points, det_points and det_count_points gather point definitions
 * from kind::point for the keys the device carries. night_state reads the "night" metric with a
 * 0.5 threshold, and the light, mode and technical texts change with it.
 */
#include "halmo_client/camnum.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "halmo_proto/detcount.hpp"
#include "halmo_proto/number.hpp"

namespace halmo_client::camnum {
namespace {

namespace kind = halmo_proto::kind;
namespace num = halmo_proto::number;
namespace detcount = halmo_proto::detcount;

// Tile keys in display order; has_metrics also tests exactly this set, so a camera reporting none
// of them counts as having no metrics.
constexpr std::string_view kTileKeys[] = {"persons",    "person_s",   "motion_s",   "light",
                                          "fps_main",   "fps_sub",    "rec_mb_min", "rec_gb_day",
                                          "rec_saving", "soc_temp",   "thermal_level"};

struct LabelRow {
  std::string_view key;
  std::string_view label;
};

// Labels that override a point definition's own label through tile_label; "night", "det_on" and
// "det_total" are not tile keys but are still labelled here for label().
constexpr LabelRow kLabels[] = {
    {"persons", "Người lúc này"}, {"person_s", "Có người"},      {"motion_s", "Chuyển động"},
    {"light", "Ánh sáng"},        {"night", "Ngày / đêm"},       {"soc_temp", "Nhiệt camera"},
    {"det_on", "Trạng thái"},     {"fps_main", "Khung hình"},    {"fps_sub", "Luồng phụ"},
    {"rec_mb_min", "Mỗi phút"},   {"rec_gb_day", "Mỗi ngày"},    {"rec_saving", "Nhỏ hơn"},
    {"thermal_level", "Giữ nhiệt"}, {"det_total", "Tất cả"},
};

// A board whose sensor sees less and whose streams idle when nobody watches.
constexpr std::string_view kIdleBoard = "M610";
constexpr std::string_view kSep = " \u00B7 ";

// Unknown means the "night" metric is absent or not a number.
enum class Night : std::uint8_t { Unknown, Day, Night };

Night night_state(const DeviceState& device) {
  const std::optional<double> n = device.number("night");
  if (!n) return Night::Unknown;
  // Example: 0.4 reads as Day and 0.5 as Night.
  return *n >= 0.5 ? Night::Night : Night::Day;
}

// Matched by prefix, so any board name starting with kIdleBoard counts.
bool idle_board(const DeviceState& device) {
  const auto& board = device.device.board;
  return board && board->starts_with(kIdleBoard);
}

// Rounds half away from zero, then saturates to 64 bits: 2.5 gives "3" and -2.5 gives "-3".
std::string whole_text(double x) { return std::to_string(num::saturate_i64(num::round_half_away(x))); }

// A metric's figures keep the ASCII "-" of the value's own text.
std::string one_decimal(double x) { return num::comma_decimal(x, {.decimals = 1}); }

Reading message(std::string_view text) { return {Reading::Message{std::string(text)}}; }

Reading word(std::string_view w, std::optional<std::string_view> note = std::nullopt, bool warn = false) {
  Reading::Word out{std::string(w), std::nullopt, warn};
  if (note) out.note = std::string(*note);
  return {std::move(out)};
}

// parts is the whole part and decimal tail pair from split.
Reading number(std::pair<std::string, std::string> parts, std::string_view unit,
               std::optional<std::string_view> note = std::nullopt, bool warn = false) {
  Reading::Number out{std::move(parts.first), std::move(parts.second), std::string(unit), std::nullopt, warn};
  if (note) out.note = std::string(*note);
  return {std::move(out)};
}

// Night wins over any value. With a value, light_word uses the board's thresholds, and the day
// note is added only when day is known. With no value, a known day gives a day word noting no
// light measurement. A light metric that is present but not a number gives an empty Reading.
// Otherwise the not-measured message appears only when other tile metrics exist.
Reading light_reading(const DeviceState& device, std::optional<double> v) {
  const Night night = night_state(device);
  if (night == Night::Night) return word("Tối", "Đêm, hồng ngoại");
  const std::optional<std::string_view> board =
      device.device.board ? std::optional<std::string_view>(*device.device.board) : std::nullopt;
  if (v) {
    // Passes night as false because the night case has already returned.
    const std::string w = light_word(*v, false, board);
    return night == Night::Day ? word(w, "Ban ngày") : word(w);
  }
  if (night == Night::Day) return word("Ngày", "Chưa đo sáng");
  if (device.metric("light") != nullptr) return {};  // reported, but not as a usable number
  return has_metrics(device) ? message(kNotMeasured) : Reading{};
}

// Below 1 fps on an idle board reads as resting. An absent thermal level counts as 0; the main
// stream is marked held from level 3 and the sub stream from level 1. A decimal is shown when the
// fraction is at least 0.05, so 25.02 shows as "25".
Reading fps_reading(const DeviceState& device, std::string_view key, double v) {
  if (v < 1 && idle_board(device)) return word("Nghỉ", "Không ai xem");
  const std::optional<double> thermal = device.number("thermal_level");
  const std::int64_t level = thermal ? num::saturate_i64(num::round_half_away(*thermal)) : 0;
  const bool main = key == "fps_main";
  const bool held = level >= (main ? 3 : 1);
  const bool fraction = std::fabs(v - std::trunc(v)) >= 0.05;
  if (held) return number(split(v, fraction), "khung/giây", "Hạ để giữ nhiệt", true);
  return number(split(v, fraction), "khung/giây", main ? "luồng chính" : "luồng phụ");
}

// Level 0 or below needs nothing; levels 1, 2 and anything from 3 up each have their own note, and
// all of these warn.
Reading thermal_reading(double v) {
  const std::int64_t level = num::saturate_i64(num::round_half_away(v));
  if (level <= 0) return word("Chưa cần", "chip chưa nóng");
  if (level == 1) return word("Bậc 1", "Giảm luồng phụ", true);
  if (level == 2) return word("Bậc 2", "Giảm luồng phụ, AI", true);
  return word("Bậc 3", "Giảm cả luồng chính", true);
}

// Three states: 0.5 and up is running, with a note when private; -0.5 and down is enabled but
// retrying, which warns; anything between is off.
Reading det_on_reading(const DeviceState& device, double v) {
  if (v >= 0.5) {
    return device.device.privacy ? word("Đang chạy", "Đang riêng tư") : word("Đang chạy");
  }
  if (v <= -0.5) return word("Chưa chạy", "Đã bật, camera đang thử lại", true);
  return word("Đang tắt", "Bật ở Cài đặt");
}

// Rounded first, so 84.5 becomes 85 and warns; 100 and up gets the stronger note.
Reading soc_reading(double v) {
  const std::int64_t r = num::saturate_i64(num::round_half_away(v));
  const std::string_view note = r >= 100 ? "Rất nóng" : r >= 85 ? "Nóng" : "Bình thường";
  return number({std::to_string(r), ""}, "°C", note, r >= 85);
}

}  // namespace

// A tile key without a camera point definition is skipped, so the result can be shorter than
// kTileKeys.
std::vector<PointDef> tile_points() {
  std::vector<PointDef> out;
  for (const std::string_view key : kTileKeys) {
    if (const PointDef* def = kind::point(kind::Kind::Camera, key)) out.push_back(*def);
  }
  return out;
}

std::optional<std::string_view> label(std::string_view key) {
  for (const LabelRow& row : kLabels) {
    if (row.key == key) return row.label;
  }
  return std::nullopt;
}

// Keys not in kLabels keep the definition's own label.
std::string_view tile_label(const PointDef& def) { return label(def.key).value_or(def.label); }

// Non-camera devices never have metrics; a camera has them when any tile key has a metric.
bool has_metrics(const DeviceState& device) {
  if (device.device.kind != kind::Kind::Camera) return false;
  return std::any_of(std::begin(kTileKeys), std::end(kTileKeys),
                     [&](std::string_view key) { return device.metric(key) != nullptr; });
}

// Only the not-measured message hides a tile, so a key whose reading is empty still counts as
// visible.
bool tile_visible(const DeviceState& device, std::string_view key) {
  if (!has_metrics(device)) return false;
  return reading(device, key) != message(kNotMeasured);
}

Reading reading(const DeviceState& device, std::string_view key) {
  // Privacy is checked before anything else, so these four keys never show a value while private.
  const bool silenced = key == "persons" || key == "person_s" || key == "motion_s" || key == "light";
  if (device.device.privacy && silenced) return message(kPrivate);

  const std::optional<double> v = device.number(key);
  // The "night" tile ignores v and reads the tristate, so an unknown night gives an empty Reading.
  if (key == "night") {
    switch (night_state(device)) {
      case Night::Unknown: return {};
      case Night::Day: return word("Ngày", "Hình màu");
      case Night::Night: return word("Đêm", "Đèn hồng ngoại");
    }
  }
  if (key == "light") return light_reading(device, v);
  if (key == "fps_main" || key == "fps_sub") {
    if (!v) return has_metrics(device) ? message(kNotMeasured) : Reading{};
    return fps_reading(device, key, *v);
  }
  // These keys show the not-measured message when missing; any other key with no value gives an
  // empty Reading.
  const bool measured_always = key == "soc_temp" || key == "rec_mb_min" || key == "rec_gb_day" ||
                               key == "rec_saving" || key == "thermal_level";
  if (!v) return measured_always ? message(kNotMeasured) : Reading{};

  if (key == "persons") return number(split(*v, false), "người");
  if (key == "person_s" || key == "motion_s") return number(split(*v, false), "giây", "trong phút qua");
  if (key == "det_on") return det_on_reading(device, *v);
  if (key == "soc_temp") return soc_reading(*v);
  if (key == "rec_mb_min") return number(split(*v, true), "MB/phút", "luồng chính");
  if (key == "rec_gb_day") return number(split(*v, true), "GB/ngày", "ghi cả ngày");
  if (key == "rec_saving") return number(split(*v, false), "%", "so với ghi cũ");
  if (key == "thermal_level") return thermal_reading(*v);
  // Detection counts and any other key show whole numbers; only counts carry the per-minute note.
  if (detcount::is_count(key)) return number({whole_text(*v), ""}, "", "trong phút qua");
  return number({whole_text(*v), ""}, "");
}

// With a decimal, the value is formatted with one decimal and cut at the comma, which stays in the
// tail: "12,3" gives {"12", ",3"}.
std::pair<std::string, std::string> split(double x, bool one_decimal_place) {
  if (!one_decimal_place) return {whole_text(x), ""};
  // Not reached from a tile, which only splits finite values.
  if (!std::isfinite(x)) return {"\u2014", ""};
  const std::string s = one_decimal(x);
  const std::size_t comma = s.find(',');
  // Text without a comma is returned whole in the first part.
  if (comma == std::string::npos) return {s, ""};
  return {s.substr(0, comma), s.substr(comma)};
}

// Idle boards use 70 and 160 as limits, others 15 and 250, both exclusive: 60 is dim on an idle
// board but enough light on another.
std::string light_word(double brightness, bool night, std::optional<std::string_view> board) {
  if (night) return "Tối";
  const bool idle = board && board->starts_with(kIdleBoard);
  const double dim = idle ? 70 : 15;
  const double bright = idle ? 160 : 250;
  if (brightness < dim) return "Hơi tối";
  if (brightness > bright) return "Rất sáng";
  return "Đủ sáng";
}

std::optional<bool> is_night(const DeviceState& device) {
  switch (night_state(device)) {
    case Night::Unknown: return std::nullopt;
    case Night::Day: return false;
    case Night::Night: return true;
  }
  return std::nullopt;
}

std::optional<std::string> mode_text(const DeviceState& device) {
  const std::optional<bool> night = is_night(device);
  if (!night) return std::nullopt;
  return *night ? "Ban đêm, đèn hồng ngoại" : "Ban ngày";
}

// Gain is listed whenever present; image brightness only when the camera is not private and night
// is not known. Parts follow the prefix, joined by kSep, and no parts gives nullopt.
std::optional<std::string> tech_text(const DeviceState& device) {
  std::vector<std::string> parts;
  if (const auto gain = device.number("gain")) parts.push_back("gain " + whole_text(*gain));
  if (const auto light = device.number("light");
      light && !device.device.privacy && night_state(device) != Night::Night) {
    parts.push_back("độ sáng ảnh " + one_decimal(*light));
  }
  if (parts.empty()) return std::nullopt;
  std::string out = "Kỹ thuật: " + parts.front();
  for (std::size_t i = 1; i < parts.size(); ++i) out.append(kSep).append(parts[i]);
  return out;
}

// The total comes first when reported. The class keys are then walked from lower_bound on the
// prefix, which relies on live.metrics being ordered by key; prefixed keys that class_of rejects,
// or that have no point definition, are skipped.
std::vector<PointDef> det_count_points(const DeviceState& device) {
  std::vector<PointDef> out;
  if (device.device.kind != kind::Kind::Camera) return out;
  const auto& metrics = device.live.metrics;
  if (device.metric(detcount::kTotalKey) != nullptr) {
    if (const PointDef* def = kind::point(kind::Kind::Camera, detcount::kTotalKey)) out.push_back(*def);
  }
  // Class keys sort together ("det." is their common prefix), in byte order.
  for (auto it = metrics.lower_bound(detcount::kPrefix); it != metrics.end() && it->first.starts_with(detcount::kPrefix);
       ++it) {
    if (!detcount::class_of(it->first)) continue;
    if (const PointDef* def = kind::point(kind::Kind::Camera, it->first)) out.push_back(*def);
  }
  return out;
}

// Empty unless the device is a camera reporting the detection-state metric; that state's
// definition comes before the counts.
std::vector<PointDef> det_points(const DeviceState& device) {
  if (device.device.kind != kind::Kind::Camera || device.metric(detcount::kOnKey) == nullptr) return {};
  std::vector<PointDef> out;
  if (const PointDef* def = kind::point(kind::Kind::Camera, detcount::kOnKey)) out.push_back(*def);
  const std::vector<PointDef> counts = det_count_points(device);
  out.insert(out.end(), counts.begin(), counts.end());
  return out;
}

}  // namespace halmo_client::camnum
