// The farm journal of a swiftlet house: harvests and work done by hand as
// the page enters them, the device control events and configuration changes
// the server logs, the house's profile and the amplifier speaker-current
// baselines. The checks are the ones the page runs before sending and the
// server runs again on receipt; both answer with the same fault words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halmo_proto/json.hpp"

namespace halmo_proto::nhatky {

// Why a journal entry was refused.
enum class Fault : std::uint8_t {
  OutOfRange,  // "ngoai_khoang": a number outside its range
  TooLong,     // "dai_qua": a text too long
  BadKind,     // "loai_la": an intervention kind outside the list
  BadTime,     // "thoi_gian": a time or day missing or out of order
  Missing,     // "thieu": a harvest with neither nests nor grams
};
std::string_view fault_word(Fault fault);

// Texts are limited in characters, not bytes.
inline constexpr std::size_t kMaxShortChars = 60;
inline constexpr std::size_t kMaxNoteChars = 500;
// TooLong beyond 60 characters.
std::optional<Fault> short_ok(std::string_view text);
// TooLong beyond 500 characters.
std::optional<Fault> note_ok(std::string_view text);

// The Vietnamese name of an intervention kind ("doi_bai" is "Đổi bài phát");
// a word outside the eleven kinds is its own label.
std::string intervention_label(std::string_view kind);
bool is_intervention_kind(std::string_view kind);

// Work done by hand, as the page sends it.
struct InterventionReq {
  std::int64_t start = 0;
  std::optional<std::int64_t> end;
  std::string kind;    // one of the eleven kind words
  std::string area;    // the zone or floor
  std::string reason;
  std::string note;

  // A start of at least 1 and an end not before it (BadTime); a known kind
  // (BadKind); area up to 60, reason and note up to 500 characters (TooLong).
  std::optional<Fault> check() const;

  // "start" and "kind" required; "end" absent (or null) for none; the texts
  // empty when absent, refused when null.
  static std::optional<InterventionReq> from_json(const json::Json& j);
  static std::optional<InterventionReq> parse(std::string_view text);
  // start, end (when present), kind, area, reason, note.
  json::Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const InterventionReq&, const InterventionReq&) = default;
};

// A stored intervention: who entered it and when, and the request's keys.
struct Intervention : InterventionReq {
  std::int64_t id = 0;
  std::int64_t created = 0;
  std::optional<std::string> by;

  static std::optional<Intervention> from_json(const json::Json& j);
  static std::optional<Intervention> parse(std::string_view text);
  // id, created, by (when present), then the request's keys.
  json::Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const Intervention&, const Intervention&) = default;
};

inline constexpr std::int32_t kMaxNests = 1000000;
inline constexpr std::int32_t kMaxGrams = 100000000;

// A harvest, as the page sends it.
struct HarvestReq {
  std::int64_t day = 0;  // the day harvested
  std::string floor;
  std::optional<std::int32_t> nests;
  std::optional<std::int32_t> grams;
  std::string note;

  // A day of at least 1 (BadTime); nests or grams given (Missing); nests 0
  // to 1,000,000 and grams 0 to 100,000,000 (OutOfRange); floor up to 60 and
  // note up to 500 characters (TooLong).
  std::optional<Fault> check() const;

  // "day" required; the numbers absent (or null) for none; texts empty when
  // absent, refused when null.
  static std::optional<HarvestReq> from_json(const json::Json& j);
  static std::optional<HarvestReq> parse(std::string_view text);
  // day, floor, nests and grams (when present), note.
  json::Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const HarvestReq&, const HarvestReq&) = default;
};

struct Harvest : HarvestReq {
  std::int64_t id = 0;
  std::int64_t created = 0;
  std::optional<std::string> by;

  static std::optional<Harvest> from_json(const json::Json& j);
  static std::optional<Harvest> parse(std::string_view text);
  // id, created, by (when present), then the request's keys.
  json::Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const Harvest&, const Harvest&) = default;
};

// A logged change of a device point.
struct ControlEvent {
  std::int64_t ts = 0;
  std::int64_t device = 0;  // the server's device id
  std::string uid;          // the device's uid
  std::string point;
  std::optional<std::string> old_value;  // "old"
  std::string new_value;                 // "new"
  std::string source;  // "luat" (a rule), "app", or another word
  std::optional<std::string> by;

  static std::optional<ControlEvent> from_json(const json::Json& j);
  static std::optional<ControlEvent> parse(std::string_view text);
  // ts, device, uid, point, old (when present), new, source, by (when present).
  json::Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const ControlEvent&, const ControlEvent&) = default;
};

// One saved configuration of a device (a schedule, thresholds, a rule run).
struct ConfigVersion {
  std::int64_t ts = 0;
  std::int64_t device = 0;  // the server's device id
  std::string uid;
  std::string what;
  json::Json body;  // any JSON value, null included, but present
  std::optional<std::string> by;

  static std::optional<ConfigVersion> from_json(const json::Json& j);
  static std::optional<ConfigVersion> parse(std::string_view text);
  // ts, device, uid, what, body, by (when present).
  json::Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const ConfigVersion&, const ConfigVersion&) = default;
};

// One window of the journal; `truncated` when the server cut a list.
struct Journal {
  bool truncated = false;
  std::vector<ControlEvent> events;
  std::vector<ConfigVersion> configs;
  std::vector<Intervention> interventions;
  std::vector<Harvest> harvests;

  // Each key false or empty when absent; null refuses.
  static std::optional<Journal> from_json(const json::Json& j);
  static std::optional<Journal> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const Journal&, const Journal&) = default;
};

struct HouseProfile {
  std::optional<double> lat;
  std::optional<double> lon;
  std::string province;
  std::optional<std::int32_t> built_year;
  std::optional<std::int32_t> floors;
  std::optional<double> area_m2;
  std::optional<std::int32_t> entrances;
  std::string entrance_dir;
  std::optional<std::int32_t> residential_m;  // metres to the nearest homes
  std::optional<bool> loudspeaker_ok;
  std::string note;

  // Absent numbers pass. OutOfRange: lat beyond ±90, lon beyond ±180 (either
  // not finite), built_year outside 1950 to 2100, floors outside 1 to 20,
  // area_m2 outside 1 to 10,000 or not finite, entrances outside 0 to 50,
  // residential_m outside 0 to 100,000. Then TooLong: province and
  // entrance_dir beyond 60 characters, note beyond 500.
  std::optional<Fault> check() const;

  // Every key optional; numbers and the flag absent (or null) for none,
  // texts empty when absent and refused when null.
  static std::optional<HouseProfile> from_json(const json::Json& j);
  static std::optional<HouseProfile> parse(std::string_view text);
  // lat, lon, province, built_year, floors, area_m2, entrances, entrance_dir,
  // residential_m, loudspeaker_ok, note; absent numbers and flag left out.
  json::Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const HouseProfile&, const HouseProfile&) = default;
};

struct HouseProfileView {
  HouseProfile profile;
  std::optional<std::int64_t> updated_at;
  std::optional<std::string> updated_by;

  static std::optional<HouseProfileView> from_json(const json::Json& j);
  static std::optional<HouseProfileView> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const HouseProfileView&, const HouseProfileView&) = default;
};

// The recorded reference current of one amplifier speaker line.
struct Baseline {
  std::string line;  // "1l", "1r", "2l", "2r"
  double vol = 0;    // volume, percent
  double ma = 0;     // current, milliamperes
  std::int64_t at = 0;
  std::optional<std::string> by;

  static std::optional<Baseline> from_json(const json::Json& j);
  static std::optional<Baseline> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const Baseline&, const Baseline&) = default;
};

struct Baselines {
  std::vector<Baseline> lines;

  // "lines" empty when absent; null refuses.
  static std::optional<Baselines> from_json(const json::Json& j);
  static std::optional<Baselines> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const Baselines&, const Baselines&) = default;
};

}  // namespace halmo_proto::nhatky
