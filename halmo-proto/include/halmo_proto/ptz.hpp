// Pan and tilt: the operations a camera's mechanism takes (the device
// command "ptz") and the state it reports (the event tagged "ptz").
// Operations are built from loose words, by the server from the page's
// request and by the camera from a command's params, with the same checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "halmo_proto/device_msg.hpp"
#include "halmo_proto/json.hpp"

namespace halmo_proto::ptz {

inline constexpr std::string_view kCmdName = "ptz";
inline constexpr std::string_view kTag = "ptz";

enum class PtzDir : std::uint8_t { Left, Right, Up, Down, LeftUp, RightUp, LeftDown, RightDown };

// "left", "right", "up", "down", "left_up", "right_up", "left_down", "right_down".
std::string_view word(PtzDir dir);
// Exact match only: no case folding, no trimming.
std::optional<PtzDir> parse_dir(std::string_view word);

struct PtzOp {
  struct Status {  // asks the camera to report its state
    friend bool operator==(const Status&, const Status&) = default;
  };
  struct Move {  // moves on in a direction until stopped
    PtzDir dir = PtzDir::Left;
    std::optional<std::uint8_t> speed;  // 1 to 100
    friend bool operator==(const Move&, const Move&) = default;
  };
  struct Step {  // one step in a direction
    PtzDir dir = PtzDir::Left;
    std::optional<std::uint8_t> pct;  // 1 to 50
    friend bool operator==(const Step&, const Step&) = default;
  };
  struct Stop {
    friend bool operator==(const Stop&, const Stop&) = default;
  };
  struct Zezo {
    friend bool operator==(const Zezo&, const Zezo&) = default;
  };
  struct Goto {  // an absolute position
    std::uint8_t pan = 0;   // 0 to 100
    std::uint8_t tilt = 0;  // 0 to 100
    friend bool operator==(const Goto&, const Goto&) = default;
  };
  struct Track {  // automatic tracking on or off
    bool on = false;
    friend bool operator==(const Track&, const Track&) = default;
  };
  struct Calibrate {
    friend bool operator==(const Calibrate&, const Calibrate&) = default;
  };

  std::variant<Status, Move, Step, Stop, Zezo, Goto, Track, Calibrate> v;

  friend bool operator==(const PtzOp&, const PtzOp&) = default;
};

// The operation word, the value of param "op": "status", "move", "step",
// "stop", "vadu", "goto", "track", "calibrate".
std::string_view op_word(const PtzOp& op);

// The loose words an operation is built from. Numbers are kept wide so that a
// value beyond a range is refused, never truncated.
struct PtzWords {
  std::string op;
  std::optional<std::string> dir;
  std::optional<std::uint64_t> speed;
  std::optional<std::uint64_t> pct;
  std::optional<std::uint64_t> pan;
  std::optional<std::uint64_t> tilt;
  std::optional<bool> on;
};

// Nothing for an unknown op word, a missing required word, an unknown
// direction, a number out of range, or any word the operation does not take.
std::optional<PtzOp> parse(const PtzWords& words);

// The command "ptz" with `id` unchanged; params "op" plus the operation's own.
device_msg::Cmd to_cmd(const PtzOp& op, std::string id);

// The camera's reading of a command's params (its name and id are not looked
// at). A whole Float below 1,000,000 stands for a number; any unknown param or
// a value of the wrong kind refuses the command.
std::optional<PtzOp> from_cmd(const device_msg::Cmd& cmd);

// Whether the operation makes the mechanism act: all but Status.
bool moves(const PtzOp& op);

// The reported state; every field absent when not reported.
struct PtzState {
  std::optional<std::string> ref;     // at most 64 bytes
  std::optional<std::uint8_t> pan;    // 0 to 100
  std::optional<std::uint8_t> tilt;   // 0 to 100
  std::optional<bool> busy;           // the mechanism is busy
  std::optional<bool> track;          // automatic tracking is on
  std::optional<bool> ready;          // the mechanism reports itself ready
  friend bool operator==(const PtzState&, const PtzState&) = default;
};

// Nothing unless the bytes are one JSON object whose "t" is "ptz".
std::optional<PtzState> from_event(std::string_view bytes);
// Field by field: a field missing, of the wrong kind or out of range is absent.
PtzState from_map(const json::Json& obj);
// {"busy":..,"pan":..,"ready":..,"ref":..,"t":"ptz","tilt":..,"track":..}, present fields only.
std::string to_json(const PtzState& state);

}  // namespace halmo_proto::ptz
