// The warning-lamp pane: a camera's white lamp switched on by hand, at a
// level, steady or blinking, for a limited time. The page keeps the last
// state the camera reported (`LampSeen`) and derives from it, at any later
// instant, whether the lamp is still on and how long it has left, so a
// timed switch-on counts down and ends without asking the camera. Also the
// two request bodies the pane sends, its texts, and the text of a failed
// lamp request. The current time is an argument in Unix milliseconds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "halmo_proto/lamp.hpp"

namespace halmo_client::lampctl {

using halmo_proto::lamp::LampMode;
using halmo_proto::lamp::LampReq;

// A state older than this is asked for again.
inline constexpr std::uint64_t kStaleMs = 30000;

// The last lamp state reported by the camera, as the page received it.
struct LampSeen {
  std::optional<std::uint32_t> left;  // seconds the manual switch-on still had; none: no timer
  bool on = false;
  bool blink = false;                 // blinking rather than steady
  std::uint64_t seen_ms = 0;          // when the page received it, Unix milliseconds
  std::optional<std::uint8_t> level;  // the reported level, kept for the page

  // At `now_ms` (a time before `seen_ms` counts as no time elapsed):
  // the lamp is on (a timed switch-on has time left).
  bool on_at(std::uint64_t now_ms) const;
  // Seconds left, at least 0; nothing unless reported on with a timer.
  std::optional<std::uint32_t> left_at(std::uint64_t now_ms) const;
  // The timed switch-on has run out.
  bool expired(std::uint64_t now_ms) const;
  // Run out, or received 30 s or more ago: fetch the state again.
  bool stale(std::uint64_t now_ms) const;
  // Blink only while on and reported blinking.
  LampMode mode(std::uint64_t now_ms) const;
  bool blinking(std::uint64_t now_ms) const;

  friend bool operator==(const LampSeen&, const LampSeen&) = default;
};

// The lamp button: on when no state is known or the lamp is off now
// (an expired switch-on included), else off.
LampReq req_toggle(const std::optional<LampSeen>& seen, std::uint64_t now_ms);
// On at the level snapped to a multiple of 10, 10 to 100.
LampReq req_level(std::uint8_t level);

// "còn 45 giây", or whole minutes rounded up: "còn 2 phút" for 61 s.
std::string left_text(std::uint32_t seconds);
// A switch-on duration choice: "2 phút", or "90 giây" when not whole minutes.
std::string duration_label(std::uint32_t seconds);

// The short state under the lamp button: "", "đang tắt", "đang sáng",
// "đang chớp", "còn 5 phút", "đang chớp · còn 5 phút".
std::string sub_label(const std::optional<LampSeen>& seen, std::uint64_t now_ms);
// The button's accessible label: "Đèn trắng, đang chớp, còn 5 phút".
std::string aria_label(const std::optional<LampSeen>& seen, std::uint64_t now_ms);
// The pane's state line: "Đang sáng 60%, còn 5 phút", or the off sentence.
std::string pane_sub(const std::optional<LampSeen>& seen, std::uint8_t level, std::uint64_t now_ms);

// The sentence for a failed lamp request: the lamp's own refusals, then the
// camera settings' shared sentences for every other code.
std::string error_text(std::uint16_t status, std::string_view code, std::string_view message,
                       std::optional<std::uint64_t> retry_after);

}  // namespace halmo_client::lampctl
