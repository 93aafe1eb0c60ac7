/*
 * Converts image settings, a flip and four levels from 0 to 255, between several forms. ImgSet
 * goes to and from device commands and script arguments, ImgPatch and ImgView are REST bodies, and
 * ImgState is read from events or from the output of img_ctl. The kLevels member-pointer table
 * drives every form, so all of them list the levels by the same keys and in the same order. Flip
 * words come from one table, which is checked to be in enum order.
 */
#include "halmo_proto/img.hpp"

#include <array>
#include <utility>

#include "halmo_proto/feature.hpp"
#include "halmo_proto/fields.hpp"
#include "halmo_proto/text.hpp"
#include "halmo_proto/words.hpp"

namespace halmo_proto::img {

namespace {

using fields::Fields;

constexpr words::Table<Flip, 4> kFlipWords{{{Flip::Off, "off"}, {Flip::Hv, "hv"}, {Flip::H, "h"}, {Flip::V, "v"}}};
static_assert(words::in_order(kFlipWords));

constexpr std::uint64_t kMaxLevel = 255;

// A number param beyond this magnitude is refused even when whole.
constexpr double kFloatBound = 1'000'000.0;

using Level = std::optional<std::uint8_t>;

// The four levels of any of the records, by key, in their fixed order
// (commands, script arguments and REST bodies all list them so).
template <typename Record>
constexpr std::array<std::pair<std::string_view, Level Record::*>, 4> kLevels{{
    {"bright", &Record::bright},
    {"contrast", &Record::contrast},
    {"sat", &Record::sat},
    {"sharp", &Record::sharp},
}};

template <typename Record>
Level Record::*level_member(std::string_view key) {
  for (const auto& [name, member] : kLevels<Record>) {
    if (name == key) return member;
  }
  return nullptr;
}

// The REST bodies: a missing or null key is absent, a bad value refuses the
// whole body.
template <typename Record>
void read_flip_and_levels(Fields& f, Record& r) {
  // A flip must be one of the table's words; any other word fails the body.
  r.flip = f.optional("flip", Fields::as_word(parse_flip));
  for (const auto& [key, member] : kLevels<Record>) r.*member = f.optional(key, Fields::as_int<std::uint8_t>);
}

template <typename Record>
json::Object flip_and_levels_json(const Record& r) {
  json::Object out;
  if (r.flip) out.emplace_back("flip", json::Json(word(*r.flip)));
  for (const auto& [key, member] : kLevels<Record>) {
    // Only levels that are present are written; absent ones are left out, not written as null.
    if (const Level& level = r.*member) out.emplace_back(std::string(key), json::Json(*level));
  }
  return out;
}

}  // namespace

std::string_view word(Flip flip) { return words::word_of(kFlipWords, flip); }

std::optional<Flip> parse_flip(std::string_view w) { return words::parse_word(kFlipWords, w); }

std::string flip_to_json(Flip flip) { return json::quote(word(flip)); }

std::optional<Flip> flip_from_json(std::string_view text) {
  // Expects a JSON string, so "\"hv\"" gives Flip::Hv; a bare hv or a non-string is refused.
  auto j = json::parse(text);
  if (!j) return std::nullopt;
  const std::string* s = j->as_string();
  if (s == nullptr) return std::nullopt;
  return parse_flip(*s);
}

// ---- ImgSet ----

bool ImgSet::is_empty() const { return !flip && !bright && !contrast && !sat && !sharp && !reset; }

device_msg::Cmd ImgSet::to_cmd(std::string id) const {
  device_msg::Cmd cmd = feature::make_cmd(std::move(id), std::string(kCmdName));
  if (flip) cmd.params.insert_or_assign("flip", value::Value::Text(std::string(word(*flip))));
  for (const auto& [key, member] : kLevels<ImgSet>) {
    if (const Level& level = this->*member) cmd.params.insert_or_assign(std::string(key), value::Value::Int(*level));
  }
  if (reset) cmd.params.insert_or_assign("reset", value::Value::Bool(true));
  return cmd;
}

std::optional<ImgSet> ImgSet::from_cmd(const device_msg::Cmd& cmd) {
  // A command with no parameters is refused.
  if (cmd.params.empty()) return std::nullopt;
  ImgSet set;
  for (const auto& [key, v] : cmd.params) {
    if (key == "flip") {
      const std::string* s = v.as_text();
      if (s == nullptr) return std::nullopt;
      set.flip = parse_flip(*s);
      if (!set.flip) return std::nullopt;
    } else if (key == "reset") {
      // A reset is only ever asked for; "reset": false is no request at all.
      const bool* b = v.as_bool();
      if (b == nullptr || !*b) return std::nullopt;
      set.reset = true;
    } else if (Level ImgSet::*member = level_member<ImgSet>(key)) {
      // A level may also arrive as a whole float within kFloatBound; any value above 255, such as
      // 300, refuses the command.
      auto n = feature::unsigned_number(v, kFloatBound);
      if (!n || *n > kMaxLevel) return std::nullopt;
      set.*member = static_cast<std::uint8_t>(*n);
    } else {
      // One unknown key refuses the whole command.
      return std::nullopt;
    }
  }
  if (set.is_empty()) return std::nullopt;
  return set;
}

std::vector<std::string> ImgSet::script_args() const {
  std::vector<std::string> args;
  // For example flip hv, bright 128 and reset give "flip=hv", "bright=128", "reset=1".
  if (flip) args.push_back("flip=" + std::string(word(*flip)));
  for (const auto& [key, member] : kLevels<ImgSet>) {
    // std::to_string promotes the uint8_t, so the level is written as digits, not as a character.
    if (const Level& level = this->*member) args.push_back(std::string(key) + "=" + std::to_string(*level));
  }
  if (reset) args.emplace_back("reset=1");
  return args;
}

// ---- ImgPatch ----

std::optional<ImgPatch> ImgPatch::parse(std::string_view text) {
  return fields::read_text<ImgPatch>(text, [](Fields& f) {
    ImgPatch patch;
    read_flip_and_levels(f, patch);
    patch.reset = f.opt_flag("reset");
    return patch;
  });
}

std::string ImgPatch::to_json() const {
  json::Object out = flip_and_levels_json(*this);
  // An explicit "reset": false is written back; only an absent reset is left out.
  if (reset) out.emplace_back("reset", json::Json(*reset));
  return json::write(json::Json(std::move(out)));
}

std::optional<ImgSet> ImgPatch::to_set() const {
  // An absent reset counts as false, so a patch holding only "reset": false becomes an empty set
  // and gives nothing.
  ImgSet set{flip, bright, contrast, sat, sharp, reset.value_or(false)};
  if (set.is_empty()) return std::nullopt;
  return set;
}

// ---- ImgView ----

std::optional<ImgView> ImgView::parse(std::string_view text) {
  return fields::read_text<ImgView>(text, [](Fields& f) {
    ImgView view;
    read_flip_and_levels(f, view);
    return view;
  });
}

std::string ImgView::to_json() const { return json::write(json::Json(flip_and_levels_json(*this))); }

// ---- ImgState ----

ImgState ImgState::from_map(const json::Json& obj) {
  ImgState s;
  s.ref = feature::ref_field(obj);
  s.flip = feature::word_field<Flip>(obj, "flip", parse_flip);
  for (const auto& [key, member] : kLevels<ImgState>) {
    // Levels that are missing or outside 0 to 255 are left unset without failing the state.
    if (auto n = feature::uint_field(obj, key, 0, kMaxLevel)) s.*member = static_cast<std::uint8_t>(*n);
  }
  return s;
}

std::optional<ImgState> ImgState::from_event(std::string_view bytes) {
  auto obj = feature::event_object(bytes, kTag);
  if (!obj) return std::nullopt;
  return from_map(*obj);
}

std::string ImgState::to_json() const {
  feature::StateWriter w(kTag);
  w.add_opt("ref", ref);
  if (flip) w.add("flip", json::Json(word(*flip)));
  for (const auto& [key, member] : kLevels<ImgState>) w.add_opt(key, this->*member);
  return w.str();
}

std::optional<ImgState> ImgState::from_img_ctl(std::string_view output) {
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    std::string_view line = output.substr(0, end);
    // The last line may have no newline; npos then leaves nothing after it.
    output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
    // A trailing carriage return is removed, so output with CRLF line endings parses the same as
    // output with bare newlines.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = text::trim(line);
    // Non-object lines, such as log text, are skipped.
    if (line.empty() || line.front() != '{') continue;
    // The first object line is the program's answer; a broken one is not
    // replaced by whatever follows it.
    auto j = json::parse(line);
    if (!j || !j->is_object()) return std::nullopt;
    ImgState state = from_map(*j);
    // Any ref in the program's output is dropped, so a state read this way never carries one.
    state.ref.reset();
    return state;
  }
  return std::nullopt;
}

}  // namespace halmo_proto::img
