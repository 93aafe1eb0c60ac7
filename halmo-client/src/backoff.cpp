#include "halmo_client/backoff.hpp"

#include <algorithm>

namespace halmo_client::backoff {

std::uint64_t Backoff::next_delay_ms() {
  // An attempt count beyond its range (a record built by hand) counts as the last.
  const std::uint32_t step = std::min(attempt, kMaxAttempt);
  const std::uint64_t delay = std::min(kFirstDelayMs << step, kMaxDelayMs);
  attempt = std::min(step + 1, kMaxAttempt);
  return delay;
}

}  // namespace halmo_client::backoff
