/*
 * Handles an amplifier's daily play schedule and the day view built from it. Slots hold minutes of
 * the day for one channel; the editing helpers check, place, copy and remove slots and return a
 * new list. build walks the day in seconds, cutting it at slot edges, at the current time and at
 * every recorded state, play and online change. It labels each stretch of each speaker lane from
 * the latest value at its start, and verdict sums the lanes into one judgement. The last part
 * formats storage space, speaker-current ranges and the device's and server's error codes.
 */
#include "halmo_client/ampday.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "halmo_client/amp.hpp"
#include "halmo_client/civil.hpp"
#include "halmo_client/fmt.hpp"
#include "halmo_proto/number.hpp"
#include "halmo_proto/text.hpp"

namespace halmo_client::ampday {

namespace amp = halmo_proto::amp;

namespace {

constexpr std::string_view kTestTone = "âm thử";

// A slot's pieces cut to the day; empty pieces dropped.
std::vector<amp::MinuteRange> day_pieces(const Slot& slot) {
  std::vector<amp::MinuteRange> out;
  for (auto r : slot.pieces()) {
    r.from = std::min(r.from, kDayMinutes);
    r.to = std::min(r.to, kDayMinutes);
    if (r.from < r.to) out.push_back(r);
  }
  return out;
}

// Signed: a start past the day over a small end gives a negative length,
// which the length rule refuses rather than wrapping to a huge one.
std::int64_t length_of(std::uint16_t start, std::uint16_t end) {
  // For example, 23:00 to 01:00 gives 60 - 1380 + 1440 = 120 minutes.
  return std::int64_t{end} - start + (end < start ? kDayMinutes : 0);
}

std::string n(std::uint64_t v) { return std::to_string(v); }

}  // namespace

std::string PlanSeg::text() const {
  return "Lịch " + label + ": " + (file.empty() ? std::string(kTestTone) : file) + ", âm lượng " + n(vol) + " %.";
}

std::optional<std::string> check_edit(const Slots& slots, std::optional<std::size_t> editing, const Slot& slot) {
  // Checks run in this order, and the first failure gives the message: equal times, a length under
  // kMinSlotMinutes counted across midnight, the slot limit (for a new slot only), then overlap
  // with any other slot, skipping the one being edited.
  if (slot.end == slot.start) return "Giờ kết thúc phải khác giờ bắt đầu.";
  if (length_of(slot.start, slot.end) < std::int64_t{kMinSlotMinutes}) return "Khung giờ ngắn nhất " + n(kMinSlotMinutes) + " phút.";
  if (!editing && slots.size() >= amp::kMaxSlots)
    return "Thiết bị chỉ giữ được " + n(amp::kMaxSlots) + " khung giờ. Xoá bớt một khung trước.";
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (editing && *editing == i) continue;
    if (slots[i].overlaps(slot))
      return "Trùng với khung " + slot_label(slots[i]) + ". Đổi giờ hoặc sửa khung kia trước.";
  }
  return std::nullopt;
}

Occupancy planned_minutes(const Slots& slots, std::uint8_t amp) {
  Occupancy occ{};
  for (const auto& s : slots) {
    if (s.amp != amp) continue;
    // Marks each covered minute with 1; pieces are already cut to the day, so every index stays
    // below kDayMinutes.
    for (const auto& r : day_pieces(s)) std::fill(occ.begin() + r.from, occ.begin() + r.to, std::uint8_t{1});
  }
  return occ;
}

std::uint32_t daily_minutes(const Slots& slots, std::uint8_t amp) {
  const auto occ = planned_minutes(slots, amp);
  return static_cast<std::uint32_t>(std::count(occ.begin(), occ.end(), std::uint8_t{1}));
}

std::optional<std::pair<std::uint16_t, std::uint16_t>> largest_gap(const Slots& slots, std::uint8_t amp) {
  // The loop runs one step past the last minute and treats kDayMinutes as taken, which closes a
  // gap that runs to midnight. The strict comparison keeps the earliest of equal gaps. With one
  // slot 08:00–10:00, the gaps are [0, 480) and [600, 1440), and the second, 840 minutes, wins; a
  // fully covered day gives nullopt.
  const auto occ = planned_minutes(slots, amp);
  std::optional<std::pair<std::uint16_t, std::uint16_t>> best;
  std::optional<std::uint16_t> open;
  for (std::uint16_t m = 0; m <= kDayMinutes; ++m) {
    const bool set = m == kDayMinutes || occ[m] != 0;
    if (!set) {
      if (!open) open = m;
      continue;
    }
    if (open) {
      if (!best || m - *open > best->second - best->first) best = std::pair{*open, m};
      open.reset();
    }
  }
  return best;
}

bool can_add(const Slots& slots, std::uint8_t amp) {
  // Needs room in the list and a free stretch of at least kMinSlotMinutes on this channel.
  if (slots.size() >= amp::kMaxSlots) return false;
  const auto gap = largest_gap(slots, amp);
  return gap && std::uint32_t(gap->second - gap->first) >= kMinSlotMinutes;
}

std::optional<Slot> new_slot(const Slots& slots, std::uint8_t amp, std::string file) {
  if (!can_add(slots, amp)) return std::nullopt;
  const auto [s, e] = *largest_gap(slots, amp);
  // r is the gap start rounded up to a multiple of kMinSlotMinutes. If starting at r would not
  // leave kMinSlotMinutes before the gap end, the unrounded start is used.
  const std::uint32_t r = (std::uint32_t{s} + kMinSlotMinutes - 1) / kMinSlotMinutes * kMinSlotMinutes;
  const std::uint32_t start = r + kMinSlotMinutes > e ? s : r;
  // The slot lasts up to 60 minutes, cut at the gap end. The modulo turns an end of kDayMinutes
  // into 0, so a slot from 23:30 to midnight is stored as ending at 0.
  const std::uint32_t end = std::min<std::uint32_t>(e, start + 60) % kDayMinutes;
  Slot slot;
  slot.amp = amp;
  slot.start = static_cast<std::uint16_t>(start);
  slot.end = static_cast<std::uint16_t>(end);
  slot.file = std::move(file);
  slot.vol = kNewSlotVolume;
  return slot;
}

Slots with_edit(const Slots& slots, std::optional<std::size_t> editing, const Slot& slot) {
  Slots out = slots;
  // An editing index past the end appends instead of replacing.
  if (editing && *editing < out.size())
    out[*editing] = slot;
  else
    out.push_back(slot);
  return out;
}

Slots without(const Slots& slots, std::size_t index) {
  Slots out;
  out.reserve(slots.size());
  // An out-of-range index copies every slot.
  for (std::size_t i = 0; i < slots.size(); ++i)
    if (i != index) out.push_back(slots[i]);
  return out;
}

halmo_proto::Result<Slots, std::string> copy_amp(const Slots& slots, std::uint8_t from, std::uint8_t to) {
  Slots out;
  // The target channel's slots are dropped first, and the copies are appended after the rest, so
  // the limit check sees the final count. With from equal to to, that channel's slots just move to
  // the end.
  for (const auto& s : slots)
    if (s.amp != to) out.push_back(s);
  for (const auto& s : slots) {
    if (s.amp != from) continue;
    Slot copy = s;
    copy.amp = to;
    out.push_back(std::move(copy));
  }
  if (out.size() > amp::kMaxSlots)
    return halmo_proto::Err("Chép xong sẽ quá " + n(amp::kMaxSlots) + " khung giờ. Xoá bớt khung của Kênh " + n(from) +
                            " trước.");
  return out;
}

std::size_t count_of(const Slots& slots, std::uint8_t amp) {
  return static_cast<std::size_t>(std::count_if(slots.begin(), slots.end(), [&](const Slot& s) { return s.amp == amp; }));
}

std::optional<std::size_t> last_of(const Slots& slots, std::uint8_t amp) {
  for (std::size_t i = slots.size(); i-- > 0;)
    if (slots[i].amp == amp) return i;
  return std::nullopt;
}

bool file_in_sched(const Slots& slots, std::string_view name) {
  return std::any_of(slots.begin(), slots.end(), [&](const Slot& s) { return s.file == name; });
}

std::vector<std::uint16_t> wheel_minutes(std::uint16_t minute) {
  std::vector<std::uint16_t> out{0, 15, 30, 45};
  const std::uint16_t m = minute % 60;
  // Adds the current minute-of-hour in sorted place when it is off the step. For minute 487, m is
  // 7, and when 7 is not a multiple of kMinSlotMinutes the list becomes 0, 7, 15, 30, 45.
  if (m % kMinSlotMinutes != 0) out.insert(std::upper_bound(out.begin(), out.end(), m), m);
  return out;
}

// kDayMinutes or more reads as "24:00" instead of going to fmt_hhmm.
std::string hm(std::uint16_t minute) { return minute >= kDayMinutes ? "24:00" : amp::fmt_hhmm(minute); }

std::string slot_label(const Slot& slot) { return amp::fmt_hhmm(slot.start) + "–" + amp::fmt_hhmm(slot.end); }

std::string dur_text(std::uint32_t minutes) { return fmt::hours_minutes(minutes); }

std::string live_text(std::uint16_t start, std::uint16_t end) {
  start %= kDayMinutes;
  end %= kDayMinutes;
  const std::string from = amp::fmt_hhmm(start);
  const std::string to = amp::fmt_hhmm(end);
  // When the two ends are equal after the modulo, only the two times are shown, with no length.
  if (start == end) return from + " – " + to;
  // An end of 0 is midnight, not the next day; length_of still adds a day for any end below the
  // start.
  const bool next_day = end < start && end != 0;
  return from + " – " + to + (next_day ? " hôm sau" : "") + " · phát " + dur_text(static_cast<std::uint32_t>(length_of(start, end)));
}

std::string short_file(std::string_view name) {
  if (name.empty()) return std::string(kTestTone);
  constexpr std::string_view kExt = ".mp3";
  if (name.size() > kExt.size()) {
    const std::size_t cut = name.size() - kExt.size();
    // The suffix is cut only where the cut falls on a character boundary, so a multi-byte
    // character is never split. The match ignores ASCII case, and a name that is only ".mp3" is
    // kept.
    const bool boundary = halmo_proto::text::floor_char_boundary(name, cut) == cut;
    if (boundary && halmo_proto::text::ascii_iequals(name.substr(cut), kExt)) return std::string(name.substr(0, cut));
  }
  return std::string(name);
}

std::vector<std::string> color_names(const Slots& slots) {
  std::vector<std::string> names;
  for (const auto& s : slots) names.push_back(s.file);
  std::sort(names.begin(), names.end());
  // Names are sorted and unique, so a file's colour depends on its place in this list, not on slot
  // order.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::uint8_t file_color(const std::vector<std::string>& names, std::string_view file) {
  const auto it = std::find(names.begin(), names.end(), file);
  if (it == names.end()) return 0;
  // Colours cycle through four values; a name not in the list gets 0.
  return static_cast<std::uint8_t>(static_cast<std::size_t>(it - names.begin()) % 4);
}

std::vector<PlanSeg> plan(const Slots& slots, std::uint8_t amp, const std::vector<std::string>& names) {
  std::vector<PlanSeg> out;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const Slot& s = slots[i];
    if (s.amp != amp) continue;
    for (const auto& r : day_pieces(s))
      out.push_back(PlanSeg{s.file, slot_label(s), i, file_color(names, s.file), r.from, r.to, s.vol});
  }
  // Ordered by start minute, then by slot index; each day piece of a slot is its own segment under
  // the slot's index.
  std::stable_sort(out.begin(), out.end(), [](const PlanSeg& a, const PlanSeg& b) {
    return std::pair{a.start, a.index} < std::pair{b.start, b.index};
  });
  return out;
}

std::vector<Chip> chips(const Slots& slots, std::uint8_t amp, const std::vector<std::string>& names) {
  std::vector<std::pair<std::uint16_t, Chip>> keyed;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const Slot& s = slots[i];
    if (s.amp != amp) continue;
    keyed.push_back({s.start, Chip{slot_label(s), short_file(s.file), i, file_color(names, s.file)}});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    return std::pair{a.first, a.second.index} < std::pair{b.first, b.second.index};
  });
  std::vector<Chip> out;
  for (auto& k : keyed) out.push_back(std::move(k.second));
  return out;
}

// The schedule's offset is taken as it comes, unclamped.
std::int64_t day_start(std::int64_t ts, std::int32_t tz) { return civil::local_day_start(ts, tz); }

// ---- The day view ----

namespace {

using halmo_proto::amp::AmpChange;
using halmo_proto::amp::AmpSched;
using overview::Level;

constexpr std::uint32_t kDaySeconds = 86400;
// Stretches of missing or silent play shorter than this are noise.
constexpr std::uint32_t kMinGapSeconds = 60;
// A fault shorter than this in total gives no fault verdict.
constexpr std::uint32_t kMinFaultSeconds = 60;

// The four state words that make a lane stretch a warning.
constexpr std::array<std::string_view, 4> kFaults = {"DISTORTED", "NO_CURRENT", "IDLE_NOISE", "LOAD_CHANGED"};
constexpr std::string_view kNoCurrent = "NO_CURRENT";
constexpr std::string_view kNotPlaying = "NOT_PLAYING";

bool is_fault(std::string_view code) { return std::find(kFaults.begin(), kFaults.end(), code) != kFaults.end(); }

// The channel's slot on switch: 1 for channel 0 or 1, else 2.
std::size_t on_index(std::uint8_t amp) { return amp <= 1 ? 0 : 1; }

// One point's changes, by time; the later list entry last among equal times,
// so that the latest value at a time is one binary search away.
class History {
 public:
  // Keeps pointers into changes, which must outlive the History. The stable sort keeps list order
  // among equal times.
  History(const std::vector<AmpChange>& changes, std::string_view key) {
    for (const auto& c : changes)
      if (c.p == key) items_.push_back({c.ts, &c.v});
    std::stable_sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) { return a.ts < b.ts; });
  }
  const std::string* at(std::int64_t t) const {
    const auto it =
        std::upper_bound(items_.begin(), items_.end(), t, [](std::int64_t x, const Item& i) { return x < i.ts; });
    // upper_bound finds the first item after t, so the item before it is the latest at or before
    // t; the result is nullptr when every change is later than t or there are none.
    return it == items_.begin() ? nullptr : std::prev(it)->v;
  }
  template <typename F>
  void each_time(F&& f) const {
    for (const auto& i : items_) f(i.ts);
  }

 private:
  struct Item {
    std::int64_t ts;
    const std::string* v;
  };
  std::vector<Item> items_;
};

// A stretch of the day in hours and minutes, to the nearest minute with
// halves up: 59 minutes 30 seconds of play already read "1 giờ".
std::string span_text(std::uint64_t seconds) { return fmt::hours_minutes((seconds + 30) / 60); }

std::uint32_t seconds_of_day(std::int64_t ts, std::int64_t start) {
  // Seconds from start, clamped to 0..86400, so changes before the day count as its start and
  // later ones as its end.
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(civil::sub_sat(ts, start), 0, kDaySeconds));
}

void sort_unique(std::vector<std::uint32_t>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

std::uint64_t total(const std::vector<LaneSeg>& lane, SegKind kind) {
  std::uint64_t sum = 0;
  for (const auto& s : lane)
    if (s.kind == kind) sum += s.end_s - s.start_s;
  return sum;
}

// Warnings win over misses, and misses over a plain pass.
std::optional<Verdict> verdict(const std::vector<LaneSeg>& left, const std::vector<LaneSeg>& right) {
  const std::uint64_t warn_l = total(left, SegKind::Warn);
  const std::uint64_t warn_r = total(right, SegKind::Warn);
  const std::uint64_t worst = std::max(warn_l, warn_r);
  // Once one lane passes the threshold, any NO_CURRENT warning in either lane, however short,
  // raises the level to Fault.
  if (worst >= kMinFaultSeconds) {
    Level level = Level::Warning;
    for (const auto* lane : {&left, &right})
      for (const auto& s : *lane)
        if (s.kind == SegKind::Warn && s.code == kNoCurrent) level = Level::Fault;
    if (warn_l >= kMinFaultSeconds && warn_r >= kMinFaultSeconds) return Verdict{level, "Hai loa lỗi " + span_text(worst)};
    // Equal totals on both sides are reported as the left speaker.
    if (warn_l < warn_r) return Verdict{level, "Loa phải lỗi " + span_text(warn_r)};
    return Verdict{level, "Loa trái lỗi " + span_text(warn_l)};
  }
  const std::uint64_t miss = std::max(total(left, SegKind::Miss), total(right, SegKind::Miss));
  if (miss >= kMinGapSeconds) return Verdict{Level::Warning, "Không phát " + span_text(miss)};
  const auto has_ok = [](const std::vector<LaneSeg>& lane) {
    return std::any_of(lane.begin(), lane.end(), [](const LaneSeg& s) { return s.kind == SegKind::Ok; });
  };
  // Below both thresholds the day passes only if some stretch played normally; otherwise there is
  // no verdict.
  if (has_ok(left) || has_ok(right)) return Verdict{Level::Normal, "Đạt"};
  return std::nullopt;
}

}  // namespace

std::string LaneSeg::text(std::string_view side) const {
  std::string label(side);
  // An unknown side key is used as given.
  if (side == "1l") label = "Kênh 1, loa trái";
  else if (side == "1r") label = "Kênh 1, loa phải";
  else if (side == "2l") label = "Kênh 2, loa trái";
  else if (side == "2r") label = "Kênh 2, loa phải";
  const auto minute = [](std::uint32_t m) { return static_cast<std::uint16_t>(std::min<std::uint32_t>(m, kDayMinutes)); };
  // The start is floored to a minute and the end rounded up, both capped at the day's end, so 125
  // to 3599 seconds reads 00:02–01:00.
  const std::string range = hm(minute(start_s / 60)) + "–" + hm(minute(end_s / 60 + (end_s % 60 != 0 ? 1 : 0)));
  std::string what;
  switch (kind) {
    case SegKind::Ok: what = "có phát, loa kêu bình thường"; break;
    case SegKind::Warn: what = halmo_proto::text::lower(halmo_client::amp::state_long(code)); break;
    case SegKind::Miss: what = "đến giờ mà không phát"; break;
    case SegKind::NoData: what = "mất kết nối, không có dữ liệu"; break;
    case SegKind::Later: what = "chưa tới giờ"; break;
  }
  // Upcoming stretches carry no length.
  if (kind == SegKind::Later) return label + " · " + range + ": " + what + ".";
  const std::uint64_t length = end_s > start_s ? end_s - start_s : 0;
  return label + " · " + range + " (" + span_text(length) + "): " + what + ".";
}

bool LaneSeg::bad() const { return kind == SegKind::Warn && code == kNoCurrent; }

std::string DayView::played_text() const {
  if (!on) return "Kênh này không chạy theo lịch: chỉ phát khi bấm tay.";
  if (planned == 0) return "Chưa có khung giờ nào trong lịch.";
  return "Hôm nay đã phát " + dur_text(played) + " / " + dur_text(planned) + " theo lịch.";
}

// Follows History::at's rule without sorting: among entries at or before at, the latest time wins,
// and the later list entry wins a tie.
std::optional<std::string> value_at(const std::vector<AmpChange>& changes, std::string_view key, std::int64_t at) {
  const AmpChange* best = nullptr;
  for (const auto& c : changes)
    if (c.p == key && c.ts <= at && (!best || c.ts >= best->ts)) best = &c;
  if (!best) return std::nullopt;
  return best->v;
}

DayView build(const std::optional<AmpSched>& sched, const std::vector<AmpChange>& changes, std::uint8_t amp,
              std::int64_t now, const std::vector<std::string>& names) {
  DayView view;
  // With no schedule, the day starts from the fixed offset 420, and the channel is off, so nothing
  // is planned.
  const std::int64_t start = day_start(now, sched ? sched->tz() : 420);
  view.now_s = seconds_of_day(now, start);
  const Slots none;
  const Slots& slots = sched ? sched->slots : none;
  view.on = sched && sched->on[on_index(amp)];

  const Occupancy occ = planned_minutes(slots, amp);
  const auto planned = [&](std::uint32_t t) {
    // The minute index is capped at the last minute, so the day-end second 86400 reads minute
    // 1439.
    return view.on && occ[std::min<std::uint32_t>(t / 60, kDayMinutes - 1)] != 0;
  };

  // Every lane is cut at day start, now and day end; slot edges are added only when the channel
  // follows the schedule.
  std::vector<std::uint32_t> base = {0, view.now_s, kDaySeconds};
  if (view.on)
    for (const auto& s : slots) {
      if (s.amp != amp) continue;
      for (const auto& r : day_pieces(s)) {
        base.push_back(std::uint32_t{r.from} * 60);
        base.push_back(std::uint32_t{r.to} * 60);
      }
    }
  const History online(changes, "online");
  const auto offline = [&](std::uint32_t t) {
    const std::string* v = online.at(civil::add_sat(start, t));
    // Offline only where the latest online change is "0"; with no online history, the device
    // counts as online.
    return v && *v == "0";
  };
  // Adding every change time of the history and of online means the value and the online state are
  // constant within each stretch, so reading both at t0 holds for the whole stretch.
  const auto cuts_with = [&](const History& h) {
    std::vector<std::uint32_t> cuts = base;
    const auto add = [&](std::int64_t ts) { cuts.push_back(seconds_of_day(ts, start)); };
    h.each_time(add);
    online.each_time(add);
    sort_unique(cuts);
    return cuts;
  };

  // State keys use "1" for channel 1 and "2" for any other.
  const std::string channel = amp == 1 ? "1" : "2";
  for (const char side : {'l', 'r'}) {
    const History state(changes, "ch" + channel + side + "_state");
    const auto cuts = cuts_with(state);
    std::vector<LaneSeg>& lane = side == 'l' ? view.left : view.right;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
      const std::uint32_t t0 = cuts[i];
      const std::uint32_t t1 = cuts[i + 1];
      std::optional<LaneSeg> seg;
      const auto make = [&](SegKind kind, std::string code = {}) { seg = LaneSeg{std::move(code), t0, t1, kind}; };
      // Past stretches are labelled from data. A fault word gives Warn, NOT_PLAYING gives Miss
      // only when planned, and any other word gives Ok; missing data or offline gives NoData only
      // when planned. From now on, stretches are Later when planned and skipped otherwise; since
      // now is a cut, no stretch spans it.
      if (t0 < view.now_s) {
        const std::string* v = state.at(civil::add_sat(start, t0));
        if (v && !offline(t0)) {
          if (is_fault(*v)) make(SegKind::Warn, *v);
          else if (*v == kNotPlaying) { if (planned(t0)) make(SegKind::Miss); }
          else make(SegKind::Ok);
        } else if (planned(t0)) {
          make(SegKind::NoData);
        }
      } else if (planned(t0)) {
        make(SegKind::Later);
      }
      if (!seg) continue;
      // A stretch is joined onto the previous one when they touch and share kind and code.
      if (!lane.empty() && lane.back().end_s == t0 && lane.back().kind == seg->kind && lane.back().code == seg->code)
        lane.back().end_s = t1;
      else
        lane.push_back(std::move(*seg));
    }
    // Short Miss and NoData stretches are dropped after joining, so touching short pieces are
    // judged by their joined length.
    std::erase_if(lane, [](const LaneSeg& s) {
      return (s.kind == SegKind::Miss || s.kind == SegKind::NoData) && s.end_s - s.start_s < kMinGapSeconds;
    });
  }

  const History play(changes, "ch" + std::to_string(amp) + "_play");
  const auto cuts = cuts_with(play);
  std::uint64_t played_s = 0;
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    const std::uint32_t t0 = cuts[i];
    // Play time counts only planned, online, past seconds whose play value is "1", with the last
    // stretch cut at now.
    if (t0 >= view.now_s || !planned(t0) || offline(t0)) continue;
    const std::string* v = play.at(civil::add_sat(start, t0));
    if (v && *v == "1") played_s += std::min(cuts[i + 1], view.now_s) - t0;
  }
  // Rounded to the nearest minute, halves up.
  view.played = static_cast<std::uint32_t>((played_s + 30) / 60);
  view.planned = view.on ? daily_minutes(slots, amp) : 0;
  view.plan = plan(slots, amp, names);
  view.chips = chips(slots, amp, names);
  view.verdict = verdict(view.left, view.right);
  return view;
}

std::optional<std::string> now_line(const AmpSched& sched, std::uint8_t amp, bool playing,
                                    const std::optional<std::string>& file, std::optional<std::size_t> slot,
                                    std::int64_t now) {
  if (!sched.on[on_index(amp)]) return std::nullopt;
  const std::string what = file && !file->empty() ? *file : std::string(kTestTone);
  if (playing) {
    if (slot && *slot < sched.slots.size() && sched.slots[*slot].amp == amp)
      return "Đang phát " + what + " · tới " + amp::fmt_hhmm(sched.slots[*slot].end);
    return "Đang phát " + what;
  }
  // Local time of day in seconds, with the schedule's offset taken as minutes, wrapped into one
  // day.
  const std::int64_t local = civil::floor_mod(civil::add_sat(now, std::int64_t{sched.tz()} * 60), kDaySeconds);
  const std::int64_t minute = std::min<std::int64_t>(local / 60, kDayMinutes - 1);
  std::optional<std::uint16_t> next;
  std::int64_t nearest = 0;
  for (const auto& s : sched.slots) {
    if (s.amp != amp) continue;
    // ahead counts from the minute after the current one, so a slot starting in the next minute is
    // 0 away and one starting this minute is 1439 away. The first slot wins among equal distances.
    const std::int64_t ahead = civil::floor_mod(std::int64_t{s.start} - minute - 1, kDayMinutes);
    if (!next || ahead < nearest) {
      next = s.start;
      nearest = ahead;
    }
  }
  if (!next) return "Đang nghỉ theo lịch";
  return "Đang nghỉ theo lịch · phát lại lúc " + amp::fmt_hhmm(*next);
}

// ---- Files, speaker-current ranges and replies ----

namespace {

constexpr std::string_view kRangeInputs = "Nhập hai số mA, từ 0 đến 5000.";
constexpr std::string_view kRangeOrder = "Số \"từ\" phải nhỏ hơn số \"đến\".";
// The bar reaches this far beyond the largest value drawn on it.
constexpr double kBandHeadroom = 1.3;
// The bar's scale never drops below this, so small values are not stretched across the whole bar.
constexpr double kBandFloorMa = 10.0;

struct Words {
  std::string_view word;
  std::string_view text;
};

// The amplifier's refusal words.
constexpr std::array<Words, 7> kRefusals = {{
    {"luu_hong", "Thiết bị không lưu được. Thử lại."},
    {"dang_dung", "File đang dùng trong lịch hoặc đang phát. Bỏ khỏi lịch trước."},
    {"khung_sai", "Thiết bị không nhận khung giờ này."},
    {"nguong_sai", "Thiết bị không nhận khoảng này."},
    {"nhieu_khung", "Thiết bị chỉ giữ được 16 khung giờ."},
    {"khong_ho_tro", "Thiết bị chưa hỗ trợ cài đặt này."},
    {"khong_co_file", "File này không còn trên thiết bị."},
}};
constexpr std::string_view kRefusedOther = "Thiết bị không nhận cài đặt này.";

// The server's codes with a fixed sentence.
constexpr std::array<Words, 5> kCodes = {{
    {"offline", "Âm ly đang mất kết nối."},
    {"not_found", "Máy chủ chưa hỗ trợ cài đặt này."},
    {"unsupported", "Thiết bị chưa hỗ trợ cài đặt này."},
    {"gui_lenh_hong", "Máy chủ chưa gửi được lệnh. Thử lại sau."},
    {"device_timeout", "Âm ly không trả lời. Thử lại."},
}};

template <std::size_t N>
std::optional<std::string_view> look_up(const std::array<Words, N>& table, std::string_view word) {
  for (const auto& w : table)
    if (w.word == word) return w.text;
  return std::nullopt;
}

// Free space above the total counts as nothing used.
std::uint32_t used_kb(std::uint32_t total_kb, std::uint32_t free_kb) { return free_kb > total_kb ? 0 : total_kb - free_kb; }

// x in percent of a bar 1.3 times `top` long, held to the bar. 1.3 times a
// value near the largest double is beyond it: x is divided by the two
// apart then.
double percent(double x, double top) {
  const double scale = kBandHeadroom * top;
  const double share = std::isfinite(scale) ? x / scale : x / top / kBandHeadroom;
  return std::clamp(share * 100.0, 0.0, 100.0);
}

}  // namespace

std::string space_text(std::uint32_t total_kb, std::uint32_t free_kb) {
  // With an unknown total, only the free space is shown.
  if (total_kb == 0) return "Còn trống " + n(free_kb) + " kB.";
  return "Đã dùng " + n(used_kb(total_kb, free_kb)) + " kB / " + n(total_kb) + " kB, còn trống " + n(free_kb) + " kB.";
}

std::optional<double> space_pct(std::uint32_t total_kb, std::uint32_t free_kb) {
  if (total_kb == 0) return std::nullopt;
  return std::min(100.0, double(used_kb(total_kb, free_kb)) / double(total_kb) * 100.0);
}

std::optional<double> parse_ma(std::string_view text) {
  std::string s(halmo_proto::text::trim(text));
  std::replace(s.begin(), s.end(), ',', '.');
  // The usual number syntax allows a plus sign; the shared reader does not.
  if (s.size() > 1 && s[0] == '+' && s[1] != '-' && s[1] != '+') s.erase(0, 1);
  // By here " +12,5 " reads as "12.5". Only one leading plus is removed, and not one before
  // another sign, so "+-3" is left for parse_real. Anything not finite, below 0 or above
  // kMaxMilliamps is refused.
  const auto value = halmo_proto::number::parse_real(s);
  if (!value || !std::isfinite(*value) || *value < 0 || *value > halmo_proto::amp::kMaxMilliamps) return std::nullopt;
  return *value;
}

std::string ma_input(double ma) {
  if (!std::isfinite(ma)) return {};
  const double whole = halmo_proto::number::round_half_away(ma);
  // Values within 0.05 of a whole number show as that number, so 12.04 reads "12", while 12.3 goes
  // through comma_decimal with one decimal.
  if (std::fabs(ma - whole) < 0.05) return std::to_string(halmo_proto::number::saturate_i64(whole));
  // The text of an input box, in the form parse_ma reads back.
  return halmo_proto::number::comma_decimal(ma, {.decimals = 1});
}

halmo_proto::Result<std::pair<double, double>, std::string> check_range(std::string_view from, std::string_view to) {
  const auto lo = parse_ma(from);
  const auto hi = parse_ma(to);
  if (!lo || !hi) return halmo_proto::Err(std::string(kRangeInputs));
  // Equal values fail, as reversed ones do.
  if (!(*lo < *hi)) return halmo_proto::Err(std::string(kRangeOrder));
  return std::pair{*lo, *hi};
}

Band band(const std::optional<halmo_proto::amp::Range>& range, std::optional<double> reading) {
  // A reading that is no number has no place on the bar.
  if (reading && !std::isfinite(*reading)) reading.reset();
  const double hi = range ? range->hi : 0.0;
  // top is the largest of kBandFloorMa, the range's upper end and the reading. With range 20–40
  // and reading 30, top is 40 and the bar spans 52, so left is about 38.5, width about 38.5 and
  // the marker about 57.7.
  const double top = std::max({kBandFloorMa, hi, reading.value_or(0.0)});
  Band out;
  if (reading) out.marker = percent(*reading, top);
  if (range) {
    out.left = percent(range->lo, top);
    out.width = percent(range->hi, top) - out.left;
  }
  return out;
}

RangeNote range_note(std::optional<double> reading, bool playing, const std::optional<halmo_proto::amp::Range>& range) {
  if (!range) return {"Chưa đặt ngưỡng: thiết bị đang so với mức đã học.", false};
  if (!reading || !playing) return {"Kênh đang nghỉ: không đo, không cảnh báo.", false};
  // Only a playing channel whose reading lies outside the closed range returns true; the bounds
  // themselves count as inside.
  if (range->lo <= *reading && *reading <= range->hi) return {"Đang trong khoảng bình thường.", false};
  return {"Đang ngoài khoảng: thiết bị báo loa này không bình thường.", true};
}

std::string error_text(std::uint16_t status, std::string_view code, std::string_view message) {
  // A network error shows its own message when it has one.
  if (code == "network" && !message.empty()) return std::string(message);
  if (const auto text = look_up(kCodes, code)) return std::string(*text);
  // Refusals are looked up by message; any other word gets the generic refusal text.
  if (code == "device_refused" || code == "bad_request")
    return std::string(look_up(kRefusals, message).value_or(kRefusedOther));
  // Any other code is worded by status: below 500 as a sending failure, otherwise as a server
  // fault.
  return status < 500 ? "Không gửi được. Thử lại sau." : "Máy chủ đang lỗi. Thử lại sau.";
}

}  // namespace halmo_client::ampday
