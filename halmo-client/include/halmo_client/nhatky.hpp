// The house journal: the server's windows merged and paged back, the day view
// and its texts, the export workbook; the forms for the records entered by
// hand and the house profile.
#pragma once

#include "halmo_client/xlsx.hpp"
#include "halmo_proto/auto.hpp"
#include "halmo_proto/nhatky.hpp"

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

}  // namespace halmo_client::nhatky
