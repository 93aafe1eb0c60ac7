/*
 * Converts automation rules, their last-run records and run-log entries between structs and JSON,
 * and checks which device points may act as sensors, targets or labelled channels. Each from_json
 * hands fields::read_json a lambda that fills the struct through a Fields reader. Each
 * to_json_value builds its object with fields::Writer. AutoRuleReq and AutoRule share their keys
 * through read_request and write_request. Side and act values travel as words looked up in two
 * constant tables.
 */
#include "halmo_proto/auto.hpp"

#include <array>
#include <utility>

#include "halmo_proto/fields.hpp"
#include "halmo_proto/words.hpp"

namespace halmo_proto::auto_ {

namespace {

using kind::Kind;
using kind::PointType;
using fields::Fields;

constexpr words::Table<Side, 2> kSideWords{{{Side::Above, "above"}, {Side::Below, "below"}}};
constexpr words::Table<RuleAct, 3> kActWords{{{RuleAct::Ran, "ran"}, {RuleAct::Hold, "hold"}, {RuleAct::Fail, "fail"}}};
// The build fails unless words::in_order accepts both tables.
static_assert(words::in_order(kSideWords) && words::in_order(kActWords));

// These adapt parse_side and parse_act into JSON readers, so f.required can reject a missing or
// unknown word.
std::optional<Side> read_side(const json::Json& j) { return Fields::as_variant(parse_side)(j); }
std::optional<RuleAct> read_act(const json::Json& j) { return Fields::as_variant(parse_act)(j); }

// A run-log entry may also come as an array of all eleven values in this order.
constexpr std::array<std::string_view, 11> kRuleLogKeys{"rule", "act",   "sensor", "label",   "unit", "value",
                                                        "side", "limit", "target", "channel", "on"};
// Passed to read_json for RuleLog together with kRuleLogKeys.
constexpr fields::Words kRuleLogWords{.whole_array = true};

// The request's keys; `stored` takes the server's defaults for the three
// that a stored rule may leave out.
void read_request(Fields& f, AutoRuleReq& r, bool stored) {
  r.sensor_id = f.i64("sensor_id");
  r.point = f.text("point");
  r.side = f.required("side", read_side);
  r.value = f.real("value");
  r.target_id = f.i64("target_id");
  r.target_point = f.text("target_point");
  r.on = f.flag("on");
  // A stored rule missing these keys reads as revert true, hysteresis 0.5 and enabled true. A
  // client request instead reads them with the plain readers and gets no server defaults.
  if (stored) {
    r.revert = f.given_or("revert", Fields::as_flag, true);
    r.hysteresis = f.given_or("hysteresis", Fields::as_real, 0.5);
    r.enabled = f.given_or("enabled", Fields::as_flag, true);
  } else {
    r.revert = f.flag("revert");
    r.hysteresis = f.real("hysteresis");
    r.enabled = f.flag("enabled");
  }
}

void write_request(fields::Writer& w, const AutoRuleReq& r) {
  // All ten keys are always written, including the three that have defaults, so a rule read back
  // gets its own values rather than the defaults.
  w.add("sensor_id", json::Json(r.sensor_id))
      .add("point", json::Json(r.point))
      .add("side", json::Json(side_word(r.side)))
      .add("value", json::Json(r.value))
      .add("target_id", json::Json(r.target_id))
      .add("target_point", json::Json(r.target_point))
      .add("on", json::Json(r.on))
      .add("revert", json::Json(r.revert))
      .add("hysteresis", json::Json(r.hysteresis))
      .add("enabled", json::Json(r.enabled));
}

}  // namespace

std::optional<Side> parse_side(std::string_view word) { return words::parse_word(kSideWords, word); }
std::string_view side_word(Side side) { return words::word_of(kSideWords, side); }

std::optional<RuleAct> parse_act(std::string_view word) { return words::parse_word(kActWords, word); }
std::string_view act_word(RuleAct act) { return words::word_of(kActWords, act); }

// ---- AutoRuleReq ----

std::optional<AutoRuleReq> AutoRuleReq::from_json(const json::Json& j) {
  return fields::read_json<AutoRuleReq>(j, [](Fields& f) {
    AutoRuleReq r;
    // false: this is a client request, so revert, hysteresis and enabled get no defaults.
    read_request(f, r, false);
    return r;
  });
}

HALMO_RECORD_TEXT_FORMS(AutoRuleReq)

json::Json AutoRuleReq::to_json_value() const {
  fields::Writer w;
  write_request(w, *this);
  return w.done();
}

// ---- LastRun ----

std::optional<LastRun> LastRun::from_json(const json::Json& j) {
  return fields::read_json<LastRun>(j, [](Fields& f) {
    LastRun l;
    l.ts = f.i64("ts");
    l.on = f.flag("on");
    return l;
  });
}

HALMO_RECORD_TEXT_FORMS(LastRun)

json::Json LastRun::to_json_value() const {
  return fields::Writer().add("ts", json::Json(ts)).add("on", json::Json(on)).done();
}

// ---- AutoRule ----

std::optional<AutoRule> AutoRule::from_json(const json::Json& j) {
  return fields::read_json<AutoRule>(j, [](Fields& f) {
    AutoRule r;
    r.id = f.i64("id");
    // The id is read first, then the request keys with stored defaults. fired and last may be
    // absent.
    read_request(f, r, true);
    r.fired = f.opt_flag("fired");
    r.last = f.optional("last", fields::read<LastRun>);
    return r;
  });
}

HALMO_RECORD_TEXT_FORMS(AutoRule)

json::Json AutoRule::to_json_value() const {
  fields::Writer w;
  w.add("id", json::Json(id));
  write_request(w, *this);
  w.add_opt("fired", fired);
  // last is nested as its own object, and only when it is set.
  if (last) w.add("last", last->to_json_value());
  return w.done();
}

// ---- RuleLog ----

std::optional<RuleLog> RuleLog::from_json(const json::Json& j) {
  return fields::read_json<RuleLog>(
      j, kRuleLogKeys,
      [](Fields& f) {
        RuleLog l;
        l.rule = f.i64("rule");
        l.act = f.required("act", read_act);
        l.sensor = f.text("sensor");
        l.label = f.text("label");
        // A missing unit becomes an empty string, while value and channel stay empty optionals.
        l.unit = f.given_or("unit", Fields::as_text, std::string());
        l.value = f.opt_real("value");
        l.side = f.required("side", read_side);
        l.limit = f.real("limit");
        l.target = f.text("target");
        l.channel = f.opt_text("channel");
        l.on = f.flag("on");
        return l;
      },
      kRuleLogWords);
}

HALMO_RECORD_TEXT_FORMS(RuleLog)

json::Json RuleLog::to_json_value() const {
  fields::Writer w;
  // Keys are written in the same order as kRuleLogKeys, with value and channel added only when
  // present.
  w.add("rule", json::Json(rule))
      .add("act", json::Json(act_word(act)))
      .add("sensor", json::Json(sensor))
      .add("label", json::Json(label))
      .add("unit", json::Json(unit));
  w.add_opt("value", value);
  w.add("side", json::Json(side_word(side))).add("limit", json::Json(limit)).add("target", json::Json(target));
  w.add_opt("channel", channel);
  w.add("on", json::Json(on));
  return w.done();
}

// ---- Points ----

bool sensor_point_ok(Kind kind, std::string_view key) {
  // Only these four kinds can be sensors, and only through a known point whose type is Number. An
  // unknown key makes point return nullptr and the check false.
  switch (kind) {
    case Kind::ThSensor:
    case Kind::Switch:
    case Kind::Camera:
    case Kind::Relay4: {
      // A camera's detection counts resolve here as Number points.
      const kind::PointDef* p = kind::point(kind, key);
      return p != nullptr && p->value_type == PointType::Number;
    }
    case Kind::Amp:
    case Kind::Hb220:
    case Kind::Other: return false;
  }
  // Reached only for a kind value outside the listed enumerators.
  return false;
}

bool target_point_ok(Kind kind, std::string_view key) {
  // A target must be a Switch, Relay4 or Hb220 point that is both writable and OnOff.
  if (kind != Kind::Switch && kind != Kind::Relay4 && kind != Kind::Hb220) return false;
  const kind::PointDef* p = kind::point(kind, key);
  return p != nullptr && p->writable && p->value_type == PointType::OnOff;
}

std::optional<std::string_view> channel_label(Kind kind, std::string_view key) {
  // Channel labels exist only for Relay4 and Hb220. Any other kind, or a key with no point
  // definition, gives nullopt.
  if (kind != Kind::Relay4 && kind != Kind::Hb220) return std::nullopt;
  const kind::PointDef* p = kind::point(kind, key);
  if (p == nullptr) return std::nullopt;
  return p->label;
}

}  // namespace halmo_proto::auto_
