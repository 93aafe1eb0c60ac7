// The camera's warning lamp. The page asks for it on (with an optional level,
// duration and mode) or off with a LampReq; the server sends the device
// command "lamp"; the camera keeps a ManualLamp timer that switches the lamp
// off again when its time runs out, and reports the lamp as the event tagged
// "lamp". The server shows the lamp to the page as a LampStatus.
//
// Levels are percentages from 10 to 100, durations whole seconds from 1 to
// 3600, times Unix milliseconds. Nothing here reads a clock: every timer
// operation that needs the time takes it as `now_ms`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "halmo_proto/device_msg.hpp"
#include "halmo_proto/json.hpp"

namespace halmo_proto::lamp {

inline constexpr std::string_view kCmdName = "lamp";
inline constexpr std::string_view kTag = "lamp";

inline constexpr std::uint8_t kMinLevel = 10;
inline constexpr std::uint8_t kMaxLevel = 100;
inline constexpr std::uint32_t kMinSecs = 1;
inline constexpr std::uint32_t kMaxSecs = 3600;
// What the page is shown when the camera reports no level or duration.
inline constexpr std::uint8_t kDefaultLevel = 60;
inline constexpr std::uint32_t kDefaultSecs = 300;

enum class LampMode : std::uint8_t { Steady, Blink };

// "steady", "blink".
std::string_view word(LampMode mode);
// Exact word only.
std::optional<LampMode> parse_mode(std::string_view word);

// The nearest allowed level: 10 to 100 in steps of 10, a value ending in 5
// rounding up (15 gives 20, 95 gives 100).
std::uint8_t snap_level(std::uint8_t level);
// True for 1 to 3600 seconds.
bool secs_ok(std::uint64_t secs);

struct LampOp {
  struct Status {
    friend bool operator==(const Status&, const Status&) = default;
  };
  struct On {
    std::optional<std::uint32_t> secs;  // 1 to 3600
    std::optional<std::uint8_t> level;  // 10 to 100, not snapped
    std::optional<LampMode> mode;
    friend bool operator==(const On&, const On&) = default;
  };
  struct Off {
    friend bool operator==(const Off&, const Off&) = default;
  };

  std::variant<Status, On, Off> v;

  // From the operation word ("status", "on", "off") and its loose parts.
  // "status" and "off" take none of them; "on" takes each within its range
  // and a mode only as an exact word. Nothing on any breach.
  static std::optional<LampOp> parse(std::string_view op, std::optional<std::uint64_t> level,
                                     std::optional<std::uint64_t> secs, std::optional<std::string_view> mode);

  // The camera's reading of a command's params (its name and id are not
  // looked at): "op" and "mode" as Text, "level" and "secs" as an Int or a
  // whole Float below 1,000,000,000. Any other param, or a value of another
  // kind, refuses the command.
  static std::optional<LampOp> from_cmd(const device_msg::Cmd& cmd);

  // The command "lamp" with `id` unchanged: "op", and for On each set part.
  device_msg::Cmd to_cmd(std::string id) const;

  std::string_view word() const;

  friend bool operator==(const LampOp&, const LampOp&) = default;
};

// The page's request (REST body).
struct LampReq {
  bool on = false;
  std::optional<std::uint8_t> level;
  std::optional<std::uint32_t> secs;
  std::optional<LampMode> mode;

  // Needs a boolean "on"; "level", "secs" and "mode" may be missing or null.
  // A value that does not fit its field, an unknown mode word or a repeated
  // key refuses the body; other keys are ignored.
  static std::optional<LampReq> parse(std::string_view json);
  // {"on","level","secs","mode"}, the last three only when present.
  std::string to_json() const;

  // The operation asked for: On or Off with the request's parts, checked as
  // LampOp::parse checks them (so an Off that carries parts is nothing).
  std::optional<LampOp> op() const;

  friend bool operator==(const LampReq&, const LampReq&) = default;
};

// The lamp as the server shows it to the page (REST body).
struct LampStatus {
  bool on = false;
  std::uint8_t level = kDefaultLevel;
  std::uint32_t secs = kDefaultSecs;
  std::optional<std::uint32_t> left;
  LampMode mode = LampMode::Steady;
  bool blink = false;

  // Needs "on", "level" and "secs"; "left" may be missing or null; "mode"
  // and "blink" default to steady and false when missing. A value that does
  // not fit its field, an unknown mode word or a repeated key refuses the
  // body; other keys are ignored.
  static std::optional<LampStatus> parse(std::string_view json);
  // {"on","level","secs","left","mode","blink"}, "left" only when present.
  std::string to_json() const;

  friend bool operator==(const LampStatus&, const LampStatus&) = default;
};

// The reported lamp; every field absent when not reported.
struct LampState {
  std::optional<std::string> ref;     // at most 64 bytes
  std::optional<bool> on;             // the lamp is lit
  std::optional<std::uint8_t> level;  // 10 to 100
  std::optional<std::uint32_t> secs;  // 1 to 3600: the duration of a manual switch-on
  std::optional<std::uint32_t> left;  // 0 to 3600: seconds until it switches itself off
  std::optional<LampMode> mode;
  std::optional<bool> blink;          // reported beside the mode

  // Nothing unless the bytes are one JSON object whose "t" is "lamp".
  static std::optional<LampState> from_event(std::string_view bytes);
  // Field by field: a field missing, of the wrong kind or out of range is absent.
  static LampState from_map(const json::Json& obj);
  // {"blink","left","level","mode","on","ref","secs","t":"lamp"}, present
  // fields only; "level" written at most 100, "secs" and "left" at most 3600.
  std::string to_json() const;

  // The page's view: off, level 60 and 300 seconds when not reported; the
  // time left and the mode count only while the lamp is on.
  LampStatus to_rest() const;

  friend bool operator==(const LampState&, const LampState&) = default;
};

// The camera's timer for a manual switch-on. Off until turned_on; it then
// runs until due.
struct ManualLamp {
  std::optional<std::uint64_t> off_at;  // Unix ms when the lamp is to switch itself off
  std::uint32_t secs = kDefaultSecs;    // used when a switch-on names no duration
  std::optional<std::uint8_t> level;    // of the last switch-on
  bool on = false;                      // a manual switch-on is in force
  LampMode mode = LampMode::Steady;

  // After a manual switch-on. New seconds (0 taken as 1, at most 3600) are
  // stored and restart the timer; without them a running timer is kept, else
  // one starts with the stored seconds. Without a mode, a lamp already on
  // keeps its mode and one that was off becomes steady.
  void turned_on(std::uint8_t new_level, std::optional<std::uint32_t> new_secs, std::optional<LampMode> new_mode,
                 std::uint64_t now_ms);
  // Aligns the timer with a lamp state known from elsewhere. Off clears the
  // timer and the mode (level and seconds stay). On restarts the timer from
  // `now_ms` with the given seconds (not stored) or the stored ones, at most
  // 3600; 0 seconds make it due at once.
  void sync(bool is_on, std::optional<std::uint8_t> new_level, std::optional<std::uint32_t> for_secs,
            LampMode new_mode, std::uint64_t now_ms);
  // Stores the duration for later switch-ons: 0 taken as 1, at most 3600.
  void set_secs(std::uint32_t new_secs);
  // The level for a switch-on, snapped: the given one, else the stored one,
  // else a non-zero fallback, else 60.
  std::uint8_t level_for(std::optional<std::uint8_t> given, std::optional<std::uint8_t> fallback) const;
  // Whole seconds until the lamp switches itself off, rounded up, 0 once
  // passed, at most 3600; nothing unless a timed switch-on is in force.
  std::optional<std::uint32_t> left(std::uint64_t now_ms) const;
  // True once a timed switch-on has run out.
  bool due(std::uint64_t now_ms) const;
  // When the lamp is to switch itself off; nothing while it is off.
  std::optional<std::uint64_t> off_at_ms() const;
  // The state event the camera reports for this timer.
  LampState report(std::string ref, std::optional<std::uint8_t> fallback, bool blink, std::uint64_t now_ms) const;

  friend bool operator==(const ManualLamp&, const ManualLamp&) = default;
};

}  // namespace halmo_proto::lamp
