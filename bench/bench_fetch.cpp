// Fetching over loopback HTTPS from the fetch tests' TLS server (Node,
// HTTP/2 through ALPN): the shell's client as `api_fetch` uses it (the fetch
// awaited in a task on the task pool, then the reply's JSON) beside plain
// libcurl doing the same transfers with one reused handle, turn about in the
// same run. Two loads: 1,000 small answers on one connection, and twenty
// 1 MiB bodies (ASCII, and Vietnamese text). The ratio should stay within 1.3 per
// request and within 2 per mebibyte.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include "halmo_app_lib/net.hpp"
#include "halmo_app_testing/roots.hpp"
#include "net_server.hpp"

namespace {

namespace net = halmo_app_lib::net;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kSmallRequests = 1000;
constexpr int kLargeRequests = 20;
constexpr std::size_t kLargeBody = 1'048'576;

struct Fixture {
  std::unique_ptr<net_server::Server> server;
  std::string error;
};

// The server, started once for the whole run.
Fixture& fixture() {
  static Fixture made = [] {
    Fixture f;
    const auto folder = std::filesystem::temp_directory_path() / ("halmo_bench_fetch_" + std::to_string(getpid()));
    auto started = net_server::Server::start(folder, HALMO_NODE, HALMO_OPENSSL, HALMO_NET_TEST_DIR);
    if (started) {
      f.server = std::make_unique<net_server::Server>(std::move(started).value());
    } else {
      f.error = started.error();
    }
    return f;
  }();
  return made;
}

std::string base() { return "https://127.0.0.1:" + std::to_string(fixture().server->ports().main); }

// `count` fetches of `path` one after another in one task, each reply
// written as JSON as the command answers it; whether every one came back
// with `body_size` bytes.
bool ours(const net::Net& client, const std::string& path, int count, std::size_t body_size) {
  std::promise<bool> done;
  auto finished = done.get_future();
  halmo_shell::spawn([](const net::Net& shared, net::FetchReq req, int times, std::size_t size,
                        std::promise<bool>& out) -> halmo_shell::Task<void> {
    bool ok = true;
    for (int i = 0; i < times && ok; ++i) {
      auto fetch = shared.fetch(req);
      net::Outcome outcome = co_await std::move(fetch);
      ok = outcome && outcome->status == 200 && outcome->body.size() == size;
      if (ok) {
        const std::string json = std::move(outcome).value().to_json();
        benchmark::DoNotOptimize(json.data());
      }
    }
    out.set_value(ok);
  }(client, net::FetchReq{"GET", base(), path, std::nullopt, std::nullopt, std::nullopt}, count, body_size, done));
  return finished.get();
}

// Plain libcurl: one handle for every request, the body appended to one
// buffer, the same protocol choice and the same server.
class Floor {
 public:
  Floor() : easy_(curl_easy_init()) {
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_CAINFO, fixture().server->root_file().c_str());
    curl_easy_setopt(easy_, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(easy_, CURLOPT_PROXY, "");
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Floor::on_body);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &body_);
  }
  Floor(const Floor&) = delete;
  Floor& operator=(const Floor&) = delete;
  ~Floor() { curl_easy_cleanup(easy_); }

  bool run(const std::string& path, int count, std::size_t body_size) {
    const std::string url = base() + path;
    curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
    for (int i = 0; i < count; ++i) {
      body_.clear();
      long status = 0;
      if (curl_easy_perform(easy_) != CURLE_OK) return false;
      curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
      if (status != 200 || body_.size() != body_size) return false;
      benchmark::DoNotOptimize(body_.data());
    }
    return true;
  }

 private:
  static size_t on_body(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
  }

  CURL* easy_;
  std::string body_;
};

// Both, turn about: `count` transfers of `path` by each per iteration, each
// over a connection of its own opened before the clock starts (the test
// server refuses streams once one connection has carried a thousand or so
// in a burst). The transfers go in ten blocks, and which of the two goes
// first changes from block to block: the server answers the first hundreds
// of requests on a connection markedly slower than later ones, so whichever
// always went first would carry that cost alone. The figures are per
// transfer (a request, or a mebibyte).
void ratio(benchmark::State& state, const std::string& path, int count, std::size_t body_size, const char* ours_name,
           const char* floor_name) {
  if (!fixture().error.empty()) {
    state.SkipWithError(fixture().error.c_str());
    return;
  }
  constexpr int kBlocks = 10;
  const int per_block = count / kBlocks;
  Clock::duration ours_time{};
  Clock::duration floor_time{};
  const auto timed = [](auto&& run, Clock::duration& total) {
    const auto start = Clock::now();
    const bool ok = run();
    total += Clock::now() - start;
    return ok;
  };
  for (auto _ : state) {
    const auto roots = halmo_app_testing::roots_trusting(fixture().server->root_pem());
    const auto client = net::Net::with_timeout(false, 15s, roots);
    Floor floor;
    if (!ours(*client, path, 1, body_size) || !floor.run(path, 1, body_size)) {
      state.SkipWithError("the warm-up transfers failed");
      return;
    }
    const auto run_ours = [&] { return timed([&] { return ours(*client, path, per_block, body_size); }, ours_time); };
    const auto run_floor = [&] { return timed([&] { return floor.run(path, per_block, body_size); }, floor_time); };
    for (int block = 0; block < kBlocks; ++block) {
      bool ours_ok = true;
      bool floor_ok = true;
      if (block % 2 == 0) {
        ours_ok = run_ours();
        floor_ok = run_floor();
      } else {
        floor_ok = run_floor();
        ours_ok = run_ours();
      }
      if (!ours_ok || !floor_ok) {
        state.SkipWithError(ours_ok ? "a libcurl transfer failed" : "a fetch failed");
        return;
      }
    }
  }
  const double units = static_cast<double>(state.iterations()) * kBlocks * per_block;
  const auto us = [units](Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count() / units; };
  state.counters[ours_name] = us(ours_time);
  state.counters[floor_name] = us(floor_time);
  state.counters["ratio"] = us(ours_time) / us(floor_time);
}

void BM_FetchSmallRatioToLibcurl(benchmark::State& state) {
  ratio(state, "/v1/status/200", kSmallRequests, 10, "halmo_us_per_request", "libcurl_us_per_request");
}
BENCHMARK(BM_FetchSmallRatioToLibcurl)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_FetchMebibyteRatioToLibcurl(benchmark::State& state) {
  ratio(state, "/v1/big/announced/1048576", kLargeRequests, kLargeBody, "halmo_us_per_mib", "libcurl_us_per_mib");
}
BENCHMARK(BM_FetchMebibyteRatioToLibcurl)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_FetchMebibyteTextRatioToLibcurl(benchmark::State& state) {
  ratio(state, "/v1/big/vi/1048576", kLargeRequests, kLargeBody, "halmo_us_per_mib", "libcurl_us_per_mib");
}
BENCHMARK(BM_FetchMebibyteTextRatioToLibcurl)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
