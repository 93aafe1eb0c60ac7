// The open chunked downloads of clips, one table per process.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace halmo_app_lib::dl {

// Starts with no open download and the job counter at 0; ids run 1, 2, 3, ...
struct Dl {
  std::mutex table_lock;
  std::atomic<std::uint32_t> next_id{0};
};

}  // namespace halmo_app_lib::dl
