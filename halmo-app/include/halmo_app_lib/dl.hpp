// The shared state of chunked clip downloads, registered once at start-up:
// the counter that numbers download jobs and the lock their table will be
// kept under. It holds no table of open downloads: the download commands,
// which need one, are not built yet.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace halmo_app_lib::dl {

// Starts with the job counter at 0; ids run 1, 2, 3, ...
struct Dl {
  std::mutex table_lock;
  std::atomic<std::uint32_t> next_id{0};
};

}  // namespace halmo_app_lib::dl
