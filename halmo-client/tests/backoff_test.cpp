#include "halmo_client/backoff.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using halmo_client::backoff::Backoff;

std::vector<std::uint64_t> delays(Backoff b, int n) {
  std::vector<std::uint64_t> out;
  for (int i = 0; i < n; ++i) out.push_back(b.next_delay_ms());
  return out;
}

TEST(Backoff, DoublesFromOneSecondToThirty) {
  EXPECT_EQ(delays(Backoff{}, 7), (std::vector<std::uint64_t>{1000, 2000, 4000, 8000, 16000, 30000, 30000}));
}

TEST(Backoff, AttemptCountSaturates) {
  Backoff b;
  for (int i = 0; i < 100; ++i) b.next_delay_ms();
  EXPECT_EQ(b.attempt, 16u);
  EXPECT_EQ(b.next_delay_ms(), 30000u);
  // A count beyond the range, as a hand-made record might hold, is the last.
  Backoff odd{std::numeric_limits<std::uint32_t>::max()};
  EXPECT_EQ(odd.next_delay_ms(), 30000u);
  EXPECT_EQ(odd.attempt, 16u);
  EXPECT_EQ(delays(Backoff{}, 1), std::vector<std::uint64_t>{1000});  // a new record starts over
}

}  // namespace
