/*
 * Tests evthumb's Queue, which asks a camera over a text channel for thumbnails and full-size
 * photos, one request at a time. It also tests the cache key and record helpers kept next to it.
 * Each scripted Step calls one Queue method at a given millisecond and compares the single Out it
 * returns, which is Nothing, a Send of request text, a finished Thumb or Photo, or a PhotoFailed,
 * so each test reads as a timeline. A request goes out with a fresh id, a text header with the
 * same id announces a length, and the binary chunks that follow are collected until that length. A
 * handed thumbnail must be confirmed with done before the next wish is asked, while open, closed,
 * stop and tick move the queue between its states.
 */
#include "halmo_client/evthumb.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

namespace evthumb = halmo_client::evthumb;
namespace proto = halmo_proto::thumb;
using evthumb::Nothing;
using evthumb::Out;
using evthumb::PhotoFail;
using evthumb::PhotoFailed;
using evthumb::Queue;
using evthumb::Send;
using evthumb::Wish;

// describe turns an Out into one line for failure messages, so a mismatch in run prints both sides
// readably; payloads are shown only by their size.
std::string describe(const Out& out) {
  struct V {
    std::string operator()(const Nothing&) const { return "Nothing"; }
    std::string operator()(const Send& s) const { return "Send " + s.text; }
    std::string operator()(const evthumb::Thumb& t) const {
      return "Thumb ts=" + std::to_string(t.ts) + " bytes=" + std::to_string(t.bytes.size());
    }
    std::string operator()(const evthumb::Photo& p) const {
      return "Photo ts=" + std::to_string(p.ts) + " bytes=" + std::to_string(p.bytes.size());
    }
    std::string operator()(const PhotoFailed& f) const {
      return "PhotoFailed ts=" + std::to_string(f.ts) + " reason=" + std::to_string(static_cast<int>(f.reason));
    }
  };
  return std::visit(V{}, out);
}

// The texts on the channel, written out as the camera sees them.
Send ask(std::uint32_t id, std::uint64_t ts) {
  // ask is the exact text the queue must send: id is the request counter and ts the wanted time;
  // ask_full adds "full":true for a full-size photo.
  return Send{R"({"t":"thumb","id":)" + std::to_string(id) + R"(,"ts":)" + std::to_string(ts) + R"(,"jpeg":true})"};
}
Send ask_full(std::uint32_t id, std::uint64_t ts) {
  return Send{R"({"t":"thumb","id":)" + std::to_string(id) + R"(,"ts":)" + std::to_string(ts) +
              R"(,"jpeg":true,"full":true})"};
}
// ok_head announces a 640x360 JPEG of len bytes; busy_head is a refusal with Why::DangBan, the
// reason that makes a thumbnail wish wait and be asked again.
std::string ok_head(std::uint32_t id, std::uint32_t len) { return proto::Head::ok(id, "jpeg", 640, 360, len).json(); }
std::string busy_head(std::uint32_t id) { return proto::Head::refuse(id, proto::Why::DangBan).json(); }

evthumb::Thumb thumb_out(std::uint32_t id, std::uint32_t len, std::uint64_t ts, const std::string& bytes) {
  // This is the Thumb that a bare time from want yields: the head, the collected bytes, Wish{ts,
  // 0, nullopt} and the time again.
  return evthumb::Thumb{proto::Head::ok(id, "jpeg", 640, 360, len), bytes, Wish{ts, 0, std::nullopt}, ts};
}

// A script: at each time, one call to the queue and the Out it must give.
struct Step {
  // now is the millisecond passed to the call, and want is the Out that call must return.
  std::uint64_t now;
  std::function<Out(Queue&, std::uint64_t)> call;
  Out want;
};

std::function<Out(Queue&, std::uint64_t)> open() {
  return [](Queue& q, std::uint64_t now) { return q.open(now); };
}
std::function<Out(Queue&, std::uint64_t)> want(std::vector<std::uint64_t> times) {
  return [times](Queue& q, std::uint64_t now) { return q.want(times, now); };
}
std::function<Out(Queue&, std::uint64_t)> text(std::string t) {
  return [t](Queue& q, std::uint64_t now) { return q.on_text(t, now); };
}
std::function<Out(Queue&, std::uint64_t)> bytes(std::string b) {
  return [b](Queue& q, std::uint64_t now) { return q.on_binary(b, now); };
}
std::function<Out(Queue&, std::uint64_t)> tick() {
  return [](Queue& q, std::uint64_t now) { return q.tick(now); };
}
std::function<Out(Queue&, std::uint64_t)> done(std::uint64_t ts) {
  return [ts](Queue& q, std::uint64_t now) { return q.done(ts, now); };
}
std::function<Out(Queue&, std::uint64_t)> photo(std::uint64_t ts) {
  return [ts](Queue& q, std::uint64_t now) { return q.fetch_photo(ts, now); };
}
std::function<Out(Queue&, std::uint64_t)> closed() {
  return [](Queue& q, std::uint64_t) { return q.closed(); };
}

// Steps run in order on the same queue, so state carries from one step to the next; a mismatch
// reports the step index and its time.
void run(Queue& q, const std::vector<Step>& script) {
  for (std::size_t i = 0; i < script.size(); ++i) {
    const Out got = script[i].call(q, script[i].now);
    EXPECT_EQ(got, script[i].want) << "step " << i << " at " << script[i].now << ": got " << describe(got)
                                   << ", want " << describe(script[i].want);
  }
}

TEST(EvthumbQueue, AHeaderWithAnotherIdIsIgnoredAndTheRequestTimesOutFromItsStart) {
  Queue q;
  // Header id 7 does not match request 1, so it is ignored; the 15000 ms limit counts from the
  // request at 0, so at 15000 the wish for 100 is given up and 200 goes out with id 2.
  run(q, {
             {0, want({100, 200}), Nothing{}},
             {0, open(), ask(1, 100)},
             {10, text(ok_head(7, 4)), Nothing{}},
             {14999, tick(), Nothing{}},
             {15000, tick(), ask(2, 200)},
         });
  // Being given up settles 100 so it is not asked again, while 200 is still waiting.
  EXPECT_TRUE(q.settled(100));
  EXPECT_FALSE(q.settled(200));
}

TEST(EvthumbQueue, ALateHeaderDoesNotExtendTheTimeout) {
  {
    Queue q;
    run(q, {
               {0, want({100}), Nothing{}},
               {0, open(), ask(1, 100)},
               {14000, text(ok_head(1, 4)), Nothing{}},
               {14500, bytes("ab"), Nothing{}},
               {14999, tick(), Nothing{}},
               {15000, tick(), Nothing{}},
               {15001, bytes("cd"), Nothing{}},  // too late: dropped
           });
    EXPECT_TRUE(std::holds_alternative<evthumb::Idle>(q.job()));
    EXPECT_TRUE(q.settled(100));
  }
  {
    Queue q;
    run(q, {
               {0, want({100}), Nothing{}},
               {0, open(), ask(1, 100)},
               {14000, text(ok_head(1, 4)), Nothing{}},
               {14999, bytes("abcd"), thumb_out(1, 4, 100, "abcd")},
               {15000, tick(), Nothing{}},  // handed over: the page has until 29999
               {29998, tick(), Nothing{}},
           });
    // No done arrived, so the job stays Handed rather than Idle inside the new window that starts
    // when the thumbnail is handed over.
    EXPECT_TRUE(std::holds_alternative<evthumb::Handed>(q.job()));
  }
}

TEST(EvthumbQueue, AThumbnailIsHandedThenConfirmedBeforeTheNext) {
  Queue q;
  // A want after open sends at once; the chunks "ab" and "cde" add up to the announced 5, and the
  // Thumb comes out on the last chunk; only done with the handed time releases the next request.
  run(q, {
             {0, open(), Nothing{}},
             {0, want({100, 200}), ask(1, 100)},
             {5, text(ok_head(1, 5)), Nothing{}},
             {6, bytes("ab"), Nothing{}},
             {7, bytes("cde"), thumb_out(1, 5, 100, "abcde")},
             {8, tick(), Nothing{}},
             {9, done(999), Nothing{}},  // another time: the handed thumbnail still waits
             {10, done(100), ask(2, 200)},
         });
}

TEST(EvthumbQueue, AnUnconfirmedThumbnailIsGivenUp) {
  Queue q;
  // Handed at 6 with no done, the thumbnail is given up at 15006, which is 6 + 15000, not at
  // 15005; then 200 goes out and 100 counts as settled.
  run(q, {
             {0, open(), Nothing{}},
             {0, want({100, 200}), ask(1, 100)},
             {5, text(ok_head(1, 1)), Nothing{}},
             {6, bytes("a"), thumb_out(1, 1, 100, "a")},
             {15005, tick(), Nothing{}},
             {15006, tick(), ask(2, 200)},
         });
  EXPECT_TRUE(q.settled(100));
}

TEST(EvthumbQueue, UnusableThumbnailAnswersGiveTheWishUp) {
  // Each of these headers settles the wish at once and sends the next request in the same step: a
  // missing w or h, a length of 0, a KhongCo refusal, or a refusal with no reason.
  const std::string without_w = R"({"t":"thumb","id":1,"ok":true,"codec":"jpeg","h":360,"len":4})";
  const std::string without_h = R"({"t":"thumb","id":1,"ok":true,"codec":"jpeg","w":640,"len":4})";
  const std::string len_zero = proto::Head::ok(1, "jpeg", 640, 360, 0).json();
  const std::string khong_co = proto::Head::refuse(1, proto::Why::KhongCo).json();
  const std::string no_why = R"({"t":"thumb","id":1,"ok":false})";
  for (const std::string& head : {without_w, without_h, len_zero, khong_co, no_why}) {
    Queue q;
    run(q, {
               {0, open(), Nothing{}},
               {0, want({100, 200}), ask(1, 100)},
               {5, text(head), ask(2, 200)},
           });
    EXPECT_TRUE(q.settled(100)) << head;
  }
  // More bytes than announced.
  Queue q;
  // "ab" and "cd" make 4 bytes against 3 announced; the overrun drops the thumbnail and settles
  // it, and 200 is asked at once.
  run(q, {
             {0, open(), Nothing{}},
             {0, want({100, 200}), ask(1, 100)},
             {5, text(ok_head(1, 3)), Nothing{}},
             {6, bytes("ab"), Nothing{}},
             {7, bytes("cd"), ask(2, 200)},
         });
  EXPECT_TRUE(q.settled(100));
}

TEST(EvthumbQueue, ABusyWishWaitsBehindUntriedOnesAndIsGivenUpAtItsFourthBusyAnswer) {
  Queue q;
  // Each wait is 2000 ms from the refusal that caused it, and every retry uses a fresh id; once
  // 200 is done at 22 the queue sends nothing until the wait for 100 ends.
  run(q, {
             {0, open(), Nothing{}},
             {0, want({100, 200}), ask(1, 100)},
             {10, text(busy_head(1)), ask(2, 200)},  // 100 waits until 2010
             {20, text(ok_head(2, 1)), Nothing{}},
             {21, bytes("x"), thumb_out(2, 1, 200, "x")},
             {22, done(200), Nothing{}},
             {2009, tick(), Nothing{}},
             {2010, tick(), ask(3, 100)},
             {2011, text(busy_head(3)), Nothing{}},  // second busy answer: until 4011
             {4010, tick(), Nothing{}},
             {4011, tick(), ask(4, 100)},
             {4012, text(busy_head(4)), Nothing{}},  // third
             {6012, tick(), ask(5, 100)},
             {6013, text(busy_head(5)), Nothing{}},  // fourth: given up
             {100000, tick(), Nothing{}},
         });
  EXPECT_TRUE(q.settled(100));
}

TEST(EvthumbQueue, ABusyWishNoLongerWantedIsNotAskedAgain) {
  Queue q;
  // want({300}) replaces the wanted list, so the waiting 100 is not retried while it is absent,
  // and the Loi refusal settles 300; at 5001 the wait that began at 10 is long over, so 100 goes
  // out with id 3.
  run(q, {
             {0, open(), Nothing{}},
             {0, want({100}), ask(1, 100)},
             {10, text(busy_head(1)), Nothing{}},
             {20, want({300}), ask(2, 300)},
             {30, text(proto::Head::refuse(2, proto::Why::Loi).json()), Nothing{}},
             {5000, tick(), Nothing{}},
             {5001, want({100, 300}), ask(3, 100)},  // wanted again and due
         });
}

TEST(EvthumbQueue, FullSizePhotoOutcomes) {
  struct Case {
    const char* name;
    std::vector<Step> script;
  };
  const std::uint64_t ts = 77;
  // A photo succeeds only with a jpeg head of positive length and bytes that start with 0xFF 0xD8
  // and exactly fill that length; three bytes fail even with the marker. Refusals map to PhotoFail
  // by reason, with no reason giving Loi, and DangBan fails at once instead of waiting as a
  // thumbnail does.
  const std::vector<Case> cases = {
      {"four bytes of JPEG",
       {{0, open(), Nothing{}},
        {1, photo(ts), ask_full(1, ts)},
        {2, text(ok_head(1, 4)), Nothing{}},
        {3, bytes("\xFF\xD8\x01\x02"), evthumb::Photo{proto::Head::ok(1, "jpeg", 640, 360, 4), "\xFF\xD8\x01\x02", ts}}}},
      {"three bytes are not a picture",
       {{0, open(), Nothing{}},
        {1, photo(ts), ask_full(1, ts)},
        {2, text(ok_head(1, 3)), Nothing{}},
        {3, bytes("\xFF\xD8\x01"), PhotoFailed{ts, PhotoFail::BadData}}}},
      {"no JPEG start marker",
       {{0, open(), Nothing{}},
        {1, photo(ts), ask_full(1, ts)},
        {2, text(ok_head(1, 4)), Nothing{}},
        {3, bytes("\xD8\xFF\x01\x02"), PhotoFailed{ts, PhotoFail::BadData}}}},
      {"more bytes than announced",
       {{0, open(), Nothing{}},
        {1, photo(ts), ask_full(1, ts)},
        {2, text(ok_head(1, 4)), Nothing{}},
        {3, bytes("\xFF\xD8\x01\x02\x03"), PhotoFailed{ts, PhotoFail::BadData}}}},
      {"length 0",
       {{0, open(), Nothing{}},
        {1, photo(ts), ask_full(1, ts)},
        {2, text(ok_head(1, 0)), PhotoFailed{ts, PhotoFail::BadData}}}},
      {"not jpeg",
       {{0, open(), Nothing{}},
        {1, photo(ts), ask_full(1, ts)},
        {2, text(proto::Head::ok(1, "h264", 640, 360, 4).json()), PhotoFailed{ts, PhotoFail::Codec}}}},
      {"khong_co",
       {{0, open(), Nothing{}},
        {1, photo(ts), ask_full(1, ts)},
        {2, text(proto::Head::refuse(1, proto::Why::KhongCo).json()), PhotoFailed{ts, PhotoFail::KhongCo}}}},
      {"dang_ban",
       {{0, open(), Nothing{}},
        {1, photo(ts), ask_full(1, ts)},
        {2, text(busy_head(1)), PhotoFailed{ts, PhotoFail::DangBan}}}},
      {"no reason",
       {{0, open(), Nothing{}},
        {1, photo(ts), ask_full(1, ts)},
        {2, text(R"({"t":"thumb","id":1,"ok":false})"), PhotoFailed{ts, PhotoFail::Loi}}}},
      {"channel not open", {{1, photo(ts), PhotoFailed{ts, PhotoFail::NotOpen}}}},
      {"asked twice",
       {{0, open(), Nothing{}},
        {1, photo(ts), ask_full(1, ts)},
        {2, photo(ts + 1), PhotoFailed{ts + 1, PhotoFail::OtherPhoto}}}},
      {"asked twice while a thumbnail is in flight",
       {{0, open(), Nothing{}},
        {0, want({5}), ask(1, 5)},
        {1, photo(ts), Nothing{}},
        {2, photo(ts + 1), PhotoFailed{ts + 1, PhotoFail::OtherPhoto}}}},
      {"timed out while receiving",
       {{0, open(), Nothing{}},
        {1, photo(ts), ask_full(1, ts)},
        {2, text(ok_head(1, 4)), Nothing{}},
        {15000, tick(), Nothing{}},
        {15001, tick(), PhotoFailed{ts, PhotoFail::Timeout}}}},
      {"closed while pending",
       {{0, open(), Nothing{}},
        {0, want({5}), ask(1, 5)},
        {1, photo(ts), Nothing{}},
        {2, closed(), PhotoFailed{ts, PhotoFail::Closed}}}},
      {"closed while in flight",
       {{0, open(), Nothing{}},
        {1, photo(ts), ask_full(1, ts)},
        {2, closed(), PhotoFailed{ts, PhotoFail::Closed}},
        {3, open(), Nothing{}}}},
      {"closed with nothing pending", {{0, open(), Nothing{}}, {2, closed(), Nothing{}}}},
  };
  // SCOPED_TRACE adds the case name to every mismatch, since run itself reports only step numbers.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Queue q;
    run(q, c.script);
  }
}

TEST(EvthumbQueue, APhotoWaitsForTheThumbnailInFlightThenGoesFirst) {
  Queue q;
  // The photo asked at 1 waits behind the thumbnail in flight and its done; it then goes ahead of
  // the still-wanted 200, which is sent only on the tick after the Photo comes back.
  run(q, {
             {0, open(), Nothing{}},
             {0, want({100, 200}), ask(1, 100)},
             {1, photo(77), Nothing{}},
             {2, text(ok_head(1, 1)), Nothing{}},
             {3, bytes("x"), thumb_out(1, 1, 100, "x")},
             {4, done(100), ask_full(2, 77)},
             {5, text(ok_head(2, 4)), Nothing{}},
             {6, bytes("\xFF\xD8zz"), evthumb::Photo{proto::Head::ok(2, "jpeg", 640, 360, 4), "\xFF\xD8zz", 77}},
             {7, tick(), ask(3, 200)},
         });
}

TEST(EvthumbQueue, AThumbnailCutByClosingIsAskedAgainAfterOpening) {
  Queue q;
  // Closing drops the half-received thumbnail without settling 100; bytes and ticks while closed
  // do nothing, and reopening asks for 100 again with a new id.
  run(q, {
             {0, open(), Nothing{}},
             {0, want({100}), ask(1, 100)},
             {1, text(ok_head(1, 4)), Nothing{}},
             {2, closed(), Nothing{}},
             {3, bytes("abcd"), Nothing{}},
             {4, tick(), Nothing{}},
             {5, open(), ask(2, 100)},
         });
  EXPECT_FALSE(q.settled(100));
}

TEST(EvthumbQueue, StopEndsThumbnailsButNotPhotos) {
  Queue q;
  run(q, {
             {0, open(), Nothing{}},
             {0, want({100}), ask(1, 100)},
         });
  // stop drops the thumbnail in flight and later wishes are ignored, yet a photo still goes out;
  // it gets id 2 because the counter kept going, and the late header for id 1 produces nothing.
  q.stop();
  EXPECT_TRUE(std::holds_alternative<evthumb::Idle>(q.job()));
  const std::vector<Wish> wishes = {{200, 1, 3}};
  EXPECT_EQ(q.want_wishes(wishes, 10), Out(Nothing{}));
  run(q, {
             {11, tick(), Nothing{}},
             {12, photo(77), ask_full(2, 77)},
             {13, text(ok_head(1, 4)), Nothing{}},  // the dropped thumbnail's answer
         });
}

TEST(EvthumbQueue, DoneWithNothingHandedSettlesEveryWishOfThatTime) {
  Queue q;
  const std::vector<Wish> wishes = {{100, 1, std::nullopt}, {100, 2, 9}, {200, 0, std::nullopt}};
  // done without a handed thumbnail settles every wish for that time, whatever their other fields;
  // for an unwanted time it still records the time as settled.
  EXPECT_EQ(q.want_wishes(wishes, 0), Out(Nothing{}));
  EXPECT_EQ(q.done(100, 0), Out(Nothing{}));
  EXPECT_EQ(q.done(300, 0), Out(Nothing{}));  // not wanted: its bare wish is settled
  EXPECT_TRUE(q.settled(300));
  // Only 200 is left to ask on open, and its DangBan refusal sends nothing because no other wish
  // is waiting.
  run(q, {
             {1, open(), ask(1, 200)},
             {2, text(busy_head(1)), Nothing{}},
         });
}

TEST(EvthumbQueue, WishesDifferByEveryField) {
  Queue q;
  const std::vector<Wish> wishes = {{100, 0, std::nullopt}, {100, 1, std::nullopt}, {100, 1, 0}};
  run(q, {{0, open(), Nothing{}}});
  // The three wishes share time 100 and differ only in their other fields, so each is asked in
  // turn with the same request text and a new id; a KhongCo refusal moves on, and after the third
  // nothing is left.
  Out out = q.want_wishes(wishes, 0);
  for (std::uint32_t id = 1; id <= 3; ++id) {
    EXPECT_EQ(out, Out(ask(id, 100))) << describe(out);
    out = q.on_text(proto::Head::refuse(id, proto::Why::KhongCo).json(), id);
  }
  EXPECT_EQ(out, Out(Nothing{}));
}

TEST(EvthumbQueue, TheOldestSettledWishIsForgottenPastFiveHundred) {
  Queue q;
  // Settling kMaxFinished + 1 times drops the earliest one, so 1 can be asked again, while 2 stays
  // settled and is skipped even though it is listed first.
  for (std::uint64_t ts = 1; ts <= evthumb::kMaxFinished + 1; ++ts) q.done(ts, 0);
  EXPECT_FALSE(q.settled(1));
  EXPECT_TRUE(q.settled(2));
  run(q, {
             {0, open(), Nothing{}},
             {0, want({2, 1}), ask(1, 1)},
         });
}

TEST(EvthumbQueue, TheCounterSkipsZeroWhenItWraps) {
  // The constructor argument is the first id used, so the maximum value is sent once, and the next
  // id is 1 rather than 0.
  Queue q(std::numeric_limits<std::uint32_t>::max());
  run(q, {
             {0, open(), Nothing{}},
             {0, want({100, 200}), ask(4294967295u, 100)},
             {1, text(proto::Head::refuse(4294967295u, proto::Why::KhongCo).json()), ask(1, 200)},
         });
}

TEST(EvthumbQueue, NothingHappensWhileClosed) {
  Queue q;
  // Before open, want stores the wish without sending it, and headers, bytes and ticks are
  // ignored; open then sends the stored wish with id 1.
  EXPECT_EQ(q.want(std::vector<std::uint64_t>{100}, 0), Out(Nothing{}));
  EXPECT_EQ(q.tick(1), Out(Nothing{}));
  EXPECT_EQ(q.on_text(ok_head(1, 4), 2), Out(Nothing{}));
  EXPECT_EQ(q.on_binary("abcd", 3), Out(Nothing{}));
  EXPECT_EQ(q.open(4), Out(ask(1, 100)));
}

TEST(EvthumbMeta, OfHeadKeepsTheBoxOnlyWhenValid) {
  proto::Head head = proto::Head::ok(1, "jpeg", 640, 360, 10);
  head.ai = halmo_proto::rec::RecWhat::Pet;
  head.diem = 87;
  head.khung = halmo_proto::rec::Khung{10, 20, 30, 40};
  // The second argument of of_head becomes the first field; Pet gives kind 1, and the box is kept
  // with has_box true, next to the head's size and score.
  const evthumb::Meta m = evthumb::Meta::of_head(head, 9);
  EXPECT_EQ(m, (evthumb::Meta{9, true, 10, 20, 30, 40, 640, 360, 87, true, 1}));

  struct Case {
    halmo_proto::rec::Khung box;
    bool has_box;
  };
  // A box is kept only when every corner is at most 16384 and both width and height are positive;
  // equal x or equal y values count as empty.
  const Case cases[] = {
      {{0, 0, 16384, 16384}, true},
      {{0, 0, 16385, 10}, false},
      {{0, 0, 10, 16385}, false},
      {{10, 0, 10, 5}, false},
      {{0, 5, 10, 5}, false},
  };
  for (const Case& c : cases) {
    head.khung = c.box;
    EXPECT_EQ(evthumb::Meta::of_head(head, 0).has_box, c.has_box) << c.box[0] << "," << c.box[1] << "," << c.box[2]
                                                                   << "," << c.box[3];
  }

  // With no ai, diem or khung set, the Meta has kind 4 and no box.
  const evthumb::Meta bare = evthumb::Meta::of_head(proto::Head::ok(1, "JPEG", 1, 1, 1), 0);
  EXPECT_FALSE(bare.jpeg);  // the codec word is exact
  EXPECT_EQ(bare.kind, 4);
  EXPECT_FALSE(bare.has_box);
}

TEST(EvthumbPhotoFail, EveryReasonHasItsSentence) {
  // The sentences are compared byte for byte, so any change to their wording must be made here
  // too.
  EXPECT_EQ(evthumb::message(PhotoFail::DangBan), "Camera đang bận đọc thẻ nhớ. Thử lại sau vài giây.");
  EXPECT_EQ(evthumb::message(PhotoFail::OtherPhoto), "Đang tải một ảnh khác. Chờ xong rồi thử lại.");
  EXPECT_EQ(evthumb::message(PhotoFail::BadData), "Ảnh nhận về bị hỏng nên chưa lưu. Thử tải lại.");
}

// ---- Cache records ----

TEST(EvthumbKey, ReadsBackOnlyWhatItWrites) {
  EXPECT_EQ(evthumb::key(-5, 17), "halmo.evthumb.-5.17");
  struct Case {
    const char* key;
    std::optional<evthumb::EventKey> want;
  };
  // parse_key accepts only the form that key writes: a signed camera number and an unsigned time,
  // each within its type's range, in plain decimal with no plus sign, no leading zeros, no "-0",
  // and exactly two parts after the prefix.
  const Case cases[] = {
      {"halmo.evthumb.-5.17", evthumb::EventKey{-5, 17}},
      {"halmo.evthumb.0.0", evthumb::EventKey{0, 0}},
      {"halmo.evthumb.-9223372036854775808.18446744073709551615",
       evthumb::EventKey{std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::uint64_t>::max()}},
      {"halmo.evthumb.05.1", std::nullopt},
      {"halmo.evthumb.5.01", std::nullopt},
      {"halmo.evthumb.+5.1", std::nullopt},
      {"halmo.evthumb.5.+1", std::nullopt},
      {"halmo.evthumb.-0.1", std::nullopt},
      {"halmo.evthumb..1", std::nullopt},
      {"halmo.evthumb.5.", std::nullopt},
      {"halmo.evthumb.5", std::nullopt},
      {"halmo.evthumb.5.1.2", std::nullopt},
      {"halmo.evthumb.5.-1", std::nullopt},
      {"halmo.evthumb.9223372036854775808.1", std::nullopt},
      {"halmo.evthumb.5.18446744073709551616", std::nullopt},
      {"halmo.thumb.5.1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(evthumb::parse_key(c.key), c.want) << c.key;

  EXPECT_EQ(evthumb::cap_key(12), "halmo.cap.thumb.12");
  EXPECT_EQ(evthumb::cap_dev_of_key("halmo.cap.thumb.12"), 12);
  EXPECT_EQ(evthumb::cap_dev_of_key("halmo.cap.thumb.-3"), -3);
  // cap_dev_of_key applies the same plain-decimal rule to its single signed number and needs the
  // exact cap.thumb prefix.
  for (const char* bad : {"halmo.cap.thumb.", "halmo.cap.thumb.012", "halmo.cap.thumb.+1", "halmo.cap.thumb.-0",
                          "halmo.cap.pb.1"})
    EXPECT_EQ(evthumb::cap_dev_of_key(bad), std::nullopt) << bad;
}

TEST(EvthumbRecord, ValidUrlNeedsAPayload) {
  // valid_url needs the exact JPEG base64 data-URL prefix and at least one character of payload
  // after it.
  EXPECT_FALSE(evthumb::valid_url("data:image/jpeg;base64,"));
  EXPECT_TRUE(evthumb::valid_url("data:image/jpeg;base64,A"));
  EXPECT_FALSE(evthumb::valid_url("data:image/png;base64,AAAA"));
  EXPECT_FALSE(evthumb::valid_url(""));
}

TEST(EvthumbRecord, MetaWritesTenFieldsAndReadsBack) {
  const std::string url = "data:image/jpeg;base64,QUJD";
  const evthumb::Meta plain{7, false, 0, 0, 0, 0, 640, 360, std::nullopt, true, 4};
  const auto text = evthumb::record_with(1000, plain, url);
  ASSERT_TRUE(text);
  // The ten fields hold the first Meta field, jpeg as 1 or 0, the kind word, the score, four box
  // corners, then w and h; kind 4, a missing score and a Meta with no box all leave their fields
  // empty.
  EXPECT_EQ(*text, "1000|m=7,1,,,,,,,640,360|" + url);
  EXPECT_EQ(evthumb::read_full(*text), (evthumb::Stored{1000, plain, url}));

  const evthumb::Meta full{std::numeric_limits<std::uint64_t>::max(), true, 1, 2, 16384, 16384, 1, 2, 100, false, 3};
  const auto full_text = evthumb::record_with(5, full, url);
  ASSERT_TRUE(full_text);
  // Here has_box is true, so the corners are written; kind 3 is written as manual, and jpeg false
  // as 0.
  EXPECT_EQ(*full_text, "5|m=18446744073709551615,0,manual,100,1,2,16384,16384,1,2|" + url);
  EXPECT_EQ(evthumb::read_full(*full_text), (evthumb::Stored{5, full, url}));

  // A kind above 4 is written as a person.
  const evthumb::Meta odd{0, false, 0, 0, 0, 0, 0, 0, std::nullopt, false, 9};
  EXPECT_EQ(evthumb::record_with(0, odd, url), "0|m=0,0,person,,,,,,0,0|" + url);
  // An empty payload makes record_with write nothing, just as valid_url refuses it.
  EXPECT_EQ(evthumb::record_with(0, odd, "data:image/jpeg;base64,"), std::nullopt);
}

TEST(EvthumbRecord, ReadsEachFieldOfTheCurrentForm) {
  const std::string url = "|data:image/jpeg;base64,QUJD";
  const evthumb::Meta base{7, false, 0, 0, 0, 0, 640, 360, std::nullopt, true, 4};
  auto with = [&](auto change) {
    evthumb::Meta m = base;
    change(m);
    return std::optional<evthumb::Meta>(m);
  };
  struct Case {
    std::string fields;
    std::optional<evthumb::Meta> want;
  };
  // Reading is looser than writing: a plus sign and leading zeros are accepted, "yes" reads as
  // jpeg false, unknown kind words read as 4, and a score over 100 is dropped, while one past 32
  // bits fails the whole record.
  const std::vector<Case> cases = {
      {"7,1,,,,,,,640,360", base},
      {"+7,1,,,,,,,0640,360", base},  // a "+" and leading zeros read
      {"7,yes,,,,,,,640,360", with([](auto& m) { m.jpeg = false; })},
      {"7,1,pet,,,,,,640,360", with([](auto& m) { m.kind = 1; })},
      {"7,1,Pet,,,,,,640,360", base},  // words are exact: anything else is 4
      {"7,1,,100,,,,,640,360", with([](auto& m) { m.diem = 100; })},
      {"7,1,,150,,,,,640,360", base},  // a score over 100 is dropped
      {"7,1,,4294967296,,,,,640,360", std::nullopt},
      {"7,1,,,1,2,3,4,640,360", with([](auto& m) { m = {7, true, 1, 2, 3, 4, 640, 360, std::nullopt, true, 4}; })},
      {"7,1,,,1,2,3,,640,360", base},       // three corners: no box
      {"7,1,,,3,2,1,4,640,360", base},      // reversed
      {"7,1,,,1,2,16385,4,640,360", base},  // out of the picture's range
      {"7,1,,,x,2,3,4,640,360", std::nullopt},
      {"7,1,,,,,,,,360", with([](auto& m) { m.w = 0; })},
      {"7,1,,,,,,,640,", std::nullopt},
      {",1,,,,,,,640,360", std::nullopt},
      {"7,1,,,,,,640,360", std::nullopt},    // nine fields
      {"7,1,,,,,,,,640,360", std::nullopt},  // eleven
      {"7,1,,,,,,,640,-1", std::nullopt},
  };
  // In each case the box is dropped unless all four corners are present, in order and in range,
  // yet a non-number corner fails the record; an empty w reads as 0 but an empty h fails, and the
  // count must be exactly ten.
  for (const Case& c : cases) {
    const std::string record = "42|m=" + c.fields + url;
    const auto got = evthumb::read_full(record);
    if (!c.want) {
      EXPECT_EQ(got, std::nullopt) << c.fields;
      continue;
    }
    ASSERT_TRUE(got) << c.fields;
    EXPECT_EQ(got->meta, c.want) << c.fields;
    EXPECT_EQ(got->at, 42u);
  }
  // A time that is not a number fails the record, and so does an empty payload even when the meta
  // fields are valid.
  EXPECT_EQ(evthumb::read_full("x|m=7,1,,,,,,,640,360" + url), std::nullopt);
  EXPECT_EQ(evthumb::read_full("42|m=7,1,,,,,,,640,360|data:image/jpeg;base64,"), std::nullopt);
}

TEST(EvthumbRecord, OlderFormsStillRead) {
  const std::string url = "data:image/jpeg;base64,QUJD";
  struct Case {
    std::string text;
    std::optional<std::uint64_t> at;
  };
  // read also takes the older "time|url" form and a bare URL: a negative time reads as 0, a plus
  // sign is accepted, and an empty or spaced time, a non-JPEG URL or an extra field fails;
  // read_full returns such records with no meta.
  const std::vector<Case> cases = {
      {"42|" + url, 42},
      {"-5|" + url, 0},
      {url, 0},
      {"+42|" + url, 42},
      {"|" + url, std::nullopt},
      {"4 2|" + url, std::nullopt},
      {"42|data:image/png;base64,QUJD", std::nullopt},
      {"42|x|" + url, std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = evthumb::read(c.text);
    EXPECT_EQ(got.has_value(), c.at.has_value()) << c.text;
    if (!got || !c.at) continue;
    EXPECT_EQ(got->first, *c.at) << c.text;
    EXPECT_EQ(got->second, url) << c.text;
    EXPECT_EQ(evthumb::read_full(c.text)->meta, std::nullopt);
  }
  const auto old = evthumb::record(42, url);
  ASSERT_TRUE(old);
  EXPECT_EQ(*old, "42|" + url);
}

TEST(EvthumbRecord, TheOlderWriterStaysWithinTheLimit) {
  const std::string prefix = "data:image/jpeg;base64,";
  // "1000|" is 5 bytes.
  const std::string fits = prefix + std::string(evthumb::kMaxRecordBytes - 5 - prefix.size(), 'A');
  // The record lands exactly on kMaxRecordBytes, so one more payload character makes record refuse
  // it.
  const auto written = evthumb::record(1000, fits);
  ASSERT_TRUE(written);
  EXPECT_EQ(written->size(), evthumb::kMaxRecordBytes);
  EXPECT_EQ(evthumb::record(1000, fits + "A"), std::nullopt);
  // The current form has no limit.
  EXPECT_TRUE(evthumb::record_with(1000, evthumb::Meta{}, fits + "A"));
  // A time beyond the signed range is held at its end.
  EXPECT_EQ(evthumb::record(std::numeric_limits<std::uint64_t>::max(), prefix + "A"),
            "9223372036854775807|" + prefix + "A");
}

TEST(EvthumbEvict, DeletesTheOldestOthersDownToKeep) {
  std::vector<evthumb::Entry> entries;
  // Stored times run backwards, so the order of the list is not the answer.
  for (std::int64_t i = 0; i < 30; ++i)
    entries.push_back({{i, static_cast<std::uint64_t>(i)}, static_cast<std::uint64_t>(1000 - i)});
  const evthumb::EventKey newest_written{29, 29};  // stored earliest of all
  // Stored times are 1000 - i, so key 29 at 971 is the earliest but is protected as
  // newest_written; the ten deleted are the oldest of the rest, 28 down to 19, oldest first.
  const auto gone = evthumb::evict(entries, 20, newest_written);
  ASSERT_EQ(gone.size(), 10u);
  for (std::size_t i = 0; i < gone.size(); ++i) EXPECT_EQ(gone[i], (evthumb::EventKey{28 - std::int64_t(i), 28 - i}));

  EXPECT_TRUE(evthumb::evict(entries, 30, std::nullopt).empty());
  EXPECT_TRUE(evthumb::evict(entries, 40, std::nullopt).empty());
  // With keep 0, everything but the protected entry goes; a keep equal to or above the count
  // deletes nothing.
  EXPECT_EQ(evthumb::evict(entries, 0, newest_written).size(), 29u);

  // Ties in the stored time go by camera, then by time.
  const std::vector<evthumb::Entry> ties = {{{2, 1}, 5}, {{1, 9}, 5}, {{1, 3}, 5}};
  // All three share stored time 5, so they are ordered by camera and then time; keeping 1 deletes
  // (1, 3) and (1, 9) and leaves (2, 1).
  EXPECT_EQ(evthumb::evict(ties, 1, std::nullopt), (std::vector<evthumb::EventKey>{{1, 3}, {1, 9}}));
}

}  // namespace
