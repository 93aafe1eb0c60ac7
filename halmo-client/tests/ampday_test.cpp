/*
 * Tests for the amplifier's daily schedule: checking and editing a list of Slot entries,
 * per-minute occupancy, gaps and new-slot proposals, and texts for times, files and storage. They
 * also cover the day view that replays recorded AmpChange entries against a schedule into
 * per-speaker lanes with a verdict, milliamp ranges and error replies. A slot holds a channel,
 * start and end minutes of the day, a file and a volume. An end earlier than the start runs past
 * midnight, and an end of 0 stands for midnight. The day-view section measures in seconds since a
 * UTC midnight.
 */
#include "halmo_client/ampday.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace ampday = halmo_client::ampday;
using halmo_proto::amp::Slot;
using ampday::Slots;

// File and volume have defaults, so most rows state only the channel and times.
Slot slot(std::uint8_t amp, std::uint16_t start, std::uint16_t end, std::string file = "a.mp3", std::uint8_t vol = 50) {
  Slot s;
  s.amp = amp;
  s.start = start;
  s.end = end;
  s.file = std::move(file);
  s.vol = vol;
  return s;
}

// Minute of the day for h:m, so 7:52 is 472.
constexpr std::uint16_t at(int h, int m) { return static_cast<std::uint16_t>(h * 60 + m); }

// Sixteen one-hour slots on channel 1, 00:00 to 16:00.
Slots full_list() {
  // Fills the device's limit of 16, so tests can reach the 17th-slot rule and the full-list cases.
  Slots s;
  for (int h = 0; h < 16; ++h) s.push_back(slot(1, at(h, 0), at(h + 1, 0)));
  return s;
}

// check_edit gives the first broken rule's text, or nothing. The rules are equal start and end,
// then a length under 15 minutes counted across midnight (23:50 to 00:05 is exactly 15 and
// passes), then the 16-slot limit when adding, then overlap with a same-channel slot other than
// the one being edited. A start at or past 1440 fails the length rule in both rows that use one.
TEST(AmpdayEdit, RulesInOrder) {
  const Slots two = {slot(1, at(6, 0), at(7, 0)), slot(2, at(8, 0), at(9, 0)), slot(1, at(8, 0), at(9, 0))};
  struct Case {
    const char* what;
    Slots slots;
    std::optional<std::size_t> editing;
    Slot edited;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"equal ends", {}, std::nullopt, slot(1, 600, 600), "Giờ kết thúc phải khác giờ bắt đầu."},
      {"14 minutes", {}, std::nullopt, slot(1, at(6, 0), at(6, 14)), "Khung giờ ngắn nhất 15 phút."},
      {"15 over midnight", {}, std::nullopt, slot(1, at(23, 50), at(0, 5)), std::nullopt},
      {"17th slot", full_list(), std::nullopt, slot(2, at(20, 0), at(21, 0)),
       "Thiết bị chỉ giữ được 16 khung giờ. Xoá bớt một khung trước."},
      {"edit among 16", full_list(), 3, slot(1, at(3, 0), at(3, 45)), std::nullopt},
      {"first overlap in list order", two, std::nullopt, slot(1, at(6, 30), at(8, 30)),
       "Trùng với khung 06:00–07:00. Đổi giờ hoặc sửa khung kia trước."},
      {"self is skipped", two, 0, slot(1, at(6, 30), at(7, 30)), std::nullopt},
      {"other channel never overlaps", two, std::nullopt, slot(2, at(6, 0), at(7, 0)), std::nullopt},
      {"over midnight meets a morning slot", two, std::nullopt, slot(1, at(22, 0), at(6, 15)),
       "Trùng với khung 06:00–07:00. Đổi giờ hoặc sửa khung kia trước."},
      {"minutes past the day", {}, std::nullopt, slot(1, 1500, 1510), "Khung giờ ngắn nhất 15 phút."},
      {"start past the day over midnight", {}, std::nullopt, slot(1, 1500, 20), "Khung giờ ngắn nhất 15 phút."},
  };
  for (const auto& c : cases) EXPECT_EQ(ampday::check_edit(c.slots, c.editing, c.edited), c.expected) << c.what;
}

// Channel 1 runs 00:00–01:00, 03:00–05:00 and 07:00 to midnight, with 00:30–01:00 lying inside the
// first slot. The channel 2 slot over 01:00–03:00 is ignored, which leaves channel 1 two free
// stretches of two hours each, 01:00–03:00 and 05:00–07:00.
TEST(AmpdayPlan, OccupancyAndGaps) {
  const Slots s = {slot(1, at(0, 0), at(1, 0)), slot(1, at(3, 0), at(5, 0)), slot(1, at(7, 0), at(0, 0)),
                   slot(1, at(0, 30), at(1, 0)), slot(2, at(1, 0), at(3, 0))};
  // planned_minutes is indexed by minute of the day, 0..1439, with 1 for a planned minute.
  const auto occ = ampday::planned_minutes(s, 1);
  EXPECT_EQ(occ[0], 1);
  EXPECT_EQ(occ[at(1, 0)], 0);
  EXPECT_EQ(occ[at(23, 59)], 1);
  // 07:00 to midnight is 17 hours, hence 17 × 60.
  EXPECT_EQ(ampday::daily_minutes(s, 1), 60u + 120u + 17u * 60u);  // the overlap counts once
  const auto gap = ampday::largest_gap(s, 1);
  ASSERT_TRUE(gap);
  EXPECT_EQ(*gap, (std::pair<std::uint16_t, std::uint16_t>{at(1, 0), at(3, 0)}));  // earliest of equals
  // Two 12-hour slots fill the day, so there is no gap.
  EXPECT_FALSE(ampday::largest_gap({slot(1, 0, 0 + 720), slot(1, 720, 0)}, 1));
}

// Slot 1500–1510 marks nothing, slot 2000 to 10 marks only the early morning, and slot 1430–1500
// is cut at the day's end. plan follows the same cut into two segments, while chips still lists
// all three slots.
TEST(AmpdayPlan, MinutesPastTheDayMarkNothing) {
  const Slots s = {slot(1, 1500, 1510), slot(1, 2000, 10), slot(1, 1430, 1500)};
  const auto occ = ampday::planned_minutes(s, 1);
  EXPECT_EQ(ampday::daily_minutes(s, 1), 10u + 10u);  // [0, 10) and [1430, 1440)
  EXPECT_EQ(occ[1439], 1);
  const auto segs = ampday::plan(s, 1, ampday::color_names(s));
  ASSERT_EQ(segs.size(), 2u);
  EXPECT_EQ(segs[0].start, 0);
  EXPECT_EQ(segs[0].end, 10);
  EXPECT_EQ(segs[1].start, 1430);
  EXPECT_EQ(segs[1].end, 1440);
  EXPECT_EQ(ampday::chips(s, 1, {}).size(), 3u);
}

// new_slot proposes a slot in a free stretch of the channel. It starts at the next quarter hour
// when the stretch does not start on one, lasts at most an hour and ends no later than the
// stretch, with volume 60 and the given file. So 10:05–10:40 gives 10:15–10:40, while 10:07–10:22
// is used whole from 10:07, and 14 free minutes give nothing. can_add agrees with new_slot in
// every row.
TEST(AmpdayPlan, NewSlotProposals) {
  struct Case {
    const char* what;
    Slots slots;
    std::optional<std::pair<std::uint16_t, std::uint16_t>> expected;
  };
  const Case cases[] = {
      {"empty day", {}, std::pair{at(0, 0), at(1, 0)}},
      {"gap 10:05-10:40", {slot(1, 0, at(10, 5)), slot(1, at(10, 40), 0)}, std::pair{at(10, 15), at(10, 40)}},
      {"gap of exactly 15", {slot(1, 0, at(10, 7)), slot(1, at(10, 22), 0)}, std::pair{at(10, 7), at(10, 22)}},
      {"gap to midnight", {slot(1, 0, at(23, 20))}, std::pair{at(23, 30), at(0, 0)}},
      {"gap of 14", {slot(1, 0, at(10, 7)), slot(1, at(10, 21), 0)}, std::nullopt},
      {"day full", {slot(1, 0, 720), slot(1, 720, 0)}, std::nullopt},
      {"list full, channel empty", [] {
         Slots s = full_list();
         for (auto& x : s) x.amp = 2;
         return s;
       }(),
       std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = ampday::new_slot(c.slots, 1, "x.mp3");
    EXPECT_EQ(ampday::can_add(c.slots, 1), c.expected.has_value()) << c.what;
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.what;
    if (!got) continue;
    EXPECT_EQ(std::pair(got->start, got->end), *c.expected) << c.what;
    EXPECT_EQ(got->amp, 1) << c.what;
    EXPECT_EQ(got->vol, 60) << c.what;
    EXPECT_EQ(got->file, "x.mp3") << c.what;
  }
}

// with_edit replaces the entry at the index, or appends when the index is absent or past the end
// (3 in a three-item list). without leaves the list alone for an index out of range. last_of gives
// the index of the channel's last entry, and file_in_sched compares names exactly.
TEST(AmpdayEdit, ListOperations) {
  const Slots s = {slot(1, 60, 120, "a"), slot(2, 60, 120, "b"), slot(1, 200, 300, "c")};
  EXPECT_EQ(ampday::with_edit(s, 1, slot(2, 0, 30, "z"))[1].file, "z");
  EXPECT_EQ(ampday::with_edit(s, std::nullopt, slot(2, 0, 30, "z")).back().file, "z");
  EXPECT_EQ(ampday::with_edit(s, 3, slot(2, 0, 30, "z")).size(), 4u);
  EXPECT_EQ(ampday::without(s, 0), (Slots{s[1], s[2]}));
  EXPECT_EQ(ampday::without(s, 7), s);
  EXPECT_EQ(ampday::count_of(s, 1), 2u);
  EXPECT_EQ(ampday::last_of(s, 1), 2u);
  EXPECT_EQ(ampday::last_of(s, 3), std::nullopt);
  EXPECT_TRUE(ampday::file_in_sched(s, "b"));
  EXPECT_FALSE(ampday::file_in_sched(s, "B"));
}

// copy_amp drops the target channel's slots, keeps the rest in order and appends the source's
// slots retagged to the target. The 16-slot limit is checked on the result, so the target's old
// slots do not count against it.
TEST(AmpdayEdit, CopyReplacesTheTargetChannel) {
  const Slots s = {slot(2, 0, 30, "old"), slot(1, 60, 120, "a"), slot(1, 200, 300, "c")};
  const auto r = ampday::copy_amp(s, 1, 2);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (Slots{s[1], s[2], slot(2, 60, 120, "a"), slot(2, 200, 300, "c")}));

  Slots eight;
  for (int h = 0; h < 8; ++h) eight.push_back(slot(1, at(h, 0), at(h + 1, 0)));
  // Eight source slots copied make 16 in all.
  EXPECT_TRUE(ampday::copy_amp(eight, 1, 2));  // exactly 16
  eight.push_back(slot(2, at(20, 0), at(21, 0)));
  EXPECT_TRUE(ampday::copy_amp(eight, 1, 2));  // the target's own slot is replaced
  eight.push_back(slot(1, at(9, 0), at(10, 0)));
  const auto refused = ampday::copy_amp(eight, 1, 2);  // 9 + 9
  ASSERT_FALSE(refused);
  // The refusal names the source channel, whose slots would have to shrink.
  EXPECT_EQ(refused.error(), "Chép xong sẽ quá 16 khung giờ. Xoá bớt khung của Kênh 1 trước.");
}

// hm writes anything at or past 1440 as 24:00. live_text adds "next day" when the end is before
// the start, and adds the played length unless start and end are equal. A start past 1440 is read
// within the day (1800 as 06:00), and an end of 0 reads as the same night's midnight.
// wheel_minutes gives the quarter marks plus the time's own minute, in order, when that minute is
// not a quarter.
TEST(AmpdayTexts, TimesAndDurations) {
  EXPECT_EQ(ampday::hm(0), "00:00");
  EXPECT_EQ(ampday::hm(1439), "23:59");
  EXPECT_EQ(ampday::hm(1440), "24:00");
  EXPECT_EQ(ampday::hm(65535), "24:00");
  EXPECT_EQ(ampday::slot_label(slot(1, at(6, 0), at(7, 30))), "06:00–07:30");
  EXPECT_EQ(ampday::dur_text(0), "0 phút");
  EXPECT_EQ(ampday::dur_text(59), "59 phút");
  EXPECT_EQ(ampday::dur_text(60), "1 giờ");
  EXPECT_EQ(ampday::dur_text(75), "1 giờ 15 phút");
  EXPECT_EQ(ampday::live_text(1320, 0), "22:00 – 00:00 · phát 2 giờ");
  EXPECT_EQ(ampday::live_text(1320, 120), "22:00 – 02:00 hôm sau · phát 4 giờ");
  EXPECT_EQ(ampday::live_text(360, 360), "06:00 – 06:00");
  EXPECT_EQ(ampday::live_text(360 + 1440, 405), "06:00 – 06:45 · phát 45 phút");
  EXPECT_EQ(ampday::wheel_minutes(at(7, 52)), (std::vector<std::uint16_t>{0, 15, 30, 45, 52}));
  EXPECT_EQ(ampday::wheel_minutes(at(7, 5)), (std::vector<std::uint16_t>{0, 5, 15, 30, 45}));
  EXPECT_EQ(ampday::wheel_minutes(at(7, 30)), (std::vector<std::uint16_t>{0, 15, 30, 45}));
}

// short_file drops a trailing ".mp3" in any letter case and keeps other endings. An empty name
// becomes the test-tone name, and a bare ".mp3" is kept whole. The escaped rows hold a multi-byte
// UTF-8 character next to the ending.
TEST(AmpdayTexts, ShortFileNames) {
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"", "âm thử"},
      {".mp3", ".mp3"},
      {"a.mp3", "a"},
      {"Chim mồi.MP3", "Chim mồi"},
      {"call.wav", "call.wav"},
      {"x\xE1\xBB\x93.mp3", "x\xE1\xBB\x93"},
      {"\xE1\xBB\x93mp3", "\xE1\xBB\x93mp3"},  // byte 4 from the end is inside a character
  };
  for (const auto& c : cases) EXPECT_EQ(ampday::short_file(c.name), c.expected) << c.name;
}

// color_names starts with the empty name, then lists each distinct file name once. file_color
// gives a name's index there, or 0 for an unknown name or, as the five-name row shows, for an
// index of 4.
TEST(AmpdayPlan, SegmentsChipsAndColours) {
  const Slots s = {slot(1, at(22, 0), at(2, 0), "b.mp3", 70), slot(2, at(5, 0), at(6, 0), "", 10),
                   slot(1, at(6, 0), at(7, 30), "chim-moi.mp3", 60), slot(1, at(0, 0), at(0, 0) + 0, "e")};
  const auto names = ampday::color_names(s);
  EXPECT_EQ(names, (std::vector<std::string>{"", "b.mp3", "chim-moi.mp3", "e"}));
  EXPECT_EQ(ampday::file_color(names, "e"), 3);
  EXPECT_EQ(ampday::file_color(names, "nope"), 0);
  EXPECT_EQ(ampday::file_color({"a", "b", "c", "d", "e"}, "e"), 0);

  // plan splits the night slot at midnight, so channel 1 gets three segments ordered by start.
  // Each segment's index points back to its slot in the list, and its colour is the file's index
  // in names.
  const Slots night = {slot(1, at(22, 0), at(2, 0), "b.mp3", 70), slot(1, at(6, 0), at(7, 30), "chim-moi.mp3", 60)};
  const auto segs = ampday::plan(night, 1, names);
  ASSERT_EQ(segs.size(), 3u);
  EXPECT_EQ(std::pair(segs[0].start, segs[0].end), (std::pair<std::uint16_t, std::uint16_t>{0, 120}));
  EXPECT_EQ(segs[0].index, 0u);
  EXPECT_EQ(segs[1].index, 1u);
  EXPECT_EQ(std::pair(segs[2].start, segs[2].end), (std::pair<std::uint16_t, std::uint16_t>{1320, 1440}));
  EXPECT_EQ(segs[0].color, 1);
  EXPECT_EQ(segs[1].text(), "Lịch 06:00–07:30: chim-moi.mp3, âm lượng 60 %.");
  // An empty file name is spoken as the test tone.
  EXPECT_EQ(ampday::plan(s, 2, names)[0].text(), "Lịch 05:00–06:00: âm thử, âm lượng 10 %.");

  // chips give one entry per slot, ordered by start time: the label, the short file name, the slot
  // index and the colour.
  const auto c = ampday::chips(night, 1, names);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0], (ampday::Chip{"06:00–07:30", "chim-moi", 1, 2}));
  EXPECT_EQ(c[1], (ampday::Chip{"22:00–02:00", "b", 0, 1}));
}

// day_start(ts, tz) gives the UTC second of the local midnight on or before ts, with tz in minutes
// east: floor((ts + 60·tz) / 86400) · 86400 − 60·tz. At UTC+7, 17:00 UTC is local midnight, giving
// 86400 − 25200, and a second earlier floors to the day before. Negative times floor downward, not
// toward zero.
TEST(AmpdayPlan, DayStart) {
  struct Case {
    std::int64_t ts;
    std::int32_t tz;
    std::int64_t expected;
  };
  const Case cases[] = {
      {0, 0, 0},
      {86399, 0, 0},
      {86400, 420, 86400 - 25200},
      {17 * 3600, 420, 86400 - 25200},      // 00:00 local of the next day
      {17 * 3600 - 1, 420, -25200},         // 23:59:59 local
      {-1, 0, -86400},                      // before 1970
      {3600, -300, -86400 + 18000},         // 20:00 of the day before, five hours west
  };
  for (const auto& c : cases) EXPECT_EQ(ampday::day_start(c.ts, c.tz), c.expected) << c.ts << " " << c.tz;
}

// A schedule's offset is used as it comes (no clamp to a day), and the sums
// hold at the 64-bit limits.
TEST(AmpdayPlan, DayStartTakesAnyOffsetAndHoldsAtTheLimits) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int32_t kMaxTz = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMinTz = std::numeric_limits<std::int32_t>::min();
  struct Case {
    std::int64_t ts;
    std::int32_t tz;
    std::int64_t expected;
  };
  // For tz 2000, 0 + 120000 floors to 86400, and minus 120000 gives -33600. For the int32 maximum,
  // 60 × 2147483647 = 128849018820 floors to 128849011200, giving -7620.
  const Case cases[] = {
      {0, 2000, -33600},
      {0, -2000, -52800},
      {0, kMaxTz, -7620},
      {0, kMinTz, -78720},
      {kMax, 1440, 9223372036854633600},
      {kMin, -1440, kMin + 86400},
      {kMax, kMaxTz, 9223371908005701180},
      {kMin, kMinTz, -9223371908005756928},
  };
  for (const auto& c : cases) EXPECT_EQ(ampday::day_start(c.ts, c.tz), c.expected) << c.ts << " " << c.tz;
}

// ---- The day view ----

using ampday::LaneSeg;
using ampday::SegKind;
using halmo_client::overview::Level;
using halmo_proto::amp::AmpChange;
using halmo_proto::amp::AmpSched;

// A UTC midnight, and the schedules below keep UTC so that seconds of the day read plainly.
constexpr std::int64_t kDay = 19700LL * 86400;
// Seconds of the day for h:m:s.
constexpr std::uint32_t hms(int h, int m, int s = 0) { return static_cast<std::uint32_t>(h * 3600 + m * 60 + s); }

// A UTC schedule (tz_min 0) with one on flag per channel, so seconds after kDay equal the view's
// seconds of the day.
AmpSched sched_of(Slots slots, bool on1 = true, bool on2 = true) {
  AmpSched s;
  s.tz_min = 0;
  s.on = {on1, on2};
  s.slots = std::move(slots);
  return s;
}

// A change of metric p recorded the given number of seconds after kDay, with its value as text.
AmpChange change(std::string p, std::uint32_t second, std::string v) { return AmpChange{std::move(p), kDay + second, std::move(v)}; }

// LaneSeg takes the state word first, then the start and end seconds, then the kind.
LaneSeg seg(SegKind kind, std::uint32_t a, std::uint32_t b, std::string code = {}) { return LaneSeg{std::move(code), a, b, kind}; }

// One row of the day view: channel 1's changes, now in seconds after kDay, both expected lanes and
// the verdict.
struct DayCase {
  const char* what;
  std::vector<AmpChange> changes;
  std::uint32_t now;
  std::vector<LaneSeg> left;
  std::vector<LaneSeg> right;
  std::optional<ampday::Verdict> verdict;
};

// OK draws Ok and a fault word draws Warn with that word, at any time once recorded. NOT_PLAYING
// draws Miss, and an unknown state or offline stretch draws NoData, only inside a slot; the slot
// after now is Later. Silence under 60 s is dropped, while short faults stay drawn but leave the
// verdict alone. NO_CURRENT makes the verdict Fault, and other faults or silence make it Warning,
// naming the worse side with lengths rounded to the minute (90 s gives 2).
TEST(AmpdayView, LanesAndVerdictOfOneSlot) {
  const AmpSched sched = sched_of({slot(1, at(6, 0), at(7, 0)), slot(2, at(1, 0), at(2, 0))});
  // The rest of the slot after 06:30, shared by the rows whose now is 06:30.
  const LaneSeg kLater = seg(SegKind::Later, hms(6, 30), hms(7, 0));
  const DayCase cases[] = {
      {"nothing recorded", {}, hms(6, 30),
       {seg(SegKind::NoData, hms(6, 0), hms(6, 30)), seg(SegKind::Later, hms(6, 30), hms(7, 0))},
       {seg(SegKind::NoData, hms(6, 0), hms(6, 30)), seg(SegKind::Later, hms(6, 30), hms(7, 0))},
       std::nullopt},
      {"silent 59 s is dropped",
       {change("ch1l_state", hms(6, 0), "NOT_PLAYING"), change("ch1l_state", hms(6, 0, 59), "OK")}, hms(6, 30),
       {seg(SegKind::Ok, hms(6, 0, 59), hms(6, 30)), kLater},
       {seg(SegKind::NoData, hms(6, 0), hms(6, 30)), kLater},
       ampday::Verdict{Level::Normal, "Đạt"}},
      {"silent 60 s alone",
       {change("ch1l_state", hms(6, 0), "NOT_PLAYING"), change("ch1l_state", hms(6, 1), "OK")}, hms(6, 30),
       {seg(SegKind::Miss, hms(6, 0), hms(6, 1)), seg(SegKind::Ok, hms(6, 1), hms(6, 30)), kLater},
       {seg(SegKind::NoData, hms(6, 0), hms(6, 30)), kLater},
       ampday::Verdict{Level::Warning, "Không phát 1 phút"}},
      {"silent outside the slot leaves a hole",
       {change("ch1l_state", hms(5, 0), "NOT_PLAYING"), change("ch1l_state", hms(6, 0), "OK")}, hms(7, 30),
       {seg(SegKind::Ok, hms(6, 0), hms(7, 30))}, {seg(SegKind::NoData, hms(6, 0), hms(7, 0))},
       ampday::Verdict{Level::Normal, "Đạt"}},
      {"no current 60 s on the left",
       {change("ch1l_state", hms(6, 0), "NO_CURRENT"), change("ch1l_state", hms(6, 1), "OK"),
        change("ch1r_state", hms(6, 0), "OK")},
       hms(6, 30),
       {seg(SegKind::Warn, hms(6, 0), hms(6, 1), "NO_CURRENT"), seg(SegKind::Ok, hms(6, 1), hms(6, 30)), kLater},
       {seg(SegKind::Ok, hms(6, 0), hms(6, 30)), kLater}, ampday::Verdict{Level::Fault, "Loa trái lỗi 1 phút"}},
      {"faults of 59 s on each side",
       {change("ch1l_state", hms(6, 0), "DISTORTED"), change("ch1l_state", hms(6, 0, 59), "OK"),
        change("ch1r_state", hms(6, 0), "IDLE_NOISE"), change("ch1r_state", hms(6, 0, 59), "OK")},
       hms(6, 30),
       {seg(SegKind::Warn, hms(6, 0), hms(6, 0, 59), "DISTORTED"), seg(SegKind::Ok, hms(6, 0, 59), hms(6, 30)), kLater},
       {seg(SegKind::Warn, hms(6, 0), hms(6, 0, 59), "IDLE_NOISE"), seg(SegKind::Ok, hms(6, 0, 59), hms(6, 30)), kLater},
       ampday::Verdict{Level::Normal, "Đạt"}},
      {"faults of 90 s on both sides",
       {change("ch1l_state", hms(6, 0), "DISTORTED"), change("ch1l_state", hms(6, 1, 30), "OK"),
        change("ch1r_state", hms(6, 0), "LOAD_CHANGED"), change("ch1r_state", hms(6, 1, 30), "OK")},
       hms(6, 30),
       {seg(SegKind::Warn, hms(6, 0), hms(6, 1, 30), "DISTORTED"), seg(SegKind::Ok, hms(6, 1, 30), hms(6, 30)), kLater},
       {seg(SegKind::Warn, hms(6, 0), hms(6, 1, 30), "LOAD_CHANGED"), seg(SegKind::Ok, hms(6, 1, 30), hms(6, 30)), kLater},
       ampday::Verdict{Level::Warning, "Hai loa lỗi 2 phút"}},
      {"right side worse",
       {change("ch1r_state", hms(6, 0), "DISTORTED"), change("ch1r_state", hms(6, 5), "OK")}, hms(6, 10),
       {seg(SegKind::NoData, hms(6, 0), hms(6, 10)), seg(SegKind::Later, hms(6, 10), hms(7, 0))},
       {seg(SegKind::Warn, hms(6, 0), hms(6, 5), "DISTORTED"), seg(SegKind::Ok, hms(6, 5), hms(6, 10)),
        seg(SegKind::Later, hms(6, 10), hms(7, 0))},
       ampday::Verdict{Level::Warning, "Loa phải lỗi 5 phút"}},
      {"offline inside the slot, a hole outside",
       {change("ch1l_state", hms(5, 0), "OK"), change("online", hms(6, 10), "0")}, hms(7, 30),
       {seg(SegKind::Ok, hms(5, 0), hms(6, 10)), seg(SegKind::NoData, hms(6, 10), hms(7, 0))},
       {seg(SegKind::NoData, hms(6, 0), hms(7, 0))}, ampday::Verdict{Level::Normal, "Đạt"}},
      {"back online",
       {change("ch1l_state", hms(5, 0), "OK"), change("online", hms(6, 10), "0"), change("online", hms(6, 20), "1")},
       hms(7, 30),
       {seg(SegKind::Ok, hms(5, 0), hms(6, 10)), seg(SegKind::NoData, hms(6, 10), hms(6, 20)),
        seg(SegKind::Ok, hms(6, 20), hms(7, 30))},
       {seg(SegKind::NoData, hms(6, 0), hms(7, 0))}, ampday::Verdict{Level::Normal, "Đạt"}},
      {"same time: the later entry wins",
       {change("ch1l_state", hms(6, 0), "OK"), change("ch1l_state", hms(6, 0), "DISTORTED")}, hms(6, 10),
       {seg(SegKind::Warn, hms(6, 0), hms(6, 10), "DISTORTED"), seg(SegKind::Later, hms(6, 10), hms(7, 0))},
       {seg(SegKind::NoData, hms(6, 0), hms(6, 10)), seg(SegKind::Later, hms(6, 10), hms(7, 0))},
       ampday::Verdict{Level::Warning, "Loa trái lỗi 10 phút"}},
      {"yesterday's state holds from midnight",
       {AmpChange{"ch1l_state", kDay - 100, "OK"}, AmpChange{"ch2l_state", kDay + 10, "DISTORTED"}}, hms(0, 30),
       {seg(SegKind::Ok, 0, hms(0, 30)), seg(SegKind::Later, hms(6, 0), hms(7, 0))},
       {seg(SegKind::Later, hms(6, 0), hms(7, 0))},
       ampday::Verdict{Level::Normal, "Đạt"}},
  };
  const auto names = ampday::color_names(sched.slots);
  for (const auto& c : cases) {
    const auto v = ampday::build(sched, c.changes, 1, kDay + c.now, names);
    EXPECT_EQ(v.now_s, c.now) << c.what;
    EXPECT_EQ(v.left, c.left) << c.what;
    EXPECT_EQ(v.right, c.right) << c.what;
    EXPECT_EQ(v.verdict, c.verdict) << c.what;
    // Channel 1's schedule flag is on, and its one slot plans 60 minutes in every row.
    EXPECT_TRUE(v.on) << c.what;
    EXPECT_EQ(v.planned, 60u) << c.what;
  }
}

// played counts time with ch1_play exactly "1", while online, inside channel 1's slots and before
// now. It is rounded to the nearest minute with halves up, so 10 min 29 s gives 10 and 10 min 30 s
// gives 11. planned is the slots' total, 60 + 30 minutes.
TEST(AmpdayView, PlayedMinutes) {
  const AmpSched sched = sched_of({slot(1, at(6, 0), at(7, 0)), slot(1, at(8, 0), at(8, 30))});
  struct Case {
    const char* what;
    std::vector<AmpChange> changes;
    std::uint32_t now;
    std::uint32_t played;
  };
  const Case cases[] = {
      {"playing through the first slot", {change("ch1_play", hms(5, 0), "1")}, hms(7, 30), 60},
      {"stopped after 20 minutes", {change("ch1_play", hms(6, 0), "1"), change("ch1_play", hms(6, 20), "0")}, hms(9, 0), 20},
      {"counted up to now", {change("ch1_play", hms(6, 0), "1")}, hms(6, 10, 29), 10},
      {"half a minute rounds up", {change("ch1_play", hms(6, 0), "1")}, hms(6, 10, 30), 11},
      {"offline does not count",
       {change("ch1_play", hms(6, 0), "1"), change("online", hms(6, 30), "0")}, hms(9, 0), 30},
      {"only the exact value 1", {change("ch1_play", hms(6, 0), "true")}, hms(9, 0), 0},
      {"the other channel's play", {change("ch2_play", hms(6, 0), "1")}, hms(9, 0), 0},
      {"playing outside slots", {change("ch1_play", hms(7, 0), "1"), change("ch1_play", hms(8, 0), "0")}, hms(9, 0), 0},
  };
  for (const auto& c : cases) {
    const auto v = ampday::build(sched, c.changes, 1, kDay + c.now, {});
    EXPECT_EQ(v.played, c.played) << c.what;
    EXPECT_EQ(v.planned, 90u) << c.what;
  }
  const auto v = ampday::build(sched, {change("ch1_play", hms(6, 0), "1"), change("ch1_play", hms(6, 20), "0")}, 1,
                               kDay + hms(9, 0), {});
  // Both totals are written through dur_text.
  EXPECT_EQ(v.played_text(), "Hôm nay đã phát 20 phút / 1 giờ 30 phút theo lịch.");
  EXPECT_EQ(v.plan.size(), 2u);
  EXPECT_EQ(v.chips.size(), 2u);
}

// With no schedule the view uses UTC+7, marks the channel as off and plans nothing. Lanes then
// show recorded states over the whole day up to now: the NO_CURRENT half hour, then Ok, while
// NOT_PLAYING leaves nothing. The left lane reads ch2l, and the right stays empty because there
// are no ch2r changes.
TEST(AmpdayView, OffScheduleAndWithoutSchedule) {
  const std::vector<AmpChange> changes = {change("ch2l_state", hms(6, 0), "NOT_PLAYING"),
                                          change("ch2l_state", hms(8, 0), "NO_CURRENT"),
                                          change("ch2l_state", hms(8, 30), "OK"),
                                          change("ch2_play", hms(6, 0), "1")};
  // Without a schedule the day is UTC+7: 07:00 UTC is 14:00 there.
  const auto none = ampday::build(std::nullopt, changes, 2, kDay + hms(12, 0), {});
  EXPECT_FALSE(none.on);
  // 12:00 UTC plus seven hours.
  EXPECT_EQ(none.now_s, hms(19, 0));
  EXPECT_EQ(none.left, (std::vector<LaneSeg>{seg(SegKind::Warn, hms(15, 0), hms(15, 30), "NO_CURRENT"),
                                             seg(SegKind::Ok, hms(15, 30), hms(19, 0))}));
  EXPECT_TRUE(none.right.empty());
  EXPECT_EQ(none.played, 0u);
  EXPECT_EQ(none.planned, 0u);
  EXPECT_EQ(none.played_text(), "Kênh này không chạy theo lịch: chỉ phát khi bấm tay.");
  EXPECT_EQ(none.verdict, (ampday::Verdict{Level::Fault, "Loa trái lỗi 30 phút"}));

  // Channel 2's flag is off, so its slot plans nothing.
  const auto off = ampday::build(sched_of({slot(2, at(6, 0), at(9, 0))}, true, false), changes, 2, kDay + hms(12, 0), {});
  EXPECT_FALSE(off.on);
  EXPECT_EQ(off.planned, 0u);
  EXPECT_EQ(off.played, 0u);
  EXPECT_EQ(off.plan.size(), 1u);  // the bar still shows the slots
  const auto empty = ampday::build(sched_of({}), changes, 2, kDay + hms(12, 0), {});
  EXPECT_EQ(empty.played_text(), "Chưa có khung giờ nào trong lịch.");
}

// A slot ending at 00:00 ends at second 86400 in the lane. With now before it, the whole slot is
// Later.
TEST(AmpdayView, LastStretchEndsAtMidnight) {
  const auto v = ampday::build(sched_of({slot(1, at(23, 0), at(0, 0))}), {}, 1, kDay + hms(10, 0), {});
  ASSERT_EQ(v.left.size(), 1u);
  EXPECT_EQ(v.left[0], seg(SegKind::Later, hms(23, 0), 86400));
  EXPECT_EQ(v.left[0].text("1l"), "Kênh 1, loa trái · 23:00–24:00: chưa tới giờ.");
}

// text joins the line label (or the key as is), start and end by minute, the length and a phrase
// for the kind; a Warn segment uses the state's long text in lowercase. The end rounds up to the
// next minute (20 s shows 00:01), while the length rounds to nearest (0 minutes). bad() holds for
// NO_CURRENT but not for DISTORTED.
TEST(AmpdayView, SegmentTexts) {
  struct Case {
    LaneSeg seg;
    const char* side;
    const char* expected;
  };
  const Case cases[] = {
      {seg(SegKind::Ok, hms(6, 0), hms(7, 0)), "1l", "Kênh 1, loa trái · 06:00–07:00 (1 giờ): có phát, loa kêu bình thường."},
      {seg(SegKind::Warn, hms(6, 0), hms(6, 1), "NO_CURRENT"), "1r",
       "Kênh 1, loa phải · 06:00–06:01 (1 phút): không có dòng (âm ly chết, đứt dây)."},
      {seg(SegKind::Miss, hms(6, 0), hms(6, 0, 30)), "2l", "Kênh 2, loa trái · 06:00–06:01 (1 phút): đến giờ mà không phát."},
      {seg(SegKind::NoData, hms(6, 0), hms(7, 29, 30)), "2r",
       "Kênh 2, loa phải · 06:00–07:30 (1 giờ 30 phút): mất kết nối, không có dữ liệu."},
      {seg(SegKind::Ok, 0, 20), "3x", "3x · 00:00–00:01 (0 phút): có phát, loa kêu bình thường."},
  };
  for (const auto& c : cases) EXPECT_EQ(c.seg.text(c.side), c.expected) << c.expected;
  EXPECT_TRUE(seg(SegKind::Warn, 0, 60, "NO_CURRENT").bad());
  EXPECT_FALSE(seg(SegKind::Warn, 0, 60, "DISTORTED").bad());
}

// A stretch's length goes to the nearest minute, halves up, before it is
// told in hours and minutes.
TEST(AmpdayView, SegmentLengthsRoundToTheNearestMinute) {
  // 3570 s is 59.5 minutes and so reads as one hour, while 3630 s is 60.5 minutes and adds a
  // minute.
  struct Case {
    std::uint32_t end;
    const char* length;
  };
  const Case cases[] = {
      {29, "(0 phút)"},
      {30, "(1 phút)"},
      {hms(0, 59, 29), "(59 phút)"},
      {hms(0, 59, 30), "(1 giờ)"},
      {hms(1, 0, 29), "(1 giờ)"},
      {hms(1, 0, 30), "(1 giờ 1 phút)"},
  };
  for (const auto& c : cases) {
    const std::string text = seg(SegKind::Ok, 0, c.end).text("1l");
    EXPECT_NE(text.find(c.length), std::string::npos) << text;
  }
}

// value_at picks, for the key, the entry with the latest time at or before t, wherever it sits in
// the list. Of two entries at the same time the later-listed one wins, so t 20 gives "c", and t 19
// gives "a" although "z" comes last.
TEST(AmpdayView, ValueAtTakesTheLatestUpToTheTime) {
  const std::vector<AmpChange> changes = {{"k", 10, "a"}, {"k", 20, "b"}, {"x", 15, "x"}, {"k", 20, "c"}, {"k", 5, "z"}};
  EXPECT_EQ(ampday::value_at(changes, "k", 4), std::nullopt);
  EXPECT_EQ(ampday::value_at(changes, "k", 5), "z");
  EXPECT_EQ(ampday::value_at(changes, "k", 19), "a");
  EXPECT_EQ(ampday::value_at(changes, "k", 20), "c");
  EXPECT_EQ(ampday::value_at(changes, "x", 100), "x");
}

// now_line gives nothing when the channel's schedule flag is off. When resting, it names the next
// start among the channel's slots after now, wrapping to the next day, and a slot starting exactly
// at now already counts as past. When playing, it names the file, or the test tone for an empty or
// missing one. It adds the slot's end only when the slot index points at a slot of this channel.
TEST(AmpdayView, StatusLine) {
  const AmpSched sched = sched_of({slot(1, at(6, 0), at(7, 0)), slot(2, at(9, 0), at(10, 0)), slot(1, at(18, 0), at(19, 0))}, true,
                                  false);
  const AmpSched single = sched_of({slot(1, at(6, 0), at(7, 0))});
  struct Case {
    const char* what;
    // Held by reference, and both schedules outlive the loop.
    const AmpSched& sched;
    std::uint8_t amp;
    bool playing;
    std::optional<std::string> file;
    std::optional<std::size_t> slot;
    std::uint32_t now;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"rest at 06:00", sched, 1, false, std::nullopt, std::nullopt, hms(6, 0),
       "Đang nghỉ theo lịch · phát lại lúc 18:00"},
      {"only slot starts now: a day ahead", single, 1, false, std::nullopt, std::nullopt, hms(6, 0, 30),
       "Đang nghỉ theo lịch · phát lại lúc 06:00"},
      {"rest at 05:59", sched, 1, false, std::nullopt, std::nullopt, hms(5, 59), "Đang nghỉ theo lịch · phát lại lúc 06:00"},
      {"rest at 20:00", sched, 1, false, std::nullopt, std::nullopt, hms(20, 0), "Đang nghỉ theo lịch · phát lại lúc 06:00"},
      {"no slot of the channel", single, 2, false, std::nullopt, std::nullopt, hms(5, 0), "Đang nghỉ theo lịch"},
      {"off schedule", sched, 2, true, std::string("a.mp3"), 1, hms(9, 30), std::nullopt},
      {"playing its slot", sched, 1, true, std::string("a.mp3"), 0, hms(6, 30), "Đang phát a.mp3 · tới 07:00"},
      {"playing the test tone", sched, 1, true, std::string(""), 2, hms(18, 30), "Đang phát âm thử · tới 19:00"},
      {"slot of the other channel", sched, 1, true, std::string("a.mp3"), 1, hms(9, 30), "Đang phát a.mp3"},
      {"slot beyond the list", sched, 1, true, std::nullopt, 3, hms(9, 30), "Đang phát âm thử"},
      {"by hand", sched, 1, true, std::string("b.mp3"), std::nullopt, hms(9, 30), "Đang phát b.mp3"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ampday::now_line(c.sched, c.amp, c.playing, c.file, c.slot, kDay + c.now), c.expected) << c.what;
  // The schedule's offset decides the minute: 23:00 UTC is 06:00 at UTC+7.
  AmpSched east = sched;
  east.tz_min = 420;
  EXPECT_EQ(ampday::now_line(east, 1, false, std::nullopt, std::nullopt, kDay - 3600),
            "Đang nghỉ theo lịch · phát lại lúc 18:00");
}

// ---- Files, speaker-current ranges and replies ----

using halmo_proto::amp::Range;

// space_text reports only the free amount when the total is 0, and used is total minus free, held
// at 0. space_pct is the used share in percent, held at 0. It is empty for a total of 0 and exact
// at the 32-bit maximum.
TEST(AmpdayFiles, StorageTexts) {
  EXPECT_EQ(ampday::space_text(0, 512), "Còn trống 512 kB.");
  EXPECT_EQ(ampday::space_text(1000, 300), "Đã dùng 700 kB / 1000 kB, còn trống 300 kB.");
  EXPECT_EQ(ampday::space_text(1000, 1200), "Đã dùng 0 kB / 1000 kB, còn trống 1200 kB.");
  EXPECT_EQ(ampday::space_pct(0, 5), std::nullopt);
  EXPECT_EQ(ampday::space_pct(1000, 0), 100.0);
  EXPECT_EQ(ampday::space_pct(1000, 750), 25.0);
  EXPECT_EQ(ampday::space_pct(1000, 1200), 0.0);
  EXPECT_EQ(ampday::space_pct(4294967295u, 0), 100.0);
}

// parse_ma accepts a decimal comma or point, a leading plus, an exponent, surrounding spaces, and
// a value from 0 to 5000. It refuses a doubled sign, text after the number, more than one comma,
// inf, nan, and an exponent past the double range.
TEST(AmpdayRanges, ParseMilliamps) {
  struct Case {
    const char* text;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {" 12,5 ", 12.5}, {"12.5", 12.5}, {"5000", 5000.0}, {"0", 0.0}, {"+7", 7.0}, {"1e3", 1000.0},
      {"5000,1", std::nullopt}, {"-1", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
      {"", std::nullopt}, {"   ", std::nullopt}, {"1,2,3", std::nullopt}, {"12 mA", std::nullopt},
      {"+-1", std::nullopt}, {"1e400", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ampday::parse_ma(c.text), c.expected) << "[" << c.text << "]";
}

// ma_input keeps one decimal with a comma and drops it when it rounds to zero (12.96 gives 13,
// 0.04 gives 0). Negatives read as 0, and NaN as an empty string.
TEST(AmpdayRanges, InputTexts) {
  struct Case {
    double value;
    const char* expected;
  };
  const Case cases[] = {
      {0.04, "0"}, {0.06, "0,1"}, {12.96, "13"}, {12.3, "12,3"}, {120.0, "120"}, {2.5, "2,5"}, {4999.97, "5000"},
      {-0.01, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(ampday::ma_input(c.value), c.expected) << c.value;
  EXPECT_EQ(ampday::ma_input(std::nan("")), "");
}

// A field that fails parse_ma's rules gives the input message. Two valid numbers also need "from"
// to be strictly below "to".
TEST(AmpdayRanges, CheckRange) {
  const auto ok = ampday::check_range("10", "20,5");
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, (std::pair{10.0, 20.5}));
  struct Case {
    const char* from;
    const char* to;
    const char* expected;
  };
  const Case cases[] = {
      {"10", "10", "Số \"từ\" phải nhỏ hơn số \"đến\"."},
      {"30", "20", "Số \"từ\" phải nhỏ hơn số \"đến\"."},
      {"10", "abc", "Nhập hai số mA, từ 0 đến 5000."},
      {"", "10", "Nhập hai số mA, từ 0 đến 5000."},
      {"10", "6000", "Nhập hai số mA, từ 0 đến 5000."},
  };
  for (const auto& c : cases) {
    const auto r = ampday::check_range(c.from, c.to);
    ASSERT_FALSE(r) << c.from << " " << c.to;
    EXPECT_EQ(r.error(), c.expected) << c.from << " " << c.to;
  }
}

// band places the range and reading on a 0..100 scale whose top is 1.3 times the larger of the
// range's top and the reading. With 200 and 300 the top is 390, so 100..200 starts at 25.64 and
// spans 25.64, and 300 sits at 76.92. Without a range the top is 1.3 × reading (2 gives 13) and
// the band is empty. A negative reading is marked at 0.
TEST(AmpdayRanges, Band) {
  const auto b = ampday::band(Range{100, 200}, 300.0);
  EXPECT_NEAR(b.left, 100.0 / 390 * 100, 1e-9);
  EXPECT_NEAR(b.width, 100.0 / 390 * 100, 1e-9);
  ASSERT_TRUE(b.marker);
  EXPECT_NEAR(*b.marker, 76.923, 1e-3);

  const auto small = ampday::band(std::nullopt, 2.0);
  EXPECT_EQ(small.left, 0);
  EXPECT_EQ(small.width, 0);
  ASSERT_TRUE(small.marker);
  EXPECT_NEAR(*small.marker, 2.0 / 13 * 100, 1e-9);

  const auto quiet = ampday::band(Range{100, 200}, std::nullopt);
  EXPECT_FALSE(quiet.marker);
  EXPECT_NEAR(quiet.left, 100.0 / 260 * 100, 1e-9);
  EXPECT_NEAR(quiet.left + quiet.width, 200.0 / 260 * 100, 1e-9);

  EXPECT_EQ(ampday::band(std::nullopt, std::nullopt), ampday::Band{});
  EXPECT_EQ(ampday::band(Range{1, 2}, -5.0).marker, 0.0);
  // A reading that is no number neither moves the scale nor draws a marker.
  for (const double odd : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    const auto x = ampday::band(Range{100, 200}, odd);
    EXPECT_FALSE(x.marker) << odd;
    EXPECT_EQ(x, quiet) << odd;
  }
}

// Here 1.3 times the reading or range top is past the double range, yet every row expects the
// ordinary positions. For example, a reading of the largest double sits at 100 / 1.3, about 76.92.
// A range from the lowest double is drawn from 0.
TEST(AmpdayRanges, BandNearTheLargestDouble) {
  constexpr double kMax = std::numeric_limits<double>::max();
  struct Case {
    const char* what;
    std::optional<Range> range;
    std::optional<double> reading;
    double left;
    double width;
    std::optional<double> marker;
  };
  const Case cases[] = {
      {"a reading of 1e308", std::nullopt, 1e308, 0, 0, 100 / 1.3},
      {"the largest reading", std::nullopt, kMax, 0, 0, 100 / 1.3},
      {"a range up to the largest", Range{kMax / 2, kMax}, std::nullopt, 50 / 1.3, 50 / 1.3, std::nullopt},
      {"half the largest in a range up to it", Range{0, kMax}, kMax / 2, 0, 100 / 1.3, 50 / 1.3},
      {"a range from the lowest", Range{-kMax, kMax}, 0.0, 0, 100 / 1.3, 0},
  };
  for (const Case& c : cases) {
    const auto b = ampday::band(c.range, c.reading);
    EXPECT_NEAR(b.left, c.left, 1e-9) << c.what;
    EXPECT_NEAR(b.width, c.width, 1e-9) << c.what;
    ASSERT_EQ(b.marker.has_value(), c.marker.has_value()) << c.what;
    if (c.marker) {
      EXPECT_NEAR(*b.marker, *c.marker, 1e-9) << c.what;
    }
  }
}

// With no range, the learned-level note is given. With a range, no reading or a stopped channel
// gives the resting note, and a reading within the range, both ends included, gives the normal
// note. Anything else, NaN too, gives the outside note with the flag set.
TEST(AmpdayRanges, Notes) {
  const std::optional<Range> range = Range{100, 200};
  struct Case {
    std::optional<double> reading;
    bool playing;
    std::optional<Range> range;
    ampday::RangeNote expected;
  };
  const Case cases[] = {
      {150.0, true, std::nullopt, {"Chưa đặt ngưỡng: thiết bị đang so với mức đã học.", false}},
      {std::nullopt, true, range, {"Kênh đang nghỉ: không đo, không cảnh báo.", false}},
      {500.0, false, range, {"Kênh đang nghỉ: không đo, không cảnh báo.", false}},
      {200.0, true, range, {"Đang trong khoảng bình thường.", false}},
      {100.0, true, range, {"Đang trong khoảng bình thường.", false}},
      {200.5, true, range, {"Đang ngoài khoảng: thiết bị báo loa này không bình thường.", true}},
      {std::nan(""), true, range, {"Đang ngoài khoảng: thiết bị báo loa này không bình thường.", true}},
  };
  for (const auto& c : cases) EXPECT_EQ(ampday::range_note(c.reading, c.playing, c.range), c.expected) << c.expected.text;
}

// Status 0 is a network failure, which shows the given message when there is one. device_refused
// picks its text by the exact detail word, so a leading space falls to the generic refusal. A code
// with no text of its own falls back by status: 499 gets the send-failed text, and 500 the
// server-error text.
TEST(AmpdayReplies, ErrorTexts) {
  struct Case {
    std::uint16_t status;
    const char* code;
    const char* message;
    const char* expected;
  };
  const Case cases[] = {
      {409, "offline", "", "Âm ly đang mất kết nối."},
      {0, "network", "Hết thời gian chờ.", "Hết thời gian chờ."},
      {0, "network", "", "Không gửi được. Thử lại sau."},
      {404, "not_found", "", "Máy chủ chưa hỗ trợ cài đặt này."},
      {400, "unsupported", "", "Thiết bị chưa hỗ trợ cài đặt này."},
      {502, "gui_lenh_hong", "", "Máy chủ chưa gửi được lệnh. Thử lại sau."},
      {504, "device_timeout", "", "Âm ly không trả lời. Thử lại."},
      {400, "bad_request", "khung_sai", "Thiết bị không nhận khung giờ này."},
      {409, "device_refused", "luu_hong", "Thiết bị không lưu được. Thử lại."},
      {409, "device_refused", "dang_dung", "File đang dùng trong lịch hoặc đang phát. Bỏ khỏi lịch trước."},
      {409, "device_refused", "nguong_sai", "Thiết bị không nhận khoảng này."},
      {409, "device_refused", "nhieu_khung", "Thiết bị chỉ giữ được 16 khung giờ."},
      {409, "device_refused", "khong_ho_tro", "Thiết bị chưa hỗ trợ cài đặt này."},
      {409, "device_refused", "khong_co_file", "File này không còn trên thiết bị."},
      {409, "device_refused", " khung_sai", "Thiết bị không nhận cài đặt này."},
      {409, "device_refused", "", "Thiết bị không nhận cài đặt này."},
      {499, "weird", "x", "Không gửi được. Thử lại sau."},
      {500, "weird", "x", "Máy chủ đang lỗi. Thử lại sau."},
  };
  for (const auto& c : cases) EXPECT_EQ(ampday::error_text(c.status, c.code, c.message), c.expected) << c.code << " " << c.message;
}

}  // namespace
