// The house journal: the server's windows merged and paged back, the day view
// and its texts, the export workbook; the forms for the records entered by
// hand and the house profile.
#pragma once

#include "halmo_proto/nhatky.hpp"

namespace halmo_client::nhatky {

// ---- Reading the journal: merging, paging, the day view, the export.

// ---- Writing to it: the harvest and intervention forms, the house profile.

// The input boxes speak the value formats of the browser's date and
// date-time-local inputs: "2025-03-05" and "2025-03-05T07:05" (seconds
// optional). Times are Unix seconds; `tz` is the user's offset in minutes
// east of UTC, held to -1440..1440 before use.

// The local midnight of a date text: year, month and day, each one or more
// ASCII digits (no sign, no blank inside), joined by "-"; blanks around it are
// trimmed. Nothing for an impossible date (2023-02-29, month 13, day 0) or one
// whose second lies beyond the signed 64-bit range.
std::optional<std::int64_t> parse_date(std::string_view text, std::int32_t tz);

// A date text, "T", hours and minutes, and optionally seconds, joined by ":";
// a fraction of the seconds is ignored (07:05:30.250 is 07:05:30). Nothing
// without the "T", for hours above 23, minutes or seconds above 59.
std::optional<std::int64_t> parse_datetime(std::string_view text, std::int32_t tz);

// A run of ASCII digits that fits a signed 64-bit integer; nothing else.
std::optional<std::int64_t> num(std::string_view text);

// What the user typed into a whole-number box.
struct TypedInt {
  enum class Kind : std::uint8_t { Empty, Number, Refused };
  Kind kind = Kind::Empty;
  std::int32_t value = 0;  // when kind is Number

  static TypedInt empty() { return {Kind::Empty, 0}; }
  static TypedInt number(std::int32_t n) { return {Kind::Number, n}; }
  static TypedInt refused() { return {Kind::Refused, 0}; }
  friend bool operator==(const TypedInt&, const TypedInt&) = default;
};

// Trimmed, then every space, ".", no-break space and narrow no-break space
// dropped as a thousands separator ("1.000" and "1 000" are 1000, so "1.5"
// is 15). Nothing left is Empty; an optional "+" or "-" and ASCII digits
// within the signed 32-bit range are a Number; anything else is Refused.
TypedInt read_int(std::string_view text);

// The texts that fill the boxes again. `int_input`: the decimal digits, "-"
// before a negative value, empty when absent. `real_input`: the shortest
// digits that read back as the same double, never an exponent, with a decimal
// comma; empty when absent or not finite.
std::string int_input(std::optional<std::int32_t> value);
std::string real_input(std::optional<double> value);

// The local date of `t` as "YYYY-MM-DD" (the year with at least four digits),
// and the local date and time as "YYYY-MM-DDTHH:MM" (no seconds).
std::string date_input(std::int64_t t, std::int32_t tz);
std::string datetime_input(std::int64_t t, std::int32_t tz);

// A harvest as the user fills it in: every box holds the text as typed.
struct HarvestForm {
  std::string day;    // a date text
  std::string floor;  // the floor or area
  std::string nests;  // a whole number
  std::string kg;     // kilograms, with a decimal comma or point
  std::string note;

  // Today's local date, every other box empty.
  static HarvestForm make(std::int64_t now, std::int32_t tz);

  // The request to send, or the one sentence that says what to correct, for
  // the first of: no date, a day after today, nests not a whole number, a
  // weight that is not a number or lies outside 0 to 100 000 kg, nests
  // outside 0 to 1 000 000, floor beyond 60 or note beyond 500 characters
  // (trimmed), then the request's own check. The weight becomes grams,
  // rounded halves away from zero; an empty box sends nothing.
  halmo_proto::Result<halmo_proto::nhatky::HarvestReq, std::string> to_req(std::int64_t now,
                                                                          std::int32_t tz) const;

  friend bool operator==(const HarvestForm&, const HarvestForm&) = default;
};

// A piece of work done in the house, as the user fills it in.
struct InterventionForm {
  std::string kind;   // the kind's word, chosen from the list
  std::string start;  // a date-time text
  std::string area;
  std::string reason;
  std::string note;

  // "doi_bai" starting at the current local minute, every other box empty.
  static InterventionForm make(std::int64_t now, std::int32_t tz);

  // The request to send (never with an end), or the sentence for the first
  // of: no start, a start more than an hour after `now`, area beyond 60,
  // reason or note beyond 500 characters (trimmed), then the request's own
  // check (an unknown kind among them).
  halmo_proto::Result<halmo_proto::nhatky::InterventionReq, std::string> to_req(std::int64_t now,
                                                                               std::int32_t tz) const;

  friend bool operator==(const InterventionForm&, const InterventionForm&) = default;
};

// Which field of the house profile a refusal belongs to, so the page can put
// the sentence next to it: 0 province, 1 lat, 2 lon, 3 built_year, 4 floors,
// 5 area_m2, 6 entrances, 7 entrance_dir, 8 residential_m, 9 note.
struct ProfileError {
  std::uint8_t field = 0;
  std::string message;
  friend bool operator==(const ProfileError&, const ProfileError&) = default;
};

// The loudspeaker choice of the profile form.
inline constexpr std::uint8_t kLoudspeakerNo = 0;
inline constexpr std::uint8_t kLoudspeakerYes = 1;
inline constexpr std::uint8_t kLoudspeakerUnstated = 2;

// The house profile as the user edits it: one box of text per field.
struct ProfileForm {
  std::string province;
  std::string lat;
  std::string lon;
  std::string built_year;
  std::string floors;
  std::string area_m2;
  std::string entrances;
  std::string entrance_dir;
  std::string residential_m;
  std::string note;
  std::uint8_t loudspeaker_ok = kLoudspeakerUnstated;

  // The boxes that show a profile: numbers as `real_input` and `int_input`
  // write them, texts as they are.
  static ProfileForm from_profile(const halmo_proto::nhatky::HouseProfile& profile);

  // The profile, or one refusal for the first wrong field: every box is read
  // first (a blank box gives no value; texts are trimmed), so a number that
  // does not read is told before any value out of range; then each field's
  // range in field order. A choice other than no or yes is not stated.
  halmo_proto::Result<halmo_proto::nhatky::HouseProfile, ProfileError> to_profile() const;

  friend bool operator==(const ProfileForm&, const ProfileForm&) = default;
};

// The profile's ten display lines, label then text, "Chưa nhập" for what is
// missing or blank ("Chưa rõ" for an unstated loudspeaker choice).
std::vector<std::pair<std::string, std::string>> profile_rows(const halmo_proto::nhatky::HouseProfile& profile);

}  // namespace halmo_client::nhatky
