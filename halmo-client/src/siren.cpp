/*
 * Supplies defaults and Vietnamese labels for a camera's siren and its alarms. Alarm days are
 * stored as a string of digits 1 to 7, with 1 as Monday ("T2") and 7 as Sunday ("CN"). day_set
 * turns that string into a bitset in which bit d-1 stands for digit d. Other text covers the siren
 * row summary, the active time window, durations and server error messages.
 */
#include "halmo_client/siren.hpp"

#include <algorithm>
#include <array>
#include <bitset>

#include "halmo_client/fmt.hpp"
#include "halmo_proto/text.hpp"

namespace halmo_client::siren {

namespace {

constexpr std::string_view kDefaultSound = "nhac";
// Index 0 belongs to digit 1.
constexpr std::array<std::string_view, kDaysPerWeek> kDayNames = {"T2", "T3", "T4", "T5", "T6", "T7", "CN"};

// Bit d-1 is set for each weekday digit d found in the text.
std::bitset<kDaysPerWeek> day_set(std::string_view days) {
  std::bitset<kDaysPerWeek> set;
  for (const char c : days)
    if (c >= '1' && c <= '7') set.set(static_cast<std::size_t>(c - '1'));
  return set;
}

std::string n(std::uint64_t v) { return std::to_string(v); }

}  // namespace

Alarm new_alarm(const SirenState& state) {
  const auto& sounds = state.ds_tieng;
  const bool has_default =
      std::any_of(sounds.begin(), sounds.end(), [](const auto& s) { return s.ten == kDefaultSound; });
  Alarm alarm;
  alarm.id = 0;
  alarm.bat = true;
  alarm.gio = "06:30";
  alarm.ngay = "12345";
  // Uses the default sound when no sounds are listed or when the default is among them; otherwise
  // uses the first listed sound.
  alarm.tieng = sounds.empty() || has_default ? std::string(kDefaultSound) : sounds.front().ten;
  alarm.giay = 30;
  alarm.am_luong = 80;
  return alarm;
}

std::string toggle_day(std::string_view days, std::uint8_t day) {
  auto set = day_set(days);
  // Out-of-range days leave the set unchanged.
  if (day >= 1 && day <= kDaysPerWeek) set.flip(day - 1u);
  std::string out;
  // Output is always sorted digits with repeats and other characters dropped: "531" with day 2
  // gives "1235".
  for (std::size_t d = 0; d < kDaysPerWeek; ++d)
    if (set.test(d)) out.push_back(static_cast<char>('1' + d));
  return out;
}

std::string days_text(std::string_view days) {
  const auto set = day_set(days);
  if (set.none()) return "Không ngày nào";
  // Bitset strings put the highest bit first, so "1100000" is digits 6 and 7 (Saturday and Sunday)
  // and "0011111" is digits 1 to 5.
  if (set == std::bitset<kDaysPerWeek>("1100000")) return "Cuối tuần";
  if (set == std::bitset<kDaysPerWeek>("0011111")) return "Thứ 2–6";
  if (set.all()) return "Cả tuần";
  std::string out;
  for (std::size_t d = 0; d < kDaysPerWeek; ++d) {
    if (!set.test(d)) continue;
    if (!out.empty()) out += ", ";
    out += kDayNames[d];
  }
  return out;
}

std::string alarm_sub(const SirenState& state, const Alarm& alarm) {
  return days_text(alarm.ngay) + " · " + state.sound_label(alarm.tieng);
}

std::string row_value(const SirenState& state) {
  std::string base = state.bat.value_or(false) ? "Tự kêu khi thấy người" : "Tắt";
  if (!state.bao_thuc) return base;
  // Only enabled alarms are counted; with none enabled, the plain siren state is shown.
  const auto on = std::count_if(state.bao_thuc->begin(), state.bao_thuc->end(), [](const Alarm& a) { return a.bat; });
  if (on == 0) return base;
  return base + " · " + n(static_cast<std::uint64_t>(on)) + " báo thức";
}

std::optional<std::pair<std::string, std::string>> window_parts(std::string_view window) {
  // Splits at the first '-'; a window without one means the siren sounds all day.
  const auto dash = window.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  return std::pair{std::string(window.substr(0, dash)), std::string(window.substr(dash + 1))};
}

std::string window_text(std::string_view window) {
  const auto parts = window_parts(window);
  if (!parts) return "Đang kêu cả ngày";
  const auto& [start, end] = *parts;
  // Times are compared as strings, which works for zero-padded HH:MM: "22:00-06:00" gets the
  // next-day suffix.
  return start + " – " + end + (end < start ? " hôm sau" : "");
}

std::string secs_text(std::uint32_t seconds) { return fmt::minutes_seconds(seconds); }

std::string rest_text(std::uint32_t seconds) { return seconds == 0 ? "Không nghỉ" : secs_text(seconds); }

std::string error_text(std::uint16_t status, std::string_view code, std::string_view message) {
  struct Row {
    std::string_view code;
    std::string_view text;
  };
  static constexpr std::array<Row, 5> kCodes = {{
      {"offline", "Camera đang mất kết nối."},
      {"unsupported", "Camera này chưa có loa cảnh báo."},
      {"gia_tri_sai", "Cài đặt không hợp lệ."},
      {"device_busy", "Camera đang cập nhật firmware, thử lại sau."},
      {"device_timeout", "Camera không trả lời, thử lại sau."},
  }};
  for (const auto& row : kCodes)
    if (row.code == code) return std::string(row.text);
  // For a refused request, the trimmed server message tells a rejected setting apart from other
  // refusals.
  if (code == "device_refused")
    return halmo_proto::text::trim(message) == "gia_tri_sai" ? "Camera không nhận cài đặt này." : "Camera không mở được loa.";
  // Status 0 means no server reply was received, so a connection message is shown.
  return status != 0 ? "Không đổi được cài đặt loa, thử lại sau." : "Không kết nối được máy chủ.";
}

}  // namespace halmo_client::siren
