/*
 * Tests the timing helpers. Clock keeps one offset sample per TimeSource inside a window of local
 * time and moves its offset only when a majority agrees. Confirm keeps a watch per (id, point)
 * after a command, which ends on matching telemetry, after a grace period once acknowledged, or on
 * failure. TimeSource ordering is checked as well.
 */
#include "halmo_client/timing.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using halmo_client::timing::Clock;
using halmo_client::timing::Confirm;
using halmo_client::timing::TimeSource;
using halmo_proto::value::Value;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// observe_from stores remote minus local as the source's sample and reports whether the offset
// moved. It moves only when the median (the lower middle for even counts) lies more than 5 s from
// the current offset and a majority of samples sit within 5 s of that median. For 200, 60 and 61
// the median is 61, and 60 and 61 agree, so the offset moves to 61.
TEST(Clock, MovesOnlyWithAMajorityMoreThanFiveSecondsAway) {
  struct Sample {
    TimeSource source;
    double offset;  // server - local
  };
  struct Case {
    const char* name;
    std::vector<Sample> samples;
    double offset;
    bool last_moved;
  };
  const TimeSource server = TimeSource::Server();
  const TimeSource a = TimeSource::Device(1);
  const TimeSource b = TimeSource::Device(2);
  const Case cases[] = {
      {"within 5 s", {{a, 3}}, 0, false},
      {"exactly 5 s", {{a, 5}}, 0, false},
      {"beyond 5 s", {{a, 7}}, 7, true},
      {"behind", {{a, -7.5}}, -7.5, true},
      {"two split: lower middle, no majority", {{a, 0}, {b, 100}}, 0, false},
      {"three: median 61, two of three agree", {{server, 200}, {a, 60}, {b, 61}}, 61, true},
      {"three, the first moving alone, then the rest within 5 s of it", {{a, 60}, {b, 61}, {server, 200}}, 60, false},
      {"a source's new sample replaces its old", {{a, 100}, {b, 100}, {a, 3}}, 100, false},
      {"agreement to 5 s inclusive", {{server, 100}, {a, 20}, {b, 25}}, 25, true},
      {"beyond 5 s no agreement", {{server, 100}, {a, 20}, {b, 25.5}}, 100, false},
  };
  for (const auto& c : cases) {
    Clock clock;
    bool moved = false;
    // Local time stays at 1000, so each sample's offset is its own. moved records only the last
    // call.
    for (const auto& s : c.samples) moved = clock.observe_from(s.source, 1000 + s.offset, 1000);
    EXPECT_EQ(clock.offset(), c.offset) << c.name;
    EXPECT_EQ(moved, c.last_moved) << c.name;
  }
}

// The window is 300 s of local time, inclusive. A sample from 301 s earlier drops when a newer one
// arrives.
TEST(Clock, OldSamplesLeaveTheWindow) {
  Clock clock;
  EXPECT_TRUE(clock.observe_from(TimeSource::Device(1), 1100, 1000));  // +100
  EXPECT_FALSE(clock.observe_from(TimeSource::Device(2), 1300, 1300));  // +0, 300 s later: both count
  EXPECT_EQ(clock.samples().size(), 2u);
  EXPECT_EQ(clock.offset(), 100);
  // 301 s after the first: it goes, and +0 alone is the majority.
  EXPECT_TRUE(clock.observe_from(TimeSource::Device(3), 1301, 1301));
  EXPECT_EQ(clock.samples().size(), 2u);
  EXPECT_FALSE(clock.samples().contains(TimeSource::Device(1)));
  EXPECT_EQ(clock.offset(), 0);
  // The window runs both ways: a sample from long before drops the newer ones.
  EXPECT_TRUE(clock.observe_from(TimeSource::Server(), 50, 0));
  EXPECT_EQ(clock.samples().size(), 1u);
  EXPECT_EQ(clock.offset(), 50);
}

// A non-finite remote or local time returns false and stores nothing, so the offset stays 0.
TEST(Clock, NonFiniteTimesStoreNothing) {
  const double bad[][2] = {{kNaN, 0}, {kInf, 0}, {0, kNaN}, {0, kInf}, {-kInf, -kInf}};
  for (const auto& t : bad) {
    Clock clock;
    EXPECT_FALSE(clock.observe_from(TimeSource::Server(), t[0], t[1])) << t[0] << " " << t[1];
    EXPECT_TRUE(clock.samples().empty());
    EXPECT_EQ(clock.offset(), 0);
  }
}

// A new source is refused once 512 are held, while existing sources still update. forget_sources
// empties the table so new sources are admitted again.
TEST(Clock, KeepsAtMost512Sources) {
  Clock clock;
  for (std::int64_t id = 0; id < 512; ++id) clock.observe_from(TimeSource::Device(id), 1000, 1000);
  ASSERT_EQ(clock.samples().size(), 512u);
  EXPECT_FALSE(clock.observe_from(TimeSource::Server(), 5000, 1000));
  EXPECT_FALSE(clock.samples().contains(TimeSource::Server()));
  // A source that has a sample still updates it.
  clock.observe_from(TimeSource::Device(7), 1001, 1000);
  EXPECT_EQ(clock.samples().at(TimeSource::Device(7)).value, 1);
  clock.forget_sources();
  EXPECT_TRUE(clock.samples().empty());
  EXPECT_TRUE(clock.observe_from(TimeSource::Server(), 5000, 1000));
}

// The server sorts before every device, including the smallest id. Devices are ordered by id.
TEST(TimeSource, ServerSortsFirst) {
  EXPECT_LT(TimeSource::Server(), TimeSource::Device(std::numeric_limits<std::int64_t>::min()));
  EXPECT_LT(TimeSource::Device(-1), TimeSource::Device(0));
  EXPECT_FALSE(TimeSource::Server() < TimeSource::Server());
  EXPECT_FALSE(TimeSource::Device(0) == TimeSource::Server());
}

// After ok at time 100 the watch is held for 2 s: it goes at 102 or later. A now before 100 ends
// it too, while exactly 100 keeps it. NaN removes nothing. expire reports whether anything was
// removed.
TEST(Confirm, AcknowledgedWatchEndsAfterGraceOrWhenTheClockGoesBack) {
  struct Case {
    double now;
    bool removed;
  };
  const Case cases[] = {{101.9, false}, {102, true}, {150, true}, {100, false}, {99.9, true}, {97.9, true}, {kNaN, false}};
  for (const auto& c : cases) {
    Confirm confirm;
    confirm.start(1, "relay", Value::Bool(true));
    confirm.ok(1, "relay", 100);
    ASSERT_TRUE(confirm.held(1, "relay"));
    EXPECT_EQ(confirm.expire(c.now), c.removed) << c.now;
    EXPECT_EQ(confirm.held(1, "relay"), !c.removed) << c.now;
  }
}

// An unacknowledged watch ends only when telemetry matches in both type and value. Text is
// compared case-sensitively, and NaN never matches. telemetry still returns false when the watch
// ends here.
TEST(Confirm, UnacknowledgedWatchWaitsForTheExpectedValue) {
  struct Case {
    Value expect;
    Value got;
    bool ends;
  };
  const Case cases[] = {
      {Value::Int(5), Value::Float(5), false},  // same number, another type
      {Value::Int(5), Value::Int(5), true},
      {Value::Bool(true), Value::Bool(false), false},
      {Value::Float(kNaN), Value::Float(kNaN), false},
      {Value::Float(0.5), Value::Float(0.5), true},
      {Value::Text("on"), Value::Text("ON"), false},
      {Value::Text("on"), Value::Text("on"), true},
  };
  for (const auto& c : cases) {
    Confirm confirm;
    confirm.start(1, "p", c.expect);
    EXPECT_FALSE(confirm.telemetry(1, "p", c.got));
    EXPECT_EQ(confirm.watches().empty(), c.ends) << halmo_proto::value::debug(c.got);
    EXPECT_FALSE(confirm.expire(1e12));  // never by time
  }
}

// Watches are kept apart by id and point. ok or failed on a pair without a watch does nothing. A
// second start on the same pair drops its acknowledgement, and clear removes every watch.
TEST(Confirm, PointsAreApart) {
  Confirm confirm;
  confirm.start(1, "do1", Value::Bool(true));
  confirm.start(2, "do1", Value::Bool(true));
  confirm.start(1, "do2", Value::Bool(true));
  confirm.ok(1, "do1", 10);
  confirm.ok(9, "do1", 10);  // no watch: nothing
  EXPECT_TRUE(confirm.held(1, "do1"));
  EXPECT_FALSE(confirm.held(2, "do1"));
  EXPECT_FALSE(confirm.held(9, "do1"));

  EXPECT_TRUE(confirm.telemetry(1, "do1", Value::Bool(false)));  // acknowledged: any value ends it
  EXPECT_FALSE(confirm.telemetry(1, "do1", Value::Bool(false)));
  confirm.failed(2, "do1");
  EXPECT_EQ(confirm.watches().size(), 1u);

  confirm.ok(1, "do2", 10);
  confirm.start(1, "do2", Value::Bool(false));  // a new command starts over
  EXPECT_FALSE(confirm.held(1, "do2"));
  confirm.clear();
  EXPECT_TRUE(confirm.watches().empty());
}

}  // namespace
