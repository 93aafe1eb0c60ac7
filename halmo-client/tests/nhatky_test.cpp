/*
 * Checks the journal helpers in halmo_client::nhatky through GoogleTest cases: merging a fetched
 * page into the held journal, removing one hand-entered record, finding the bound for the next
 * older page, the identity keys behind deduplication, and the date arithmetic and Vietnamese day
 * labels. Small builders make proto records that differ only in the fields a case needs. Most
 * tests are tables of cases run in one loop. Each case's text or numbers are streamed into the
 * failure message, so a failing row names itself.
 */
#include "halmo_client/nhatky.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "halmo_proto/json.hpp"

namespace {

namespace nhatky = halmo_client::nhatky;
namespace proto = halmo_proto::nhatky;
using nhatky::Manual;

// 2026-03-05 00:00 at UTC+7 (420 minutes), a Thursday.
constexpr std::int64_t kDay = 1772643600;
// Offset in minutes east of UTC, the same offset kDay is built on; it is the tz passed to
// day_label.
constexpr std::int32_t kTz = 420;

// Every event gets device 7, uid "amp-1" and source "app", so event keys differ only in ts, point,
// old value and new value.
proto::ControlEvent event(std::int64_t ts, std::string point, std::optional<std::string> old_value,
                          std::string new_value) {
  proto::ControlEvent e;
  e.ts = ts;
  e.device = 7;
  e.uid = "amp-1";
  e.point = std::move(point);
  e.old_value = std::move(old_value);
  e.new_value = std::move(new_value);
  e.source = "app";
  return e;
}

// The body literal must be valid JSON, since the parse result is dereferenced without a check.
proto::ConfigVersion config(std::int64_t ts, std::string what, std::string_view body) {
  proto::ConfigVersion c;
  c.ts = ts;
  c.device = 7;
  c.uid = "amp-1";
  c.what = std::move(what);
  c.body = *halmo_proto::json::parse(body);
  return c;
}

proto::Intervention intervention(std::int64_t id, std::int64_t start) {
  proto::Intervention i;
  i.id = id;
  i.start = start;
  i.kind = "ve_sinh";
  return i;
}

proto::Harvest harvest(std::int64_t id, std::int64_t day) {
  proto::Harvest h;
  h.id = id;
  h.day = day;
  h.grams = 1500;
  return h;
}

// A list of n records all at time t, for the cut lists of a window.
proto::Journal cut_at(std::int64_t events_oldest, std::int64_t harvests_oldest, std::size_t n) {
  // Lists come out newest first, and the last entry holds the oldest value; e.g. n=3,
  // events_oldest=1000 gives event ts 1002, 1001, 1000. Harvest ids run 0..n-1, so they never
  // repeat.
  proto::Journal j;
  j.truncated = true;
  for (std::size_t i = 0; i < n; ++i) {
    j.events.push_back(event(events_oldest + static_cast<std::int64_t>(n - 1 - i), "do1", std::nullopt, "1"));
    j.harvests.push_back(harvest(static_cast<std::int64_t>(i), harvests_oldest + static_cast<std::int64_t>(n - 1 - i)));
  }
  return j;
}

// Reduces lists to ids or "point@ts" strings, so one EXPECT_EQ checks both membership and order.
std::vector<std::int64_t> ids(const std::vector<proto::Harvest>& list) {
  std::vector<std::int64_t> out;
  for (const auto& h : list) out.push_back(h.id);
  return out;
}
std::vector<std::int64_t> ids(const std::vector<proto::Intervention>& list) {
  std::vector<std::int64_t> out;
  for (const auto& i : list) out.push_back(i.id);
  return out;
}
std::vector<std::string> points(const std::vector<proto::ControlEvent>& list) {
  std::vector<std::string> out;
  for (const auto& e : list) out.push_back(e.point + "@" + std::to_string(e.ts));
  return out;
}

// ---- Merging and paging

TEST(NhatkyMerge, APageMergedTwiceIsMergedOnce) {
  proto::Journal held;
  held.truncated = true;
  held.events = {event(kDay + 50, "do1", "0", "1")};
  held.harvests = {harvest(1, kDay)};

  proto::Journal page;
  page.events = {event(kDay + 10, "do2", std::nullopt, "1"), event(kDay + 90, "do1", "1", "0")};
  page.configs = {config(kDay + 20, "lich", R"({"b":1,"a":[2]})"), config(kDay + 20, "luat", R"({"rule":3})")};
  page.interventions = {intervention(4, kDay + 30)};
  page.harvests = {harvest(2, kDay - 86400)};

  // Merging the same page again must add nothing. The page's kDay-86400 harvest is older than the
  // held one, so it lands after it.
  nhatky::merge(held, page);
  const proto::Journal once = held;
  nhatky::merge(held, page);
  EXPECT_EQ(held, once);
  EXPECT_TRUE(held.truncated);  // the held flag stays, the page's is dropped
  EXPECT_EQ(points(held.events), (std::vector<std::string>{"do1@" + std::to_string(kDay + 90),
                                                          "do1@" + std::to_string(kDay + 50),
                                                          "do2@" + std::to_string(kDay + 10)}));
  EXPECT_EQ(held.configs.size(), 2u);
  EXPECT_EQ(ids(held.harvests), (std::vector<std::int64_t>{1, 2}));
}

TEST(NhatkyMerge, WhatCountsAsTheSameRecord) {
  struct Case {
    const char* what;
    proto::Journal held;
    proto::Journal page;
    std::size_t events, configs, interventions, harvests;
  };
  const auto with_events = [](std::vector<proto::ControlEvent> list) {
    proto::Journal j;
    j.events = std::move(list);
    return j;
  };
  const auto with_configs = [](std::vector<proto::ConfigVersion> list) {
    proto::Journal j;
    j.configs = std::move(list);
    return j;
  };
  proto::Journal one_harvest;
  one_harvest.harvests = {harvest(9, kDay)};
  proto::Journal same_id_harvest;
  same_id_harvest.harvests = {harvest(9, kDay + 86400)};  // edited on the server: the id decides
  proto::Journal one_intervention;
  one_intervention.interventions = {intervention(9, kDay)};

  // Dedup runs only between held and page records. lich configs count as one per second whatever
  // the body. luat configs compare the body with its keys sorted, and harvests compare by id
  // alone.
  const Case cases[] = {
      {"held event dropped from the page", with_events({event(kDay, "do1", "0", "1")}),
       with_events({event(kDay, "do1", "0", "1")}), 1, 0, 0, 0},
      {"two equal events of one page both stay", {}, with_events({event(kDay, "do1", "0", "1"), event(kDay, "do1", "0", "1")}),
       2, 0, 0, 0},
      {"absent and empty old value differ", with_events({event(kDay, "do1", std::nullopt, "1")}),
       with_events({event(kDay, "do1", "", "1")}), 2, 0, 0, 0},
      {"lich: one per second whatever the body", with_configs({config(kDay, "lich", R"({"a":1})")}),
       with_configs({config(kDay, "lich", R"({"a":2})")}), 0, 1, 0, 0},
      {"luat: one per body", with_configs({config(kDay, "luat", R"({"a":1})")}),
       with_configs({config(kDay, "luat", R"({"a":2})")}), 0, 2, 0, 0},
      {"luat: the same body in another key order", with_configs({config(kDay, "luat", R"({"a":1,"b":{"d":1,"c":2}})")}),
       with_configs({config(kDay, "luat", R"({"b":{"c":2,"d":1},"a":1})")}), 0, 1, 0, 0},
      {"harvest by id", one_harvest, same_id_harvest, 0, 0, 0, 1},
      {"an intervention and a harvest never collide", one_harvest, one_intervention, 0, 0, 1, 1},
  };
  // Each case merges into a copy, so no case leaks into the next.
  for (const Case& c : cases) {
    proto::Journal j = c.held;
    nhatky::merge(j, c.page);
    EXPECT_EQ(j.events.size(), c.events) << c.what;
    EXPECT_EQ(j.configs.size(), c.configs) << c.what;
    EXPECT_EQ(j.interventions.size(), c.interventions) << c.what;
    EXPECT_EQ(j.harvests.size(), c.harvests) << c.what;
  }
}

TEST(NhatkyMerge, ListsComeBackNewestFirstWithTheirTies) {
  proto::Journal held;
  held.events = {event(kDay + 5, "held-a", std::nullopt, "1"), event(kDay + 5, "held-b", std::nullopt, "1")};
  held.interventions = {intervention(3, kDay), intervention(8, kDay + 60)};
  held.harvests = {harvest(2, kDay)};
  proto::Journal page;
  page.events = {event(kDay + 5, "page-a", std::nullopt, "1"), event(kDay + 9, "page-b", std::nullopt, "1"),
                 event(kDay + 5, "page-c", std::nullopt, "1")};
  page.interventions = {intervention(5, kDay), intervention(1, kDay + 60)};
  page.harvests = {harvest(7, kDay), harvest(1, kDay), harvest(4, kDay + 86400)};
  // Events tied at kDay+5 keep held order, then page order (held-a, held-b, page-a, page-c).
  nhatky::merge(held, std::move(page));

  const std::string at5 = "@" + std::to_string(kDay + 5);
  EXPECT_EQ(points(held.events), (std::vector<std::string>{"page-b@" + std::to_string(kDay + 9), "held-a" + at5,
                                                          "held-b" + at5, "page-a" + at5, "page-c" + at5}));
  // Interventions and harvests sort newest first, and ties go to the larger id. At kDay+60 that
  // puts 8 before 1, and at kDay it puts 5 before 3. Harvests at kDay come out 7, 2, 1, whichever
  // list they came from.
  EXPECT_EQ(ids(held.interventions), (std::vector<std::int64_t>{8, 1, 5, 3}));
  EXPECT_EQ(ids(held.harvests), (std::vector<std::int64_t>{4, 7, 2, 1}));
}

TEST(NhatkyMerge, RemoveDropsOnlyTheNamedHandEntry) {
  proto::Journal j;
  j.events = {event(kDay, "do1", std::nullopt, "1")};
  j.interventions = {intervention(5, kDay + 2), intervention(6, kDay + 1), intervention(5, kDay)};
  j.harvests = {harvest(5, kDay), harvest(6, kDay)};

  struct Case {
    Manual what;
    std::vector<std::int64_t> interventions, harvests;
  };
  // Intervention{5} drops both interventions with id 5 and leaves the harvest with id 5. An
  // unknown id removes nothing, and events are never touched.
  const Case cases[] = {
      {Manual{Manual::Intervention{5}}, {6}, {5, 6}},
      {Manual{Manual::Harvest{5}}, {5, 6, 5}, {6}},
      {Manual{Manual::Harvest{99}}, {5, 6, 5}, {5, 6}},
  };
  for (const Case& c : cases) {
    proto::Journal after = j;
    nhatky::remove(after, c.what);
    EXPECT_EQ(ids(after.interventions), c.interventions) << c.what.what.index();
    EXPECT_EQ(ids(after.harvests), c.harvests) << c.what.what.index();
    EXPECT_EQ(after.events, j.events);
  }
}

TEST(NhatkyPaging, OlderBoundFollowsTheNewestCutEdge) {
  const proto::Journal cut = cut_at(1000, 5000, nhatky::kCutAt);
  proto::Journal not_truncated = cut;
  not_truncated.truncated = false;
  const proto::Journal short_lists = cut_at(1000, 5000, nhatky::kCutAt - 1);
  proto::Journal one_second = cut_at(9000, 0, nhatky::kCutAt);  // events all in their window's last second
  one_second.harvests.clear();
  for (auto& e : one_second.events) e.ts = 9000;

  struct Case {
    const char* what;
    const proto::Journal& journal;
    std::int64_t from, to, bound;
    bool stuck;
  };
  // The bound is the newest of the full lists' oldest entries plus one, raised to from if it falls
  // below. For cut, the oldest harvest (5000) beats the oldest event (1000), giving 5001. When
  // that bound is not below to (5001 vs 5001), no progress is possible, so the bound is 0 and the
  // window is stuck.
  const Case cases[] = {
      {"newest edge of two cut lists", cut, 0, 10000, 5001, false},
      {"edge not below to", cut, 0, 5001, 0, true},
      {"edge below from is raised to from", cut, 6000, 10000, 6000, false},
      {"not truncated: nothing older", not_truncated, 0, 10000, 0, false},
      {"truncated, but no list of 2000", short_lists, 0, 10000, 0, true},
      {"2000 events in the window's newest second", one_second, 0, 9001, 0, true},
      {"the same list, a wider window", one_second, 0, 9002, 9001, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nhatky::older_to(c.journal, c.from, c.to), c.bound) << c.what;
    EXPECT_EQ(nhatky::older_stuck(c.journal, c.from, c.to), c.stuck) << c.what;
  }
}

TEST(NhatkyPaging, IdentityKeys) {
  // Keys read as prefix:ts:uid:point:old:new. An absent old value is written as the byte 0x01 and
  // an empty one as nothing, which keeps the two apart.
  EXPECT_EQ(nhatky::event_key(event(-5, "ch1_vol", "70", "80")), "e:-5:amp-1:ch1_vol:70:80");
  EXPECT_EQ(nhatky::event_key(event(5, "do1", std::nullopt, "1")), "e:5:amp-1:do1:\x01:1");
  EXPECT_EQ(nhatky::event_key(event(5, "do1", "", "1")), "e:5:amp-1:do1::1");
  EXPECT_EQ(nhatky::config_key(config(5, "lich", R"({"b":1})")), "c:5:amp-1:lich");
  // luat keys append the body with sorted keys and no whitespace, so key order or spacing cannot
  // split one rule into two records.
  EXPECT_EQ(nhatky::config_key(config(5, "luat", R"({"b":[1, {"z":true,"y":null}], "a":"x y"})")),
            R"(c:5:amp-1:luat:{"a":"x y","b":[1,{"y":null,"z":true}]})");
}

TEST(NhatkyDates, DayStart) {
  const std::int64_t leap_day = 1709139600;  // 2024-02-29 00:00 at UTC+7
  struct Case {
    std::int64_t t;
    std::int32_t tz;
    std::int64_t start;
  };
  // Rounds down, not toward zero: t=-1 at UTC starts at -86400. tz is clamped to ±1440 minutes.
  // For tz 5000, 100+86400=86500 rounds to 86400, and minus 86400 gives 0.
  const Case cases[] = {
      {-1, 0, -86400},
      {0, 0, 0},
      {leap_day, 420, leap_day},
      {leap_day + 86399, 420, leap_day},
      {leap_day - 1, 420, leap_day - 86400},
      {100, 5000, 0},  // held to +1440 minutes
      {100, -5000, 0},  // held to -1440 minutes
  };
  for (const Case& c : cases) EXPECT_EQ(nhatky::day_start(c.t, c.tz), c.start) << c.t << " " << c.tz;
}

TEST(NhatkyDates, DaysOfACalendarDate) {
  struct Case {
    std::int64_t y, m, d;
    std::optional<std::int64_t> days;
  };
  // Counts days from 1970-01-01 in the proleptic Gregorian calendar, with nullopt for invalid
  // dates. Feb 29 exists in 2000 and year -4 but not in 1900 or 2023. 2024-02-29 is 19782, and
  // 19782*86400-25200 equals leap_day.
  const Case cases[] = {
      {1970, 1, 1, 0},          {1969, 12, 31, -1},         {2000, 3, 1, 11017},
      {2024, 2, 29, 19782},     {2000, 2, 29, 11016},       {2023, 2, 29, std::nullopt},
      {1900, 2, 29, std::nullopt}, {2024, 0, 1, std::nullopt}, {2024, 13, 1, std::nullopt},
      {2024, 1, 0, std::nullopt},  {2024, 4, 31, std::nullopt}, {2024, 12, 31, 20088},
      {-4, 2, 29, -720930},
  };
  for (const Case& c : cases) EXPECT_EQ(nhatky::days_of(c.y, c.m, c.d), c.days) << c.y << "-" << c.m << "-" << c.d;
}

}  // namespace

namespace {

// ---- The day view and its texts

TEST(NhatkyDayView, DayLabel) {
  const std::int64_t now = kDay + 3600 * 10;  // Thursday 05/03/2026, 10:00 at UTC+7
  struct Case {
    std::int64_t day, now;
    std::int32_t tz;
    const char* label;
  };
  // Only the local day of now and the day before get the short words. The next day and older days
  // get a weekday and dd/mm/yyyy. With tz 0, kDay-1 falls on the 4th while now falls on the 5th.
  const Case cases[] = {
      {0, 86400 * 400, 0, "Thứ Năm, 01/01/1970"},
      {kDay, now, kTz, "Hôm nay"},
      {kDay + 86399, now, kTz, "Hôm nay"},
      {kDay - 1, now, kTz, "Hôm qua"},
      {kDay - 86400, now, kTz, "Hôm qua"},
      {kDay - 86401, now, kTz, "Thứ Ba, 03/03/2026"},
      {kDay - 86400 * 4, now, kTz, "Chủ nhật, 01/03/2026"},
      {kDay - 86400 * 5, now, kTz, "Thứ Bảy, 28/02/2026"},
      {kDay + 86400, now, kTz, "Thứ Sáu, 06/03/2026"},  // tomorrow is no "today"
      {kDay - 1, now, 0, "Hôm qua"},  // the 4th at UTC, now the 5th
      {kDay, now, 5000, "Hôm qua"},  // held to +1440: the 5th, now the 6th
      {-86400 * 3, 0, 0, "Thứ Hai, 29/12/1969"},
  };
  for (const Case& c : cases) EXPECT_EQ(nhatky::day_label(c.day, c.now, c.tz), c.label) << c.day << " " << c.tz;
}

}  // namespace
