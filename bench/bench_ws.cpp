// Reading the server's device snapshot, the largest message the page takes:
// 1,000 devices with 40 metrics each. Beside it, nlohmann-json's own parse
// into its tree of the same text, and our JSON layer alone, to show where
// the time goes.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "halmo_proto/json.hpp"
#include "halmo_proto/ws.hpp"

namespace {

namespace ws = halmo_proto::ws;
using halmo_proto::value::Value;

constexpr int kDevices = 1000;
constexpr int kMetrics = 40;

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

const std::string& snapshot_text() {
  static const std::string text = [] {
    ws::ServerMsg::Snapshot snapshot;
    for (int d = 0; d < kDevices; ++d) {
      ws::DeviceLive device;
      device.id = 100000 + d;
      device.online = d % 5 != 0;
      if (d % 3 != 0) device.last_seen = 1700000000 + d;
      for (int m = 0; m < kMetrics; ++m) {
        std::string key = "point_";
        key += std::to_string(m);
        device.metrics.emplace(std::move(key), metric_value(d, m));
      }
      snapshot.devices.push_back(std::move(device));
    }
    return ws::ServerMsg{std::move(snapshot)}.to_json();
  }();
  return text;
}

void set_rate(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(snapshot_text().size()));
}

void BM_WsSnapshotRead(benchmark::State& state) {
  const std::string& text = snapshot_text();
  for (auto _ : state) {
    auto msg = ws::ServerMsg::parse(text);
    if (!msg.ok()) state.SkipWithError("snapshot did not read");
    benchmark::DoNotOptimize(msg);
  }
  set_rate(state);
}
BENCHMARK(BM_WsSnapshotRead)->Unit(benchmark::kMillisecond);

void BM_WsSnapshotJsonLayerOnly(benchmark::State& state) {
  const std::string& text = snapshot_text();
  for (auto _ : state) {
    auto j = halmo_proto::json::parse(text);
    benchmark::DoNotOptimize(j);
  }
  set_rate(state);
}
BENCHMARK(BM_WsSnapshotJsonLayerOnly)->Unit(benchmark::kMillisecond);

// The part of the read that is ours: from the parsed tree to the message.
void BM_WsSnapshotFromTree(benchmark::State& state) {
  const std::optional<halmo_proto::json::Json> tree = halmo_proto::json::parse(snapshot_text());
  for (auto _ : state) {
    auto msg = ws::ServerMsg::from_json(*tree);
    benchmark::DoNotOptimize(msg);
  }
  set_rate(state);
}
BENCHMARK(BM_WsSnapshotFromTree)->Unit(benchmark::kMillisecond);

void BM_WsSnapshotNlohmannParse(benchmark::State& state) {
  const std::string& text = snapshot_text();
  for (auto _ : state) {
    auto j = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(j);
  }
  set_rate(state);
}
BENCHMARK(BM_WsSnapshotNlohmannParse)->Unit(benchmark::kMillisecond);

void BM_WsSnapshotWrite(benchmark::State& state) {
  const auto msg = ws::ServerMsg::parse(snapshot_text());
  for (auto _ : state) {
    std::string text = msg.value().to_json();
    benchmark::DoNotOptimize(text);
  }
  set_rate(state);
}
BENCHMARK(BM_WsSnapshotWrite)->Unit(benchmark::kMillisecond);

}  // namespace
