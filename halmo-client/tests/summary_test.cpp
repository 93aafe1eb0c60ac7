/*
 * Tests the summary helpers that turn a Store into dashboard content. place_kind maps a place's
 * kind word to a PlaceKind, and that kind chooses the card list. holder finds the extreme online
 * reading in a place. place_cards, all_cards, alerts_body and amps_body build Tally or Pending
 * bodies. day_delta compares a reading with samples from a day earlier, spoken builds read-aloud
 * sentences, and site_rows summarises each place. store_of builds a three-place store from compact
 * Dev rows.
 */
#include "halmo_client/summary.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "halmo_proto/ws.hpp"

namespace {

namespace summary = halmo_client::summary;
namespace api = halmo_proto::api;
namespace ws = halmo_proto::ws;
using halmo_client::sensor::Dir;
using halmo_client::sensor::Sample;
using halmo_client::store::DeviceState;
using halmo_client::store::Store;
using halmo_proto::kind::Kind;
using halmo_proto::value::Metrics;
using halmo_proto::value::Value;
using summary::Body;
using summary::Card;
using summary::CardData;
using summary::Holder;
using summary::Level;
using summary::PlaceKind;
using summary::Tally;

// kNow is both the local clock and the snapshot's server time. kNn is the U+202F narrow no-break
// space the helpers put before units.
constexpr double kNow = 100000;
const std::string kNn = "\u202F";

// The defaults describe an online, seen temperature-humidity sensor in place 1 with no metrics or
// thresholds.
struct Dev {
  std::int64_t id;
  Kind kind = Kind::ThSensor;
  std::int64_t place = 1;
  bool online = true;
  Metrics metrics = {};
  api::Thresholds thresholds = {};
  bool seen = true;
};

// Seen devices come in a snapshot at kNow; `loaded` false keeps the store
// before its first snapshot.
Store store_of(const std::vector<Dev>& devs, bool loaded = true) {
  Store s;
  s.set_places({api::Place{1, "Nhà Yến", "yen", {}}, api::Place{2, "Xưởng", "xuong", {}},
                api::Place{3, "Trại", "trai", {}}});
  std::vector<ws::DeviceLive> live;
  std::vector<api::Device> records;
  for (const Dev& d : devs) {
    // Only seen devices enter the snapshot. Its last_seen of kNow makes metrics_at equal kNow, so
    // none of these readings is stale.
    if (d.seen) live.push_back({d.id, d.online, static_cast<std::int64_t>(kNow), d.metrics});
    api::Device r;
    r.id = d.id;
    r.kind = d.kind;
    r.name = "TB" + std::to_string(d.id);
    r.place_id = d.place;
    r.thresholds = d.thresholds;
    records.push_back(r);
  }
  // The snapshot is applied before the devices are listed, so every entry first waits as unknown
  // and set_devices then adopts it. Unseen devices listed after a snapshot become awaiting_first.
  if (loaded) s.apply(ws::ServerMsg{ws::ServerMsg::Snapshot{std::move(live)}}, kNow);
  s.set_devices(std::move(records));
  return s;
}

Metrics temp(double t) { return {{"temperature", Value::Float(t)}}; }
Metrics relay(bool on) { return {{"relay", Value::Bool(on)}}; }

// Kind words match exactly and are case-sensitive, so "Yen" is Other. A swiftlet house gets five
// cards of (title, Card) pairs.
TEST(SummaryCards, ByPlaceKindWord) {
  EXPECT_EQ(summary::place_kind("yen"), PlaceKind::SwiftletHouse);
  EXPECT_EQ(summary::place_kind("Yen"), PlaceKind::Other);
  EXPECT_EQ(summary::place_kind("trai"), PlaceKind::Farm);
  const auto yen = summary::cards(PlaceKind::SwiftletHouse);
  ASSERT_EQ(yen.size(), 5u);
  EXPECT_EQ(yen[0].first, "Ẩm thấp nhất");
  EXPECT_EQ(yen[3].second, Card::AmpsPlaying);
  EXPECT_EQ(summary::cards(PlaceKind::Farm)[0].first, "Chuồng nóng nhất");
}

// Only online sensors in the asked place count. The offline 40, the place-2 50 and the switch's 99
// are all skipped, and an Int value counts. Devices 9 and 4 tie at 31.2, and the smaller id 4
// wins. Its max threshold 30 becomes limit, the value splits into "31" and ",2", and hot is set.
// who appends the limit, with the narrow space only when a unit is given.
TEST(SummaryHolder, ExtremeOnlineValueSmallerIdOnATie) {
  const api::Thresholds hot = {{"temperature", api::Threshold{10.0, 30.0}}};
  const Store s = store_of({{9, Kind::ThSensor, 1, true, temp(31.2)},
                            {4, Kind::ThSensor, 1, true, temp(31.2), hot},
                            {2, Kind::ThSensor, 1, false, temp(40)},
                            {3, Kind::ThSensor, 2, true, temp(50)},
                            {5, Kind::ThSensor, 1, true, {{"temperature", Value::Int(20)}}},
                            {6, Kind::Switch, 1, true, temp(99)}});
  const std::optional<Holder> top = summary::holder(s, 1, "temperature", true);
  ASSERT_TRUE(top);
  EXPECT_EQ(top->device, 4);
  EXPECT_EQ(top->limit, 30.0);
  EXPECT_EQ(top->parts, (std::pair<std::string, std::string>{"31", ",2"}));
  EXPECT_TRUE(top->hot);
  const std::optional<Holder> low = summary::holder(s, 1, "temperature", false);
  ASSERT_TRUE(low);
  EXPECT_EQ(low->device, 5);
  EXPECT_EQ(low->parts, (std::pair<std::string, std::string>{"20", ""}));
  EXPECT_FALSE(low->limit);
  EXPECT_FALSE(summary::holder(s, 1, "humidity", true));
  EXPECT_EQ(summary::who(*top, "°C"), "TB4 · ngưỡng 30" + kNn + "°C");
  EXPECT_EQ(summary::who(*top, ""), "TB4 · ngưỡng 30");
  EXPECT_EQ(summary::who(*low, "°C"), "TB5");
}

// The offline switch reporting relay on is not counted as running, so the tally is 3 total and 0
// on. When both are on, names are listed in id order.
TEST(SummaryPlaceCards, SkippedPendingAndTallies) {
  // a farm with three switches, none on (an offline one still says "on")
  const Store farm = store_of({{21, Kind::Switch, 3, true, relay(false)},
                               {20, Kind::Switch, 3, false, relay(true)},
                               {22, Kind::Switch, 3, true}});
  const std::vector<CardData> cards = summary::place_cards(farm, 3, PlaceKind::Farm, kNow);
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0].title, "Thiết bị đang chạy");
  EXPECT_EQ(cards[0].body, (Body{Tally{3, "Đều đang tắt", 0, Level::Normal}}));
  EXPECT_EQ(cards[1].card, Card::Alerts);

  const Store on = store_of({{21, Kind::Switch, 3, true, relay(true)}, {20, Kind::Switch, 3, true, relay(true)}});
  EXPECT_EQ(summary::place_cards(on, 3, PlaceKind::Farm, kNow)[0].body,
            (Body{Tally{2, "TB20, TB21", 2, Level::Normal}}));

  // before the first snapshot, sensors without values still get their card
  const Store early = store_of({{1, Kind::ThSensor, 3}}, false);
  // Before the first snapshot, every card of the farm list is Pending.
  const std::vector<CardData> pending = summary::place_cards(early, 3, PlaceKind::Farm, kNow);
  ASSERT_EQ(pending.size(), 3u);
  for (const CardData& c : pending) EXPECT_EQ(c.body, Body{summary::Pending{}}) << c.title;

  // after it, a card without a holder is left out
  const Store quiet = store_of({{1, Kind::ThSensor, 3, true}});
  EXPECT_EQ(summary::place_cards(quiet, 3, PlaceKind::Farm, kNow).size(), 1u);
}

// Offline devices here are counted, with Fault level. Devices elsewhere are grouped by place: two
// places give a place count, one place is named, and place -1 gets a generic elsewhere phrase. An
// online reading past its threshold gives Warning. With no place, all places are totalled. An
// empty result says none.
TEST(SummaryAlerts, HereAndElsewhere) {
  struct Case {
    const char* name;
    std::vector<Dev> devices;
    std::optional<std::int64_t> place;
    Tally want;
  };
  const Case cases[] = {
      {"two places elsewhere",
       {{1, Kind::ThSensor, 1}, {2, Kind::ThSensor, 2, false}, {3, Kind::ThSensor, 3, false}},
       1,
       {std::nullopt, "Không có ở đây · 2 ở 2 nơi khác", 0, Level::Normal}},
      {"one named place elsewhere",
       {{1, Kind::ThSensor, 1}, {2, Kind::ThSensor, 2, false}, {3, Kind::ThSensor, 2, false}},
       1,
       {std::nullopt, "Không có ở đây · 2 ở Xưởng", 0, Level::Normal}},
      {"a shared device elsewhere",
       {{1, Kind::ThSensor, 1}, {2, Kind::ThSensor, -1, false}},
       1,
       {std::nullopt, "Không có ở đây · 1 ở nơi khác", 0, Level::Normal}},
      {"here and elsewhere",
       {{1, Kind::ThSensor, 1, false}, {2, Kind::ThSensor, 2, false}},
       1,
       {std::nullopt, "1 mất kết nối · 1 ở Xưởng", 1, Level::Fault}},
      {"beyond here",
       {{1, Kind::ThSensor, 1, true, temp(31), {{"temperature", api::Threshold{std::nullopt, 30.0}}}}},
       1,
       {std::nullopt, "1 vượt ngưỡng", 1, Level::Warning}},
      {"all places", {{1, Kind::ThSensor, 1, false}, {2, Kind::ThSensor, 2, false}}, std::nullopt,
       {std::nullopt, "2 mất kết nối", 2, Level::Fault}},
      {"nothing", {{1, Kind::ThSensor, 1}}, 1, {std::nullopt, "Không có", 0, Level::Normal}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(summary::alerts_body(store_of(c.devices), c.place, kNow), Body{c.want}) << c.name;
  }
}

TEST(SummaryAmps, ChannelsAndLines) {
  // Builds an amp state directly, without a Store, so seen, online and metrics_at can be set
  // freely.
  auto amp = [](std::int64_t id, bool online, Metrics m, double at) {
    DeviceState d;
    d.device.id = id;
    d.device.kind = Kind::Amp;
    d.live.seen = true;
    d.live.online = online;
    d.live.metrics = std::move(m);
    d.live.metrics_at = at;
    return d;
  };
  const Metrics playing_ok = {{"ch1_play", Value::Bool(true)},     {"ch1l_state", Value::Text("OK")},
                              {"ch1r_state", Value::Text("OK")},   {"ch2l_state", Value::Text("OK")},
                              {"ch2r_state", Value::Text("OK")}};
  const Metrics silent_line = {{"ch1l_state", Value::Text("NO_CURRENT")}};
  const DeviceState a = amp(1, true, playing_ok, kNow);
  const DeviceState b = amp(2, true, {}, kNow);
  const DeviceState stale = amp(3, true, playing_ok, kNow - 301);
  const DeviceState off = amp(4, false, playing_ok, kNow);
  const DeviceState bad = amp(5, true, silent_line, kNow);
  struct Case {
    const char* name;
    std::vector<const DeviceState*> amps;
    Tally want;
  };
  // The total is two channels per amp, so a and b give 4 and a, bad and off give 6. The count is
  // channels with chN_play true. A NO_CURRENT line outranks an offline amp, and both give Fault.
  // Metrics 301 s old are treated as stale: their play flag is not counted and the text says the
  // readings are old. No line states means no data.
  const Case cases[] = {
      {"playing", {&a, &b}, {4, "4/4 đường loa tốt", 1, Level::Normal}},
      {"faulty line first", {&a, &bad, &off}, {6, "1 đường loa lỗi", 1, Level::Fault}},
      {"offline", {&a, &off}, {4, "1 mất kết nối", 1, Level::Fault}},
      {"only stale", {&stale, &b}, {4, "Số đo cũ", 0, Level::Normal}},
      {"no lines", {&b}, {2, "Chưa có dữ liệu", 0, Level::Normal}},
      {"none", {}, {0, "Chưa có dữ liệu", 0, Level::Normal}},
  };
  for (const Case& c : cases) EXPECT_EQ(summary::amps_body(c.amps, kNow), Body{c.want}) << c.name;
}

// An empty store gives no cards. Otherwise the second card tallies every listed device, including
// unseen device 3. A single offline device is named and keeps Normal level, while two are given as
// a count. Before the first snapshot the first card is Pending.
TEST(SummaryAllCards, AlertsAndOnline) {
  EXPECT_TRUE(summary::all_cards(store_of({}), kNow).empty());
  const auto one = summary::all_cards(store_of({{1}, {2, Kind::ThSensor, 2, false}, {3, Kind::ThSensor, 1, false, {}, {}, false}}), kNow);
  ASSERT_EQ(one.size(), 2u);
  EXPECT_EQ(one[1].body, (Body{Tally{3, "TB2 mất kết nối", 1, Level::Normal}}));
  const auto two = summary::all_cards(store_of({{1, Kind::ThSensor, 1, false}, {2, Kind::ThSensor, 2, false}}), kNow);
  EXPECT_EQ(std::get<Tally>(two[1].body).text, "2 thiết bị mất kết nối");
  const auto early = summary::all_cards(store_of({{1}}, false), kNow);
  EXPECT_EQ(early[0].body, Body{summary::Pending{}});
}

// Samples within ±1800 s of now − 86400, edges included, are averaged and subtracted from the
// current value. 30 − (20 + 21.5) / 2 = 9.25 rounds to 9.3, and 30 − 28.75 = 1.25 rounds to 1.3. A
// NaN current value gives nullopt. delta_text shortens °C to a bare degree sign, treats −0.04 as
// flat, and takes its direction from the sign.
TEST(SummaryDayDelta, HalfHourAroundYesterday) {
  const double then = kNow - 86400;
  struct Case {
    const char* name;
    std::vector<Sample> samples;
    std::optional<double> want;
  };
  const Case cases[] = {
      {"both edges count", {{then - 1800, 20}, {then + 1800, 21.5}}, 9.3},
      {"1801 s away does not", {{then - 1801, 0}, {then + 1801, 0}}, std::nullopt},
      {"rounds half away", {{then, 28.75}}, 1.3},
      {"none", {}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(summary::day_delta(c.samples, kNow, 30), c.want) << c.name;
  EXPECT_EQ(summary::day_delta(std::vector<Sample>{{then, 1}}, kNow, std::numeric_limits<double>::quiet_NaN()),
            std::nullopt);
  EXPECT_EQ(summary::delta_text(1.25, "°C"), (summary::Change{Dir::Up, "1,25° so với hôm qua"}));
  EXPECT_EQ(summary::delta_text(-0.04, "%"), (summary::Change{Dir::Flat, "như hôm qua"}));
  EXPECT_EQ(summary::delta_text(-2, "%"), (summary::Change{Dir::Down, "2" + kNn + "% so với hôm qua"}));
}

// A Top card is spoken as title, joined value, the unit read as words, the who line, an over-limit
// phrase when hot, then the change. A Tally reads count over total and lowercases its text, or
// gives just the count when total is absent. Pending reads as loading.
TEST(SummarySpoken, Sentences) {
  Holder h;
  h.name = "Phòng 1";
  h.parts = {"31", ",2"};
  h.limit = 30;
  h.hot = true;
  h.device = 7;
  const CardData top{summary::Top{h, "temperature", "°C"}, "Nóng nhất", Card::Hottest};
  EXPECT_EQ(summary::spoken(top, summary::Change{Dir::Up, "1,3° so với hôm qua"}),
            "Nóng nhất, 31,2 độ C, Phòng 1 · ngưỡng 30" + kNn + "°C, đang vượt ngưỡng, tăng 1,3° so với hôm qua");
  EXPECT_EQ(summary::spoken(CardData{Tally{5, "Đèn, Quạt", 3, Level::Normal}, "Thiết bị đang bật", Card::SwitchesOn},
                            std::nullopt),
            "Thiết bị đang bật, 3 trên 5, đèn, quạt");
  EXPECT_EQ(summary::spoken(CardData{Tally{std::nullopt, "Không có", 0, Level::Normal}, "Đang cảnh báo", Card::Alerts},
                            std::nullopt),
            "Đang cảnh báo, 0, không có");
  EXPECT_EQ(summary::spoken(CardData{summary::Pending{}, "Nóng nhất", Card::Hottest}, std::nullopt),
            "Nóng nhất, đang tải");
  const std::vector<CardData> cards = {top, top, CardData{Tally{}, "x", Card::Alerts}};
  // Each (device, metric) pair from Top cards is requested once; the duplicate top and the Tally
  // card add nothing.
  EXPECT_EQ(summary::day_wanted(cards), (std::vector<std::pair<std::int64_t, std::string>>{{7, "temperature"}}));
}

// There is one row per place, in id order, including a place with no devices. Place 1's top is the
// lower humidity (device 2 at 65) with unit %. The offline place gets Fault and no top. Before the
// first snapshot, status shows only the device count.
TEST(SummarySiteRows, OneRowPerPlaceById) {
  const Store s = store_of({{1, Kind::ThSensor, 1, true, {{"humidity", Value::Float(70)}}},
                            {2, Kind::ThSensor, 1, true, {{"humidity", Value::Float(65)}}},
                            {3, Kind::ThSensor, 2, false, temp(30)}});
  const std::vector<summary::SiteRow> rows = summary::site_rows(s, kNow);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].kind, PlaceKind::SwiftletHouse);
  EXPECT_EQ(rows[0].status, "Mọi thứ đang ổn");
  ASSERT_TRUE(rows[0].top);
  EXPECT_EQ(rows[0].top->first.device, 2);
  EXPECT_EQ(rows[0].top->second, "%");
  EXPECT_EQ(rows[1].status, "1 mất kết nối");
  EXPECT_EQ(rows[1].level, Level::Fault);
  EXPECT_FALSE(rows[1].top);
  EXPECT_EQ(rows[2].status, "Chưa có thiết bị");
  EXPECT_EQ(summary::site_rows(store_of({{1}}, false), kNow)[0].status, "1 thiết bị");
}

}  // namespace
