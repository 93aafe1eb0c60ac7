/*
 * Tests recmode::Card, which tracks a status request, a mode change and a card format through to
 * their answers, time-outs or a lost connection, and then renders a view. Each request is matched
 * to its answer by a reference string. Scripts of Line entries are replayed with run(), which
 * sends each event to the card and compares the Step it returns: an optional notice plus whether
 * the page should ask for a fresh status. The later tests check the text helpers: size_label,
 * capacity, status_lines, card_line, oldest_line and format_confirm_text.
 */
#include "halmo_client/recmode.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

namespace recmode = halmo_client::recmode;
using recmode::Card;
using recmode::FormatBtn;
using recmode::Ready;
using recmode::Reading;
using recmode::RecCard;
using recmode::RecMode;
using recmode::RecStatus;
using recmode::Step;
using Code = halmo_proto::ws::ErrorCode;

// Used to check that capacity shares near the 64-bit limit neither wrap nor lose precision.
constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

// These texts are expected both as step notices and as Reading headlines, so they are shared
// across tests.
const char* const kNeedsFirmware = "Camera cần cập nhật firmware để chọn chế độ ghi.";
const char* const kFormatUnsure = "Camera chưa trả lời. Kiểm tra lại thẻ nhớ sau ít phút.";
const char* const kSetUnsure = "Camera chưa trả lời. Chưa rõ đã đổi chế độ ghi chưa.";

// A working 30 GB card recording on events, which the camera can format.
RecStatus working(RecMode mode = RecMode::Events) {
  // Baseline status. 10240 MB free of 30720 MB reads "10 GB / 30 GB" and 67 % used in the capacity
  // test.
  RecStatus s;
  s.mode = mode;
  s.card = RecCard::Ok;
  s.recording = true;
  s.format = true;
  s.free_mb = 10240;
  s.total_mb = 30720;
  s.events = 12;
  return s;
}

RecStatus with_card(RecCard card, RecMode mode = RecMode::Events) {
  // Same as working() except for the card state, so tests can vary only what they are about.
  RecStatus s = working(mode);
  s.card = card;
  return s;
}

// ---- Card scripts: (event, the step the page gets) ----

struct Asked {
  // A ref of nullopt stands for a request that could not be sent. Every now is on a millisecond
  // clock.
  std::optional<std::string> ref;
  std::uint64_t now;
};
struct SetSent {
  RecMode mode;
  std::optional<std::string> ref;
  std::uint64_t now;
};
struct FormatSent {
  std::optional<std::string> ref;
  std::uint64_t now;
};
// An answer that matches a pending request by exact ref and carries the camera's status.
struct Ok {
  std::string ref;
  RecStatus status;
};
struct Fail {
  // A refusal with its error code. The status is optional, and whether one came along changes
  // several outcomes below.
  std::string ref;
  Code code;
  std::optional<RecStatus> status = std::nullopt;
};
// The connection to the server dropped.
struct Lost {};
struct Tick {
  std::uint64_t now;
};

struct Line {
  std::variant<Asked, SetSent, FormatSent, Ok, Fail, Lost, Tick> event;
  // A line that names no step expects the default: no notice and no ask.
  Step step = {};
};

// A step that only asks the page to send a new status request.
const Step kAsk{std::nullopt, true};
Step notice(const char* text, bool ask = false) { return Step{text, ask}; }

// Renders a step as the quoted notice or "-", followed by " ask", so mismatches print readably.
std::string show(const Step& s) { return (s.notice ? "\"" + *s.notice + "\"" : "-") + (s.ask ? " ask" : ""); }

void run(Card& card, const std::vector<Line>& script) {
  for (std::size_t i = 0; i < script.size(); ++i) {
    const auto& e = script[i].event;
    // asked() returns nothing, so got stays at the default step. An Asked line must therefore
    // expect the empty step.
    Step got;
    if (const auto* x = std::get_if<Asked>(&e)) card.asked(x->ref, x->now);
    if (const auto* x = std::get_if<SetSent>(&e)) got = card.set_sent(x->mode, x->ref, x->now);
    if (const auto* x = std::get_if<FormatSent>(&e)) got = card.format_sent(x->ref, x->now);
    if (const auto* x = std::get_if<Ok>(&e)) got = card.on_ok(x->ref, x->status);
    if (const auto* x = std::get_if<Fail>(&e)) got = card.on_fail(x->ref, x->code, x->status);
    if (std::holds_alternative<Lost>(e)) got = card.on_lost();
    if (const auto* x = std::get_if<Tick>(&e)) got = card.tick(x->now);
    EXPECT_EQ(show(got), show(script[i].step)) << "step " << i;
  }
}

// A card that has read `status`.
Card reading(const RecStatus& status) {
  // Answers a boot request, so the card holds this status with nothing pending.
  Card card;
  card.asked("boot", 0);
  card.on_ok("boot", status);
  return card;
}

Ready ready(const Card& card, bool connected = true) {
  // Fails the test if the view is not Ready, and returns an empty Ready so the remaining checks
  // can still run.
  const recmode::View v = card.view(connected);
  EXPECT_TRUE(std::holds_alternative<Ready>(v));
  return std::holds_alternative<Ready>(v) ? std::get<Ready>(v) : Ready{};
}

// Answers whose ref matches no pending request are ignored. Refs compare byte for byte, so "A1"
// and "a1 " miss. After "a1" is answered, the second answer with that ref changes nothing.
TEST(RecmodeCard, AnswersMatchingNoRequestChangeNothing) {
  Card card;
  EXPECT_EQ(card.view(true), recmode::View(Reading{"Đang đọc chế độ ghi", false}));
  run(card, {
                {Asked{"a1", 0}},
                {Ok{"a2", working()}},
                {Ok{"A1", working()}},  // references compare exactly
                {Ok{"a1 ", working()}},
                {Fail{"a2", Code::Unsupported}},
                {Fail{"a2", Code::TooMany}},
            });
  EXPECT_EQ(card.view(true), recmode::View(Reading{"Đang đọc chế độ ghi", false}));
  EXPECT_EQ(card.note(), std::nullopt);

  run(card, {{Ok{"a1", working()}}, {Ok{"a1", working(RecMode::Off)}}});  // answered once only
  EXPECT_EQ(card.status(), working());
}

// One ref is shared by three requests. The first matching answer goes to the format, the next to
// the mode change, and the next to the status request. The fourth finds nothing pending, so the
// status stays Off.
TEST(RecmodeCard, FormatIsMatchedBeforeTheModeChangeAndTheStatusRequest) {
  Card card = reading(working());
  run(card, {
                {FormatSent{"x", 10}},
                {SetSent{RecMode::All, "x", 20}},
                {Asked{"x", 30}},
                {Ok{"x", working()}},  // the format
            });
  EXPECT_EQ(ready(card).headline, "Đang đổi chế độ ghi");
  run(card, {
                {Ok{"x", working(RecMode::All)}, notice("Đã đổi: ghi liên tục và sự kiện")},  // the change
                {Ok{"x", working(RecMode::Off)}},                                          // the status request
                {Ok{"x", working()}},                                                      // nothing left
            });
  EXPECT_EQ(card.status(), working(RecMode::Off));
}

// The notice follows the mode the camera reports, not the mode asked for. An Unknown report gets
// the generic text.
TEST(RecmodeCard, ModeChangedNoticeFollowsTheReportedMode) {
  struct Case {
    RecMode asked_for;
    RecMode reported;
    const char* notice;
  };
  const Case cases[] = {
      {RecMode::Events, RecMode::Events, "Đã đổi: chỉ ghi khi có sự kiện"},
      {RecMode::Off, RecMode::All, "Đã đổi: ghi liên tục và sự kiện"},
      {RecMode::Off, RecMode::Off, "Đã tắt ghi"},
      {RecMode::All, RecMode::Unknown, "Đã đổi chế độ ghi"},
  };
  for (const auto& c : cases) {
    Card card = reading(working());
    run(card, {{SetSent{c.asked_for, "s", 0}}, {Ok{"s", working(c.reported)}, notice(c.notice)}});
    EXPECT_EQ(card.status(), working(c.reported));
  }
}

// Busy, Timeout, ApplyFailed and Internal ask for a fresh status only when the refusal carried
// none. NoCard counts as saved, and its notice depends on the carried card: no card in Off mode
// reads as recording turned off. A carried status replaces the old one; otherwise the old one
// stays. Nothing is left pending.
TEST(RecmodeCard, RefusedModeChange) {
  const RecStatus answered = with_card(RecCard::Ok, RecMode::All);
  struct Case {
    Code code;
    std::optional<RecStatus> status;
    Step step;
  };
  const Case cases[] = {
      {Code::TooMany, std::nullopt, notice("Đổi quá nhanh. Chờ vài giây rồi thử lại.")},
      {Code::Offline, std::nullopt, notice("Camera đang mất kết nối. Chưa đổi chế độ ghi.")},
      {Code::Busy, std::nullopt, notice("Camera đang đổi chế độ ghi. Chờ một lát rồi thử lại.", true)},
      {Code::Busy, answered, notice("Camera đang đổi chế độ ghi. Chờ một lát rồi thử lại.")},
      {Code::Timeout, std::nullopt, notice(kSetUnsure, true)},
      {Code::Timeout, answered, notice(kSetUnsure)},
      {Code::NoCard, with_card(RecCard::None, RecMode::Off), notice("Đã tắt ghi")},
      {Code::NoCard, with_card(RecCard::Ro), notice("Đã lưu. Thẻ nhớ bị lỗi nên camera chưa ghi.")},
      {Code::NoCard, with_card(RecCard::None), notice("Đã lưu. Chưa có thẻ nhớ nên camera chưa ghi.")},
      {Code::NoCard, std::nullopt, notice("Đã lưu. Chưa có thẻ nhớ nên camera chưa ghi.")},
      {Code::ApplyFailed, std::nullopt, notice("Camera không đổi được chế độ ghi. Thử lại sau.", true)},
      {Code::ApplyFailed, answered, notice("Camera không đổi được chế độ ghi. Thử lại sau.")},
      {Code::Internal, std::nullopt, notice("Chưa đổi được chế độ ghi. Thử lại sau.", true)},
      {Code::Internal, answered, notice("Chưa đổi được chế độ ghi. Thử lại sau.")},
      {Code::BadRequest, std::nullopt, notice("Chưa đổi được chế độ ghi. Thử lại sau.")},
      {Code::Unknown, std::nullopt, notice("Chưa đổi được chế độ ghi. Thử lại sau.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(halmo_proto::ws::word(c.code)) + (c.status ? " with a status" : ""));
    Card card = reading(working());
    run(card, {{SetSent{RecMode::All, "s", 0}}, {Fail{"s", c.code, c.status}, c.step}});
    EXPECT_EQ(card.status(), c.status ? *c.status : working());
    EXPECT_FALSE(ready(card).pending);
  }
}

// Whether or not a status came along, the card drops its status and keeps a firmware note. The
// view becomes a Reading with no retry, connected or not, and formatting is refused.
TEST(RecmodeCard, UnsupportedModeChangeForgetsTheStatusEvenWhenOneCame) {
  for (const std::optional<RecStatus>& carried : {std::optional<RecStatus>(), std::optional<RecStatus>(working())}) {
    Card card = reading(working());
    run(card, {{SetSent{RecMode::Off, "s", 0}}, {Fail{"s", Code::Unsupported, carried}, notice(kNeedsFirmware)}});
    EXPECT_EQ(card.status(), std::nullopt);
    EXPECT_EQ(card.note(), recmode::Note::Firmware);
    EXPECT_EQ(card.view(true), recmode::View(Reading{kNeedsFirmware, false}));
    EXPECT_EQ(card.view(false), recmode::View(Reading{kNeedsFirmware, false}));
    EXPECT_FALSE(card.can_format(true));
  }
}

// Only Busy and Timeout without a carried status leave the format unsure, which disables the
// button and blocks formatting. ApplyFailed, Internal and Unknown without a status ask for one but
// are not unsure.
TEST(RecmodeCard, RefusedFormat) {
  const RecStatus answered = working();
  struct Case {
    Code code;
    std::optional<RecStatus> status;
    Step step;
    bool unsure;
  };
  const Case cases[] = {
      {Code::NotOwner, std::nullopt, notice("Chỉ chủ camera được định dạng thẻ nhớ."), false},
      {Code::TooMany, std::nullopt, notice("Gửi quá nhanh. Chờ vài giây rồi thử lại."), false},
      {Code::Offline, std::nullopt, notice("Camera đang mất kết nối. Chưa định dạng thẻ nhớ."), false},
      {Code::Busy, std::nullopt, notice("Camera đang bận việc khác với thẻ nhớ. Chờ một lát rồi thử lại."), true},
      {Code::Busy, answered, notice("Camera đang bận việc khác với thẻ nhớ. Chờ một lát rồi thử lại."), false},
      {Code::Timeout, std::nullopt, notice(kFormatUnsure), true},
      {Code::Timeout, answered, notice(kFormatUnsure), false},
      {Code::NoCard, std::nullopt, notice("Camera không thấy thẻ nhớ. Chưa định dạng."), false},
      {Code::ApplyFailed, std::nullopt, notice("Không định dạng được thẻ nhớ. Thử lại hoặc thay thẻ khác.", true),
       false},
      {Code::ApplyFailed, answered, notice("Không định dạng được thẻ nhớ. Thử lại hoặc thay thẻ khác."), false},
      {Code::Internal, std::nullopt, notice("Chưa định dạng được thẻ nhớ. Thử lại sau.", true), false},
      {Code::Unknown, std::nullopt, notice("Chưa định dạng được thẻ nhớ. Thử lại sau.", true), false},
      {Code::Unknown, answered, notice("Chưa định dạng được thẻ nhớ. Thử lại sau."), false},
      {Code::BadRequest, std::nullopt, notice("Chưa định dạng được thẻ nhớ. Thử lại sau."), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(halmo_proto::ws::word(c.code)) + (c.status ? " with a status" : ""));
    Card card = reading(working());
    run(card, {{FormatSent{"f", 0}}, {Fail{"f", c.code, c.status}, c.step}});
    EXPECT_EQ(card.format_unsure(), c.unsure);
    EXPECT_EQ(ready(card).format, c.unsure ? FormatBtn::Disabled : FormatBtn::Enabled);
    EXPECT_EQ(card.can_format(true), !c.unsure);
  }
}

// The card keeps its status but clears its format flag, even when the carried status says the
// camera can format. That hides the button and makes format_block report Unsupported.
TEST(RecmodeCard, UnsupportedFormatHidesTheControl) {
  for (const std::optional<RecStatus>& carried : {std::optional<RecStatus>(), std::optional<RecStatus>(working())}) {
    Card card = reading(working());
    run(card, {
                  {FormatSent{"f", 0}},
                  {Fail{"f", Code::Unsupported, carried}, notice("Camera cần cập nhật firmware để định dạng thẻ nhớ.")},
              });
    ASSERT_TRUE(card.status());
    EXPECT_FALSE(card.status()->format);
    EXPECT_EQ(ready(card).format, FormatBtn::Hidden);
    EXPECT_EQ(card.format_block(true), Code::Unsupported);
  }
}

// With no status known, a failed read shows a Reading whose retry flag is true, except for the
// firmware case.
TEST(RecmodeCard, RefusedStatusRequest) {
  struct Case {
    Code code;
    recmode::View view;
  };
  const Case unknown_cases[] = {
      {Code::TooMany, Reading{"Hỏi quá nhanh. Chờ vài giây rồi thử lại.", true}},
      {Code::Offline, Reading{"Camera đang mất kết nối", true}},
      {Code::Internal, Reading{"Chưa đọc được chế độ ghi", true}},
      {Code::Unknown, Reading{"Chưa đọc được chế độ ghi", true}},
      {Code::Unsupported, Reading{kNeedsFirmware, false}},
  };
  for (const auto& c : unknown_cases) {
    SCOPED_TRACE(halmo_proto::ws::word(c.code));
    Card card;
    run(card, {{Asked{"q", 0}}, {Fail{"q", c.code}}});
    EXPECT_EQ(card.view(true), c.view);
  }
  // Offline camera: no retry offered, whatever the reason, but the firmware one.
  Card offline;
  run(offline, {{Asked{"q", 0}}, {Fail{"q", Code::TooMany}}});
  EXPECT_EQ(offline.view(false), recmode::View(Reading{"Camera đang mất kết nối", false}));

  // A status that came along is taken; a failure without one keeps the known status.
  Card card = reading(working());
  run(card, {{Asked{"q", 0}}, {Fail{"q", Code::Busy, working(RecMode::Off)}}});
  EXPECT_EQ(card.status(), working(RecMode::Off));
  run(card, {{Asked{"q2", 0}}, {Fail{"q2", Code::Internal}}});
  EXPECT_EQ(card.status(), working(RecMode::Off));
  EXPECT_EQ(card.note(), std::nullopt);
  // An Unsupported refusal switches to the firmware Reading, even though a status came along.
  run(card, {{Asked{"q3", 0}}, {Fail{"q3", Code::Unsupported, working()}}});
  EXPECT_EQ(card.view(true), recmode::View(Reading{kNeedsFirmware, false}));
}

// A mode change times out 65000 ms after it was sent: the tick at 66000 is 65000 ms after 1000.
// The time-out notice asks for a status, and a later answer with the same ref is dropped.
TEST(RecmodeCard, ModeChangeTimesOutAfter65Seconds) {
  Card card = reading(working());
  run(card, {
                {SetSent{RecMode::Off, "s", 1000}},
                {Tick{1000}},
                {Tick{65999}},  // 64999 ms
                {Tick{66000}, notice(kSetUnsure, true)},
                {Tick{66001}},
                {Ok{"s", working(RecMode::Off)}},  // too late: dropped
            });
  EXPECT_EQ(card.status(), working());
  EXPECT_FALSE(ready(card).pending);
  // A clock that went back counts as no time passed.
  Card back = reading(working());
  run(back, {
                {SetSent{RecMode::Off, "s", 100000}},
                {Tick{5}},
                {Tick{164999}},
                {Tick{165000}, notice(kSetUnsure, true)},
            });
}

// A format times out after 210000 ms and says so once. The card then stays unsure and polls for a
// status. Each status request waits 30000 ms. The next ask comes 30000 ms after the first tick
// that finds nothing in flight: 240001 + 30000 = 270001, and after the failure, 290000 + 30000 =
// 320000. Only an answered status clears the doubt and stops the polling.
TEST(RecmodeCard, FormatTimeOutThenPollsEvery30SecondsUntilAnAnswer) {
  Card card = reading(working());
  run(card, {
                {FormatSent{"f", 0}},
                {Tick{100000}},
                {Tick{209999}},
                {Tick{210000}, notice(kFormatUnsure, true)},  // once
                {Tick{210001}},
            });
  EXPECT_TRUE(card.format_unsure());
  EXPECT_EQ(ready(card).format, FormatBtn::Disabled);
  EXPECT_EQ(card.format_block(true), Code::Busy);
  run(card, {
                {Asked{"s1", 210001}},
                {Tick{230000}},
                {Tick{240000}},  // 29999 ms: still waiting
                {Tick{240001}},  // timed out: the next request comes 30 s after this
                {Tick{250000}},
                {Tick{270000}},
                {Tick{270001}, kAsk},  // 60000 ms after the first request
                {Tick{280000}},
                {Asked{"s2", 280000}},
                {Tick{285000}},
                {Fail{"s2", Code::Internal}},  // a failure does not settle it
                {Tick{290000}},
                {Tick{319999}},
                {Tick{320000}, kAsk},
                {Asked{"s3", 320000}},
                {Ok{"s3", working()}},
                {Tick{350000}},
                {Tick{400000}},
                {Tick{900000}},
            });
  EXPECT_FALSE(card.format_unsure());
  EXPECT_EQ(ready(card).format, FormatBtn::Enabled);
  EXPECT_TRUE(card.can_format(true));
}

// Losing the connection during a format leaves the card unsure. Polling holds off while the mode
// change is in flight and resumes 30000 ms after the first tick once it has settled: 50000 + 30000
// = 80000.
TEST(RecmodeCard, PollingWaitsForAModeChangeInFlight) {
  Card card = reading(working());
  run(card, {
                {FormatSent{"f", 0}},
                {Lost{}, notice("Mất kết nối tới máy chủ. Kiểm tra lại thẻ nhớ sau ít phút.", true)},
                {Tick{1000}},
                {SetSent{RecMode::Off, "s", 2000}},
                {Tick{40000}},
                {Ok{"s", working(RecMode::Off)}, notice("Đã tắt ghi")},
                {Tick{50000}},
                {Tick{79999}},
                {Tick{80000}, kAsk},
            });
}

// The formatted headline runs out 5000 ms after the first tick following the answer: 7000 + 5000 =
// 12000.
TEST(RecmodeCard, FormattedHeadlineStaysAtLeastFiveSeconds) {
  Card card = reading(working());
  run(card, {{FormatSent{"f", 0}}, {Ok{"f", working()}}});
  EXPECT_EQ(ready(card).headline, "Đã định dạng thẻ nhớ");
  run(card, {{Tick{7000}}, {Tick{11999}}});
  EXPECT_EQ(ready(card).headline, "Đã định dạng thẻ nhớ");
  run(card, {{Tick{12000}}});
  EXPECT_EQ(ready(card).headline, std::nullopt);

  // A mode change ends it at once.
  Card changed = reading(working());
  run(changed, {
                   {FormatSent{"f", 0}},
                   {Ok{"f", working()}},
                   {Tick{10}},
                   {SetSent{RecMode::All, "s", 20}},
                   {Ok{"s", working(RecMode::All)}, notice("Đã đổi: ghi liên tục và sự kiện")},
               });
  EXPECT_EQ(ready(changed).headline, std::nullopt);
}

// Each Lost reports one request that was in flight, the mode change before the format. The third
// Lost has nothing left to report. Answers arriving afterwards are dropped, the format stays
// unsure and the earlier status stays.
TEST(RecmodeCard, LostConnection) {
  Card changing = reading(working());
  run(changing, {
                    {Asked{"q", 0}},
                    {SetSent{RecMode::Off, "s", 0}},
                    {FormatSent{"f", 0}},
                    {Lost{}, notice("Mất kết nối tới máy chủ. Chưa rõ đã đổi chế độ ghi chưa.", true)},
                    {Lost{}, notice("Mất kết nối tới máy chủ. Kiểm tra lại thẻ nhớ sau ít phút.", true)},
                    {Lost{}},
                    {Ok{"s", working(RecMode::Off)}},
                    {Ok{"f", working()}},
                });
  EXPECT_TRUE(changing.format_unsure());
  EXPECT_EQ(changing.status(), working());

  Card unknown;
  // With no status yet, a lost read shows the lost-connection Reading with a retry, and the late
  // answer is dropped.
  run(unknown, {{Asked{"q", 0}}, {Lost{}}, {Ok{"q", working()}}});
  EXPECT_EQ(unknown.view(true), recmode::View(Reading{"Mất kết nối tới máy chủ", true}));
}

TEST(RecmodeCard, RequestsThatCouldNotBeSent) {
  // asked(nullopt) marks the status request as unsent and shows the lost-connection Reading. A
  // request that is sent clears that mark.
  Card card;
  card.asked(std::nullopt, 0);
  EXPECT_TRUE(card.ask_unsent());
  EXPECT_EQ(card.view(true), recmode::View(Reading{"Mất kết nối tới máy chủ", true}));
  card.asked("q", 10);
  EXPECT_FALSE(card.ask_unsent());
  EXPECT_EQ(card.view(true), recmode::View(Reading{"Đang đọc chế độ ghi", false}));
  // An unsent mode change or format is reported at once and leaves nothing pending, so a far-later
  // tick raises no time-out.
  run(card, {
                {Ok{"q", working()}},
                {SetSent{RecMode::Off, std::nullopt, 20}, notice("Mất kết nối tới máy chủ. Chưa đổi chế độ ghi.")},
                {FormatSent{std::nullopt, 20}, notice("Mất kết nối tới máy chủ. Chưa định dạng thẻ nhớ.")},
                {Tick{999999}},
            });
  EXPECT_FALSE(ready(card).pending);
  EXPECT_TRUE(card.can_format(true));
  // With a known status, an unsent request leaves the card as it was.
  card.asked(std::nullopt, 30);
  EXPECT_EQ(card.note(), std::nullopt);
  EXPECT_EQ(ready(card).headline, std::nullopt);
}

TEST(RecmodeCard, ReadyView) {
  // Ready fields, in order: status lines, headline, a flag set when offline or busy, pending,
  // format button, selected mode. Offline hides the format button. While a change is pending,
  // selected shows the requested mode and the button is disabled.
  const std::vector<std::string> lines = recmode::status_lines(working());
  {
    Card card = reading(working());
    EXPECT_EQ(card.view(true),
              recmode::View(Ready{lines, std::nullopt, false, false, FormatBtn::Enabled, RecMode::Events}));
    EXPECT_EQ(card.view(false),
              recmode::View(Ready{lines, "Camera đang mất kết nối", true, false, FormatBtn::Hidden, RecMode::Events}));
    run(card, {{SetSent{RecMode::Off, "s", 0}}});
    EXPECT_EQ(card.view(true),
              recmode::View(Ready{lines, "Đang đổi chế độ ghi", true, true, FormatBtn::Disabled, RecMode::Off}));
    EXPECT_EQ(card.view(false),
              recmode::View(Ready{lines, "Đang đổi chế độ ghi", true, true, FormatBtn::Hidden, RecMode::Off}));
    run(card, {{FormatSent{"f", 0}}});
    EXPECT_EQ(card.view(true),
              recmode::View(Ready{lines, "Đang định dạng thẻ nhớ…", true, true, FormatBtn::Disabled, RecMode::Off}));
  }
  {
    Card card = reading(working());
    run(card, {{FormatSent{"f", 0}}});
    // A format in flight does not move the selected mode away from the reported one.
    EXPECT_EQ(ready(card).selected, RecMode::Events);
  }
  {
    // A mode the app does not know gets its own headline and no selected mode.
    const RecStatus odd = working(RecMode::Unknown);
    Card card = reading(odd);
    EXPECT_EQ(card.view(true),
              recmode::View(Ready{recmode::status_lines(odd), "Camera đang ở chế độ ghi mà bản app này chưa biết.",
                                  false, false, FormatBtn::Enabled, std::nullopt}));
  }
  {
    // The button is hidden when the camera cannot format or the card is missing or unknown. A
    // damaged read-only card still offers it.
    RecStatus cannot = working();
    cannot.format = false;
    EXPECT_EQ(ready(reading(cannot)).format, FormatBtn::Hidden);
    EXPECT_EQ(ready(reading(with_card(RecCard::Ro))).format, FormatBtn::Enabled);
    EXPECT_EQ(ready(reading(with_card(RecCard::None))).format, FormatBtn::Hidden);
    EXPECT_EQ(ready(reading(with_card(RecCard::Unknown))).format, FormatBtn::Hidden);
  }
}

// The Case copies the Card, so `changing` is set up before the table. The offline check comes
// before the unknown-status check, and can_format is always the opposite of having a block reason.
TEST(RecmodeCard, WhyFormattingIsBlocked) {
  RecStatus cannot = working();
  cannot.format = false;
  Card changing = reading(working());
  changing.set_sent(RecMode::Off, "s", 0);
  struct Case {
    const char* what;
    Card card;
    bool connected;
    std::optional<Code> block;
  };
  const Case cases[] = {
      {"working card", reading(working()), true, std::nullopt},
      {"damaged card", reading(with_card(RecCard::Ro)), true, std::nullopt},
      {"camera offline", reading(working()), false, Code::Offline},
      {"status unknown, offline", Card{}, false, Code::Offline},
      {"status unknown", Card{}, true, Code::Unknown},
      {"no card", reading(with_card(RecCard::None)), true, Code::NoCard},
      {"unknown card", reading(with_card(RecCard::Unknown)), true, Code::NoCard},
      {"mode change in flight", changing, true, Code::Busy},
      {"camera cannot format", reading(cannot), true, Code::Unsupported},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.card.format_block(c.connected), c.block) << c.what;
    EXPECT_EQ(c.card.can_format(c.connected), !c.block) << c.what;
  }
}

// ---- Texts ----

TEST(RecmodeText, SizeLabel) {
  struct Case {
    std::uint64_t mb;
    const char* text;
  };
  const Case cases[] = {
      {0, "0 MB"},      {1023, "1023 MB"}, {1024, "1 GB"},     {1536, "1,5 GB"},
      {1075, "1 GB"},   {1076, "1,1 GB"},  {1280, "1,3 GB"},  // 12.5 tenths: half away from zero
      {10240, "10 GB"}, {1048576, "1024 GB"},
  };
  for (const auto& c : cases) EXPECT_EQ(recmode::size_label(c.mb), c.text) << c.mb;
}

TEST(RecmodeText, Capacity) {
  auto card = [](std::uint64_t free_mb, std::uint64_t total_mb, RecCard kind = RecCard::Ok) {
    RecStatus s = working();
    s.card = kind;
    s.free_mb = free_mb;
    s.total_mb = total_mb;
    return s;
  };
  struct Case {
    RecStatus status;
    std::optional<recmode::Capacity> capacity;
  };
  const Case cases[] = {
      {card(2000, 1000), recmode::Capacity{"Đã dùng 0 MB / 1000 MB", false, 0}},  // more free than total
      {card(99, 1000), recmode::Capacity{"Đã dùng 901 MB / 1000 MB", true, 90}},
      {card(100, 1000), recmode::Capacity{"Đã dùng 900 MB / 1000 MB", false, 90}},
      {card(0, 1000), recmode::Capacity{"Đã dùng 1000 MB / 1000 MB", true, 100}},
      {card(199, 200), recmode::Capacity{"Đã dùng 1 MB / 200 MB", false, 1}},  // 0.5 % rounds up
      {card(2, 3), recmode::Capacity{"Đã dùng 1 MB / 3 MB", false, 33}},
      {card(10240, 30720), recmode::Capacity{"Đã dùng 20 GB / 30 GB", false, 67}},
      {card(0, 0), std::nullopt},
      {card(10, 1000, RecCard::Ro), std::nullopt},
      {card(10, 1000, RecCard::None), std::nullopt},
      {card(10, 1000, RecCard::Unknown), std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(recmode::capacity(c.status), c.capacity) << c.status.free_mb << " / " << c.status.total_mb;

  // Sizes near the 64-bit limit neither wrap nor lose the share.
  const auto full = recmode::capacity(card(0, kU64Max));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->percent, 100);
  EXPECT_TRUE(full->warn);
  const auto half = recmode::capacity(card(kU64Max / 2, kU64Max));
  ASSERT_TRUE(half);
  EXPECT_EQ(half->percent, 50);
  EXPECT_FALSE(half->warn);
}

// A working card of nonzero size leaves the card line out, because the capacity bar stands for it.
// The events line is omitted for a damaged card holding no events, and a missing card shows a
// single line.
TEST(RecmodeText, CardAndStatusLines) {
  RecStatus empty_ok = working();
  empty_ok.free_mb = 0;
  empty_ok.total_mb = 0;
  RecStatus idle = working(RecMode::All);
  idle.recording = false;
  idle.events = 0;
  RecStatus full_ro = with_card(RecCard::Ro);
  full_ro.events = 0;
  const char* const ro = "Thẻ nhớ bị lỗi, chỉ đọc được. Tháo ra kiểm tra hoặc thay thẻ.";
  struct Case {
    const char* what;
    RecStatus status;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a size of 0 shows the card line", empty_ok,
       {"Thẻ nhớ: còn 0 MB / 0 MB", "Đang giữ 12 sự kiện", "Ghi khi có sự kiện"}},
      {"a capacity bar stands for the card line", working(RecMode::All), {"Đang giữ 12 sự kiện", "Đang ghi"}},
      {"recording in an unknown mode", working(RecMode::Unknown), {"Đang giữ 12 sự kiện", "Đang ghi"}},
      {"not recording", idle, {"Chưa giữ sự kiện nào", "Không ghi"}},
      {"damaged card with events", with_card(RecCard::Ro), {ro, "Đang giữ 12 sự kiện"}},
      {"damaged card without", full_ro, {ro}},
      {"unknown card", with_card(RecCard::Unknown), {"Chưa rõ trạng thái thẻ nhớ", "Đang giữ 12 sự kiện"}},
      {"no card", with_card(RecCard::None), {"Chưa có thẻ nhớ"}},
  };
  for (const auto& c : cases) EXPECT_EQ(recmode::status_lines(c.status), c.lines) << c.what;

  RecStatus roomy = working();
  roomy.free_mb = 5000;
  roomy.total_mb = 1000;
  // Free space above the total is held to the total.
  EXPECT_EQ(recmode::card_line(roomy), "Thẻ nhớ: còn 1000 MB / 1000 MB");
  EXPECT_EQ(recmode::card_line(working()), "Thẻ nhớ: còn 10 GB / 30 GB");
  EXPECT_EQ(recmode::events_line(1), "Đang giữ 1 sự kiện");
  EXPECT_EQ(recmode::events_line(0), "Chưa giữ sự kiện nào");
}

// The oldest footage date is shown in local time, with the offset held to ±1440 minutes, so 5000
// gives the next day. There is no line when the card is missing or the oldest time is unset.
TEST(RecmodeText, OldestFootageAndFormatWarning) {
  RecStatus s = working();
  s.oldest = 1772668800;  // 2026-03-05 00:00 UTC
  struct Case {
    RecCard card;
    std::int32_t tz;
    std::optional<std::string> line;
  };
  const Case cases[] = {
      {RecCard::Ok, 420, "Giữ được hình từ ngày 05/03/2026"},
      {RecCard::Ok, -60, "Giữ được hình từ ngày 04/03/2026"},
      {RecCard::Ok, 5000, "Giữ được hình từ ngày 06/03/2026"},  // held to a day
      {RecCard::Ro, 0, "Giữ được hình từ ngày 05/03/2026"},
      {RecCard::Unknown, 0, "Giữ được hình từ ngày 05/03/2026"},
      {RecCard::None, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    s.card = c.card;
    EXPECT_EQ(recmode::oldest_line(s, c.tz), c.line) << c.tz;
  }
  s.card = RecCard::Ok;
  s.oldest.reset();
  EXPECT_EQ(recmode::oldest_line(s, 0), std::nullopt);

  // The event count is mentioned only when it is nonzero.
  EXPECT_EQ(recmode::format_confirm_text(0), "Toàn bộ hình ghi trên thẻ sẽ bị xoá, không lấy lại được.");
  EXPECT_EQ(recmode::format_confirm_text(7), "Toàn bộ 7 sự kiện và hình ghi trên thẻ sẽ bị xoá, không lấy lại được.");
}

}  // namespace
