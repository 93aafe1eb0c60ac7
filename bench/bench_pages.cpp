// Serving the largest page file: a 50 MB file, decompressed anew on every
// request, beside plain Brotli decompression of the same stream into a
// buffer made once. The two should run close together: serving adds one
// allocation of the file's size and a look at its first bytes.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <cstdint>
#include <string>
#include <vector>

#include "halmo_app_lib/page_files.hpp"
#include "halmo_app_lib/pages.hpp"

namespace {

namespace page_files = halmo_app_lib::page_files;
namespace pages = halmo_app_lib::pages;

constexpr std::size_t kFileBytes = 50 * 1000 * 1000;

// Like a page program's module: a binary header, then code-like runs that
// repeat with variations, so it packs to a few per cent as the real one does.
std::string large_file() {
  static const char* const kWords[] = {"local.get", "i32.const", "call", "i32.add", "br_if", "end", "block",
                                       "i64.load", "memory.copy", "return", "loop", "select", "drop"};
  std::string out("\0asm\x01\0\0\0", 8);
  out.reserve(kFileBytes);
  std::uint32_t state = 12345;
  while (out.size() < kFileBytes) {
    state = state * 1664525u + 1013904223u;
    out += kWords[(state >> 24) % std::size(kWords)];
    out += static_cast<char>('0' + (state >> 8) % 10);
    out += ' ';
  }
  out.resize(kFileBytes);
  return out;
}

struct Fixture {
  page_files::PageFiles table;
  halmo_shell::SecurityConfig security;
  const page_files::Slot* slot = nullptr;
};

const Fixture& fixture() {
  static const Fixture built = [] {
    Fixture f;
    f.table = page_files::build({{"/index.html", "<!DOCTYPE html>"}, {"/halmo-ui_bg.wasm", large_file()}}).value();
    f.security.csp = {{"default-src", "'self'"}, {"script-src", "'self' 'wasm-unsafe-eval'"}};
    for (const auto& slot : f.table.table().slots) {
      if (slot.path == "/halmo-ui_bg.wasm") f.slot = &slot;
    }
    return f;
  }();
  return built;
}

void ServeLargestPageFile(benchmark::State& state) {
  const Fixture& f = fixture();
  const std::string url = std::string(pages::kLocalOrigin) + "/halmo-ui_bg.wasm";
  for (auto _ : state) {
    auto response = pages::serve_page_request(f.table, f.security, url);
    if (response.status != 200 || response.body.size() != kFileBytes) state.SkipWithError("not served");
    benchmark::DoNotOptimize(response.body.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kFileBytes));
  state.counters["stored_bytes"] = static_cast<double>(f.slot->stored);
}
BENCHMARK(ServeLargestPageFile)->Unit(benchmark::kMillisecond);

void BrotliDecoderDecompressStreamAlone(benchmark::State& state) {
  const Fixture& f = fixture();
  const std::uint8_t* stream = f.table.table().streams + f.slot->offset;
  std::vector<std::uint8_t> out(f.slot->size);
  for (auto _ : state) {
    BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    std::size_t available_in = f.slot->stored;
    const std::uint8_t* next_in = stream;
    std::size_t available_out = out.size();
    std::uint8_t* next_out = out.data();
    const auto result =
        BrotliDecoderDecompressStream(decoder, &available_in, &next_in, &available_out, &next_out, nullptr);
    BrotliDecoderDestroyInstance(decoder);
    if (result != BROTLI_DECODER_RESULT_SUCCESS) state.SkipWithError("not decoded");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kFileBytes));
}
BENCHMARK(BrotliDecoderDecompressStreamAlone)->Unit(benchmark::kMillisecond);

}  // namespace
