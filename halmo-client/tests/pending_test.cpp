/*
 * Tests Pending, the list of commands sent to devices that still await an answer. start records a
 * device id, a key, a target value and a start time, and returns a reference r1, r2 and so on.
 * finish, fail_latest and expire each remove entries and report them as an Outcome of key,
 * message, device id and success flag.
 */
#include "halmo_client/pending.hpp"

#include <gtest/gtest.h>

namespace {

using halmo_client::pending::Outcome;
using halmo_client::pending::Pending;
using halmo_proto::value::Value;

TEST(Pending, ReferencesCountUpAndAreNeverReused) {
  Pending p;
  EXPECT_EQ(p.start(1, "do1", Value::Bool(true), 0), "r1");
  EXPECT_EQ(p.start(1, "do2", Value::Bool(true), 0), "r2");
  p.finish("r2", true, std::nullopt);
  p.fail_latest(std::nullopt);
  EXPECT_TRUE(p.entries().empty());
  // Emptying the list does not reset the counter, so the next start still gets r3, and next_ref
  // then reads 3.
  EXPECT_EQ(p.start(1, "do1", Value::Bool(true), 0), "r3");
  EXPECT_EQ(p.next_ref(), 3u);
}

TEST(Pending, ExpiresAfterEighteenSecondsOrWhenTheClockGoesBack) {
  struct Case {
    double now;
    bool expired;
  };
  const double started = 1000.5;
  // An entry lives for 18 inclusive. Any time before its start also counts as expired, so a clock
  // moved back ends the entry with the no-answer message.
  const Case cases[] = {
      {started + 18, false}, {started + 18.001, true}, {started, false}, {started - 0.001, true}, {started + 5, false}};
  for (const auto& c : cases) {
    Pending p;
    p.start(4, "relay", Value::Bool(true), started);
    const auto out = p.expire(c.now);
    if (c.expired) {
      EXPECT_EQ(out, (std::vector<Outcome>{{"relay", "thiết bị không phản hồi", 4, false}})) << c.now;
      EXPECT_TRUE(p.entries().empty());
    } else {
      EXPECT_TRUE(out.empty()) << c.now;
      EXPECT_EQ(p.entries().size(), 1u);
    }
  }
}

TEST(Pending, ExpiryKeepsTheRestInOrder) {
  Pending p;
  p.start(1, "a", Value::Int(1), 0);
  p.start(2, "b", Value::Int(2), 10);
  p.start(3, "c", Value::Int(3), 1);
  p.start(4, "d", Value::Int(4), 20);
  p.start(5, "e", Value::Int(5), 2);
  // At 19.5, a (19.5 old) and c (18.5 old) are past 18. d starts after now and so expires as a
  // clock jump. b (9.5 old) and e (17.5 old) stay. Outcomes and survivors both keep start order.
  const auto out = p.expire(19.5);  // d lies in the future
  std::vector<std::string> keys;
  for (const auto& o : out) keys.push_back(o.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "c", "d"}));
  ASSERT_EQ(p.entries().size(), 2u);
  EXPECT_EQ(p.entries()[0].ref, "r2");
  EXPECT_EQ(p.entries()[1].ref, "r5");
}

TEST(Pending, FinishAndFailLatestEndTheRightEntry) {
  Pending p;
  p.start(1, "do1", Value::Bool(true), 0);
  p.start(1, "do1", Value::Bool(false), 1);
  p.start(2, "do1", Value::Bool(true), 2);
  EXPECT_TRUE(p.is_pending(1, "do1"));
  EXPECT_FALSE(p.is_pending(1, "do2"));
  // With two entries for device 1 and do1, target gives the value of the newest, r2. Once r2 ends,
  // it falls back to r1's value.
  EXPECT_EQ(p.target(1, "do1"), Value::Bool(false));  // the newest
  EXPECT_EQ(p.target(3, "do1"), std::nullopt);

  // An unknown reference changes nothing and returns no outcome.
  EXPECT_EQ(p.finish("r9", true, "x"), std::nullopt);
  EXPECT_EQ(p.finish("r2", false, "Thiết bị bận"), (Outcome{"do1", "Thiết bị bận", 1, false}));
  EXPECT_EQ(p.target(1, "do1"), Value::Bool(true));
  // fail_latest ends the newest entry across all devices, here r3 of device 2, and returns nothing
  // once the list is empty.
  EXPECT_EQ(p.fail_latest("mất kết nối"), (Outcome{"do1", "mất kết nối", 2, false}));
  EXPECT_EQ(p.finish("r1", true, std::nullopt), (Outcome{"do1", std::nullopt, 1, true}));
  EXPECT_EQ(p.fail_latest(std::nullopt), std::nullopt);
  EXPECT_FALSE(p.is_pending(1, "do1"));
}

}  // namespace
