/*
 * Tests the playback helpers. PbClock estimates the playback position from the commands sent and
 * the camera's position reports. Other helpers step to the next or previous event, build label
 * chips and the filters they drive over event rows and recording spans, choose media tracks, and
 * handle browser storage keys and volume settings. The PbClock cases are scripts replayed by run,
 * which feeds each step to the clock and checks the position it shows right after.
 */
#include "halmo_client/playctl.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

namespace playctl = halmo_client::playctl;
namespace pb = halmo_proto::pb;
namespace rec = halmo_client::rec;
using halmo_client::replay::EventLine;
using playctl::PbClock;

// ---- PbClock scripts: (time, what happened, the position shown after it) ----

struct Sent {
  pb::PbCmd cmd;
  // This is the position the page showed when sending, if it knew one. A command without a seek
  // takes it as its starting point.
  std::optional<std::uint64_t> known = std::nullopt;
};
struct Report {
  // The defaults are position 0, speed 1, sequence 0 and playing, so cases set only what they
  // test.
  std::uint64_t ts = 0;
  float x = 1;
  std::uint32_t seq = 0;
  bool paused = false;
};
// A step that only reads the position and tells the clock nothing.
struct Look {};

struct Step {
  std::uint64_t now;
  std::variant<Sent, Report, Look> event;
  std::optional<std::uint64_t> at;  // at(now) after the step
  // Whether on_pos must accept the report; other kinds of step ignore it.
  bool accepted = true;             // for a report
};

const pb::PbCmd kPlay{pb::PbCmd::Play{}};
const pb::PbCmd kPause{pb::PbCmd::Pause{}};
pb::PbCmd seek(std::uint64_t t) { return pb::PbCmd{pb::PbCmd::Seek{t}}; }
pb::PbCmd speed(float x) { return pb::PbCmd{pb::PbCmd::Speed{*pb::Factor::of(x)}}; }

void run(PbClock& clock, const std::vector<Step>& script) {
  for (std::size_t i = 0; i < script.size(); ++i) {
    const Step& s = script[i];
    // Each step makes at most one call, sent or on_pos. at(now) is then checked after every step,
    // Look included.
    if (const auto* sent = std::get_if<Sent>(&s.event)) clock.sent(sent->cmd, s.now, sent->known);
    if (const auto* r = std::get_if<Report>(&s.event)) {
      const pb::PbMsg::Pos pos{r->ts, r->paused, *pb::Factor::of(r->x), r->seq};
      EXPECT_EQ(clock.on_pos(pos, s.now), s.accepted) << "step " << i;
    }
    EXPECT_EQ(clock.at(s.now), s.at) << "step " << i;
  }
}

TEST(PbClock, FirstCommandTakesThePagesPositionAndFreezesUntilReported) {
  PbClock c;
  EXPECT_EQ(c.speed(), 1.0f);
  // The first command takes the page's known position 1000 and holds it until a report arrives.
  // After that the position advances by one for each whole 1000 of elapsed time at speed 1, so
  // 91999 still shows 1006. The count never runs more than 2000 past the last report, so 99000
  // still shows 1007.
  run(c, {
             {0, Look{}, std::nullopt},
             {50000, Sent{kPlay, 1000}, 1000},
             {60000, Look{}, 1000},  // waiting for the camera: no glide
             {90000, Look{}, 1000},
             {90000, Report{1005, 1, 1}, 1005},
             {91000, Look{}, 1006},
             {91999, Look{}, 1006},
             {92000, Look{}, 1007},
             {99000, Look{}, 1007},  // at most 2 s between reports
         });
  EXPECT_TRUE(c.reported());
  EXPECT_FALSE(c.unconfirmed());
  EXPECT_EQ(c.state(), PbClock::State::Playing);

  // Without a known position, pause, play and speed leave the clock unknown.
  PbClock blind;
  // Without a known position, pause, play and speed give nothing to show, while a seek carries its
  // own target. Every send raises seq, so four sends give 4. The speed stays 1 because no report
  // has confirmed the speed command.
  run(blind, {
                 {0, Sent{kPause}, std::nullopt},
                 {1, Sent{kPlay}, std::nullopt},
                 {2, Sent{speed(2)}, std::nullopt},
                 {3, Sent{seek(700)}, 700},  // a seek always tells the position
             });
  EXPECT_EQ(blind.seq(), 4u);
  EXPECT_EQ(blind.speed(), 1.0f);
  EXPECT_EQ(blind.state(), PbClock::State::Playing);
  EXPECT_EQ(blind.seek_to(), 700u);
  EXPECT_EQ(blind.waiting_since(), 0u);  // the first unconfirmed command
}

TEST(PbClock, ReportsOlderThanTheLastCommandAreDroppedForThreeSeconds) {
  PbClock c;
  // After four sends our seq is 4, so a report carrying 3 is refused until 3000 after the last
  // send at 1000. The seek also overrides the known 50. An accepted report clears seek_to and
  // waiting_since.
  run(c, {
             {0, Sent{seek(100), 50}, 100},
             {100, Sent{kPause}, 100},
             {200, Sent{kPlay}, 100},
             {1000, Sent{seek(500)}, 500},
             {2000, Report{120, 1, 3}, 500, false},  // seq 3 after four commands, 1 s after the send
             {3999, Report{120, 1, 3}, 500, false},
             {4000, Report{120, 1, 3}, 120, true},  // 3 s after the send
             {4000, Report{121, 1, 0}, 121, true},  // past 3 s any sequence is taken
         });
  EXPECT_EQ(c.seq(), 4u);
  EXPECT_EQ(c.seek_to(), std::nullopt);
  EXPECT_EQ(c.waiting_since(), std::nullopt);

  PbClock d;
  // A report whose seq is above ours is taken and lifts our counter to it, so the next send makes
  // 8 and the repeated 7 is refused. A report with paused set switches the state to Paused.
  run(d, {
             {0, Sent{seek(100), 50}, 100},
             {10, Report{100, 1, 7}, 100, true},  // a sequence above ours raises ours
             {20, Sent{kPause}, 100},
             {30, Report{100, 1, 7}, 100, false},  // 7 < 8
             {40, Report{100, 1, 8, true}, 100, true},
         });
  EXPECT_EQ(d.seq(), 8u);
  EXPECT_EQ(d.state(), PbClock::State::Paused);
}

TEST(PbClock, GlidesBySpeedAndStopsWhilePaused) {
  PbClock c;
  // Between reports the position grows by elapsed time times speed, rounded down and capped at
  // 2000 of elapsed time. At speed 0.5, 2000 adds exactly 1. A paused report stops the growth. A
  // play sent afterwards shows the frozen 7000 until a report confirms it. At speed 4, 1000 adds 4
  // (7006), and the pause at 27500 freezes 7008.
  run(c, {
             {1000, Report{5000, 2}, 5000},
             {11000, Look{}, 5004},  // 2 s cap times speed 2
             {11000, Report{6000, 0.5f}, 6000},
             {12500, Look{}, 6000},  // 0.75 s cut down
             {13000, Look{}, 6001},
             {13000, Report{7000, 1, 0, true}, 7000},
             {20000, Look{}, 7000},       // paused
             {20000, Sent{kPlay}, 7000},  // play from where it stood, unconfirmed
             {25000, Look{}, 7000},
             {25000, Report{7001}, 7001},
             {26000, Sent{speed(4)}, 7002},  // the estimate at the command is kept
             {26000, Report{7002, 4, 2}, 7002},
             {27000, Look{}, 7006},
             {27500, Sent{kPause}, 7008},
             {40000, Look{}, 7008},
         });
  EXPECT_EQ(c.speed(), 4.0f);
}

// ---- Events and filters ----

EventLine line(std::uint64_t start, std::uint64_t end, std::optional<std::string> label = std::nullopt) {
  EventLine l;
  l.start = start;
  l.end = end;
  l.label = std::move(label);
  return l;
}

TEST(PlayEvents, NextAndPrevious) {
  const std::vector<EventLine> lines = {line(200, 250), line(100, 150), line(300, 310)};
  struct Case {
    std::optional<std::uint64_t> t;
    std::optional<std::uint64_t> next;
    std::optional<std::uint64_t> prev;
  };
  // next_event gives the smallest start strictly after t, whatever the list order, and nothing
  // without t. prev_event treats an event that began at most 3 before t as current and gives the
  // latest start before it, so 203 steps back to 100 and 204 to 200. Without t it gives the latest
  // start.
  const Case cases[] = {
      {std::nullopt, std::nullopt, 300},
      {50, 100, std::nullopt},
      {100, 200, std::nullopt},  // a start equal to t is skipped forward
      {202, 300, 100},           // started less than 3 s ago: the current one
      {203, 300, 100},
      {204, 300, 200},
      {400, std::nullopt, 300},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(playctl::next_event(lines, c.t), c.next) << c.t.value_or(0);
    EXPECT_EQ(playctl::prev_event(lines, c.t), c.prev) << c.t.value_or(0);
  }
  EXPECT_EQ(playctl::next_event({}, 5), std::nullopt);
  EXPECT_EQ(playctl::prev_event({}, std::nullopt), std::nullopt);
  const std::vector<EventLine> top = {line(std::numeric_limits<std::uint64_t>::max() - 1, 0)};
  // t minus the start is 1 here, so that event is current and nothing comes before it. The
  // difference must be taken without wrapping near the top of the range.
  EXPECT_EQ(playctl::prev_event(top, std::numeric_limits<std::uint64_t>::max()), std::nullopt);  // no wrap
}

TEST(PlayFilter, ChipsRowsAndSpans) {
  using V = std::vector<std::string>;
  // chips lists each distinct label once, with known labels in a fixed order (Có người before Bấm
  // ghi; Thú nuôi, Chuyển động, Khác) and Lạ after them. Rows without a label add no chip.
  EXPECT_EQ(playctl::chips(std::vector<EventLine>{line(1, 2, "Bấm ghi"), line(3, 4, "Có người")}),
            (V{"Có người", "Bấm ghi"}));
  EXPECT_EQ(playctl::chips(std::vector<EventLine>{line(1, 2, "Khác"), line(3, 4), line(5, 6, "Thú nuôi"),
                                                  line(7, 8, "Lạ"), line(9, 10, "Khác"), line(11, 12, "Chuyển động")}),
            (V{"Thú nuôi", "Chuyển động", "Khác", "Lạ"}));
  EXPECT_TRUE(playctl::chips({}).empty());

  const V chips = {"Có người", "Thú nuôi"};
  // valid_filter keeps a chosen label only while a chip for it still exists.
  EXPECT_EQ(playctl::valid_filter("Thú nuôi", chips), "Thú nuôi");
  EXPECT_EQ(playctl::valid_filter("Bấm ghi", chips), std::nullopt);  // its chip is gone
  EXPECT_EQ(playctl::valid_filter(std::nullopt, chips), std::nullopt);

  const std::vector<EventLine> lines = {line(500, 600, "Có người"), line(300, 400, "Thú nuôi"),
                                        line(100, 200, "Có người"), line(50, 60)};
  // Without a filter every row is returned. With a filter, only rows carrying exactly that label
  // are kept, in their given order.
  EXPECT_EQ(playctl::filter_rows(lines, std::nullopt), lines);
  EXPECT_EQ(playctl::filter_rows(lines, "Có người"), (std::vector<EventLine>{lines[0], lines[2]}));
  EXPECT_TRUE(playctl::filter_rows(lines, "Bấm ghi").empty());

  using rec::Kind;
  const std::vector<rec::Span> spans = {
      {0, 1000, Kind::Continuous}, {100, 200, Kind::Event}, {300, 400, Kind::Event},
      {550, 700, Kind::Event},     {600, 650, Kind::Event},
  };
  EXPECT_EQ(playctl::filter_spans(spans, lines, std::nullopt), spans);
  // With a filter, an event span stays Event only when its start lies inside a matching event row,
  // start included and end excluded. Other event spans become Continuous with their bounds
  // unchanged, and continuous spans pass through as they are.
  EXPECT_EQ(playctl::filter_spans(spans, lines, "Có người"),
            (std::vector<rec::Span>{{0, 1000, Kind::Continuous},
                                    {100, 200, Kind::Event},
                                    {300, 400, Kind::Continuous},     // another cause
                                    {550, 700, Kind::Event},          // starts inside a person event
                                    {600, 650, Kind::Continuous}}));  // starts at its end
  // With no event rows, every event span loses its Event kind.
  EXPECT_EQ(playctl::filter_spans(std::vector<rec::Span>{{1, 2, Kind::Event}}, {}, "Có người"),
            (std::vector<rec::Span>{{1, 2, Kind::Continuous}}));
}

TEST(PlayMedia, TracksAndCodecOrder) {
  using playctl::Track;
  using I = std::vector<std::size_t>;
  const std::vector<std::string> have = {"v0"};
  const std::vector<Track> tracks = {{"v0", true}, {"a1", true}, {"", true}, {"a1", true}, {"a2", false}, {"a3", true}};
  // tracks_to_add returns the indices of tracks to add. It skips names already held, empty names,
  // repeats of an earlier name and tracks whose flag is false, so index 3 loses to index 1.
  EXPECT_EQ(playctl::tracks_to_add(have, tracks), (I{1, 5}));
  EXPECT_EQ(playctl::tracks_to_add({}, tracks), (I{0, 1, 5}));

  const std::vector<std::string> mimes = {"audio/opus", "audio/PCMA",  "audio/pcmu",
                                          "AUDIO/pcma", "audio/pcma ", "audio/pcma"};
  // pcma_order picks the indices whose MIME type is audio/pcma in any letter case. Nothing is
  // trimmed, so the entry with a trailing space is left out.
  EXPECT_EQ(playctl::pcma_order(mimes), (I{1, 3, 5}));
}

// ---- Browser storage ----

TEST(PlayStorage, KeysReadBackOnlyInTheirWrittenForm) {
  // Keys join a prefix, an optional kind and the device id in plain decimal, negative ids
  // included.
  EXPECT_EQ(playctl::cap_key("pb", 5), "halmo.cap.pb.5");
  EXPECT_EQ(playctl::vol_key(-12), "halmo.vol.-12");
  EXPECT_EQ(playctl::sound_key(9223372036854775807), "halmo.sound.9223372036854775807");

  struct Case {
    const char* key;
    std::optional<std::int64_t> vol;
    std::optional<std::int64_t> sound;
    std::optional<std::int64_t> cap;
  };
  const std::optional<std::int64_t> none;
  // Reading a key back works only for the exact form the builders write: a decimal id that fits
  // int64, with no plus sign, leading zero, -0, space or extra part. The cap kind must be pb or
  // audio, and the prefix is case-sensitive.
  const Case cases[] = {
      {"halmo.vol.12", 12, none, none},
      {"halmo.vol.-12", -12, none, none},
      {"halmo.vol.0", 0, none, none},
      {"halmo.vol.-9223372036854775808", std::numeric_limits<std::int64_t>::min(), none, none},
      {"halmo.vol.9223372036854775807", std::numeric_limits<std::int64_t>::max(), none, none},
      {"halmo.vol.9223372036854775808", none, none, none},  // overflow
      {"halmo.vol.", none, none, none},
      {"halmo.vol.x", none, none, none},
      {"halmo.vol.007", none, none, none},
      {"halmo.vol.+5", none, none, none},
      {"halmo.vol.-0", none, none, none},
      {"halmo.vol.-", none, none, none},
      {"halmo.vol. 5", none, none, none},
      {"halmo.vol.5 ", none, none, none},
      {"halmo.vol.1.5", none, none, none},
      {"halmo.sound.77", none, 77, none},
      {"halmo.sound.077", none, none, none},
      {"halmo.cap.pb.5", none, none, 5},
      {"halmo.cap.audio.5", none, none, 5},
      {"halmo.cap.audio.-5", none, none, -5},
      {"halmo.cap.zoom.5", none, none, none},
      {"halmo.cap.pb.audio.5", none, none, none},
      {"halmo.cap.5", none, none, none},
      {"halmo.cap.pb.", none, none, none},
      {"HALMO.vol.5", none, none, none},
      {"", none, none, none},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(playctl::vol_dev_of_key(c.key), c.vol) << c.key;
    EXPECT_EQ(playctl::sound_dev_of_key(c.key), c.sound) << c.key;
    EXPECT_EQ(playctl::cap_dev_of_key(c.key), c.cap) << c.key;
  }
}

TEST(PlayVolume, StoredAndTypedLevels) {
  struct Case {
    const char* text;
    std::uint8_t parsed;                // vol_parse
    std::optional<std::uint8_t> typed;  // vol_snap
  };
  // vol_parse trims whitespace, reads a whole number, holds it in 0..100 and rounds to the nearest
  // multiple of 5 (47 to 45, 48 to 50, 3 to 5). Anything unreadable gives the default 100,
  // including decimals, exponents, a bare sign or a number beyond int64. vol_snap agrees on
  // readable input but gives nothing wherever vol_parse falls back.
  const Case cases[] = {
      {" 47 ", 45, 45},
      {"48", 50, 50},
      {"abc", 100, std::nullopt},
      {"-3", 0, 0},
      {"250", 100, 100},
      {"", 100, std::nullopt},
      {"   ", 100, std::nullopt},
      {"-", 100, std::nullopt},
      {"+", 100, std::nullopt},
      {"+7", 5, 5},
      {"8", 10, 10},
      {"2", 0, 0},
      {"3", 5, 5},
      {"97", 95, 95},
      {"98", 100, 100},
      {"007", 5, 5},
      {"4.5", 100, std::nullopt},
      {"1e2", 100, std::nullopt},
      {"9223372036854775807", 100, 100},
      {"-9223372036854775808", 0, 0},
      {"9223372036854775808", 100, std::nullopt},  // beyond 64 bits
      {"\t60\n", 60, 60},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(playctl::vol_parse(c.text), c.parsed) << c.text;
    EXPECT_EQ(playctl::vol_snap(c.text), c.typed) << c.text;
  }
  // No stored text at all also gives 100.
  EXPECT_EQ(playctl::vol_parse(std::nullopt), 100);

  // The level is the setting divided by 100, capped at 1.0.
  EXPECT_EQ(playctl::vol_level(45), 0.45);
  EXPECT_EQ(playctl::vol_level(0), 0.0);
  EXPECT_EQ(playctl::vol_level(200), 1.0);

  struct Apply {
    double current;
    std::uint8_t v;
    playctl::VolApply out;
  };
  // vol_apply returns whether the player's volume must be set, and the level to use. A current
  // value 0.0005 from the target is left alone, while one 0.002 away is set. NaN is always set.
  // 255 is held at 1.0, so a player already at 1.0 is left alone.
  const Apply applies[] = {
      {0.45, 45, {false, 0.45}}, {0.4505, 45, {false, 0.45}},      {0.452, 45, {true, 0.45}},
      {1.0, 45, {true, 0.45}},   {std::nan(""), 45, {true, 0.45}}, {1.0, 255, {false, 1.0}},
  };
  for (const auto& c : applies) EXPECT_EQ(playctl::vol_apply(c.current, c.v), c.out) << c.current;
}

}  // namespace
