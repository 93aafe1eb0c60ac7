/*
 * Builds the alert-rule list for the editor and turns edits into new per-device threshold tables.
 * Each device's threshold table yields rules that are on. A remembered list of switched-off rules
 * adds the ones that are off, then everything is sorted into display order. set_bound is the one
 * place a table changes: save_table and toggle_table both go through it, and it fails when a
 * point's min would exceed its max. The off list is stored as JSON arrays of four values through
 * off_text and parse_off. The rest supplies editor defaults, slider ranges and the Vietnamese rule
 * texts.
 */
#include "halmo_client/rules.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>
#include <utility>

#include "halmo_client/dash.hpp"
#include "halmo_client/fmt.hpp"
#include "halmo_proto/detcount.hpp"
#include "halmo_proto/fields.hpp"
#include "halmo_proto/json.hpp"
#include "halmo_proto/number.hpp"
#include "halmo_proto/text.hpp"
#include "halmo_proto/words.hpp"

namespace halmo_client::rules {

namespace {

namespace api = halmo_proto::api;
namespace json = halmo_proto::json;
namespace kind = halmo_proto::kind;
namespace words = halmo_proto::words;
using halmo_proto::Err;
using halmo_proto::api::Threshold;
using halmo_proto::fields::Fields;

// The side's word in the stored list: the table key it stands for.
constexpr words::Table<Side, 2> kSideWords{{{Side::Above, "max"}, {Side::Below, "min"}}};
// Reordering the table's entries fails the build through this check.
static_assert(words::in_order(kSideWords));

// Names of the four values in each stored off entry, by array position; parse_off skips any item
// whose array length differs from this count.
constexpr std::array<std::string_view, 4> kOffKeys{"device", "point", "side", "bound"};

// Sentinel position for points outside the kind's fixed table; being the largest size_t, it sorts
// after every real position.
constexpr std::size_t kUnlisted = std::numeric_limits<std::size_t>::max();

// Returns a reference so callers can assign or clear one side in place: max for Above, min for
// Below.
std::optional<double>& bound_of(Threshold& t, Side side) { return side == Side::Above ? t.max : t.min; }

// Unknown points count as not numeric, so off rules for them are dropped.
bool is_number_point(Kind k, std::string_view point) {
  const kind::PointDef* def = kind::point(k, point);
  return def != nullptr && def->value_type == kind::PointType::Number;
}

// Where the point stands in its kind's fixed table; last when it is not there.
std::size_t position_of(Kind k, std::string_view point) {
  const auto fixed = kind::fixed_points(k);
  for (std::size_t i = 0; i < fixed.size(); ++i)
    if (fixed[i].key == point) return i;
  return kUnlisted;
}

// Strict comparison: with Above and bound 32, a reading of 32 is not beyond but 32.5 is.
bool beyond(Side side, double bound, double reading) { return side == Side::Above ? bound < reading : bound > reading; }

// The point's label in lower case, or its key when the kind does not know it.
std::string point_name(Kind k, std::string_view point) {
  if (const kind::PointDef* def = kind::point(k, point)) return halmo_proto::text::lower(def->label);
  return std::string(point);
}

std::string joined(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out += p;
  return out;
}

// The first device of each id.
std::map<std::int64_t, const DeviceState*> first_of_each(std::span<const DeviceState> devices) {
  std::map<std::int64_t, const DeviceState*> out;
  // emplace never overwrites, so when ids repeat, later devices are ignored.
  for (const DeviceState& d : devices) out.emplace(d.device.id, &d);
  return out;
}

}  // namespace

// ---- Busy ----

bool Busy::has(std::int64_t device) const { return std::find(ids_.begin(), ids_.end(), device) != ids_.end(); }

bool Busy::take(std::int64_t device) {
  if (has(device)) return false;
  ids_.push_back(device);
  return true;
}

void Busy::release(std::int64_t device) { std::erase(ids_, device); }

// ---- The rule list ----

std::vector<Rule> rules(std::span<const DeviceState> devices, std::span<const Rule> off) {
  // On rules come first, straight from the tables; off rules are added after them, and the
  // combined list is then sorted.
  std::vector<Rule> out;
  for (const DeviceState& d : devices) {
    for (const auto& [point, t] : d.device.thresholds) {
      // One threshold entry can give two rules, one per side, both marked on.
      if (t.max) out.push_back({d.device.id, point, *t.max, Side::Above, true});
      if (t.min) out.push_back({d.device.id, point, *t.min, Side::Below, true});
    }
  }
  const auto by_id = first_of_each(devices);
  for (const Rule& r : off) {
    const auto found = by_id.find(r.device);
    // An off entry is dropped when its device is gone or its point is not a numeric point of that
    // device's kind.
    if (found == by_id.end()) continue;
    const api::Device& device = found->second->device;
    if (!is_number_point(device.kind, r.point)) continue;
    const RuleKey key = r.key();
    // The scan also covers off rules added earlier, so an on rule wins over a remembered one and a
    // repeated off key keeps its first copy.
    if (std::any_of(out.begin(), out.end(), [&](const Rule& o) { return o.key() == key; })) continue;
    Rule copy = r;
    // Forced off whatever the stored flag says.
    copy.on = false;
    out.push_back(std::move(copy));
  }

  // Each rule's place in the list, worked out once.
  struct Keyed {
    std::int64_t place;
    std::string_view name;
    std::int64_t device;
    std::size_t position;
    std::string_view point;
    Side side;
    std::size_t index;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(out.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    const Rule& r = out[i];
    // The defaults (largest place, kUnlisted position) put a rule with no known device last. The
    // views point into devices and out and are read only by the sort, before the rules are moved.
    Keyed k{std::numeric_limits<std::int64_t>::max(), {}, r.device, kUnlisted, r.point, r.side, i};
    if (const auto found = by_id.find(r.device); found != by_id.end()) {
      const api::Device& device = found->second->device;
      k.place = device.place_id;
      k.name = device.name;
      k.position = position_of(device.kind, r.point);
    }
    keyed.push_back(k);
  }
  // Sort keys in order: place id, device name, device id, point's fixed-table position, point key,
  // side. stable_sort keeps input order among full ties.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    return std::tie(a.place, a.name, a.device, a.position, a.point, a.side) <
           std::tie(b.place, b.name, b.device, b.position, b.point, b.side);
  });
  std::vector<Rule> sorted;
  sorted.reserve(out.size());
  // Each rule is moved exactly once, since every index appears once in keyed.
  for (const Keyed& k : keyed) sorted.push_back(std::move(out[k.index]));
  return sorted;
}

// ---- Threshold tables ----

TableResult set_bound(const Thresholds& table, std::string_view point, Side side, std::optional<double> value) {
  // Works on a copy, so the caller's table is untouched on success and on error.
  Thresholds out = table;
  const auto found = out.find(point);
  Threshold entry = found != out.end() ? found->second : Threshold{};
  bound_of(entry, side) = value;
  // Clearing the last bound erases the point's entry instead of keeping an empty one; this case
  // returns before the order check.
  if (!entry.min && !entry.max) {
    if (found != out.end()) out.erase(found);
    return out;
  }
  // Equal bounds pass. With min 30 stored, setting max 20 returns a BoundError naming the point,
  // and nothing is written.
  if (entry.min && entry.max && *entry.min > *entry.max) return Err{BoundError{std::string(point)}};
  if (found != out.end()) {
    found->second = entry;
  } else {
    out.emplace(std::string(point), entry);
  }
  return out;
}

TableResult save_table(const Thresholds& table, const std::optional<Rule>& editing, std::string_view point,
                       Side side, double bound) {
  // Moving an on rule to another point or side first clears its old bound, so the old rule does
  // not survive next to the new one. Off rules have no bound in the table and skip this.
  if (editing && editing->on && (editing->point != point || editing->side != side)) {
    TableResult cleared = set_bound(table, editing->point, editing->side, std::nullopt);
    if (!cleared) return cleared;
    // An error from either step is returned as is.
    return set_bound(cleared.value(), point, side, bound);
  }
  return set_bound(table, point, side, bound);
}

TableResult toggle_table(const Thresholds& table, const Rule& rule) {
  // An on rule clears its bound. An off rule writes its remembered bound back, which fails if the
  // other side now crosses it.
  return set_bound(table, rule.point, rule.side, rule.on ? std::nullopt : std::optional<double>(rule.bound));
}

// ---- The remembered list ----

std::vector<Rule> remember_off(std::span<const Rule> off, const Rule& rule) {
  // A rule already remembered under the same key is replaced in place, keeping its position;
  // otherwise the rule is appended.
  std::vector<Rule> out(off.begin(), off.end());
  Rule switched = rule;
  switched.on = false;
  const RuleKey key = rule.key();
  const auto same = std::find_if(out.begin(), out.end(), [&](const Rule& r) { return r.key() == key; });
  if (same != out.end()) {
    *same = std::move(switched);
  } else {
    out.push_back(std::move(switched));
  }
  return out;
}

std::vector<Rule> forget_off(std::span<const Rule> off, const RuleKey& key) {
  std::vector<Rule> out;
  // Removes every entry with the key, not just the first.
  for (const Rule& r : off)
    if (!(r.key() == key)) out.push_back(r);
  return out;
}

std::string off_text(std::span<const Rule> off) {
  json::Array items;
  items.reserve(off.size());
  for (const Rule& r : off) {
    // Each entry is written as [device, point, side word, bound], and a non-finite bound is
    // written as JSON null.
    items.push_back(json::Json::array({json::Json(r.device), json::Json(r.point),
                                       json::Json(words::word_of(kSideWords, r.side)),
                                       std::isfinite(r.bound) ? json::Json(r.bound) : json::Json()}));
  }
  return json::write(json::Json(std::move(items)));
}

std::vector<Rule> parse_off(std::string_view text) {
  std::vector<Rule> out;
  const auto j = json::parse(text);
  // Text that does not parse, or that is not a top-level array, gives an empty list rather than an
  // error.
  if (!j) return out;
  const json::Array* items = j->as_array();
  if (items == nullptr) return out;
  const auto side_word = [](std::string_view w) { return words::parse_word(kSideWords, w); };
  for (const json::Json& item : *items) {
    const json::Array* values = item.as_array();
    // Bad items are skipped one by one, so one broken entry does not lose the others.
    if (values == nullptr || values->size() != kOffKeys.size()) continue;
    auto rule = halmo_proto::fields::read_json<Rule>(item, kOffKeys, [&](Fields& f) {
      Rule r;
      r.device = f.i64("device");
      r.point = f.text("point");
      r.side = f.required("side", Fields::as_word(side_word));
      r.bound = f.real("bound");
      // Marking the fields as failed makes read_json yield nothing, so entries without a finite
      // bound are dropped.
      if (!std::isfinite(r.bound)) f.fail();
      r.on = false;
      return r;
    });
    if (rule) out.push_back(std::move(*rule));
  }
  return out;
}

// ---- The editor ----

bool rule_kind(Kind k) {
  // Only these three kinds qualify, and only when their fixed table has at least one numeric
  // point.
  if (k != Kind::ThSensor && k != Kind::Switch && k != Kind::Relay4) return false;
  const auto fixed = kind::fixed_points(k);
  return std::any_of(fixed.begin(), fixed.end(),
                     [](const kind::PointDef& def) { return def.value_type == kind::PointType::Number; });
}

std::vector<const DeviceState*> display_order(std::span<const DeviceState> devices) {
  std::vector<const DeviceState*> out;
  out.reserve(devices.size());
  for (const DeviceState& d : devices) out.push_back(&d);
  // Sorted by place id, then name, then id. The pointers refer into the caller's span and are
  // valid only while it lives.
  std::stable_sort(out.begin(), out.end(), [](const DeviceState* a, const DeviceState* b) {
    return std::tie(a->device.place_id, a->device.name, a->device.id) <
           std::tie(b->device.place_id, b->device.name, b->device.id);
  });
  return out;
}

std::vector<std::int64_t> rule_devices(const Store& store) {
  std::vector<std::int64_t> out;
  for (const DeviceState* d : display_order(store.devices()))
    if (rule_kind(d->device.kind)) out.push_back(d->device.id);
  return out;
}

Start default_rule(std::string_view point, std::optional<double> reading) {
  // Humidity and temperature get fixed starting rules. Other non-count points start at the current
  // reading rounded half away from zero (12.5 gives 13), or at 0 when there is no finite reading.
  if (point == "humidity") return {Side::Below, 70};
  if (point == "temperature") return {Side::Above, 32};
  if (reading && std::isfinite(*reading) && !halmo_proto::detcount::is_count(point))
    return {Side::Above, halmo_proto::number::round_half_away(*reading)};
  return {Side::Above, 0};
}

Dial dial(std::string_view point, std::span<const double> readings) {
  const std::vector<double> kept = dash::finite_values(readings);
  Dial d;
  // Humidity and temperature have fixed ranges and counts are 0 to 10. Any other point spans 0 to
  // twice its largest absolute reading, rounded up (3.2 gives 0 to 7), or 0 to 100 with no
  // readings.
  if (point == "humidity") {
    d = {30, 100, 1};
  } else if (point == "temperature") {
    d = {10, 45, 0.5};
  } else if (halmo_proto::detcount::is_count(point)) {
    d = {0, 10, 1};
  } else {
    double largest = 0;
    for (double v : kept) largest = std::max(largest, std::fabs(v));
    const double widest = std::ceil(2 * largest);
    d = {0, widest > 0 ? widest : 100, 1};
  }
  // The range then widens to hold every reading, snapped outward to the step: a temperature of
  // 47.3 with step 0.5 moves max to 47.5, and a reading of -2.4 with step 1 moves min to -3.
  for (double v : kept) {
    d.max = std::max(d.max, std::ceil(v / d.step) * d.step);
    d.min = std::min(d.min, std::floor(v / d.step) * d.step);
  }
  return d;
}

double nudge(double x, const Dial& dial, std::int32_t steps) {
  // x is first snapped to the nearest whole step: with x 31.7, step 0.5 and steps +1, 63.4 rounds
  // to 63, plus 1 gives 64, so 32.0. The result is clamped to the dial and rounded to hundredths.
  const double moved = (steps + halmo_proto::number::round_half_away(x / dial.step)) * dial.step;
  return halmo_proto::number::round_half_away(std::clamp(moved, dial.min, dial.max) * 100) / 100;
}

// ---- Texts ----

std::string with_unit(Kind k, std::string_view point, double value) {
  std::string out = fmt::decimal(value);
  // The unit is appended only when the kind defines the point and gives it a non-empty unit.
  if (const kind::PointDef* def = kind::point(k, point); def != nullptr && !def->unit.empty())
    out += joined({fmt::kUnitSpace, def->unit});
  return out;
}

std::string rule_phrase(Kind k, std::string_view point, Side side, double bound) {
  // rule_phrase and rule_text use different comparison words; rule_sentence extends rule_phrase
  // with the place.
  return joined({"Khi ", point_name(k, point), " ", side == Side::Above ? "cao hơn" : "thấp hơn", " ",
                 with_unit(k, point, bound)});
}

std::string rule_sentence(Kind k, std::string_view point, Side side, double bound, std::string_view place) {
  return joined({rule_phrase(k, point, side, bound), " ở ", place, " thì báo cho tôi."});
}

std::string rule_text(Kind k, std::string_view point, Side side, double bound) {
  return joined({"Khi ", point_name(k, point), " ", side == Side::Above ? "trên" : "dưới", " ",
                 with_unit(k, point, bound), " → báo cho tôi"});
}

std::optional<Now> rule_now(Kind k, std::string_view point, bool on, Side side, double bound,
                            std::optional<double> reading) {
  // An off rule reports off whatever the reading. An on rule with no finite reading gives no
  // status, and the flag is true only when the reading is beyond the bound.
  if (!on) return Now{"Đang tắt", false};
  if (!reading || !std::isfinite(*reading)) return std::nullopt;
  if (beyond(side, bound, *reading)) return Now{"Đang vượt: " + with_unit(k, point, *reading), true};
  return Now{"Hiện tại " + with_unit(k, point, *reading), false};
}

std::optional<std::string> rule_hint(Kind k, std::string_view point, Side side, double bound,
                                     std::optional<double> reading) {
  // Unlike rule_now, this does not look at whether the rule is on.
  if (!reading || !std::isfinite(*reading)) return std::nullopt;
  if (beyond(side, bound, *reading)) return std::string("Số hiện tại đã vượt mức này, luật sẽ báo ngay.");
  return joined({"Số hiện tại ", with_unit(k, point, *reading), ", chưa tới mức báo."});
}

}  // namespace halmo_client::rules
