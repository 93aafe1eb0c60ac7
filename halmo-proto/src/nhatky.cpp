/*
 * Defines the journal records exchanged as JSON: keeper-entered interventions and harvests,
 * server-logged control events and configuration versions, the house profile and the baselines.
 * Each record reads itself through `fields::read_json` with a lambda that pulls keys from
 * `Fields`, and writes itself through a `fields::Writer`; a request type and its stored form share
 * one reader and one writer, and the stored form adds `id`, `created` and `by` around them.
 * Reading only checks shapes and types; the value rules live in the `check()` methods, which
 * return the first `Fault` found, so callers must run `check()` themselves after `from_json`.
 */
#include "halmo_proto/nhatky.hpp"

#include <array>
#include <cmath>
#include <utility>

#include "halmo_proto/fields.hpp"
#include "halmo_proto/text.hpp"
#include "halmo_proto/words.hpp"

namespace halmo_proto::nhatky {

namespace {

using fields::Fields;

// Maps each fault to the word `fault_word` returns; the table size must match its row count.
constexpr words::Table<Fault, 5> kFaultWords{{{Fault::OutOfRange, "ngoai_khoang"},
                                              {Fault::TooLong, "dai_qua"},
                                              {Fault::BadKind, "loai_la"},
                                              {Fault::BadTime, "thoi_gian"},
                                              {Fault::Missing, "thieu"}}};

// The kinds of intervention a keeper records, with the label each shows.
enum class Kind : std::uint8_t {
  DoiBai,
  AmLuong,
  Lich,
  PhunSuong,
  DonVan,
  XitMui,
  RaiPhan,
  SuaLo,
  DietConTrung,
  ThayLoa,
  Khac,
};
// The wire words for intervention kinds: `is_intervention_kind` accepts only these, so a new
// `Kind` needs a row here and in `kKindLabels`.
constexpr words::Table<Kind, 11> kKindWords{{
    {Kind::DoiBai, "doi_bai"},
    {Kind::AmLuong, "am_luong"},
    {Kind::Lich, "lich"},
    {Kind::PhunSuong, "phun_suong"},
    {Kind::DonVan, "don_van"},
    {Kind::XitMui, "xit_mui"},
    {Kind::RaiPhan, "rai_phan"},
    {Kind::SuaLo, "sua_lo"},
    {Kind::DietConTrung, "diet_con_trung"},
    {Kind::ThayLoa, "thay_loa"},
    {Kind::Khac, "khac"},
}};
// Display labels looked up by the `Kind` parsed from `kKindWords`, never directly from the
// incoming text.
constexpr words::Table<Kind, 11> kKindLabels{{
    {Kind::DoiBai, "Đổi bài phát"},
    {Kind::AmLuong, "Đổi âm lượng"},
    {Kind::Lich, "Đổi lịch phát"},
    {Kind::PhunSuong, "Phun sương"},
    {Kind::DonVan, "Dọn ván"},
    {Kind::XitMui, "Xịt mùi"},
    {Kind::RaiPhan, "Rải phân yến"},
    {Kind::SuaLo, "Sửa lỗ ra vào"},
    {Kind::DietConTrung, "Diệt côn trùng"},
    {Kind::ThayLoa, "Thay, sửa loa"},
    {Kind::Khac, "Việc khác"},
}};
// Compilation fails if any table breaks `words::in_order`, so new rows must keep the order that
// check demands.
static_assert(words::in_order(kFaultWords) && words::in_order(kKindWords) && words::in_order(kKindLabels));

// Measures with `text::char_count` rather than the byte length; a text exactly `max_chars` long
// passes, one more fails with `TooLong`.
std::optional<Fault> too_long(std::string_view text, std::size_t max_chars) {
  if (text::char_count(text) > max_chars) return Fault::TooLong;
  return std::nullopt;
}

// An absent value is never outside, and both bounds are inclusive: with bounds 1 and 20, a value
// of 20 passes and 21 fails.
template <typename T>
bool outside(const std::optional<T>& v, T lo, T hi) {
  return v && (*v < lo || *v > hi);
}

// Absent passes; NaN and the infinities never lie within the bounds.
bool outside_real(const std::optional<double>& v, double lo, double hi) {
  return v && !(std::isfinite(*v) && *v >= lo && *v <= hi);
}

// Shorthand reader for the optional counts and years, which are held as 32-bit ints.
constexpr auto kI32 = Fields::as_int<std::int32_t>;

// Shared by `InterventionReq` and `Intervention`, so both accept the same keys; `start` and `kind`
// are required, `end` may be absent, and the three texts become empty when not given; `kind` is
// not validated here.
void read_intervention(Fields& f, InterventionReq& r) {
  r.start = f.i64("start");
  r.end = f.opt_i64("end");
  r.kind = f.text("kind");
  r.area = f.given_or("area", Fields::as_text, std::string());
  r.reason = f.given_or("reason", Fields::as_text, std::string());
  r.note = f.given_or("note", Fields::as_text, std::string());
}

// `end` is written only when present, while the three texts are always written, empty ones
// included.
void write_intervention(fields::Writer& w, const InterventionReq& r) {
  w.add("start", json::Json(r.start));
  w.add_opt("end", r.end);
  w.add("kind", json::Json(r.kind))
      .add("area", json::Json(r.area))
      .add("reason", json::Json(r.reason))
      .add("note", json::Json(r.note));
}

// Neither `nests` nor `grams` is required by the reader; `HarvestReq::check` is what demands at
// least one.
void read_harvest(Fields& f, HarvestReq& r) {
  r.day = f.i64("day");
  r.floor = f.given_or("floor", Fields::as_text, std::string());
  r.nests = f.optional("nests", kI32);
  r.grams = f.optional("grams", kI32);
  r.note = f.given_or("note", Fields::as_text, std::string());
}

void write_harvest(fields::Writer& w, const HarvestReq& r) {
  w.add("day", json::Json(r.day)).add("floor", json::Json(r.floor));
  w.add_opt("nests", r.nests);
  w.add_opt("grams", r.grams);
  w.add("note", json::Json(r.note));
}

}  // namespace

std::string_view fault_word(Fault fault) { return words::word_of(kFaultWords, fault); }

std::optional<Fault> short_ok(std::string_view text) { return too_long(text, kMaxShortChars); }
std::optional<Fault> note_ok(std::string_view text) { return too_long(text, kMaxNoteChars); }

// An unknown kind comes back as its own text, so a record with an unrecognised kind still shows
// something rather than failing.
std::string intervention_label(std::string_view kind) {
  const std::optional<Kind> k = words::parse_word(kKindWords, kind);
  return std::string(k ? words::word_of(kKindLabels, *k) : kind);
}

bool is_intervention_kind(std::string_view kind) { return words::parse_word(kKindWords, kind).has_value(); }

// ---- Interventions ----

std::optional<Fault> InterventionReq::check() const {
  // Checks run in a fixed order and the first failure wins: time, then kind, then lengths. `end`
  // may equal `start`; with start 100 and end 99 the result is `BadTime` even if the kind is also
  // wrong.
  if (start < 1 || (end && *end < start)) return Fault::BadTime;
  if (!is_intervention_kind(kind)) return Fault::BadKind;
  // `area` is held to the short limit, while `reason` and `note` get the longer note limit.
  if (auto f = short_ok(area)) return f;
  if (auto f = note_ok(reason)) return f;
  return note_ok(note);
}

// Builds the record without calling `check()`, so a parsed request may still break the value
// rules.
std::optional<InterventionReq> InterventionReq::from_json(const json::Json& j) {
  return fields::read_json<InterventionReq>(j, [](Fields& f) {
    InterventionReq r;
    read_intervention(f, r);
    return r;
  });
}

HALMO_RECORD_TEXT_FORMS(InterventionReq)

json::Json InterventionReq::to_json_value() const {
  fields::Writer w;
  write_intervention(w, *this);
  return w.done();
}

// The server-assigned `id` and `created` are required, `by` may be absent, and the rest goes
// through the shared request reader.
std::optional<Intervention> Intervention::from_json(const json::Json& j) {
  return fields::read_json<Intervention>(j, [](Fields& f) {
    Intervention r;
    r.id = f.i64("id");
    r.created = f.i64("created");
    r.by = f.opt_text("by");
    read_intervention(f, r);
    return r;
  });
}

HALMO_RECORD_TEXT_FORMS(Intervention)

json::Json Intervention::to_json_value() const {
  fields::Writer w;
  // Server fields are added before the request fields.
  w.add("id", json::Json(id)).add("created", json::Json(created));
  w.add_opt("by", by);
  write_intervention(w, *this);
  return w.done();
}

// ---- Harvests ----

std::optional<Fault> HarvestReq::check() const {
  // A harvest with neither count is `Missing` before any range is tested, so `{day: 5}` yields
  // `Missing`, while `nests = -1` with no grams yields `OutOfRange`.
  if (day < 1) return Fault::BadTime;
  if (!nests && !grams) return Fault::Missing;
  // Zero is allowed for both counts; the upper bounds are inclusive.
  if (outside(nests, 0, kMaxNests) || outside(grams, 0, kMaxGrams)) return Fault::OutOfRange;
  if (auto f = short_ok(floor)) return f;
  return note_ok(note);
}

std::optional<HarvestReq> HarvestReq::from_json(const json::Json& j) {
  return fields::read_json<HarvestReq>(j, [](Fields& f) {
    HarvestReq r;
    read_harvest(f, r);
    return r;
  });
}

HALMO_RECORD_TEXT_FORMS(HarvestReq)

json::Json HarvestReq::to_json_value() const {
  fields::Writer w;
  write_harvest(w, *this);
  return w.done();
}

// Same layout as `Intervention::from_json`: stored fields first, then the shared harvest reader.
std::optional<Harvest> Harvest::from_json(const json::Json& j) {
  return fields::read_json<Harvest>(j, [](Fields& f) {
    Harvest r;
    r.id = f.i64("id");
    r.created = f.i64("created");
    r.by = f.opt_text("by");
    read_harvest(f, r);
    return r;
  });
}

HALMO_RECORD_TEXT_FORMS(Harvest)

json::Json Harvest::to_json_value() const {
  fields::Writer w;
  w.add("id", json::Json(id)).add("created", json::Json(created));
  w.add_opt("by", by);
  write_harvest(w, *this);
  return w.done();
}

// ---- Server-logged records ----

std::optional<ControlEvent> ControlEvent::from_json(const json::Json& j) {
  // The JSON keys `old` and `new` fill `old_value` and `new_value`; only the old value may be
  // absent.
  return fields::read_json<ControlEvent>(j, [](Fields& f) {
    ControlEvent e;
    e.ts = f.i64("ts");
    e.device = f.i64("device");
    e.uid = f.text("uid");
    e.point = f.text("point");
    e.old_value = f.opt_text("old");
    e.new_value = f.text("new");
    e.source = f.text("source");
    e.by = f.opt_text("by");
    return e;
  });
}

HALMO_RECORD_TEXT_FORMS(ControlEvent)

json::Json ControlEvent::to_json_value() const {
  fields::Writer w;
  w.add("ts", json::Json(ts))
      .add("device", json::Json(device))
      .add("uid", json::Json(uid))
      .add("point", json::Json(point));
  w.add_opt("old", old_value);
  w.add("new", json::Json(new_value)).add("source", json::Json(source));
  w.add_opt("by", by);
  return w.done();
}

std::optional<ConfigVersion> ConfigVersion::from_json(const json::Json& j) {
  return fields::read_json<ConfigVersion>(j, [](Fields& f) {
    ConfigVersion c;
    c.ts = f.i64("ts");
    c.device = f.i64("device");
    c.uid = f.text("uid");
    c.what = f.text("what");
    // `body` is kept as whatever JSON value was sent, with no shape checked here.
    c.body = f.any("body");
    c.by = f.opt_text("by");
    return c;
  });
}

HALMO_RECORD_TEXT_FORMS(ConfigVersion)

json::Json ConfigVersion::to_json_value() const {
  fields::Writer w;
  w.add("ts", json::Json(ts))
      .add("device", json::Json(device))
      .add("uid", json::Json(uid))
      .add("what", json::Json(what))
      .add("body", body);
  w.add_opt("by", by);
  return w.done();
}

std::optional<Journal> Journal::from_json(const json::Json& j) {
  return fields::read_json<Journal>(j, [](Fields& f) {
    Journal r;
    // Every key is optional: a missing flag reads as false and a missing list as empty.
    r.truncated = f.given_or("truncated", Fields::as_flag, false);
    r.events = f.given_or("events", Fields::as_list(fields::read<ControlEvent>), std::vector<ControlEvent>());
    r.configs = f.given_or("configs", Fields::as_list(fields::read<ConfigVersion>), std::vector<ConfigVersion>());
    r.interventions =
        f.given_or("interventions", Fields::as_list(fields::read<Intervention>), std::vector<Intervention>());
    r.harvests = f.given_or("harvests", Fields::as_list(fields::read<Harvest>), std::vector<Harvest>());
    return r;
  });
}

HALMO_RECORD_TEXT_FORMS(Journal)

json::Json Journal::to_json_value() const {
  // All four lists are written, even when empty.
  return fields::Writer()
      .add("truncated", json::Json(truncated))
      .add("events", fields::list_value(events))
      .add("configs", fields::list_value(configs))
      .add("interventions", fields::list_value(interventions))
      .add("harvests", fields::list_value(harvests))
      .done();
}

// ---- House profile ----

std::optional<Fault> HouseProfile::check() const {
  // Any coordinate, year, size or count out of its inclusive range gives `OutOfRange` before text
  // lengths are tested; absent values pass, so a built year of 1949 fails while no built year
  // passes.
  if (outside_real(lat, -90, 90) || outside_real(lon, -180, 180) || outside(built_year, 1950, 2100) ||
      outside(floors, 1, 20) || outside_real(area_m2, 1, 10000) || outside(entrances, 0, 50) ||
      outside(residential_m, 0, 100000)) {
    return Fault::OutOfRange;
  }
  if (auto f = short_ok(province)) return f;
  if (auto f = short_ok(entrance_dir)) return f;
  return note_ok(note);
}

std::optional<HouseProfile> HouseProfile::from_json(const json::Json& j) {
  return fields::read_json<HouseProfile>(j, [](Fields& f) {
    HouseProfile p;
    // Every field is optional; absent numbers stay empty and absent texts become empty strings.
    p.lat = f.opt_real("lat");
    p.lon = f.opt_real("lon");
    p.province = f.given_or("province", Fields::as_text, std::string());
    p.built_year = f.optional("built_year", kI32);
    p.floors = f.optional("floors", kI32);
    p.area_m2 = f.opt_real("area_m2");
    p.entrances = f.optional("entrances", kI32);
    p.entrance_dir = f.given_or("entrance_dir", Fields::as_text, std::string());
    p.residential_m = f.optional("residential_m", kI32);
    p.loudspeaker_ok = f.opt_flag("loudspeaker_ok");
    p.note = f.given_or("note", Fields::as_text, std::string());
    return p;
  });
}

HALMO_RECORD_TEXT_FORMS(HouseProfile)

json::Json HouseProfile::to_json_value() const {
  fields::Writer w;
  // Absent numeric and flag fields are left out of the output, while `province`, `entrance_dir`
  // and `note` are always present.
  w.add_opt("lat", lat);
  w.add_opt("lon", lon);
  w.add("province", json::Json(province));
  w.add_opt("built_year", built_year);
  w.add_opt("floors", floors);
  w.add_opt("area_m2", area_m2);
  w.add_opt("entrances", entrances);
  w.add("entrance_dir", json::Json(entrance_dir));
  w.add_opt("residential_m", residential_m);
  w.add_opt("loudspeaker_ok", loudspeaker_ok);
  w.add("note", json::Json(note));
  return w.done();
}

std::optional<HouseProfileView> HouseProfileView::from_json(const json::Json& j) {
  return fields::read_json<HouseProfileView>(j, [](Fields& f) {
    HouseProfileView v;
    // The nested profile is required and read with its own reader; its `check()` is not run here.
    v.profile = f.required("profile", fields::read<HouseProfile>);
    v.updated_at = f.opt_i64("updated_at");
    v.updated_by = f.opt_text("updated_by");
    return v;
  });
}

HALMO_RECORD_TEXT_FORMS(HouseProfileView)

json::Json HouseProfileView::to_json_value() const {
  fields::Writer w;
  w.add("profile", profile.to_json_value());
  w.add_opt("updated_at", updated_at);
  w.add_opt("updated_by", updated_by);
  return w.done();
}

// ---- Baselines ----

std::optional<Baseline> Baseline::from_json(const json::Json& j) {
  return fields::read_json<Baseline>(j, [](Fields& f) {
    Baseline b;
    // `line`, `vol`, `ma` and `at` are required; only `by` may be absent.
    b.line = f.text("line");
    b.vol = f.real("vol");
    b.ma = f.real("ma");
    b.at = f.i64("at");
    b.by = f.opt_text("by");
    return b;
  });
}

HALMO_RECORD_TEXT_FORMS(Baseline)

json::Json Baseline::to_json_value() const {
  fields::Writer w;
  w.add("line", json::Json(line)).add("vol", json::Json(vol)).add("ma", json::Json(ma)).add("at", json::Json(at));
  w.add_opt("by", by);
  return w.done();
}

std::optional<Baselines> Baselines::from_json(const json::Json& j) {
  return fields::read_json<Baselines>(j, [](Fields& f) {
    // A missing `lines` key gives an empty list.
    Baselines b{f.given_or("lines", Fields::as_list(fields::read<Baseline>), std::vector<Baseline>())};
    return b;
  });
}

HALMO_RECORD_TEXT_FORMS(Baselines)

json::Json Baselines::to_json_value() const { return fields::Writer().add("lines", fields::list_value(lines)).done(); }

}  // namespace halmo_proto::nhatky
