/*
 * Encodes, checks and reads the RS485 bus setup of a camera: the line settings (baud, parity,
 * timeout), up to one device per slot, and the live readings of those slots. The words tables map
 * the enums to and from their wire words, and the check_ functions hold the ranges that every path
 * shares. Stored configurations are read leniently by read_map, which drops bad or clashing device
 * entries and reports their slots as skipped. Commands are read strictly by Rs485Op::from_cmd,
 * which turns the first bad field into an Rs485Err. The file also builds ctl and relay argument
 * lists, and child uids that join a camera uid to a slot.
 */
#include "halmo_proto/rs485.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

#include "halmo_proto/feature.hpp"
#include "halmo_proto/fields.hpp"
#include "halmo_proto/text.hpp"
#include "halmo_proto/words.hpp"

namespace halmo_proto::rs485 {

namespace {

using json::Json;
using value::Value;

// Each table pairs an enum value with its word; word and parse_word look up both ways through
// these tables.
constexpr words::Table<DevType, 2> kDevTypeWords{{{DevType::Th60Lk, "th60_lk"}, {DevType::Pmx4c4, "pmx_4c4"}}};
constexpr words::Table<Parity, 3> kParityLetters{
    {{Parity::NoParity, "n"}, {Parity::Even, "e"}, {Parity::Odd, "o"}}};
constexpr words::Table<Rs485Err, 10> kErrWords{{
    {Rs485Err::BadSlot, "slot_sai"},
    {Rs485Err::BadAddr, "id_sai"},
    {Rs485Err::AddrTaken, "id_trung"},
    {Rs485Err::BadPeriod, "chu_ky_sai"},
    {Rs485Err::BadName, "ten_sai"},
    {Rs485Err::BadType, "loai_sai"},
    {Rs485Err::BadBaud, "baud_sai"},
    {Rs485Err::BadParity, "parity_sai"},
    {Rs485Err::BadTimeout, "timeout_sai"},
    {Rs485Err::BadParams, "tham_so_sai"},
}};
// The tables must satisfy words::in_order, and BadParams must stay the last error entry; the build
// stops if either stops holding.
static_assert(words::in_order(kDevTypeWords) && words::in_order(kParityLetters) && words::in_order(kErrWords));
static_assert(kErrWords.back().first == Rs485Err::BadParams);

// What joins a camera's uid and a slot into a child device's uid.
constexpr std::string_view kChildMark = "-rs";

// Bounds for fields later cast to uint32 or uint8, so the casts never truncate.
constexpr std::uint64_t kMaxU32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kMaxU8 = std::numeric_limits<std::uint8_t>::max();

// Error texts of the readers.
constexpr std::string_view kErrRev = "thiếu hoặc sai `rev`";
constexpr std::string_view kErrTs = "thiếu hoặc sai `ts`";
constexpr std::string_view kErrBaud = "baud sai";
constexpr std::string_view kErrParity = "parity sai";
constexpr std::string_view kErrTimeout = "timeout_ms sai";

// Inclusive on both ends.
bool in(std::uint64_t n, std::uint64_t lo, std::uint64_t hi) { return n >= lo && n <= hi; }

// Rejects C0 controls, DEL and the C1 controls 0x7F to 0x9F, plus double quote and backslash.
bool forbidden_in_name(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == '"' || c == '\\'; }

// Slot numbers 1 to 8 that no device uses, ascending, each once.
std::vector<std::uint8_t> free_slots(std::vector<std::uint8_t> slots, const std::vector<Rs485Dev>& devs) {
  // Example: slots {5,3,9,3,2} with a device in slot 2. Slot 9 fails check_slot and slot 2 is in
  // use, leaving {5,3,3}, which sorts and dedups to {3,5}.
  std::erase_if(slots, [&devs](std::uint8_t s) {
    return check_slot(s).has_value() ||
           std::any_of(devs.begin(), devs.end(), [s](const Rs485Dev& d) { return d.slot == s; });
  });
  std::sort(slots.begin(), slots.end());
  slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
  return slots;
}

// One "devs" element of a stored configuration, or nothing when it must be dropped.
std::optional<Rs485Dev> read_dev(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  // Slot and addr are read up to 255 only so the uint8 casts are exact; their real ranges come
  // from dev.check below.
  const auto slot = feature::uint_field(j, "slot", 0, kMaxU8);
  const auto type = feature::word_field<DevType>(j, "type", parse_dev_type);
  const auto addr = feature::uint_field(j, "addr", 0, kMaxU8);
  const auto period = feature::uint_field(j, "period_s", 0, kMaxU32);
  if (!slot || !type || !addr || !period) return std::nullopt;
  Rs485Dev dev{static_cast<std::uint8_t>(*slot), *type, static_cast<std::uint8_t>(*addr),
               static_cast<std::uint32_t>(*period), ""};
  // The name is sanitized before the check, so a stored name with bad bytes is repaired instead of
  // causing the whole device to be dropped.
  dev.name = sanitize_name(feature::string_field(j, "name").value_or(std::string()), dev.slot);
  if (dev.check()) return std::nullopt;
  return dev;
}

std::optional<Four> four_flags(const Json& obj, std::string_view key) {
  const Json* j = obj.find(key);
  const json::Array* items = j == nullptr ? nullptr : j->as_array();
  // The field must be an array of exactly four items, and a single non-bool item makes the whole
  // field absent.
  if (items == nullptr || items->size() != 4) return std::nullopt;
  Four flags{};
  for (std::size_t i = 0; i < flags.size(); ++i) {
    const auto b = (*items)[i].as_bool();
    if (!b) return std::nullopt;
    flags[i] = *b;
  }
  return flags;
}

Json four_json(const Four& flags) {
  json::Array items;
  for (bool b : flags) items.emplace_back(b);
  return Json(std::move(items));
}

// A slot state from one "devs" element; nothing when it is to be skipped.
std::optional<SlotState> read_slot_state(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  // Slot is bounded by kMaxSlot here and by kMinSlot on the next line; both slot and "ok" are
  // required.
  const auto slot = feature::uint_field(j, "slot", 0, kMaxSlot);
  const auto ok = feature::flag_field(j, "ok");
  if (!slot || *slot < kMinSlot || !ok) return std::nullopt;
  SlotState s;
  s.slot = static_cast<std::uint8_t>(*slot);
  s.ok = *ok;
  s.err = feature::string_field(j, "err").value_or("");
  // temperature and humidity are optional and are left empty when the key is missing.
  if (const Json* t = j.find("temperature")) s.temperature = t->as_f64();
  if (const Json* h = j.find("humidity")) s.humidity = h->as_f64();
  s.outputs = four_flags(j, "do");
  s.inputs = four_flags(j, "di");
  return s;
}

// A number param as the camera takes it: an Int of 0 or more, or a whole
// Float up to 4294967295, and at most `max`.
constexpr double kFloatBound = 4294967296.0;

std::optional<std::uint64_t> number_param(const device_msg::Cmd& cmd, std::string_view key, std::uint64_t max) {
  const Value* v = feature::param(cmd, key);
  if (v == nullptr) return std::nullopt;
  const auto n = feature::unsigned_number(*v, kFloatBound);
  // Capped by the smaller of max and kMaxU32. For example slot 300 fails here with max kMaxU8,
  // while slot 9 passes and is refused later by the range checks.
  if (!n || *n > std::min(max, kMaxU32)) return std::nullopt;
  return n;
}

// Checks run in a fixed order (slot, type, addr, period, name), then dev.check. The error returned
// is for the first field that fails, so a command bad in both slot and addr reports BadSlot.
Result<Rs485Op, Rs485Err> dat_from_cmd(const device_msg::Cmd& cmd) {
  const auto slot = number_param(cmd, "slot", kMaxU8);
  if (!slot) return Err(Rs485Err::BadSlot);
  const auto type_word = feature::text_param(cmd, "type");
  const auto type = type_word ? parse_dev_type(*type_word) : std::nullopt;
  if (!type) return Err(Rs485Err::BadType);
  const auto addr = number_param(cmd, "addr", kMaxU8);
  if (!addr) return Err(Rs485Err::BadAddr);
  const auto period = number_param(cmd, "period_s", kMaxU32);
  if (!period) return Err(Rs485Err::BadPeriod);
  const auto name = feature::text_param(cmd, "name");
  if (!name) return Err(Rs485Err::BadName);
  Rs485Dev dev{static_cast<std::uint8_t>(*slot), *type, static_cast<std::uint8_t>(*addr),
               static_cast<std::uint32_t>(*period), std::string(*name)};
  // Range checks go slot, addr, period, then name, so the first failing field is again the one
  // reported.
  if (auto err = dev.check()) return Err(*err);
  return Rs485Op{Rs485Op::Dat{std::move(dev)}};
}

Result<Rs485Op, Rs485Err> xoa_from_cmd(const device_msg::Cmd& cmd) {
  const auto slot = number_param(cmd, "slot", kMaxU8);
  if (!slot) return Err(Rs485Err::BadSlot);
  // No device is built for this op, so the slot range is checked directly.
  if (auto err = check_slot(*slot)) return Err(*err);
  return Rs485Op{Rs485Op::Xoa{static_cast<std::uint8_t>(*slot)}};
}

Result<Rs485Op, Rs485Err> duong_from_cmd(const device_msg::Cmd& cmd) {
  const auto baud = number_param(cmd, "baud", kMaxU32);
  if (!baud) return Err(Rs485Err::BadBaud);
  const auto letter_text = feature::text_param(cmd, "parity");
  const auto parity = letter_text ? parse_parity(*letter_text) : std::nullopt;
  if (!parity) return Err(Rs485Err::BadParity);
  const auto timeout = number_param(cmd, "timeout_ms", kMaxU32);
  if (!timeout) return Err(Rs485Err::BadTimeout);
  // Baud must be one of kBauds, and the timeout must lie in its range; baud is checked first.
  if (auto err = check_line(*baud, *timeout)) return Err(*err);
  return Rs485Op{
      Rs485Op::Duong{static_cast<std::uint32_t>(*baud), *parity, static_cast<std::uint32_t>(*timeout)}};
}

}  // namespace

// ---- Words ----

std::string_view word(DevType type) { return words::word_of(kDevTypeWords, type); }
std::optional<DevType> parse_dev_type(std::string_view w) { return words::parse_word(kDevTypeWords, w); }

std::string_view letter(Parity parity) { return words::word_of(kParityLetters, parity); }
std::optional<Parity> parse_parity(std::string_view l) { return words::parse_word(kParityLetters, l); }

std::string_view word(Rs485Err err) { return words::word_of(kErrWords, err); }
std::optional<Rs485Err> parse_err(std::string_view w) { return words::parse_word(kErrWords, w); }

// ---- Checks ----

std::optional<Rs485Err> check_slot(std::uint64_t slot) {
  if (!in(slot, kMinSlot, kMaxSlot)) return Rs485Err::BadSlot;
  return std::nullopt;
}

std::optional<Rs485Err> check_addr(std::uint64_t addr) {
  if (!in(addr, kMinAddr, kMaxAddr)) return Rs485Err::BadAddr;
  return std::nullopt;
}

std::optional<Rs485Err> check_period(std::uint64_t seconds) {
  if (!in(seconds, kMinPeriodS, kMaxPeriodS)) return Rs485Err::BadPeriod;
  return std::nullopt;
}

std::optional<Rs485Err> check_baud(std::uint64_t baud) {
  if (std::find(kBauds.begin(), kBauds.end(), baud) == kBauds.end()) return Rs485Err::BadBaud;
  return std::nullopt;
}

std::optional<Rs485Err> check_timeout(std::uint64_t ms) {
  if (!in(ms, kMinTimeoutMs, kMaxTimeoutMs)) return Rs485Err::BadTimeout;
  return std::nullopt;
}

std::optional<Rs485Err> check_line(std::uint64_t baud, std::uint64_t timeout_ms) {
  if (auto err = check_baud(baud)) return err;
  return check_timeout(timeout_ms);
}

std::optional<Rs485Err> check_name(std::string_view name) {
  // The limit counts bytes, not characters.
  if (name.empty() || name.size() > kMaxNameBytes) return Rs485Err::BadName;
  std::size_t pos = 0;
  while (pos < name.size()) {
    const auto c = text::next_char(name, pos);
    // Invalid UTF-8 and any forbidden character both fail the whole name.
    if (!c || forbidden_in_name(*c)) return Rs485Err::BadName;
  }
  // A name made only of spaces passes the character loop but fails here, because trim leaves it
  // empty.
  if (text::trim(name).empty()) return Rs485Err::BadName;
  return std::nullopt;
}

std::string default_name(std::uint8_t slot) { return "Thiết bị " + std::to_string(slot); }

std::string sanitize_name(std::string_view text, std::uint8_t slot) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const auto c = text::next_char(text, pos);
    if (!c) {
      ++pos;  // a byte that is no character is dropped like a forbidden one
      continue;
    }
    // Forbidden characters are skipped, not treated as the end, so "a\tb" becomes "ab".
    if (forbidden_in_name(*c)) continue;
    // Stop at the first character that does not fit, so a shorter one after
    // it cannot slip in and the name stays a prefix of what was given.
    if (out.size() + (pos - start) > kMaxNameBytes) break;
    out.append(text.substr(start, pos - start));
  }
  // If nothing printable is left, for example when the input is only quotes, the name becomes
  // default_name(slot).
  if (text::trim(out).empty()) return default_name(slot);
  return out;
}

// ---- Configuration ----

std::optional<Rs485Err> Rs485Dev::check() const {
  if (auto err = check_slot(slot)) return err;
  if (auto err = check_addr(addr)) return err;
  if (auto err = check_period(period_s)) return err;
  return check_name(name);
}

Json Rs485Dev::to_json_value() const {
  return Json(json::sorted({{"slot", Json(slot)},
                            {"type", Json(word(type))},
                            {"addr", Json(addr)},
                            {"period_s", Json(period_s)},
                            {"name", Json(name)}}));
}

std::optional<Rs485Err> Rs485Cfg::check() const {
  // Line settings are checked before any device.
  if (auto err = check_line(baud, timeout_ms)) return err;
  for (std::size_t i = 0; i < devs.size(); ++i) {
    const Rs485Dev& d = devs[i];
    if (auto err = d.check()) return err;
    const auto earlier = devs.begin() + static_cast<std::ptrdiff_t>(i);
    // The second device to use a slot or address is the one blamed: a repeated slot gives BadSlot,
    // and a repeated address gives AddrTaken.
    if (std::any_of(devs.begin(), earlier, [&d](const Rs485Dev& e) { return e.slot == d.slot; }))
      return Rs485Err::BadSlot;
    if (std::any_of(devs.begin(), earlier, [&d](const Rs485Dev& e) { return e.addr == d.addr; }))
      return Rs485Err::AddrTaken;
  }
  return std::nullopt;
}

const Rs485Dev* Rs485Cfg::dev(std::uint8_t slot) const {
  const auto it = std::find_if(devs.begin(), devs.end(), [slot](const Rs485Dev& d) { return d.slot == slot; });
  return it == devs.end() ? nullptr : &*it;
}

Json Rs485Cfg::to_map() const {
  // json::sorted puts the keys in a fixed order, so equal configurations write equal bytes.
  return Json(json::sorted({{"rev", Json(rev)},
                            {"baud", Json(baud)},
                            {"parity", Json(letter(parity))},
                            {"timeout_ms", Json(timeout_ms)},
                            {"devs", fields::list_value(devs)}}));
}

std::string Rs485Cfg::to_json() const { return json::write(to_map()); }

std::string Rs485Cfg::to_event_json() const { return to_event_json_skipped({}); }

std::string Rs485Cfg::to_event_json_skipped(const std::vector<std::uint8_t>& skipped) const {
  Json map = to_map();
  json::Object& members = map.mutable_object();
  members.emplace_back("t", Json(kCfgTag));
  // Skipped slots are filtered against the current devices, so a slot filled since then is not
  // reported. The key is left out when no skipped slots remain.
  const std::vector<std::uint8_t> slots = free_slots(skipped, devs);
  if (!slots.empty()) {
    json::Array list;
    for (std::uint8_t s : slots) list.emplace_back(s);
    members.emplace_back("skipped_slots", Json(std::move(list)));
  }
  // Sorted again because "t" and "skipped_slots" were appended after to_map sorted its keys.
  return json::write(Json(json::sorted(std::move(members))));
}

// rev, baud, parity and timeout_ms are required, and the first bad one ends the read with its
// error text. "devs" and "skipped_slots" are optional, and bad entries in them are dropped instead
// of failing the read.
Result<Rs485CfgRead, std::string> Rs485Cfg::read_map(const Json& obj) {
  Rs485CfgRead read;
  Rs485Cfg& cfg = read.cfg;

  const auto rev_value = feature::uint_field(obj, "rev", 0, std::numeric_limits<std::uint64_t>::max());
  if (!rev_value) return Err(std::string(kErrRev));
  cfg.rev = *rev_value;

  const auto baud = feature::uint_field(obj, "baud", 0, kMaxU32);
  if (!baud || check_baud(*baud)) return Err(std::string(kErrBaud));
  cfg.baud = static_cast<std::uint32_t>(*baud);

  const auto parity_text = feature::string_field(obj, "parity");
  const auto parity = parity_text ? parse_parity(*parity_text) : std::nullopt;
  if (!parity) return Err(std::string(kErrParity));
  cfg.parity = *parity;

  const auto timeout = feature::uint_field(obj, "timeout_ms", 0, kMaxU32);
  if (!timeout || check_timeout(*timeout)) return Err(std::string(kErrTimeout));
  cfg.timeout_ms = static_cast<std::uint32_t>(*timeout);

  std::vector<std::uint8_t> skipped;
  const Json* devs = obj.find("devs");
  if (const json::Array* entries = devs == nullptr ? nullptr : devs->as_array()) {
    for (const Json& entry : *entries) {
      auto dev = read_dev(entry);
      // The first entry of a slot or an address wins.
      const bool clash = dev && std::any_of(cfg.devs.begin(), cfg.devs.end(), [&dev](const Rs485Dev& d) {
                           return d.slot == dev->slot || d.addr == dev->addr;
                         });
      if (dev && !clash) {
        cfg.devs.push_back(std::move(*dev));
      } else if (const auto slot = feature::uint_field(entry, "slot", 0, kMaxSlot); slot && *slot >= kMinSlot) {
        skipped.push_back(static_cast<std::uint8_t>(*slot));
      }
    }
  }
  const Json* given = obj.find("skipped_slots");
  if (const json::Array* slots = given == nullptr ? nullptr : given->as_array()) {
    for (const Json& s : *slots) {
      const auto n = s.as_u64();
      // Slots carried over from an earlier event are merged with the ones dropped here.
      if (n && *n >= kMinSlot && *n <= kMaxSlot) skipped.push_back(static_cast<std::uint8_t>(*n));
    }
  }

  // The sort is stable, though slots are already unique after the clash check.
  std::stable_sort(cfg.devs.begin(), cfg.devs.end(),
                   [](const Rs485Dev& a, const Rs485Dev& b) { return a.slot < b.slot; });
  // A slot that was both skipped and then filled by a valid later entry is removed here, and
  // repeated slots are merged.
  read.skipped_slots = free_slots(std::move(skipped), cfg.devs);
  return read;
}

Result<Rs485Cfg, std::string> Rs485Cfg::from_map(const Json& obj) {
  auto read = read_map(obj);
  if (!read) return Err(read.error());
  // from_map keeps only the configuration and discards the skipped slots.
  return std::move(read).value().cfg;
}

Result<Rs485Cfg, std::string> Rs485Cfg::from_json(std::string_view bytes) {
  auto obj = device_msg::parse_object(bytes);
  if (!obj) return Err(obj.error());
  return from_map(*obj);
}

std::optional<Rs485CfgRead> Rs485Cfg::read_event(std::string_view bytes) {
  // The bytes must be an event object tagged kCfgTag. ok_or_none turns any read error into
  // nothing.
  const auto obj = feature::event_object(bytes, kCfgTag);
  if (!obj) return std::nullopt;
  return ok_or_none(read_map(*obj));
}

std::optional<Rs485Cfg> Rs485Cfg::from_event(std::string_view bytes) {
  auto read = read_event(bytes);
  if (!read) return std::nullopt;
  return std::move(read->cfg);
}

std::optional<Rs485Err> check_dat(const Rs485Cfg& cfg, const Rs485Dev& dev) {
  if (auto err = dev.check()) return err;
  const bool taken = std::any_of(cfg.devs.begin(), cfg.devs.end(), [&dev](const Rs485Dev& d) {
    // Only a device in another slot blocks the address. Example: with slot 1 at addr 10, setting
    // slot 1 to addr 10 passes, while setting slot 2 to addr 10 gives AddrTaken.
    return d.slot != dev.slot && d.addr == dev.addr;
  });
  if (taken) return Rs485Err::AddrTaken;
  return std::nullopt;
}

// ---- Readings ----

Json SlotState::to_json_value() const {
  json::Object members{{"slot", Json(slot)}, {"ok", Json(ok)}, {"err", Json(err)}};
  // Optional readings are written only when present, and the keys are sorted at the end.
  if (temperature) members.emplace_back("temperature", Json(*temperature));
  if (humidity) members.emplace_back("humidity", Json(*humidity));
  if (outputs) members.emplace_back("do", four_json(*outputs));
  if (inputs) members.emplace_back("di", four_json(*inputs));
  return Json(json::sorted(std::move(members)));
}

value::Metrics SlotState::metrics(DevType type) const {
  value::Metrics points;
  // The device type comes from the caller, because a SlotState does not store it.
  switch (type) {
    case DevType::Pmx4c4: {
      constexpr std::array<std::string_view, 4> kDo{"do1", "do2", "do3", "do4"};
      constexpr std::array<std::string_view, 4> kDi{"di1", "di2", "di3", "di4"};
      for (std::size_t i = 0; i < 4; ++i) {
        // Points do1 to do4 and di1 to di4 appear only when the matching array was read.
        if (outputs) points.insert_or_assign(std::string(kDo[i]), Value::Bool((*outputs)[i]));
        if (inputs) points.insert_or_assign(std::string(kDi[i]), Value::Bool((*inputs)[i]));
      }
      break;
    }
    case DevType::Th60Lk:
      // NaN or infinite readings are left out of the metrics.
      if (temperature && std::isfinite(*temperature)) points.insert_or_assign("temperature", Value::Float(*temperature));
      if (humidity && std::isfinite(*humidity)) points.insert_or_assign("humidity", Value::Float(*humidity));
      break;
  }
  return points;
}

std::string Rs485State::to_json() const {
  // The keys are written already in alphabetical order.
  return json::write(Json::object({{"devs", fields::list_value(devs)}, {"rev", Json(rev)}, {"ts", Json(ts)}}));
}

Result<Rs485State, std::string> Rs485State::from_json(std::string_view bytes) {
  const auto obj = device_msg::parse_object(bytes);
  if (!obj) return Err(obj.error());
  Rs485State state;
  // ts is checked before rev, so a message missing both reports the ts error.
  const auto ts = feature::uint_field(*obj, "ts", 0, std::numeric_limits<std::uint64_t>::max());
  if (!ts) return Err(std::string(kErrTs));
  const auto rev = feature::uint_field(*obj, "rev", 0, std::numeric_limits<std::uint64_t>::max());
  if (!rev) return Err(std::string(kErrRev));
  state.ts = *ts;
  state.rev = *rev;
  const Json* devs = obj->find("devs");
  if (const json::Array* entries = devs == nullptr ? nullptr : devs->as_array()) {
    for (const Json& entry : *entries) {
      auto s = read_slot_state(entry);
      // Malformed entries are skipped, and for a repeated slot the first entry wins.
      if (s && state.slot(s->slot) == nullptr) state.devs.push_back(std::move(*s));
    }
  }
  return state;
}

const SlotState* Rs485State::slot(std::uint8_t slot_number) const {
  const auto it = std::find_if(devs.begin(), devs.end(),
                               [slot_number](const SlotState& s) { return s.slot == slot_number; });
  return it == devs.end() ? nullptr : &*it;
}

// ---- Operations ----

device_msg::Cmd Rs485Op::to_cmd(std::string id) const {
  return std::visit(
      [&id](const auto& o) {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, Dat>) {
          // The param keys match the sets that from_cmd allows for each command.
          device_msg::Cmd cmd = feature::make_cmd(std::move(id), std::string(kCmdDat));
          cmd.params.insert_or_assign("slot", Value::Int(o.dev.slot));
          cmd.params.insert_or_assign("type", Value::Text(std::string(word(o.dev.type))));
          cmd.params.insert_or_assign("addr", Value::Int(o.dev.addr));
          cmd.params.insert_or_assign("period_s", Value::Int(o.dev.period_s));
          cmd.params.insert_or_assign("name", Value::Text(o.dev.name));
          return cmd;
        } else if constexpr (std::is_same_v<T, Xoa>) {
          device_msg::Cmd cmd = feature::make_cmd(std::move(id), std::string(kCmdXoa));
          cmd.params.insert_or_assign("slot", Value::Int(o.slot));
          return cmd;
        } else {
          device_msg::Cmd cmd = feature::make_cmd(std::move(id), std::string(kCmdDuong));
          cmd.params.insert_or_assign("baud", Value::Int(o.baud));
          cmd.params.insert_or_assign("parity", Value::Text(std::string(letter(o.parity))));
          cmd.params.insert_or_assign("timeout_ms", Value::Int(o.timeout_ms));
          return cmd;
        }
      },
      v);
}

Result<Rs485Op, Rs485Err> Rs485Op::from_cmd(const device_msg::Cmd& cmd) {
  // feature::only_params screens the param keys before any value is read, so a wrong key set
  // reports BadParams ahead of any field error.
  if (cmd.name == kCmdDat) {
    if (!feature::only_params(cmd, {"slot", "type", "addr", "period_s", "name"})) return Err(Rs485Err::BadParams);
    return dat_from_cmd(cmd);
  }
  if (cmd.name == kCmdXoa) {
    if (!feature::only_params(cmd, {"slot"})) return Err(Rs485Err::BadParams);
    return xoa_from_cmd(cmd);
  }
  if (cmd.name == kCmdDuong) {
    if (!feature::only_params(cmd, {"baud", "parity", "timeout_ms"})) return Err(Rs485Err::BadParams);
    return duong_from_cmd(cmd);
  }
  // An unknown command name also gives BadParams.
  return Err(Rs485Err::BadParams);
}

std::vector<std::string> ctl_args(const Rs485Op& op) {
  return std::visit(
      [](const auto& o) -> std::vector<std::string> {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, Rs485Op::Dat>) {
          // The first item is the sub-command word, and numbers are written in decimal.
          return {"dat",
                  std::to_string(o.dev.slot),
                  std::string(word(o.dev.type)),
                  std::to_string(o.dev.addr),
                  std::to_string(o.dev.period_s),
                  o.dev.name};
        } else if constexpr (std::is_same_v<T, Rs485Op::Xoa>) {
          return {"xoa", std::to_string(o.slot)};
        } else {
          return {"duong", std::to_string(o.baud), std::string(letter(o.parity)), std::to_string(o.timeout_ms)};
        }
      },
      op.v);
}

std::optional<std::vector<std::string>> relay_args(std::uint8_t slot, std::uint8_t output, bool on) {
  // Output numbers 1 to 4 match the points do1 to do4 that relay_point reads.
  if (check_slot(slot) || output < 1 || output > 4) return std::nullopt;
  return std::vector<std::string>{"relay", std::to_string(slot), std::to_string(output), on ? "on" : "off"};
}

std::optional<std::uint8_t> relay_point(std::string_view key) {
  // Only "do1" to "do4" are accepted; "do0", "do10" and "DO1" all give nothing.
  if (key.size() != 3 || key.substr(0, 2) != "do" || key[2] < '1' || key[2] > '4') return std::nullopt;
  return static_cast<std::uint8_t>(key[2] - '0');
}

// ---- Child devices ----

std::optional<std::string> child_uid(std::string_view camera_uid, std::uint8_t slot) {
  if (!text::is_id(camera_uid) || check_slot(slot)) return std::nullopt;
  // Example: "cam7" and slot 3 give "cam7-rs3". The joined uid is checked again with text::is_id
  // before it is returned.
  std::string uid = std::string(camera_uid) + std::string(kChildMark) + std::to_string(slot);
  if (!text::is_id(uid)) return std::nullopt;
  return uid;
}

std::optional<ChildUid> parse_child_uid(std::string_view uid) {
  if (!text::is_id(uid)) return std::nullopt;
  // rfind takes the last mark, so "a-rs1-rs2" splits into camera "a-rs1" and slot 2.
  const std::size_t mark = uid.rfind(kChildMark);
  if (mark == std::string_view::npos) return std::nullopt;
  const std::string_view camera = uid.substr(0, mark);
  const std::string_view digits = uid.substr(mark + kChildMark.size());
  // One digit 1 to 8 is the only way to write such a slot without sign or leading zeros.
  if (digits.size() != 1 || digits[0] < '1' || digits[0] > '8') return std::nullopt;
  if (!text::is_id(camera)) return std::nullopt;
  return ChildUid{std::string(camera), static_cast<std::uint8_t>(digits[0] - '0')};
}

}  // namespace halmo_proto::rs485
