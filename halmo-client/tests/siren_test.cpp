/*
 * Tests the siren pane helpers. new_alarm picks default alarm fields from a SirenState's sound
 * list. toggle_day and days_text work on strings of day digits, where 1 is Monday (T2) and 7 is
 * Sunday (CN). Further helpers build the alarm and row summary lines, the active-window and
 * duration texts, and error sentences. with_sounds and alarm build inputs where only the fields
 * under test vary.
 */
#include "halmo_client/siren.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

namespace siren = halmo_client::siren;
using halmo_proto::siren::Alarm;
using halmo_proto::siren::Sound;
using halmo_proto::siren::SirenState;

// Every other field stays default, so bat is false and there are no alarms. The first row_value
// check relies on this.
SirenState with_sounds(std::vector<Sound> sounds) {
  SirenState s;
  s.ds_tieng = std::move(sounds);
  return s;
}

// The id and time are fixed; only on/off, days and sound vary between calls.
Alarm alarm(bool on, std::string days = "12345", std::string sound = "coi") {
  Alarm a;
  a.id = 1;
  a.bat = on;
  a.gio = "05:00";
  a.ngay = std::move(days);
  a.tieng = std::move(sound);
  return a;
}

// "nhac" is chosen when it is listed by exact id. Otherwise the first listed sound is taken, and
// an empty list falls back to "nhac", as "nhac2" and "coi" show. The remaining fields are the same
// fixed defaults in every case.
TEST(SirenPane, NewAlarmDefaults) {
  struct Case {
    std::vector<Sound> sounds;
    const char* sound;
  };
  const Case cases[] = {
      {{{"coi", "Còi", 3}, {"nhac", "", 5}}, "nhac"},
      {{{"coi", "Còi", 3}, {"chuong", "", 5}}, "coi"},
      {{}, "nhac"},
      {{{"nhac2", "", 3}}, "nhac2"},
  };
  for (const auto& c : cases) {
    const Alarm a = siren::new_alarm(with_sounds(c.sounds));
    EXPECT_EQ(a.tieng, c.sound);
    EXPECT_EQ(a.id, 0);
    EXPECT_TRUE(a.bat);
    EXPECT_EQ(a.gio, "06:30");
    EXPECT_EQ(a.ngay, "12345");
    EXPECT_EQ(a.giay, 30);
    EXPECT_EQ(a.am_luong, 80);
  }
}

// A day already present is removed in every copy, and "7711" toggling 7 also collapses to a single
// "1". An absent day is added. The result is sorted ascending with non-digit characters dropped,
// so "5a3" plus 1 gives "135". An out-of-range day (0 or 9) changes nothing but still sorts the
// string.
TEST(SirenPane, ToggleDay) {
  struct Case {
    const char* days;
    std::uint8_t day;
    const char* expected;
  };
  const Case cases[] = {
      {"135", 3, "15"}, {"", 7, "7"}, {"7711", 7, "1"}, {"1234567", 1, "234567"},
      {"5a3", 1, "135"}, {"53", 9, "35"}, {"53", 0, "35"},
  };
  for (const auto& c : cases) EXPECT_EQ(siren::toggle_day(c.days, c.day), c.expected) << c.days << " " << int(c.day);
}

// Digits outside 1–7 are ignored, and order and duplicates do not matter. 6 and 7 give the weekend
// wording, 1 to 5 the weekday range, and all seven the whole week. Other sets become a comma list
// with Sunday last.
TEST(SirenPane, DaysText) {
  struct Case {
    const char* days;
    const char* expected;
  };
  const Case cases[] = {
      {"", "Không ngày nào"}, {"89", "Không ngày nào"}, {"76", "Cuối tuần"}, {"54321", "Thứ 2–6"},
      {"12345", "Thứ 2–6"}, {"7654321", "Cả tuần"}, {"153", "T2, T4, T6"}, {"7", "CN"}, {"671", "T2, T7, CN"},
      {"1122", "T2, T3"},
  };
  for (const auto& c : cases) EXPECT_EQ(siren::days_text(c.days), c.expected) << c.days;
}

// alarm_sub joins the days text with the sound's label. It falls back to the sound id when the
// label is empty or the id is not in the list. row_value counts only enabled alarms, omits the
// count at zero, and its leading part depends on bat alone.
TEST(SirenPane, RowsAndAlarmLines) {
  SirenState s = with_sounds({{"coi", "Còi hú", 3}, {"nhac", "", 5}});
  EXPECT_EQ(siren::alarm_sub(s, alarm(true, "67", "coi")), "Cuối tuần · Còi hú");
  EXPECT_EQ(siren::alarm_sub(s, alarm(true, "1", "nhac")), "T2 · nhac");
  EXPECT_EQ(siren::alarm_sub(s, alarm(true, "1", "mat")), "T2 · mat");

  EXPECT_EQ(siren::row_value(s), "Tắt");
  s.bao_thuc = std::vector<Alarm>{alarm(true), alarm(false), alarm(true)};
  EXPECT_EQ(siren::row_value(s), "Tắt · 2 báo thức");
  s.bat = true;
  EXPECT_EQ(siren::row_value(s), "Tự kêu khi thấy người · 2 báo thức");
  s.bao_thuc = std::vector<Alarm>{alarm(false)};
  EXPECT_EQ(siren::row_value(s), "Tự kêu khi thấy người");
  s.bat = false;
  EXPECT_EQ(siren::row_value(s), "Tắt");
}

// An empty window means sounding all day. An end earlier than the start gets the next-day suffix,
// but an equal end does not. The string is split at the first '-' with no check on the parts, so
// "-" gives " – ". window_parts returns nullopt when there is no '-'.
TEST(SirenPane, Windows) {
  struct Case {
    const char* window;
    const char* expected;
  };
  const Case cases[] = {
      {"", "Đang kêu cả ngày"},
      {"22:00-05:00", "22:00 – 05:00 hôm sau"},
      {"08:00-17:30", "08:00 – 17:30"},
      {"06:00-06:00", "06:00 – 06:00"},
      {"-", " – "},
  };
  for (const auto& c : cases) EXPECT_EQ(siren::window_text(c.window), c.expected) << c.window;
  EXPECT_EQ(siren::window_parts("08:00-17:30"), (std::pair<std::string, std::string>{"08:00", "17:30"}));
  EXPECT_EQ(siren::window_parts("a-b-c"), (std::pair<std::string, std::string>{"a", "b-c"}));
  EXPECT_EQ(siren::window_parts("0800"), std::nullopt);
}

// The seconds part is dropped when it is zero, but 0 itself prints as seconds. For the largest
// uint32 value, 4294967295 = 71582788 × 60 + 15, which gives minutes plus 15 seconds. rest_text
// uses the no-rest wording only for 0.
TEST(SirenPane, Durations) {
  EXPECT_EQ(siren::secs_text(0), "0 giây");
  EXPECT_EQ(siren::secs_text(59), "59 giây");
  EXPECT_EQ(siren::secs_text(90), "1 phút 30 giây");
  EXPECT_EQ(siren::secs_text(120), "2 phút");
  EXPECT_EQ(siren::secs_text(4294967295u), "71582788 phút 15 giây");
  EXPECT_EQ(siren::rest_text(0), "Không nghỉ");
  EXPECT_EQ(siren::rest_text(45), "45 giây");
}

// For device_refused, the message is trimmed and compared exactly with gia_tri_sai, so "
// gia_tri_sai " matches but gia_tri_sai_2 does not. Status 0 with code network means the server
// could not be reached. Other unknown codes get the generic retry sentence.
TEST(SirenPane, ErrorTexts) {
  struct Case {
    std::uint16_t status;
    const char* code;
    const char* message;
    const char* expected;
  };
  const Case cases[] = {
      {409, "offline", "", "Camera đang mất kết nối."},
      {400, "unsupported", "", "Camera này chưa có loa cảnh báo."},
      {400, "gia_tri_sai", "", "Cài đặt không hợp lệ."},
      {409, "device_busy", "", "Camera đang cập nhật firmware, thử lại sau."},
      {504, "device_timeout", "", "Camera không trả lời, thử lại sau."},
      {409, "device_refused", " gia_tri_sai ", "Camera không nhận cài đặt này."},
      {409, "device_refused", "gia_tri_sai_2", "Camera không mở được loa."},
      {409, "device_refused", "", "Camera không mở được loa."},
      {500, "other", "", "Không đổi được cài đặt loa, thử lại sau."},
      {0, "network", "", "Không kết nối được máy chủ."},
  };
  for (const auto& c : cases) EXPECT_EQ(siren::error_text(c.status, c.code, c.message), c.expected) << c.code;
}

}  // namespace
