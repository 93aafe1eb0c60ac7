/*
 * Models a siren feature: the state it reports, and the operations sent to it (set, play, stop,
 * alarm_set and alarm_del) with their checks and outward forms. An operation is a variant, and
 * each_field walks its present fields in one order, so the JSON body, a device command's params
 * and a script's argument words are all built from the same walk. from_cmd turns command params
 * back into JSON, reads that with from_json, refuses params the reader ignored by comparing counts
 * with to_cmd, then checks is_valid. State read from a script or a map passes through tidy, which
 * clips texts and caps list sizes.
 */
#include "halmo_proto/siren.hpp"

#include <array>
#include <span>
#include <type_traits>
#include <utility>

#include "halmo_proto/feature.hpp"
#include "halmo_proto/fields.hpp"
#include "halmo_proto/text.hpp"
#include "halmo_proto/value.hpp"

namespace halmo_proto::siren {

namespace {

using fields::Fields;
using json::Json;

// In the order of the variant's alternatives.
constexpr std::array<std::string_view, 5> kOpWords{"set", "play", "stop", "alarm_set", "alarm_del"};

// Field orders: the keys of the object form, the positions of the array form.
constexpr std::array<std::string_view, 3> kSoundKeys{"ten", "nhan", "giay"};
// Same list as kAlarmSetKeys, so an alarm in the state and an alarm_set body share their array
// positions.
constexpr std::array<std::string_view, 7> kAlarmKeys{"id", "bat", "gio", "ngay", "tieng", "giay", "am_luong"};
// ref comes first, and the automatic settings follow in the same order as kSetKeys.
constexpr std::array<std::string_view, 13> kStateKeys{"ref",      "bat",       "giay", "am_luong", "nghi",
                                                      "tieng",    "gio",       "bao_thuc", "ds_tieng",
                                                      "dang_phat", "tu",       "dang_tieng", "loa"};
constexpr std::array<std::string_view, 6> kSetKeys{"bat", "giay", "am_luong", "nghi", "tieng", "gio"};
// Matches the order in which each_field visits a play's fields.
constexpr std::array<std::string_view, 3> kPlayKeys{"giay", "tieng", "am_luong"};
constexpr std::array<std::string_view, 7> kAlarmSetKeys{"id", "bat", "gio", "ngay", "tieng", "giay", "am_luong"};
constexpr std::array<std::string_view, 1> kAlarmDelKeys{"id"};

constexpr std::size_t kMaxNameBytes = 32;
// Volumes run from 0 to this; is_valid enforces it for set, play and alarm_set.
constexpr std::uint8_t kMaxVolume = 100;
constexpr std::uint16_t kMaxSetSeconds = 60;
constexpr std::uint32_t kMaxRestSeconds = 3600;
constexpr std::uint16_t kMaxPlaySeconds = 300;
// Alarm ids run from 1 to this; is_valid refuses 0 and anything above.
constexpr std::uint8_t kMaxAlarmId = 8;
// A command's whole Float below this stands for an integer.
constexpr double kFloatBound = 1'000'000'000.0;

// Script words.
constexpr std::string_view kDefaultSound = "coi";
// Play length script_args uses when neither the operation nor the state gives one.
constexpr std::uint16_t kDefaultPlaySeconds = 10;
// Script word written in place of an empty automatic window.
constexpr std::string_view kWholeDay = "full";

// The automatic sounding's settings, which a state reports and "set"
// changes; by name, so either record's array form finds them.
template <typename Record>
void read_settings(Fields& f, Record& r) {
  // Each setting is optional, so a state or a set body carries only the settings it names.
  r.bat = f.optional("bat", Fields::as_flag);
  r.giay = f.optional("giay", Fields::as_int<std::uint16_t>);
  r.am_luong = f.optional("am_luong", Fields::as_int<std::uint8_t>);
  r.nghi = f.optional("nghi", Fields::as_int<std::uint32_t>);
  r.tieng = f.optional("tieng", Fields::as_text);
  r.gio = f.optional("gio", Fields::as_text);
}

// ds_tieng defaults to an empty list when absent, while bao_thuc stays nullopt, so the state keeps
// "no alarm list" apart from an empty one; sound lists have no such difference.
std::optional<SirenState> read_state(const Json& j) {
  return fields::read_json<SirenState>(j, kStateKeys, [](Fields& f) {
    SirenState s;
    s.ref = f.optional("ref", Fields::as_text);
    read_settings(f, s);
    s.bao_thuc = f.optional("bao_thuc", Fields::as_list(Alarm::from_json));
    s.ds_tieng = f.given_or("ds_tieng", Fields::as_list(Sound::from_json), {});
    s.dang_phat = f.optional("dang_phat", Fields::as_flag);
    s.tu = f.optional("tu", Fields::as_text);
    s.dang_tieng = f.optional("dang_tieng", Fields::as_text);
    s.loa = f.optional("loa", Fields::as_flag);
    return s;
  });
}

// Absent texts stay absent; only present ones are shortened.
void clip_present(std::optional<std::string>& text) {
  if (text) clip(*text);
}

// An absent value passes, and a present one must lie in [lo, hi] inclusive, so in_range(n, 1, 60)
// refuses 0 and 61.
bool in_range(const std::optional<std::uint16_t>& n, std::uint16_t lo, std::uint16_t hi) {
  return !n || (*n >= lo && *n <= hi);
}
// The same rule with only an upper bound, usable for any optional whose value compares with hi.
bool at_most(const auto& n, auto hi) { return !n || *n <= hi; }
template <typename Check>
bool text_passes(const std::optional<std::string>& text, Check&& check) {
  return !text || check(*text);
}

// ---- Script words ----

std::string keyed(std::string_view key, std::string_view value) {
  // keyed("giay", "30") gives "giay=30".
  std::string out(key);
  out += '=';
  out += value;
  return out;
}
std::string on_off(bool b) { return b ? "on" : "off"; }

}  // namespace

// ---- Text checks ----

void clip(std::string& text) {
  // Cuts to at most kMaxTextBytes at the boundary text::floor_char_boundary picks, so the result
  // can be a few bytes shorter than the limit.
  if (text.size() > kMaxTextBytes) text.resize(text::floor_char_boundary(text, kMaxTextBytes));
}

// Accepts exactly "HH:MM" with hour 00 to 23 and minute 00 to 59, by requiring the first minute
// digit to be at most 5: "23:59" passes, while "24:00" and "12:60" fail.
bool hhmm_ok(std::string_view t) {
  if (t.size() != 5 || t[2] != ':') return false;
  for (std::size_t i : {0u, 1u, 3u, 4u}) {
    if (!text::is_ascii_digit(t[i])) return false;
  }
  const int hour = (t[0] - '0') * 10 + (t[1] - '0');
  return hour <= 23 && t[3] <= '5';
}

// An empty window passes; script_args writes it as "full". Otherwise the text is split at the
// first dash into two times. Equal ends are refused, but an end earlier than the start is allowed,
// e.g. "22:00-06:00".
bool window_ok(std::string_view t) {
  if (t.empty()) return true;
  const std::size_t dash = t.find('-');
  if (dash == std::string_view::npos) return false;
  const std::string_view from = t.substr(0, dash), to = t.substr(dash + 1);
  return hhmm_ok(from) && hhmm_ok(to) && from != to;
}

// A non-empty set of digits 1 to 7, each at most once and in any order: "135" passes, while "11"
// and "8" fail. seen has eight slots so the digit indexes it directly, leaving slot 0 unused.
bool days_ok(std::string_view t) {
  if (t.empty()) return false;
  std::array<bool, 8> seen{};
  for (char c : t) {
    if (c < '1' || c > '7') return false;
    const auto day = static_cast<std::size_t>(c - '0');
    if (seen[day]) return false;
    seen[day] = true;
  }
  return true;
}

// 1 to 32 bytes of lower-case ASCII letters, digits and underscores.
bool name_ok(std::string_view t) {
  if (t.empty() || t.size() > kMaxNameBytes) return false;
  for (char c : t) {
    if (!((c >= 'a' && c <= 'z') || text::is_ascii_digit(c) || c == '_')) return false;
  }
  return true;
}

// ---- State ----

std::optional<Sound> Sound::from_json(const Json& j) {
  // Only ten is required; nhan defaults to empty and giay to 0.0.
  return fields::read_json<Sound>(j, kSoundKeys, [](Fields& f) {
    Sound s;
    s.ten = f.required("ten", Fields::as_text);
    s.nhan = f.given_or("nhan", Fields::as_text, std::string());
    s.giay = f.given_or("giay", Fields::as_real, 0.0);
    return s;
  });
}

Json Sound::to_json_value() const {
  // Keys are written in alphabetical order, not in kSoundKeys order.
  return Json::object({{"giay", Json(giay)}, {"nhan", Json(nhan)}, {"ten", Json(ten)}});
}

std::optional<Alarm> Alarm::from_json(const Json& j) {
  return fields::read_json<Alarm>(j, kAlarmKeys, [](Fields& f) {
    Alarm a;
    // Only id is required, and the other fields take zero or empty defaults; alarms read into a
    // state are not passed through is_valid.
    a.id = f.required("id", Fields::as_int<std::uint8_t>);
    a.bat = f.given_or("bat", Fields::as_flag, false);
    a.gio = f.given_or("gio", Fields::as_text, std::string());
    a.ngay = f.given_or("ngay", Fields::as_text, std::string());
    a.tieng = f.given_or("tieng", Fields::as_text, std::string());
    a.giay = f.given_or("giay", Fields::as_int<std::uint16_t>, std::uint16_t{0});
    a.am_luong = f.given_or("am_luong", Fields::as_int<std::uint8_t>, std::uint8_t{0});
    return a;
  });
}

Json Alarm::to_json_value() const {
  return Json::object({{"am_luong", Json(am_luong)},
                       {"bat", Json(bat)},
                       {"giay", Json(giay)},
                       {"gio", Json(gio)},
                       {"id", Json(id)},
                       {"ngay", Json(ngay)},
                       {"tieng", Json(tieng)}});
}

std::optional<SirenState> SirenState::from_script(std::string_view output) {
  // Script output is trimmed before parsing, and any ref it reports is dropped, so a state from
  // the script never carries one.
  auto j = json::parse(text::trim(output));
  if (!j) return std::nullopt;
  auto state = read_state(*j);
  if (!state) return std::nullopt;
  state->ref.reset();
  return tidy(std::move(*state));
}

SirenState SirenState::from_map(const Json& obj) {
  if (auto state = read_state(obj)) return tidy(std::move(*state));
  SirenState empty;
  // When the map is not a readable state, the result is an empty state that keeps only the map's
  // ref text, found by feature::string_field.
  empty.ref = feature::string_field(obj, "ref");
  return tidy(std::move(empty));
}

// Caps ds_tieng at kMaxSounds and bao_thuc at kMaxAlarms by keeping the first entries, and clips
// each present text and each sound's name and label.
SirenState SirenState::tidy(SirenState s) {
  clip_present(s.ref);
  clip_present(s.tieng);
  clip_present(s.gio);
  clip_present(s.tu);
  clip_present(s.dang_tieng);
  if (s.ds_tieng.size() > kMaxSounds) s.ds_tieng.resize(kMaxSounds);
  for (Sound& sound : s.ds_tieng) {
    clip(sound.ten);
    clip(sound.nhan);
  }
  if (s.bao_thuc && s.bao_thuc->size() > kMaxAlarms) s.bao_thuc->resize(kMaxAlarms);
  return s;
}

// Absent fields are left out. bao_thuc is written whenever present, even when empty, but ds_tieng
// only when non-empty, matching read_state's defaults.
std::string SirenState::to_json() const {
  feature::StateWriter w(kTag);
  w.add_opt("ref", ref);
  w.add_opt("bat", bat);
  w.add_opt("giay", giay);
  w.add_opt("am_luong", am_luong);
  w.add_opt("nghi", nghi);
  w.add_opt("tieng", tieng);
  w.add_opt("gio", gio);
  if (bao_thuc) w.add("bao_thuc", fields::list_value(*bao_thuc));
  if (!ds_tieng.empty()) w.add("ds_tieng", fields::list_value(ds_tieng));
  w.add_opt("dang_phat", dang_phat);
  w.add_opt("tu", tu);
  w.add_opt("dang_tieng", dang_tieng);
  w.add_opt("loa", loa);
  return w.str();
}

// Returns the nhan of the first sound named name, and falls back to the name itself when that
// label is empty or no sound matches.
std::string SirenState::sound_label(std::string_view name) const {
  for (const Sound& sound : ds_tieng) {
    if (sound.ten == name) return sound.nhan.empty() ? std::string(name) : sound.nhan;
  }
  return std::string(name);
}

// ---- Operations ----

std::optional<SirenOp> SirenOp::from_json(const Json& j) {
  // Reads op first, then rereads the same JSON with the key list for that kind. A body that fails
  // to read, or an unknown op word, gives nullopt.
  const std::optional<std::string> op = fields::read_json<std::string>(j, [](Fields& f) { return f.text("op"); });
  if (!op) return std::nullopt;
  const std::string_view word = *op;
  if (word == "set") {
    auto body = fields::read_json<SirenSet>(j, kSetKeys, [](Fields& f) {
      SirenSet s;
      read_settings(f, s);
      return s;
    });
    if (!body) return std::nullopt;
    return SirenOp{*body};
  }
  if (word == "play") {
    auto body = fields::read_json<SirenPlay>(j, kPlayKeys, [](Fields& f) {
      SirenPlay p;
      p.giay = f.optional("giay", Fields::as_int<std::uint16_t>);
      p.tieng = f.optional("tieng", Fields::as_text);
      p.am_luong = f.optional("am_luong", Fields::as_int<std::uint8_t>);
      return p;
    });
    if (!body) return std::nullopt;
    return SirenOp{*body};
  }
  // stop has no fields, so no body is read for it.
  if (word == "stop") return SirenOp{Stop{}};
  if (word == "alarm_set") {
    auto body = fields::read_json<AlarmSet>(j, kAlarmSetKeys, [](Fields& f) {
      AlarmSet a;
      a.id = f.optional("id", Fields::as_int<std::uint8_t>);
      a.bat = f.optional("bat", Fields::as_flag);
      a.gio = f.optional("gio", Fields::as_text);
      a.ngay = f.optional("ngay", Fields::as_text);
      a.tieng = f.optional("tieng", Fields::as_text);
      a.giay = f.optional("giay", Fields::as_int<std::uint16_t>);
      a.am_luong = f.optional("am_luong", Fields::as_int<std::uint8_t>);
      return a;
    });
    if (!body) return std::nullopt;
    return SirenOp{*body};
  }
  if (word == "alarm_del") {
    auto id = fields::read_json<std::optional<std::uint8_t>>(
        j, kAlarmDelKeys, [](Fields& f) { return f.optional("id", Fields::as_int<std::uint8_t>); });
    // The outer optional is the read result and the inner one the field, so a failed read and a
    // missing id both refuse; id 0 passes here and is_valid refuses it.
    if (!id || !*id) return std::nullopt;
    return SirenOp{AlarmDel{**id}};
  }
  return std::nullopt;
}

std::optional<SirenOp> SirenOp::parse(std::string_view text) { return fields::parse_text<SirenOp>(text); }

namespace {

// The present fields of an operation, in declared order: the JSON body, the
// command's params and the script's keyed words all walk them alike.
template <typename Visit>
void each_field(const SirenOp& op, Visit&& visit) {
  // Stop matches no branch and visits nothing. AlarmDel's id is wrapped in an optional so every
  // visited field has the same optional shape, and that id is always written.
  std::visit(
      [&visit](const auto& body) {
        using T = std::decay_t<decltype(body)>;
        if constexpr (std::is_same_v<T, SirenSet>) {
          visit("bat", body.bat);
          visit("giay", body.giay);
          visit("am_luong", body.am_luong);
          visit("nghi", body.nghi);
          visit("tieng", body.tieng);
          visit("gio", body.gio);
        } else if constexpr (std::is_same_v<T, SirenPlay>) {
          visit("giay", body.giay);
          visit("tieng", body.tieng);
          visit("am_luong", body.am_luong);
        } else if constexpr (std::is_same_v<T, AlarmSet>) {
          visit("id", body.id);
          visit("bat", body.bat);
          visit("gio", body.gio);
          visit("ngay", body.ngay);
          visit("tieng", body.tieng);
          visit("giay", body.giay);
          visit("am_luong", body.am_luong);
        } else if constexpr (std::is_same_v<T, SirenOp::AlarmDel>) {
          visit("id", std::optional<std::uint8_t>(body.id));
        }
      },
      op.v);
}

// The variant's index picks the word: index 2, Stop, gives "stop".
std::string_view op_word(const SirenOp& op) { return kOpWords[op.v.index()]; }

}  // namespace

// op comes first, then each present field in each_field order; e.g. a play with only giay 30 gives
// {"op":"play","giay":30}.
Json SirenOp::to_json_value() const {
  json::Object members;
  members.emplace_back("op", Json(op_word(*this)));
  each_field(*this, [&members](std::string_view key, const auto& field) {
    if (field) members.emplace_back(std::string(key), Json(*field));
  });
  return Json(std::move(members));
}

std::string SirenOp::to_json() const { return json::write(to_json_value()); }

bool SirenOp::is_valid() const {
  return std::visit(
      [](const auto& body) {
        using T = std::decay_t<decltype(body)>;
        if constexpr (std::is_same_v<T, SirenSet>) {
          // A set must change at least one setting. giay must be 1 to 60, volume at most 100 and
          // rest at most 3600 seconds; tieng must be a valid sound name and gio a valid window,
          // where empty is allowed.
          const bool any = body.bat || body.giay || body.am_luong || body.nghi || body.tieng || body.gio;
          return any && in_range(body.giay, 1, kMaxSetSeconds) && at_most(body.am_luong, kMaxVolume) &&
                 at_most(body.nghi, kMaxRestSeconds) && text_passes(body.tieng, name_ok) &&
                 text_passes(body.gio, window_ok);
        } else if constexpr (std::is_same_v<T, SirenPlay>) {
          return in_range(body.giay, 1, kMaxPlaySeconds) && text_passes(body.tieng, name_ok) &&
                 at_most(body.am_luong, kMaxVolume);
        } else if constexpr (std::is_same_v<T, Stop>) {
          return true;
        } else if constexpr (std::is_same_v<T, AlarmSet>) {
          const bool other = body.bat || body.gio || body.ngay || body.tieng || body.giay || body.am_luong;
          // With an id, the id must be 1 to 8 and at least one other field must be given; without
          // an id, gio is required. Example: {id:3} alone fails, while {gio:"07:30"} alone passes.
          const bool shape = body.id ? (*body.id >= 1 && *body.id <= kMaxAlarmId && other) : body.gio.has_value();
          return shape && text_passes(body.gio, hhmm_ok) && text_passes(body.ngay, days_ok) &&
                 text_passes(body.tieng, name_ok) && in_range(body.giay, 1, kMaxPlaySeconds) &&
                 at_most(body.am_luong, kMaxVolume);
        } else {
          return body.id >= 1 && body.id <= kMaxAlarmId;
        }
      },
      v);
}

device_msg::Cmd SirenOp::to_cmd(std::string id) const {
  device_msg::Cmd cmd = feature::make_cmd(std::move(id), std::string(kCmdName));
  auto& params = cmd.params;
  // op goes in first, and no field key is "op", so the insert_or_assign calls below never
  // overwrite it.
  params.insert_or_assign("op", value::Value::Text(std::string(op_word(*this))));
  each_field(*this, [&params](std::string_view key, const auto& field) {
    using T = typename std::decay_t<decltype(field)>::value_type;
    if (!field) return;
    // Each present field is typed by its value: bool as Bool, string as Text, and every integer
    // width as Int.
    if constexpr (std::is_same_v<T, bool>) {
      params.insert_or_assign(std::string(key), value::Value::Bool(*field));
    } else if constexpr (std::is_same_v<T, std::string>) {
      params.insert_or_assign(std::string(key), value::Value::Text(*field));
    } else {
      params.insert_or_assign(std::string(key), value::Value::Int(static_cast<std::int64_t>(*field)));
    }
  });
  return cmd;
}

std::optional<SirenOp> SirenOp::from_cmd(const device_msg::Cmd& cmd) {
  json::Object members;
  for (const auto& [key, v] : cmd.params) {
    Json j;
    if (const bool* b = v.as_bool()) {
      j = Json(*b);
    } else if (const std::string* s = v.as_text()) {
      j = Json(*s);
    } else {
      // Any param that is neither bool nor text must be a whole number under kFloatBound, or the
      // whole command is refused.
      auto n = feature::whole_number(v, kFloatBound);
      if (!n) return std::nullopt;
      j = Json(*n);
    }
    members.emplace_back(key, std::move(j));
  }
  // Values that fit their field type but break a limit, such as am_luong 150, read fine here;
  // is_valid refuses them below.
  auto op = from_json(Json(std::move(members)));
  // A param the operation does not define is ignored by the reader; counting
  // the params it writes back refuses it.
  if (!op || op->to_cmd(cmd.id).params.size() != cmd.params.size() || !op->is_valid()) return std::nullopt;
  return op;
}

std::vector<std::string> SirenOp::script_args(const SirenState& state) const {
  std::vector<std::string> args;
  std::visit(
      [&args, &state](const auto& body) {
        using T = std::decay_t<decltype(body)>;
        if constexpr (std::is_same_v<T, SirenSet> || std::is_same_v<T, AlarmSet>) {
          // set and alarm_set share the keyed form: the verb, then key=value words in each_field
          // order, with booleans as on/off. Example: a set with bat true and giay 30 gives ["set",
          // "bat=on", "giay=30"].
          args.emplace_back(std::is_same_v<T, SirenSet> ? "set" : "bt_set");
          // Rewrapping the body as an operation lets it reuse the same field walk as the JSON and
          // command forms.
          each_field(SirenOp{body}, [&args](std::string_view key, const auto& field) {
            using F = typename std::decay_t<decltype(field)>::value_type;
            if (!field) return;
            if constexpr (std::is_same_v<F, bool>) {
              args.push_back(keyed(key, on_off(*field)));
            } else if constexpr (std::is_same_v<F, std::string>) {
              // Only the automatic window has a word for the whole day.
              const bool whole_day = std::is_same_v<T, SirenSet> && key == "gio" && field->empty();
              args.push_back(keyed(key, whole_day ? kWholeDay : std::string_view(*field)));
            } else {
              args.push_back(keyed(key, std::to_string(*field)));
            }
          });
        } else if constexpr (std::is_same_v<T, SirenPlay>) {
          args.emplace_back("phat");
          // Seconds fall back from the play's giay to the state's giay, then to 10.
          const std::uint16_t seconds = body.giay ? *body.giay : state.giay ? *state.giay : kDefaultPlaySeconds;
          // The arguments are positional, so a later one needs those before it. A sound needs the
          // seconds first, and a volume without a sound fills in the state's sound or "coi".
          // Example: a play with only am_luong 50 and no state values gives
          // ["phat","10","coi","50"].
          if (body.tieng) {
            args.push_back(std::to_string(seconds));
            args.push_back(*body.tieng);
            if (body.am_luong) args.push_back(std::to_string(*body.am_luong));
          } else if (body.am_luong) {
            args.push_back(std::to_string(seconds));
            args.push_back(state.tieng ? *state.tieng : std::string(kDefaultSound));
            args.push_back(std::to_string(*body.am_luong));
          } else if (body.giay) {
            args.push_back(std::to_string(*body.giay));
          }
        } else if constexpr (std::is_same_v<T, SirenOp::Stop>) {
          args.emplace_back("dung");
        } else {
          // The id is always written, as it is AlarmDel's only field.
          args.emplace_back("bt_xoa");
          args.push_back(std::to_string(body.id));
        }
      },
      v);
  return args;
}

}  // namespace halmo_proto::siren
