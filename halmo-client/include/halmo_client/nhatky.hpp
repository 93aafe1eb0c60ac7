// The house journal: the server's windows merged and paged back, the day view
// and its texts, the export workbook; the forms for the records entered by
// hand and the house profile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "halmo_client/xlsx.hpp"
#include "halmo_proto/auto.hpp"
#include "halmo_proto/nhatky.hpp"
#include "halmo_proto/result.hpp"

namespace halmo_client::nhatky {

// ---- Reading the journal: merging, paging, the day view, the export.

// A record entered by hand, which the user may delete: an intervention or a
// harvest, by its server id.
struct Manual {
  struct Intervention {
    std::int64_t id = 0;
    friend bool operator==(const Intervention&, const Intervention&) = default;
  };
  struct Harvest {
    std::int64_t id = 0;
    friend bool operator==(const Harvest&, const Harvest&) = default;
  };
  std::variant<Intervention, Harvest> what;
  friend bool operator==(const Manual&, const Manual&) = default;
};

// The server cuts a list of a window at this many records, its newest kept.
inline constexpr std::size_t kCutAt = 2000;

// Appends the page's records that the journal does not hold yet, then puts
// each list back in its order, newest first: events and configurations by
// time, interventions by start and harvests by day, the larger id first on
// a tie; the sorts are stable, so held records stay ahead of equal newcomers.
// A record counts as held by its identity (`event_key`, `config_key`, the id
// of the other two); two equal records of one page both stay. The journal's
// `truncated` is left as it is.
void merge(halmo_proto::nhatky::Journal& journal, halmo_proto::nhatky::Journal page);

// Drops every intervention or harvest with that id; nothing else moves.
void remove(halmo_proto::nhatky::Journal& journal, const Manual& what);

// The upper bound of the next older page of the window [from, to] that gave
// `journal`: one second past the newest of the oldest times of the lists the
// server cut (those of `kCutAt` records or more), not below `from`. `from`
// means nothing older is left to fetch: the window was not truncated, or no
// list shows the cut, or the bound would not lie below `to`. The next window
// takes that second again; `merge` drops what is held already.
std::int64_t older_to(const halmo_proto::nhatky::Journal& journal, std::int64_t from, std::int64_t to);

// True when the server cut the window but `older_to` cannot go on past it:
// no list shows where it cut, or the cut lists' newest second is not older
// than `to` (a list full of records in one second). The journal then lacks
// records of the window that no further page will bring, and must not be
// taken as complete.
bool older_stuck(const halmo_proto::nhatky::Journal& journal, std::int64_t from, std::int64_t to);

// "e:{ts}:{uid}:{point}:{old}:{new}"; U+0001 stands for an absent old value,
// so it differs from an empty one.
std::string event_key(const halmo_proto::nhatky::ControlEvent& event);
// "c:{ts}:{uid}:{what}"; for "luat" (a rule's run, one per body)
// ":{body}" follows, the body as compact JSON with its keys sorted.
std::string config_key(const halmo_proto::nhatky::ConfigVersion& config);

// The local midnight of the day holding t; the offset is held to ±1440 minutes.
std::int64_t day_start(std::int64_t t, std::int32_t tz);

// Days from 1970-01-01 to a proleptic Gregorian date; nothing for a month
// outside 1..12 or a day outside its month.
std::optional<std::int64_t> days_of(std::int64_t year, std::int64_t month, std::int64_t day);

// ---- The day view and its texts. Offsets are held to ±1440 minutes.

// One line of the day view.
struct Row {
  std::optional<Manual> manual;  // the hand-entered record, which may be deleted
  std::string key;               // event or config key, "i:{id}", "h:{id}"
  std::string text;
  std::string sub;                   // may be empty
  std::optional<std::string> clock;  // absent for harvests, filed by day
  std::int64_t ts = 0;               // the time the row is filed under
  friend bool operator==(const Row&, const Row&) = default;
};

// One local day of the view, its rows newest first.
struct DayGroup {
  std::string label;  // `day_label` of `day`
  std::vector<Row> rows;
  std::int64_t day = 0;  // the local midnight
  friend bool operator==(const DayGroup&, const DayGroup&) = default;
};

// The journal by local day, newest day first; rows of one second keep the
// order events, configurations, interventions, harvests. No records, no days.
std::vector<DayGroup> days(const halmo_proto::nhatky::Journal& journal, std::int64_t now, std::int32_t tz);

// The heading of the local day holding `day`: "Hôm nay", "Hôm qua", else the
// weekday and the date, "Thứ Năm, 01/01/1970" (days after today too). The
// notification list heads its days with it.
std::string day_label(std::int64_t day, std::int64_t now, std::int32_t tz);

// "dd/mm/yyyy", the year as it is.
std::string date(std::int64_t t, std::int32_t tz);

// "hh:mm" of the local time.
std::string clock(std::int64_t t, std::int32_t tz);
// `date` and `clock`, "05/03/2025 07:05".
std::string date_time(std::int64_t t, std::int32_t tz);
// "Từ {date} tới nay".
std::string span_text(std::int64_t t, std::int32_t tz);

// The texts that are present and not empty (they are not trimmed), in this
// order, joined by " · "; none gives the empty text.
std::string join(std::optional<std::string_view> a, std::optional<std::string_view> b);

// A control event's main line: amplifier channels ("Kênh 1 âm lượng 80 %"),
// the switch and relay outputs ("Relay 3 tắt") in words, any other point as
// "{point} {old} → {new}". Its second line: the device and who or what
// switched it.
std::string event_text(const halmo_proto::nhatky::ControlEvent& event);
std::string event_sub(const halmo_proto::nhatky::ControlEvent& event);

// The run-log entry a "luat" configuration carries; nothing for another
// kind or a body that does not read.
std::optional<halmo_proto::auto_::RuleLog> rule_log(const halmo_proto::nhatky::ConfigVersion& config);
// A rule's run in its run-log words; otherwise "Đổi lịch phát", "Đổi ngưỡng
// dòng" or "Đổi cấu hình", and the device and who changed it.
std::string config_text(const halmo_proto::nhatky::ConfigVersion& config);
std::string config_sub(const halmo_proto::nhatky::ConfigVersion& config);

// The kind's name and the area; the reason, the note and who entered it.
std::string intervention_text(const halmo_proto::nhatky::Intervention& intervention);
std::string intervention_sub(const halmo_proto::nhatky::Intervention& intervention);

// "Thu hoạch 12 tổ, 1,5 kg · Tầng 2"; the note and who entered it.
std::string harvest_text(const halmo_proto::nhatky::Harvest& harvest);
std::string harvest_sub(const halmo_proto::nhatky::Harvest& harvest);

// Grams as kilograms with up to three decimals and a comma: "1,5 kg",
// "-0,25 kg" (a plain hyphen).
std::string kg_text(std::int32_t grams);
// A stored volume as a whole percent, "75 %" (U+202F); "—" when not finite;
// a text that is no number as it is.
std::string pct(std::string_view value);
// A sound file's name; the empty one is the test sound, "âm thử".
std::string file(std::string_view value);
// "true"/"1" on, "false"/"0" off (trimmed, exactly so); nothing otherwise.
std::optional<bool> on_off(std::string_view value);

// "{current} ở {volume} · {date}": the amplifier's speaker-current baseline.
std::string baseline_text(const halmo_proto::nhatky::Baseline& baseline, std::int32_t tz);
// "Lưu lần cuối {date_time} bởi {who}"; nothing before the first save.
std::optional<std::string> saved_text(const halmo_proto::nhatky::HouseProfileView& view, std::int32_t tz);

// Why the server refused a record, by its fault word; any other word gives
// the generic refusal.
std::string check_text(std::string_view code);
// A failed journal request (the page, the export, the forms, the house
// profile, the baseline card): the texts of the codes it knows, else the
// generic failure, which blames the server from status 500 on.
std::string error_text(std::uint16_t status, std::string_view code, std::string_view message);

// ---- The export: the journal of a date range as a spreadsheet file.

// The journal sheet's rows, oldest first (by Unix time; within one second
// events, configurations, interventions, harvests, each in list order): 10
// cells for an event, 17 for a configuration (its body as sorted compact JSON
// last), 16 for an intervention, 15 for a harvest.
std::vector<std::vector<xlsx::Cell>> export_rows(const halmo_proto::nhatky::Journal& journal, std::int32_t tz);

// The workbook of the range [from, to): the journal sheet "Nhật ký" and the
// information sheet "Thông tin" (house, dates, export time, zone, counts).
// `complete` is false when the journal lacks records of the range, because
// the pages ran out or `older_stuck` said a page could not go on; the sheet
// then says so. A file beyond the ZIP format's limits is refused with the
// journal's generic failure text.
halmo_proto::Result<std::string, std::string> export_book(const halmo_proto::nhatky::Journal& journal,
                                                          std::string_view house, std::int64_t from, std::int64_t to,
                                                          std::int64_t now, bool complete, std::int32_t tz);

// "Nhật ký nhà - {house} - {yyyymmdd}-{yyyymmdd}.xlsx" with the cleaned house
// name (left out with its dash when nothing is left) and the local dates of
// from and of to − 1.
std::string export_name(std::string_view house, std::int64_t from, std::int64_t to, std::int32_t tz);

// The four speaker lines of an amplifier ("Kênh 1, loa trái", ...), each with
// `baseline_text` of its first saved baseline, or "Chưa lưu".
std::vector<std::pair<std::string, std::string>> baseline_rows(const halmo_proto::nhatky::Baselines& baselines,
                                                               std::int32_t tz);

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
