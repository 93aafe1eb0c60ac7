/*
 * Tests the home-overview helpers in halmo_client::overview, which read a store::Store. They cover
 * threshold-crossing reasons, per-device problems and their level, the one-line status of a place,
 * tile sub-lines, pinned sections in a custom order, per-place sums and the saved order text. Dev
 * describes one device, by default a seen, online, healthy sensor pinned in place 1. record turns
 * it into an api::Device, store_of loads several into a Store, and state_of builds one DeviceState
 * directly. Every helper is called with the fixed kNow in seconds.
 */
#include "halmo_client/overview.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "halmo_proto/ws.hpp"

namespace {

namespace overview = halmo_client::overview;
namespace api = halmo_proto::api;
namespace ws = halmo_proto::ws;
using halmo_client::store::DeviceState;
using halmo_client::store::Store;
using halmo_proto::kind::Kind;
using halmo_proto::value::Metrics;
using halmo_proto::value::Value;
using overview::Graded;
using overview::Ids;
using overview::Level;
using overview::PlaceSum;
using overview::StatusLine;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNow = 100000;
const std::string kNn = "\u202F";

// One device as a test wants it; `seen` false leaves it awaiting its first data.
struct Dev {
  std::int64_t id;
  Kind kind = Kind::ThSensor;
  bool seen = true;
  bool online = true;
  // Ten seconds old is fresh under the 300-second limit that tile_sub applies.
  std::optional<std::int64_t> last_seen = static_cast<std::int64_t>(kNow) - 10;
  Metrics metrics = {};
  api::Thresholds thresholds = {};
  // Place 1 is the first place store_of registers; place 2 is the only other one.
  std::int64_t place = 1;
  // Pinned by default, so the pinned-only overview includes the device unless a case clears this.
  bool pinned = true;
};

// The name "TB<id>" is what the status lines quote.
api::Device record(const Dev& d) {
  api::Device r;
  r.id = d.id;
  r.kind = d.kind;
  r.name = "TB" + std::to_string(d.id);
  r.place_id = d.place;
  r.pinned = d.pinned;
  r.thresholds = d.thresholds;
  return r;
}

// The seen devices come in a snapshot before the list, so they are seen with
// their live state; the others await their first data.
Store store_of(const std::vector<Dev>& devs) {
  Store s;
  // Only places 1 and 2 exist, which is why resolve_place rejects 3.
  s.set_places({api::Place{1, "Nhà yến", "yen", {}}, api::Place{2, "Trại", "trai", {}}});
  std::vector<ws::DeviceLive> live;
  std::vector<api::Device> records;
  for (const Dev& d : devs) {
    if (d.seen) live.push_back({d.id, d.online, d.last_seen, d.metrics});
    records.push_back(record(d));
  }
  s.apply(ws::ServerMsg{ws::ServerMsg::Snapshot{std::move(live)}}, kNow);
  s.set_devices(std::move(records));
  return s;
}

// Builds the state without going through a Store. metrics_at is set to last_seen only when there
// are metrics. That lets an amplifier age by its metrics, and makes one without metrics read as
// having no data.
DeviceState state_of(const Dev& d) {
  DeviceState s;
  s.device = record(d);
  s.live.seen = d.seen;
  s.live.online = d.online;
  if (d.last_seen) s.live.last_seen = static_cast<double>(*d.last_seen);
  s.live.metrics = d.metrics;
  if (!d.metrics.empty()) s.live.metrics_at = s.live.last_seen;
  return s;
}

Metrics temperature(double t) { return {{"temperature", Value::Float(t)}}; }
api::Thresholds max_temperature(double m) { return {{"temperature", {std::nullopt, m}}}; }
Metrics gateway_fault() { return {{"do1_fault", Value::Bool(true)}}; }
Metrics amp_line(std::string_view word) { return {{"ch1l_state", Value::Text(std::string(word))}}; }

// A value is beyond only when strictly above the maximum or strictly below the minimum, so 35.0 at
// a maximum of 35 is not. The upper limit is checked first, so with a minimum of 50 and a maximum
// of 40, 45 reads as above. Non-finite values never count. Known keys get a kind-specific label
// and unit. Other keys print the raw key with a true minus sign and a decimal comma.
TEST(OverviewBeyond, BeyondReason) {
  struct Case {
    Kind kind;
    std::string key;
    std::optional<api::Threshold> threshold;
    double x;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {Kind::ThSensor, "temperature", api::Threshold{std::nullopt, 35.0}, 35.5, "Nóng hơn 35" + kNn + "°C"},
      {Kind::ThSensor, "temperature", api::Threshold{std::nullopt, 35.0}, 35.0, std::nullopt},
      {Kind::ThSensor, "temperature", api::Threshold{10.5, 35.0}, -1, "Lạnh hơn 10,5" + kNn + "°C"},
      {Kind::ThSensor, "humidity", api::Threshold{40.0, 85.0}, 90, "Ẩm trên 85" + kNn + "%"},
      {Kind::ThSensor, "humidity", api::Threshold{40.0, 85.0}, 39.99, "Ẩm dưới 40" + kNn + "%"},
      {Kind::ThSensor, "humidity", api::Threshold{50.0, 40.0}, 45, "Ẩm trên 40" + kNn + "%"},  // above first
      {Kind::Camera, "soc_temp", api::Threshold{std::nullopt, 90.0}, 91, "Nhiệt camera trên 90" + kNn + "°C"},
      {Kind::Camera, "light", api::Threshold{20.0, std::nullopt}, 3, "Độ sáng ảnh dưới 20"},
      {Kind::Other, "pressure", api::Threshold{-1.5, std::nullopt}, -2, "pressure dưới \u22121,5"},
      {Kind::ThSensor, "temperature", std::nullopt, 99, std::nullopt},
      {Kind::ThSensor, "temperature", api::Threshold{}, 99, std::nullopt},
      {Kind::ThSensor, "temperature", api::Threshold{std::nullopt, 35.0}, kInf, std::nullopt},
      {Kind::ThSensor, "temperature", api::Threshold{0.0, 35.0}, kNaN, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(overview::beyond_reason(c.kind, c.key, c.threshold, c.x), c.want) << c.key << c.x;
}

// Keys in the built-in table are checked in table order, then the remaining thresholds. An offline
// device, or a text value, yields no reason.
TEST(OverviewBeyond, FirstBeyondWalksTheTableThenTheOtherThresholds) {
  struct Case {
    const char* name;
    Dev dev;
    std::optional<std::string> want;
  };
  const api::Thresholds both = {{"humidity", {std::nullopt, 80.0}}, {"temperature", {std::nullopt, 30.0}}};
  const Metrics both_high = {{"humidity", Value::Int(90)}, {"temperature", Value::Int(31)}};
  const Case cases[] = {
      // Table order puts temperature before humidity, whatever the key order.
      {"table order", {.id = 1, .metrics = both_high, .thresholds = both}, "Nóng hơn 30" + kNn + "°C"},
      {"offline", {.id = 1, .online = false, .metrics = both_high, .thresholds = both}, std::nullopt},
      {"text value", {.id = 1, .metrics = {{"temperature", Value::Text("99")}}, .thresholds = both}, std::nullopt},
      {"key outside the table",
       {.id = 1, .metrics = {{"aaa", Value::Int(5)}, {"temperature", Value::Int(20)}}, .thresholds = {{"aaa", {10.0, std::nullopt}}}},
       "aaa dưới 10"},
      {"table before other keys",
       {.id = 1, .metrics = {{"aaa", Value::Int(5)}, {"temperature", Value::Int(40)}},
        .thresholds = {{"aaa", {10.0, std::nullopt}}, {"temperature", {std::nullopt, 30.0}}}},
       "Nóng hơn 30" + kNn + "°C"},
      {"a camera's detection count",
       {.id = 1, .kind = Kind::Camera, .metrics = {{"det.person", Value::Int(4)}},
        .thresholds = {{"det.person", {std::nullopt, 2.0}}}},
       "Người trên 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(overview::first_beyond(state_of(c.dev)), c.want) << c.name;
}

// An offline device has a problem but no first problem to show, and an unseen one has neither. A
// threshold crossing is reported before a device fault, as a Warning. The stale amplifier, last
// seen at 1000 against a now of 100000, has no problem at all.
TEST(OverviewProblems, SeverityIsDecidedOnce) {
  struct Case {
    const char* name;
    Dev dev;
    bool has_problem;
    std::optional<Graded> first;
  };
  Metrics hot_gateway = gateway_fault();
  hot_gateway.insert_or_assign("mb1", Value::Int(9));
  Metrics hot_amp = amp_line("DISTORTED");
  hot_amp.insert_or_assign("x", Value::Int(9));
  const Case cases[] = {
      {"well", {.id = 1, .metrics = temperature(20), .thresholds = max_temperature(30)}, false, std::nullopt},
      {"beyond", {.id = 1, .metrics = temperature(31), .thresholds = max_temperature(30)}, true,
       Graded{"Nóng hơn 30" + kNn + "°C", Level::Warning}},
      {"offline is no first problem", {.id = 1, .online = false}, true, std::nullopt},
      {"not seen", {.id = 1, .seen = false, .online = false}, false, std::nullopt},
      {"gateway", {.id = 1, .kind = Kind::Hb220, .metrics = gateway_fault()}, true,
       Graded{"Lỗi tải ngõ ra 1", Level::Fault}},
      {"beyond before a gateway fault",
       {.id = 1, .kind = Kind::Hb220, .metrics = hot_gateway, .thresholds = {{"mb1", {std::nullopt, 5.0}}}}, true,
       Graded{"Điểm 1 trên 5", Level::Warning}},
      {"amplifier", {.id = 1, .kind = Kind::Amp, .metrics = amp_line("NO_CURRENT")}, true,
       Graded{"Kênh 1, loa trái: không có dòng", Level::Fault}},
      {"beyond before an amplifier fault",
       {.id = 1, .kind = Kind::Amp, .metrics = hot_amp, .thresholds = {{"x", {std::nullopt, 5.0}}}}, true,
       Graded{"x trên 5", Level::Warning}},
      {"stale amplifier", {.id = 1, .kind = Kind::Amp, .last_seen = 1000, .metrics = amp_line("NO_CURRENT")}, false,
       std::nullopt},
  };
  for (const auto& c : cases) {
    const DeviceState s = state_of(c.dev);
    // has_problem and first_problem are checked on the same state, so the two must agree on which
    // devices are well.
    EXPECT_EQ(overview::has_problem(s, kNow), c.has_problem) << c.name;
    EXPECT_EQ(overview::first_problem(s, kNow), c.first) << c.name;
  }
}

// Offline devices in the place are reported before anything else. A single one is named, with the
// outage length once it reaches a minute: 59 s adds nothing and 90 s floors to 1 minute. Two or
// more give a count, carry no device id, and outrank the gateway fault in between.
TEST(OverviewStatusLine, OfflineDevicesComeFirst) {
  const auto now = static_cast<std::int64_t>(kNow);
  struct Case {
    const char* name;
    std::vector<Dev> devs;
    std::optional<StatusLine> want;
  };
  const Case cases[] = {
      {"all well", {{.id = 1}, {.id = 2, .seen = false, .online = false}}, std::nullopt},
      {"59 s", {{.id = 3, .online = false, .last_seen = now - 59}}, StatusLine{3, "TB3 mất kết nối", Level::Fault}},
      {"90 s", {{.id = 3, .online = false, .last_seen = now - 90}}, StatusLine{3, "TB3 mất kết nối 1 phút", Level::Fault}},
      {"3 hours", {{.id = 3, .online = false, .last_seen = now - 3 * 3600}},
       StatusLine{3, "TB3 mất kết nối 3 giờ", Level::Fault}},
      {"never heard of", {{.id = 3, .online = false, .last_seen = std::nullopt}},
       StatusLine{3, "TB3 mất kết nối", Level::Fault}},
      {"two offline, whatever else",
       {{.id = 5, .online = false},
        {.id = 4, .kind = Kind::Hb220, .metrics = gateway_fault()},
        {.id = 3, .online = false}},
       StatusLine{std::nullopt, "2 thiết bị mất kết nối", Level::Fault}},
      {"other place only", {{.id = 3, .online = false, .place = 2}}, std::nullopt},
  };
  // Only place 1 is asked for, so an offline device in place 2 gives no line.
  for (const auto& c : cases) EXPECT_EQ(overview::status_line(store_of(c.devs), 1, kNow), c.want) << c.name;
}

// Without a place, every device counts. For one device the gateway fault outranks a crossing, but
// a warning-level amplifier fault does not. For several devices, all crossings give the crossing
// count text; a mix gives the general count text at the highest level among them.
TEST(OverviewStatusLine, ProblemsOfOnlineDevices) {
  Metrics hot_gateway = gateway_fault();
  hot_gateway.insert_or_assign("mb1", Value::Int(9));
  Metrics hot_amp = amp_line("DISTORTED");
  hot_amp.insert_or_assign("x", Value::Int(9));
  const api::Thresholds x_max = {{"x", {std::nullopt, 5.0}}};
  const Dev hot = {.id = 7, .metrics = temperature(35.5), .thresholds = max_temperature(35)};
  struct Case {
    const char* name;
    std::vector<Dev> devs;
    std::optional<StatusLine> want;
  };
  const Case cases[] = {
      {"one beyond", {hot}, StatusLine{7, "TB7 nóng hơn 35" + kNn + "°C", Level::Warning}},
      {"one amplifier fault", {{.id = 2, .kind = Kind::Amp, .metrics = amp_line("NO_CURRENT")}},
       StatusLine{2, "TB2 \u00B7 kênh 1, loa trái: không có dòng", Level::Fault}},
      {"gateway fault outweighs a crossing",
       {{.id = 4, .kind = Kind::Hb220, .metrics = hot_gateway, .thresholds = {{"mb1", {std::nullopt, 5.0}}}}},
       StatusLine{4, "TB4 \u00B7 lỗi tải ngõ ra 1", Level::Fault}},
      {"a warning fault does not",
       {{.id = 2, .kind = Kind::Amp, .metrics = hot_amp, .thresholds = x_max}},
       StatusLine{2, "TB2 x trên 5", Level::Warning}},
      {"three crossings",
       {hot,
        {.id = 1, .metrics = temperature(40), .thresholds = max_temperature(35)},
        {.id = 3, .metrics = temperature(36), .thresholds = max_temperature(35)}},
       StatusLine{std::nullopt, "3 thiết bị vượt ngưỡng", Level::Warning}},
      {"three, one of them a gateway fault",
       {hot,
        {.id = 1, .metrics = temperature(40), .thresholds = max_temperature(35)},
        {.id = 4, .kind = Kind::Hb220, .metrics = gateway_fault()}},
       StatusLine{std::nullopt, "3 thiết bị có cảnh báo", Level::Fault}},
      {"two, one an amplifier warning",
       {hot, {.id = 2, .kind = Kind::Amp, .metrics = amp_line("DISTORTED")}},
       StatusLine{std::nullopt, "2 thiết bị có cảnh báo", Level::Warning}},
  };
  for (const auto& c : cases) EXPECT_EQ(overview::status_line(store_of(c.devs), std::nullopt, kNow), c.want) << c.name;
}

// An offline device shows time since last seen and ignores extra. A problem shows its reason, and
// no last_seen means no data. Past 300 seconds the age is floored to minutes, so 301 s shows 5.
// When fresh, extra is shown if given, and unseen devices show extra as well.
TEST(OverviewTiles, TileSub) {
  const auto now = static_cast<std::int64_t>(kNow);
  struct Case {
    const char* name;
    Dev dev;
    std::optional<std::string_view> extra;
    std::optional<Graded> want;
  };
  // The amplifier's metrics are 400 s old, which floors to 6 minutes.
  Dev stale_amp = {.id = 1, .kind = Kind::Amp, .last_seen = now - 400, .metrics = {{"ch1_play", Value::Bool(true)}}};
  const Case cases[] = {
      {"offline", {.id = 1, .online = false, .last_seen = now - 120}, "Đang chạy",
       Graded{"Mất kết nối \u00B7 2 phút trước", Level::Fault}},
      {"offline without a time", {.id = 1, .online = false, .last_seen = std::nullopt}, std::nullopt,
       Graded{"Mất kết nối", Level::Fault}},
      {"problem", {.id = 1, .metrics = temperature(31), .thresholds = max_temperature(30)}, "Đang chạy",
       Graded{"Nóng hơn 30" + kNn + "°C", Level::Warning}},
      {"no data yet", {.id = 1, .last_seen = std::nullopt}, "Đang chạy", Graded{"Chưa có dữ liệu", Level::Normal}},
      {"stale", {.id = 1, .last_seen = now - 301}, "Đang chạy", Graded{"5 phút trước", Level::Normal}},
      {"300 s is fresh", {.id = 1, .last_seen = now - 300}, "Đang chạy", Graded{"Đang chạy", Level::Normal}},
      {"fresh without extra", {.id = 1}, std::nullopt, std::nullopt},
      {"not seen", {.id = 1, .seen = false, .online = false, .last_seen = std::nullopt}, "x",
       Graded{"x", Level::Normal}},
      {"an amplifier ages by its metrics", stale_amp, std::nullopt, Graded{"6 phút trước", Level::Normal}},
  };
  for (const auto& c : cases) EXPECT_EQ(overview::tile_sub(state_of(c.dev), c.extra, kNow), c.want) << c.name;

  // A fresh amplifier with no metrics still reads as having no data, since it ages only by its
  // metrics.
  DeviceState amp_no_metrics = state_of({.id = 1, .kind = Kind::Amp});
  EXPECT_EQ(overview::tile_sub(amp_no_metrics, std::nullopt, kNow), (Graded{"Chưa có dữ liệu", Level::Normal}));
}

// In the pinned view of place 1, problem devices lead (4 is offline), then ids in the custom order
// (5, 3), then the rest (1). Relay4 and Hb220 share the boards section. With the fourth argument
// true and no place, unpinned 2 and sensor 11 join, and 4 sorts by id after 2 rather than leading.
TEST(OverviewSections, PinnedProblemsFirstThenCustomOrder) {
  const Store s = store_of({
      {.id = 1, .kind = Kind::Camera},
      {.id = 2, .kind = Kind::Camera, .pinned = false},
      {.id = 3, .kind = Kind::Camera},
      {.id = 4, .kind = Kind::Camera, .online = false},  // a problem
      {.id = 5, .kind = Kind::Camera},
      {.id = 6, .kind = Kind::Relay4},
      {.id = 7, .kind = Kind::Hb220},
      {.id = 8, .kind = Kind::Amp},
      {.id = 9, .kind = Kind::Other},
      {.id = 10, .kind = Kind::Switch},
      {.id = 11, .kind = Kind::ThSensor, .place = 2},
  });
  const Ids order = {5, 3, 7};

  overview::Sections pinned;
  pinned.cameras = {4, 5, 3, 1};
  pinned.boards = {7, 6};
  pinned.amps = {8};
  pinned.others = {9};
  pinned.switches = {10};
  EXPECT_EQ(overview::overview(s, 1, order, false, kNow), pinned);

  overview::Sections all = pinned;
  all.cameras = {5, 3, 1, 2, 4};
  all.sensors = {11};
  EXPECT_EQ(overview::overview(s, std::nullopt, order, true, kNow), all);

  // group_of points at the section holding the id, or gives nullptr when none does.
  EXPECT_EQ(all.group_of(7), &all.boards);
  EXPECT_EQ(all.group_of(11), &all.sensors);
  EXPECT_EQ(all.group_of(12), nullptr);
}

TEST(OverviewPlaces, PlaceSumAndProblemText) {
  const Store s = store_of({
      {.id = 1, .online = false},
      {.id = 2, .online = false},
      {.id = 3, .seen = false, .online = false},
      {.id = 4, .kind = Kind::Hb220, .metrics = gateway_fault()},
      {.id = 5, .kind = Kind::Amp, .metrics = amp_line("DISTORTED")},
      {.id = 6, .kind = Kind::Amp, .metrics = amp_line("NO_CURRENT"), .thresholds = {{"ch1l_ma", {1.0, std::nullopt}}}},
      {.id = 7, .metrics = temperature(40), .thresholds = max_temperature(35), .place = 2},
  });
  // Device 6 has no "ch1l_ma": it is not beyond, so both amplifiers count.
  EXPECT_EQ(overview::place_sum(s, 1, kNow), (PlaceSum{6, 2, 0, 2, 1, Level::Fault}));
  // Place 1 has devices 1 to 6, with unseen device 3 not counted as offline. Over all places
  // device 7 adds to the total and to the crossing count.
  EXPECT_EQ(overview::place_sum(s, std::nullopt, kNow), (PlaceSum{7, 2, 1, 2, 1, Level::Fault}));

  struct Case {
    PlaceSum sum;
    std::optional<std::string> want;
  };
  // problem_text lists only the non-zero counts, in a fixed order. The total and the level are not
  // shown, and all-zero counts give no text even at Fault level.
  const Case cases[] = {
      {{9, 0, 0, 0, 0, Level::Fault}, std::nullopt},
      {{9, 2, 0, 0, 1, Level::Normal}, "2 mất kết nối, 1 gateway lỗi tải"},
      {{9, 1, 2, 3, 4, Level::Normal}, "1 mất kết nối, 2 vượt ngưỡng, 3 âm ly lỗi, 4 gateway lỗi tải"},
      {{9, 0, 0, 1, 0, Level::Warning}, "1 âm ly lỗi"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.sum.problem_text(), c.want);
}

// A device over a threshold counts as a crossing, not as an amplifier fault. Its fault still
// raises the level to Fault.
TEST(OverviewPlaces, AmplifierFaultOfADeviceBeyondCountsOnlyInTheLevel) {
  Metrics m = amp_line("NO_CURRENT");
  m.insert_or_assign("ch1_vol", Value::Int(90));
  const Store s = store_of({{.id = 1, .kind = Kind::Amp, .metrics = m, .thresholds = {{"ch1_vol", {std::nullopt, 80.0}}}}});
  EXPECT_EQ(overview::place_sum(s, std::nullopt, kNow), (PlaceSum{1, 0, 1, 0, 0, Level::Fault}));
}

// A place id is kept only when the store has that place, and an absent id stays absent.
TEST(OverviewPlaces, ResolvePlace) {
  const Store s = store_of({});
  EXPECT_EQ(overview::resolve_place(s, 2), 2);
  EXPECT_EQ(overview::resolve_place(s, 3), std::nullopt);
  EXPECT_EQ(overview::resolve_place(s, std::nullopt), std::nullopt);
}

// Entries are comma-separated, trimmed of ASCII and Unicode white space, and read as ASCII decimal
// int64 with one optional sign. Anything else, or anything out of range, is skipped, and repeats
// keep their first place: "007,7,-0,0" gives 7 and 0. order_text joins with commas, so the
// extremes survive a round trip.
TEST(OverviewOrder, ParseOrder) {
  struct Case {
    std::string text;
    Ids want;
  };
  const Case cases[] = {
      {" 12 ,x,+7,12,-3,,12345678901234567890", {12, 7, -3}},
      {"", {}},
      {",,,", {}},
      {"9223372036854775807,-9223372036854775808", {INT64_MAX, INT64_MIN}},
      {"9223372036854775808,-9223372036854775809", {}},
      {"+,-,+-1,-+1,--1,1 2,0x1,1e3,1.0", {}},
      {"007,7,-0,0", {7, 0}},
      {"\u00A05\u3000,\t6\n", {5, 6}},  // Unicode white space is trimmed
      {"\u0661", {}},                    // only ASCII digits
  };
  for (const auto& c : cases) EXPECT_EQ(overview::parse_order(c.text), c.want) << c.text;
  EXPECT_EQ(overview::order_text(std::vector<std::int64_t>{12, 7, -3}), "12,7,-3");
  EXPECT_EQ(overview::order_text(std::vector<std::int64_t>{}), "");
  const Ids round = {INT64_MIN, 0, INT64_MAX};
  EXPECT_EQ(overview::parse_order(overview::order_text(round)), round);
}

TEST(OverviewOrder, MoveItem) {
  struct Case {
    Ids order;
    Ids group;
    std::int64_t id;
    bool up;
    std::optional<Ids> want;
  };
  // The group's own sequence is what moves, and the step fails at its ends or for an unknown id.
  // The new sequence fills, in turn, the slots where group ids sat in the order, and the remaining
  // group ids are appended. For order {5}, moving 8 up gives 3, 8, 5: slot 0 takes 3, then 8 and 5
  // follow. A repeated outside id, 7, appears once in the result.
  const Case cases[] = {
      {{5}, {3, 5, 8}, 8, true, Ids{3, 8, 5}},
      {{5}, {3, 5, 8}, 3, true, std::nullopt},
      {{5}, {3, 5, 8}, 8, false, std::nullopt},
      {{5}, {3, 5, 8}, 9, true, std::nullopt},
      {{5}, {3, 5, 8}, 3, false, Ids{5, 3, 8}},
      // Ids outside the group keep their places.
      {{1, 3, 2, 8}, {3, 8}, 8, true, Ids{1, 8, 2, 3}},
      {{}, {4, 6}, 4, false, Ids{6, 4}},
      {{7, 7, 4}, {4, 6}, 6, true, Ids{7, 6, 4}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(overview::move_item(c.order, c.group, c.id, c.up), c.want) << c.id << (c.up ? " up" : " down");
  }
}

TEST(OverviewOrder, RankAndToggle) {
  // rank is the first index of the id, or the unsigned maximum when absent, which sorts it last.
  const Ids order = {4, 2, 4};
  EXPECT_EQ(overview::rank(order, 4), 0u);
  EXPECT_EQ(overview::rank(order, 2), 1u);
  EXPECT_EQ(overview::rank(order, 9), std::numeric_limits<std::uint64_t>::max());
  // Toggling removes every copy of a present id, both 4s here, and appends an absent one.
  EXPECT_EQ(overview::toggle_id(order, 4), (Ids{2}));
  EXPECT_EQ(overview::toggle_id(order, 9), (Ids{4, 2, 4, 9}));
  EXPECT_EQ(overview::toggle_id(Ids{}, 1), (Ids{1}));
}

// Under a minute, negative, NaN and infinite spans give nothing. Otherwise the span is floored to
// whole minutes below an hour, hours below a day, then days. 1e300 is held to the unsigned 64-bit
// maximum of seconds: 18446744073709551615 / 86400 is 213503982334601 days.
TEST(OverviewTexts, DurationShortAndLowerFirst) {
  const std::pair<double, std::optional<std::string>> durations[] = {
      {59, std::nullopt},    {59.99, std::nullopt}, {60, "1 phút"},       {119.9, "1 phút"},
      {3599, "59 phút"},     {3600, "1 giờ"},       {86399, "23 giờ"},    {86400, "1 ngày"},
      {1e300, "213503982334601 ngày"},              {-60, std::nullopt},  {kNaN, std::nullopt},
      {kInf, std::nullopt},
  };
  for (const auto& [s, want] : durations) EXPECT_EQ(overview::duration_short(s), want) << s;

  EXPECT_EQ(overview::lower_first("Nóng hơn 35"), "nóng hơn 35");
  EXPECT_EQ(overview::lower_first("Ẩm trên"), "ẩm trên");
  EXPECT_EQ(overview::lower_first("İ"), "i\u0307");
  EXPECT_EQ(overview::lower_first(""), "");
}

}  // namespace
