/*
 * Supplies the automation-rule editor with its lists and texts. It lists the sensors and the
 * on/off targets in display order and picks starting thresholds and hysteresis. It builds save and
 * enable-toggle requests and maps server errors to user text. It also writes the Vietnamese
 * sentences shown for rule cards, threshold hints, revert hints, last runs and rule log entries.
 * Device lookups go through the Store, and a device missing from it is shown as kGone.
 */
#include "halmo_client/autorule.hpp"

#include <cmath>
#include <initializer_list>

#include "halmo_client/camnum.hpp"
#include "halmo_client/civil.hpp"
#include "halmo_client/fmt.hpp"
#include "halmo_client/nhatky.hpp"
#include "halmo_client/rules.hpp"
#include "halmo_proto/detcount.hpp"
#include "halmo_proto/number.hpp"
#include "halmo_proto/text.hpp"

namespace halmo_client::autorule {

namespace {

namespace auto_ = halmo_proto::auto_;
namespace kind = halmo_proto::kind;
using halmo_proto::detcount::is_count;
using halmo_proto::number::round_half_away;

// Shown for every 404, whatever code or message the server sent.
constexpr std::string_view kNotFound =
    "Không lưu được: máy chủ chưa có luật tự động, hoặc thiết bị không còn trong tài khoản.";
// kTooManyBefore and kTooManyAfter go on either side of kMaxRules in error_text.
constexpr std::string_view kTooManyBefore = "Đã đủ ";
constexpr std::string_view kTooManyAfter = " luật tự động. Xoá bớt luật cũ rồi tạo lại.";
constexpr std::string_view kNotSaved = "Không lưu được. Thử lại sau.";

// Concatenates the parts in order; an empty list gives an empty string.
std::string joined(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out += p;
  return out;
}

std::string_view action_word(bool on) { return on ? "bật" : "tắt"; }

// The comparison is strict, so a reading equal to the threshold is not beyond it on either side.
bool beyond(Side side, double threshold, double reading) {
  return side == Side::Above ? threshold < reading : threshold > reading;
}

// Rounds to two decimals to strip float noise, e.g. 0.1 + 0.2 = 0.30000000000000004 gives
// 30.000000000000004, which rounds to 30 and then becomes 0.3.
double two_decimals(double v) { return round_half_away(v * 100) / 100; }

}  // namespace

// ---- The editor's lists and defaults ----

std::vector<std::int64_t> sensor_devices(const Store& store) {
  std::vector<std::int64_t> out;
  for (const DeviceState* d : rules::display_order(store.devices())) {
    // The kinds that can carry an alert rule can carry a sensor's too.
    const Kind k = d->device.kind;
    // A camera qualifies only if it currently exposes detection-count points; otherwise rule_kind
    // decides.
    if (rules::rule_kind(k) || (k == Kind::Camera && !camnum::det_count_points(*d).empty()))
      out.push_back(d->device.id);
  }
  return out;
}

std::vector<PointDef> sensor_points(const DeviceState& device) {
  const Kind k = device.device.kind;
  // Cameras offer their detection-count points; every other kind offers only its fixed points of
  // Number type.
  if (k == Kind::Camera) return camnum::det_count_points(device);
  std::vector<PointDef> out;
  for (const PointDef& def : kind::fixed_points(k))
    if (def.value_type == kind::PointType::Number) out.push_back(def);
  return out;
}

std::vector<Target> targets(const Store& store) {
  std::vector<Target> out;
  for (const DeviceState* d : rules::display_order(store.devices())) {
    const Kind k = d->device.kind;
    // Only these three kinds are targets, and each yields one Target per fixed point that
    // target_point_ok accepts.
    if (k != Kind::Switch && k != Kind::Relay4 && k != Kind::Hb220) continue;
    for (const PointDef& def : kind::fixed_points(k))
      if (auto_::target_point_ok(k, def.key)) out.push_back({std::string(def.key), d->device.id});
  }
  return out;
}

std::optional<Target> target_of(const AutoRule& rule, Kind target_kind) {
  const PointDef* def = kind::point(target_kind, rule.target_point);
  // An unknown point or one that is not OnOff yields nullopt, so the editor cannot preselect it.
  if (def == nullptr || def->value_type != kind::PointType::OnOff) return std::nullopt;
  return Target{std::string(def->key), rule.target_id};
}

Start default_value(std::string_view point, std::optional<double> reading) {
  if (point == "humidity") return {Side::Below, 70};
  if (point == "temperature") return {Side::Above, 33};
  // For other non-count points, a finite current reading is rounded to a whole number, e.g. 27.6
  // gives Above 28; counts, missing readings and NaN fall through to Above 0.
  if (reading && std::isfinite(*reading) && !is_count(point)) return {Side::Above, round_half_away(*reading)};
  return {Side::Above, 0};
}

// Count points switch at the exact threshold; other points get a 0.5 band before reverting.
double new_hysteresis(std::string_view point) { return is_count(point) ? 0 : 0.5; }

// ---- Requests ----

AutoRuleReq to_req(const std::optional<AutoRule>& editing, std::int64_t sensor_id, std::string_view point, Side side,
                   double threshold, const Target& target, bool on, bool revert) {
  // An edit keeps the stored hysteresis and enabled flag, while a new rule gets the point's
  // default hysteresis and starts enabled.
  AutoRuleReq r;
  r.sensor_id = sensor_id;
  r.point = std::string(point);
  r.side = side;
  r.value = threshold;
  r.target_id = target.device;
  r.target_point = target.point;
  r.on = on;
  r.revert = revert;
  r.hysteresis = editing ? editing->hysteresis : new_hysteresis(point);
  r.enabled = editing ? editing->enabled : true;
  return r;
}

AutoRuleReq toggled(const AutoRule& rule) {
  AutoRuleReq r = rule;
  // Only the enabled flag is flipped; the other fields come from the rule being toggled.
  r.enabled = !rule.enabled;
  return r;
}

std::string error_text(std::uint16_t status, std::string_view code, std::string_view message) {
  if (status == 404) return std::string(kNotFound);
  // A 409 counts as "too many" only with that code; any other 409 falls through to the server
  // message.
  if (status == 409 && code == "too_many") return joined({kTooManyBefore, std::to_string(kMaxRules), kTooManyAfter});
  std::string said = fmt::sentence(message);
  // An empty formatted message falls back to the generic retry text.
  if (said.empty()) return std::string(kNotSaved);
  return said;
}

// ---- Texts ----

std::pair<std::string, std::string> label_unit(Kind k, std::string_view point) {
  if (const PointDef* def = kind::point(k, point)) return {std::string(def->label), std::string(def->unit)};
  // An unknown point is labelled by its raw key and has no unit.
  return {std::string(point), std::string()};
}

std::string with_unit(std::string_view unit, double value) {
  if (unit.empty()) return fmt::decimal(value);
  return joined({fmt::decimal(value), fmt::kUnitSpace, unit});
}

std::string target_name(const Store& store, std::int64_t device, std::string_view point) {
  const DeviceState* d = store.device(device);
  if (d == nullptr) return std::string(kGone);
  const Kind k = d->device.kind;
  // Multi-channel kinds prefix the channel label, giving "label · device name"; other kinds show
  // the device name alone.
  if (k == Kind::Relay4 || k == Kind::Hb220) {
    if (const PointDef* def = kind::point(k, point)) return joined({def->label, " · ", d->device.name});
  }
  return d->device.name;
}

std::string sentence(Kind k, std::string_view point, Side side, double threshold, std::string_view sensor_name,
                     bool on, std::string_view target_name) {
  const auto [label, unit] = label_unit(k, point);
  const bool count = is_count(point);
  // The total-count key gets a fixed phrase, other counts get "số" before the label, and the
  // comparison words below differ for counts and measurements.
  std::string name = point == halmo_proto::detcount::kTotalKey ? std::string("số vật nhận diện được")
                     : count                                   ? "số " + label
                                                               : label;
  std::string_view compare = side == Side::Above ? (count ? "nhiều hơn" : "cao hơn") : (count ? "ít hơn" : "thấp hơn");
  return joined({"Khi ", halmo_proto::text::lower(name), " ở ", sensor_name, " ", compare, " ",
                 with_unit(unit, threshold), " thì ", action_word(on), " ", target_name, "."});
}

std::optional<std::string> hint(Kind k, std::string_view point, Side side, double threshold,
                                std::optional<double> reading) {
  // With no reading, or a NaN or infinite one, there is nothing to compare, so no hint is shown.
  if (!reading || !std::isfinite(*reading)) return std::nullopt;
  if (beyond(side, threshold, *reading)) return std::string("Số hiện tại đã vượt mức này, luật sẽ chạy ngay.");
  return joined({"Số hiện tại ", with_unit(label_unit(k, point).second, *reading), ", chưa tới mức chạy."});
}

std::string revert_hint(Kind k, std::string_view point, Side side, double threshold, double hysteresis, bool on,
                        bool revert) {
  // With revert set, the target switches back once the reading passes the threshold by the
  // hysteresis in the opposite direction, e.g. Above 33 with hysteresis 0.5 reverts at 32.5.
  if (!revert) return "Hết điều kiện thì để nguyên.";
  const std::string unit = label_unit(k, point).second;
  const std::string_view back = action_word(!on);
  if (side == Side::Below)
    return joined({"Lên tới ", with_unit(unit, two_decimals(threshold + hysteresis)), " thì ", back, " lại."});
  return joined({"Xuống tới ", with_unit(unit, two_decimals(threshold - hysteresis)), " thì ", back, " lại."});
}

std::string card_text(const Store& store, const AutoRule& rule) {
  const DeviceState* sensor = store.device(rule.sensor_id);
  const std::string_view name = sensor != nullptr ? std::string_view(sensor->device.name) : kGone;
  const auto [label, unit] = label_unit(sensor != nullptr ? sensor->device.kind : Kind::Other, rule.point);
  return joined({"Khi ", label, " ", name, " ", rule.side == Side::Above ? ">" : "<", " ", with_unit(unit, rule.value),
                 " thì ", action_word(rule.on), " ", target_name(store, rule.target_id, rule.target_point)});
}

std::string last_text(const std::optional<LastRun>& last, std::string_view target_name, std::int64_t now,
                      std::int64_t offset_minutes) {
  if (!last) return "Chưa chạy";
  // A run on the same local day as now shows only the clock time; an older run shows the date and
  // time.
  const auto tz = static_cast<std::int32_t>(civil::clamp_offset(offset_minutes));
  const std::string when = civil::local_day(last->ts, tz) == civil::local_day(now, tz) ? nhatky::clock(last->ts, tz)
                                                                                       : nhatky::date_time(last->ts, tz);
  return joined({"Lần chạy gần nhất: ", when, " ", action_word(last->on), " ", target_name});
}

std::string log_text(const RuleLog& log) {
  // A log entry that has a channel is shown as "channel · target".
  const std::string target = log.channel ? joined({*log.channel, " · ", log.target}) : log.target;
  const std::string_view act = action_word(log.on);
  switch (log.act) {
    case RuleAct::Ran: return joined({"Luật tự động ", act, " ", target});
    case RuleAct::Hold: return joined({"Luật tự động tạm dừng (", act, " ", target, ")"});
    case RuleAct::Fail: return joined({"Luật tự động không ", act, " được ", target});
  }
  // Reached only for an act value outside the three cases, and then the text is empty.
  return {};
}

std::string log_sub(const RuleLog& log) {
  // A held rule has no reading to report, so only the sensor's loss of connection or data is
  // shown.
  if (log.act == RuleAct::Hold) return log.sensor + " mất kết nối hoặc không có số đo mới";
  const std::string limit = with_unit(log.unit, log.limit);
  // With a recorded value the limit appears in parentheses; without one the rule's comparison sign
  // and limit are shown instead.
  if (log.value)
    return joined({log.label, " ", log.sensor, " ", with_unit(log.unit, *log.value), " (mức ", limit, ")"});
  return joined({log.label, " ", log.sensor, " ", log.side == Side::Above ? ">" : "<", " ", limit});
}

}  // namespace halmo_client::autorule
