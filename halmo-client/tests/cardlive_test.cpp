#include "halmo_client/cardlive.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace rtc = halmo_client::rtc;
using halmo_client::cardlive::Closing;

const rtc::Action kStop{rtc::Action::StopSession{}};
const rtc::Action kTeardown{rtc::Action::Teardown{}};

// A live card's viewer made at `now`, with its session named when `sid` is given.
rtc::Viewer viewer(std::uint64_t now, std::optional<std::string> sid = std::nullopt) {
  rtc::Viewer v(now, rtc::kCardConnectLimitMs);
  if (sid) v.on(rtc::ViewEvent{rtc::ViewEvent::Ready{*sid}}, now);
  return v;
}

std::vector<std::string> refs(const Closing& c) {
  std::vector<std::string> out;
  for (const auto& e : c.entries()) out.push_back(e.ref);
  return out;
}

TEST(Closing, RetireEndsTheViewerAndKeepsOnlyUnnamedSessionsWithARef) {
  struct Case {
    const char* name;
    std::optional<std::string> ref;
    rtc::Viewer viewer;
    std::vector<rtc::Action> actions;
    std::vector<std::string> kept;
  };
  rtc::Viewer already_failed = viewer(0);
  already_failed.on(rtc::ViewEvent{rtc::ViewEvent::Close{}}, 10);
  const Case cases[] = {
      {"named", "r1", viewer(0, "s1"), {kStop, kTeardown}, {}},
      {"unnamed with a ref", "r1", viewer(0), {kTeardown}, {"r1"}},
      {"unnamed without a ref", std::nullopt, viewer(0), {kTeardown}, {}},
      {"failed already", "r1", already_failed, {}, {"r1"}},
  };
  for (const Case& c : cases) {
    Closing closing;
    EXPECT_EQ(closing.retire(c.ref, c.viewer, 100), c.actions) << c.name;
    EXPECT_EQ(refs(closing), c.kept) << c.name;
  }

  // A viewer whose start limit ran out while it waited fails for that,
  // not for being hidden.
  Closing closing;
  EXPECT_EQ(closing.retire("r1", viewer(0), 10000), std::vector<rtc::Action>{kTeardown});
  ASSERT_EQ(closing.entries().size(), 1u);
  EXPECT_EQ(closing.entries()[0].viewer.state(), (rtc::ViewState{rtc::ViewState::Failed{rtc::Fail::NoResponse}}));
}

TEST(Closing, ReadyStopsTheSessionOfARetiredCard) {
  Closing closing;
  closing.retire("r1", viewer(0), 1000);
  EXPECT_EQ(closing.ready("r9", "s9", 1000), std::nullopt);
  EXPECT_EQ(closing.ready("r1", "s1", 30999), "s1");  // 29999 ms after it was added
  EXPECT_TRUE(closing.entries().empty());
  EXPECT_EQ(closing.ready("r1", "s1", 31000), std::nullopt);  // served once
}

TEST(Closing, StaleEntriesGoOnTheNextAddReadyOrPrune) {
  // An entry 30000 ms old is still found by ready when nothing pruned first.
  Closing found;
  found.add("r1", viewer(0), 0);
  EXPECT_EQ(found.ready("r1", "s1", 30000), "s1");

  // ...but ready for another ref prunes it.
  Closing by_ready;
  by_ready.add("r1", viewer(0), 0);
  by_ready.add("r2", viewer(0), 20000);
  EXPECT_EQ(by_ready.ready("r2", "s2", 30000), "s2");
  EXPECT_TRUE(by_ready.entries().empty());

  // ready for a ref with no entry prunes nothing.
  Closing unknown;
  unknown.add("r1", viewer(0), 0);
  EXPECT_EQ(unknown.ready("r9", "s9", 90000), std::nullopt);
  EXPECT_EQ(refs(unknown), std::vector<std::string>{"r1"});

  // add and prune keep the order of the rest.
  Closing order;
  order.add("a", viewer(0), 0);
  order.add("b", viewer(0), 5000);
  order.add("c", viewer(0), 1);
  order.add("d", viewer(0), 30000);  // "a" is 30000 ms old: gone
  EXPECT_EQ(refs(order), (std::vector<std::string>{"b", "c", "d"}));
  order.prune(30000);  // "c" is 29999 ms old: kept
  EXPECT_EQ(refs(order), (std::vector<std::string>{"b", "c", "d"}));
  order.prune(30001);
  EXPECT_EQ(refs(order), (std::vector<std::string>{"b", "d"}));
  order.prune(0);  // a clock that went back ages nothing
  EXPECT_EQ(refs(order), (std::vector<std::string>{"b", "d"}));
  order.clear();
  EXPECT_TRUE(order.entries().empty());
}

TEST(Closing, SameRefTwice) {
  Closing closing;
  closing.retire("r1", viewer(0), 0);
  closing.retire("r1", viewer(0), 10);
  closing.retire("r2", viewer(0), 20);
  EXPECT_EQ(closing.ready("r1", "s1", 100), "s1");
  ASSERT_EQ(refs(closing), (std::vector<std::string>{"r1", "r2"}));
  EXPECT_EQ(closing.entries()[0].added_ms, 10u);  // the older one was served

  closing.retire("r1", viewer(0), 30);
  EXPECT_TRUE(closing.failed("r1"));
  EXPECT_EQ(refs(closing), std::vector<std::string>{"r2"});
  EXPECT_FALSE(closing.failed("r1"));
}

}  // namespace
