// A clip at its largest (256 MiB) handed over the fast road: raw 1 MiB
// chunks read with their "x-dl-id"/"x-dl-off" headers, appended to the part
// file and hashed as they come, then the finish (digest check, flush) and
// the placement into the Videos folder. Beside it, in the same run, the
// floor: OpenSSL's SHA-256 over the same bytes in the same 1 MiB pieces,
// which no save that checks the digest can skip. The chunked save should
// reach at least 70 % of the floor's MB/s.
//
// A second floor shows what the disk allows: the same bytes written in the
// same pieces to a plain file and flushed, as every save must flush. Where
// the disk is slower than the hash, it bounds the save, not our code.
//
// The folders live under $TMPDIR (else /tmp); the flush to disk is part of
// what is measured, so a slow disk shows in the figure.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "halmo_app_lib/dl.hpp"
#include "halmo_client/dlclip.hpp"

namespace {

namespace dl = halmo_app_lib::dl;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kClip = 268435456;
constexpr std::size_t kChunk = 1048576;

const std::vector<std::uint8_t>& clip() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> out(kClip);
    std::uint32_t x = 2463534242u;
    for (auto& b : out) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      b = static_cast<std::uint8_t>(x);
    }
    return out;
  }();
  return bytes;
}

const std::string& digest() {
  static const std::string text = halmo_client::dlclip::sha256_hex(
      std::string_view(reinterpret_cast<const char*>(clip().data()), clip().size()));
  return text;
}

fs::path folder() {
  static const fs::path made = [] {
    const char* tmp = std::getenv("TMPDIR");
    fs::path p = fs::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") / ("halmo_bench_dl_" + std::to_string(getpid()));
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
  }();
  return made;
}

// One whole save: every chunk as the command reads it, the finish and the
// placement; the placed file is removed afterwards, outside the timing.
bool ours(dl::Dl& table) {
  const auto id = table.begin(folder() / "cache" / "dl", "Bench.mp4", kClip);
  if (!id) return false;
  const auto& bytes = clip();
  for (std::size_t off = 0; off < kClip; off += kChunk) {
    halmo_shell::Headers headers;
    headers.add("x-dl-id", std::to_string(id.value()));
    headers.add("x-dl-off", std::to_string(off));
    halmo_shell::Body body = halmo_shell::Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(off),
                                                bytes.begin() + static_cast<std::ptrdiff_t>(off + kChunk));
    const auto chunk = dl::parse_chunk(std::move(body), headers);
    if (!chunk || !table.chunk(chunk.value().id, chunk.value().off, chunk.value().bytes)) return false;
  }
  auto ready = table.finish(id.value(), digest());
  if (!ready) return false;
  return static_cast<bool>(dl::publish(folder() / "Videos", std::move(ready).value()));
}

// The floor: OpenSSL's SHA-256 over the same pieces.
bool floor_pass() {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  bool ok = EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1;
  for (std::size_t off = 0; ok && off < kClip; off += kChunk) {
    // The same copy of each chunk the raw body arrives in.
    const std::vector<std::uint8_t> piece(clip().begin() + static_cast<std::ptrdiff_t>(off),
                                          clip().begin() + static_cast<std::ptrdiff_t>(off + kChunk));
    ok = EVP_DigestUpdate(ctx, piece.data(), piece.size()) == 1;
  }
  ok = ok && EVP_DigestFinal_ex(ctx, out, &size) == 1;
  EVP_MD_CTX_free(ctx);
  benchmark::DoNotOptimize(out);
  return ok;
}

// The disk's floor: a plain write of each piece, then one flush.
bool disk_pass() {
  const fs::path file = folder() / "plain.bin";
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = true;
  for (std::size_t off = 0; ok && off < kClip; off += kChunk) {
    std::size_t done = 0;
    while (ok && done < kChunk) {
      const ssize_t n = ::write(fd, clip().data() + off + done, kChunk - done);
      ok = n > 0;
      if (ok) done += static_cast<std::size_t>(n);
    }
  }
  ok = ok && ::fsync(fd) == 0;
  ::close(fd);
  std::error_code error;
  fs::remove(file, error);
  return ok;
}

void BM_DlRawChunksRatioToSha256(benchmark::State& state) {
  digest();
  Clock::duration mine{};
  Clock::duration floor{};
  Clock::duration disk{};
  for (auto _ : state) {
    dl::Dl table;
    const auto start = Clock::now();
    const bool saved = ours(table);
    const auto middle = Clock::now();
    const bool hashed = floor_pass();
    const auto end = Clock::now();
    const bool written = disk_pass();
    disk += Clock::now() - end;
    if (!saved || !hashed || !written) {
      state.SkipWithError("the save, the hash or the plain write failed");
      break;
    }
    std::error_code error;
    fs::remove_all(folder() / "Videos", error);
    mine += middle - start;
    floor += end - middle;
  }
  const auto mbs = [&](Clock::duration d) {
    const double seconds = std::chrono::duration<double>(d).count() / static_cast<double>(state.iterations());
    return static_cast<double>(kClip) / 1e6 / seconds;
  };
  state.counters["dl_mb_s"] = mbs(mine);
  state.counters["openssl_sha256_mb_s"] = mbs(floor);
  state.counters["ratio"] = mbs(mine) / mbs(floor);
  state.counters["at_least_0_7"] = mbs(mine) / mbs(floor) >= 0.7 ? 1 : 0;
  state.counters["disk_write_flush_mb_s"] = mbs(disk);
  state.counters["ratio_to_disk"] = mbs(mine) / mbs(disk);
}
BENCHMARK(BM_DlRawChunksRatioToSha256)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
