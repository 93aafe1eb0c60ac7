/*
 * Translates pan-tilt operations between loose words, the typed PtzOp variant and device commands,
 * and reads and writes the PTZ state event. from_cmd gathers a command's params into PtzWords and
 * hands them to parse, which decides which words each operation takes and checks their ranges.
 * to_cmd writes back exactly those params, so a parsed op round-trips. Static assertions tie the
 * word tables and OpKind to the order of the variant's alternatives, and op_word relies on that
 * when it casts the variant index.
 */
#include "halmo_proto/ptz.hpp"

#include <array>
#include <type_traits>
#include <utility>

#include "halmo_proto/feature.hpp"
#include "halmo_proto/words.hpp"

namespace halmo_proto::ptz {

namespace {

// word and parse_dir both look up this table, so the word sent and the word accepted are always
// the same.
constexpr words::Table<PtzDir, 8> kDirWords{{
    {PtzDir::Left, "left"},
    {PtzDir::Right, "right"},
    {PtzDir::Up, "up"},
    {PtzDir::Down, "down"},
    {PtzDir::LeftUp, "left_up"},
    {PtzDir::RightUp, "right_up"},
    {PtzDir::LeftDown, "left_down"},
    {PtzDir::RightDown, "right_down"},
}};

// The operations in the order of the variant's alternatives, with their words.
enum class OpKind : std::size_t { Status, Move, Step, Stop, Zezo, Goto, Track, Calibrate };
constexpr words::Table<OpKind, 8> kOpWords{{
    {OpKind::Status, "status"},
    {OpKind::Move, "move"},
    {OpKind::Step, "step"},
    {OpKind::Stop, "stop"},
    {OpKind::Zezo, "vadu"},
    {OpKind::Goto, "goto"},
    {OpKind::Track, "track"},
    {OpKind::Calibrate, "calibrate"},
}};
static_assert(words::in_order(kDirWords) && words::in_order(kOpWords));

// True when the variant's alternative at OpKind's position is T. The assertion below fails the
// build if an alternative is added or reordered without OpKind following.
template <OpKind kind, typename T>
constexpr bool kIsAlternative =
    std::is_same_v<std::variant_alternative_t<static_cast<std::size_t>(kind), decltype(PtzOp::v)>, T>;
static_assert(kIsAlternative<OpKind::Status, PtzOp::Status> && kIsAlternative<OpKind::Move, PtzOp::Move> &&
              kIsAlternative<OpKind::Step, PtzOp::Step> && kIsAlternative<OpKind::Stop, PtzOp::Stop> &&
              kIsAlternative<OpKind::Zezo, PtzOp::Zezo> && kIsAlternative<OpKind::Goto, PtzOp::Goto> &&
              kIsAlternative<OpKind::Track, PtzOp::Track> &&
              kIsAlternative<OpKind::Calibrate, PtzOp::Calibrate>);

// A number param beyond this magnitude is refused even when whole.
constexpr double kFloatBound = 1'000'000.0;

constexpr std::uint64_t kMaxSpeed = 100;
constexpr std::uint64_t kMaxPct = 50;
constexpr std::uint64_t kMaxPosition = 100;

// Every caller passes hi of at most 100, so narrowing to a byte never loses bits.
std::optional<std::uint8_t> in_range(std::uint64_t n, std::uint64_t lo, std::uint64_t hi) {
  if (n < lo || n > hi) return std::nullopt;
  return static_cast<std::uint8_t>(n);
}

// An optional number that, when present, must lie in [lo, hi]. The outer
// optional is nothing when the number is present but out of range.
std::optional<std::optional<std::uint8_t>> optional_in_range(const std::optional<std::uint64_t>& n,
                                                             std::uint64_t lo, std::uint64_t hi) {
  // Absent is accepted: an engaged outer optional holding an empty inner one, as in a move with no
  // speed.
  if (!n) return std::optional<std::uint8_t>{};
  auto v = in_range(*n, lo, hi);
  if (!v) return std::nullopt;
  return v;
}

}  // namespace

std::string_view word(PtzDir dir) { return words::word_of(kDirWords, dir); }

std::optional<PtzDir> parse_dir(std::string_view w) { return words::parse_word(kDirWords, w); }

// Relies on OpKind's numbering matching the variant index, which the static assertions above
// enforce.
std::string_view op_word(const PtzOp& op) { return words::word_of(kOpWords, static_cast<OpKind>(op.v.index())); }

std::optional<PtzOp> parse(const PtzWords& w) {
  const std::optional<OpKind> kind = words::parse_word(kOpWords, w.op);
  if (!kind) return std::nullopt;
  // Each operation takes only its own words; any other must be absent.
  const bool has_dir = w.dir.has_value(), has_speed = w.speed.has_value(), has_pct = w.pct.has_value(),
             has_pan = w.pan.has_value(), has_tilt = w.tilt.has_value(), has_on = w.on.has_value();
  // Status, Stop, Zezo and Calibrate take no words, so they use this to refuse any extra param.
  const bool none_of_them = !has_dir && !has_speed && !has_pct && !has_pan && !has_tilt && !has_on;

  switch (*kind) {
    case OpKind::Status:
      if (!none_of_them) return std::nullopt;
      return PtzOp{PtzOp::Status{}};
    case OpKind::Move: {
      // Direction is required and speed is optional within 1..100. A speed of 0 or 101 makes
      // optional_in_range return nothing and the whole op is refused, and an unknown direction
      // word fails parse_dir.
      if (has_pct || has_pan || has_tilt || has_on || !has_dir) return std::nullopt;
      auto dir = parse_dir(*w.dir);
      auto speed = optional_in_range(w.speed, 1, kMaxSpeed);
      if (!dir || !speed) return std::nullopt;
      return PtzOp{PtzOp::Move{*dir, *speed}};
    }
    case OpKind::Step: {
      // Same shape as Move, but with pct in place of speed and a lower cap of 50.
      if (has_speed || has_pan || has_tilt || has_on || !has_dir) return std::nullopt;
      auto dir = parse_dir(*w.dir);
      auto pct = optional_in_range(w.pct, 1, kMaxPct);
      if (!dir || !pct) return std::nullopt;
      return PtzOp{PtzOp::Step{*dir, *pct}};
    }
    case OpKind::Stop:
      if (!none_of_them) return std::nullopt;
      return PtzOp{PtzOp::Stop{}};
    case OpKind::Zezo:
      if (!none_of_them) return std::nullopt;
      return PtzOp{PtzOp::Zezo{}};
    case OpKind::Goto: {
      // Both coordinates are required, and unlike speed and pct they may be 0.
      if (has_dir || has_speed || has_pct || has_on || !has_pan || !has_tilt) return std::nullopt;
      auto pan = in_range(*w.pan, 0, kMaxPosition);
      auto tilt = in_range(*w.tilt, 0, kMaxPosition);
      if (!pan || !tilt) return std::nullopt;
      return PtzOp{PtzOp::Goto{*pan, *tilt}};
    }
    case OpKind::Track:
      if (has_dir || has_speed || has_pct || has_pan || has_tilt || !has_on) return std::nullopt;
      return PtzOp{PtzOp::Track{*w.on}};
    case OpKind::Calibrate:
      if (!none_of_them) return std::nullopt;
      return PtzOp{PtzOp::Calibrate{}};
  }
  return std::nullopt;  // unreachable: every kind is handled above
}

device_msg::Cmd to_cmd(const PtzOp& op, std::string id) {
  device_msg::Cmd cmd = feature::make_cmd(std::move(id), std::string(kCmdName));
  auto& params = cmd.params;
  params.insert_or_assign("op", value::Value::Text(std::string(op_word(op))));
  // Only Move, Step, Goto and Track add params; the other alternatives fall through every branch
  // and leave the command with just "op".
  std::visit(
      [&params](const auto& o) {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, PtzOp::Move>) {
          params.insert_or_assign("dir", value::Value::Text(std::string(word(o.dir))));
          if (o.speed) params.insert_or_assign("speed", value::Value::Int(*o.speed));
        } else if constexpr (std::is_same_v<T, PtzOp::Step>) {
          params.insert_or_assign("dir", value::Value::Text(std::string(word(o.dir))));
          if (o.pct) params.insert_or_assign("pct", value::Value::Int(*o.pct));
        } else if constexpr (std::is_same_v<T, PtzOp::Goto>) {
          params.insert_or_assign("pan", value::Value::Int(o.pan));
          params.insert_or_assign("tilt", value::Value::Int(o.tilt));
        } else if constexpr (std::is_same_v<T, PtzOp::Track>) {
          params.insert_or_assign("on", value::Value::Bool(o.on));
        }
      },
      op.v);
  return cmd;
}

std::optional<PtzOp> from_cmd(const device_msg::Cmd& cmd) {
  // A command with no params cannot name an operation.
  if (cmd.params.empty()) return std::nullopt;
  PtzWords words;
  bool has_op = false;
  // Each recognized key is type-checked here and ranges are left to parse. Any unknown key or
  // wrong type refuses the whole command.
  for (const auto& [key, v] : cmd.params) {
    if (key == "op" || key == "dir") {
      const std::string* s = v.as_text();
      if (s == nullptr) return std::nullopt;
      if (key == "op") {
        words.op = *s;
        has_op = true;
      } else {
        words.dir = *s;
      }
    } else if (key == "on") {
      const bool* b = v.as_bool();
      if (b == nullptr) return std::nullopt;
      words.on = *b;
    } else if (key == "speed" || key == "pct" || key == "pan" || key == "tilt") {
      // Only the value's kind and size are tested here; each field's own range is checked later in
      // parse.
      auto n = feature::unsigned_number(v, kFloatBound);
      if (!n) return std::nullopt;
      if (key == "speed") words.speed = n;
      else if (key == "pct") words.pct = n;
      else if (key == "pan") words.pan = n;
      else words.tilt = n;
    } else {
      return std::nullopt;
    }
  }
  // An absent op is refused here rather than left to parse as an empty word.
  if (!has_op) return std::nullopt;
  return parse(words);
}

// True for every operation except Status, including Stop and Calibrate.
bool moves(const PtzOp& op) { return !std::holds_alternative<PtzOp::Status>(op.v); }

PtzState from_map(const json::Json& obj) {
  PtzState s;
  s.ref = feature::ref_field(obj);
  // A pan or tilt that uint_field does not accept within 0..100 leaves the field empty rather than
  // failing the whole state.
  if (auto pan = feature::uint_field(obj, "pan", 0, kMaxPosition)) s.pan = static_cast<std::uint8_t>(*pan);
  if (auto tilt = feature::uint_field(obj, "tilt", 0, kMaxPosition)) s.tilt = static_cast<std::uint8_t>(*tilt);
  s.busy = feature::flag_field(obj, "busy");
  s.track = feature::flag_field(obj, "track");
  s.ready = feature::flag_field(obj, "ready");
  return s;
}

// Returns nothing when the bytes are not an event carrying kTag; otherwise from_map reads each
// field leniently.
std::optional<PtzState> from_event(std::string_view bytes) {
  auto obj = feature::event_object(bytes, kTag);
  if (!obj) return std::nullopt;
  return from_map(*obj);
}

std::string to_json(const PtzState& s) {
  feature::StateWriter w(kTag);
  w.add_opt("ref", s.ref);
  // Only present fields are written, so to_json and from_map agree on absence.
  if (s.pan) w.add("pan", json::Json(static_cast<std::int64_t>(*s.pan)));
  if (s.tilt) w.add("tilt", json::Json(static_cast<std::int64_t>(*s.tilt)));
  w.add_opt("busy", s.busy);
  w.add_opt("track", s.track);
  w.add_opt("ready", s.ready);
  return w.str();
}

}  // namespace halmo_proto::ptz
