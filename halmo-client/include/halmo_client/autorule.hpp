// Automation rules: when a sensor's number point passes a threshold on one
// side, the server switches an on/off point of a target device (a switch, a
// relay output, a gateway output) on or off, and may switch it back once the
// reading returns past the threshold by a hysteresis margin. The server
// stores and runs the rules; here are the editor's lists and defaults, the
// request to save, and every text about a rule: the editor's sentence and
// hints, the rule card, the last run, a failed save, and the two lines of a
// run-log row in the house journal.
//
// Pure functions of the store and the records the page passes in; the
// current time (Unix seconds) and the time-zone offset (minutes) are
// arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "halmo_client/store.hpp"
#include "halmo_proto/auto.hpp"
#include "halmo_proto/kind.hpp"

namespace halmo_client::autorule {

using halmo_proto::auto_::AutoRule;
using halmo_proto::auto_::AutoRuleReq;
using halmo_proto::auto_::LastRun;
using halmo_proto::auto_::RuleAct;
using halmo_proto::auto_::RuleLog;
using halmo_proto::auto_::Side;
using halmo_proto::kind::Kind;
using halmo_proto::kind::PointDef;
using store::DeviceState;
using store::Store;

// The name shown for a device that is no longer in the store.
inline constexpr std::string_view kGone = "thiết bị đã gỡ";
// The server's limit of automation rules per account, as its refusal names it.
inline constexpr int kMaxRules = 50;

// One choice of the editor's target list.
struct Target {
  std::string point;  // an on/off point key of the device's kind
  std::int64_t device = 0;
  friend bool operator==(const Target&, const Target&) = default;
};

// The side and threshold a new rule starts with.
struct Start {
  Side side = Side::Above;
  double value = 0;
  friend bool operator==(const Start&, const Start&) = default;
};

// ---- The editor's lists and defaults ----

// Devices that can be a rule's sensor, in display order (place id, name,
// id): sensors, switches and relay boards with a number point, and cameras
// that report detection counts.
std::vector<std::int64_t> sensor_devices(const Store& store);
// The points a rule may watch on the device: a camera's reported detection
// counts, else the number points of its kind's table, in table order.
std::vector<PointDef> sensor_points(const DeviceState& device);
// Every point a rule may switch, device by device in display order, each
// device's points in its kind's table order.
std::vector<Target> targets(const Store& store);
// The rule's target, when the target's kind knows its point as on/off.
std::optional<Target> target_of(const AutoRule& rule, Kind target_kind);
// "humidity" Below 70, "temperature" Above 33; any other point Above the
// reading rounded to whole (halves away from zero), or 0 without a finite
// reading and for detection counts.
Start default_value(std::string_view point, std::optional<double> reading);
// 0 for a detection count, 0.5 otherwise.
double new_hysteresis(std::string_view point);

// ---- Requests ----

// The request to save. Hysteresis and enabled come from the rule being
// edited, or for a new rule `new_hysteresis` and true. Checks nothing: the
// server judges the request.
AutoRuleReq to_req(const std::optional<AutoRule>& editing, std::int64_t sensor_id, std::string_view point, Side side,
                   double threshold, const Target& target, bool on, bool revert);
// The rule's request with `enabled` reversed.
AutoRuleReq toggled(const AutoRule& rule);
// The message for a failed save: 404 and 409 "too_many" have their own; any
// other failure shows the server's message as a sentence, or, when the
// server gave none, "Không lưu được. Thử lại sau." so a failed save never
// shows nothing.
std::string error_text(std::uint16_t status, std::string_view code, std::string_view message);

// ---- Texts ----

// The point's label as written and its unit; the key and no unit when the
// kind does not know it.
std::pair<std::string, std::string> label_unit(Kind kind, std::string_view point);
// "32,5 °C" (U+202F before a unit that is not empty).
std::string with_unit(std::string_view unit, double value);
// The device's name, "Relay 2 · Bộ relay" for a relay board's or gateway's
// point, or "thiết bị đã gỡ".
std::string target_name(const Store& store, std::int64_t device, std::string_view point);
// "Khi nhiệt độ ở Kho cao hơn 33 °C thì bật Quạt."
std::string sentence(Kind kind, std::string_view point, Side side, double threshold, std::string_view sensor_name,
                     bool on, std::string_view target_name);
// Under the editor's dial, with a finite reading: whether the rule would run
// at once (a reading equal to the threshold would not).
std::optional<std::string> hint(Kind kind, std::string_view point, Side side, double threshold,
                                std::optional<double> reading);
// What happens when the condition ends: "Xuống tới 32,5 °C thì tắt lại.",
// or "Hết điều kiện thì để nguyên." without revert.
std::string revert_hint(Kind kind, std::string_view point, Side side, double threshold, double hysteresis, bool on,
                        bool revert);
// "Khi Nhiệt độ Kho > 33 °C thì bật Quạt"
std::string card_text(const Store& store, const AutoRule& rule);
// "Chưa chạy", or "Lần chạy gần nhất: 14:05 bật Quạt" for a run today (local
// time), with the date "31/12/2023 23:59" before that.
std::string last_text(const std::optional<LastRun>& last, std::string_view target_name, std::int64_t now,
                      std::int64_t offset_minutes);
// The run-log row's title: "Luật tự động bật Relay 2 · Bộ relay".
std::string log_text(const RuleLog& log);
// Its second line: the reading against the threshold, or why the rule held.
std::string log_sub(const RuleLog& log);

}  // namespace halmo_client::autorule
