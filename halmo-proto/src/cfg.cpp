/*
 * Converts config settings between device commands, device state JSON and wire words. CfgSet goes
 * out as a command: to_cmd writes only the fields that are set, clamped to kMaxLight, and from_cmd
 * refuses the whole command if any key is unknown or any value is bad. CfgState is read leniently
 * from an event or map: a field that is missing, mistyped or out of range simply stays unset. It
 * is written back through a StateWriter tagged kTag. The word tables map each enum to its word in
 * both directions.
 */
#include "halmo_proto/cfg.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "halmo_proto/feature.hpp"
#include "halmo_proto/text.hpp"
#include "halmo_proto/words.hpp"

namespace halmo_proto::cfg {

namespace {

// word and parse_* use these tables; the static_assert below stops the build if words::in_order
// rejects any of them.
constexpr words::Table<NightMode, 4> kNightWords{{
    {NightMode::Auto, "auto"}, {NightMode::Day, "day"}, {NightMode::Color, "color"}, {NightMode::Night, "night"}}};
constexpr words::Table<WhiteWhen, 2> kWhiteWhenWords{{{WhiteWhen::Toi, "toi"}, {WhiteWhen::Nguoi, "nguoi"}}};
constexpr words::Table<Link, 4> kLinkWords{
    {{Link::Lan, "lan"}, {Link::Wifi, "wifi"}, {Link::Ap, "ap"}, {Link::None, "none"}}};
static_assert(words::in_order(kNightWords) && words::in_order(kWhiteWhenWords) && words::in_order(kLinkWords));

// Read only.
constexpr words::Table<CfgRefusal, 5> kRefusalWords{{
    {CfgRefusal::KhongHoTro, "khong_ho_tro"},
    {CfgRefusal::KhongHoTro, "không hỗ trợ"},  // some cameras send the phrase itself
    {CfgRefusal::GiaTriSai, "gia_tri_sai"},
    {CfgRefusal::ApHong, "ap_hong"},
    {CfgRefusal::DangCapNhat, "dang_cap_nhat"},
}};

// A white level of 1 to 9 is refused; see white_ok.
constexpr std::uint8_t kMinWhiteOn = 10;
// rssi is kept only within -150 to 0.
constexpr std::int64_t kMinRssi = -150;
// ssid and ip longer than 64 bytes are dropped when read, not cut.
constexpr std::size_t kMaxTextBytes = 64;
// When written, ssid is cut to 64 characters.
constexpr std::size_t kMaxSsidChars = 64;

// A light level param: the whole number must lie in 0 to 100, so a Float
// beyond that can be refused at once.
constexpr double kFloatBound = 1'000'000.0;

// Values above kMaxLight are refused here, not clamped as to_cmd does. kFloatBound lets
// feature::unsigned_number turn down a huge Float before any conversion.
std::optional<std::uint8_t> light_param(const value::Value& v) {
  auto n = feature::unsigned_number(v, kFloatBound);
  if (!n || *n > kMaxLight) return std::nullopt;
  return static_cast<std::uint8_t>(*n);
}

// Only a text value reaches parse; any other value kind gives nullopt.
template <typename Enum, typename Parse>
std::optional<Enum> word_param(const value::Value& v, Parse&& parse) {
  const std::string* s = v.as_text();
  if (s == nullptr) return std::nullopt;
  return parse(*s);
}

// An overlong string drops the field instead of being shortened.
std::optional<std::string> short_text(const json::Json& obj, std::string_view key) {
  auto s = feature::string_field(obj, key);
  if (!s || s->size() > kMaxTextBytes) return std::nullopt;
  return s;
}

}  // namespace

std::string_view word(NightMode mode) { return words::word_of(kNightWords, mode); }
std::string_view word(WhiteWhen when) { return words::word_of(kWhiteWhenWords, when); }
std::string_view word(Link link) { return words::word_of(kLinkWords, link); }

std::optional<NightMode> parse_night(std::string_view w) { return words::parse_word(kNightWords, w); }
std::optional<WhiteWhen> parse_white_when(std::string_view w) { return words::parse_word(kWhiteWhenWords, w); }
std::optional<Link> parse_link(std::string_view w) { return words::parse_word(kLinkWords, w); }

// 0 means off. Otherwise the level must be kMinWhiteOn or more: 5 gives false, 10 gives true.
bool white_ok(std::uint8_t level) { return level == 0 || (level >= kMinWhiteOn && level <= kMaxLight); }

// caps is a comma-separated list and each item is trimmed before an exact match. Example: "a, b
// ,c" with cap "b" fails on "a", drops "a,", then " b " trims to "b" and matches.
bool has_cap(std::string_view caps, std::string_view cap) {
  while (true) {
    const std::size_t comma = caps.find(',');
    if (text::trim(caps.substr(0, comma)) == cap) return true;
    if (comma == std::string_view::npos) return false;
    caps.remove_prefix(comma + 1);
  }
}

std::optional<CfgRefusal> parse_refusal(std::string_view w) { return words::parse_word(kRefusalWords, w); }

// ---- CfgSet ----

device_msg::Cmd CfgSet::to_cmd(std::string id) const {
  // Only set fields become params. Light levels are clamped with min, so a level above kMaxLight
  // is sent as kMaxLight.
  device_msg::Cmd cmd = feature::make_cmd(std::move(id), std::string(kCmdName));
  auto& params = cmd.params;
  if (night) params.insert_or_assign("night", value::Value::Text(std::string(word(*night))));
  if (ir) params.insert_or_assign("ir", value::Value::Int(std::min(*ir, kMaxLight)));
  if (white) params.insert_or_assign("white", value::Value::Int(std::min(*white, kMaxLight)));
  if (white_when) params.insert_or_assign("white_when", value::Value::Text(std::string(word(*white_when))));
  if (status_led) params.insert_or_assign("status_led", value::Value::Bool(*status_led));
  return cmd;
}

std::optional<CfgSet> CfgSet::from_cmd(const device_msg::Cmd& cmd) {
  // Each param accepted sets its field, so only an empty map sets nothing.
  if (cmd.params.empty()) return std::nullopt;
  CfgSet set;
  // Parsing stops at the first bad or unknown key. A white value must also pass white_ok.
  for (const auto& [key, v] : cmd.params) {
    if (key == "ir") {
      set.ir = light_param(v);
      if (!set.ir) return std::nullopt;
    } else if (key == "white") {
      set.white = light_param(v);
      if (!set.white || !white_ok(*set.white)) return std::nullopt;
    } else if (key == "night") {
      set.night = word_param<NightMode>(v, parse_night);
      if (!set.night) return std::nullopt;
    } else if (key == "white_when") {
      set.white_when = word_param<WhiteWhen>(v, parse_white_when);
      if (!set.white_when) return std::nullopt;
    } else if (key == "status_led") {
      const bool* b = v.as_bool();
      if (b == nullptr) return std::nullopt;
      set.status_led = *b;
    } else {
      return std::nullopt;
    }
  }
  return set;
}

// ---- CfgState ----

CfgState CfgState::from_map(const json::Json& obj) {
  // Each field is read on its own, so one bad field leaves the others intact.
  CfgState s;
  s.ref = feature::ref_field(obj);
  s.night = feature::word_field<NightMode>(obj, "night", parse_night);
  // An ir or white level outside 0 to kMaxLight is left unset rather than clamped.
  if (auto n = feature::uint_field(obj, "ir", 0, kMaxLight)) s.ir = static_cast<std::uint8_t>(*n);
  if (auto n = feature::uint_field(obj, "white", 0, kMaxLight)) s.white = static_cast<std::uint8_t>(*n);
  s.white_when = feature::word_field<WhiteWhen>(obj, "white_when", parse_white_when);
  s.status_led = feature::flag_field(obj, "status_led");
  s.link = feature::word_field<Link>(obj, "link", parse_link);
  s.ssid = short_text(obj, "ssid");
  if (auto n = feature::int_field(obj, "rssi", kMinRssi, 0)) s.rssi = static_cast<std::int32_t>(*n);
  s.ip = short_text(obj, "ip");
  return s;
}

// Gives nullopt when event_object finds no object for kTag in bytes.
std::optional<CfgState> CfgState::from_event(std::string_view bytes) {
  auto obj = feature::event_object(bytes, kTag);
  if (!obj) return std::nullopt;
  return from_map(*obj);
}

// Unset fields are omitted. Light levels are clamped again, so a state filled in by hand still
// writes in range.
std::string CfgState::to_json() const {
  feature::StateWriter w(kTag);
  w.add_opt("ref", ref);
  if (night) w.add("night", json::Json(word(*night)));
  if (ir) w.add("ir", json::Json(std::min(*ir, kMaxLight)));
  if (white) w.add("white", json::Json(std::min(*white, kMaxLight)));
  if (white_when) w.add("white_when", json::Json(word(*white_when)));
  w.add_opt("status_led", status_led);
  if (link) w.add("link", json::Json(word(*link)));
  if (ssid) w.add("ssid", json::Json(text::first_chars(*ssid, kMaxSsidChars)));
  w.add_opt("rssi", rssi);
  w.add_opt("ip", ip);
  return w.str();
}

}  // namespace halmo_proto::cfg
