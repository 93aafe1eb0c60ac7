// Retrying the page's first requests at start-up: the server may ask, with
// a Retry-After header, to be left alone for a while; the page waits that
// long, but never more than 5 minutes, and never less than its own back-off.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace halmo_client::auth {

// The longest Retry-After honoured, in seconds.
inline constexpr std::uint64_t kMaxRetryAfterSecs = 300;

// A Retry-After value in seconds: trimmed of white space, an unsigned
// decimal integer with an optional leading "+". Nothing for an empty text, a
// sign alone, any other character (a minus sign, a date, a fraction) or a
// value beyond 64 bits.
std::optional<std::uint64_t> parse_retry_after(std::string_view text);

// The delay before the next attempt: the larger of `delay_ms` and the
// Retry-After seconds (at most 300) in milliseconds.
std::uint64_t boot_retry_ms(std::uint64_t delay_ms, std::optional<std::uint64_t> retry_after);

}  // namespace halmo_client::auth
