/*
 * Parses a Retry-After value as whole seconds and merges it into the boot retry delay. The result
 * is the larger of the local delay and the server's value, capped and converted to milliseconds.
 */
#include "halmo_client/auth.hpp"

#include <algorithm>
#include <limits>

#include "halmo_proto/text.hpp"

namespace halmo_client::auth {

namespace text = halmo_proto::text;

std::optional<std::uint64_t> parse_retry_after(std::string_view value) {
  return text::parse_decimal(text::trim(value), std::numeric_limits<std::uint64_t>::max());
}

std::uint64_t boot_retry_ms(std::uint64_t delay_ms, std::optional<std::uint64_t> retry_after) {
  if (!retry_after) return delay_ms;
  return std::max(delay_ms, std::min(*retry_after, kMaxRetryAfterSecs) * 1000);
}

}  // namespace halmo_client::auth
