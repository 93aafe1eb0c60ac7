#include "halmo_client/nhatky.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "halmo_proto/json.hpp"

namespace {

namespace nhatky = halmo_client::nhatky;
namespace proto = halmo_proto::nhatky;
using nhatky::Manual;

// 2026-03-05 00:00 at UTC+7 (420 minutes), a Thursday.
constexpr std::int64_t kDay = 1772643600;
constexpr std::int32_t kTz = 420;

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
  i.kind = "don_van";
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
  proto::Journal j;
  j.truncated = true;
  for (std::size_t i = 0; i < n; ++i) {
    j.events.push_back(event(events_oldest + static_cast<std::int64_t>(n - 1 - i), "do1", std::nullopt, "1"));
    j.harvests.push_back(harvest(static_cast<std::int64_t>(i), harvests_oldest + static_cast<std::int64_t>(n - 1 - i)));
  }
  return j;
}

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
  nhatky::merge(held, std::move(page));

  const std::string at5 = "@" + std::to_string(kDay + 5);
  EXPECT_EQ(points(held.events), (std::vector<std::string>{"page-b@" + std::to_string(kDay + 9), "held-a" + at5,
                                                          "held-b" + at5, "page-a" + at5, "page-c" + at5}));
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
  EXPECT_EQ(nhatky::event_key(event(-5, "ch1_vol", "70", "80")), "e:-5:amp-1:ch1_vol:70:80");
  EXPECT_EQ(nhatky::event_key(event(5, "do1", std::nullopt, "1")), "e:5:amp-1:do1:\x01:1");
  EXPECT_EQ(nhatky::event_key(event(5, "do1", "", "1")), "e:5:amp-1:do1::1");
  EXPECT_EQ(nhatky::config_key(config(5, "lich", R"({"b":1})")), "c:5:amp-1:lich");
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

namespace {

#define NNBSP "\u202F"

proto::ControlEvent sourced(proto::ControlEvent e, std::string source, std::optional<std::string> by) {
  e.source = std::move(source);
  e.by = std::move(by);
  return e;
}

TEST(NhatkyDayView, RowsGroupedByLocalDayNewestFirst) {
  EXPECT_TRUE(nhatky::days(proto::Journal{}, kDay, kTz).empty());

  proto::Journal j;
  j.events = {event(kDay - 1, "do1", std::nullopt, "1"), event(kDay, "relay", "0", "1")};
  proto::ConfigVersion c = config(kDay + 3600, "lich", "{}");
  c.by = "An";
  j.configs = {c};
  proto::Intervention i = intervention(4, kDay + 60);
  i.area = " Tầng 2 ";
  j.interventions = {i};
  j.harvests = {harvest(9, kDay)};  // filed at the day's midnight, with the event of that second

  const auto groups = nhatky::days(j, kDay + 7200, kTz);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].label, "Hôm nay");
  EXPECT_EQ(groups[0].day, kDay);
  EXPECT_EQ(groups[1].label, "Hôm qua");
  EXPECT_EQ(groups[1].day, kDay - 86400);

  const auto show = [](const std::vector<nhatky::Row>& rows) {
    std::string out;
    for (const auto& r : rows)
      out += (r.manual ? std::to_string(r.manual->what.index()) : "-") + "|" + r.key + "|" + r.text + "|" + r.sub + "|" +
             r.clock.value_or("-") + "|" + std::to_string(r.ts) + "\n";
    return out;
  };
  const std::vector<nhatky::Row> today = {
      {std::nullopt, "c:" + std::to_string(kDay + 3600) + ":amp-1:lich", "Đổi lịch phát", "7 · bởi An", "01:00",
       kDay + 3600},
      {Manual{Manual::Intervention{4}}, "i:4", "Dọn ván · Tầng 2", "", "00:01", kDay + 60},
      {std::nullopt, "e:" + std::to_string(kDay) + ":amp-1:relay:0:1", "Công tắc bật", "7 · từ app", "00:00", kDay},
      {Manual{Manual::Harvest{9}}, "h:9", "Thu hoạch 1,5 kg", "", std::nullopt, kDay},
  };
  EXPECT_EQ(show(groups[0].rows), show(today));
  EXPECT_EQ(groups[0].rows, today);
  ASSERT_EQ(groups[1].rows.size(), 1u);
  EXPECT_EQ(groups[1].rows[0].clock, "23:59");
}

TEST(NhatkyTexts, ControlEventMainLine) {
  struct Case {
    const char* point;
    std::optional<std::string> old_value;
    const char* new_value;
    const char* text;
  };
  const Case cases[] = {
      {"ch1_vol", std::nullopt, "80", "Kênh 1 âm lượng 80" NNBSP "%"},
      {"ch1_vol", "abc", "80", "Kênh 1 đổi âm lượng abc → 80" NNBSP "%"},
      {"ch2_vol", "70.5", "inf", "Kênh 2 đổi âm lượng 71" NNBSP "% → —"},
      {"ch12_vol", std::nullopt, "80", "ch12_vol 80"},
      {"chx_vol", std::nullopt, "80", "chx_vol 80"},
      {"ch2_file", std::nullopt, "", "Kênh 2 đang để bài âm thử"},
      {"ch2_file", "a.mp3", "b.mp3", "Kênh 2 đổi bài sang b.mp3"},
      {"ch1_play", std::nullopt, "1", "Kênh 1 đang phát"},
      {"ch1_play", std::nullopt, "false", "Kênh 1 đang dừng"},
      {"ch1_play", "0", "true", "Kênh 1 bắt đầu phát"},
      {"ch1_play", "1", "0", "Kênh 1 dừng phát"},
      {"ch1_play", std::nullopt, "x", "ch1_play x"},
      {"ch1_gain", "1", "2", "ch1_gain 1 → 2"},
      {"relay", std::nullopt, " true ", "Công tắc đang bật"},
      {"relay", std::nullopt, "0", "Công tắc đang tắt"},
      {"relay", std::nullopt, "maybe", "relay maybe"},
      {"do3", "1", "0", "Relay 3 tắt"},
      {"do3", "0", "1", "Relay 3 bật"},
      {"do10", "0", "1", "do10 0 → 1"},
      {"temp", "", "", "temp  → "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(nhatky::event_text(event(kDay, c.point, c.old_value, c.new_value)), c.text) << c.point << " " << c.new_value;
}

TEST(NhatkyTexts, SecondLines) {
  const proto::ControlEvent e = event(kDay, "do1", std::nullopt, "1");
  EXPECT_EQ(nhatky::event_sub(sourced(e, "app", "")), "7 · từ app");
  EXPECT_EQ(nhatky::event_sub(sourced(e, "app", "Chú Ba")), "7 · bởi Chú Ba");
  EXPECT_EQ(nhatky::event_sub(sourced(e, "luat", "Chú Ba")), "7 · do luật tự động");
  EXPECT_EQ(nhatky::event_sub(sourced(e, "tay", "Chú Ba")), "7");

  proto::Intervention i = intervention(1, kDay);
  i.kind = "khong_ro";
  i.reason = "  ẩm  ";
  i.note = " ";
  i.by = "Cô Năm";
  EXPECT_EQ(nhatky::intervention_text(i), "khong_ro");
  EXPECT_EQ(nhatky::intervention_sub(i), "ẩm · bởi Cô Năm");
}

TEST(NhatkyTexts, ConfigurationVersions) {
  struct Case {
    const char* what;
    const char* body;
    std::optional<std::string> by;
    const char* text;
    const char* sub;
  };
  const Case cases[] = {
      {"lich", "{}", "An", "Đổi lịch phát", "7 · bởi An"},
      {"nguong", "null", "", "Đổi ngưỡng dòng", "7"},
      {"khac", "[]", std::nullopt, "Đổi cấu hình", "7"},
      {"luat", R"({"rule":1})", "An", "Đổi cấu hình", "7 · bởi An"},  // a run-log body that does not read
  };
  for (const Case& c : cases) {
    proto::ConfigVersion v = config(kDay, c.what, c.body);
    v.by = c.by;
    EXPECT_FALSE(nhatky::rule_log(v)) << c.what;
    EXPECT_EQ(nhatky::config_text(v), c.text) << c.what;
    EXPECT_EQ(nhatky::config_sub(v), c.sub) << c.what;
  }

  // A rule's run, as an object or as the array of its eleven values, is told
  // in the run log's words; the same body under another kind is not a run.
  const char* runs[] = {
      R"({"rule":4,"act":"ran","sensor":"Kho","label":"Nhiệt độ","unit":"°C","value":35.5,"side":"above","limit":33,"target":"Quạt","channel":"Relay 2","on":true})",
      R"([4,"ran","Kho","Nhiệt độ","°C",35.5,"above",33,"Quạt","Relay 2",true])",
  };
  for (const char* body : runs) {
    proto::ConfigVersion v = config(kDay, "luat", body);
    v.by = "An";
    ASSERT_TRUE(nhatky::rule_log(v)) << body;
    EXPECT_EQ(nhatky::rule_log(v)->rule, 4);
    EXPECT_EQ(nhatky::config_text(v), "Luật tự động bật Relay 2 · Quạt") << body;
    EXPECT_EQ(nhatky::config_sub(v), "Nhiệt độ Kho 35,5" NNBSP "°C (mức 33" NNBSP "°C)") << body;
    v.what = "khac";
    EXPECT_FALSE(nhatky::rule_log(v)) << body;
    EXPECT_EQ(nhatky::config_text(v), "Đổi cấu hình");
  }
}

TEST(NhatkyTexts, Harvests) {
  struct Case {
    std::optional<std::int32_t> nests, grams;
    const char* floor;
    const char* note;
    std::optional<std::string> by;
    const char* text;
    const char* sub;
  };
  const Case cases[] = {
      {12, 1500, " Tầng 2 ", "", std::nullopt, "Thu hoạch 12 tổ, 1,5 kg · Tầng 2", ""},
      {std::nullopt, 2000, "", " đẹp ", "Ba", "Thu hoạch 2 kg", "đẹp · bởi Ba"},
      {0, std::nullopt, "", "", "", "Thu hoạch 0 tổ", ""},
      {std::nullopt, std::nullopt, "T3", "", std::nullopt, "Thu hoạch · T3", ""},
      {std::nullopt, std::nullopt, "", "", std::nullopt, "Thu hoạch", ""},
  };
  for (const Case& c : cases) {
    proto::Harvest h = harvest(1, kDay);
    h.nests = c.nests;
    h.grams = c.grams;
    h.floor = c.floor;
    h.note = c.note;
    h.by = c.by;
    EXPECT_EQ(nhatky::harvest_text(h), c.text);
    EXPECT_EQ(nhatky::harvest_sub(h), c.sub) << c.text;
  }
}

TEST(NhatkyTexts, Values) {
  const std::pair<std::int32_t, const char*> kilos[] = {
      {1500, "1,5 kg"}, {2000, "2 kg"},       {1, "0,001 kg"},        {0, "0 kg"},
      {-250, "-0,25 kg"}, {1000000, "1000 kg"}, {2147483647, "2147483,647 kg"},
  };
  for (const auto& [grams, text] : kilos) EXPECT_EQ(nhatky::kg_text(grams), text) << grams;

  const std::pair<const char*, const char*> percents[] = {
      {" 12.6 ", "13" NNBSP "%"}, {"12.5", "13" NNBSP "%"}, {"-12.5", "-13" NNBSP "%"}, {"+7", "7" NNBSP "%"},
      {"1e2", "100" NNBSP "%"},   {"-0.4", "0" NNBSP "%"},   {"NaN", "—"},             {"-inf", "—"},
      {"", ""},                   {" 12,5 ", " 12,5 "},      {"++7", "++7"},           {"1e400", "—"},
      {"1e30", "9223372036854775807" NNBSP "%"},
  };
  for (const auto& [value, text] : percents) EXPECT_EQ(nhatky::pct(value), text) << value;

  EXPECT_EQ(nhatky::file(""), "âm thử");
  EXPECT_EQ(nhatky::file(" "), " ");
  const std::pair<const char*, std::optional<bool>> switches[] = {
      {"true", true}, {" 1 ", true}, {"false", false}, {"0", false},
      {"TRUE", std::nullopt}, {"on", std::nullopt}, {"yes", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& [value, on] : switches) EXPECT_EQ(nhatky::on_off(value), on) << value;
}

TEST(NhatkyTexts, TimesOfDay) {
  const std::int64_t t = 1741133100;  // 2025-03-05 07:05 at UTC+7
  struct Case {
    std::int64_t t;
    std::int32_t tz;
    const char* date_time;
  };
  const Case cases[] = {
      {t, kTz, "05/03/2025 07:05"},
      {t + 59, kTz, "05/03/2025 07:05"},
      {t, 0, "05/03/2025 00:05"},
      {t, -420, "04/03/2025 17:05"},
      {t, 5000, "06/03/2025 00:05"},  // held to +1440
      {-1, 0, "31/12/1969 23:59"},
  };
  for (const Case& c : cases) EXPECT_EQ(nhatky::date_time(c.t, c.tz), c.date_time) << c.t << " " << c.tz;
  EXPECT_EQ(nhatky::span_text(t, kTz), "Từ 05/03/2025 tới nay");
}

TEST(NhatkyTexts, BaselineAndSaveStamp) {
  proto::Baseline b;
  b.line = "1l";
  b.vol = 74.5;
  b.ma = 125.4;
  b.at = 1741133100;
  EXPECT_EQ(nhatky::baseline_text(b, kTz), "125" NNBSP "mA ở 75" NNBSP "% · 05/03/2025");
  b.vol = std::numeric_limits<double>::quiet_NaN();
  b.ma = 5;
  EXPECT_EQ(nhatky::baseline_text(b, kTz), "5,0" NNBSP "mA ở — · 05/03/2025");

  struct Case {
    std::optional<std::int64_t> at;
    std::optional<std::string> by;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {std::nullopt, "An", std::nullopt},
      {0, "An", std::nullopt},
      {1741133100, "An", "Lưu lần cuối 05/03/2025 07:05 bởi An"},
      {1741133100, "", "Lưu lần cuối 05/03/2025 07:05"},
      {1741133100, std::nullopt, "Lưu lần cuối 05/03/2025 07:05"},
  };
  for (const Case& c : cases) {
    proto::HouseProfileView v;
    v.updated_at = c.at;
    v.updated_by = c.by;
    EXPECT_EQ(nhatky::saved_text(v, kTz), c.text) << c.at.value_or(-1);
  }
}

TEST(NhatkyTexts, RefusalAndFailureMessages) {
  const std::pair<const char*, const char*> checks[] = {
      {"thieu", "Nhập số tổ hoặc khối lượng."},
      {"thoi_gian", "Ngày giờ không đúng. Chọn lại."},
      {"loai_la", "Loại việc này máy chủ không nhận. Chọn loại khác."},
      {"dai_qua", "Có ô chữ dài quá. Viết ngắn lại rồi lưu."},
      {"ngoai_khoang", "Có số nằm ngoài khoảng cho phép. Kiểm tra lại rồi lưu."},
      {"THIEU", "Máy chủ không nhận dữ liệu này. Kiểm tra lại rồi lưu."},
  };
  for (const auto& [code, text] : checks) EXPECT_EQ(nhatky::check_text(code), text) << code;

  struct Case {
    std::uint16_t status;
    const char* code;
    const char* message;
    const char* text;
  };
  const Case cases[] = {
      {404, "not_found", "", "Không tìm thấy dữ liệu này. Tải lại trang."},
      {500, "not_found", "", "Không tìm thấy dữ liệu này. Tải lại trang."},
      {409, "offline", "x", "Âm ly đang mất kết nối. Thử lại khi có kết nối."},
      {0, "network", "Mất mạng", "Mất mạng"},
      {503, "network", "", "Máy chủ đang lỗi. Thử lại sau."},
      {0, "network", "", "Không lưu được. Thử lại sau."},
      {400, "bad_request", " thieu ", "Nhập số tổ hoặc khối lượng."},
      {400, "bad_request", "", "Máy chủ không nhận dữ liệu này. Kiểm tra lại rồi lưu."},
      {422, "no_place", "", "Thiết bị chưa gán nhà. Chọn nơi cho thiết bị ở Cài đặt."},
      {409, "not_playing", "", "Âm ly đang không phát. Bật phát rồi lưu lại."},
      {400, "unsupported", "", "Thiết bị này không có mức nền loa."},
      {499, "la_lam", "x", "Không lưu được. Thử lại sau."},
      {500, "la_lam", "x", "Máy chủ đang lỗi. Thử lại sau."},
      {500, "Not_Found", "", "Máy chủ đang lỗi. Thử lại sau."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(nhatky::error_text(c.status, c.code, c.message), c.text) << c.status << " " << c.code;
}

}  // namespace

namespace {

// ---- The export

namespace xlsx = halmo_client::xlsx;
using xlsx::Cell;

std::string show(const Cell& c) {
  switch (c.value.index()) {
    case 0: return "_";
    case 1: return "'" + std::get<Cell::Text>(c.value).text + "'";
    case 2: return "n" + std::to_string(std::get<Cell::Number>(c.value).value);
    case 3: return "t" + std::to_string(std::get<Cell::DateTime>(c.value).serial);
    default: return "d" + std::to_string(std::get<Cell::Date>(c.value).serial);
  }
}
std::string show(const std::vector<Cell>& row) {
  std::string out;
  for (const Cell& c : row) out += show(c) + " ";
  return out;
}

// The XML of one part of a stored (uncompressed) workbook: its local header's
// name, then the text up to the next entry.
std::string part(const std::string& file, std::string_view name) {
  const std::size_t at = file.find(std::string(name) + "<?xml");
  if (at == std::string::npos) return {};
  const std::size_t end = file.find("PK\x03\x04", at);
  return file.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

TEST(NhatkyExport, RowsOfEachKindInTimeOrder) {
  const std::int64_t t = kDay + 3600;  // 2026-03-05 01:00 at UTC+7
  const double at = xlsx::serial(t, kTz);
  proto::Journal j;
  j.harvests = {harvest(3, kDay)};
  j.harvests[0].nests = 0;
  j.harvests[0].floor = " T2 ";
  j.harvests[0].by = " Ba ";
  proto::Intervention i = intervention(2, t);
  i.area = " khu A ";
  i.reason = "ẩm";
  i.note = " ghi ";
  j.interventions = {i};
  proto::ConfigVersion c = config(t, "lich", R"({"b":1,"a":[1.5,"x"]})");
  c.by = "  ";
  j.configs = {c};
  j.events = {sourced(event(t, "do3", "1", "0"), "luat", std::nullopt),
              sourced(event(t - 86400, "ch1_vol", std::nullopt, "80"), "App", " An ")};
  i.end = t + 900;
  j.interventions.push_back(i);
  j.interventions.back().start = t - 1;

  const std::vector<std::vector<Cell>> want = {
      {Cell::date_time(xlsx::serial(t - 86400, kTz)), Cell::text("Điều khiển"), Cell::text("Kênh 1 âm lượng 80" NNBSP "%"),
       Cell::text("7"), Cell::text("amp-1"), Cell::text("ch1_vol"), Cell{}, Cell::number(80), Cell::text("Thiết bị"),
       Cell::text("An")},
      {Cell::date(46086), Cell::text("Thu hoạch"), Cell::text("Thu hoạch 0 tổ, 1,5 kg · T2"), Cell{}, Cell{}, Cell{},
       Cell{}, Cell{}, Cell::text("Người ghi"), Cell::text("Ba"), Cell::text("T2"), Cell{}, Cell{}, Cell::number(0),
       Cell::number(1.5)},
      {Cell::date_time(xlsx::serial(t - 1, kTz)), Cell::text("Việc làm tay"), Cell::text("Dọn ván"), Cell{}, Cell{},
       Cell{}, Cell{}, Cell{}, Cell::text("Người ghi"), Cell{}, Cell::text("khu A"), Cell::text("ẩm"),
       Cell::text("ghi"), Cell{}, Cell{}, Cell::date_time(xlsx::serial(t + 900, kTz))},
      {Cell::date_time(at), Cell::text("Điều khiển"), Cell::text("Relay 3 tắt"), Cell::text("7"), Cell::text("amp-1"),
       Cell::text("do3"), Cell::number(1), Cell::number(0), Cell::text("Luật tự động"), Cell{}},
      {Cell::date_time(at), Cell::text("Cấu hình"), Cell::text("Đổi lịch phát"), Cell::text("7"), Cell::text("amp-1"),
       Cell::text("lich"), Cell{}, Cell{}, Cell::text("App"), Cell{}, Cell{}, Cell{}, Cell{}, Cell{}, Cell{}, Cell{},
       Cell::text(R"({"a":[1.5,"x"],"b":1})")},
      {Cell::date_time(at), Cell::text("Việc làm tay"), Cell::text("Dọn ván"), Cell{}, Cell{}, Cell{}, Cell{}, Cell{},
       Cell::text("Người ghi"), Cell{}, Cell::text("khu A"), Cell::text("ẩm"), Cell::text("ghi"), Cell{}, Cell{},
       Cell{}},
  };
  // The harvest's day is the local midnight of 5 March, before the events of
  // the 5th but after those of the 4th.
  const auto rows = nhatky::export_rows(j, kTz);
  ASSERT_EQ(rows.size(), want.size());
  for (std::size_t r = 0; r < rows.size(); ++r) EXPECT_EQ(show(rows[r]), show(want[r])) << r;
  EXPECT_TRUE(rows == want);
}

TEST(NhatkyExport, StoredValuesAsNumbersOrText) {
  struct Case {
    const char* value;
    Cell cell;
  };
  const Case cases[] = {
      {"12,5", Cell::text("12,5")}, {"12.5", Cell::number(12.5)}, {" 7 ", Cell::number(7)},
      {"inf", Cell::text("inf")},   {"1e3", Cell::number(1000)},  {"-0.5", Cell::number(-0.5)},
      {"+2", Cell::number(2)},      {"NaN", Cell::text("NaN")},   {"1e999", Cell::text("1e999")},
      {" x ", Cell::text(" x ")},   {"", Cell{}},                 {"true", Cell::text("true")},
  };
  for (const Case& c : cases) {
    proto::Journal j;
    j.events = {event(kDay, "p", c.value, c.value)};
    const auto rows = nhatky::export_rows(j, kTz);
    EXPECT_EQ(show(rows.at(0).at(6)), show(c.cell)) << c.value;
    EXPECT_EQ(show(rows.at(0).at(7)), show(c.cell)) << c.value;
  }
}

TEST(NhatkyExport, WorkbookSheets) {
  const std::int64_t from = 1767200400;  // 2026-01-01 00:00 at UTC+7
  const std::int64_t to = from + 31 * 86400;
  {
    const auto file = nhatky::export_book(proto::Journal{}, "Nhà A", from, to, to + 60, true, kTz);
    ASSERT_TRUE(file.ok());
    const std::string journal = part(*file, "xl/worksheets/sheet1.xml");
    EXPECT_NE(journal.find(R"(<dimension ref="A1:Q1"/>)"), std::string::npos);
    EXPECT_NE(journal.find(R"(<autoFilter ref="A1:Q1"/>)"), std::string::npos);
    const std::string info = part(*file, "xl/worksheets/sheet2.xml");
    EXPECT_NE(info.find(R"(<dimension ref="A1:B11"/>)"), std::string::npos);  // header and 10 rows
    EXPECT_NE(info.find("Giờ Việt Nam (UTC+7)"), std::string::npos);
    EXPECT_EQ(info.find("Lưu ý"), std::string::npos);
    EXPECT_NE(info.find("<v>46023</v>"), std::string::npos);  // from: 1 January 2026
    EXPECT_NE(info.find("<v>46053</v>"), std::string::npos);  // to − 1: 31 January 2026
  }
  proto::Journal j;
  j.events = {event(from, "do1", std::nullopt, "1"), event(from + 1, "do1", std::nullopt, "0")};
  j.harvests = {harvest(1, from)};
  const auto file = nhatky::export_book(j, "", from, to, to, false, 480);
  ASSERT_TRUE(file.ok());
  EXPECT_NE(part(*file, "xl/worksheets/sheet1.xml").find(R"(<dimension ref="A1:Q4"/>)"), std::string::npos);
  const std::string info = part(*file, "xl/worksheets/sheet2.xml");
  EXPECT_NE(info.find(R"(<dimension ref="A1:B12"/>)"), std::string::npos);
  EXPECT_NE(info.find("UTC+8"), std::string::npos);
  const std::size_t note = info.find("Chưa đủ: khoảng này nhiều dòng quá, file chỉ có phần mới nhất. Chọn khoảng ngắn hơn.");
  ASSERT_NE(note, std::string::npos);
  EXPECT_LT(note, info.find("Cột Chi tiết"));
  EXPECT_LT(info.find("Thu hoạch"), note);
}

TEST(NhatkyExport, ZoneTextUsesTheOffsetAsPassed) {
  const std::pair<std::int32_t, const char*> zones[] = {
      {420, "Giờ Việt Nam (UTC+7)"}, {480, "UTC+8"}, {0, "UTC+0"},    {330, "UTC+5"},
      {-300, "UTC-5"},               {-30, "UTC+0"}, {3000, "UTC+50"}, {-3000, "UTC-50"},
  };
  for (const auto& [tz, zone] : zones) {
    const auto file = nhatky::export_book(proto::Journal{}, "", 0, 86400, 0, true, tz);
    ASSERT_TRUE(file.ok());
    EXPECT_NE(part(*file, "xl/worksheets/sheet2.xml").find(std::string(">") + zone + "<"), std::string::npos) << tz;
  }
}

TEST(NhatkyExport, FileName) {
  const std::int64_t from = 1767200400;  // 2026-01-01 00:00 at UTC+7
  const std::int64_t to = from + 31 * 86400;
  struct Case {
    const char* house;
    std::int64_t from, to;
    std::int32_t tz;
    const char* name;
  };
  const Case cases[] = {
      {"Nhà A", from, to, kTz, "Nhật ký nhà - Nhà A - 20260101-20260131.xlsx"},
      {"", from, to, kTz, "Nhật ký nhà - 20260101-20260131.xlsx"},
      {" ?*/ ", from, to, kTz, "Nhật ký nhà - 20260101-20260131.xlsx"},
      {"A/B: c", from, to + 1, kTz, "Nhật ký nhà - A B c - 20260101-20260201.xlsx"},
      {"A", from, to, 0, "Nhật ký nhà - A - 20251231-20260131.xlsx"},
      {"A", from, to, 9000, "Nhật ký nhà - A - 20260101-20260201.xlsx"},  // held to +1440
  };
  for (const Case& c : cases) EXPECT_EQ(nhatky::export_name(c.house, c.from, c.to, c.tz), c.name) << c.house;
}

TEST(NhatkyExport, BaselineRows) {
  proto::Baseline first;
  first.line = "1l";
  first.vol = 80;
  first.ma = 120;
  first.at = 1741133100;  // 2025-03-05 at UTC+7
  proto::Baseline second = first;
  second.ma = 99;
  proto::Baseline right = first;
  right.line = "2r";
  right.ma = 7.3;
  proto::Baseline upper = first;
  upper.line = "1R";
  const proto::Baselines saved{{first, upper, second, right}};
  const std::vector<std::pair<std::string, std::string>> want = {
      {"Kênh 1, loa trái", "120" NNBSP "mA ở 80" NNBSP "% · 05/03/2025"},
      {"Kênh 1, loa phải", "Chưa lưu"},
      {"Kênh 2, loa trái", "Chưa lưu"},
      {"Kênh 2, loa phải", "7,3" NNBSP "mA ở 80" NNBSP "% · 05/03/2025"},
  };
  EXPECT_EQ(nhatky::baseline_rows(saved, kTz), want);
  EXPECT_EQ(nhatky::baseline_rows(proto::Baselines{}, kTz).size(), 4u);
}

}  // namespace
