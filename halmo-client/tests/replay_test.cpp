/*
 * Exercises the recording replay logic. At its centre is a Loader state machine that sends list
 * requests page by page, accepts only answers under the reference currently in flight and merges
 * them into a span index. Around it are tests of the day and refresh window arithmetic, the
 * tracker that charges reference-less errors to waiting requests, event rows and lines, timeline
 * pointer mapping, labels, the end-of-footage watcher and the seek limiter. Loader tests are
 * scripts of timed events passed through feed(). After every step, run() checks the state, the
 * `more` note, busy, the printed index and any follow-up window.
 */
#include "halmo_client/replay.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

namespace replay = halmo_client::replay;
namespace rec = halmo_client::rec;
using halmo_proto::rec::RecAi;
using halmo_proto::rec::RecRange;
using halmo_proto::rec::RecWhat;
using halmo_proto::ws::ErrorCode;
using replay::EventLine;
using replay::Load;
using replay::Loader;
using replay::Window;

// Non-finite inputs for the pointer-mapping and end-watch cases.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// 2026-03-05 00:00 at UTC+7.
constexpr std::int64_t kDay = 1772643600;
// UTC+7 as an offset in minutes, 7 × 60 = 420.
constexpr std::int32_t kTz = 420;
// Absolute seconds counted from kDay's midnight. Negative arguments reach back, so at(-86400) is
// the previous midnight and at(86400) is the next one.
constexpr std::uint64_t at(std::int64_t secs_into_day) { return static_cast<std::uint64_t>(kDay + secs_into_day); }

// Prints each span as (start,end,E) for an event or (start,end,C) for continuous footage, so a
// whole index compares as one string.
std::string show(const std::vector<rec::Span>& spans) {
  std::string out;
  for (const auto& s : spans)
    out += "(" + std::to_string(s.start) + "," + std::to_string(s.end) + (s.kind == rec::Kind::Event ? ",E)" : ",C)");
  return out;
}

// ---- Loader scripts: (time, what happened, what must hold after it) ----

struct Asked {
  // The reference the request went out under. nullopt means it could not be sent, which the loader
  // reports as Lost.
  std::optional<std::string> ref;
  // Start of the window asked for. A cut answer's follow-up window starts here, e.g. Window{1000,
  // 5000} after asking from 1000.
  std::uint64_t from = 0;
};
struct More {
  // Reference of a follow-up page request; nullopt means it could not be sent.
  std::optional<std::string> ref;
};
// A refresh request from a given time, passed to asked_tail.
struct Tail {
  std::optional<std::string> ref;
  std::uint64_t from = 0;
};
// A list answer. truncated marks a cut list, and card false moves the loader to NoCard. The what
// and ai lists pair with ranges by position and may be shorter than them.
struct List {
  std::string ref;
  std::vector<RecRange> ranges;
  bool truncated = false;
  bool card = true;
  std::vector<RecWhat> what = {};
  std::vector<std::optional<RecAi>> ai = {};
};
// An error answer; it acts only when ref is the reference in flight.
struct Fail {
  std::string ref;
  ErrorCode code;
};
// Passed to on_lost.
struct Lost {};
// Lets the loader check its time-out against the step's clock.
struct Tick {};
using Event = std::variant<Asked, More, Tail, List, Fail, Lost, Tick>;

struct Step {
  std::uint64_t now;
  Event event;
  Load state;
  // Extra note kept beside a Loaded index, such as TooFast or Lost; the next request that is sent
  // clears it.
  std::optional<Load> more;
  bool busy;
  std::string spans;                         // the index after the step
  std::optional<Window> ask = std::nullopt;  // the follow-up a list answer asks for
};

// Routes each event to its Loader call. Only a list answer returns something, the window of the
// follow-up page the loader wants next; every other event gives nullopt.
std::optional<Window> feed(Loader& l, const Event& e, std::uint64_t now) {
  if (const auto* a = std::get_if<Asked>(&e)) l.asked(a->ref, a->from, now);
  if (const auto* m = std::get_if<More>(&e)) l.asked_more(m->ref, now);
  if (const auto* t = std::get_if<Tail>(&e)) l.asked_tail(t->ref, t->from, now);
  if (const auto* f = std::get_if<Fail>(&e)) l.on_fail(f->ref, f->code);
  if (std::holds_alternative<Lost>(e)) l.on_lost();
  if (std::holds_alternative<Tick>(e)) l.tick(now);
  if (const auto* li = std::get_if<List>(&e))
    return l.on_list_ai(li->ref, li->ranges, li->what, li->ai, li->truncated, li->card, now);
  return std::nullopt;
}

// One loader takes the whole script in order, so state carries from step to step. Every check
// names the step index, and Load values are compared as integers.
void run(Loader& l, const std::vector<Step>& script) {
  for (std::size_t i = 0; i < script.size(); ++i) {
    const Step& s = script[i];
    const auto ask = feed(l, s.event, s.now);
    EXPECT_EQ(static_cast<int>(l.state()), static_cast<int>(s.state)) << "step " << i;
    EXPECT_EQ(l.more(), s.more) << "step " << i;
    EXPECT_EQ(l.busy(), s.busy) << "step " << i;
    EXPECT_EQ(show(l.spans()), s.spans) << "step " << i;
    EXPECT_EQ(ask, s.ask) << "step " << i;
  }
}

// Continuous and event ranges; the third field marks an event.
constexpr RecRange C(std::uint64_t a, std::uint64_t b) { return {a, b, false}; }
constexpr RecRange E(std::uint64_t a, std::uint64_t b) { return {a, b, true}; }
// Shorthand for the two commonest states in the scripts.
constexpr auto L = Load::Loaded;
constexpr auto G = Load::Loading;

// A cut first page asks for the rest of its window, from the asked start 1000 up to the earliest
// start received, 5000. Once the follow-up goes out as a2, answers under a or b are ignored. The
// closing page then merges with the first: (2000,3000) and (3003,4000) join across the 3 s gap
// into (2000,4000), events stay separate spans, and the index is sorted by start.
TEST(RecLoader, PagesThroughCutAnswersAndTakesOnlyItsOwnReference) {
  Loader l;
  EXPECT_EQ(l.state(), Load::Idle);
  run(l,
      {
          {1000, Asked{"a", 1000}, G, {}, true, ""},
          {1100, List{"b", {C(5000, 6000)}}, G, {}, true, ""},  // another request's answer
          {1200, List{"a", {C(5000, 6000), E(5500, 5600)}, true}, G, {}, true, "", Window{1000, 5000}},
          {1300, More{"a2"}, G, {}, true, ""},
          {1400, List{"a", {C(1, 2)}}, G, {}, true, ""},  // the first page's ref is stale now
          {1500, List{"a2", {C(2000, 3000), C(3003, 4000)}}, L, {}, false, "(2000,4000,C)(5000,6000,C)(5500,5600,E)"},
          {1600, List{"a2", {C(1, 2)}}, L, {}, false, "(2000,4000,C)(5000,6000,C)(5500,5600,E)"},  // late
      });
  // loaded_at is when the finishing answer arrived, not when the first request went out.
  EXPECT_EQ(l.loaded_at(), 1500u);
}

// Clock values are in milliseconds here. A request sent at 10000 is still loading at 44999 and
// Failed at 45000, 35000 after sending, and its late answer then changes nothing.
TEST(RecLoader, TimesOutAfter35Seconds) {
  Loader l;
  run(l, {
             {10000, Asked{"a", 0}, G, {}, true, ""},
             {44999, Tick{}, G, {}, true, ""},
             {45000, Tick{}, Load::Failed, {}, false, ""},
             {45100, List{"a", {C(1, 2)}}, Load::Failed, {}, false, ""},  // after its time-out
         });
  // The time of a follow-up page counts from its own sending.
  Loader paged;
  // The follow-up sent at 30000 fails at 30000 + 35000 = 65000, not 35000 after the first request.
  run(paged, {
                 {0, Asked{"a", 0}, G, {}, true, ""},
                 {100, List{"a", {C(50, 60)}, true}, G, {}, true, "", Window{0, 50}},
                 {30000, More{"b"}, G, {}, true, ""},
                 {64999, Tick{}, G, {}, true, ""},
                 {65000, Tick{}, Load::Failed, {}, false, ""},
             });
  // A clock that went back counts as no time.
  Loader back;
  run(back, {{10000, Asked{"a", 0}, G, {}, true, ""}, {5000, Tick{}, G, {}, true, ""}});
}

// With an index loaded, failures, losses and time-outs keep the state Loaded and the spans intact,
// showing up only as the `more` note. An error for another reference is ignored, and only a
// no-card answer drops the index and moves to NoCard.
TEST(RecLoader, FailuresWhileLoadedKeepTheIndex) {
  Loader l;
  run(l, {
             {0, Asked{"a", 0}, G, {}, true, ""},
             {10, List{"a", {C(100, 200)}}, L, {}, false, "(100,200,C)"},
             {20, Asked{"b", 0}, L, {}, true, "(100,200,C)"},
             {30, Fail{"x", ErrorCode::TooMany}, L, {}, true, "(100,200,C)"},  // not its reference
             {40, Fail{"b", ErrorCode::TooMany}, L, Load::TooFast, false, "(100,200,C)"},
             {50, Asked{"c", 0}, L, {}, true, "(100,200,C)"},  // a new request clears `more`
             {60, Lost{}, L, Load::Lost, false, "(100,200,C)"},
             {70, Lost{}, L, Load::Lost, false, "(100,200,C)"},                  // nothing in flight
             {80, Asked{std::nullopt, 0}, L, Load::Lost, false, "(100,200,C)"},  // could not send
             {90, Asked{"d", 0}, L, {}, true, "(100,200,C)"},
             {36000, Tick{}, L, Load::Failed, false, "(100,200,C)"},
             {36010, Asked{"e", 0}, L, {}, true, "(100,200,C)"},
             {36020, Fail{"e", ErrorCode::Offline}, L, Load::Offline, false, "(100,200,C)"},
             {36030, Asked{"f", 0}, L, {}, true, "(100,200,C)"},
             {36040, List{"f", {C(100, 200)}, false, false}, Load::NoCard, {}, false, ""},  // no card resets
         });
  // The no-card reset also clears the time of the last full load.
  EXPECT_EQ(l.loaded_at(), std::nullopt);
}

// While the first load is still running, a failure sets the state itself. TooMany, Offline and
// Unsupported get their own states, the other listed codes (NoCard among them) become Failed, and
// in each case nothing stays in flight.
TEST(RecLoader, FailuresWhileLoadingReset) {
  struct Case {
    ErrorCode code;
    Load state;
  };
  const Case cases[] = {
      {ErrorCode::TooMany, Load::TooFast},         {ErrorCode::Offline, Load::Offline},
      {ErrorCode::Unsupported, Load::Unsupported}, {ErrorCode::Busy, Load::Failed},
      {ErrorCode::NoCard, Load::Failed},           {ErrorCode::Unknown, Load::Failed},
  };
  for (const auto& c : cases) {
    Loader l;
    l.asked("a", 0, 0);
    l.on_fail("a", c.code);
    EXPECT_EQ(l.state(), c.state) << static_cast<int>(c.code);
    EXPECT_FALSE(l.busy());
  }
  // After a failure the next load starts from nothing.
  Loader l;
  // An unsendable first request goes straight to Lost rather than Loading. Each failure state
  // gives way to Loading with an empty index on the next request.
  run(l, {
             {0, Asked{std::nullopt, 0}, Load::Lost, {}, false, ""},
             {10, Asked{"a", 0}, G, {}, true, ""},
             {20, Fail{"a", ErrorCode::Unsupported}, Load::Unsupported, {}, false, ""},
             {30, Asked{"b", 0}, G, {}, true, ""},
             {40, Lost{}, Load::Lost, {}, false, ""},
             {50, Asked{"c", 0}, G, {}, true, ""},
             {60, List{"c", {}}, L, {}, false, ""},  // an empty answer is a loaded, empty index
         });
}

// Page n's range starts at 100000 - n × 1000, so each cut page asks for the window from 1000 up to
// its own start; page 1, for example, asks for {1000, 99000}. The twelfth page is taken as final
// even though it is cut, leaving twelve spans and no follow-up.
TEST(RecLoader, TwelfthPageFinishesEvenWhenCut) {
  Loader l;
  l.asked("p1", 1000, 0);
  for (int page = 1; page <= 12; ++page) {
    const std::uint64_t start = 100000 - static_cast<std::uint64_t>(page) * 1000;
    const auto ask = l.on_list("p" + std::to_string(page), std::vector<RecRange>{C(start, start + 10)}, true, true,
                               static_cast<std::uint64_t>(page));
    if (page < 12) {
      ASSERT_EQ(ask, (Window{1000, start})) << page;
      l.asked_more("p" + std::to_string(page + 1), static_cast<std::uint64_t>(page));
      // pages counts the requests sent for the window, the first one included, so it reads page +
      // 1 right after each follow-up.
      EXPECT_EQ(l.pending()->pages, page + 1);
    } else {
      EXPECT_EQ(ask, std::nullopt);
    }
  }
  EXPECT_EQ(l.state(), Load::Loaded);
  EXPECT_FALSE(l.busy());
  EXPECT_EQ(l.spans().size(), 12u);

  // A cut answer that already reaches the window's start finishes.
  Loader reach;
  // The earliest start received, 500, equals the asked start, so nothing is left to fetch; the
  // spans come out sorted.
  run(reach, {
                 {0, Asked{"a", 500}, G, {}, true, ""},
                 {10, List{"a", {C(600, 700), C(500, 550)}, true}, L, {}, false, "(500,550,C)(600,700,C)"},
             });
  // A follow-up that could not be sent ends the window with what came.
  Loader unsent;
  // After the unsent follow-up the loader is Loaded and idle, so a later follow-up has no page to
  // continue and changes nothing.
  run(unsent, {
                  {0, Asked{"a", 0}, G, {}, true, ""},
                  {10, List{"a", {C(600, 700)}, true}, G, {}, true, "", Window{0, 600}},
                  {20, More{std::nullopt}, L, {}, false, "(600,700,C)"},
                  {30, More{"b"}, L, {}, false, "(600,700,C)"},  // nothing in flight
              });
}

// A refresh is not sent while Idle or without a reference. While t is in flight, t2 does not take
// its place, since the answer under t is still accepted. That answer is laid over the index: the
// event at 100 takes the new end 203, C(395,450) stretches C(300,400) to (300,450), the event at
// 500 stays and the one at 700 is added. Later, refresh v, sent at 80, times out at 35080 without
// leaving a note.
TEST(RecLoader, RefreshLaysNewFootageOverTheIndex) {
  // seen and later differ only in luc, so the refresh replacing the event's detection data is
  // visible.
  RecAi seen;
  seen.anh = true;
  seen.luc = 150;
  RecAi later = seen;
  later.luc = 160;
  Loader l;
  run(l, {
             {0, Tail{"t0", 0}, Load::Idle, {}, false, ""},  // nothing loaded: no refresh
             {0, Asked{"a", 0}, G, {}, true, ""},
             {5, Tail{"t1", 0}, G, {}, true, ""},
             {10,
              List{"a",
                   {E(100, 200), C(300, 400), E(500, 600)},
                   false,
                   true,
                   {RecWhat::Person, RecWhat::Manual, RecWhat::Motion},
                   {seen}},
              L,
              {},
              false,
              "(100,200,E)(300,400,C)(500,600,E)"},
             {20, Tail{std::nullopt, 0}, L, {}, false, "(100,200,E)(300,400,C)(500,600,E)"},
             {30, Tail{"t", 90}, L, {}, true, "(100,200,E)(300,400,C)(500,600,E)"},
             {40, Tail{"t2", 90}, L, {}, true, "(100,200,E)(300,400,C)(500,600,E)"},  // one at a time
             {50,
              List{"t", {E(100, 203), C(395, 450), E(700, 800)}, false, true, {RecWhat::Pet}, {later}},
              L,
              {},
              false,
              "(100,203,E)(300,450,C)(500,600,E)(700,800,E)"},
         });
  // The refresh replaced the cause and detection data of the event it listed and kept the others.
  EXPECT_EQ(l.what(), (std::vector<replay::WhatAt>{{100, RecWhat::Pet}, {500, RecWhat::Motion}}));
  // Only the event at 100 ever had detection data, so one entry remains, now holding the refresh's
  // luc.
  ASSERT_EQ(l.ai().size(), 1u);
  EXPECT_EQ(l.ai()[0].ai.luc, 160u);
  EXPECT_EQ(l.loaded_at(), 10u);  // a refresh is not a full load

  // A failed refresh changes neither the state nor `more`; no card still resets.
  run(l, {
             {60, Tail{"u", 90}, L, {}, true, "(100,203,E)(300,450,C)(500,600,E)(700,800,E)"},
             {70, Fail{"u", ErrorCode::TooMany}, L, {}, false, "(100,203,E)(300,450,C)(500,600,E)(700,800,E)"},
             {80, Tail{"v", 90}, L, {}, true, "(100,203,E)(300,450,C)(500,600,E)(700,800,E)"},
             {35080, Tick{}, L, {}, false, "(100,203,E)(300,450,C)(500,600,E)(700,800,E)"},
             {35090, Tail{"w", 90}, L, {}, true, "(100,203,E)(300,450,C)(500,600,E)(700,800,E)"},
             {35100, List{"w", {}, false, false}, Load::NoCard, {}, false, ""},
         });
}

// Causes and detection data pair with ranges by position. Person and the first ai go with the
// event at 3600, while Pet and the second ai fall on the continuous range and are dropped. Unknown
// gives the event at 7200 no label, and the event at 9000 lies past both lists. Rows hold only
// events, newest first, with clock times in the given offset: at(3600) is 01:00.
TEST(RecLoader, EventRowsCarryCauseAndDetection) {
  RecAi ai;
  ai.luc = at(3610);
  ai.anh = true;
  Loader l;
  l.asked("a", 0, 0);
  const std::vector<RecRange> ranges = {E(at(3600), at(3700)), C(at(3600), at(7200)), E(at(7200), at(7230)),
                                        E(at(9000), at(9010))};
  // Causes of continuous ranges are dropped; the lists may be shorter than the ranges.
  l.on_list_ai("a", ranges, std::vector<RecWhat>{RecWhat::Person, RecWhat::Pet, RecWhat::Unknown},
               std::vector<std::optional<RecAi>>{ai, ai}, false, true, 1);
  // Any moment in the day selects it: kDay + 100 picks the day starting at kDay, while kDay - 1
  // lies in the previous day, which holds none of these events.
  const auto rows = l.event_rows(kDay + 100, kTz);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (EventLine{std::nullopt, "02:30", "10 giây", at(9000), at(9010), std::nullopt}));
  EXPECT_EQ(rows[1], (EventLine{std::nullopt, "02:00", "30 giây", at(7200), at(7230), std::nullopt}));
  EXPECT_EQ(rows[2], (EventLine{ai, "01:00", "1 phút", at(3600), at(3700), "Có người"}));
  EXPECT_TRUE(l.event_rows(kDay - 1, kTz).empty());
}

// just_after_midnight falls one second into the day after kDay. The first window runs from 29 days
// before that day's start to that day's end, thirty days in all. With offset 0 and time 5 it
// cannot reach below 0, so it is {0, 86400}.
TEST(RecWindows, DaysAskedFor) {
  const std::uint64_t just_after_midnight = at(86400 + 1);
  EXPECT_EQ(replay::first_window(just_after_midnight, kTz), (Window{at(86400 - 29 * 86400), at(2 * 86400)}));
  EXPECT_EQ(replay::first_window(5, 0), (Window{0, 86400}));

  struct TailCase {
    std::uint64_t from;
    std::uint64_t tail;
  };
  const std::uint64_t now = at(50000);
  const std::uint64_t end = at(86400);
  // The refresh start is kept between 32 days (32 × 86400 = 2764800 s) before the end of today and
  // the end of today; at(-86400), inside that range, stays as it is.
  const TailCase tails[] = {
      {0, end - 2764800},  // far in the past: 32 days before the end of today
      {at(-86400), at(-86400)},
      {end + 99999, end},  // in the future: the end of today
  };
  for (const auto& c : tails) EXPECT_EQ(replay::tail_window(c.from, now, kTz), c.tail) << c.from;
  EXPECT_EQ(replay::tail_window(500, 10, 0), 500u);  // the reach stops at 1970

  struct FollowCase {
    bool follow;
    std::int64_t shown;
    std::uint64_t prev;
    std::uint64_t now;
    replay::FollowDay out;
  };
  // The result pairs whether the view should move to the new day with the start of the day holding
  // now. In these cases it moves only when following is on, prev and now lie on different days,
  // and the view shows prev's day.
  const FollowCase follows[] = {
      {true, kDay, at(86399), at(86400), {true, kDay + 86400}},
      {true, kDay, at(100), at(200), {false, kDay}},                      // same day
      {false, kDay, at(86399), at(86400), {false, kDay + 86400}},         // following off
      {true, kDay - 86400, at(86399), at(86400), {false, kDay + 86400}},  // showing another day
  };
  for (const auto& c : follows)
    EXPECT_EQ(replay::follow_day(c.follow, c.shown, c.prev, c.now, kTz), c.out) << c.prev << " " << c.now;
}

// add records a reference with its time in ms, and done removes every entry of a reference. Both
// add and claim_error first drop entries 35000 ms old or older, the boundary included. A
// reference-less BadRequest is charged to the oldest remaining entry, which is removed and
// returned: after b is done, that is the one added at 1000.
TEST(RecWait, ChargesReferencelessErrorsToTheOldest) {
  replay::RecWait w;
  w.add("a", 1000);
  w.add("b", 2000);
  w.add("c", 3000);
  w.done("b");
  EXPECT_EQ(w.claim_error(ErrorCode::Busy, 4000), std::nullopt);  // other codes only purge
  EXPECT_EQ(w.entries().size(), 2u);
  EXPECT_EQ(w.claim_error(ErrorCode::BadRequest, 4000), (replay::RecWait::Entry{"a", 1000}));
  EXPECT_EQ(w.claim_error(ErrorCode::BadRequest, 38000), std::nullopt);  // "c" aged out at 35,000 ms
  EXPECT_TRUE(w.entries().empty());

  w.add("d", 0);
  w.add("e", 34999);  // purges nothing yet
  EXPECT_EQ(w.entries().size(), 2u);
  w.add("f", 35000);  // "d" is 35,000 ms old
  EXPECT_EQ(w.entries(), (std::vector<replay::RecWait::Entry>{{"e", 34999}, {"f", 35000}}));
  w.add("e", 35001);
  w.done("e");  // every entry of the ref
  EXPECT_EQ(w.entries(), (std::vector<replay::RecWait::Entry>{{"f", 35000}}));
  w.clear();
  EXPECT_TRUE(w.entries().empty());
}

// ---- While watching ----

EventLine line(std::uint64_t start, std::uint64_t end, std::optional<std::string> label = std::nullopt,
               std::optional<std::uint64_t> luc = std::nullopt) {
  // The clock and length texts are fixed, so only the times, label and detection moment vary; ai
  // is set only when luc is given.
  EventLine l;
  l.start = start;
  l.end = end;
  l.clock = "07:05";
  l.length = "1 phút";
  l.label = std::move(label);
  if (luc) {
    RecAi ai;
    ai.luc = luc;
    l.ai = ai;
  }
  return l;
}

// The read-aloud text puts the label, when present, before the clock and length.
TEST(RecEventLine, ReadAloudAndPlayFrom) {
  EXPECT_EQ(line(0, 60, "Có người").aria(), "Có người, 07:05, dài 1 phút");
  EXPECT_EQ(line(0, 60).aria(), "07:05, dài 1 phút");

  struct Case {
    EventLine ev;
    std::optional<std::uint64_t> hint;
    std::uint64_t from;
  };
  // play_from backs off 2 s from a hint inside [start, end], end included, and clamps the result
  // to start: 150 gives 148, while 101 gives 99 and so start 100. Without a usable hint it does
  // the same with a detection moment inside the event (170 gives 168), and otherwise it plays from
  // start.
  const Case cases[] = {
      {line(100, 200), 101, 100},  // never before the event
      {line(100, 200), 150, 148},
      {line(100, 200), 200, 198},
      {line(100, 200), 201, 100},  // outside, no detection moment
      {line(100, 200, {}, 170), 201, 168},
      {line(100, 200, {}, 170), std::nullopt, 168},
      {line(100, 200, {}, 170), 120, 118},  // the hint goes first
      {line(100, 200, {}, 250), std::nullopt, 100},
      {line(0, 5), 1, 0},  // no wrap below 0
  };
  for (const auto& c : cases) EXPECT_EQ(c.ev.play_from(c.hint), c.from) << c.ev.start << " " << c.hint.value_or(0);
}

TEST(RecEventLine, MatchingAndOpening) {
  // Newest first, as the list holds them; the two first lines overlap.
  const std::vector<EventLine> lines = {line(1000, 1100), line(950, 1050), line(500, 600)};
  struct Case {
    std::uint64_t t;
    std::optional<std::uint64_t> match;
  };
  // A time matches a line that holds it within [start, end], or one that starts up to 30 s after
  // it. 469 is 31 s before 500 and finds nothing, and 700 is 100 s past the end at 600.
  const Case cases[] = {
      {950, 950},           // a start wins over an earlier line holding it
      {1000, 1000},         // exact start
      {1020, 1000},         // both hold it: the first in list order
      {1100, 1000},         // the end is inclusive
      {470, 500},           // 30 s before a start
      {469, std::nullopt},  // 31 s before
      {700, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(replay::event_for(lines, c.t), c.match) << c.t;

  using replay::OpenAt;
  // A matched time opens its line's start even with the loader Idle.
  EXPECT_EQ(replay::open_at_step(Load::Idle, false, lines, 1020), (OpenAt{OpenAt::Open{1000}}));
  struct StepCase {
    std::uint8_t state;
    bool busy;
    OpenAt out;
  };
  // For the unmatched time 700, each pair of load state and busy flag gives Missing or Wait as
  // listed; the states are written as their numeric values.
  const StepCase steps[] = {
      {8, false, {OpenAt::Missing{}}}, {8, true, {OpenAt::Wait{}}},   {0, true, {OpenAt::Missing{}}},
      {5, true, {OpenAt::Missing{}}},  {6, false, {OpenAt::Wait{}}},  {7, false, {OpenAt::Wait{}}},
      {9, false, {OpenAt::Missing{}}}, {10, false, {OpenAt::Wait{}}},
  };
  for (const auto& c : steps)
    EXPECT_EQ(replay::open_at_step(static_cast<Load>(c.state), c.busy, lines, 700), c.out) << int{c.state} << c.busy;
}

// A span is kept when it overlaps the half-open day [kDay, kDay + 86400). A span that only touches
// the start, starts at the next midnight or is empty is left out, and kept spans are returned
// whole, not clipped.
TEST(RecSpansOfDay, OverlapOnlyAsGiven) {
  using rec::Kind;
  const std::vector<rec::Span> spans = {
      {at(-100), at(0), Kind::Event},       // ends at the day's start
      {at(-100), at(1), Kind::Continuous},  // reaches into it: kept whole
      {at(86399), at(90000), Kind::Event},
      {at(86400), at(86500), Kind::Event},  // starts at the next day
      {at(50), at(50), Kind::Event},        // empty
      {std::numeric_limits<std::uint64_t>::max() - 1, std::numeric_limits<std::uint64_t>::max(), Kind::Event},
  };
  EXPECT_EQ(show(replay::spans_of_day(spans, kDay)),
            show({{at(-100), at(1), Kind::Continuous}, {at(86399), at(90000), Kind::Event}}));
  // At the top of the range the day's end saturates.
  EXPECT_EQ(replay::spans_of_day(spans, std::numeric_limits<std::int64_t>::max() - 10).size(), 0u);
}

TEST(RecBarX, PointerToPosition) {
  using replay::Axis;
  // Going by the cases, this is left 10, top 20, width 100, height 50.
  const replay::Rect r{10, 20, 100, 50};
  struct Case {
    Axis axis;
    replay::Rect rect;
    double x, y, size;
    double out;
  };
  // The pointer's offset along the axis is scaled to size and clamped to [0, size]: x 60 is 50
  // into a 100-wide rect, giving 100 of 200, and y 45 is 25 into a 50-tall rect, also 100. A zero
  // width or size, or a NaN pointer or size, gives 0. An infinite pointer clamps to 200, and an
  // infinite height maps 5 to 0.
  const Case cases[] = {
      {Axis::Horizontal, r, 60, 0, 200, 100},   {Axis::Horizontal, r, 0, 0, 200, 0},
      {Axis::Horizontal, r, 500, 0, 200, 200},  {Axis::Vertical, r, 0, 45, 200, 100},
      {Axis::Vertical, r, 999, 19, 200, 0},     {Axis::Horizontal, {10, 20, 0, 50}, 60, 0, 200, 0},
      {Axis::Horizontal, r, 60, 0, 0, 0},       {Axis::Horizontal, r, kNaN, 0, 200, 0},
      {Axis::Horizontal, r, kInf, 0, 200, 200}, {Axis::Vertical, {0, 0, 10, kInf}, 0, 5, 200, 0},
      {Axis::Horizontal, r, 60, 0, kNaN, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(replay::bar_x(c.axis, c.rect, c.x, c.y, c.size), c.out) << c.x << " " << c.y;
}

TEST(ReplayLabels, StillAndTag) {
  // 25509 s after midnight is 7 h 5 min 9 s, printed as 07:05:09 in both labels.
  EXPECT_EQ(replay::still_label(at(25509), kTz), "Hình ghi lúc 07:05:09");
  EXPECT_EQ(replay::tag_label(at(25509), kTz), "Xem lại 07:05:09");
  // Idle and Loading share a note, and Loaded has none.
  EXPECT_EQ(replay::note(Load::Idle), replay::note(Load::Loading));
  EXPECT_EQ(replay::note(Load::TooFast), "Hỏi quá nhanh. Chờ vài giây rồi thử lại.");
  EXPECT_EQ(replay::note(Load::Loaded), std::nullopt);
}

// A refresh is due on the first playing step, then again once 20000 ms have passed since the last
// one, but not while a list request is busy: at 1000 + 20000 = 21000 the loader is busy, so the
// refresh comes at 22000. The position counts as stalled once it has stayed the same for 12000 ms
// while playing; it last moved to 122 at 22000, so 33999 is quiet and 34000 is stalled. NaN
// positions are ignored, and infinity does not count as a movement.
TEST(RecEndWatch, RefreshesWhilePlayingAndReportsAStall) {
  using replay::EndStep;
  struct Watch {
    std::uint64_t now;
    double pos;
    bool playing;
    bool busy;
    EndStep out;
  };
  const Watch script[] = {
      {0, 100, false, false, EndStep::Quiet},      // paused
      {1000, 101, true, false, EndStep::Refresh},  // first playing step
      {2000, 102, true, false, EndStep::Quiet},
      {20999, 120, true, false, EndStep::Quiet},  // 20 s since the refresh not yet passed
      {21000, 121, true, true, EndStep::Quiet},
      {22000, 122, true, true, EndStep::Quiet},  // a list request is in flight
      {22000, 122, true, false, EndStep::Refresh},
      {30000, kNaN, true, true, EndStep::Quiet},  // NaN is no news, no movement either
      {33999, 122, true, true, EndStep::Quiet},
      {34000, 122, true, true, EndStep::Stalled},  // 12 s at 122, even while busy
      {50000, kInf, true, false, EndStep::Stalled},
      {50000, 122, false, false, EndStep::Quiet},   // not playing
      {51000, 123, true, false, EndStep::Refresh},  // moving again, 29 s after the last refresh
  };
  replay::EndWatch w;
  for (std::size_t i = 0; i < std::size(script); ++i) {
    const auto& s = script[i];
    EXPECT_EQ(w.step(s.now, s.pos, s.playing, s.busy), s.out) << "step " << i;
  }
}

// At most five seeks are allowed in any 60000 ms, each one aging out exactly 60000 ms later, and
// refused seeks are not recorded. At 60000 the seek at 0 has left; at 60001 the five from 1000 to
// 60000 still count; at 61000 the one at 1000 has left.
TEST(RecSeekLimit, FivePerSlidingMinute) {
  struct Seek {
    std::uint64_t now;
    bool allowed;
  };
  const Seek script[] = {
      {0, true},      {1000, true},  {2000, true},   {3000, true}, {4000, true}, {5000, false},  // the sixth
      {59999, false}, {60000, true},  // the seek of 0 s aged out; refusals never counted
      {60001, false}, {61000, true}, {61000, false},
  };
  replay::SeekLimit limit;
  for (const auto& s : script) EXPECT_EQ(limit.allow(s.now), s.allowed) << s.now;
  // The counted times left are 2000, 3000, 4000, 60000 and 61000.
  EXPECT_EQ(limit.times.size(), 5u);
}

}  // namespace
