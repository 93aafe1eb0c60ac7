/*
 * Tests the server back-off helpers: parse_retry_after reads a header value as plain seconds, and
 * boot_retry_ms merges it with the client's own delay.
 */
#include "halmo_client/auth.hpp"

#include <gtest/gtest.h>

namespace {

namespace auth = halmo_client::auth;

// Whitespace around the value, one leading plus and leading zeros pass. One past the uint64
// maximum, a minus, a fraction, an exponent, an HTTP date or a non-ASCII digit gives nothing.
TEST(RetryAfter, ReadsWholeUnsignedSeconds) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> seconds;
  };
  const Case cases[] = {
      {" 120 ", 120},
      {"+5", 5},
      {"0", 0},
      {"\t007\r\n", 7},
      {"18446744073709551615", 18446744073709551615u},
      {"18446744073709551616", std::nullopt},
      {"-1", std::nullopt},
      {"+", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"1.5", std::nullopt},
      {"1e3", std::nullopt},
      {"+-1", std::nullopt},
      {"1 2", std::nullopt},
      {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
      {"\xd9\xa3", std::nullopt},  // a digit of another script
  };
  for (const auto& c : cases) EXPECT_EQ(auth::parse_retry_after(c.text), c.seconds) << c.text;
}

// The result is max(delay_ms, min(seconds × 1000, 300000)): 3 s lifts 2000 to 3000, and 400000
// stays above the cap.
TEST(RetryAfter, BootRetryHonoursItUpToFiveMinutes) {
  struct Case {
    std::uint64_t delay_ms;
    std::optional<std::uint64_t> retry_after;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {2000, 900, 300000},
      {2000, 1, 2000},
      {2000, std::nullopt, 2000},
      {2000, 3, 3000},
      {400000, 300, 400000},
      {0, 18446744073709551615u, 300000},  // no overflow
  };
  for (const auto& c : cases) EXPECT_EQ(auth::boot_retry_ms(c.delay_ms, c.retry_after), c.expected);
}

}  // namespace
