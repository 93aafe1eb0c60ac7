/*
 * Tests the device-list helpers against a Store built by store_of. fold and matches drive search,
 * device_list groups by place and room, row_sub gives the status line under each row, and
 * running_text gives metric strings. store_of sets two places, applies a live snapshot at kNow,
 * and then sets the device records. It upserts devices marked unseen only afterwards, so they
 * count as awaiting their first data. Every helper takes the same kNow clock.
 */
#include "halmo_client/devices.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "halmo_proto/ws.hpp"

namespace {

namespace devices = halmo_client::devices;
namespace api = halmo_proto::api;
namespace ws = halmo_proto::ws;
using devices::PlaceGroup;
using halmo_client::overview::Graded;
using halmo_client::overview::Level;
using halmo_client::rooms::RoomGroup;
using halmo_client::store::DeviceState;
using halmo_client::store::Store;
using halmo_proto::kind::Kind;
using halmo_proto::value::Metrics;
using halmo_proto::value::Value;

// The clock in seconds, matching last_seen. kNow - 400 therefore reads as "6 minutes ago", because
// 400 s is floored to 6 minutes.
constexpr double kNow = 100000;
// The narrow no-break space (U+202F), expected between a number and its percent sign.
const std::string kNn = "\u202F";

// One test device. The defaults put it in place 1 with no room, online, seen and last seen at
// kNow. With seen false, the device skips the snapshot and the first record list, and is upserted
// later.
struct Dev {
  std::int64_t id;
  Kind kind;
  std::string name;
  std::int64_t place = 1;
  std::optional<std::int64_t> room = std::nullopt;
  bool online = true;
  Metrics metrics = {};
  std::optional<std::int64_t> parent = std::nullopt;
  bool seen = true;
  std::optional<std::int64_t> last_seen = static_cast<std::int64_t>(kNow);
};

Store store_of(const std::vector<Dev>& devs) {
  Store s;
  // Place 1 has room 10, and place 5 has no rooms. Devices that use place ids not listed here (-1,
  // 7) exercise the fallback groups.
  s.set_places({api::Place{1, "Nhà Yến 1", "yen", {{10, 1, "Tầng trên"}}}, api::Place{5, "Xưởng", "xuong", {}}});
  std::vector<ws::DeviceLive> live;
  std::vector<api::Device> later;
  std::vector<api::Device> records;
  for (const Dev& d : devs) {
    api::Device r;
    r.id = d.id;
    r.kind = d.kind;
    r.name = d.name;
    r.place_id = d.place;
    r.room_id = d.room;
    // The parent link makes the device report through that camera id; row_sub then names the
    // camera, or only says "via camera" when the id has no device.
    if (d.parent) r.parent = api::ParentLink{*d.parent, "cam", 1, std::nullopt, std::nullopt};
    if (d.seen) {
      live.push_back({d.id, d.online, d.last_seen, d.metrics});
      records.push_back(r);
    } else {
      later.push_back(r);
    }
  }
  // The snapshot goes in before set_devices, so the seen devices already have live data when their
  // records arrive.
  s.apply(ws::ServerMsg{ws::ServerMsg::Snapshot{std::move(live)}}, kNow);
  s.set_devices(std::move(records));
  // listed after the first snapshot: watched until their first data
  for (api::Device& r : later) s.upsert_device(std::move(r));
  return s;
}

TEST(DevicesFold, LowerCaseWithoutMarks) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"Nhà Yến 2", "nha yen 2"},
      {"ĐÈN Ưu", "den uu"},
      {"Ổ cắm ĐIỆN", "o cam dien"},
      {"Ye\u0302\u0301n", "yen"},  // written with separate marks
      {"\u0130stanbul", "istanbul"},
      {"Straße 東京", "straße 東京"},
      {"a\xFF" "B", "a\xFF" "b"},
  };
  for (const Case& c : cases) EXPECT_EQ(devices::fold(c.in), c.want) << c.in;
}

TEST(DevicesMatches, EveryWordSomewhere) {
  struct Case {
    const char* search;
    const char* name;
    const char* extra;
    bool want;
  };
  // Each blank-separated word of the folded search must occur as a contiguous substring of the
  // folded name or extra. "n x" matches because "n" is in Đèn and "x" in Xưởng, while "yen3"
  // fails. A search made only of blanks, including Unicode spaces, matches everything.
  const Case cases[] = {
      {"yến", "Nhà Yến 2", "", true},
      {"yen 2", "Nhà Yến 2", "", true},
      {"yen3", "Nhà Yến 2", "", false},
      {"DEN", "Đèn", "", true},
      {"", "Đèn", "", true},
      {" \u3000 ", "Đèn", "", true},
      {"\u00A0den\u2003xuong ", "Đèn", "Xưởng Kho", true},
      {"den kho", "Đèn", "Xưởng", false},
      {"n x", "Đèn", "Xưởng", true},
  };
  for (const Case& c : cases) EXPECT_EQ(devices::matches(c.search, c.name, c.extra), c.want) << c.search;
}

TEST(DevicesList, GroupsByPlaceThenProblemsKindNameId) {
  // Place 1 and place 5 come first, then the shared group for -1, then the group for the unknown
  // place 7. Device 5 points at room 99, which does not exist.
  const Store s = store_of({
      {1, Kind::Camera, "Camera cổng", 5},
      {2, Kind::Switch, "Quạt", 5},
      {3, Kind::ThSensor, "Chung", -1},
      {4, Kind::ThSensor, "Lạ", 7},
      {5, Kind::Switch, "Đèn", 1, 99},
      {6, Kind::ThSensor, "b", 1, 10},
      {7, Kind::ThSensor, "A", 1},
  });
  const std::vector<PlaceGroup> all = devices::device_list(s, "  ", kNow);
  ASSERT_EQ(all.size(), 4u);
  // Fields: title, ids in display order, room groups, place id. Device 5's missing room puts it in
  // the unassigned group next to 7. Within the place the ThSensors (A, then b) come before the
  // Switch.
  EXPECT_EQ(all[0], (PlaceGroup{"Nhà Yến 1",
                                {7, 6, 5},
                                {RoomGroup{10, "Tầng trên", {6}}, RoomGroup{std::nullopt, "Chưa xếp phòng", {7, 5}}},
                                1}));
  EXPECT_EQ(all[1].title, "Xưởng");
  EXPECT_EQ(all[1].ids, (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(all[2].title, "Được chia sẻ");
  EXPECT_EQ(all[2].place, -1);
  EXPECT_EQ(all[3].title, "Nơi khác");
  EXPECT_EQ(all[3].place, 7);

  // a deleted room still reads "Chưa xếp phòng"; place and room names count
  struct Case {
    const char* search;
    std::vector<std::int64_t> ids;
  };
  // Search also covers place names and room labels. "xep" finds only device 5, through the
  // unassigned label its missing room gives it. "NHA YEN b" mixes place words with the device name
  // b.
  const Case cases[] = {{"xep", {5}}, {"xuong", {1, 2}}, {"tang tren", {6}}, {"NHA YEN b", {6}}, {"zzz", {}}};
  for (const Case& c : cases) {
    std::vector<std::int64_t> got;
    for (const PlaceGroup& g : devices::device_list(s, c.search, kNow)) got.insert(got.end(), g.ids.begin(), g.ids.end());
    EXPECT_EQ(got, c.ids) << c.search;
  }

  // The second device is never seen, so it stays awaiting data.
  const Store broken = store_of({{1, Kind::Camera, "Camera cổng", 5}, {2, Kind::Switch, "Quạt", 5, std::nullopt, false}});
  // The awaited switch counts as a problem and moves ahead of the camera, even though cameras come
  // before switches otherwise.
  EXPECT_EQ(devices::device_list(broken, "", kNow)[0].ids, (std::vector<std::int64_t>{2, 1}));
}

TEST(DevicesRowSub, StatusViaAndProblems) {
  const Metrics th = {{"temperature", Value::Float(25.5)}, {"humidity", Value::Int(70)}};
  const Store s = store_of({
      {1, Kind::Camera, "Cổng", 1, std::nullopt, false},
      {2, Kind::ThSensor, "Kho", 1, std::nullopt, false, th, 1},
      {3, Kind::Camera, "Sân", 1},
      {4, Kind::ThSensor, "Sân", 1, std::nullopt, false, {}, 3, true, std::nullopt},
      {5, Kind::ThSensor, "Tầng", 1, std::nullopt, true, th, 3},
      {6, Kind::Switch, "Quạt", 1},
      {7, Kind::Switch, "Đèn", 1, std::nullopt, true, {{"relay", Value::Bool(true)}}},
      {8, Kind::Camera, "Mới", 1, std::nullopt, true, {}, std::nullopt, false},
      {9, Kind::ThSensor, "Nóng", 1, std::nullopt, true, {{"temperature", Value::Float(25.5)}}, 42},
      {10, Kind::ThSensor, "Cũ", 1, std::nullopt, true, th, std::nullopt, true,
       static_cast<std::int64_t>(kNow) - 400},
  });
  struct Case {
    std::int64_t id;
    std::optional<Graded> want;
  };
  // Device 2 is offline, but its parent camera 1 is offline too, so its line blames the camera at
  // Normal level rather than Fault. Device 4 has neither metrics nor last_seen, so it waits.
  // Device 6 is a switch with no relay metric and gets no line. Device 9's parent 42 has no
  // record, so the camera goes unnamed. Device 10 was last seen 400 s ago, so its age replaces its
  // readings. Camera 1 is offline and graded Fault, and its last_seen at kNow reads "just now".
  const Case cases[] = {
      {2, Graded{"Camera mất kết nối · Qua camera Cổng", Level::Normal}},
      {4, Graded{"Đang chờ · Qua camera Sân", Level::Normal}},
      {5, Graded{"25,5° · 70" + kNn + "% · Qua camera Sân", Level::Normal}},
      {6, std::nullopt},
      {7, Graded{"Đang bật", Level::Normal}},
      {3, Graded{"Trực tuyến", Level::Normal}},
      {1, Graded{"Mất kết nối · vừa xong", Level::Fault}},
      {9, Graded{"25,5° · Qua camera", Level::Normal}},
      {10, Graded{"6 phút trước", Level::Normal}},
  };
  for (const Case& c : cases) EXPECT_EQ(devices::row_sub(s, *s.device(c.id), kNow), c.want) << c.id;

  // still awaited: even an online camera says so
  DeviceState fresh = *s.device(8);
  fresh.live.online = true;
  EXPECT_EQ(devices::row_sub(s, fresh, kNow), (Graded{"Đang chờ số đo đầu tiên", Level::Normal}));
}

TEST(DevicesRunningText, FiniteNumberPointsInTableOrder) {
  DeviceState d;
  d.device.kind = Kind::ThSensor;
  d.live.metrics = {{"humidity", Value::Int(70)}, {"temperature", Value::Float(21.25)}};
  // Points follow a fixed table order, temperature before humidity, and not the map's order. 21.25
  // keeps two decimals with a comma, and 70 gets the narrow space before %.
  EXPECT_EQ(devices::running_text(d), (std::vector<std::string>{"21,25°", "70" + kNn + "%"}));
  // Text values and NaN are skipped; with nothing left, the list is empty.
  d.live.metrics = Metrics{{"humidity", Value::Text("70")}, {"temperature", Value::Float(std::nan(""))}};
  EXPECT_TRUE(devices::running_text(d).empty());
}

}  // namespace
