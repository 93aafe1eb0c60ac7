/*
 * Tests Store, which keeps the device list and places together with a Live state per device, fed
 * by ws server messages. A snapshot replaces all live state and marks the store loaded. Telemetry
 * and status each apply only if their server time is not older than the last one of that kind. Ids
 * not in the list wait in a capped map until set_devices or upsert_device adopts them. Devices
 * listed after the first snapshot with no data are watched by settle_new until data arrives or the
 * watch runs out.
 */
#include "halmo_client/store.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

namespace api = halmo_proto::api;
namespace ws = halmo_proto::ws;
using halmo_client::store::Live;
using halmo_client::store::Store;
using halmo_proto::value::Metrics;
using halmo_proto::value::Value;

// Every device lands in place 1 and room 10 unless told otherwise. The shared flag attaches a
// view-level SharedFrom, which set_devices uses when remapping places.
api::Device dev(std::int64_t id, std::int64_t place_id = 1, bool shared = false) {
  api::Device d;
  d.id = id;
  d.uid = "U" + std::to_string(id);
  d.project = "p";
  d.name = "Thiết bị " + std::to_string(id);
  d.place_id = place_id;
  d.room_id = 10;
  if (shared) d.shared = halmo_proto::share::SharedFrom{"An", halmo_proto::share::ShareLevel::View, false};
  return d;
}

// Fields in order are id, online, last_seen (server time, optional) and metrics.
ws::DeviceLive entry(std::int64_t id, bool online, std::optional<std::int64_t> last_seen, Metrics metrics = {}) {
  return ws::DeviceLive{id, online, last_seen, std::move(metrics)};
}

ws::ServerMsg snapshot(std::vector<ws::DeviceLive> devices) { return {ws::ServerMsg::Snapshot{std::move(devices)}}; }

ws::ServerMsg telemetry(std::int64_t id, double ts, Metrics metrics) {
  return {ws::ServerMsg::Telemetry{id, ts, std::move(metrics)}};
}

ws::ServerMsg status(std::int64_t id, bool online, double ts) { return {ws::ServerMsg::Status{id, online, ts}}; }

// A single float temperature metric, the value most tests compare.
Metrics temp(double t) { return {{"temperature", Value::Float(t)}}; }

// The telemetry at 100 followed by a status at 101 leaves the device offline with telemetry_ts
// 100. A later telemetry stamped 99.5 is dropped whole; it neither brings the device online nor
// changes metrics.
TEST(StoreTelemetry, StaleTelemetryChangesNothing) {
  Store s;
  s.set_devices({dev(1)});
  s.apply(snapshot({entry(1, false, 50)}), 60);
  s.apply(telemetry(1, 100, temp(20)), 110);
  s.apply(status(1, false, 101), 111);
  const Live before = s.device(1)->live;
  ASSERT_FALSE(before.online);

  // The id is listed, so even ignored telemetry reports nothing unknown.
  EXPECT_TRUE(s.apply(telemetry(1, 99.5, temp(30)), 120).unknown.empty());
  EXPECT_EQ(s.device(1)->live, before);  // not even `online`

  // An equal server time is not stale. last_seen and metrics_at take the local time 130, not the
  // server time.
  s.apply(telemetry(1, 100, temp(25)), 130);  // the same server time applies
  const Live& after = s.device(1)->live;
  EXPECT_TRUE(after.online);
  EXPECT_EQ(after.metrics.at("temperature"), Value::Float(25));
  EXPECT_EQ(after.telemetry_ts, 100);
  EXPECT_EQ(after.last_seen, 130);
  EXPECT_EQ(after.metrics_at, 130);
}

// Telemetry raises last_seen to the local now only when now is finite and later. metrics_at is set
// only for a finite now. telemetry_ts is ordered apart from status_ts, so server time 1 is
// accepted after a status at 1000.
TEST(StoreTelemetry, StampsTheLocalTimeOnlyForwardAndOnlyWhenFinite) {
  struct Case {
    double now;
    std::optional<double> last_seen;
  };
  // The device was last seen at 1000 (the status's server time).
  const Case cases[] = {
      {1200, 1200},
      {900, 1000},  // an earlier local time does not move it back
      {std::numeric_limits<double>::quiet_NaN(), 1000},
      {std::numeric_limits<double>::infinity(), 1000},
  };
  for (const auto& c : cases) {
    Store s;
    s.set_devices({dev(1)});
    s.apply(status(1, true, 1000), 0);
    s.apply(telemetry(1, 1, temp(20)), c.now);
    const Live& live = s.device(1)->live;
    EXPECT_EQ(live.last_seen, c.last_seen) << c.now;
    EXPECT_EQ(live.metrics_at.has_value(), std::isfinite(c.now)) << c.now;
    EXPECT_EQ(live.telemetry_ts, 1) << c.now;
    EXPECT_TRUE(live.seen && live.online) << c.now;
  }
}

// A status at server time 400 after telemetry stamped locally at 500 leaves last_seen at 500,
// since the larger value is kept. It still sets status_ts and online, and it keeps the metrics.
// Status 399 is older and ignored, while 600 applies and raises last_seen.
TEST(StoreStatus, KeepsMetricsAndOrdersByServerTime) {
  Store s;
  s.set_devices({dev(1)});
  s.apply(telemetry(1, 5, temp(20)), 500);
  s.apply(status(1, false, 400), 0);
  const Live& live = s.device(1)->live;
  EXPECT_FALSE(live.online);
  EXPECT_EQ(live.last_seen, 500);  // the larger of the two
  EXPECT_EQ(live.status_ts, 400);
  EXPECT_EQ(live.metrics.size(), 1u);

  s.apply(status(1, true, 399), 0);  // older
  EXPECT_FALSE(s.device(1)->live.online);
  s.apply(status(1, true, 600), 0);
  EXPECT_TRUE(s.device(1)->live.online);
  EXPECT_EQ(s.device(1)->live.last_seen, 600);
}

// Ids 1000 through 1255 fill the waiting map to 256 entries. After that, new ids from telemetry or
// status are still reported as unknown but are not stored. waiting_mut returns nullptr for such an
// id.
TEST(StoreWaiting, UnknownIdsWaitUpToTheLimit) {
  Store s;
  for (std::int64_t id = 1000; id < 1256; ++id) {
    const auto r = s.apply(telemetry(id, 1, temp(20)), 10);
    ASSERT_EQ(r.unknown, std::vector<std::int64_t>{id});
  }
  ASSERT_EQ(s.waiting().size(), 256u);
  const auto before = s.waiting();

  EXPECT_EQ(s.apply(telemetry(2000, 1, temp(20)), 10).unknown, std::vector<std::int64_t>{2000});
  EXPECT_EQ(s.apply(status(2001, true, 1), 10).unknown, std::vector<std::int64_t>{2001});
  EXPECT_EQ(s.waiting(), before);
  EXPECT_EQ(s.waiting_mut(2000), nullptr);
  EXPECT_NE(s.waiting_mut(1000), nullptr);  // one already waiting is still reachable

  // A waiting id is still reported, and its data still updated.
  EXPECT_EQ(s.apply(telemetry(1000, 2, temp(21)), 20).unknown, std::vector<std::int64_t>{1000});
  EXPECT_EQ(s.waiting().at(1000).metrics.at("temperature"), Value::Float(21));
}

// Data for ids that waited moves into the device when it is listed, and the waiting entry is
// removed.
TEST(StoreWaiting, ListedDevicesTakeWhatWaited) {
  Store s;
  s.apply(status(2, false, 70), 0);
  s.apply(telemetry(3, 1, temp(20)), 80);
  s.set_devices({dev(2)});
  EXPECT_TRUE(s.device(2)->live.seen);  // status made it seen while it waited
  EXPECT_EQ(s.device(2)->live.last_seen, 70);
  EXPECT_FALSE(s.waiting().contains(2));
  EXPECT_TRUE(s.fresh().empty());  // before the first snapshot nothing is watched

  // upsert_device adopts a waiting entry the same way as set_devices, including the local metrics
  // stamp from the telemetry.
  s.upsert_device(dev(3));
  EXPECT_EQ(s.device(3)->live.metrics_at, 80);
  EXPECT_TRUE(s.waiting().empty());
}

// Listed devices missing from the snapshot are reset to a Live that is only seen. Entries that
// carry last_seen also get metrics_at equal to it (1000, not now 2000). Entries without a time
// keep their metrics but get no stamps. Earlier waiting data (id 9) is dropped.
TEST(StoreSnapshot, ReplacesLiveStateAndWaiting) {
  Store s;
  s.set_devices({dev(1), dev(2), dev(3)});
  s.apply(telemetry(2, 9, temp(19)), 100);
  s.apply(telemetry(9, 9, temp(19)), 100);  // waits, and is dropped by the snapshot
  ASSERT_TRUE(s.waiting().contains(9));

  const auto r = s.apply(snapshot({
                             entry(1, true, 1000, temp(20)),
                             entry(7, true, 5, temp(1)),
                             entry(3, true, std::nullopt, temp(22)),  // metrics but no time
                             entry(7, false, 6, temp(2)),
                             entry(8, true, std::nullopt),
                         }),
                         2000);
  // Unknown ids are reported once each, in order of first appearance.
  EXPECT_EQ(r.unknown, (std::vector<std::int64_t>{7, 8}));  // 7 once
  EXPECT_TRUE(s.loaded());

  const Live& one = s.device(1)->live;
  EXPECT_TRUE(one.seen && one.online);
  EXPECT_EQ(one.last_seen, 1000);
  EXPECT_EQ(one.metrics_at, 1000);
  EXPECT_EQ(one.metrics, temp(20));

  Live gone;  // listed, missing from the snapshot: seen, offline, nothing else
  gone.seen = true;
  EXPECT_EQ(s.device(2)->live, gone);

  const Live& three = s.device(3)->live;
  EXPECT_FALSE(three.last_seen);
  EXPECT_FALSE(three.metrics_at);
  EXPECT_EQ(three.metrics, temp(22));

  ASSERT_EQ(s.waiting().size(), 2u);
  // For a duplicated waiting id the later snapshot entry wins, unlike listed duplicates in the
  // next test.
  const Live& seven = s.waiting().at(7);  // the later entry
  EXPECT_FALSE(seven.online);
  EXPECT_EQ(seven.last_seen, 6);
  EXPECT_EQ(seven.metrics, temp(2));
  EXPECT_TRUE(seven.seen);
  EXPECT_FALSE(s.waiting().at(8).metrics_at);  // no metrics, no stamp
}

// The result must not depend on whether apply receives a copy or an rvalue. For ids 1, 2, 1 both
// copies of id 1 end up with the first entry's temp(20), and unknown id 5 waits with its metrics.
TEST(StoreSnapshot, MovedMessageGivesWhatACopiedOneGives) {
  // Two listed devices share an id: both take the first entry of that id.
  auto msg = snapshot({entry(1, true, 10, temp(20)), entry(1, false, 11, temp(21)), entry(5, true, 3, temp(5))});
  Store copied;
  Store moved;
  for (Store* s : {&copied, &moved}) s->set_devices({dev(1), dev(2), dev(1)});
  const auto a = copied.apply(msg, 0);
  const auto b = moved.apply(std::move(msg), 0);
  EXPECT_EQ(a.unknown, b.unknown);
  EXPECT_EQ(copied.devices(), moved.devices());
  EXPECT_EQ(copied.waiting(), moved.waiting());
  EXPECT_EQ(moved.devices()[2].live.metrics, temp(20));
  EXPECT_EQ(moved.waiting().at(5).metrics, temp(5));
}

// Command results, errors and object messages return no unknown ids, do not mark the store loaded,
// and leave Live at its default.
TEST(StoreSnapshot, OtherMessagesChangeNothing) {
  Store s;
  s.set_devices({dev(1)});
  const ws::ServerMsg others[] = {
      {ws::ServerMsg::CmdResult{"r1", true, std::nullopt}},
      {ws::ServerMsg::Error{ws::ErrorCode::Busy, "x"}},
      {ws::ServerMsg::Objs{1, 3, {}}},
  };
  for (const auto& m : others) {
    EXPECT_TRUE(s.apply(m, 5).unknown.empty());
    EXPECT_FALSE(s.loaded());
    EXPECT_EQ(s.device(1)->live, Live{});
  }
}

// Device 2 is listed after the first snapshot with no data, so it awaits first data. The first
// settle_new call arms a deadline of now + 90 and returns false. The call at t + 89 is still
// false. At t + 90 the device is marked seen, which makes it offline, the watch is cleared, and
// the call returns true.
TEST(StoreNewDevices, WatchArmsThenRunsOut) {
  const double t = 5000;
  Store s;
  s.set_devices({dev(1)});
  s.apply(snapshot({entry(1, true, 1)}), 10);
  s.upsert_device(dev(2));
  EXPECT_TRUE(s.awaiting_first(2));
  EXPECT_FALSE(s.awaiting_first(1));

  EXPECT_FALSE(s.settle_new(t));  // arms
  EXPECT_EQ(s.fresh().at(2), t + 90);
  EXPECT_FALSE(s.settle_new(t + 89));
  EXPECT_TRUE(s.awaiting_first(2));
  EXPECT_TRUE(s.settle_new(t + 90));
  EXPECT_TRUE(s.device(2)->live.seen);
  EXPECT_FALSE(s.awaiting_first(2));
  EXPECT_TRUE(s.fresh().empty());
}

// Listing after an empty snapshot watches all three devices, with deadlines at 190 once armed at
// 100. A status marks device 1 seen, and the next tick drops its watch. remove_device drops device
// 2 at once. Tick 150 is before the deadline, so it returns false. A new snapshot clears every
// watch and marks listed devices seen.
TEST(StoreNewDevices, WatchEndsWithDataRemovalOrSnapshot) {
  Store s;
  s.apply(snapshot({}), 0);
  s.set_devices({dev(1), dev(2), dev(3)});
  ASSERT_EQ(s.fresh().size(), 3u);
  s.settle_new(100);

  s.apply(status(1, true, 1), 0);  // data: seen, the tick drops the watch
  s.remove_device(2);
  EXPECT_FALSE(s.fresh().contains(2));
  EXPECT_FALSE(s.settle_new(150));
  EXPECT_EQ(s.fresh().size(), 1u);
  EXPECT_TRUE(s.awaiting_first(3));

  s.apply(snapshot({}), 0);
  EXPECT_TRUE(s.fresh().empty());
  EXPECT_TRUE(s.device(3)->live.seen);
}

// Data that waited after a snapshot makes the device seen at once, so it is never watched.
TEST(StoreNewDevices, OnlyUnwaitedDevicesAreWatched) {
  Store s;
  s.apply(snapshot({entry(4, false, 3)}), 0);
  s.upsert_device(dev(4));  // data waited: seen at once
  EXPECT_TRUE(s.device(4)->live.seen);
  EXPECT_FALSE(s.fresh().contains(4));
  // Before the first snapshot nothing waited is seen unless it was.
  Store early;
  // This creates an empty waiting slot before any snapshot. Adopting it does not make the device
  // seen.
  early.waiting_mut(4);
  early.upsert_device(dev(4));
  EXPECT_FALSE(early.device(4)->live.seen);
}

// upsert_device replaces the record but keeps its live state. set_devices takes the new list's
// order, reuses live state by id, starts new ids at the default Live and drops ids it omits.
// remove_device reports whether anything was removed.
TEST(StoreDevices, ListsKeepLiveStateById) {
  Store s;
  s.set_devices({dev(1), dev(2)});
  s.apply(telemetry(1, 3, temp(20)), 30);
  s.apply(status(2, false, 4), 0);

  api::Device renamed = dev(1);
  renamed.name = "Cổng";
  s.upsert_device(renamed);
  EXPECT_EQ(s.device(1)->device.name, "Cổng");
  EXPECT_EQ(s.device(1)->live.metrics, temp(20));

  s.set_devices({dev(3), dev(2), dev(1)});
  ASSERT_EQ(s.devices().size(), 3u);
  EXPECT_EQ(s.devices()[0].device.id, 3);
  EXPECT_EQ(s.devices()[2].device.name, "Thiết bị 1");  // the new record
  EXPECT_EQ(s.device(1)->live.telemetry_ts, 3);
  EXPECT_EQ(s.device(2)->live.status_ts, 4);
  EXPECT_EQ(s.device(3)->live, Live{});

  s.set_devices({dev(2)});
  EXPECT_EQ(s.device(1), nullptr);
  EXPECT_TRUE(s.remove_device(2));
  EXPECT_FALSE(s.remove_device(2));
}

// In set_devices, a shared device whose place is not among the user's places gets place_id -1 and
// no room. A shared device in a known place keeps its place, and so does an owned device in an
// unknown place.
TEST(StoreDevices, SharedDevicesOutsideTheUsersPlacesStandApart) {
  Store s;
  s.set_places({api::Place{1, "Nhà", "yen", {}}});
  struct Case {
    api::Device device;
    std::int64_t place_id;
    std::optional<std::int64_t> room_id;
  };
  const Case cases[] = {
      {dev(1, 9, true), -1, std::nullopt},
      {dev(2, 1, true), 1, 10},
      {dev(3, 9, false), 9, 10},
  };
  std::vector<api::Device> list;
  for (const auto& c : cases) list.push_back(c.device);
  s.set_devices(list);
  for (const auto& c : cases) {
    const auto* d = s.device(c.device.id);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->device.place_id, c.place_id) << c.device.id;
    EXPECT_EQ(d->device.room_id, c.room_id) << c.device.id;
  }
  s.upsert_device(dev(1, 9, true));  // no place check here
  EXPECT_EQ(s.device(1)->device.place_id, 9);
}

// upsert_room ignores a room whose place is not loaded, and replaces rooms by id within its place.
// remove_room clears room_id on the devices in that room. It returns false when no place holds the
// room, yet it still clears device 3's room_id. upsert_place replaces the whole record, rooms
// included, and appends new places. remove_place leaves the devices alone.
TEST(StorePlaces, RoomsBelongToKnownPlaces) {
  Store s;
  s.set_places({api::Place{1, "A", "", {api::Room{10, 1, "P1"}}}, api::Place{2, "B", "", {}}});
  s.set_devices({dev(1), dev(2)});

  s.upsert_room(api::Room{11, 3, "X"});  // place 3 is not loaded
  EXPECT_EQ(s.places()[0].rooms.size(), 1u);
  EXPECT_EQ(s.places()[1].rooms.size(), 0u);

  s.upsert_room(api::Room{10, 1, "P1 mới"});
  s.upsert_room(api::Room{12, 2, "Q"});
  EXPECT_EQ(s.places()[0].rooms, (std::vector<api::Room>{{10, 1, "P1 mới"}}));
  EXPECT_EQ(s.places()[1].rooms, (std::vector<api::Room>{{12, 2, "Q"}}));

  EXPECT_TRUE(s.remove_room(10));
  EXPECT_TRUE(s.places()[0].rooms.empty());
  EXPECT_FALSE(s.device(1)->device.room_id);

  s.upsert_device(dev(3));  // in room 10, which no place holds now
  EXPECT_FALSE(s.remove_room(10));
  EXPECT_FALSE(s.device(3)->device.room_id);

  s.upsert_place(api::Place{2, "B2", "trai", {}});
  s.upsert_place(api::Place{4, "D", "", {}});
  ASSERT_EQ(s.places().size(), 3u);
  EXPECT_EQ(s.places()[1].name, "B2");
  EXPECT_TRUE(s.places()[1].rooms.empty());  // the whole record, rooms included
  EXPECT_TRUE(s.remove_place(2));
  EXPECT_FALSE(s.remove_place(2));
  EXPECT_EQ(s.devices().size(), 3u);  // devices untouched
}

}  // namespace

namespace {

using halmo_client::store::DeviceState;

// offline() is true only for a device that is seen and not online. number() converts Int to
// double, so -9007199254740993, which is not representable, becomes the nearest double,
// -9007199254740992. NaN, infinities, Bool, Text and missing keys give nullopt. metric() returns a
// pointer into the live map itself, or nullptr when the key is missing.
TEST(StoreReading, OfflineAndMetricValues) {
  struct Case {
    bool seen;
    bool online;
    bool offline;
  };
  const Case cases[] = {{true, false, true}, {false, false, false}, {true, true, false}, {false, true, false}};
  for (const auto& c : cases) {
    DeviceState d;
    d.live.seen = c.seen;
    d.live.online = c.online;
    EXPECT_EQ(d.offline(), c.offline) << c.seen << c.online;
  }

  DeviceState d;
  d.live.metrics = {{"i", Value::Int(-9007199254740993)}, {"f", Value::Float(2.5)},
                    {"nan", Value::Float(std::numeric_limits<double>::quiet_NaN())},
                    {"inf", Value::Float(-std::numeric_limits<double>::infinity())},
                    {"b", Value::Bool(true)}, {"t", Value::Text("5")}};
  const std::pair<const char*, std::optional<double>> numbers[] = {
      {"i", -9007199254740992.0}, {"f", 2.5}, {"nan", std::nullopt}, {"inf", std::nullopt},
      {"b", std::nullopt},        {"t", std::nullopt}, {"missing", std::nullopt},
  };
  for (const auto& [key, want] : numbers) EXPECT_EQ(d.number(key), want) << key;
  EXPECT_EQ(d.metric("t"), &d.live.metrics.at("t"));
  EXPECT_EQ(d.metric("missing"), nullptr);
}

}  // namespace
