// The device store under the server's traffic. A snapshot of 1,000 devices
// with 40 metrics each, read from its text and applied to a store listing
// those devices, beside nlohmann-json's own parse of the same text: the
// store's whole road must stay within twice that raw parse. Then the steady
// stream: 100,000 telemetry messages applied to a 1,000-device store.
#include <benchmark/benchmark.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "halmo_client/store.hpp"
#include "halmo_proto/ws.hpp"

namespace {

namespace api = halmo_proto::api;
namespace ws = halmo_proto::ws;
using halmo_client::store::Store;
using halmo_proto::value::Value;

constexpr int kDevices = 1000;
constexpr int kMetrics = 40;
constexpr int kTelemetry = 100000;
constexpr std::int64_t kFirstId = 100000;

// A mix like a site's: mostly readings, some counters, switches and words.
Value metric_value(int device, int metric) {
  const int n = device * kMetrics + metric;
  switch (metric % 8) {
    case 0:
    case 1:
    case 2:
    case 3: return Value::Float(20.0 + (n % 1000) / 10.0 + 0.05);
    case 4:
    case 5: return Value::Int(n % 100000);
    case 6: return Value::Bool(n % 2 == 0);
    default: return Value::Text(n % 3 == 0 ? "ok" : "loi_cam_bien");
  }
}

std::string metric_key(int metric) { return "point_" + std::to_string(metric); }

const std::string& snapshot_text() {
  static const std::string text = [] {
    ws::ServerMsg::Snapshot snapshot;
    for (int d = 0; d < kDevices; ++d) {
      ws::DeviceLive device;
      device.id = kFirstId + d;
      device.online = d % 5 != 0;
      if (d % 3 != 0) device.last_seen = 1700000000 + d;
      for (int m = 0; m < kMetrics; ++m) device.metrics.emplace(metric_key(m), metric_value(d, m));
      snapshot.devices.push_back(std::move(device));
    }
    return ws::ServerMsg{std::move(snapshot)}.to_json();
  }();
  return text;
}

std::vector<api::Device> device_list() {
  std::vector<api::Device> out;
  out.reserve(kDevices);
  for (int d = 0; d < kDevices; ++d) {
    api::Device device;
    device.id = kFirstId + d;
    device.uid = "U" + std::to_string(d);
    device.project = "halmo";
    device.kind = halmo_proto::kind::Kind::Other;
    device.name = "Thiết bị " + std::to_string(d);
    device.place_id = 1;
    out.push_back(std::move(device));
  }
  return out;
}

Store listed_store() {
  Store store;
  store.set_devices(device_list());
  return store;
}

// Parses the snapshot and applies it, as the page does with each one.
void apply_snapshot_text(Store& store, const std::string& text) {
  auto msg = ws::ServerMsg::parse(text);
  if (!msg.ok()) std::abort();
  auto result = store.apply(std::move(msg).value(), 1700001000.0);
  benchmark::DoNotOptimize(result);
}

void set_rate(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(snapshot_text().size()));
}

void BM_StoreSnapshotParseAndApply(benchmark::State& state) {
  const std::string& text = snapshot_text();
  Store store = listed_store();
  for (auto _ : state) apply_snapshot_text(store, text);
  set_rate(state);
}
BENCHMARK(BM_StoreSnapshotParseAndApply)->Unit(benchmark::kMillisecond);

void BM_StoreSnapshotNlohmannParse(benchmark::State& state) {
  const std::string& text = snapshot_text();
  for (auto _ : state) {
    auto j = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(j);
  }
  set_rate(state);
}
BENCHMARK(BM_StoreSnapshotNlohmannParse)->Unit(benchmark::kMillisecond);

// Both, turn about, in one run: the ratio is the store's time over the raw
// parse's, which must stay at or below 2.
void BM_StoreSnapshotRatioToNlohmann(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const std::string& text = snapshot_text();
  Store store = listed_store();
  Clock::duration ours{};
  Clock::duration floor{};
  for (auto _ : state) {
    const auto start = Clock::now();
    apply_snapshot_text(store, text);
    const auto middle = Clock::now();
    auto j = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(j);
    const auto end = Clock::now();
    ours += middle - start;
    floor += end - middle;
  }
  const auto ms = [&](Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count() / static_cast<double>(state.iterations());
  };
  state.counters["store_ms"] = ms(ours);
  state.counters["nlohmann_ms"] = ms(floor);
  state.counters["ratio"] = ms(ours) / ms(floor);
}
BENCHMARK(BM_StoreSnapshotRatioToNlohmann)->Unit(benchmark::kMillisecond);

// A few readings per message, the devices in turn, time moving forward.
const std::vector<ws::ServerMsg>& telemetry_messages() {
  static const std::vector<ws::ServerMsg> messages = [] {
    std::vector<ws::ServerMsg> out;
    out.reserve(kTelemetry);
    for (int i = 0; i < kTelemetry; ++i) {
      const int d = i % kDevices;
      ws::ServerMsg::Telemetry t;
      t.id = kFirstId + d;
      t.ts = 1700000000.0 + i;
      for (int m = i % 4; m < kMetrics; m += 13) t.metrics.emplace(metric_key(m), metric_value(d, m + i));
      out.push_back(ws::ServerMsg{std::move(t)});
    }
    return out;
  }();
  return messages;
}

void BM_StoreTelemetry(benchmark::State& state) {
  const auto& messages = telemetry_messages();
  for (auto _ : state) {
    state.PauseTiming();
    Store store = listed_store();
    const std::string& text = snapshot_text();
    apply_snapshot_text(store, text);
    state.ResumeTiming();
    double now = 1700001000.0;
    for (const ws::ServerMsg& msg : messages) {
      auto result = store.apply(msg, now);
      benchmark::DoNotOptimize(result);
      now += 0.01;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kTelemetry);
  state.counters["msgs_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kTelemetry,
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StoreTelemetry)->Unit(benchmark::kMillisecond);

}  // namespace
