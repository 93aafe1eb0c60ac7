/*
 * Tests for the amplifier helpers that turn a DeviceState's metrics into texts, numbers and graded
 * statuses. The amplifier helper builds a seen, online amplifier whose last_seen and metrics_at
 * share one time, and each test changes a field or two to reach one branch. The branches covered
 * are state words and fault lines, number formats with a narrow no-break space before the unit,
 * typed metric reads, fault grading by freshness and connection, per-line views, speaker cards,
 * and the tile's file and status lines. Expected texts are exact, decimal commas included.
 */
#include "halmo_client/amp.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace amp = halmo_client::amp;
using amp::Dot;
using amp::Graded;
using amp::Level;
using amp::LineView;
using halmo_client::store::DeviceState;
using halmo_proto::kind::Kind;
using halmo_proto::value::Metrics;
using halmo_proto::value::Value;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Narrow no-break space that ma_text and pct_text put between the number and its unit.
const std::string kNnbsp = "\u202F";

// An amplifier seen online whose metrics came at `metrics_at`.
DeviceState amplifier(Metrics metrics, std::optional<double> metrics_at = 1000.0) {
  // last_seen and metrics_at get the same value, so tile_line's age and fault_reason's freshness
  // are both measured from it.
  DeviceState s;
  s.device.kind = Kind::Amp;
  s.live.seen = true;
  s.live.online = true;
  s.live.last_seen = metrics_at;
  s.live.metrics_at = metrics_at;
  s.live.metrics = std::move(metrics);
  return s;
}

// Each known word has a short and a long text, the long one adding likely causes. Lookups are
// exact: an unknown word is shown as is on its own, but lowercased after the line label. Key "1l"
// reads as channel 1, left speaker, and "2r" as channel 2, right.
TEST(AmpWords, StateTextsCausesAndFaultLines) {
  struct Case {
    std::string word;
    std::string text;
    std::string long_text;
    std::string fault;       // fault_text for line "1l"
    std::string fault_long;  // fault_long for line "1l"
  };
  const Case cases[] = {
      {"OK", "Tốt", "Tốt", "Kênh 1, loa trái: tốt", "Kênh 1, loa trái: tốt"},
      {"LEARNING", "Đang học chuẩn", "Đang học chuẩn", "Kênh 1, loa trái: đang học chuẩn",
       "Kênh 1, loa trái: đang học chuẩn"},
      {"NOT_PLAYING", "Không phát", "Không phát", "Kênh 1, loa trái: không phát", "Kênh 1, loa trái: không phát"},
      {"DISTORTED", "Méo tiếng", "Méo tiếng (âm ly clip hoặc tự dao động)", "Kênh 1, loa trái: méo tiếng",
       "Kênh 1, loa trái: méo tiếng (âm ly clip hoặc tự dao động)"},
      {"LOAD_CHANGED", "Tải đổi", "Tải đổi (mất nhánh loa, chập, hoặc núm âm ly bị vặn)",
       "Kênh 1, loa trái: tải đổi", "Kênh 1, loa trái: tải đổi (mất nhánh loa, chập, hoặc núm âm ly bị vặn)"},
      {"IDLE_NOISE", "Có dòng khi không phát", "Có dòng khi không phát (ù, tự dao động)",
       "Kênh 1, loa trái: có dòng khi không phát", "Kênh 1, loa trái: có dòng khi không phát (ù, tự dao động)"},
      {"NO_CURRENT", "Không có dòng", "Không có dòng (âm ly chết, đứt dây)", "Kênh 1, loa trái: không có dòng",
       "Kênh 1, loa trái: không có dòng (âm ly chết, đứt dây)"},
      {"ok", "ok", "ok", "Kênh 1, loa trái: ok", "Kênh 1, loa trái: ok"},  // words match exactly
      {"WEIRD", "WEIRD", "WEIRD", "Kênh 1, loa trái: weird", "Kênh 1, loa trái: weird"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(amp::state_text(c.word), c.text) << c.word;
    EXPECT_EQ(amp::state_long(c.word), c.long_text) << c.word;
    EXPECT_EQ(amp::fault_text("1l", c.word), c.fault) << c.word;
    EXPECT_EQ(amp::fault_long("1l", c.word), c.fault_long) << c.word;
  }
  EXPECT_EQ(amp::fault_text("2r", "NO_CURRENT"), "Kênh 2, loa phải: không có dòng");
  EXPECT_EQ(amp::fault_text("3x", "DISTORTED"), "3x: méo tiếng");  // another key is its own label
  EXPECT_EQ(amp::playing_text(0), "Không phát");
  EXPECT_EQ(amp::playing_text(2), "2 kênh đang phát");
}

TEST(AmpNumbers, CurrentPercentNeedleAndVolume) {
  struct MaCase {
    std::optional<double> x;
    std::string want;
  };
  const MaCase ma[] = {
      {0.0, "0,0" + kNnbsp + "mA"},
      {5.0, "5,0" + kNnbsp + "mA"},
      {-3.5, "-3,5" + kNnbsp + "mA"},
      {9.96, "10,0" + kNnbsp + "mA"},  // tested before formatting
      {0.25, "0,2" + kNnbsp + "mA"},   // an exact tie goes to the even digit
      {10.0, "10" + kNnbsp + "mA"},
      {12.5, "13" + kNnbsp + "mA"},    // halves away from zero
      {-12.5, "-13" + kNnbsp + "mA"},
      {125.0, "125" + kNnbsp + "mA"},
      {1e300, "9223372036854775807" + kNnbsp + "mA"},  // held at the integer limit
      {std::nullopt, "\u2014"},
      {kNaN, "\u2014"},
      {kInf, "\u2014"},
  };
  for (const auto& c : ma) EXPECT_EQ(amp::ma_text(c.x), c.want) << c.x.value_or(-1);

  // pct_text writes whole percents with halves away from zero: 99.5 gives 100, -0.5 gives -1 and
  // 99.4 gives 99.
  const std::pair<std::optional<double>, std::string> pct[] = {
      {99.5, "100" + kNnbsp + "%"}, {99.4, "99" + kNnbsp + "%"}, {-0.5, "-1" + kNnbsp + "%"},
      {0.0, "0" + kNnbsp + "%"},    {std::nullopt, "\u2014"},    {kNaN, "\u2014"},
  };
  for (const auto& [x, want] : pct) EXPECT_EQ(amp::pct_text(x), want) << x.value_or(-1);

  // The expected positions match 50 + (gain − 100) × 25 / 30 held within 4..96. So 70 gives 25 and
  // 130 gives 75, while 160 gives 100, held to 96, and 40 gives 0, held to 4. NaN lands at the low
  // end.
  const std::pair<double, double> needle[] = {
      {100, 50}, {40, 4}, {0, 4}, {-50, 4}, {160, 96}, {1000, 96}, {70, 25}, {130, 75}, {kNaN, 4},
  };
  for (const auto& [gain, pos] : needle) EXPECT_NEAR(amp::meter_pos(gain), pos, 1e-9) << gain;

  // volume_to_send rounds halves up (49.5 to 50) and clamps into 0..100 (100.5 to 100, -3 to 0). A
  // non-finite value gives nothing.
  const std::pair<double, std::optional<std::uint8_t>> volume[] = {
      {100.4, 100}, {100.5, 100}, {-3, 0}, {49.5, 50}, {49.4, 49}, {0, 0}, {kNaN, std::nullopt}, {kInf, std::nullopt},
  };
  for (const auto& [x, want] : volume) EXPECT_EQ(amp::volume_to_send(x), want) << x;
}

// Each read counts only the expected Value kind: play must be a Bool, volume a finite number with
// Int allowed, and file a Text with empty allowed. sched_slot takes the whole-number part and
// subtracts one, so Float 2.9 gives 1 and Float 0.5 gives nothing.
TEST(AmpMetrics, OnlyTheRightValueKindsCount) {
  const DeviceState s = amplifier({
      {"ch1_play", Value::Bool(true)},
      {"ch2_play", Value::Int(1)},  // an integer 1 is not playing
      {"ch1_vol", Value::Int(80)},
      {"ch2_vol", Value::Float(kNaN)},
      {"ch1_file", Value::Text("")},
      {"ch2_file", Value::Int(3)},
      {"ch1_sched_slot", Value::Float(2.9)},
      {"ch2_sched_slot", Value::Float(0.5)},
  });
  EXPECT_TRUE(amp::playing(s, 1));
  EXPECT_FALSE(amp::playing(s, 2));
  EXPECT_EQ(amp::volume(s, 1), 80.0);
  EXPECT_EQ(amp::volume(s, 2), std::nullopt);
  EXPECT_EQ(amp::file(s, 1), "");
  EXPECT_EQ(amp::file(s, 2), std::nullopt);
  EXPECT_EQ(amp::sched_slot(s, 1), 1u);
  EXPECT_EQ(amp::sched_slot(s, 2), std::nullopt);
  // A value of the wrong kind reads as absent, the same as a key that is not there.
  EXPECT_EQ(amp::text(s, "ch1_vol"), std::nullopt);
  EXPECT_EQ(amp::number(s, "ch1_file"), std::nullopt);
  EXPECT_EQ(amp::number(s, "missing"), std::nullopt);

  // Int 1 and Float 1.0 both give slot 0. 0.999 and -4 fall below the first slot, and a Text or an
  // infinite value is refused.
  const std::pair<Value, std::optional<std::uint64_t>> slots[] = {
      {Value::Int(1), 0u}, {Value::Float(1.0), 0u}, {Value::Float(0.999), std::nullopt},
      {Value::Int(-4), std::nullopt}, {Value::Text("2"), std::nullopt}, {Value::Float(kInf), std::nullopt},
  };
  for (const auto& [v, want] : slots)
    EXPECT_EQ(amp::sched_slot(amplifier({{"ch1_sched_slot", v}}), 1), want) << halmo_proto::value::debug(v);
}

// fault_reason reports only for an online amplifier whose metrics time is no more than 300 s
// behind now: metrics at 1000 still count at 1300 and are stale at 1301. A NaN now, or one earlier
// than the metrics, is not treated as stale. NO_CURRENT grades as Fault, and DISTORTED,
// LOAD_CHANGED and IDLE_NOISE as Warning. The worst level wins; one faulty line is named, and two
// or more are counted.
TEST(AmpFaults, OnlyFreshOnlineAmplifiersAndTheWorstLevel) {
  const Metrics two = {{"ch1l_state", Value::Text("DISTORTED")},
                       {"ch1r_state", Value::Text("OK")},
                       {"ch2r_state", Value::Text("NO_CURRENT")}};
  struct Case {
    const char* name;
    DeviceState state;
    double now;
    std::optional<Graded> want;
  };
  // Same metrics but offline; the next variant keeps them on a camera instead.
  DeviceState offline = amplifier(two);
  offline.live.online = false;
  DeviceState camera = amplifier(two);
  camera.device.kind = Kind::Camera;
  const Case cases[] = {
      {"two faults", amplifier(two), 1300, Graded{"2 đường loa lỗi", Level::Fault}},
      {"stale", amplifier(two), 1301, std::nullopt},
      {"now no number", amplifier(two), kNaN, Graded{"2 đường loa lỗi", Level::Fault}},
      {"metrics in the future", amplifier(two), 0, Graded{"2 đường loa lỗi", Level::Fault}},
      {"offline", offline, 1000, std::nullopt},
      {"not an amplifier", camera, 1000, std::nullopt},
      {"no metrics time", amplifier(two, std::nullopt), 1000, std::nullopt},
      {"one warning", amplifier({{"ch2l_state", Value::Text("LOAD_CHANGED")}}), 1000,
       Graded{"Kênh 2, loa trái: tải đổi", Level::Warning}},
      {"two warnings", amplifier({{"ch1l_state", Value::Text("IDLE_NOISE")}, {"ch2l_state", Value::Text("DISTORTED")}}),
       1000, Graded{"2 đường loa lỗi", Level::Warning}},
      {"state not a text", amplifier({{"ch1l_state", Value::Int(3)}}), 1000, std::nullopt},
      {"no fault words", amplifier({{"ch1l_state", Value::Text("LEARNING")}, {"ch1r_state", Value::Text("no_current")}}),
       1000, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(amp::fault_reason(c.state, c.now), c.want) << c.name;

  // faults lists only the faulty lines, as key and state word, in line order, and leaves the OK
  // line out.
  const std::vector<amp::Fault> listed = amp::faults(amplifier(two), 1000);
  EXPECT_EQ(listed, (std::vector<amp::Fault>{{"1l", "DISTORTED"}, {"2r", "NO_CURRENT"}}));
}

// Here lines gives four views in order 1l, 1r, 2l, 2r, and a line with no state gets the no-data
// text. Current and gain are kept only when they are finite numbers, so NaN and a Text read as
// absent, while Int 98 becomes 98.0.
TEST(AmpLines, ViewsSummaryAndSpokenDots) {
  const DeviceState s = amplifier({
      {"ch1_play", Value::Bool(true)},
      {"ch2_play", Value::Bool(true)},
      {"ch1l_state", Value::Text("OK")},
      {"ch1l_ma", Value::Float(52.5)},
      {"ch1l_gain_pct", Value::Int(98)},
      {"ch1r_state", Value::Text("OK")},
      {"ch2r_state", Value::Text("NO_CURRENT")},
      {"ch2r_ma", Value::Float(kNaN)},
      {"ch2l_ma", Value::Text("x")},
  });
  const auto got = amp::lines(s);
  EXPECT_EQ(got[0], (LineView{"1l", "Kênh 1, loa trái", "OK", "Tốt", Level::Normal, 52.5, 98.0}));
  EXPECT_EQ(got[1], (LineView{"1r", "Kênh 1, loa phải", "OK", "Tốt", Level::Normal, std::nullopt, std::nullopt}));
  EXPECT_EQ(got[2], (LineView{"2l", "Kênh 2, loa trái", std::nullopt, "Chưa có dữ liệu", Level::Normal,
                              std::nullopt, std::nullopt}));
  EXPECT_EQ(got[3], (LineView{"2r", "Kênh 2, loa phải", "NO_CURRENT", "Không có dòng", Level::Fault, std::nullopt,
                              std::nullopt}));

  // Summary is compared whole. With no metrics, every count but the second is zero and the level
  // is Normal.
  EXPECT_EQ(amp::summary(s), (amp::Summary{2, 2, 2, 1, 3, Level::Fault}));
  EXPECT_EQ(amp::summary(amplifier({})), (amp::Summary{0, 2, 0, 0, 0, Level::Normal}));
  // The spoken form puts one heading before every line, each given in order with its side and
  // lowercase state.
  EXPECT_EQ(amp::dots_spoken(s), "Đường loa: 1 trái tốt, 1 phải tốt, 2 trái chưa có dữ liệu, 2 phải không có dòng");
}

// Only OK, NO_CURRENT and LOAD_CHANGED move the needle. OK sits at the centre 50 even with no
// gain, and NO_CURRENT sits at 4. LOAD_CHANGED moves it only when the gain is not 100, its
// direction picking the weaker or stronger texts, with 190 held to 96. Lowercase "ok" is unknown,
// so it is shown as is with an idle dot.
TEST(AmpSpeaker, TitleNoteNeedleAndDot) {
  struct Case {
    std::optional<std::string> state;
    std::optional<double> gain;
    amp::Speaker want;
  };
  const Case cases[] = {
      {std::nullopt, 120.0, {std::nullopt, "Chưa có dữ liệu", std::nullopt, Dot::Idle}},
      {"OK", std::nullopt, {50.0, "Đang phát, bình thường", std::nullopt, Dot::Ok}},
      {"OK", 100.0, {50.0, "Đang phát, bình thường", std::nullopt, Dot::Ok}},
      {"ok", std::nullopt, {std::nullopt, "ok", std::nullopt, Dot::Idle}},
      {"LEARNING", 100.0, {std::nullopt, "Đang học mức chuẩn", std::nullopt, Dot::Idle}},
      {"NOT_PLAYING", 100.0, {std::nullopt, "Đang nghỉ", std::nullopt, Dot::Idle}},
      {"DISTORTED", 100.0, {std::nullopt, "Méo tiếng", "Âm ly quá tải hoặc tự dao động.", Dot::Warn}},
      {"IDLE_NOISE", std::nullopt, {std::nullopt, "Có dòng khi không phát", "Âm ly ù hoặc tự dao động.", Dot::Warn}},
      {"NO_CURRENT", 100.0, {4.0, "Không kêu", "Âm ly chết hoặc đứt dây loa.", Dot::Bad}},
      {"LOAD_CHANGED", 70.0,
       {25.0, "Kêu yếu hơn bình thường", "Có thể mất một nhánh loa hoặc núm âm ly bị vặn nhỏ.", Dot::Warn}},
      {"LOAD_CHANGED", 190.0,
       {96.0, "Kêu mạnh hơn bình thường", "Có thể chập dây loa hoặc núm âm ly bị vặn to.", Dot::Warn}},
      {"LOAD_CHANGED", 100.0,
       {std::nullopt, "Kêu khác bình thường", "Có thể mất nhánh loa, chập dây, hoặc núm âm ly bị vặn.", Dot::Warn}},
      {"LOAD_CHANGED", std::nullopt,
       {std::nullopt, "Kêu khác bình thường", "Có thể mất nhánh loa, chập dây, hoặc núm âm ly bị vặn.", Dot::Warn}},
  };
  for (const auto& c : cases) {
    LineView line;
    line.key = "1l";
    line.state = c.state;
    // The level comes from lines() on a one-line amplifier, so each row uses the grading the line
    // view gives that state.
    line.level = c.state ? amp::lines(amplifier({{"ch1l_state", Value::Text(*c.state)}}))[0].level : Level::Normal;
    line.gain = c.gain;
    const amp::Speaker got = amp::speaker(line);
    const std::string name = c.state.value_or("none") + " " + std::to_string(c.gain.value_or(-1));
    EXPECT_EQ(got.title, c.want.title) << name;
    EXPECT_EQ(got.note, c.want.note) << name;
    EXPECT_EQ(got.dot, c.want.dot) << name;
    // Both meters must agree on presence before the value is read.
    ASSERT_EQ(got.meter.has_value(), c.want.meter.has_value()) << name;
    if (got.meter) {
      EXPECT_NEAR(*got.meter, *c.want.meter, 1e-9) << name;
    }
  }
}

// A playing channel shows its file name, or the test-tone name when there is no file metric. A
// stopped channel puts the name after a middle dot.
TEST(AmpTile, FileLinesAndLogKey) {
  const std::string dot = " \u00B7 ";
  struct Case {
    Metrics metrics;
    std::string want;
  };
  const Case cases[] = {
      {{{"ch1_play", Value::Bool(true)}, {"ch1_file", Value::Text("chim.mp3")}}, "Đang phát chim.mp3"},
      {{{"ch1_play", Value::Bool(true)}}, "Đang phát âm thử"},
      {{{"ch1_play", Value::Bool(true)}, {"ch1_file", Value::Text("")}}, "Đang phát "},  // empty counts as present
      {{{"ch1_play", Value::Bool(false)}, {"ch1_file", Value::Text("chim.mp3")}}, "Đã dừng" + dot + "chim.mp3"},
      {{}, "Đã dừng" + dot + "âm thử"},
  };
  for (const auto& c : cases) EXPECT_EQ(amp::file_line(amplifier(c.metrics), 1), c.want) << c.want;

  // log_key joins both play texts, the four line states, both raw schedule slot values and on/off
  // with "|". Volume is not part of it, so a volume change keeps the key. A missing slot shows
  // "?", and Float 2.0 is printed as "2,0" rather than turned into a slot index.
  DeviceState s = amplifier({
      {"ch1_play", Value::Bool(true)},
      {"ch2_play", Value::Bool(false)},
      {"ch1l_state", Value::Text("OK")},
      {"ch1r_state", Value::Text("OK")},
      {"ch2l_state", Value::Text("OK")},
      {"ch2r_state", Value::Text("OK")},
      {"ch1_sched_slot", Value::Int(1)},
      {"ch1_vol", Value::Int(40)},  // not a recorded point
  });
  EXPECT_EQ(amp::log_key(s), "Bật|Tắt|OK|OK|OK|OK|1|?|on");
  s.live.metrics["ch1_vol"] = Value::Int(90);
  EXPECT_EQ(amp::log_key(s), "Bật|Tắt|OK|OK|OK|OK|1|?|on");
  s.live.online = false;
  s.live.metrics["ch2_sched_slot"] = Value::Float(2.0);
  EXPECT_EQ(amp::log_key(s), "Bật|Tắt|OK|OK|OK|OK|1|2,0|off");
}

// The rows follow this order. Never seen gives nothing. Offline is a fault, with the age since
// last_seen when there is one. A faulty line in fresh metrics comes next. Metrics more than 300 s
// old then give only their age, even with a NO_CURRENT line, and 301 s reads as 5 minutes. After
// that comes the play count. No metrics time gives the no-data text, and a NaN now skips the
// staleness check.
TEST(AmpTile, StatusLineInOrderOfWeight) {
  const std::string dot = " \u00B7 ";
  DeviceState unseen = amplifier({});
  unseen.live.seen = false;
  DeviceState offline = amplifier({{"ch1l_state", Value::Text("NO_CURRENT")}});
  offline.live.online = false;
  DeviceState offline_never = offline;
  // Without last_seen the offline text carries no age.
  offline_never.live.last_seen.reset();
  struct Case {
    const char* name;
    DeviceState state;
    double now;
    std::optional<Graded> want;
  };
  const Case cases[] = {
      {"not seen", unseen, 1000, std::nullopt},
      {"offline", offline, 1010, Graded{"Mất kết nối" + dot + "10 giây trước", Level::Fault}},
      {"offline, never heard", offline_never, 1010, Graded{"Mất kết nối", Level::Fault}},
      {"fault", amplifier({{"ch1l_state", Value::Text("DISTORTED")}}), 1010,
       Graded{"Kênh 1, loa trái: méo tiếng", Level::Warning}},
      {"stale", amplifier({{"ch1l_state", Value::Text("NO_CURRENT")}, {"ch1_play", Value::Bool(true)}}), 1301,
       Graded{"5 phút trước", Level::Normal}},
      {"nothing plays", amplifier({{"ch1_play", Value::Bool(false)}}), 1100, Graded{"Không phát", Level::Normal}},
      {"both play", amplifier({{"ch1_play", Value::Bool(true)}, {"ch2_play", Value::Bool(true)}}), 1300,
       Graded{"2 kênh đang phát", Level::Normal}},
      {"now no number", amplifier({{"ch1_play", Value::Bool(true)}}), kNaN, Graded{"1 kênh đang phát", Level::Normal}},
      {"no metrics", amplifier({}, std::nullopt), 1000, Graded{"Chưa có dữ liệu", Level::Normal}},
  };
  for (const auto& c : cases) EXPECT_EQ(amp::tile_line(c.state, c.now), c.want) << c.name;
}

}  // namespace
