// The device list as the page recomputes it on every keystroke: a two-word
// search over 5,000 devices with Vietnamese names, in 20 places of 5 rooms,
// beside the floor of lower-casing the same 5,000 names once, turn about in
// the same run. The list folds each name once and also folds the place and
// room names, judges problems and sorts; the ratio shows what that costs over
// the bare case mapping.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "halmo_client/devices.hpp"
#include "halmo_proto/text.hpp"
#include "halmo_proto/ws.hpp"

namespace {

namespace api = halmo_proto::api;
namespace ws = halmo_proto::ws;
using halmo_client::store::Store;
using halmo_proto::kind::Kind;
using halmo_proto::value::Value;

constexpr int kDevices = 5000;
constexpr int kPlaces = 20;
constexpr int kRooms = 5;
constexpr double kNow = 1700001000.0;
constexpr const char* kQuery = "nhiệt TẦNG";

const char* const kWords[] = {"Cảm biến nhiệt", "Đèn sưởi", "Quạt hút", "Camera cổng", "Âm ly loa",
                              "Máy phun sương", "Ổ cắm", "Bơm nước"};

std::string name_of(int d) { return std::string(kWords[d % 8]) + " số " + std::to_string(d); }

Store make_store() {
  Store store;
  std::vector<api::Place> places;
  for (int p = 0; p < kPlaces; ++p) {
    api::Place place{p + 1, "Nhà Yến " + std::to_string(p + 1), "yen", {}};
    for (int r = 0; r < kRooms; ++r) {
      place.rooms.push_back({(p + 1) * 100 + r, p + 1, "Tầng " + std::to_string(r + 1)});
    }
    places.push_back(std::move(place));
  }
  store.set_places(std::move(places));
  ws::ServerMsg::Snapshot snapshot;
  std::vector<api::Device> devices;
  static constexpr Kind kKinds[] = {Kind::ThSensor, Kind::Switch, Kind::Camera, Kind::Amp};
  for (int d = 0; d < kDevices; ++d) {
    api::Device device;
    device.id = d + 1;
    device.kind = kKinds[d % 4];
    device.name = name_of(d);
    device.place_id = d % kPlaces + 1;
    device.room_id = device.place_id * 100 + d % kRooms;
    devices.push_back(std::move(device));
    snapshot.devices.push_back({d + 1, d % 7 != 0, static_cast<std::int64_t>(kNow) - 10,
                                {{"temperature", Value::Float(25.5)}, {"humidity", Value::Int(80)}}});
  }
  store.apply(ws::ServerMsg{std::move(snapshot)}, kNow);
  store.set_devices(std::move(devices));
  return store;
}

void BM_DeviceListRatioToLowerCase(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const Store store = make_store();
  std::vector<std::string> names;
  for (const auto& d : store.devices()) names.push_back(d.device.name);
  Clock::duration ours{};
  Clock::duration floor{};
  for (auto _ : state) {
    const auto start = Clock::now();
    auto list = halmo_client::devices::device_list(store, kQuery, kNow);
    benchmark::DoNotOptimize(list);
    const auto middle = Clock::now();
    for (const std::string& n : names) {
      auto lower = halmo_proto::text::lower(n);
      benchmark::DoNotOptimize(lower);
    }
    const auto end = Clock::now();
    ours += middle - start;
    floor += end - middle;
  }
  const auto ms = [&](Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count() / static_cast<double>(state.iterations());
  };
  state.counters["device_list_ms"] = ms(ours);
  state.counters["lower_names_ms"] = ms(floor);
  state.counters["ratio"] = ms(ours) / ms(floor);
}
BENCHMARK(BM_DeviceListRatioToLowerCase)->Unit(benchmark::kMillisecond);

}  // namespace
