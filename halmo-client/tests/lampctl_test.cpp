/*
 * Exercises the lamp pane helpers around a LampSeen snapshot stamped with seen_ms. The snapshot is
 * projected to a later clock time to decide whether the lamp is on, how many seconds its timer has
 * left, whether the timer has run out, and whether the snapshot is stale. Those answers feed the
 * sub label, the button's aria label and the pane text. The file also covers the requests built
 * for a toggle or a brightness level, and the duration wording. Lamp error sentences reuse
 * camcfg's wording for the offline and updating cases.
 */
#include "halmo_client/lampctl.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "halmo_client/camcfg.hpp"

namespace {

namespace lampctl = halmo_client::lampctl;
using halmo_proto::lamp::LampMode;
using halmo_proto::lamp::LampReq;
using lampctl::LampSeen;

// 10:00:00.000 on some day.
constexpr std::uint64_t kSeen = 1'700'000'000'000ULL - 1'700'000'000'000ULL % 86'400'000ULL + 36'000'000ULL;

// Every snapshot is stamped at kSeen. left is the timer's remaining seconds at that instant, and
// nullopt means no timer is running.
LampSeen seen(bool on, std::optional<std::uint32_t> left, bool blink = false) {
  LampSeen s;
  s.on = on;
  s.left = left;
  s.blink = blink;
  s.seen_ms = kSeen;
  return s;
}

TEST(LampPane, StateAtALaterInstant) {
  struct Case {
    const char* what;
    LampSeen seen;
    std::uint64_t now;
    bool on;
    std::optional<std::uint32_t> left;
    bool expired;
    bool stale;
    const char* sub;
  };
  // The time left rounds up to whole seconds. A 300-second timer read 29 999 ms later has 271
  // left, and at 299 999 ms it has 1 left. At exactly 300 000 ms it reads off, with 0 left and
  // expired. A snapshot is stale from 30 000 ms after seen_ms, and an expired timer counts as
  // stale. A clock earlier than seen_ms leaves the values as reported and not stale. A report of
  // off drops the timer to nullopt. UINT64_MAX as now must not overflow the end-of-timer sum.
  const Case cases[] = {
      {"timer, 1 ms before its end", seen(true, 300), kSeen + 299'999, true, 1, false, true, "còn 1 giây"},
      {"timer at its end", seen(true, 300), kSeen + 300'000, false, 0, true, true, "đang tắt"},
      {"timer long past", seen(true, 300), kSeen + 9'000'000, false, 0, true, true, "đang tắt"},
      {"timer, fresh", seen(true, 300), kSeen + 29'999, true, 271, false, false, "còn 5 phút"},
      {"no timer, 29.999 s", seen(true, std::nullopt), kSeen + 29'999, true, std::nullopt, false, false, "đang sáng"},
      {"no timer, 30 s", seen(true, std::nullopt), kSeen + 30'000, true, std::nullopt, false, true, "đang sáng"},
      {"clock behind the state", seen(true, 2), kSeen - 5'000'000, true, 2, false, false, "còn 2 giây"},
      {"reported off", seen(false, 300), kSeen + 1000, false, std::nullopt, false, false, "đang tắt"},
      {"reported on with 0 left", seen(true, 0), kSeen, false, 0, true, true, "đang tắt"},
      {"blinking with a timer", seen(true, 61, true), kSeen, true, 61, false, false, "đang chớp · còn 2 phút"},
      {"blinking without a timer", seen(true, std::nullopt, true), kSeen, true, std::nullopt, false, false, "đang chớp"},
      {"far future", seen(true, 4294967295u), UINT64_MAX, false, 0, true, true, "đang tắt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.seen.on_at(c.now), c.on) << c.what;
    EXPECT_EQ(c.seen.left_at(c.now), c.left) << c.what;
    EXPECT_EQ(c.seen.expired(c.now), c.expired) << c.what;
    EXPECT_EQ(c.seen.stale(c.now), c.stale) << c.what;
    EXPECT_EQ(lampctl::sub_label(c.seen, c.now), c.sub) << c.what;
    EXPECT_EQ(c.seen.blinking(c.now), c.on && c.seen.blink) << c.what;
    EXPECT_EQ(c.seen.mode(c.now), c.on && c.seen.blink ? LampMode::Blink : LampMode::Steady) << c.what;
    // The button switches on whatever is not on now, an expired timer included.
    EXPECT_EQ(lampctl::req_toggle(c.seen, c.now), (LampReq{!c.on, std::nullopt, std::nullopt, std::nullopt})) << c.what;
  }
  // With no snapshot at all, the toggle asks to switch on and the sub label is empty.
  EXPECT_EQ(lampctl::req_toggle(std::nullopt, kSeen), (LampReq{true, std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(lampctl::sub_label(std::nullopt, kSeen), "");
}

TEST(LampPane, Requests) {
  struct Case {
    std::uint8_t level;
    std::uint8_t sent;
  };
  // Levels 0, 5 and 14 are all sent as 10, 15 goes up to 20, and 255 is held at 100. Every level
  // request also switches the lamp on and leaves the other three fields empty.
  const Case cases[] = {{0, 10}, {5, 10}, {14, 10}, {15, 20}, {100, 100}, {255, 100}};
  for (const auto& c : cases)
    EXPECT_EQ(lampctl::req_level(c.level), (LampReq{true, c.sent, std::nullopt, std::nullopt})) << int(c.level);
}

TEST(LampPane, DurationTexts) {
  struct Case {
    std::uint32_t seconds;
    const char* left;
    const char* label;
  };
  // left_text rounds up to whole minutes once the count reaches 60, so 61 gives 2 minutes; the
  // largest u32 gives 71582789 minutes without wrapping. duration_label keeps seconds unless the
  // count is an exact multiple of 60, so 61 and 90 stay in seconds while 0 shows as "0 giây".
  const Case cases[] = {
      {0, "còn 0 giây", "0 giây"},       {30, "còn 30 giây", "30 giây"},   {59, "còn 59 giây", "59 giây"},
      {60, "còn 1 phút", "1 phút"},       {61, "còn 2 phút", "61 giây"},    {90, "còn 2 phút", "90 giây"},
      {120, "còn 2 phút", "2 phút"},      {3600, "còn 60 phút", "60 phút"},
      {4294967295u, "còn 71582789 phút", "4294967295 giây"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lampctl::left_text(c.seconds), c.left) << c.seconds;
    EXPECT_EQ(lampctl::duration_label(c.seconds), c.label) << c.seconds;
  }
}

TEST(LampPane, ButtonAndPaneTexts) {
  struct Case {
    std::optional<LampSeen> seen;
    std::uint64_t now;
    const char* aria;
    const char* pane;
  };
  const char* off = "Đang tắt. Camera vẫn tự bật đèn theo cài đặt Hình ban đêm.";
  // The pane text puts the brightness passed in, 60 here, as a percentage only while the lamp is
  // on. A 300-second timer read 241 000 ms later has 59 s left, so both texts switch from minutes
  // to seconds. No snapshot, a lamp reported off and an expired timer all give the same off text.
  const Case cases[] = {
      {std::nullopt, kSeen, "Đèn trắng", off},
      {seen(false, std::nullopt), kSeen, "Đèn trắng, đang tắt", off},
      {seen(true, 300, true), kSeen, "Đèn trắng, đang chớp, còn 5 phút", "Đang chớp 60%, còn 5 phút"},
      {seen(true, 300), kSeen + 241'000, "Đèn trắng, còn 59 giây", "Đang sáng 60%, còn 59 giây"},
      {seen(true, 300), kSeen + 300'000, "Đèn trắng, đang tắt", off},
      {seen(true, std::nullopt), kSeen, "Đèn trắng, đang sáng", "Đang sáng 60%"},
      {seen(true, std::nullopt, true), kSeen, "Đèn trắng, đang chớp", "Đang chớp 60%"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lampctl::aria_label(c.seen, c.now), c.aria) << c.aria;
    EXPECT_EQ(lampctl::pane_sub(c.seen, 60, c.now), c.pane) << c.aria;
  }
}

TEST(LampPane, ErrorTexts) {
  struct Case {
    const char* code;
    const char* message;
    std::string expected;
  };
  // The offline and updating sentences come from camcfg::error_text, so these cases follow that
  // shared wording. khong_ho_tro under device_refused reads the same as unsupported. Other
  // refusals, an empty message and bad_request get the generic lamp failure sentence.
  const std::string shared_offline = halmo_client::camcfg::error_text(409, "offline", "", std::nullopt);
  const std::string shared_updating = halmo_client::camcfg::error_text(409, "device_refused", "dang_cap_nhat", std::nullopt);
  const Case cases[] = {
      {"bad_request", "x", "Camera chưa đổi được đèn. Thử lại."},
      {"unsupported", "", "Camera này chưa làm được việc đó với đèn."},
      {"device_refused", "khong_ho_tro", "Camera này chưa làm được việc đó với đèn."},
      {"device_refused", "dang_cap_nhat", shared_updating},
      {"device_refused", "bat_khong_duoc", "Camera chưa đổi được đèn. Thử lại."},
      {"device_refused", "", "Camera chưa đổi được đèn. Thử lại."},
      {"offline", "", shared_offline},
  };
  for (const auto& c : cases) EXPECT_EQ(lampctl::error_text(409, c.code, c.message, std::nullopt), c.expected) << c.code;
  EXPECT_EQ(shared_offline, "Camera mất kết nối.");
  EXPECT_EQ(lampctl::error_text(429, "rate_limited", "", 7), "Vừa gửi lệnh rồi. Thử lại sau 7 giây.");
}

}  // namespace
