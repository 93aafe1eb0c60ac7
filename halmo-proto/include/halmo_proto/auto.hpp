// Automation rules: the server switches an on/off output of one device when a
// number point of another device crosses a threshold, and logs each run.
// Here are the rule as the page sends it and as the server lists it, one
// entry of the run log, and which points a rule may watch and switch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "halmo_proto/json.hpp"
#include "halmo_proto/kind.hpp"

// The wire module is "auto"; the trailing underscore only dodges the keyword.
namespace halmo_proto::auto_ {

// "above", "below": the side of the threshold that triggers. Records read it
// as the word or as {"above": null}.
enum class Side : std::uint8_t { Above, Below };
std::optional<Side> parse_side(std::string_view word);
std::string_view side_word(Side side);

// "ran", "hold", "fail": what one run of a rule did; read as `Side` is.
enum class RuleAct : std::uint8_t { Ran, Hold, Fail };
std::optional<RuleAct> parse_act(std::string_view word);
std::string_view act_word(RuleAct act);

// The rule as the page sends it.
struct AutoRuleReq {
  std::int64_t sensor_id = 0;  // the device whose point is watched
  std::string point;
  Side side = Side::Above;
  double value = 0;  // the threshold
  std::int64_t target_id = 0;  // the device that is switched
  std::string target_point;
  bool on = true;  // the state the target is set to when the rule fires
  bool revert = true;
  double hysteresis = 0.5;
  bool enabled = true;

  // Every key required; numbers of "value" and "hysteresis" may be written
  // as integers.
  static std::optional<AutoRuleReq> from_json(const json::Json& j);
  static std::optional<AutoRuleReq> parse(std::string_view text);
  // Every key, in declared order; reals always with a fraction (33.0).
  json::Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const AutoRuleReq&, const AutoRuleReq&) = default;
};

// The last run of a rule: when, and whether it switched on or off.
struct LastRun {
  std::int64_t ts = 0;
  bool on = false;

  static std::optional<LastRun> from_json(const json::Json& j);
  static std::optional<LastRun> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const LastRun&, const LastRun&) = default;
};

// A stored rule as the server lists it: its id and the request's keys in the
// same object, whether it has fired and its last run.
struct AutoRule : AutoRuleReq {
  std::int64_t id = 0;
  std::optional<bool> fired;
  std::optional<LastRun> last;

  // "id" and the request's keys are required except "revert" (true),
  // "hysteresis" (0.5) and "enabled" (true) when absent, not when null;
  // "fired" and "last" absent or null for none; other keys are ignored.
  static std::optional<AutoRule> from_json(const json::Json& j);
  static std::optional<AutoRule> parse(std::string_view text);
  // id, the request's keys, fired and last (each when present).
  json::Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const AutoRule&, const AutoRule&) = default;
};

// One entry of a rule's run log, as the server writes it into the journal.
struct RuleLog {
  std::int64_t rule = 0;  // the rule's id
  RuleAct act = RuleAct::Ran;
  std::string sensor;  // the sensor device's name
  std::string label;   // the watched point's label
  std::string unit;
  std::optional<double> value;  // the reading that triggered the run
  Side side = Side::Above;
  double limit = 0;
  std::string target;  // the target device's name
  std::optional<std::string> channel;  // the switched point's label
  bool on = false;

  // An object, or an array of all eleven values in field order. "unit"
  // reads as empty when missing (null is no text), "value" and "channel" as
  // absent when missing or null; every other key is required. "act" and
  // "side" are their word, or an object whose one key is the word and whose
  // value is null.
  static std::optional<RuleLog> from_json(const json::Json& j);
  static std::optional<RuleLog> parse(std::string_view text);
  // rule, act, sensor, label, unit, value, side, limit, target, channel, on;
  // value and channel only when present.
  json::Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const RuleLog&, const RuleLog&) = default;
};

// A point a rule may watch: a Number point of a sensor, switch, camera or
// relay board (in practice the two sensor points and the camera's numbers),
// a camera's detection counts included. Never a point of an amplifier, a
// gateway or another kind.
bool sensor_point_ok(kind::Kind kind, std::string_view key);
// A point a rule may switch: a writable on/off point of a switch, relay
// board or gateway ("relay"; "do1" to "do4"; "do1", "do2").
bool target_point_ok(kind::Kind kind, std::string_view key);
// The label of a relay board's or gateway's point ("Relay 1", "Ngõ ra 1"),
// which names the channel a rule switches; nothing for other kinds.
std::optional<std::string_view> channel_label(kind::Kind kind, std::string_view key);

}  // namespace halmo_proto::auto_
