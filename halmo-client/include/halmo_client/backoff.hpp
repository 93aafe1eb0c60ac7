// The client's one rule for waiting between attempts that failed: the
// websocket's reconnection and every other retry the page schedules. The
// delay doubles from 1 s and stays at 30 s.
#pragma once

#include <cstdint>

namespace halmo_client::backoff {

inline constexpr std::uint64_t kFirstDelayMs = 1000;
inline constexpr std::uint64_t kMaxDelayMs = 30000;
// The attempt count stops here; the delay reached its ceiling long before.
inline constexpr std::uint32_t kMaxAttempt = 16;

struct Backoff {
  std::uint32_t attempt = 0;  // 0 to kMaxAttempt

  // 1000, 2000, 4000, 8000, 16000, then 30000 ms on every later call. A new
  // record starts again at 1000.
  std::uint64_t next_delay_ms();

  friend bool operator==(const Backoff&, const Backoff&) = default;
};

}  // namespace halmo_client::backoff
