/*
 * Works out a camera lamp's state as shown now, from the last LampSeen snapshot and the current
 * clock in milliseconds. It also builds requests to toggle or dim the lamp and words its labels
 * and errors. A timer's remaining seconds are the reported `left` minus the whole seconds elapsed
 * since seen_ms, so an old snapshot keeps counting down without new data. on_at, left_at, expired,
 * sub_label and pane_sub all go through remaining, so they agree on when the timer ran out.
 */
#include "halmo_client/lampctl.hpp"

#include <algorithm>
#include <limits>

#include "halmo_client/camcfg.hpp"
#include "halmo_client/fmt.hpp"

namespace halmo_client::lampctl {

namespace {

std::string n(std::uint64_t v) { return std::to_string(v); }

// Whole seconds since the state was received, held to the u32 range.
std::uint32_t elapsed_s(const LampSeen& seen, std::uint64_t now_ms) {
  // A clock earlier than seen_ms counts as no time passed. Example: seen at 10 000 ms and now 12
  // 500 ms gives 2 whole seconds.
  const std::uint64_t ms = now_ms > seen.seen_ms ? now_ms - seen.seen_ms : 0;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(ms / 1000, std::numeric_limits<std::uint32_t>::max()));
}

// Seconds the timer has left, negative once run out; nothing without a timer.
std::optional<std::int64_t> remaining(const LampSeen& seen, std::uint64_t now_ms) {
  if (!seen.left) return std::nullopt;
  // Example: left 30 with 2 seconds elapsed gives 28; left 1 after 5 seconds gives -4, an expired
  // timer.
  return std::int64_t{*seen.left} - std::int64_t{elapsed_s(seen, now_ms)};
}

constexpr std::string_view kTryAgain = "Camera chưa đổi được đèn. Thử lại.";
constexpr std::string_view kCannot = "Camera này chưa làm được việc đó với đèn.";

}  // namespace

bool LampSeen::on_at(std::uint64_t now_ms) const {
  const auto r = remaining(*this, now_ms);
  // A lamp that is on with no timer stays on however old the snapshot is.
  return on && (!r || *r > 0);
}

std::optional<std::uint32_t> LampSeen::left_at(std::uint64_t now_ms) const {
  const auto r = remaining(*this, now_ms);
  if (!on || !r) return std::nullopt;
  // Gives nothing when off or without a timer. An expired timer gives 0, never a negative count.
  return static_cast<std::uint32_t>(std::max<std::int64_t>(0, *r));
}

bool LampSeen::expired(std::uint64_t now_ms) const {
  const auto r = remaining(*this, now_ms);
  return on && r && *r <= 0;
}

// Stale once the timer has run out, or once kStaleMs have passed since the snapshot, whichever
// comes first.
bool LampSeen::stale(std::uint64_t now_ms) const {
  return expired(now_ms) || (now_ms > seen_ms ? now_ms - seen_ms : 0) >= kStaleMs;
}

bool LampSeen::blinking(std::uint64_t now_ms) const { return blink && on_at(now_ms); }

LampMode LampSeen::mode(std::uint64_t now_ms) const { return blinking(now_ms) ? LampMode::Blink : LampMode::Steady; }

LampReq req_toggle(const std::optional<LampSeen>& seen, std::uint64_t now_ms) {
  LampReq req;
  // Turns the lamp on when nothing is known yet or when it reads off now, which includes a timer
  // that has run out.
  req.on = !seen || !seen->on_at(now_ms);
  return req;
}

LampReq req_level(std::uint8_t level) {
  LampReq req;
  req.on = true;
  // A level request always turns the lamp on, at the level snapped by
  // halmo_proto::lamp::snap_level.
  req.level = halmo_proto::lamp::snap_level(level);
  return req;
}

// Minutes left are rounded up, as a countdown reads: 61 seconds left read
// "còn 2 phút".
std::string left_text(std::uint32_t seconds) {
  if (seconds < 60) return "còn " + fmt::count_text(seconds, fmt::TimeUnit::Second);
  return "còn " + fmt::count_text((std::uint64_t{seconds} + 59) / 60, fmt::TimeUnit::Minute);
}

// A choice reads in minutes only when it is a whole number of them: 90
// seconds stay "90 giây".
std::string duration_label(std::uint32_t seconds) {
  if (seconds >= 60 && seconds % 60 == 0) return fmt::count_text(seconds / 60, fmt::TimeUnit::Minute);
  return fmt::count_text(seconds, fmt::TimeUnit::Second);
}

std::string sub_label(const std::optional<LampSeen>& seen, std::uint64_t now_ms) {
  if (!seen) return {};
  if (!seen->on) return "đang tắt";
  if (const auto r = remaining(*seen, now_ms)) {
    if (*r <= 0) return "đang tắt";
    // Example: blinking with 90 seconds left → "đang chớp · còn 2 phút". A remaining time of 0 or
    // below reads as off, as in on_at.
    return (seen->blink ? "đang chớp · " : "") + left_text(static_cast<std::uint32_t>(*r));
  }
  return seen->blink ? "đang chớp" : "đang sáng";
}

std::string aria_label(const std::optional<LampSeen>& seen, std::uint64_t now_ms) {
  const std::string sub = sub_label(seen, now_ms);
  if (sub.empty()) return "Đèn trắng";
  std::string out = "Đèn trắng, ";
  constexpr std::string_view kDot = " · ";
  // Copies sub byte by byte, replacing each " · " with ", " so the label reads as a plain comma
  // list. Example: "đang chớp · còn 2 phút" → "Đèn trắng, đang chớp, còn 2 phút".
  for (std::size_t i = 0; i < sub.size();) {
    if (sub.compare(i, kDot.size(), kDot) == 0) {
      out += ", ";
      i += kDot.size();
    } else {
      out += sub[i++];
    }
  }
  return out;
}

std::string pane_sub(const std::optional<LampSeen>& seen, std::uint8_t level, std::uint64_t now_ms) {
  const auto r = seen ? remaining(*seen, now_ms) : std::nullopt;
  // An expired timer reads as off here as well, and the text adds that the camera still switches
  // the lamp itself from its night-image settings.
  if (!seen || !seen->on || (r && *r <= 0)) return "Đang tắt. Camera vẫn tự bật đèn theo cài đặt Hình ban đêm.";
  std::string out = std::string(seen->blink ? "Đang chớp" : "Đang sáng") + " " + n(level) + "%";
  // Here r is known to be positive, so the cast to u32 cannot wrap.
  if (r) out += ", " + left_text(static_cast<std::uint32_t>(*r));
  return out;
}

std::string error_text(std::uint16_t status, std::string_view code, std::string_view message,
                       std::optional<std::uint64_t> retry_after) {
  if (code == "bad_request") return std::string(kTryAgain);
  if (code == "unsupported") return std::string(kCannot);
  // Only the refusal word "dang_cap_nhat" goes on to camcfg. "khong_ho_tro" reads as cannot, and
  // any other refusal reads as try again.
  if (code == "device_refused") {
    if (message == "khong_ho_tro") return std::string(kCannot);
    if (message != "dang_cap_nhat") return std::string(kTryAgain);
  }
  return camcfg::error_text(status, code, message, retry_after);
}

}  // namespace halmo_client::lampctl
