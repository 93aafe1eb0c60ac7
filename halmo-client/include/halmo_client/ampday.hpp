// The amplifier's day: editing its schedule of time slots, the day plan a
// channel's slots make (played minutes, free gaps, a proposed new slot, the
// bar segments and file chips), the day view of what each speaker line
// actually did against that plan, the channel's status line, and the
// settings page's storage, speaker-current range and reply texts.
//
// One slot list holds both channels' slots in the user's order; a slot is
// known by its position in it. Everything is a pure function of its
// arguments: the page keeps the list and the clock.
//
// Slot minutes of 1440 or more are outside a valid schedule; wherever the
// occupancy is built or ranges are drawn, every range is cut to the day
// [0, 1440) first, so such a slot marks nothing and draws nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "halmo_client/overview.hpp"
#include "halmo_proto/amp.hpp"
#include "halmo_proto/result.hpp"

namespace halmo_client::ampday {

using halmo_proto::amp::Slot;
using Slots = std::vector<Slot>;

inline constexpr std::uint16_t kDayMinutes = 1440;
// The shortest slot the sheet accepts, and the step of the minute wheel.
inline constexpr std::uint32_t kMinSlotMinutes = 15;
inline constexpr std::uint8_t kNewSlotVolume = 60;

// ---- Schedule editing and the day plan ----

// One flag per minute of the day, 0 or 1.
using Occupancy = std::array<std::uint8_t, kDayMinutes>;

// One coloured piece of a channel's plan bar.
struct PlanSeg {
  std::string file;   // as stored
  std::string label;  // slot_label of the slot
  std::size_t index = 0;
  std::uint8_t color = 0;
  std::uint16_t start = 0;
  std::uint16_t end = 0;  // exclusive, up to 1440
  std::uint8_t vol = 0;

  // The tooltip: "Lịch 06:00–07:30: chim-moi.mp3, âm lượng 60 %.".
  std::string text() const;

  friend bool operator==(const PlanSeg&, const PlanSeg&) = default;
};

// One entry of the list of a channel's slots under its bar.
struct Chip {
  std::string label;
  std::string name;  // short_file of the slot's file
  std::size_t index = 0;
  std::uint8_t color = 0;

  friend bool operator==(const Chip&, const Chip&) = default;
};

// The first rule the edited (`editing` given) or new slot breaks, as the
// sheet shows it: equal ends, shorter than 15 minutes, a 17th slot, then the
// first other slot of its channel it overlaps. Nothing when it may be saved.
std::optional<std::string> check_edit(const Slots& slots, std::optional<std::size_t> editing, const Slot& slot);

// The minutes channel `amp` plays; overlapping slots mark a minute once.
Occupancy planned_minutes(const Slots& slots, std::uint8_t amp);
std::uint32_t daily_minutes(const Slots& slots, std::uint8_t amp);
// The longest free run [start, end) of the channel, the earliest among
// equals; gaps do not wrap over midnight. Nothing when the day is full.
std::optional<std::pair<std::uint16_t, std::uint16_t>> largest_gap(const Slots& slots, std::uint8_t amp);
// Whether the list has room and the channel a gap of at least 15 minutes.
bool can_add(const Slots& slots, std::uint8_t amp);
// A slot of up to an hour in the channel's longest gap, started on a quarter
// hour when one fits, at volume 60; nothing when can_add is false.
std::optional<Slot> new_slot(const Slots& slots, std::uint8_t amp, std::string file);

// The list with the slot at `editing` replaced, or the slot appended when no
// index (or one past the list) is given.
Slots with_edit(const Slots& slots, std::optional<std::size_t> editing, const Slot& slot);
// The list without the slot at `index`; the others keep their order.
Slots without(const Slots& slots, std::size_t index);
// Channel `to`'s slots replaced by copies of channel `from`'s, appended in
// their order; refused when the list would hold more than 16 slots.
halmo_proto::Result<Slots, std::string> copy_amp(const Slots& slots, std::uint8_t from, std::uint8_t to);

std::size_t count_of(const Slots& slots, std::uint8_t amp);
std::optional<std::size_t> last_of(const Slots& slots, std::uint8_t amp);
// Whether a slot of either channel plays exactly that file.
bool file_in_sched(const Slots& slots, std::string_view name);

// 0, 15, 30, 45 and the minute's own value within the hour, ascending.
std::vector<std::uint16_t> wheel_minutes(std::uint16_t minute);

// "HH:MM"; 1440 or more reads "24:00".
std::string hm(std::uint16_t minute);
// "06:00–07:30".
std::string slot_label(const Slot& slot);
// "45 phút", "1 giờ", "1 giờ 15 phút".
std::string dur_text(std::uint32_t minutes);
// The slot sheet's preview: "22:00 – 02:00 hôm sau · phát 4 giờ".
std::string live_text(std::uint16_t start, std::uint16_t end);
// The name for display: "âm thử" for the test tone, a ".mp3" ending dropped.
std::string short_file(std::string_view name);

// The distinct file names of all slots in ascending byte order: a file's
// colour is its position modulo 4, the same on both channels.
std::vector<std::string> color_names(const Slots& slots);
std::uint8_t file_color(const std::vector<std::string>& names, std::string_view file);

// The channel's bar: one segment per piece of each slot, by (start, index).
std::vector<PlanSeg> plan(const Slots& slots, std::uint8_t amp, const std::vector<std::string>& names);
// The channel's chips, by (slot start, index).
std::vector<Chip> chips(const Slots& slots, std::uint8_t amp, const std::vector<std::string>& names);

// Unix seconds of the local midnight that begins the day of `ts` at `tz`
// minutes east of UTC.
std::int64_t day_start(std::int64_t ts, std::int32_t tz);

// ---- The day view ----

// What a speaker line did over a stretch of the day.
enum class SegKind : std::uint8_t {
  Ok,      // sounded normally
  Warn,    // reported a fault; the segment's code names it
  Miss,    // planned, but reported not playing
  NoData,  // planned, but no state known or the amplifier offline
  Later,   // planned and not yet reached
};

// A stretch of one speaker line's lane, in seconds of the local day.
struct LaneSeg {
  std::string code;  // the fault code of a Warn; empty otherwise
  std::uint32_t start_s = 0;
  std::uint32_t end_s = 0;  // exclusive
  SegKind kind = SegKind::Ok;

  // "Kênh 1, loa trái · 06:00–07:00 (1 giờ): có phát, loa kêu bình thường."
  // for the line `side` ("1l", "1r", "2l", "2r"; another text is shown as it
  // stands); a Later stretch has no duration.
  std::string text(std::string_view side) const;
  // A Warn for "NO_CURRENT": the page marks it more strongly.
  bool bad() const;

  friend bool operator==(const LaneSeg&, const LaneSeg&) = default;
};

using Verdict = std::pair<overview::Level, std::string>;

// One channel's day: the plan, what each speaker line did, and the verdict.
struct DayView {
  std::vector<PlanSeg> plan;
  std::vector<Chip> chips;
  std::vector<LaneSeg> left;
  std::vector<LaneSeg> right;
  std::optional<Verdict> verdict;
  std::uint32_t now_s = 0;    // seconds of the day elapsed
  std::uint32_t played = 0;   // minutes played on schedule so far
  std::uint32_t planned = 0;  // minutes planned for the day; 0 off schedule
  bool on = false;            // the channel runs on the schedule

  // "Hôm nay đã phát 45 phút / 2 giờ theo lịch.", or why there is nothing to count.
  std::string played_text() const;

  friend bool operator==(const DayView&, const DayView&) = default;
};

// The latest change of point `key` at or before `at`; among changes at the
// same time, the later one in the list.
std::optional<std::string> value_at(const std::vector<halmo_proto::amp::AmpChange>& changes, std::string_view key,
                                    std::int64_t at);

// The day of channel `amp` that `now` falls in, at the schedule's offset
// (UTC+7 without a schedule, which also means off schedule), from the day's
// recorded point changes. `names` is the colour list.
DayView build(const std::optional<halmo_proto::amp::AmpSched>& sched,
              const std::vector<halmo_proto::amp::AmpChange>& changes, std::uint8_t amp, std::int64_t now,
              const std::vector<std::string>& names);

// The channel's status line from its live points: what it plays (to the end
// of the schedule slot `slot` when that is the channel's), or until when it
// rests. Nothing when the channel is off schedule.
std::optional<std::string> now_line(const halmo_proto::amp::AmpSched& sched, std::uint8_t amp, bool playing,
                                    const std::optional<std::string>& file, std::optional<std::size_t> slot,
                                    std::int64_t now);

// ---- Files, speaker-current ranges and replies ----

// "Đã dùng 300 kB / 1000 kB, còn trống 700 kB.", or only the free space when
// the total is unknown (0).
std::string space_text(std::uint32_t total_kb, std::uint32_t free_kb);
// Percent used, at most 100; nothing when the total is 0.
std::optional<double> space_pct(std::uint32_t total_kb, std::uint32_t free_kb);

// A current typed by the user: trimmed, a decimal comma or point, 0 to 5000
// mA. Nothing for anything else.
std::optional<double> parse_ma(std::string_view text);
// A current for an input field: a whole number when within 0.05 of one,
// else one decimal with a comma ("12,3"). Empty for a value that is no number.
std::string ma_input(double ma);
// The pair (lo, hi) of a line's range inputs, or the sentence that refuses them.
halmo_proto::Result<std::pair<double, double>, std::string> check_range(std::string_view from, std::string_view to);

// Where a line's range and present reading sit on its bar, in percent of
// the bar's width; the full scale is 1.3 times the largest of 10 mA, the
// range's upper end and the reading.
struct Band {
  double left = 0;
  double width = 0;
  std::optional<double> marker;  // only for a reading that is a finite number

  friend bool operator==(const Band&, const Band&) = default;
};
Band band(const std::optional<halmo_proto::amp::Range>& range, std::optional<double> reading);

// The note under a line's bar, and whether the reading is abnormal.
struct RangeNote {
  std::string text;
  bool abnormal = false;

  friend bool operator==(const RangeNote&, const RangeNote&) = default;
};
RangeNote range_note(std::optional<double> reading, bool playing, const std::optional<halmo_proto::amp::Range>& range);

// The sentence for a failed request of the amplifier's pages: by the
// server's code, and for a device refusal by the amplifier's refusal word.
std::string error_text(std::uint16_t status, std::string_view code, std::string_view message);

}  // namespace halmo_client::ampday
