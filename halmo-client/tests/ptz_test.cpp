/*
 * Tests the pan-tilt helpers. The main one is Hold, which turns a held direction into a first
 * step, repeated moves and a final stop. The file also covers joystick sectors, speed parsing and
 * scaling, tap-to-position axes, preset adding and naming, dwell snapping, and the status and
 * error texts. Hold is driven through timed scripts: each Step feeds one press, tick, move result
 * or release and compares the operation returned with the one expected, so a script's order is the
 * order of calls. hold_for plays a whole hold on a fixed 100 ms tick to show what a press produces
 * over time.
 */
#include "halmo_client/ptz.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace ptz = halmo_client::ptz;
namespace api = halmo_proto::api;
using halmo_proto::ptz::PtzState;
using ptz::Hold;
using ptz::PtzDir;
using ptz::PtzOp;
using ptz::Speed;

// ---- Hold scripts: (time, what the page did, the operation sent) ----

struct Press {
  PtzDir dir;
};
struct Tick {};
struct Done {};
struct Release {};

// One scripted moment: the clock value given to the Hold, the event it receives, and the operation
// it must return, or none.
struct Step {
  std::uint64_t now;
  std::variant<Press, Tick, Done, Release> event;
  std::optional<PtzOp> sent;
};

// Builders for the expected operations: step carries the size the Hold picks from its speed, and
// move carries the speed itself.
PtzOp step(PtzDir dir, std::uint8_t pct) { return PtzOp{PtzOp::Step{dir, pct}}; }
PtzOp move(PtzDir dir, std::uint8_t speed) { return PtzOp{PtzOp::Move{dir, speed}}; }
const PtzOp kStop{PtzOp::Stop{}};

// Only one of the four branches matches a given event, so each Step makes exactly one call. A call
// that returns nothing must be matched by a nullopt in the script.
void run(Hold& h, const std::vector<Step>& script) {
  for (std::size_t i = 0; i < script.size(); ++i) {
    const Step& s = script[i];
    std::optional<PtzOp> got;
    if (const auto* p = std::get_if<Press>(&s.event)) got = h.press(p->dir, s.now);
    if (std::holds_alternative<Tick>(s.event)) got = h.tick(s.now);
    if (std::holds_alternative<Done>(s.event)) got = h.move_done(s.now);
    if (std::holds_alternative<Release>(s.event)) got = h.release();
    // The step index and time in the message point at the failing moment of a long script.
    EXPECT_EQ(got, s.sent) << "step " << i << " at " << s.now;
  }
}

// The operations a press sends over a whole hold, with ticks every 100 ms
// and each move's result 200 ms after it; released at `release_at`.
std::vector<std::pair<std::uint64_t, PtzOp>> hold_for(std::uint64_t release_at) {
  // Speed 20 gives steps of 2 and moves at 20.
  Hold h(Speed::of(20));
  std::vector<std::pair<std::uint64_t, PtzOp>> out;
  // Time at which the result of the last move arrives. Only moves sent by tick set it; the press's
  // step never does, so the step does not hold back the first move.
  std::optional<std::uint64_t> done_at;
  if (auto op = h.press(PtzDir::Up, 0)) out.emplace_back(0, *op);
  // Ticks stop before release_at, so the release is the last call; with release_at 200, only the
  // tick at 100 runs.
  for (std::uint64_t t = 100; t < release_at; t += 100) {
    // The move result is delivered before the tick of the same moment, so a Hold it frees can act
    // on that tick.
    if (done_at == t) {
      done_at.reset();
      if (auto op = h.move_done(t)) out.emplace_back(t, *op);
    }
    if (auto op = h.tick(t)) {
      out.emplace_back(t, *op);
      done_at = t + 200;
    }
  }
  // Release sends a stop only after a move went out. It does so even while that move's result is
  // pending: in the long hold, the result due at 2500 is never delivered.
  if (auto op = h.release()) out.emplace_back(release_at, *op);
  return out;
}

TEST(Hold, AShortPressStepsAndSendsNoStop) {
  // Released at 200, before the 300 ms mark, so the press's step is the only operation.
  EXPECT_EQ(hold_for(200), (std::vector<std::pair<std::uint64_t, PtzOp>>{{0, step(PtzDir::Up, 2)}}));
}

TEST(Hold, ALongHoldMovesEverySecondThenStops) {
  // Moves go at 300, then once every 1000 ms after the last one. The results at 500 and 1500 free
  // the Hold, but the ticks in between send nothing until a second has passed.
  EXPECT_EQ(hold_for(2500), (std::vector<std::pair<std::uint64_t, PtzOp>>{
                                {0, step(PtzDir::Up, 2)},
                                {300, move(PtzDir::Up, 20)},
                                {1300, move(PtzDir::Up, 20)},
                                {2300, move(PtzDir::Up, 20)},
                                {2500, kStop},
                            }));
}

TEST(Hold, ContinuousFromExactly300Ms) {
  // The default speed is 15: steps of 2 and moves at 15.
  Hold h;
  // The tick at 1299 is 299 ms after the press and sends nothing; exactly 300 ms starts the
  // continuous moves.
  run(h, {{1000, Press{PtzDir::Left}, step(PtzDir::Left, 2)},
          {1299, Tick{}, std::nullopt},
          {1300, Tick{}, move(PtzDir::Left, 15)}});
  // After a move with no result yet, the Hold reports both moving and busy.
  EXPECT_TRUE(h.moving());
  EXPECT_TRUE(h.busy());
}

TEST(Hold, StepSizeGrowsWithSpeed) {
  struct Case {
    std::uint64_t speed;
    std::uint8_t pct;
  };
  // Speeds 1–10 step by 1, 11–25 by 2 and 26–100 by 3; each pair of cases sits on a boundary.
  const Case cases[] = {{1, 1}, {10, 1}, {11, 2}, {25, 2}, {26, 3}, {100, 3}};
  for (const Case& c : cases) {
    Hold h(Speed::of(c.speed));
    EXPECT_EQ(h.press(PtzDir::Down, 0), step(PtzDir::Down, c.pct)) << c.speed;
  }
  // The joystick's speed does not change the step.
  Hold alt(Speed::of(5));
  // The alternative speed reaches moves only; the step still follows the Hold's own speed 5, not
  // 90.
  alt.set_alt_speed(Speed::of(90));
  EXPECT_EQ(alt.press(PtzDir::Down, 0), step(PtzDir::Down, 1));
}

TEST(Hold, JoystickTurnsWaitForTheOutstandingMove) {
  Hold h(Speed::of(30));
  run(h, {
             {0, Press{PtzDir::Right}, step(PtzDir::Right, 3)},
             {300, Tick{}, move(PtzDir::Right, 30)},
             {350, Press{PtzDir::RightUp}, std::nullopt},  // a move is outstanding
             {400, Tick{}, std::nullopt},
             {450, Done{}, move(PtzDir::RightUp, 30)},  // at once, not a second later
             {500, Press{PtzDir::RightUp}, std::nullopt},
             {600, Done{}, std::nullopt},                     // same move, sent 150 ms ago
             {700, Press{PtzDir::Up}, move(PtzDir::Up, 30)},  // free: a new direction goes at once
         });
  // sent() keeps the direction and speed of the last move that went out, here the free Up move at
  // 700.
  EXPECT_EQ(h.sent(), (ptz::Sent{PtzDir::Up, 30}));

  // A new speed from the joystick is a new move when free.
  Hold s(Speed::of(30));
  run(s, {{0, Press{PtzDir::Left}, step(PtzDir::Left, 3)},
          {300, Tick{}, move(PtzDir::Left, 30)},
          {400, Done{}, std::nullopt}});
  // Speed 30 scaled by 200 percent is 60; the first tick with the Hold free sends the same
  // direction at the new speed.
  s.set_alt_speed(Speed::of(30).scaled(200));
  run(s, {{500, Tick{}, move(PtzDir::Left, 60)}, {600, Done{}, std::nullopt}});
  // Clearing the alternative returns to the Hold's own 30, which again counts as a new move.
  s.set_alt_speed(std::nullopt);
  // The first release after a move stops it; a second release has nothing to stop.
  run(s, {{700, Tick{}, move(PtzDir::Left, 30)}, {800, Release{}, kStop}, {900, Release{}, std::nullopt}});
}

TEST(Hold, ReleaseBeforeTheContinuousPhaseAndPressAfterIt) {
  // The release at 100 comes before any move, so it sends no stop and leaves nothing held for the
  // later ticks and the stray result.
  Hold h;
  run(h, {{0, Press{PtzDir::Up}, step(PtzDir::Up, 2)},
          {100, Release{}, std::nullopt},
          {150, Tick{}, std::nullopt},  // nothing held
          {400, Tick{}, std::nullopt},
          {450, Done{}, std::nullopt},
          {500, Press{PtzDir::Down}, step(PtzDir::Down, 2)},  // a fresh hold steps again
          {799, Tick{}, std::nullopt},
          {800, Tick{}, move(PtzDir::Down, 15)}});
  // A press while still stepping starts the hold over.
  Hold again;
  // The second press at 200 restarts the 300 ms count from itself, so the move comes at 500 rather
  // than 300.
  run(again, {{0, Press{PtzDir::Up}, step(PtzDir::Up, 2)},
              {200, Press{PtzDir::Left}, step(PtzDir::Left, 2)},
              {400, Tick{}, std::nullopt},
              {500, Tick{}, move(PtzDir::Left, 15)}});
  // pressed_at reports the restart time, not the first press.
  EXPECT_EQ(again.pressed_at(), 200u);
}

TEST(Hold, AClockThatWentBackCountsAsNoTime) {
  // A time earlier than one already seen counts as no time passed. The tick at 4000 is treated as
  // 0 ms after the press, and the tick at 1000 does not resend the move made at 5300.
  Hold h;
  run(h, {{5000, Press{PtzDir::Up}, step(PtzDir::Up, 2)},
          {4000, Tick{}, std::nullopt},
          {5300, Tick{}, move(PtzDir::Up, 15)},
          {5400, Done{}, std::nullopt},
          {1000, Tick{}, std::nullopt}});
}

// joy_dir takes the offset from the pad's centre and its radius. It gives no direction below a
// quarter of the radius, with a radius of zero or less, or with a non-finite offset. y grows
// downward, so positive dy is Down, and the eight directions are 45° sectors around the axes. The
// second value is 50 below 0.55 of the radius, 100 below 0.85, and 200 from there.
TEST(JoyDir, SectorsAndSpeedByDeflection) {
  struct Case {
    double dx;
    double dy;
    double radius;
    std::optional<ptz::Joy> joy;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // With y downward, 340° points 20° above the right axis and stays in the Right sector; its
  // length of 3 on a radius of 4 gives 100.
  const double deg340 = 340 * 3.141592653589793 / 180;
  const Case cases[] = {
      {1, 0, 4, ptz::Joy{PtzDir::Right, 50}},  // exactly a quarter
      {0.99, 0, 4, std::nullopt},
      {0, 0, 4, std::nullopt},
      {1, 0, 0, std::nullopt},
      {1, 0, -4, std::nullopt},
      {nan, 0, 4, std::nullopt},
      {1, inf, 4, std::nullopt},
      {0, 3, 4, ptz::Joy{PtzDir::Down, 100}},
      {0, -4, 4, ptz::Joy{PtzDir::Up, 200}},
      {-2, 0, 4, ptz::Joy{PtzDir::Left, 50}},
      {-2, -2, 4, ptz::Joy{PtzDir::LeftUp, 100}},
      {2, -2, 4, ptz::Joy{PtzDir::RightUp, 100}},
      {-2, 2, 4, ptz::Joy{PtzDir::LeftDown, 100}},
      {2, 2, 4, ptz::Joy{PtzDir::RightDown, 100}},
      {3 * std::cos(deg340), 3 * std::sin(deg340), 4, ptz::Joy{PtzDir::Right, 100}},
      {0.54, 0, 1, ptz::Joy{PtzDir::Right, 50}},
      {0.55, 0, 1, ptz::Joy{PtzDir::Right, 100}},
      {0.85, 0, 1, ptz::Joy{PtzDir::Right, 200}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(ptz::joy_dir(c.dx, c.dy, c.radius), c.joy) << "case " << i;
  }
}

TEST(Speed, ReadWriteAndScale) {
  struct Parse {
    std::optional<std::string_view> text;
    std::uint8_t speed;
  };
  const Parse parses[] = {
      {std::nullopt, 15}, {"", 15},    {" 42 ", 42},  {"0", 15},     {"101", 15},   {"abc", 15},
      {"+7", 7},          {"cham", 5}, {" vua ", 15}, {"nhanh", 35}, {"Nhanh", 15}, {"256", 15},
      {"100", 100},       {"1", 1},    {"-5", 15},    {"4.5", 15},   {"007", 7},    {"+", 15},
  };
  for (const Parse& p : parses) EXPECT_EQ(Speed::parse(p.text).value(), p.speed) << p.text.value_or("(none)");

  // of clamps into 1–100, even for the largest 64-bit value.
  EXPECT_EQ(Speed::of(0).value(), 1);
  EXPECT_EQ(Speed::of(100).value(), 100);
  EXPECT_EQ(Speed::of(101).value(), 100);
  EXPECT_EQ(Speed::of(std::numeric_limits<std::uint64_t>::max()).value(), 100);
  EXPECT_EQ(Speed{}.value(), 15);
  // code writes plain decimal, which parse reads back to the same Speed.
  EXPECT_EQ(Speed::of(42).code(), "42");
  EXPECT_EQ(Speed::parse(Speed::of(63).code()), Speed::of(63));

  struct Scale {
    std::uint64_t speed;
    std::uint32_t percent;
    std::uint8_t scaled;
  };
  // scaled rounds a half up and clamps to 1–100. For example, 15 × 50% is 7.5 and gives 8, 3 × 50%
  // gives 2, 1 × 49% gives 1, and 100 × 0% gives 1.
  const Scale scales[] = {{1, 50, 1}, {15, 200, 30}, {100, 200, 100}, {15, 50, 8}, {3, 50, 2}, {1, 49, 1}, {100, 0, 1}};
  for (const Scale& s : scales)
    EXPECT_EQ(Speed::of(s.speed).scaled(s.percent).value(), s.scaled) << s.speed << " × " << s.percent;

  // speed_key appends its number as signed decimal, so a negative one keeps its minus.
  EXPECT_EQ(ptz::speed_key(42), "halmo.ptz.speed.42");
  EXPECT_EQ(ptz::speed_key(-3), "halmo.ptz.speed.-3");
}

// from_screen clamps each tap coordinate to 100, keeps it when its flag is set and mirrors it to
// 100 minus the value when not. So x 30 unflagged gives pan 70, and y 120 unflagged gives tilt 0.
TEST(Axes, TapToPosition) {
  struct Case {
    bool pan_as_screen;
    bool tilt_as_screen;
    std::uint32_t x;
    std::uint32_t y;
    std::pair<std::uint8_t, std::uint8_t> pos;
  };
  const Case cases[] = {
      {true, true, 30, 70, {30, 70}},    {false, false, 30, 70, {70, 30}}, {true, false, 120, 120, {100, 0}},
      {false, true, 120, 100, {0, 100}}, {false, false, 0, 100, {100, 0}},
  };
  for (const Case& c : cases) {
    const ptz::Axes axes{c.pan_as_screen, c.tilt_as_screen};
    EXPECT_EQ(axes.from_screen(c.x, c.y), c.pos) << c.x << "," << c.y;
  }
}

// Every test preset sits at pan 10 and tilt 20; only the names vary.
api::PtzPresets presets(std::vector<std::string> names) {
  api::PtzPresets out;
  for (auto& n : names) out.items.push_back(api::PtzPreset{std::move(n), 10, 20});
  return out;
}

// A state reporting only a position, with its other fields left at their defaults.
PtzState at(std::optional<std::uint8_t> pan, std::optional<std::uint8_t> tilt) {
  PtzState s;
  s.pan = pan;
  s.tilt = tilt;
  return s;
}

// preset_add returns the new list or a refusal, and a full list of eight refuses even with no
// position. Names are compared after trimming but with case kept. Length counts characters, so the
// 24-character name passes though it takes more bytes. A blank stored name refuses the add even
// when the new name is fine.
TEST(Presets, AddRefusesInOrder) {
  struct Case {
    const char* name;
    api::PtzPresets list;
    std::optional<PtzState> state;
    std::string_view given;
    std::string_view refused;  // empty: accepted
  };
  const Case cases[] = {
      {"full, before the position", presets({"1", "2", "3", "4", "5", "6", "7", "8"}), std::nullopt, "x",
       "Đã đủ 8 vị trí. Xoá bớt ở Cài đặt > Quay quét."},
      {"no state", presets({}), std::nullopt, "x", "Camera chưa báo vị trí. Thử lại sau vài giây."},
      {"no tilt", presets({}), at(5, std::nullopt), "x", "Camera chưa báo vị trí. Thử lại sau vài giây."},
      {"no pan", presets({}), at(std::nullopt, 5), "x", "Camera chưa báo vị trí. Thử lại sau vài giây."},
      {"same trimmed name", presets({" Cửa "}), at(5, 6), "Cửa  ", "Đã có vị trí trùng tên."},
      {"name too long", presets({}), at(5, 6), "Một hai ba bốn năm sáu bảy", "Tên vị trí tối đa 24 ký tự"},
      {"position out of range", presets({}), at(101, 6), "x", "Vị trí phải trong 0–100"},
      {"a bad stored preset", presets({"  "}), at(5, 6), "x", "Tên vị trí không được để trống"},
      {"24 characters pass", presets({}), at(5, 6), "Một hai ba bốn năm sáu b", ""},
      {"case differs", presets({"cửa"}), at(5, 6), "Cửa", ""},
  };
  for (const Case& c : cases) {
    const auto got = ptz::preset_add(c.list, c.state, c.given);
    if (c.refused.empty()) {
      ASSERT_TRUE(got.ok()) << c.name << ": " << got.error();
    } else {
      ASSERT_FALSE(got.ok()) << c.name;
      EXPECT_EQ(got.error(), c.refused) << c.name;
    }
  }

  // The given name is stored trimmed and appended after the existing presets, at the reported
  // position.
  const auto added = ptz::preset_add(presets({"Cổng"}), at(40, 60), "  Sân trước ");
  ASSERT_TRUE(added.ok());
  EXPECT_EQ(added->items, (std::vector<api::PtzPreset>{{"Cổng", 10, 20}, {"Sân trước", 40, 60}}));

  // A blank name takes the first free "Vị trí n".
  const auto unnamed = ptz::preset_add(presets({"Vị trí 1"}), at(0, 100), " \t");
  ASSERT_TRUE(unnamed.ok());
  // Vị trí 1 is taken, so the name is Vị trí 2, stored with the state's pan 0 and tilt 100.
  EXPECT_EQ(unnamed->items.back(), (api::PtzPreset{"Vị trí 2", 0, 100}));
}

// preset_new_name picks the smallest n from 1 whose name is not among the trimmed stored names.
// The match is exact, so a lower-case or zero-padded name does not take its number.
TEST(Presets, NewNameTakesTheSmallestFreeNumber) {
  struct Case {
    std::vector<std::string> names;
    std::string_view name;
  };
  const Case cases[] = {
      {{}, "Vị trí 1"},
      {{" Vị trí 1 ", "Vị trí 3 "}, "Vị trí 2"},
      {{"Vị trí 2", "Vị trí 1"}, "Vị trí 3"},
      {{"vị trí 1"}, "Vị trí 1"},
      {{"Vị trí 01"}, "Vị trí 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(ptz::preset_new_name(presets(c.names)), c.name) << c.name;
}

// dwell_snap rounds to the nearest 5 seconds up to 60 and to the nearest 15 above, within 5–300.
// So 67 is nearer 60 than 75, 68 nearer 75, and anything past 300 gives 300.
TEST(Dwell, SnapAndText) {
  struct Snap {
    std::uint32_t s;
    std::uint16_t snapped;
  };
  const Snap snaps[] = {{0, 5},   {12, 10}, {13, 15},   {60, 60},   {61, 60},   {62, 60},
                        {68, 75}, {67, 60}, {299, 300}, {300, 300}, {400, 300}, {4294967295u, 300}};
  for (const Snap& s : snaps) EXPECT_EQ(ptz::dwell_snap(s.s), s.snapped) << s.s;

  struct Text {
    std::uint32_t s;
    std::string_view text;
  };
  const Text texts[] = {{45, "45 giây"}, {0, "0 giây"},           {59, "59 giây"},      {60, "1 phút"},
                        {120, "2 phút"}, {150, "2 phút 30 giây"}, {61, "1 phút 1 giây"}};
  // dwell_text shows seconds alone below a minute and drops the seconds part for a whole number of
  // minutes.
  for (const Text& t : texts) EXPECT_EQ(ptz::dwell_text(t.s), t.text) << t.s;
}

// A note passed in wins, even when empty. Without one, a true second argument gives the turning
// text; otherwise only a state with ready false shows the calibration text, and a default state or
// none shows nothing.
TEST(PtzTexts, StatusAndErrors) {
  PtzState calibrating;
  calibrating.ready = false;
  PtzState ready;
  ready.ready = true;
  EXPECT_EQ(ptz::status_text(calibrating, true, ""), "");
  EXPECT_EQ(ptz::status_text(calibrating, true, "Đã lưu"), "Đã lưu");
  EXPECT_EQ(ptz::status_text(calibrating, true, std::nullopt), "Đang quay…");
  EXPECT_EQ(ptz::status_text(calibrating, false, std::nullopt), "Camera đang chỉnh motor…");
  EXPECT_EQ(ptz::status_text(ready, false, std::nullopt), "");
  EXPECT_EQ(ptz::status_text(PtzState{}, false, std::nullopt), "");  // not reported
  EXPECT_EQ(ptz::status_text(std::nullopt, false, std::nullopt), "");

  struct Case {
    std::string_view code;
    std::string_view reason;
    std::string_view text;
  };
  // Only device_refused reads the reason, and only two exact values pick their own sentence. For
  // codes with no sentence, including the miscased Offline, the trimmed reason is shown unless it
  // is blank.
  const Case cases[] = {
      {"device_timeout", "x", "Camera không trả lời. Thử lại"},
      {"device_refused", "ap_hong", "Motor quay của camera không trả lời"},
      {"device_refused", "gia_tri_sai", "Camera không quay tới được chỗ này"},
      {"device_refused", "motor kẹt", "Không điều khiển được camera. Thử lại"},
      {"device_busy", "", "Camera đang cập nhật firmware. Thử lại sau vài phút"},
      {"unsupported", "", "Camera này không quay quét được"},
      {"offline", "", "Camera đang mất kết nối"},
      {"internal", " \n", "Không điều khiển được camera. Thử lại"},
      {"internal", "  Hết pin  ", "Hết pin"},
      {"Offline", "", "Không điều khiển được camera. Thử lại"},
  };
  for (const Case& c : cases) EXPECT_EQ(ptz::error_text(c.code, c.reason), c.text) << c.code << "/" << c.reason;
}

}  // namespace
