/*
 * Drives the viewer state machine through timed scripts of events. After each step it checks the
 * actions returned and the state reached. The scripts cover the start, connect, video and playing
 * limits, how a session is stopped, and how time to first frame is reported. Further tests map
 * error codes and bye reasons to failures and choose the next attempt. They also cover the
 * peer-connection helpers that order H.264 codecs, spot TCP candidates, find TURN servers and tell
 * relay paths.
 */
#include "halmo_client/rtc.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace rtc = halmo_client::rtc;
using halmo_proto::rtc::ByeReason;
using halmo_proto::ws::ErrorCode;
using rtc::Action;
using rtc::Fail;
using rtc::Path;
using rtc::Report;
using rtc::Viewer;
using rtc::ViewEvent;
using rtc::ViewState;

// ---- Scripts: (time, event, the actions returned, the state after) ----

const Action kStop{Action::StopSession{}};
const Action kTeardown{Action::Teardown{}};
// A Report carries the path and the time to first frame in milliseconds.
Action report(Path path, std::uint32_t ttff) { return Action{Report{path, ttff}}; }

const ViewState kStarting{ViewState::Starting{}};
const ViewState kConnecting{ViewState::Connecting{}};
const ViewState kWaiting{ViewState::WaitingVideo{}};
const ViewState kAsk{ViewState::AskContinue{}};
ViewState playing(Path path) { return ViewState{ViewState::Playing{path}}; }
ViewState failed(Fail fail) { return ViewState{ViewState::Failed{fail}}; }

ViewEvent ready(std::string sid) { return ViewEvent{ViewEvent::Ready{std::move(sid)}}; }
ViewEvent start_failed(ErrorCode code) { return ViewEvent{ViewEvent::StartFailed{code}}; }
ViewEvent ended(ByeReason reason) { return ViewEvent{ViewEvent::Ended{reason}}; }
ViewEvent frame(Path path) { return ViewEvent{ViewEvent::FirstFrame{path}}; }
const ViewEvent kAnswer{ViewEvent::Answer{}};
const ViewEvent kIceUp{ViewEvent::IceConnected{}};
const ViewEvent kIceFailed{ViewEvent::IceFailed{}};
const ViewEvent kTick{ViewEvent::Tick{1000}};
const ViewEvent kHidden{ViewEvent::Hidden{}};
const ViewEvent kClose{ViewEvent::Close{}};
const ViewEvent kContinue{ViewEvent::Continue{}};
const ViewEvent kStatsSent{ViewEvent::StatsSent{}};
const ViewEvent kLost{ViewEvent::Lost{}};

// One scripted call: the time passed to on, the event, and the actions and state expected after
// it.
struct Step {
  std::uint64_t now;
  ViewEvent event;
  std::vector<Action> actions;
  ViewState after;
};

// Steps run in order on one viewer, so each sees the state the step before left.
void run(Viewer& v, const std::vector<Step>& script) {
  for (std::size_t i = 0; i < script.size(); ++i) {
    const Step& s = script[i];
    EXPECT_EQ(v.on(s.event, s.now), s.actions) << "step " << i << " at " << s.now;
    EXPECT_EQ(v.state(), s.after) << "step " << i << " at " << s.now;
  }
}

// A viewer made at 1000 that has its session at 2000, answered at 3000.
Viewer connected(std::uint64_t limit) {
  // The second argument is the connect limit that connect_limit_ms reads back.
  Viewer v(1000, limit);
  run(v, {{2000, ready("s1"), {}, kConnecting}, {3000, kAnswer, {}, kConnecting}});
  return v;
}

// Playing over the relay from 5000, first frame reported and confirmed.
Viewer playing_viewer() {
  // The reported 4000 is the frame at 5000 less the making at 1000, so time to first frame counts
  // from the making, not from Ready. StatsSent clears the report, so later ticks do not repeat it.
  Viewer v = connected(15000);
  run(v, {{4000, kIceUp, {}, kWaiting},
          {5000, frame(Path::Relay), {report(Path::Relay, 4000)}, playing(Path::Relay)},
          {5500, kStatsSent, {}, playing(Path::Relay)}});
  return v;
}

// Every clock starts at the making time, so each limit counts from 1234 until an event moves it.
TEST(Viewer, NewViewerStartsEveryClockAtItsMaking) {
  const Viewer v(1234, 15000);
  EXPECT_EQ(v.state(), kStarting);
  EXPECT_EQ(v.sid(), std::nullopt);
  EXPECT_EQ(v.started_ms(), 1234u);
  EXPECT_EQ(v.phase_ms(), 1234u);
  EXPECT_EQ(v.playing_ms(), 1234u);
  EXPECT_EQ(v.asked_ms(), 1234u);
  EXPECT_EQ(v.connect_limit_ms(), 15000u);
  EXPECT_FALSE(v.reported());
  EXPECT_EQ(v.pending_report(), std::nullopt);
}

TEST(Viewer, NormalCourseReportsTheFirstFrameOnceAndRepeatsItUntilSent) {
  Viewer v(1000, 15000);
  // The report, 2000 after the making at 1000, is returned again on each tick until StatsSent. A
  // later frame on another path changes nothing. Close with a session id gives both Stop and
  // Teardown.
  run(v, {
             {1500, kTick, {}, kStarting},
             {2000, ready("s1"), {}, kConnecting},
             {2500, kAnswer, {}, kConnecting},
             {2600, kIceUp, {}, kWaiting},
             {3000, frame(Path::P2p), {report(Path::P2p, 2000)}, playing(Path::P2p)},
             {4000, kTick, {report(Path::P2p, 2000)}, playing(Path::P2p)},  // the send failed: again
             {4100, kStatsSent, {}, playing(Path::P2p)},
             {5000, kTick, {}, playing(Path::P2p)},
             {5100, frame(Path::Relay), {}, playing(Path::P2p)},  // only the first frame counts
             {6000, kClose, {kStop, kTeardown}, failed(Fail::Ended)},
         });
  EXPECT_EQ(v.sid(), "s1");
  // phase_ms keeps Ready's 2000 even though the state changed again at 2600 and 3000.
  EXPECT_EQ(v.phase_ms(), 2000u);
  EXPECT_EQ(v.answered_ms(), 2500u);
  EXPECT_EQ(v.ice_ms(), 2600u);
  EXPECT_EQ(v.last_path(), Path::P2p);
}

TEST(Viewer, StartingGivesUpAfterTenSecondsWithoutAnAnswer) {
  Viewer kept(1000, 15000);
  // Starting allows 10000 ms from the making at 1000, so at 10999 a tick changes nothing and Ready
  // still moves on.
  run(kept, {{10999, kTick, {}, kStarting}, {10999, ready("s1"), {}, kConnecting}});

  Viewer tick(1000, 15000);
  // At 11000 the attempt fails, and with no session id known only Teardown comes back.
  run(tick, {{11000, kTick, {kTeardown}, failed(Fail::NoResponse)}});
  EXPECT_EQ(tick.sid(), std::nullopt);

  // A late Ready still leaves its id, so the failure stops the session.
  Viewer late(1000, 15000);
  run(late, {{11000, ready("late"), {kStop, kTeardown}, failed(Fail::NoResponse)}});
  EXPECT_EQ(late.sid(), "late");
}

TEST(Viewer, ConnectingLimitsCountFromTheAnswerOrFromReady) {
  // Answer at 3000, a limit of 6000.
  Viewer v = connected(6000);
  // With the answer at 3000 and a limit of 6000, the attempt fails at 9000 and not before.
  run(v, {{8999, kTick, {}, kConnecting}, {9000, kTick, {kStop, kTeardown}, failed(Fail::CannotConnect)}});

  // A second answer does not move the time of the first.
  Viewer again = connected(6000);
  run(again, {{5000, kAnswer, {}, kConnecting}, {9000, kTick, {kStop, kTeardown}, failed(Fail::CannotConnect)}});
  EXPECT_EQ(again.answered_ms(), 3000u);

  // Without an answer, ten seconds from Ready (at 2000).
  Viewer mute(1000, 6000);
  // Without an answer the 6000 limit is not used. The attempt fails as NoResponse 10000 ms after
  // Ready, and the limit is checked before the event, so IceConnected is not recorded.
  run(mute, {{2000, ready("s1"), {}, kConnecting},
             {11999, kTick, {}, kConnecting},
             {12000, kIceUp, {kStop, kTeardown}, failed(Fail::NoResponse)}});
  EXPECT_EQ(mute.ice_ms(), std::nullopt);  // the event was not handled

  // ICE may come before any answer.
  Viewer early(1000, 6000);
  run(early, {{2000, ready("s1"), {}, kConnecting}, {2100, kIceUp, {}, kWaiting}});
}

TEST(Viewer, WaitingVideoGivesUpTenSecondsAfterIce) {
  Viewer v = connected(15000);
  // ICE at 4000 starts a 10000 ms wait for video, so a frame at 14000 is too late and nothing is
  // reported.
  run(v, {{4000, kIceUp, {}, kWaiting},
          {13999, kTick, {}, kWaiting},
          {14000, frame(Path::P2p), {kStop, kTeardown}, failed(Fail::NoStream)}});
  EXPECT_FALSE(v.reported());
}

TEST(Viewer, TenMinutesOfPlayingAskWhetherToGoOn) {
  // Playing from 5000: the event that sees 600000 ms moves to AskContinue.
  Viewer v = playing_viewer();
  // 605000 is the start of playing at 5000 plus 600000.
  run(v, {{604999, kTick, {}, playing(Path::Relay)}, {605000, kTick, {}, kAsk}});
  EXPECT_EQ(v.asked_ms(), 605000u);
  // Answered 59999 ms after the question: playing again, counted anew.
  run(v, {{664999, kContinue, {}, playing(Path::Relay)}});
  EXPECT_EQ(v.playing_ms(), 664999u);

  // A Continue in the very call that reaches the limit keeps playing.
  Viewer same = playing_viewer();
  run(same, {{605000, kContinue, {}, playing(Path::Relay)}});
  EXPECT_EQ(same.playing_ms(), 605000u);

  // Nobody answers within a minute: over.
  Viewer gone = playing_viewer();
  // At 665000, exactly 60000 ms after the question, even a Continue ends the attempt with Stop and
  // Teardown.
  run(gone, {{605000, kTick, {}, kAsk},
             {664999, kTick, {}, kAsk},
             {665000, kContinue, {kStop, kTeardown}, failed(Fail::Ended)}});

  // Continue outside the question is ignored.
  Viewer early = playing_viewer();
  // A Continue while still playing leaves playing_ms at 5000.
  run(early, {{6000, kContinue, {}, playing(Path::Relay)}});
  EXPECT_EQ(early.playing_ms(), 5000u);
}

TEST(Viewer, EventsThatEndTheAttempt) {
  struct Case {
    const char* name;
    ViewEvent event;
    std::vector<Action> with_sid;     // from Connecting
    std::vector<Action> without_sid;  // from Starting
    Fail fail;
  };
  // With a session id most endings return Stop then Teardown, but Lost and Ended return only
  // Teardown. Without an id, only Teardown is returned.
  const Case cases[] = {
      {"ice failed", kIceFailed, {kStop, kTeardown}, {kTeardown}, Fail::CannotConnect},
      {"hidden", kHidden, {kStop, kTeardown}, {kTeardown}, Fail::Ended},
      {"close", kClose, {kStop, kTeardown}, {kTeardown}, Fail::Ended},
      {"lost", kLost, {kTeardown}, {kTeardown}, Fail::Ended},  // nothing can be sent any more
      {"ended", ended(ByeReason::Hot), {kTeardown}, {kTeardown}, Fail::Hot},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Viewer with = connected(15000);
    run(with, {{4000, c.event, c.with_sid, failed(c.fail)}});
    Viewer without(1000, 15000);
    run(without, {{1500, c.event, c.without_sid, failed(c.fail)}});
  }
}

TEST(Viewer, StartFailedCountsOnlyWhileStarting) {
  Viewer v(1000, 15000);
  run(v, {{1500, start_failed(ErrorCode::Busy), {kTeardown}, failed(Fail::Busy)}});
  Viewer later = connected(15000);
  // Outside Starting, StartFailed is ignored, and a second Ready keeps the first id.
  run(later, {{4000, start_failed(ErrorCode::Busy), {}, kConnecting}, {4100, ready("s2"), {}, kConnecting}});
  EXPECT_EQ(later.sid(), "s1");
}

TEST(Viewer, FailureReasons) {
  struct CodeCase {
    ErrorCode code;
    Fail fail;
  };
  // Only Offline, Busy and Private keep a failure of their own; every other code shown becomes
  // Internal.
  const CodeCase codes[] = {
      {ErrorCode::Offline, Fail::Offline},    {ErrorCode::Busy, Fail::Busy},
      {ErrorCode::Private, Fail::Private},    {ErrorCode::Timeout, Fail::Internal},
      {ErrorCode::NotCamera, Fail::Internal}, {ErrorCode::Unauthorized, Fail::Internal},
      {ErrorCode::Unknown, Fail::Internal},   {ErrorCode::ApplyFailed, Fail::Internal},
  };
  for (const CodeCase& c : codes) EXPECT_EQ(rtc::fail_of(c.code), c.fail) << halmo_proto::ws::word(c.code);

  struct ByeCase {
    ByeReason reason;
    Fail fail;
  };
  // User and End both map to Ended, Timeout maps to CannotConnect, and Error and Unknown map to
  // Internal; the rest keep their own names.
  const ByeCase byes[] = {
      {ByeReason::User, Fail::Ended},        {ByeReason::End, Fail::Ended},
      {ByeReason::Busy, Fail::Busy},         {ByeReason::Hot, Fail::Hot},
      {ByeReason::NoStream, Fail::NoStream}, {ByeReason::Timeout, Fail::CannotConnect},
      {ByeReason::Error, Fail::Internal},    {ByeReason::Unknown, Fail::Internal},
      {ByeReason::Offline, Fail::Offline},   {ByeReason::LowMem, Fail::LowMem},
      {ByeReason::Private, Fail::Private},
  };
  for (const ByeCase& c : byes) EXPECT_EQ(rtc::fail_of(c.reason), c.fail) << halmo_proto::rtc::word(c.reason);
}

TEST(Viewer, AFailedViewerOnlyStopsASessionNamedAfterwards) {
  Viewer v(1000, 15000);
  // A failed viewer stays failed. The first Ready after the failure is recorded and answered with
  // Stop alone, and later Ready, Close and IceFailed events return nothing.
  run(v, {
             {1500, kHidden, {kTeardown}, failed(Fail::Ended)},
             {1600, ready("s1"), {kStop}, failed(Fail::Ended)},
             {1700, ready("s2"), {}, failed(Fail::Ended)},
             {1800, kClose, {}, failed(Fail::Ended)},
             {1900, kIceFailed, {}, failed(Fail::Ended)},
         });
  EXPECT_EQ(v.sid(), "s1");

  // A pending report is not sent once the attempt is over.
  Viewer r = connected(15000);
  // The frame comes straight from Connecting with no ICE event, and its 3000 is 4000 less the
  // making at 1000. After Lost, ticks do not resend the report, though it stays pending.
  run(r, {{4000, frame(Path::P2p), {report(Path::P2p, 3000)}, playing(Path::P2p)},
          {4500, kLost, {kTeardown}, failed(Fail::Ended)},
          {5000, kTick, {}, failed(Fail::Ended)}});
  EXPECT_TRUE(r.pending_report().has_value());
}

TEST(Viewer, TimeToFirstFrameSaturates) {
  // A clock that went back: 0.
  Viewer back(10000, 15000);
  // A frame at 9000 from a viewer made at 10000 would give a negative time, so the report holds 0.
  run(back,
      {{10000, ready("s1"), {}, kConnecting}, {9000, frame(Path::P2p), {report(Path::P2p, 0)}, playing(Path::P2p)}});

  // Beyond 32 bits: held at the largest. A connect limit without end keeps
  // the answered session alive that long.
  Viewer slow(0, std::numeric_limits<std::uint64_t>::max());
  // A frame at 2^33 ms from a making at 0 does not fit 32 bits, so the report holds 4294967295.
  run(slow, {{0, ready("s1"), {}, kConnecting},
             {9999, kAnswer, {}, kConnecting},
             {std::uint64_t{1} << 33, frame(Path::Relay), {report(Path::Relay, 4294967295u)}, playing(Path::Relay)}});
}

TEST(NextAttempt, HighDefinitionFallsBackThenSetupFailuresRetryTwice) {
  using rtc::NextAttempt;
  struct Case {
    bool hd;
    bool hidden_or_closed;
    ViewState before;
    Fail fail;
    std::uint32_t retries;
    NextAttempt next;
  };
  // In the high-definition cases shown, any state or failure falls back to the normal picture
  // unless the page was hidden or closed. Otherwise the shown retries are for NoResponse,
  // CannotConnect and NoStream before playing, and only while fewer than 2 retries were made;
  // Busy, failures after playing and an ended question stop.
  const Case cases[] = {
      {true, false, playing(Path::P2p), Fail::Ended, 0, NextAttempt::NormalPicture},
      {true, false, kConnecting, Fail::CannotConnect, 2, NextAttempt::NormalPicture},
      {true, true, kConnecting, Fail::Ended, 0, NextAttempt::None},
      {false, false, kStarting, Fail::NoResponse, 0, NextAttempt::Retry},
      {false, false, kConnecting, Fail::CannotConnect, 1, NextAttempt::Retry},
      {false, false, kWaiting, Fail::NoStream, 1, NextAttempt::Retry},
      {false, false, kWaiting, Fail::NoStream, 2, NextAttempt::None},
      {false, false, playing(Path::P2p), Fail::NoStream, 0, NextAttempt::None},
      {false, false, kConnecting, Fail::Busy, 0, NextAttempt::None},
      {false, false, kAsk, Fail::Ended, 0, NextAttempt::None},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(rtc::next_attempt(c.hd, c.hidden_or_closed, c.before, c.fail, c.retries), c.next) << "case " << i;
  }
  // The two values equal the 6000 and 15000 connect limits the tests above give Viewer.
  EXPECT_EQ(rtc::page_connect_limit_ms(0), 6000u);
  EXPECT_EQ(rtc::page_connect_limit_ms(1), 15000u);
}

// ---- Peer-connection helpers ----

TEST(H264CodecOrder, PacketizationModeOneFirstThenOtherH264ThenRtx) {
  using rtc::Codec;
  const std::vector<Codec> browser = {
      {"video/VP8", std::nullopt},
      {"video/H264", std::nullopt},
      {"video/H264", "level-asymmetry-allowed=1; Packetization-Mode=1"},
      {"video/rtx", "apt=96"},
      {"audio/opus", "minptime=10;useinbandfec=1"},
  };
  // Index 2 carries packetization-mode=1 and goes first, plain H264 at 1 comes next, and rtx at 3
  // comes last. VP8 and the audio codec are dropped.
  EXPECT_EQ(rtc::h264_codec_order(browser), (std::vector<std::size_t>{2, 1, 3}));

  struct Case {
    const char* name;
    std::vector<Codec> codecs;
    std::vector<std::size_t> order;
  };
  // The mime type must equal video/H264 or video/rtx, ignoring case, with no extra spaces, and rtx
  // is kept only when some H264 codec is present. Parameters are split at semicolons and trimmed;
  // the key matches in any case, and only the exact value 1 counts. Input order is kept within
  // each group.
  const Case cases[] = {
      {"nothing", {}, {}},
      {"rtx without h264 is dropped", {{"video/rtx", std::nullopt}, {"video/VP9", std::nullopt}}, {}},
      {"exact type only", {{"video/h264x", "packetization-mode=1"}, {" video/h264", std::nullopt}}, {}},
      {"mode 0 is not preferred",
       {{"video/h264", "packetization-mode=0"}, {"VIDEO/H264", "profile-level-id=42e01f;packetization-mode=1"}},
       {1, 0}},
      {"a parameter, not a substring",
       {{"video/h264", "x-packetization-mode=1"},
        {"video/h264", "packetization-mode=10"},
        {"video/h264", ";;\tpacketization-mode=1 ;"}},
       {2, 0, 1}},
      {"order kept inside groups",
       {{"video/rtx", std::nullopt},
        {"video/h264", "packetization-mode=1"},
        {"video/h264", std::nullopt},
        {"video/h264", "packetization-mode=1"},
        {"video/RTX", std::nullopt}},
       {1, 3, 2, 0, 4}},
  };
  for (const Case& c : cases) EXPECT_EQ(rtc::h264_codec_order(c.codecs), c.order) << c.name;
}

TEST(IsTcpCandidate, ProtocolFieldThenThirdWord) {
  struct Case {
    const char* line;
    std::optional<std::string_view> protocol;
    bool tcp;
  };
  // A candidate counts as TCP when the protocol field says tcp in any case, or when the line's
  // third word is tcp in any case, so a udp field does not override a tcp line. Words are split at
  // runs of spaces, tabs and no-break spaces.
  const Case cases[] = {
      {"candidate:1 1 TCP 2105524479 192.168.1.5 9 typ host tcptype active", std::nullopt, true},
      {"candidate:1 1 udp 2122260223 192.168.1.5 51234 typ host", "udp", false},
      {"candidate:1 1 udp 2122260223 192.168.1.5 51234 typ host", "TcP", true},
      {"candidate:1 1 tcp 1 10.0.0.1 9 typ host", "udp", true},  // the line still counts
      {"  candidate:1   1\t\ttcp  1", std::nullopt, true},       // empty words skipped
      {"candidate:1 tcp", std::nullopt, false},                  // fewer than three words
      {"", std::nullopt, false},
      {"candidate:1 1 tcpx 1", std::nullopt, false},
      {"candidate:1\u00A01 tcp 1", std::nullopt, true},  // a no-break space separates words too
  };
  for (const Case& c : cases) EXPECT_EQ(rtc::is_tcp_candidate(c.line, c.protocol), c.tcp) << c.line;
}

TEST(HasTurn, AnyTurnUrlOfAnyServer) {
  using halmo_proto::rtc::IceServer;
  struct Case {
    const char* name;
    std::vector<IceServer> servers;
    bool turn;
  };
  // A server counts when one of its URLs starts with turn: or turns: in any case. A bare word turn
  // or a host name starting with turn does not count.
  const Case cases[] = {
      {"no servers", {}, false},
      {"stun only", {{{"stun:stun.halmo.vn:3478", "STUN:x"}, std::nullopt, std::nullopt}}, false},
      {"turns in capitals",
       {{{"stun:a"}, std::nullopt, std::nullopt}, {{"", "TURNS:relay.halmo.vn:443"}, "u", "c"}},
       true},
      {"turn", {{{"turn:relay.halmo.vn:3478?transport=udp"}, std::nullopt, std::nullopt}}, true},
      {"scheme must end with a colon", {{{"turnserver.halmo.vn", "turn", "turns"}, std::nullopt, std::nullopt}}, false},
      {"empty urls", {{{}, std::nullopt, std::nullopt}, {{""}, std::nullopt, std::nullopt}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(rtc::has_turn(c.servers), c.turn) << c.name;
}

TEST(PathOf, RelayWhenEitherSideIsExactlyRelay) {
  struct Case {
    std::optional<std::string_view> local;
    std::optional<std::string_view> remote;
    Path path;
  };
  // Only the exact word relay on either side gives Relay; a capitalised Relay and missing types
  // give P2p.
  const Case cases[] = {
      {"host", "relay", Path::Relay},          {"relay", std::nullopt, Path::Relay}, {"Relay", std::nullopt, Path::P2p},
      {std::nullopt, std::nullopt, Path::P2p}, {"srflx", "prflx", Path::P2p},
  };
  for (const Case& c : cases) EXPECT_EQ(rtc::path_of(c.local, c.remote), c.path) << c.local.value_or("-");
}

}  // namespace
