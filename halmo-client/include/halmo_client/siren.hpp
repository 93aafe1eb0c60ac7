// The siren pane: a camera's warning speaker that sounds by itself when it
// sees a person (inside an optional daily window) and on alarm clocks. The
// defaults of a new alarm, weekday toggling, and the pane's texts for days,
// windows, durations, its row and a failed siren request. Pure functions of
// the camera's reported state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "halmo_proto/siren.hpp"

namespace halmo_client::siren {

using halmo_proto::siren::Alarm;
using halmo_proto::siren::SirenState;

// Weekdays as digits: "1" Monday to "7" Sunday.
inline constexpr std::uint8_t kDaysPerWeek = 7;

// A new, unsaved alarm (id 0): on, 06:30 on weekdays, 30 s at volume 80,
// with the sound "nhac" when the camera has it (or lists no sound), else
// the camera's first sound.
Alarm new_alarm(const SirenState& state);

// The weekday digits with `day` (1 to 7) switched, each at most once, in
// ascending order; every other character dropped.
std::string toggle_day(std::string_view days, std::uint8_t day);
// "Không ngày nào", "Cuối tuần", "Thứ 2–6", "Cả tuần", or short names "T2, T4, CN".
std::string days_text(std::string_view days);
// An alarm row's second line: its days and the label of its sound.
std::string alarm_sub(const SirenState& state, const Alarm& alarm);
// The siren's row: whether it sounds by itself, and how many alarms are on.
std::string row_value(const SirenState& state);

// The window's two ends, split at the first "-"; nothing without one.
std::optional<std::pair<std::string, std::string>> window_parts(std::string_view window);
// "Đang kêu cả ngày", "08:00 – 17:30", or "22:00 – 05:00 hôm sau" past midnight.
std::string window_text(std::string_view window);

// "45 giây", "2 phút", "1 phút 30 giây".
std::string secs_text(std::uint32_t seconds);
// "Không nghỉ" for 0, else secs_text.
std::string rest_text(std::uint32_t seconds);

// The sentence for a failed siren request; `status` is 0 when no answer came.
std::string error_text(std::uint16_t status, std::string_view code, std::string_view message);

}  // namespace halmo_client::siren
