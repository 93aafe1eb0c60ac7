/*
 * Reads and writes the camera's detection settings: the state a camera reports, either as an event
 * record or as a control program's JSON output, and the changes the page asks for. A zone is a
 * list of points carried as "x,y;x,y" text, parsed here and checked against kZoneScale and the
 * point-count bounds. A change travels as a device command, written by AiSet::to_cmd and read back
 * by AiSet::from_cmd. AiSet::plan combines a change with the camera's current AiState to make the
 * "key=value" items for the control program. Zone-mode words are read and written through one
 * table.
 */
#include "halmo_proto/ai.hpp"

#include <array>
#include <utility>

#include "halmo_proto/feature.hpp"
#include "halmo_proto/fields.hpp"
#include "halmo_proto/text.hpp"
#include "halmo_proto/words.hpp"

namespace halmo_proto::ai {

namespace {

// These two words are the only ones a zone mode is written as or read from.
constexpr words::Table<ZoneMode, 2> kModeWords{{{ZoneMode::Feet, "chan"}, {ZoneMode::Touch, "cham"}}};
static_assert(words::in_order(kModeWords));

// Inclusive bounds handed to feature::uint_field when state is read; sens is also checked directly
// against them in AiSet::from_cmd and AiSet::plan.
constexpr std::uint64_t kMinSens = 1, kMaxSens = 100;
constexpr std::uint64_t kMinSize = 1, kMaxSize = 30;
constexpr std::uint64_t kMaxPeople = 1000;

// A number param beyond this magnitude is refused even when whole.
constexpr double kFloatBound = 1'000'000.0;

// The control programs write flags either as JSON booleans or as 0 and 1.
std::optional<bool> bool_or_bit(const json::Json& obj, std::string_view key) {
  const json::Json* j = obj.find(key);
  if (j == nullptr) return std::nullopt;
  if (auto b = j->as_bool()) return b;
  if (auto n = j->as_i64()) {
    if (*n == 0) return false;
    if (*n == 1) return true;
  }
  // Any other value, such as a 2, a text or null, reads the same as an absent key.
  return std::nullopt;
}

// A control program's output: one JSON object, blanks around it allowed.
std::optional<json::Json> program_object(std::string_view output) {
  // Trimming first lets output that ends in a newline still parse. A JSON array or number is
  // refused just like unparsable text.
  auto parsed = json::parse(text::trim(output));
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return parsed;
}

std::optional<Zone> zone_field(const json::Json& obj) {
  // A zone text that Zone::parse refuses reads as no zone, the same as an absent field.
  auto s = feature::string_field(obj, "zone");
  if (!s) return std::nullopt;
  return Zone::parse(*s);
}

std::optional<ZoneMode> zone_mode_field(const json::Json& obj) {
  return feature::word_field<ZoneMode>(obj, "zone_mode", parse_zone_mode);
}

// Casts without a check. Each caller passes uint_field bounds of 100, 30 or 1000, and each of
// these fits its target type.
template <typename T>
std::optional<T> narrow(const std::optional<std::uint64_t>& n) {
  if (!n) return std::nullopt;
  return static_cast<T>(*n);
}

// The fields that the event and the control program's output read alike.
void read_numbers_and_zone(const json::Json& obj, AiState& s) {
  s.sens = narrow<std::uint8_t>(feature::uint_field(obj, "sens", kMinSens, kMaxSens));
  s.size = narrow<std::uint8_t>(feature::uint_field(obj, "size", kMinSize, kMaxSize));
  s.people = narrow<std::uint16_t>(feature::uint_field(obj, "people", 0, kMaxPeople));
  s.zone = zone_field(obj);
  s.zone_mode = zone_mode_field(obj);
}

std::string_view on_off(bool on) { return on ? "on" : "off"; }

// Builds one control-program argument, so item("sens", "50") gives "sens=50".
std::string item(std::string_view key, std::string_view value) {
  std::string out(key);
  out += '=';
  out += value;
  return out;
}

}  // namespace

// ---- Zone mode ----

std::string_view word(ZoneMode mode) { return words::word_of(kModeWords, mode); }

std::optional<ZoneMode> parse_zone_mode(std::string_view text) {
  // Blanks are trimmed before the exact table match, so " chan " reads as Feet.
  return words::parse_word(kModeWords, text::trim(text));
}

// ---- Zone ----

std::optional<Zone> Zone::parse(std::string_view text) {
  // An empty or all-blank text is a valid zone with no points, which to_arg writes as zone=full.
  std::string_view rest = text::trim(text);
  Zone zone;
  if (rest.empty()) return zone;
  // One trailing ';' is dropped, so "1,2;3,4;5,6;" reads as three points. A second trailing ';'
  // would leave an empty piece, which has no comma and fails.
  if (rest.back() == ';') rest.remove_suffix(1);
  while (true) {
    // Each pass takes the piece up to the next ';'. On the last piece end is npos, so substr takes
    // the rest and the loop stops after it.
    const std::size_t end = rest.find(';');
    const std::string_view piece = rest.substr(0, end);
    const std::size_t comma = piece.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    auto x = text::parse_decimal(text::trim(piece.substr(0, comma)), kZoneScale);
    auto y = text::parse_decimal(text::trim(piece.substr(comma + 1)), kZoneScale);
    if (!x || !y) return std::nullopt;
    // Checked before the push, so a text with too many points fails at the first extra piece.
    if (zone.points.size() == kMaxZonePoints) return std::nullopt;
    zone.points.push_back(Point{static_cast<std::uint16_t>(*x), static_cast<std::uint16_t>(*y)});
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  // The minimum count can only be judged once every piece has been read.
  if (zone.points.size() < kMinZonePoints) return std::nullopt;
  return zone;
}

// Points are joined by ';' with no trailing separator: the points (1,2) and (3,4) give "1,2;3,4",
// and no points give an empty text.
std::string Zone::to_text() const {
  std::string out;
  for (const Point& p : points) {
    if (!out.empty()) out += ';';
    out += std::to_string(p.x);
    out += ',';
    out += std::to_string(p.y);
  }
  return out;
}

std::string Zone::to_arg() const { return points.empty() ? "zone=full" : item("zone", to_text()); }

bool Zone::is_valid() const {
  // No points means the whole frame and is valid. Otherwise the count must lie within both bounds
  // and each coordinate must be at most kZoneScale.
  if (points.empty()) return true;
  if (points.size() < kMinZonePoints || points.size() > kMaxZonePoints) return false;
  for (const Point& p : points) {
    if (p.x > kZoneScale || p.y > kZoneScale) return false;
  }
  return true;
}

// The JSON form is an array of [x, y] pairs, unlike the ';'-joined text used in events and
// commands.
json::Json to_json_value(const Zone& zone) {
  json::Array points;
  points.reserve(zone.points.size());
  for (const Point& p : zone.points) points.push_back(json::Json::array({p.x, p.y}));
  return json::Json(std::move(points));
}

json::Json to_json_value(const std::optional<Zone>& zone) { return zone ? to_json_value(*zone) : json::Json(); }

// Only the shape is read here: any number of pairs is accepted, none included, and the count and
// coordinate range are left to is_valid.
std::optional<Zone> zone_from_json(const json::Json& j) {
  const json::Array* items = j.as_array();
  if (items == nullptr) return std::nullopt;
  Zone zone;
  zone.points.reserve(items->size());
  for (const json::Json& item : *items) {
    auto pair = fields::int_tuple<std::uint16_t, 2>(item);
    if (!pair) return std::nullopt;
    zone.points.push_back(Point{(*pair)[0], (*pair)[1]});
  }
  return zone;
}

json::Json to_json_value(ZoneMode mode) { return json::Json(word(mode)); }

std::optional<ZoneMode> zone_mode_from_json(const json::Json& j) {
  const std::string* s = j.as_string();
  if (s == nullptr) return std::nullopt;
  return parse_zone_mode(*s);
}

// ---- State ----

std::optional<AiState> AiState::from_event(std::string_view bytes) {
  // event_object reads the bytes as an event tagged kTag; anything it refuses gives no state.
  auto obj = feature::event_object(bytes, kTag);
  if (!obj) return std::nullopt;
  return from_map(*obj);
}

// The map is never refused as a whole: each field is read on its own and takes whatever its reader
// gives.
AiState AiState::from_map(const json::Json& obj) {
  AiState s;
  s.ref = feature::ref_field(obj);
  s.enabled = feature::flag_field(obj, "enabled");
  s.person = feature::flag_field(obj, "person");
  s.pet = feature::flag_field(obj, "pet");
  s.face = feature::flag_field(obj, "face");
  s.box = feature::flag_field(obj, "box");
  s.label = feature::flag_field(obj, "label");
  s.record = feature::flag_field(obj, "record");
  s.zone_lech = feature::flag_field(obj, "zone_lech");
  read_numbers_and_zone(obj, s);
  return s;
}

std::optional<AiState> AiState::from_ai_ctl(std::string_view output) {
  auto obj = program_object(output);
  if (!obj) return std::nullopt;
  AiState s;
  // When "types" is present it replaces all three kinds. Each starts false and only the listed
  // names turn on, so "person, face" gives person and face true and pet false; unknown names are
  // skipped. Without "types" the three stay unset.
  if (auto types = feature::string_field(*obj, "types")) {
    s.person = s.pet = s.face = false;
    std::string_view rest = *types;
    while (true) {
      const std::size_t comma = rest.find(',');
      const std::string_view name = text::trim(rest.substr(0, comma));
      if (name == "person") s.person = true;
      else if (name == "pet") s.pet = true;
      else if (name == "face") s.face = true;
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  // enabled is read through flag_field, while box, label and zone_lech also accept 0 and 1.
  // Neither record nor ref is read from this output.
  s.enabled = feature::flag_field(*obj, "enabled");
  s.box = bool_or_bit(*obj, "box");
  s.label = bool_or_bit(*obj, "label");
  s.zone_lech = bool_or_bit(*obj, "zone_lech");
  read_numbers_and_zone(*obj, s);
  return s;
}

std::string AiState::to_json() const {
  feature::StateWriter w(kTag);
  w.add_opt("ref", ref);
  w.add_opt("enabled", enabled);
  w.add_opt("person", person);
  w.add_opt("pet", pet);
  w.add_opt("face", face);
  w.add_opt("box", box);
  w.add_opt("label", label);
  w.add_opt("record", record);
  w.add_opt("zone_lech", zone_lech);
  // Numbers are widened to int64 for JSON, and each absent field is left out.
  if (sens) w.add("sens", json::Json(static_cast<std::int64_t>(*sens)));
  if (size) w.add("size", json::Json(static_cast<std::int64_t>(*size)));
  if (people) w.add("people", json::Json(static_cast<std::int64_t>(*people)));
  if (zone) w.add("zone", json::Json(zone->to_text()));
  if (zone_mode) w.add("zone_mode", json::Json(word(*zone_mode)));
  return w.str();
}

std::optional<bool> parse_person_ctl(std::string_view output) {
  auto obj = program_object(output);
  if (!obj) return std::nullopt;
  // Only "record" counts, as a boolean or as 0 or 1; anything else gives no answer.
  return bool_or_bit(*obj, "record");
}

// ---- Change ----

device_msg::Cmd AiSet::to_cmd(std::string id) const {
  device_msg::Cmd cmd = feature::make_cmd(std::move(id), std::string(kCmdName));
  auto& params = cmd.params;
  const auto put_flag = [&params](std::string_view key, const std::optional<bool>& flag) {
    if (flag) params.insert_or_assign(std::string(key), value::Value::Bool(*flag));
  };
  put_flag("box", box);
  put_flag("enabled", enabled);
  put_flag("label", label);
  put_flag("person", person);
  put_flag("pet", pet);
  put_flag("record", record);
  if (sens) params.insert_or_assign("sens", value::Value::Int(*sens));
  if (zone) params.insert_or_assign("zone", value::Value::Text(zone->to_text()));
  if (zone_mode) params.insert_or_assign("zone_mode", value::Value::Text(std::string(word(*zone_mode))));
  // Params appear only for the fields that are set. The ten keys written here are exactly the ten
  // that from_cmd accepts.
  if (zone_ve) params.insert_or_assign("zone_ve", value::Value::Bool(true));
  return cmd;
}

std::optional<AiSet> AiSet::from_cmd(const device_msg::Cmd& cmd) {
  // A command with no params is refused, and so is any unknown key or any value of the wrong kind.
  // One bad param refuses the whole change.
  if (cmd.params.empty()) return std::nullopt;
  AiSet set;
  for (const auto& [key, v] : cmd.params) {
    std::optional<bool>* flag = key == "box"       ? &set.box
                                : key == "enabled" ? &set.enabled
                                : key == "label"   ? &set.label
                                : key == "person"  ? &set.person
                                : key == "pet"     ? &set.pet
                                : key == "record"  ? &set.record
                                                   : nullptr;
    if (flag != nullptr) {
      const bool* b = v.as_bool();
      if (b == nullptr) return std::nullopt;
      *flag = *b;
    } else if (key == "sens") {
      // sens may arrive as any number that feature::unsigned_number accepts within kFloatBound,
      // and it must then lie in 1..100.
      auto n = feature::unsigned_number(v, kFloatBound);
      if (!n || *n < kMinSens || *n > kMaxSens) return std::nullopt;
      set.sens = static_cast<std::uint8_t>(*n);
    } else if (key == "zone") {
      const std::string* s = v.as_text();
      if (s == nullptr) return std::nullopt;
      set.zone = Zone::parse(*s);
      if (!set.zone) return std::nullopt;
    } else if (key == "zone_mode") {
      const std::string* s = v.as_text();
      if (s == nullptr) return std::nullopt;
      set.zone_mode = parse_zone_mode(*s);
      if (!set.zone_mode) return std::nullopt;
    } else if (key == "zone_ve") {
      // Only the news that the zone was redrawn travels; false is no news.
      const bool* b = v.as_bool();
      if (b == nullptr || !*b) return std::nullopt;
      set.zone_ve = true;
    } else {
      return std::nullopt;
    }
  }
  return set;
}

bool AiSet::is_empty() const {
  return !zone && !sens && !zone_ve && !enabled && !person && !pet && !box && !label && !zone_mode && !record;
}

std::optional<AiPlan> AiSet::plan(const AiState& current) const {
  if (is_empty()) return std::nullopt;
  // from_cmd already bounds sens, but an AiSet built in code has not passed through it, and a
  // parsed zone has not been through is_valid.
  if (sens && (*sens < kMinSens || *sens > kMaxSens)) return std::nullopt;
  if (zone && !zone->is_valid()) return std::nullopt;

  AiPlan plan;
  if (person || pet) {
    // The program takes the whole list of kinds, so the ones not changed
    // are carried over from what the camera runs now.
    const bool want_person = person.value_or(current.person.value_or(false));
    // A set never changes face, so face always comes from the current state.
    const bool want_face = current.face.value_or(false);
    const bool want_pet = pet.value_or(current.pet.value_or(false));
    std::string types;
    const auto add = [&types](bool on, std::string_view name) {
      if (!on) return;
      if (!types.empty()) types += ',';
      types += name;
    };
    // Kinds are listed in the fixed order person, face, pet. Example: current person on, face and
    // pet off, and the set has pet=true; the result is "types=person,pet".
    add(want_person, "person");
    add(want_face, "face");
    add(want_pet, "pet");
    // The program needs at least one kind, so a change that would turn every kind off gives no
    // plan at all.
    if (types.empty()) return std::nullopt;
    plan.items.push_back(item("types", types));
  }
  // Items follow a fixed order: types, sens, box, label, zone, zone_mode, enabled.
  if (sens) plan.items.push_back(item("sens", std::to_string(*sens)));
  if (box) plan.items.push_back(item("box", on_off(*box)));
  if (label) plan.items.push_back(item("label", on_off(*label)));
  if (zone) plan.items.push_back(zone->to_arg());
  if (zone_mode) plan.items.push_back(item("zone_mode", word(*zone_mode)));
  if (enabled) plan.items.push_back(item("enabled", on_off(*enabled)));
  // zone_ve and record are not program arguments; they pass to the caller in the plan unchanged.
  plan.zone_ve = zone_ve;
  plan.record = record;
  return plan;
}

}  // namespace halmo_proto::ai
