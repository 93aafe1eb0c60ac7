// The house journal: the server's windows merged and paged back, the day view
// and its texts, the export workbook; the forms for the records entered by
// hand and the house profile.
#pragma once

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

// The heading of the local day holding `day`: "Hôm nay", "Hôm qua", else the
// weekday and the date, "Thứ Năm, 01/01/1970" (days after today too). The
// notification list heads its days with it.
std::string day_label(std::int64_t day, std::int64_t now, std::int32_t tz);

// "dd/mm/yyyy", the year as it is.
std::string date(std::int64_t t, std::int32_t tz);

// ---- Writing to it: the harvest and intervention forms, the house profile.

}  // namespace halmo_client::nhatky
