/*
 * Translates the amplifier's three records between device events, setting commands and JSON: its
 * playback schedule of time slots, its sound-file list and its speaker-current thresholds. Records
 * are read through fields::read_record with one key list per record, which takes the object form
 * or the same fields by position and names the first fault. Setting commands carry their values as
 * params, schedule values as JSON text. from_cmd turns any fault into an AmpErr refusal. Events
 * are written through with_head, which adds "t" and "ref" and sorts keys, and AmpEvent::from_event
 * picks the record by its "t".
 */
#include "halmo_proto/amp.hpp"

#include <cmath>
#include <limits>
#include <span>
#include <type_traits>
#include <utility>

#include "halmo_proto/feature.hpp"
#include "halmo_proto/fields.hpp"
#include "halmo_proto/text.hpp"
#include "halmo_proto/value.hpp"
#include "halmo_proto/words.hpp"

namespace halmo_proto::amp {

namespace {

using fields::Fields;
using json::Json;
using Error = std::string;

// Refusal words for failed amplifier commands, listed in AmpErr's order so that word() can index
// them directly.
constexpr words::Table<AmpErr, 7> kErrWords{{
    {AmpErr::BadParams, "tham_so_sai"},
    {AmpErr::BadSlot, "khung_sai"},
    {AmpErr::TooManySlots, "nhieu_khung"},
    {AmpErr::NoFile, "khong_co_file"},
    {AmpErr::InUse, "dang_dung"},
    {AmpErr::BadThreshold, "nguong_sai"},
    {AmpErr::SaveFailed, "luu_hong"},
}};
static_assert(words::in_order(kErrWords));

// Event tags and command names. from_event matches the tags exactly.
constexpr std::string_view kScheduleTag = "schedule";
constexpr std::string_view kFilesTag = "files";
constexpr std::string_view kThrTag = "thr";
constexpr std::string_view kScheduleSetCmd = "schedule_set";
constexpr std::string_view kFileRmCmd = "file_rm";
constexpr std::string_view kThrSetCmd = "thr_set";

// kMinTz..kMaxTz bound the zone offset in minutes; tz() falls back to kDefaultTz outside them.
constexpr std::uint8_t kMaxVolume = 100;
constexpr std::int32_t kMinTz = -720;
constexpr std::int32_t kMaxTz = 840;
constexpr std::int32_t kDefaultTz = 420;

// Field orders: the keys of the object form, the positions of the array form.
constexpr std::array<std::string_view, 5> kSlotKeys{"amp", "start", "end", "file", "vol"};
constexpr std::array<std::string_view, 5> kSchedKeys{"time", "tz_min", "on", "slot", "slots"};
constexpr std::array<std::string_view, 2> kSchedSetKeys{"on", "slots"};
constexpr std::array<std::string_view, 3> kChangeKeys{"p", "ts", "v"};
constexpr std::array<std::string_view, 4> kDayKeys{"caps", "sched", "changes", "now"};
constexpr std::array<std::string_view, 2> kFileKeys{"name", "kb"};
constexpr std::array<std::string_view, 3> kFilesKeys{"total_kb", "free_kb", "files"};
constexpr std::array<std::string_view, 1> kFileRmKeys{"name"};
constexpr std::array<std::string_view, 2> kRangeKeys{"lo", "hi"};
constexpr std::array<std::string_view, 1> kThrKeys{"lines"};

// How the amplifier's records word their faults.
constexpr fields::Words kWords{.record = "a map or a sequence"};

// One record in its object or array form, or the first fault in it.
template <typename T, typename ReadFields>
Result<T, Error> read_record(const Json& j, std::span<const std::string_view> keys, ReadFields&& read_fields) {
  return fields::read_record<T>(Fields(j, keys, kWords), std::forward<ReadFields>(read_fields));
}

// Takes exactly two entries, each read as a uint8. [3, 4] reads, while [3] or [3, 4, 5] is refused
// by its length.
Result<std::array<std::uint8_t, 2>, Error> slot_pair(const Json& j) {
  const json::Array* items = j.as_array();
  if (items == nullptr) return Err{fields::invalid_type("a sequence")};
  if (items->size() != 2) return Err{fields::invalid_length(items->size(), "2 elements")};
  std::array<std::uint8_t, 2> out{};
  for (std::size_t i = 0; i < 2; ++i) {
    auto v = Fields::as_int<std::uint8_t>((*items)[i]);
    if (!v) return Err{v.error()};
    out[i] = *v;
  }
  return out;
}

// "." and ".." are path steps, not files: a device must never be pointed at them.
bool is_dot_name(std::string_view name) { return name == "." || name == ".."; }

// Windows are half-open. When end is before start, the window wraps midnight: start 1320 and end
// 120 cover minutes 30 and 1320 but not 120 or 1319. A slot whose start equals its end covers
// nothing.
bool covers(const Slot& s, std::uint16_t minute) {
  if (s.end >= s.start) return s.start <= minute && minute < s.end;
  return minute >= s.start || minute < s.end;
}

// Every member already named key is removed before the append. A record carrying its own "t" or a
// duplicated key therefore ends with exactly one member, holding the new value.
void set_member(json::Object& members, std::string_view key, Json value) {
  std::erase_if(members, [key](const json::Member& m) { return m.first == key; });
  members.emplace_back(std::string(key), std::move(value));
}

// Both ends must be finite and 0 <= lo < hi <= kMaxMilliamps. A pair of 0 and 0, which check_set
// accepts as off, fails here.
bool range_valid(double lo, double hi) {
  return std::isfinite(lo) && std::isfinite(hi) && lo >= 0 && lo < hi && hi <= kMaxMilliamps;
}

// For side "1" these give "ch1_lo" and "ch1_hi", the flat keys used by the threshold event and
// command.
std::string lo_key(std::string_view side) { return "ch" + std::string(side) + "_lo"; }
std::string hi_key(std::string_view side) { return "ch" + std::string(side) + "_hi"; }

Result<Range, Error> read_range(const Json& j) {
  return read_record<Range>(j, kRangeKeys, [](Fields& f) {
    return Range{f.required("lo", Fields::as_real), f.required("hi", Fields::as_real)};
  });
}

Result<std::map<std::string, Range, std::less<>>, Error> read_lines(const Json& j) {
  const json::Object* members = j.as_object();
  if (members == nullptr) return Err{fields::invalid_type("a map")};
  // Duplicate sides are refused up front, so the emplace below never meets a side twice. The
  // ranges are read but not put through range_valid.
  if (j.has_duplicate_keys()) return Err{Error(fields::kDuplicateField)};
  std::map<std::string, Range, std::less<>> out;
  for (const auto& [side, value] : *members) {
    auto range = read_range(value);
    if (!range) return Err{range.error()};
    out.emplace(side, *range);
  }
  return out;
}

Result<AmpFile, Error> read_file(const Json& j) {
  return read_record<AmpFile>(j, kFileKeys, [](Fields& f) {
    return AmpFile{f.required("name", Fields::as_text), f.required("kb", Fields::as_int<std::uint32_t>)};
  });
}

}  // namespace

// ---- Time of day ----

std::optional<std::uint16_t> parse_hhmm(std::string_view text) {
  // Takes H:MM or HH:MM after trimming, digits only, with hours at most 23 and minutes at most 59,
  // and returns minutes since midnight: "7:05" gives 7*60+5 = 425. A second colon lands in the
  // minutes part and fails its length or digit check.
  const std::string_view t = text::trim(text);
  const std::size_t colon = t.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view hours = t.substr(0, colon);
  const std::string_view minutes = t.substr(colon + 1);
  if (hours.empty() || hours.size() > 2 || minutes.size() != 2) return std::nullopt;
  unsigned h = 0;
  for (char c : hours) {
    if (!text::is_ascii_digit(c)) return std::nullopt;
    h = h * 10 + static_cast<unsigned>(c - '0');
  }
  unsigned m = 0;
  for (char c : minutes) {
    if (!text::is_ascii_digit(c)) return std::nullopt;
    m = m * 10 + static_cast<unsigned>(c - '0');
  }
  if (h > 23 || m > 59) return std::nullopt;
  return static_cast<std::uint16_t>(h * 60 + m);
}

std::string fmt_hhmm(std::uint16_t minutes) {
  // Reduced modulo kMinutesPerDay first, so any count gives a time of day. 425 gives hours 7 and
  // minutes 5, each padded to two places.
  const unsigned v = minutes % kMinutesPerDay;
  return text::padded(v / 60, 2) + ":" + text::padded(v % 60, 2);
}

namespace hhmm {

Json write(std::uint16_t minutes) { return Json(fmt_hhmm(minutes)); }

Result<std::uint16_t, std::string> read(const Json& j) {
  const std::string* s = j.as_string();
  if (s == nullptr) return Err{fields::invalid_type("a string")};
  if (auto v = parse_hhmm(*s)) return *v;
  // A string that parse_hhmm refuses fails with the fixed kError text, not a positional message.
  return Err{std::string(kError)};
}

}  // namespace hhmm

namespace flags {

// Written as the integers 1 and 0, not as booleans.
Json write(const Flags& on) { return Json::array({Json(on[0] ? 1 : 0), Json(on[1] ? 1 : 0)}); }

Result<Flags, std::string> read(const Json& j) {
  const json::Array* items = j.as_array();
  // Only the first two entries count: more are ignored, fewer fail. Each may be a boolean or an
  // integer, and any nonzero integer reads as on, so [true, 5] gives both on.
  if (items == nullptr || items->size() < 2) return Err{std::string(kError)};
  Flags out{};
  for (std::size_t i = 0; i < 2; ++i) {
    const Json& item = (*items)[i];
    if (auto b = item.as_bool()) {
      out[i] = *b;
    } else if (auto n = item.as_i64()) {
      out[i] = *n != 0;
    } else {
      return Err{std::string(kError)};
    }
  }
  return out;
}

}  // namespace flags

// ---- Refusals ----

std::string_view word(AmpErr err) { return words::word_of(kErrWords, err); }

std::optional<AmpErr> parse_err(std::string_view w) { return words::parse_word(kErrWords, w); }

// ---- Time slots ----

std::vector<MinuteRange> Slot::pieces() const {
  // A wrapping slot splits at midnight into [0, end) and [start, kMinutesPerDay). With end 0 the
  // first piece would be empty, so it is left out. Start 1320 and end 120 give {0,120} and
  // {1320,kMinutesPerDay}.
  if (end >= start) return {{start, end}};
  std::vector<MinuteRange> out;
  if (end != 0) out.push_back({0, end});
  out.push_back({start, kMinutesPerDay});
  return out;
}

bool Slot::overlaps(const Slot& other) const {
  // Slots on different amplifiers never clash. Otherwise any two pieces that intersect as
  // half-open ranges make an overlap, so [60,120) and [120,180) do not overlap.
  if (amp != other.amp) return false;
  for (const MinuteRange& a : pieces()) {
    for (const MinuteRange& b : other.pieces()) {
      if (a.from < b.to && b.from < a.to) return true;
    }
  }
  return false;
}

Result<Slot, std::string> Slot::from_json(const Json& j) {
  return read_record<Slot>(j, kSlotKeys, [](Fields& f) {
    Slot s;
    s.amp = f.required("amp", Fields::as_int<std::uint8_t>);
    s.start = f.required("start", hhmm::read);
    s.end = f.required("end", hhmm::read);
    // Only "file" may be absent, and it then reads as an empty name, which check_slots lets
    // through.
    s.file = f.given_or("file", Fields::as_text, std::string());
    s.vol = f.required("vol", Fields::as_int<std::uint8_t>);
    return s;
  });
}

Json Slot::to_json_value() const {
  return Json::object({{"amp", Json(amp)},
                       {"start", hhmm::write(start)},
                       {"end", hhmm::write(end)},
                       {"file", Json(file)},
                       {"vol", Json(vol)}});
}

bool file_name_ok(std::string_view name) {
  // The length limit is counted in bytes, before any decoding.
  if (name.size() > kMaxFileNameBytes) return false;
  std::size_t pos = 0;
  while (pos < name.size()) {
    // Bytes that are not UTF-8 are no characters at all.
    const auto c = text::next_char(name, pos);
    if (!c) return false;
    // Refused characters are C0 controls, DEL and C1 controls, the double quote, and both kinds of
    // slash. An empty name passes here; callers that need a name check for emptiness themselves.
    if (*c <= 0x1F || (*c >= 0x7F && *c <= 0x9F) || *c == '"' || *c == '/' || *c == '\\') return false;
  }
  return true;
}

std::optional<AmpErr> check_slots(const std::vector<Slot>& slots) {
  // The count is checked before any slot, so a long list reports TooManySlots even when it also
  // holds bad slots. Overlaps between slots are not checked here.
  if (slots.size() > kMaxSlots) return AmpErr::TooManySlots;
  for (const Slot& s : slots) {
    // Each slot needs amp 1 or 2, distinct start and end within the day, vol at most kMaxVolume,
    // and a usable file name.
    const bool ok = (s.amp == 1 || s.amp == 2) && s.start < kMinutesPerDay && s.end < kMinutesPerDay &&
                    s.start != s.end && s.vol <= kMaxVolume && file_name_ok(s.file) && !is_dot_name(s.file);
    if (!ok) return AmpErr::BadSlot;
  }
  return std::nullopt;
}

// The first slot in list order that belongs to amp and covers minute wins, so the earlier slot
// decides where two overlap.
std::optional<std::size_t> pick(const std::vector<Slot>& slots, std::uint8_t amp, std::uint16_t minute) {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].amp == amp && covers(slots[i], minute)) return i;
  }
  return std::nullopt;
}

// ---- Events ----

std::string with_head(Json record, std::string_view tag, const std::optional<std::string>& ref) {
  json::Object members;
  // A record that is not an object contributes nothing, and the event then holds only its head.
  if (record.is_object()) members = std::move(record.mutable_object());
  set_member(members, "t", Json(tag));
  if (ref) set_member(members, "ref", Json(*ref));
  // Keys are sorted at every depth before writing, so the event text does not depend on the order
  // in which fields were added.
  return json::write(json::sorted_deep(Json(std::move(members))));
}

// ---- Schedules ----

std::int32_t AmpSched::tz() const {
  // An absent offset, or one outside -720..840 minutes, falls back to 420.
  if (tz_min && *tz_min >= kMinTz && *tz_min <= kMaxTz) return *tz_min;
  return kDefaultTz;
}

Result<AmpSched, std::string> AmpSched::from_json(const Json& j) {
  return read_record<AmpSched>(j, kSchedKeys, [](Fields& f) {
    AmpSched s;
    s.time = f.optional("time", Fields::as_text);
    s.tz_min = f.optional("tz_min", Fields::as_int<std::int32_t>);
    s.on = f.required("on", flags::read);
    // on is the one required field. When absent, slot defaults to {0, 0} and slots to an empty
    // list.
    s.slot = f.given_or("slot", slot_pair, {0, 0});
    s.slots = f.given_or("slots", Fields::as_list(Slot::from_json), {});
    return s;
  });
}

std::optional<AmpSched> AmpSched::from_map(const Json& obj) {
  auto sched = ok_or_none(from_json(obj));
  // A schedule that reads but fails check_slots is dropped whole, and the refusal word is not
  // kept.
  if (!sched || check_slots(sched->slots)) return std::nullopt;
  return sched;
}

Json AmpSched::to_json_value() const {
  json::Object members;
  if (time) members.emplace_back("time", Json(*time));
  if (tz_min) members.emplace_back("tz_min", Json(*tz_min));
  members.emplace_back("on", flags::write(on));
  members.emplace_back("slot", Json::array({Json(slot[0]), Json(slot[1])}));
  members.emplace_back("slots", fields::list_value(slots));
  return Json(std::move(members));
}

std::string AmpSched::to_event_json(const std::optional<std::string>& ref) const {
  return with_head(to_json_value(), kScheduleTag, ref);
}

std::optional<AmpErr> AmpSchedSet::check() const {
  // A change with slots is judged by its slots alone. Without slots it must at least set on, so a
  // change with neither is BadParams.
  if (slots) return check_slots(*slots);
  if (on) return std::nullopt;
  return AmpErr::BadParams;
}

device_msg::Cmd AmpSchedSet::to_cmd(std::string id) const {
  device_msg::Cmd cmd = feature::make_cmd(std::move(id), std::string(kScheduleSetCmd));
  // Each param is a text holding JSON. on is the written form of flags::write's two-integer array.
  if (on) cmd.params.insert_or_assign("on", value::Value::Text(json::write(flags::write(*on))));
  if (slots) {
    // Field order, not sorted: the device's schedule reader takes it as written.
    cmd.params.insert_or_assign("slots", value::Value::Text(json::write(fields::list_value(*slots))));
  }
  return cmd;
}

Result<AmpSchedSet, AmpErr> AmpSchedSet::from_cmd(const device_msg::Cmd& cmd) {
  // Every param must be a text holding JSON. A param of another kind, or an unknown key, is
  // BadParams.
  if (cmd.params.empty()) return Err{AmpErr::BadParams};
  AmpSchedSet change;
  for (const auto& [key, v] : cmd.params) {
    const std::string* text = v.as_text();
    if (text == nullptr) return Err{AmpErr::BadParams};
    if (key == "on") {
      auto j = json::parse(*text);
      if (!j) return Err{AmpErr::BadParams};
      auto on = flags::read(*j);
      if (!on) return Err{AmpErr::BadParams};
      change.on = *on;
    } else if (key == "slots") {
      auto j = json::parse(*text);
      if (!j) return Err{AmpErr::BadParams};
      const json::Array* items = j->as_array();
      if (items == nullptr) return Err{AmpErr::BadSlot};
      // Counted before reading, so a huge list costs nothing.
      if (items->size() > kMaxSlots) return Err{AmpErr::TooManySlots};
      // Any fault in any slot becomes BadSlot, whatever message the slot reader gave.
      auto list = Fields::as_list(Slot::from_json)(*j);
      if (!list) return Err{AmpErr::BadSlot};
      change.slots = std::move(list).value();
    } else {
      return Err{AmpErr::BadParams};
    }
  }
  // The parsed change then goes through check, so the slot rules apply here too.
  if (auto err = change.check()) return Err{*err};
  return change;
}

Json AmpSchedSet::to_json_value() const {
  json::Object members;
  if (on) members.emplace_back("on", flags::write(*on));
  if (slots) members.emplace_back("slots", fields::list_value(*slots));
  return Json(std::move(members));
}

std::string AmpSchedSet::to_json() const { return json::write(to_json_value()); }

std::optional<AmpSchedSet> AmpSchedSet::from_json(const Json& j) {
  // Only the object form is taken here, and both fields may be absent.
  if (!j.is_object()) return std::nullopt;
  return ok_or_none(read_record<AmpSchedSet>(j, kSchedSetKeys, [](Fields& f) {
    AmpSchedSet change;
    change.on = f.if_given("on", flags::read);
    change.slots = f.if_given("slots", Fields::as_list(Slot::from_json));
    return change;
  }));
}

Result<AmpChange, std::string> AmpChange::from_json(const Json& j) {
  return read_record<AmpChange>(j, kChangeKeys, [](Fields& f) {
    AmpChange c;
    c.p = f.required("p", Fields::as_text);
    c.ts = f.required("ts", Fields::as_int<std::int64_t>);
    c.v = f.required("v", Fields::as_text);
    return c;
  });
}

Json AmpChange::to_json_value() const { return Json::object({{"p", Json(p)}, {"ts", Json(ts)}, {"v", Json(v)}}); }

Result<AmpDay, std::string> AmpDay::from_json(const Json& j) {
  return read_record<AmpDay>(j, kDayKeys, [](Fields& f) {
    AmpDay d;
    // Every field except sched has a default: empty caps, no changes and now 0.
    d.caps = f.given_or("caps", Fields::as_text, std::string());
    d.sched = f.optional("sched", AmpSched::from_json);
    d.changes = f.given_or("changes", Fields::as_list(AmpChange::from_json), {});
    d.now = f.given_or("now", Fields::as_int<std::int64_t>, 0);
    return d;
  });
}

Json AmpDay::to_json_value() const {
  json::Object members;
  members.emplace_back("caps", Json(caps));
  if (sched) members.emplace_back("sched", sched->to_json_value());
  members.emplace_back("changes", fields::list_value(changes));
  members.emplace_back("now", Json(now));
  return Json(std::move(members));
}

// ---- Sound files ----

std::optional<AmpFiles> AmpFiles::from_map(const Json& obj) {
  // When absent, total_kb, free_kb and files default to 0, 0 and an empty list.
  auto files = ok_or_none(read_record<AmpFiles>(obj, kFilesKeys, [](Fields& f) {
    AmpFiles r;
    r.total_kb = f.given_or("total_kb", Fields::as_int<std::uint32_t>, 0);
    r.free_kb = f.given_or("free_kb", Fields::as_int<std::uint32_t>, 0);
    r.files = f.given_or("files", Fields::as_list(read_file), {});
    return r;
  }));
  if (!files) return std::nullopt;
  // Files with empty or badly formed names are dropped silently, and the list is then cut to its
  // first kMaxFiles entries; the record itself still reads.
  std::erase_if(files->files, [](const AmpFile& file) { return file.name.empty() || !file_name_ok(file.name); });
  if (files->files.size() > kMaxFiles) files->files.resize(kMaxFiles);
  return files;
}

Json AmpFiles::to_json_value() const {
  json::Array list;
  list.reserve(files.size());
  for (const AmpFile& f : files) list.push_back(Json::object({{"name", Json(f.name)}, {"kb", Json(f.kb)}}));
  return Json::object({{"total_kb", Json(total_kb)}, {"free_kb", Json(free_kb)}, {"files", Json(std::move(list))}});
}

std::string AmpFiles::to_event_json(const std::optional<std::string>& ref) const {
  return with_head(to_json_value(), kFilesTag, ref);
}

std::optional<AmpFileRm> AmpFileRm::from_json(const Json& j) {
  // The name is only read here; file_rm_cmd checks it before any command is built.
  return ok_or_none(
      read_record<AmpFileRm>(j, kFileRmKeys, [](Fields& f) { return AmpFileRm{f.required("name", Fields::as_text)}; }));
}

Json AmpFileRm::to_json_value() const { return Json::object({{"name", Json(name)}}); }

std::optional<device_msg::Cmd> file_rm_cmd(std::string id, std::string_view name) {
  // An empty name, a name that file_name_ok refuses, and "." or ".." all give no command.
  if (name.empty() || !file_name_ok(name) || is_dot_name(name)) return std::nullopt;
  device_msg::Cmd cmd = feature::make_cmd(std::move(id), std::string(kFileRmCmd));
  cmd.params.insert_or_assign("name", value::Value::Text(std::string(name)));
  return cmd;
}

// ---- Speaker-current thresholds ----

std::optional<Range> Range::from_json(const Json& j) { return ok_or_none(read_range(j)); }

Json Range::to_json_value() const { return Json::object({{"lo", Json(lo)}, {"hi", Json(hi)}}); }

AmpThr AmpThr::from_map(const Json& obj) {
  AmpThr thr;
  // Only sides in kSides are looked for. A side counts only when both keys are present, both are
  // numbers and they pass range_valid; otherwise it is skipped without refusing the event. An off
  // pair of 0 and 0 therefore never appears in lines.
  for (std::string_view side : kSides) {
    const Json* lo = obj.find(lo_key(side));
    const Json* hi = obj.find(hi_key(side));
    if (lo == nullptr || hi == nullptr) continue;
    const auto l = lo->as_f64(), h = hi->as_f64();
    if (l && h && range_valid(*l, *h)) thr.lines.emplace(side, Range{*l, *h});
  }
  return thr;
}

std::string AmpThr::to_event_json(const std::optional<std::string>& ref) const {
  json::Object members;
  // Each side is written as two flat keys, and with_head sorts them afterwards.
  for (const auto& [side, range] : lines) {
    members.emplace_back(lo_key(side), Json(range.lo));
    members.emplace_back(hi_key(side), Json(range.hi));
  }
  return with_head(Json(std::move(members)), kThrTag, ref);
}

device_msg::Cmd AmpThr::to_cmd(std::string id) const {
  device_msg::Cmd cmd = feature::make_cmd(std::move(id), std::string(kThrSetCmd));
  for (const auto& [side, range] : lines) {
    // Bounds always go as Float params, which from_cmd accepts along with Int.
    cmd.params.insert_or_assign(lo_key(side), value::Value::Float(range.lo));
    cmd.params.insert_or_assign(hi_key(side), value::Value::Float(range.hi));
  }
  return cmd;
}

Result<AmpThr, AmpErr> AmpThr::from_cmd(const device_msg::Cmd& cmd) {
  // Each key must be ch<side>_lo or ch<side>_hi with a numeric value. The side is whatever lies
  // between "ch" and the three-byte suffix, so "ch1_lo" gives side "1".
  if (cmd.params.empty()) return Err{AmpErr::BadParams};
  std::map<std::string, double, std::less<>> lows, highs;
  for (const auto& [key, v] : cmd.params) {
    double bound = 0;
    if (const std::int64_t* i = v.as_int()) {
      bound = static_cast<double>(*i);
    } else if (const double* d = v.as_float()) {
      bound = *d;
    } else {
      return Err{AmpErr::BadParams};
    }
    const std::string_view k = key;
    // Five bytes is the shortest key that can hold "ch" and a suffix: "ch_lo" gives the empty
    // side, which check_set then judges like any other.
    if (k.size() < 5 || !k.starts_with("ch")) return Err{AmpErr::BadParams};
    const std::string side(k.substr(2, k.size() - 5));
    if (k.ends_with("_lo")) {
      lows.insert_or_assign(side, bound);
    } else if (k.ends_with("_hi")) {
      highs.insert_or_assign(side, bound);
    } else {
      return Err{AmpErr::BadParams};
    }
  }
  // Equal counts, together with every low finding its high below, mean each side has both bounds.
  // A lone _hi makes the counts differ.
  if (lows.size() != highs.size()) return Err{AmpErr::BadParams};
  AmpThr thr;
  for (const auto& [side, lo] : lows) {
    auto hi = highs.find(side);
    if (hi == highs.end()) return Err{AmpErr::BadParams};
    thr.lines.emplace(side, Range{lo, hi->second});
  }
  if (auto err = thr.check_set()) return Err{*err};
  return thr;
}

std::optional<AmpErr> AmpThr::check_set() const {
  // Empty lines are BadParams, and so is any side not in kSides. A pair of 0 and 0 means the line
  // is off and passes. Any other pair must satisfy range_valid or the result is BadThreshold.
  if (lines.empty()) return AmpErr::BadParams;
  for (const auto& [side, range] : lines) {
    bool known = false;
    for (std::string_view s : kSides) known = known || s == side;
    if (!known) return AmpErr::BadParams;
    const bool off = range.lo == 0 && range.hi == 0;
    if (!off && !range_valid(range.lo, range.hi)) return AmpErr::BadThreshold;
  }
  return std::nullopt;
}

std::optional<AmpThr> AmpThr::from_json(const Json& j) {
  return ok_or_none(read_record<AmpThr>(j, kThrKeys, [](Fields& f) {
    AmpThr thr;
    thr.lines = f.given_or("lines", read_lines, {});
    return thr;
  }));
}

Json AmpThr::to_json_value() const {
  json::Object sides;
  for (const auto& [side, range] : lines) sides.emplace_back(side, range.to_json_value());
  return Json::object({{"lines", Json(std::move(sides))}});
}

// ---- Reading any amplifier event ----

std::optional<AmpEvent> AmpEvent::from_event(std::string_view bytes) {
  auto obj = json::parse(bytes);
  if (!obj || !obj->is_object()) return std::nullopt;
  const Json* t = obj->find("t");
  const std::string* tag = t == nullptr ? nullptr : t->as_string();
  if (tag == nullptr) return std::nullopt;
  // ref is taken before the tag is matched. The body starts as an empty AmpThr and is replaced
  // when the tag is schedule or files.
  AmpEvent event{feature::ref_field(*obj), AmpThr{}};
  if (*tag == kScheduleTag) {
    auto sched = AmpSched::from_map(*obj);
    if (!sched) return std::nullopt;
    event.body = std::move(*sched);
  } else if (*tag == kFilesTag) {
    auto files = AmpFiles::from_map(*obj);
    if (!files) return std::nullopt;
    event.body = std::move(*files);
  } else if (*tag == kThrTag) {
    // A threshold event never fails: bad sides are skipped, so an empty thr still reads.
    event.body = AmpThr::from_map(*obj);
  } else {
    return std::nullopt;
  }
  return event;
}

std::string AmpEvent::to_json() const {
  // Each body kind writes itself under its own tag, together with the event's ref.
  return std::visit([this](const auto& record) { return record.to_event_json(ref); }, body);
}

}  // namespace halmo_proto::amp
