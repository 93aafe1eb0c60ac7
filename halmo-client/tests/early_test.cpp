/*
 * Tests Early, which holds the server messages for one request reference until a caller either
 * adopts them with the same token or cancels them. The tests build ServerMsg values with the small
 * helpers, pass them through on_msg, and then check buffer, sid, mode and the results of adopt and
 * cancel. An RtcReady carrying the request's reference sets the session id. Later signals and ends
 * count only when they carry exactly that id. Adopt and cancel each take effect at most once and
 * move the object out of Buffering.
 */
#include "halmo_client/early.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using halmo_client::early::Adopted;
using halmo_client::early::Early;
using halmo_client::early::Mode;
using halmo_proto::rtc::Answer;
using halmo_proto::rtc::ByeReason;
using halmo_proto::ws::ErrorCode;
using halmo_proto::ws::ServerMsg;

constexpr std::uint64_t kToken = 0xC0FFEE;

// The helpers fix every field except the ids: ready leaves its third field empty, fail always uses
// ErrorCode::Offline, signal carries the same Answer, and end always uses ByeReason::Busy, so two
// messages compare equal exactly when their ids match.
ServerMsg ready(std::string ref, std::string sid) {
  return ServerMsg{ServerMsg::RtcReady{std::move(ref), std::move(sid), {}}};
}
ServerMsg fail(std::string ref) { return ServerMsg{ServerMsg::RtcFail{std::move(ref), ErrorCode::Offline}}; }
ServerMsg signal(std::string sid) { return ServerMsg{ServerMsg::RtcSignal{std::move(sid), Answer{"v=0"}}}; }
ServerMsg end(std::string sid) { return ServerMsg{ServerMsg::RtcEnd{std::move(sid), ByeReason::Busy}}; }

TEST(Early, BuffersOnlyTheAnswersToItsRequestAndItsSession) {
  Early e("r1", kToken, 1000);
  const std::vector<ServerMsg> fed = {
      signal("s1"),       // before the session is named: not ours yet
      ready("r2", "s9"),  // another request
      ready("r1", "s1"),
      signal("s1"),
      signal("s9"),
      end("S1"),  // ids compare exactly
      ServerMsg{ServerMsg::Status{7, true, 1.0}},
      ready("r1", "s2"),  // a second ready replaces the id
      end("s1"),          // the old id no longer counts
      end("s2"),
      fail("r1"),
  };
  // Here on_msg only buffers or drops, so every call returns nothing; it returns an id only when a
  // cancelled Early learns which session to stop.
  for (const ServerMsg& m : fed) EXPECT_EQ(e.on_msg(m), std::nullopt);
  EXPECT_EQ(e.sid(), "s2");
  // The buffer keeps both readies for r1, the signal and end for whichever id was current when
  // each arrived, and the fail for r1; the Status, the other request's ready and the messages for
  // s9, "S1" and the replaced s1 are dropped.
  EXPECT_EQ(e.buffer(),
            (std::vector<ServerMsg>{ready("r1", "s1"), signal("s1"), ready("r1", "s2"), end("s2"), fail("r1")}));
  EXPECT_EQ(e.mode(), Mode::Buffering);
}

TEST(Early, AdoptionWithinThreeSecondsWithTheSameToken) {
  struct Case {
    const char* name;
    std::uint64_t token;
    std::uint64_t now;
    bool ok;
  };
  // The Early is created at 1000 ms, so 3999 is 2999 ms later and accepted, while 4000 is exactly
  // 3000 ms and refused; a now of 500, earlier than creation, is still accepted.
  const Case cases[] = {
      {"2999 ms", kToken, 3999, true},
      {"3000 ms", kToken, 4000, false},
      {"another token", kToken + 1, 1500, false},
      {"clock went back", kToken, 500, true},
  };
  for (const Case& c : cases) {
    Early e("r1", kToken, 1000);
    e.on_msg(ready("r1", "s1"));
    e.on_msg(signal("s1"));
    const std::optional<Adopted> got = e.adopt(c.token, c.now);
    ASSERT_EQ(got.has_value(), c.ok) << c.name;
    if (c.ok) {
      // Adopted holds the reference, the buffered messages in arrival order, and the creation time
      // 1000 rather than the adoption time.
      EXPECT_EQ(*got, (Adopted{"r1", {ready("r1", "s1"), signal("s1")}, 1000})) << c.name;
      EXPECT_EQ(e.mode(), Mode::Finished) << c.name;
      EXPECT_TRUE(e.buffer().empty()) << c.name;
      EXPECT_EQ(e.adopt(kToken, c.now), std::nullopt) << c.name << ": a second adoption";
      EXPECT_EQ(e.cancel(), std::nullopt) << c.name << ": nothing to stop after adoption";
    } else {
      // Nothing changed: the buffer and the mode are as before.
      EXPECT_EQ(e.mode(), Mode::Buffering) << c.name;
      EXPECT_EQ(e.buffer().size(), 2u) << c.name;
      EXPECT_EQ(e.sid(), "s1") << c.name;
    }
  }
}

TEST(Early, CancelStopsExactlyOnce) {
  // The session is over already: nothing to stop.
  Early failed("r1", kToken, 0);
  failed.on_msg(fail("r1"));
  EXPECT_EQ(failed.cancel(), std::nullopt);
  EXPECT_EQ(failed.mode(), Mode::Finished);

  Early ended("r1", kToken, 0);
  ended.on_msg(ready("r1", "s1"));
  ended.on_msg(end("s1"));
  EXPECT_EQ(ended.cancel(), std::nullopt);
  EXPECT_EQ(ended.mode(), Mode::Finished);

  // Named: its id is stopped, once.
  Early named("r1", kToken, 0);
  named.on_msg(ready("r1", "s1"));
  EXPECT_EQ(named.cancel(), "s1");
  EXPECT_EQ(named.mode(), Mode::Finished);
  // After its one stop, a finished Early answers further cancels and repeated readies with
  // nothing.
  EXPECT_EQ(named.cancel(), std::nullopt);
  EXPECT_EQ(named.on_msg(ready("r1", "s1")), std::nullopt);

  // Not named yet: the id that comes later is stopped, once.
  Early waiting("r1", kToken, 0);
  EXPECT_EQ(waiting.cancel(), std::nullopt);
  // With no session id known yet, cancel returns nothing and the mode stays Cancelled rather than
  // Finished, because the id to stop is still to come.
  EXPECT_EQ(waiting.mode(), Mode::Cancelled);
  // While Cancelled, readies for other references and signals are ignored, and adopt is refused.
  EXPECT_EQ(waiting.on_msg(ready("r2", "s9")), std::nullopt);
  EXPECT_EQ(waiting.on_msg(signal("s1")), std::nullopt);
  EXPECT_EQ(waiting.adopt(kToken, 0), std::nullopt);
  // The stop comes out of on_msg when the first ready for this reference arrives, and only then
  // does the mode become Finished.
  EXPECT_EQ(waiting.on_msg(ready("r1", "s1")), "s1");
  EXPECT_EQ(waiting.mode(), Mode::Finished);
  EXPECT_EQ(waiting.on_msg(ready("r1", "s1")), std::nullopt);
  EXPECT_TRUE(waiting.buffer().empty());

  // Not named, then refused: finished without a stop.
  Early refused("r1", kToken, 0);
  refused.cancel();
  EXPECT_EQ(refused.on_msg(fail("r2")), std::nullopt);
  EXPECT_EQ(refused.mode(), Mode::Cancelled);
  // A fail for its own reference ends the wait with no id to stop, unlike the fail for r2 just
  // before it.
  EXPECT_EQ(refused.on_msg(fail("r1")), std::nullopt);
  EXPECT_EQ(refused.mode(), Mode::Finished);
  EXPECT_EQ(refused.on_msg(ready("r1", "s1")), std::nullopt);
}

}  // namespace
