/*
 * Handles lamp commands and lamp state. LampOp holds a Status, On or Off variant; it is built from
 * words or from a device Cmd's params and turned back into a Cmd. LampReq and LampStatus read text
 * fields and write JSON, and LampReq::op re-checks a request through LampOp::parse. LampState
 * reads and writes tagged event JSON and converts to LampStatus for REST replies. ManualLamp keeps
 * on/off, level, seconds, mode and an off deadline in milliseconds, and every time-dependent call
 * takes the caller's now_ms.
 */
#include "halmo_proto/lamp.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "halmo_proto/feature.hpp"
#include "halmo_proto/fields.hpp"
#include "halmo_proto/words.hpp"

namespace halmo_proto::lamp {

namespace {

using fields::Fields;

constexpr words::Table<LampMode, 2> kModeWords{{{LampMode::Steady, "steady"}, {LampMode::Blink, "blink"}}};
static_assert(words::in_order(kModeWords));
// In the order of the variant's alternatives.
constexpr std::array<std::string_view, 3> kOpWords{"status", "on", "off"};

// A number param beyond this magnitude is refused even when whole.
constexpr double kFloatBound = 1'000'000'000.0;

constexpr std::uint64_t kMsPerSec = 1000;

// Times near the end of the 64-bit range stay there rather than wrapping
// round to a timer that is due at once.
std::uint64_t later(std::uint64_t now_ms, std::uint32_t secs) {
  // secs is widened to 64 bits by kMsPerSec, so even the largest uint32_t gives about 4.3e12 ms
  // without overflow.
  const std::uint64_t span = secs * kMsPerSec;
  // For example, now_ms equal to the maximum minus 10 with secs 1 gives the maximum instead of
  // 990.
  return now_ms > std::numeric_limits<std::uint64_t>::max() - span ? std::numeric_limits<std::uint64_t>::max()
                                                                    : now_ms + span;
}

// 0 is stored as 1 and anything above kMaxSecs as kMaxSecs, so a stored duration is never zero.
std::uint32_t stored_secs(std::uint32_t secs) { return secs == 0 ? 1 : std::min(secs, kMaxSecs); }

}  // namespace

std::string_view word(LampMode mode) { return words::word_of(kModeWords, mode); }

std::optional<LampMode> parse_mode(std::string_view w) { return words::parse_word(kModeWords, w); }

std::uint8_t snap_level(std::uint8_t level) {
  // The level is clamped first and then rounded to the nearest ten, with halves going up: 44
  // becomes 40 and 45 becomes 50, if both lie within the clamp range.
  const unsigned clamped = std::clamp<unsigned>(level, kMinLevel, kMaxLevel);
  // 95 rounds up to 100, which is still in range.
  return static_cast<std::uint8_t>((clamped + 5) / 10 * 10);
}

// Takes 64 bits so that oversized input is refused before any narrowing cast.
bool secs_ok(std::uint64_t secs) { return secs >= kMinSecs && secs <= kMaxSecs; }

// ---- LampOp ----

std::optional<LampOp> LampOp::parse(std::string_view op, std::optional<std::uint64_t> level,
                                    std::optional<std::uint64_t> secs, std::optional<std::string_view> mode) {
  // status and off take no extra params; any given level, secs or mode makes them fail.
  const bool bare = !level && !secs && !mode;
  if (op == "status") return bare ? std::optional<LampOp>(LampOp{Status{}}) : std::nullopt;
  if (op == "off") return bare ? std::optional<LampOp>(LampOp{Off{}}) : std::nullopt;
  if (op != "on") return std::nullopt;
  // Params that are not given stay empty in On, and to_cmd omits them.
  On on;
  if (level) {
    // The range check comes before the cast, so an out-of-range 300 is refused rather than
    // wrapping to 44.
    if (*level < kMinLevel || *level > kMaxLevel) return std::nullopt;
    on.level = static_cast<std::uint8_t>(*level);
  }
  if (secs) {
    if (!secs_ok(*secs)) return std::nullopt;
    on.secs = static_cast<std::uint32_t>(*secs);
  }
  if (mode) {
    // An unknown mode word fails the whole op.
    on.mode = parse_mode(*mode);
    if (!on.mode) return std::nullopt;
  }
  return LampOp{on};
}

std::optional<LampOp> LampOp::from_cmd(const device_msg::Cmd& cmd) {
  // Only op, mode, level and secs are accepted. Any other key, a non-text op or mode, or a level
  // or secs that is not an acceptable number fails the command.
  if (cmd.params.empty()) return std::nullopt;
  std::optional<std::string_view> op;
  std::optional<std::string_view> mode;
  std::optional<std::uint64_t> level;
  std::optional<std::uint64_t> secs;
  for (const auto& [key, v] : cmd.params) {
    if (key == "op" || key == "mode") {
      const std::string* s = v.as_text();
      if (s == nullptr) return std::nullopt;
      (key == "op" ? op : mode) = *s;
    } else if (key == "level" || key == "secs") {
      auto n = feature::unsigned_number(v, kFloatBound);
      if (!n) return std::nullopt;
      (key == "level" ? level : secs) = *n;
    } else {
      return std::nullopt;
    }
  }
  // Without an op the params mean nothing, even if level or secs were valid.
  if (!op) return std::nullopt;
  return parse(*op, level, secs, mode);
}

device_msg::Cmd LampOp::to_cmd(std::string id) const {
  // Writes op always and On's params only when set, so from_cmd reads the result back as the same
  // op.
  device_msg::Cmd cmd = feature::make_cmd(std::move(id), std::string(kCmdName));
  cmd.params.insert_or_assign("op", value::Value::Text(std::string(word())));
  if (const On* on = std::get_if<On>(&v)) {
    if (on->level) cmd.params.insert_or_assign("level", value::Value::Int(*on->level));
    if (on->secs) cmd.params.insert_or_assign("secs", value::Value::Int(*on->secs));
    if (on->mode) cmd.params.insert_or_assign("mode", value::Value::Text(std::string(lamp::word(*on->mode))));
  }
  return cmd;
}

// The variant's index picks the word, so kOpWords must follow the order of Status, On and Off.
std::string_view LampOp::word() const { return kOpWords[v.index()]; }

// ---- LampReq ----

std::optional<LampReq> LampReq::parse(std::string_view text) {
  // on is a flag and level, secs and mode are all optional, with mode read through parse_mode.
  return fields::read_text<LampReq>(text, [](Fields& f) {
    LampReq req;
    req.on = f.flag("on");
    req.level = f.optional("level", Fields::as_int<std::uint8_t>);
    req.secs = f.optional("secs", Fields::as_int<std::uint32_t>);
    req.mode = f.optional("mode", Fields::as_word(parse_mode));
    return req;
  });
}

std::string LampReq::to_json() const {
  // Fields that are not set are left out, but "on" is always written.
  json::Object out;
  out.emplace_back("on", json::Json(on));
  if (level) out.emplace_back("level", json::Json(*level));
  if (secs) out.emplace_back("secs", json::Json(*secs));
  if (mode) out.emplace_back("mode", json::Json(word(*mode)));
  return json::write(json::Json(std::move(out)));
}

std::optional<LampOp> LampReq::op() const {
  std::optional<std::string_view> mode_word;
  if (mode) mode_word = word(*mode);
  // A request that is off but carries level, secs or mode gives nullopt, because parse refuses
  // extra params for off. Level and secs are also re-checked against their ranges here.
  return LampOp::parse(on ? "on" : "off", level, secs, mode_word);
}

// ---- LampStatus ----

std::optional<LampStatus> LampStatus::parse(std::string_view text) {
  // level and secs must be present, left may be absent, and mode and blink default to Steady and
  // false.
  return fields::read_text<LampStatus>(text, [](Fields& f) {
    LampStatus status;
    status.on = f.flag("on");
    status.level = f.required("level", Fields::as_int<std::uint8_t>);
    status.secs = f.required("secs", Fields::as_int<std::uint32_t>);
    status.left = f.optional("left", Fields::as_int<std::uint32_t>);
    status.mode = f.given_or("mode", Fields::as_word(parse_mode), LampMode::Steady);
    status.blink = f.given_or("blink", Fields::as_flag, false);
    return status;
  });
}

std::string LampStatus::to_json() const {
  // Every field except left is always written.
  json::Object out;
  out.emplace_back("on", json::Json(on));
  out.emplace_back("level", json::Json(level));
  out.emplace_back("secs", json::Json(secs));
  if (left) out.emplace_back("left", json::Json(*left));
  out.emplace_back("mode", json::Json(word(mode)));
  out.emplace_back("blink", json::Json(blink));
  return json::write(json::Json(std::move(out)));
}

// ---- LampState ----

LampState LampState::from_map(const json::Json& obj) {
  // Each field is read on its own; level and secs outside their min..max ranges are dropped. left
  // may be 0, unlike secs.
  LampState s;
  s.ref = feature::ref_field(obj);
  s.on = feature::flag_field(obj, "on");
  s.blink = feature::flag_field(obj, "blink");
  if (auto n = feature::uint_field(obj, "level", kMinLevel, kMaxLevel)) s.level = static_cast<std::uint8_t>(*n);
  if (auto n = feature::uint_field(obj, "secs", kMinSecs, kMaxSecs)) s.secs = static_cast<std::uint32_t>(*n);
  if (auto n = feature::uint_field(obj, "left", 0, kMaxSecs)) s.left = static_cast<std::uint32_t>(*n);
  s.mode = feature::word_field<LampMode>(obj, "mode", parse_mode);
  return s;
}

std::optional<LampState> LampState::from_event(std::string_view bytes) {
  // Bytes that event_object rejects for kTag give nullopt.
  auto obj = feature::event_object(bytes, kTag);
  if (!obj) return std::nullopt;
  return from_map(*obj);
}

std::string LampState::to_json() const {
  // Level, secs and left are capped at their maxima on the way out; the lower bounds are not
  // enforced here.
  feature::StateWriter w(kTag);
  w.add_opt("ref", ref);
  w.add_opt("on", on);
  if (level) w.add("level", json::Json(std::min(*level, kMaxLevel)));
  if (secs) w.add("secs", json::Json(std::min(*secs, kMaxSecs)));
  if (left) w.add("left", json::Json(std::min(*left, kMaxSecs)));
  if (mode) w.add("mode", json::Json(word(*mode)));
  w.add_opt("blink", blink);
  return w.str();
}

LampStatus LampState::to_rest() const {
  // left and mode are filled only while the lamp is on; otherwise they keep LampStatus's defaults.
  LampStatus status;
  status.on = on.value_or(false);
  status.level = level.value_or(kDefaultLevel);
  status.secs = secs.value_or(kDefaultSecs);
  if (status.on) {
    status.left = left;
    status.mode = mode.value_or(LampMode::Steady);
  }
  status.blink = blink.value_or(false);
  return status;
}

// ---- ManualLamp ----

void ManualLamp::turned_on(std::uint8_t new_level, std::optional<std::uint32_t> new_secs,
                           std::optional<LampMode> new_mode, std::uint64_t now_ms) {
  // A given mode wins. Turning on from off resets the mode to Steady, while turning on again while
  // already on keeps the current mode.
  const bool was_on = on;
  if (new_mode) mode = *new_mode;
  else if (!was_on) mode = LampMode::Steady;
  on = true;
  level = snap_level(new_level);
  // New secs always restart the timer. Without them the deadline restarts only if the lamp was off
  // or had none; a lamp already on with 30 s left keeps that deadline.
  if (new_secs) {
    secs = stored_secs(*new_secs);
    off_at = later(now_ms, secs);
  } else if (!(was_on && off_at)) {
    off_at = later(now_ms, secs);
  }
}

void ManualLamp::sync(bool is_on, std::optional<std::uint8_t> new_level, std::optional<std::uint32_t> for_secs,
                      LampMode new_mode, std::uint64_t now_ms) {
  // Off clears the deadline and resets the mode, but keeps the level and secs for the next
  // turn-on.
  if (!is_on) {
    on = false;
    mode = LampMode::Steady;
    off_at.reset();
    return;
  }
  on = true;
  mode = new_mode;
  if (new_level) level = snap_level(*new_level);
  // for_secs sets only this deadline and is not stored in secs. A for_secs of 0 sets off_at to
  // now_ms, so due() is true at once.
  off_at = later(now_ms, std::min(for_secs.value_or(secs), kMaxSecs));
}

// The running deadline is left alone; the new value applies from the next turn-on that uses the
// stored secs.
void ManualLamp::set_secs(std::uint32_t new_secs) { secs = stored_secs(new_secs); }

// The order is the given level, then the stored level, then a nonzero fallback, then
// kDefaultLevel. Every value except the default is snapped, and a fallback of 0 is ignored.
std::uint8_t ManualLamp::level_for(std::optional<std::uint8_t> given, std::optional<std::uint8_t> fallback) const {
  if (given) return snap_level(*given);
  if (level) return snap_level(*level);
  if (fallback && *fallback != 0) return snap_level(*fallback);
  return kDefaultLevel;
}

std::optional<std::uint32_t> ManualLamp::left(std::uint64_t now_ms) const {
  if (!on || !off_at) return std::nullopt;
  if (now_ms >= *off_at) return 0;
  // Rounds up to whole seconds: 1500 ms remaining gives (1500 + 999) / 1000 = 2 seconds.
  const std::uint64_t secs_left = (*off_at - now_ms + kMsPerSec - 1) / kMsPerSec;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(secs_left, kMaxSecs));
}

// Only reports; the caller must poll this and turn the lamp off itself.
bool ManualLamp::due(std::uint64_t now_ms) const { return on && off_at && now_ms >= *off_at; }

// While the lamp is off nothing is returned, even if a deadline is still stored.
std::optional<std::uint64_t> ManualLamp::off_at_ms() const {
  if (!on) return std::nullopt;
  return off_at;
}

LampState ManualLamp::report(std::string ref, std::optional<std::uint8_t> fallback, bool blink,
                             std::uint64_t now_ms) const {
  LampState state;
  state.ref = std::move(ref);
  state.on = on;
  // Passing no given level means the fallback is used only when the lamp has no stored level.
  state.level = level_for(std::nullopt, fallback);
  state.secs = secs;
  state.left = left(now_ms);
  state.mode = mode;
  state.blink = blink;
  return state;
}

}  // namespace halmo_proto::lamp
