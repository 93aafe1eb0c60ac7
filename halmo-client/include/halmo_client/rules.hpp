// Alert rules: "when the temperature is above 32 °C, notify me". The server
// keeps them as each device's threshold table (point key → {min, max}); this
// module flattens those tables into one ordered list of rules, builds the
// table to save when a rule is added, edited, switched or deleted, and keeps
// the rules a user switched off, which exist only in the page's storage
// ("halmo.rules.off") until switched on again. Also the editor's defaults,
// its dial, and every sentence shown about a rule.
//
// Pure functions over the store and the values the page passes in; the page
// performs the saves and keeps the remembered list and the `Busy` ids.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "halmo_client/store.hpp"
#include "halmo_proto/api.hpp"
#include "halmo_proto/kind.hpp"
#include "halmo_proto/result.hpp"

namespace halmo_client::rules {

using halmo_proto::api::Thresholds;
using halmo_proto::kind::Kind;
using store::DeviceState;
using store::Store;

// Above: alert when the reading is above the bound, kept as the table's
// "max". Below: alert when under it, kept as "min". Above orders first.
enum class Side : std::uint8_t { Above, Below };

// What makes two rules the same rule.
struct RuleKey {
  std::int64_t device = 0;
  std::string point;
  Side side = Side::Above;

  friend bool operator==(const RuleKey&, const RuleKey&) = default;
};

struct Rule {
  std::int64_t device = 0;
  std::string point;  // a point key of the device's kind
  double bound = 0;   // in the point's unit
  Side side = Side::Above;
  // True: the bound is in the device's table on the server. False: a rule
  // switched off, kept only in the remembered list.
  bool on = true;

  RuleKey key() const { return {device, point, side}; }
  friend bool operator==(const Rule&, const Rule&) = default;
};

// The range of the bound editor; `min` never exceeds `max`.
struct Dial {
  double min = 0;
  double max = 100;
  double step = 1;
  friend bool operator==(const Dial&, const Dial&) = default;
};

// A new table would hold a lower bound above its upper bound for `point`.
struct BoundError {
  std::string point;
  friend bool operator==(const BoundError&, const BoundError&) = default;
};
using TableResult = halmo_proto::Result<Thresholds, BoundError>;

// The side and bound a new rule starts with.
struct Start {
  Side side = Side::Above;
  double bound = 0;
  friend bool operator==(const Start&, const Start&) = default;
};

// A rule's state line: the text, and whether the reading is beyond the bound.
struct Now {
  std::string text;
  bool beyond = false;
  friend bool operator==(const Now&, const Now&) = default;
};

// The devices whose threshold tables are being saved; no id twice.
class Busy {
 public:
  bool has(std::int64_t device) const;
  // False, changing nothing, when the id is already held.
  bool take(std::int64_t device);
  void release(std::int64_t device);

 private:
  std::vector<std::int64_t> ids_;
};

// ---- The rule list and the threshold tables ----

// Every bound of every table (Above before Below), then the remembered rules
// the tables do not hold live: a remembered rule is left out when its device
// is not listed, its point is not a number point of the device's kind, the
// table holds a bound on its side, or the list already has its key. Ordered
// by the device's place id, name (bytes) and id, the point's position in its
// kind's table (other keys last), the point key, then the side.
std::vector<Rule> rules(std::span<const DeviceState> devices, std::span<const Rule> off);

// The table with the side's bound of `point` set, or cleared when `value` is
// absent; a point left with no bound leaves the table. Refuses, naming the
// point, a result whose min is above its max (equal bounds are fine).
TableResult set_bound(const Thresholds& table, std::string_view point, Side side, std::optional<double> value);
// Saving the editor: an edited rule that is on and moved to another point or
// side first gives up its old bound; then the new bound is set.
TableResult save_table(const Thresholds& table, const std::optional<Rule>& editing, std::string_view point,
                       Side side, double bound);
// Switching a rule: a rule that is on loses its bound, one that is off puts
// its bound back.
TableResult toggle_table(const Thresholds& table, const Rule& rule);

// ---- The remembered switched-off rules ----

// The list with `rule`, switched off, in place of the entry with its key, or
// at the end.
std::vector<Rule> remember_off(std::span<const Rule> off, const Rule& rule);
// The list without the entries of `key`.
std::vector<Rule> forget_off(std::span<const Rule> off, const RuleKey& key);
// What the page stores: [[device, point, "max"|"min", bound], ...]; a bound
// that is not finite is written null (and dropped when read back).
std::string off_text(std::span<const Rule> off);
// The stored text read back, every rule off. Never fails: text that is no
// JSON array gives no rules, and an entry that is not exactly [integer id,
// point, "max"|"min", finite number] is skipped.
std::vector<Rule> parse_off(std::string_view text);

// ---- The editor ----

// The kinds whose devices can have alert rules: sensors, switches and relay
// boards whose fixed table has a number point (in practice the sensor).
bool rule_kind(Kind kind);
// The store's devices of those kinds, in display order.
std::vector<std::int64_t> rule_devices(const Store& store);
// The store's devices ordered by place id, name (bytes) and id, stably.
std::vector<const DeviceState*> display_order(std::span<const DeviceState> devices);

// "humidity" Below 70, "temperature" Above 32; any other point Above the
// reading rounded to whole (halves away from zero), or 0 without a finite
// reading and for detection counts.
Start default_rule(std::string_view point, std::optional<double> reading);
// The dial for a point, widened on whole steps to cover every finite reading.
Dial dial(std::string_view point, std::span<const double> readings);
// `x` moved by `steps` whole steps on the dial's grid, held to the dial and
// rounded to two decimals.
double nudge(double x, const Dial& dial, std::int32_t steps);

// ---- Texts ----

// "32,5 °C" (U+202F before the unit); the bare number when the point is
// unknown or has no unit.
std::string with_unit(Kind kind, std::string_view point, double value);
// "Khi nhiệt độ cao hơn 32 °C"
std::string rule_phrase(Kind kind, std::string_view point, Side side, double bound);
// "Khi nhiệt độ cao hơn 32 °C ở Kho 1 thì báo cho tôi."
std::string rule_sentence(Kind kind, std::string_view point, Side side, double bound, std::string_view place);
// "Khi nhiệt độ trên 32 °C → báo cho tôi"
std::string rule_text(Kind kind, std::string_view point, Side side, double bound);
// "Đang tắt" for a rule that is off; else with a finite reading "Đang vượt:
// 33 °C" (beyond) or "Hiện tại 31 °C"; else nothing. A reading equal to the
// bound is not beyond it.
std::optional<Now> rule_now(Kind kind, std::string_view point, bool on, Side side, double bound,
                            std::optional<double> reading);
// Under the editor's dial, with a finite reading: whether the rule would
// alert at once.
std::optional<std::string> rule_hint(Kind kind, std::string_view point, Side side, double bound,
                                     std::optional<double> reading);

}  // namespace halmo_client::rules
