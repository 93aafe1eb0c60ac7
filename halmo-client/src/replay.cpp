/*
 * Loads the list of a camera's recordings for replay and turns it into events to open and
 * positions to play. Loader runs one list request at a time. asked or asked_tail starts it, and
 * each on_list answer adds a page and may return the Window of the next page, which the caller
 * requests and reports through asked_more. finish then folds the pages into spans_, what_ and ai_,
 * while on_fail, on_lost and tick end a request early through fail. first_window and tail_window
 * give the time ranges to ask for, RecWait ties bare errors to requests still waiting, and
 * EndWatch and SeekLimit pace refreshes and seeks during playback.
 */
#include "halmo_client/replay.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "halmo_client/civil.hpp"

namespace halmo_client::replay {
namespace {

using halmo_proto::ws::ErrorCode;

constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kDaySecs = civil::kSecondsPerDay;
// The first window: today and the 29 days before it.
constexpr std::int64_t kFirstWindowDays = 30;
// A refresh reaches back at most this far before the end of today.
constexpr std::uint64_t kTailReachSecs = 2764800;  // 32 days
// An event starting this soon after a time still counts as its event.
constexpr std::uint64_t kMatchAheadSecs = 30;
// Playback starts this long before the moment of interest.
constexpr std::uint64_t kLeadSecs = 2;
// Playback whose position has not moved for this long is reported as stalled.
constexpr std::uint64_t kStallMs = 12000;
// Shortest gap between two refreshes asked for near the end of playback.
constexpr std::uint64_t kRefreshEveryMs = 20000;
// At most kSeeksPerWindow seeks are allowed within any kSeekWindowMs.
constexpr std::uint64_t kSeekWindowMs = 60000;
constexpr std::size_t kSeeksPerWindow = 5;

std::uint64_t elapsed(std::uint64_t now, std::uint64_t then) { return now < then ? 0 : now - then; }
std::uint64_t sub_u64(std::uint64_t a, std::uint64_t b) { return a < b ? 0 : a - b; }
std::uint64_t as_u64(std::int64_t t) { return t < 0 ? 0 : static_cast<std::uint64_t>(t); }
std::int64_t as_i64(std::uint64_t t) {
  return t > static_cast<std::uint64_t>(kI64Max) ? kI64Max : static_cast<std::int64_t>(t);
}

rec::Span span_of(const RecRange& r) { return {r.start, r.end, r.event ? rec::Kind::Event : rec::Kind::Continuous}; }

// The first entry whose start lies in [start, end); entries sorted by start.
template <typename Entry>
const Entry* first_in(const std::vector<Entry>& entries, std::uint64_t start, std::uint64_t end) {
  // Needs entries sorted by start, which finish ensures.
  const auto it = std::lower_bound(entries.begin(), entries.end(), start,
                                   [](const Entry& e, std::uint64_t s) { return e.start < s; });
  return it != entries.end() && it->start < end ? &*it : nullptr;
}

// The received entries, then the held ones whose event the refresh did not list.
template <typename Entry>
std::vector<Entry> laid_over(std::vector<Entry> received, const std::vector<Entry>& held) {
  // Only the received entries are searched, so held entries never hide each other, and a received
  // entry replaces a held one with the same start.
  const std::size_t fresh = received.size();
  for (const Entry& e : held) {
    const auto listed = std::find_if(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(fresh),
                                     [&](const Entry& r) { return r.start == e.start; });
    if (listed == received.begin() + static_cast<std::ptrdiff_t>(fresh)) received.push_back(e);
  }
  return received;
}

template <typename Entry>
void sort_by_start(std::vector<Entry>& entries) {
  // The sort is stable, so entries with equal starts keep their order.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.start < b.start; });
}

std::int64_t today_of(std::uint64_t now, std::int32_t tz) { return rec::day_of(now, tz); }

}  // namespace

std::optional<std::string_view> note(Load state) {
  switch (state) {
    case Load::Unsupported:
      return "Camera chưa hỗ trợ xem lại";
    case Load::NoCard:
      return "Camera chưa có thẻ nhớ";
    case Load::Offline:
      return "Camera đang mất kết nối";
    case Load::Lost:
      return "Mất kết nối tới máy chủ";
    case Load::TooFast:
      return "Hỏi quá nhanh. Chờ vài giây rồi thử lại.";
    case Load::Failed:
      return "Chưa tải được danh sách đoạn ghi";
    case Load::Idle:
    case Load::Loading:
      return "Đang tải danh sách đoạn ghi";
    case Load::Loaded:
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string_view> cause_label(RecWhat what) {
  switch (what) {
    case RecWhat::Person:
      return "Có người";
    case RecWhat::Pet:
      return "Thú nuôi";
    case RecWhat::Motion:
      return "Chuyển động";
    case RecWhat::Manual:
      return "Bấm ghi";
    case RecWhat::Unknown:
      return std::nullopt;
  }
  return std::nullopt;
}

// ---- Loader ----

void Loader::fail(Load kind) {
  // Read before pending_ is cleared.
  const bool was_tail = pending_ && pending_->tail;
  pending_.reset();
  // A missing card, or any failure before a first full load, wipes the list and shows the failure.
  // A failed refresh of a loaded list keeps the list: a full reload records the failure in more_,
  // and a tail refresh fails without a note.
  if (kind == Load::NoCard || state_ != Load::Loaded) {
    spans_.clear();
    what_.clear();
    ai_.clear();
    loaded_at_.reset();
    more_.reset();
    state_ = kind;
  } else if (!was_tail) {
    more_ = kind;
  }
}

void Loader::asked(std::optional<std::string> ref, std::uint64_t from, std::uint64_t now_ms) {
  // An unsent request counts as a lost link.
  if (!ref) return fail(Load::Lost);
  Asked a;
  a.ref = std::move(*ref);
  a.sent = now_ms;
  a.from = from;
  // Replaces any request in flight, so a late answer to the old one no longer matches.
  pending_ = std::move(a);
  more_.reset();
  // A list that is already loaded stays visible while it reloads.
  if (state_ != Load::Loaded) state_ = Load::Loading;
}

void Loader::asked_more(std::optional<std::string> ref, std::uint64_t now_ms) {
  if (!pending_) return;
  // When a page request cannot be sent, the pages already gathered are kept.
  if (!ref) return finish(now_ms);
  pending_->ref = std::move(*ref);
  pending_->sent = now_ms;
  // The page count saturates at 255.
  if (pending_->pages < std::numeric_limits<std::uint8_t>::max()) ++pending_->pages;
}

void Loader::asked_tail(std::optional<std::string> ref, std::uint64_t from, std::uint64_t now_ms) {
  // Ignored unless a list is loaded and nothing is in flight.
  if (state_ != Load::Loaded || pending_ || !ref) return;
  Asked a;
  a.ref = std::move(*ref);
  a.sent = now_ms;
  a.from = from;
  a.tail = true;
  pending_ = std::move(a);
}

std::optional<Window> Loader::on_list_ai(std::string_view ref, std::span<const RecRange> ranges,
                                         std::span<const RecWhat> what, std::span<const std::optional<RecAi>> ai,
                                         bool truncated, bool card, std::uint64_t now_ms) {
  // Answers to an older or unknown request are dropped.
  if (!pending_ || pending_->ref != ref) return std::nullopt;
  if (!card) {
    fail(Load::NoCard);
    return std::nullopt;
  }
  // An empty page ends the load with whatever earlier pages gathered.
  if (ranges.empty()) {
    finish(now_ms);
    return std::nullopt;
  }
  Asked& p = *pending_;
  std::uint64_t oldest = ranges.front().start;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const RecRange& r = ranges[i];
    p.spans.push_back(span_of(r));
    oldest = std::min(oldest, r.start);
    if (!r.event) continue;  // causes belong to event recordings only
    // what and ai run parallel to ranges by index; a shorter list simply stops adding entries.
    if (i < what.size() && what[i] != RecWhat::Unknown) p.what.push_back(WhatAt{r.start, what[i]});
    if (i < ai.size() && ai[i]) p.ai.push_back(AiAt{r.start, *ai[i]});
  }
  // The next page covers the span from the request's start to the oldest start seen. It is asked
  // for only when the answer was cut short, the page cap is not reached, and from is still older
  // than that oldest start. For example, from 1000 with oldest 5000 gives Window{1000, 5000}.
  if (truncated && p.pages < kMaxPages && p.from < oldest) return Window{p.from, oldest};
  finish(now_ms);
  return std::nullopt;
}

std::optional<Window> Loader::on_list_what(std::string_view ref, std::span<const RecRange> ranges,
                                           std::span<const RecWhat> what, bool truncated, bool card,
                                           std::uint64_t now_ms) {
  return on_list_ai(ref, ranges, what, {}, truncated, card, now_ms);
}

std::optional<Window> Loader::on_list(std::string_view ref, std::span<const RecRange> ranges, bool truncated, bool card,
                                      std::uint64_t now_ms) {
  return on_list_ai(ref, ranges, {}, {}, truncated, card, now_ms);
}

void Loader::on_fail(std::string_view ref, ErrorCode code) {
  if (!pending_ || pending_->ref != ref) return;
  // Codes without a state of their own count as a plain failure.
  switch (code) {
    case ErrorCode::TooMany:
      return fail(Load::TooFast);
    case ErrorCode::Offline:
      return fail(Load::Offline);
    case ErrorCode::Unsupported:
      return fail(Load::Unsupported);
    default:
      return fail(Load::Failed);
  }
}

void Loader::on_lost() {
  if (pending_) fail(Load::Lost);
}

void Loader::tick(std::uint64_t now_ms) {
  // A request left unanswered for kRequestTimeoutMs fails.
  if (pending_ && elapsed(now_ms, pending_->sent) >= kRequestTimeoutMs) fail(Load::Failed);
}

void Loader::finish(std::uint64_t now_ms) {
  if (!pending_) return;
  Asked done = std::move(*pending_);
  pending_.reset();
  std::vector<rec::Span> spans = std::move(done.spans);
  // A tail refresh adds its spans to the held ones, which normalize then merges, and lays its
  // causes over the held ones. A full load replaces all three lists and stamps loaded_at_.
  if (done.tail) {
    spans.insert(spans.end(), spans_.begin(), spans_.end());
    what_ = laid_over(std::move(done.what), what_);
    ai_ = laid_over(std::move(done.ai), ai_);
  } else {
    what_ = std::move(done.what);
    ai_ = std::move(done.ai);
    loaded_at_ = now_ms;
    more_.reset();
  }
  spans_ = rec::normalize(spans);
  // Both lists must be sorted by start for first_in.
  sort_by_start(what_);
  sort_by_start(ai_);
  state_ = Load::Loaded;
}

std::vector<EventLine> Loader::event_rows(std::int64_t t, std::int32_t tz) const {
  std::vector<EventLine> out;
  // Rows come newest first. Each row takes the first AI entry and the first cause entry that start
  // within its event.
  for (rec::EventRow& row : rec::events_of_day(spans_, t, tz)) {
    EventLine line;
    if (const AiAt* a = first_in(ai_, row.start, row.end)) line.ai = a->ai;
    if (const WhatAt* w = first_in(what_, row.start, row.end)) {
      if (const auto label = cause_label(w->what)) line.label = std::string(*label);
    }
    line.clock = std::move(row.clock);
    line.length = std::move(row.length);
    line.start = row.start;
    line.end = row.end;
    out.push_back(std::move(line));
  }
  return out;
}

// ---- Windows ----

Window first_window(std::uint64_t now, std::int32_t tz) {
  const std::int64_t today = today_of(now, tz);
  // From today's midnight minus 29 days up to tomorrow's midnight: 30 whole local days.
  return Window{as_u64(civil::sub_sat(today, (kFirstWindowDays - 1) * kDaySecs)),
                as_u64(civil::add_sat(today, kDaySecs))};
}

std::uint64_t tail_window(std::uint64_t from, std::uint64_t now, std::int32_t tz) {
  const std::uint64_t end = as_u64(civil::add_sat(today_of(now, tz), kDaySecs));
  // A tail request starts no earlier than 32 days before tomorrow's midnight and no later than
  // that midnight.
  return std::clamp(from, sub_u64(end, kTailReachSecs), end);
}

FollowDay follow_day(bool follow, std::int64_t shown, std::uint64_t prev, std::uint64_t now, std::int32_t tz) {
  const std::int64_t dp = rec::day_of(prev, tz);
  const std::int64_t dn = rec::day_of(now, tz);
  // The shown day moves along only when following, when it was the day of prev, and when the day
  // changed between prev and now. The second field is the day of now.
  return FollowDay{follow && shown == dp && dp != dn, dn};
}

// ---- RecWait ----

void RecWait::add(std::string ref, std::uint64_t now_ms) {
  // Expired entries are dropped before each addition.
  purge(now_ms);
  entries_.push_back(Entry{std::move(ref), now_ms});
}

void RecWait::done(std::string_view ref) {
  std::erase_if(entries_, [&](const Entry& e) { return e.ref == ref; });
}

void RecWait::clear() { entries_.clear(); }

void RecWait::purge(std::uint64_t now_ms) {
  std::erase_if(entries_, [&](const Entry& e) { return elapsed(now_ms, e.sent) >= kRequestTimeoutMs; });
}

std::optional<RecWait::Entry> RecWait::claim_error(ErrorCode code, std::uint64_t now_ms) {
  purge(now_ms);
  // Only a bad-request error is charged to a waiting request, and always to the oldest one.
  if (code != ErrorCode::BadRequest || entries_.empty()) return std::nullopt;
  Entry first = std::move(entries_.front());
  entries_.erase(entries_.begin());
  return first;
}

// ---- Event lines ----

std::string EventLine::aria() const {
  std::string out;
  if (label) out += *label + ", ";
  // The parts are joined with commas: the label if there is one, then the clock, then the length.
  out += clock + ", dài " + length;
  return out;
}

std::uint64_t EventLine::play_from(std::optional<std::uint64_t> hint) const {
  // A hint inside the event starts play 2 s before the hint, but not before the event's start:
  // with start 100, hint 150 gives 148 and hint 101 gives 100. Without such a hint, the AI time is
  // used the same way.
  if (hint && start <= *hint && *hint <= end) return std::max(start, sub_u64(*hint, kLeadSecs));
  if (ai && ai->luc && start <= *ai->luc && *ai->luc <= end) return std::max(start, sub_u64(*ai->luc, kLeadSecs));
  return start;
}

std::optional<std::uint64_t> event_for(std::span<const EventLine> lines, std::uint64_t t) {
  // An exact start wins first, then an event holding t, then one starting at most 30 s after t.
  // Within each pass, the first line listed wins.
  for (const EventLine& l : lines)
    if (l.start == t) return t;
  for (const EventLine& l : lines)
    if (l.start <= t && t <= l.end) return l.start;
  for (const EventLine& l : lines)
    if (l.start > t && l.start - t <= kMatchAheadSecs) return l.start;
  return std::nullopt;
}

OpenAt open_at_step(Load state, bool busy, std::span<const EventLine> lines, std::uint64_t t) {
  // When no event matches, the answer depends on the load state.
  if (const auto start = event_for(lines, t)) return OpenAt{OpenAt::Open{*start}};
  // Read by value: a state from outside the enum's range still has an answer.
  const auto value = static_cast<std::uint8_t>(state);
  if (value == static_cast<std::uint8_t>(Load::Loaded)) {
    // A loaded list that lacks the event waits only while busy.
    return busy ? OpenAt{OpenAt::Wait{}} : OpenAt{OpenAt::Missing{}};
  }
  if (value <= static_cast<std::uint8_t>(Load::Failed) || value == 9) return OpenAt{OpenAt::Missing{}};
  return OpenAt{OpenAt::Wait{}};
}

std::vector<rec::Span> spans_of_day(std::span<const rec::Span> spans, std::int64_t day) {
  const std::int64_t day_end = civil::add_sat(day, kDaySecs);
  std::vector<rec::Span> out;
  for (const rec::Span& s : spans) {
    // Spans that overlap the day are kept whole, not clipped to it.
    if (s.start < s.end && as_i64(s.start) < day_end && as_i64(s.end) > day) out.push_back(s);
  }
  return out;
}

double bar_x(Axis axis, const Rect& rect, double x, double y, double size) {
  const double length = axis == Axis::Horizontal ? rect.width : rect.height;
  // A degenerate bar or rect gives 0.
  if (!(std::isfinite(size) && size > 0 && std::isfinite(length) && length > 0)) return 0;
  const double v = axis == Axis::Horizontal ? (x - rect.left) / length : (y - rect.top) / length;
  if (std::isnan(v)) return 0;
  // The pointer's share along the axis, held to [0,1] and scaled to size: left 10, width 200, x 60
  // and size 100 give 25.
  return size * std::clamp(v, 0.0, 1.0);
}

std::string still_label(std::uint64_t t, std::int32_t tz) { return "Hình ghi lúc " + rec::clock_label(t, tz); }

std::string tag_label(std::uint64_t t, std::int32_t tz) { return "Xem lại " + rec::clock_label(t, tz); }

// ---- Watches ----

EndStep EndWatch::step(std::uint64_t now_ms, double pos, bool playing, bool busy) {
  // Any change of a finite position restarts the stall clock.
  if (std::isfinite(pos) && (!last_pos || *last_pos != pos)) {
    last_pos = pos;
    since = now_ms;
  }
  if (!since) since = now_ms;
  // Paused playback is always quiet, but the stall clock is not reset while paused.
  if (!playing) return EndStep::Quiet;
  // A stall is reported even while busy.
  if (elapsed(now_ms, *since) >= kStallMs) return EndStep::Stalled;
  if (busy) return EndStep::Quiet;
  // Refresh is asked for at most once every 20 s.
  if (fired && elapsed(now_ms, *fired) < kRefreshEveryMs) return EndStep::Quiet;
  fired = now_ms;
  return EndStep::Refresh;
}

bool SeekLimit::allow(std::uint64_t now_ms) {
  // Times older than the window drop out, so the limit applies over a sliding window.
  std::erase_if(times, [&](std::uint64_t t) { return elapsed(now_ms, t) >= kSeekWindowMs; });
  if (times.size() >= kSeeksPerWindow) return false;
  times.push_back(now_ms);
  return true;
}

}  // namespace halmo_client::replay
