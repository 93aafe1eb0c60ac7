// Playback control inside a live session that shows a recording: the page
// sends commands (pause, play, seek, speed) and the camera reports the
// position, the end of playback or a refused command. Every message is one
// JSON text frame; the page tells them from thumbnail messages with
// is_pb_text.
//
// Readers first read a loose record of every known key: a key given twice,
// a value of the wrong type or width refuses the message, null counts as
// absent. The report reader never refuses a reason word it does not know.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace halmo_proto::pb {

inline constexpr std::string_view kCmdTag = "pb";
inline constexpr std::string_view kPosTag = "pb_pos";
inline constexpr std::string_view kEndTag = "pb_end";
inline constexpr std::string_view kErrTag = "pb_err";

// A speed factor: always a finite 32-bit float, so it always has a JSON
// number form. A reader refuses a number beyond the float range rather than
// taking it as infinity.
class Factor {
 public:
  constexpr Factor() = default;  // normal speed
  // Nothing for an infinite or not-a-number value.
  static std::optional<Factor> of(float x);

  constexpr float value() const { return x_; }
  friend bool operator==(const Factor&, const Factor&) = default;

 private:
  constexpr explicit Factor(float x) : x_(x) {}
  float x_ = 1.0f;
};

// The speeds a camera is asked to play at.
inline constexpr std::array<float, 6> kSpeeds = {0.5f, 1.0f, 2.0f, 4.0f, 8.0f, 16.0f};

// Both writers put a speed in one number form: a whole number below 1e9 in
// magnitude without a point ("2"); any other value as the shortest decimal
// that reads back as the same float, never with an exponent ("0.5").

// The page's command.
struct PbCmd {
  struct Pause {
    friend bool operator==(const Pause&, const Pause&) = default;
  };
  struct Play {
    friend bool operator==(const Play&, const Play&) = default;
  };
  struct Seek {
    std::uint64_t ts = 0;
    friend bool operator==(const Seek&, const Seek&) = default;
  };
  struct Speed {
    Factor x;  // the reader takes only kSpeeds
    friend bool operator==(const Speed&, const Speed&) = default;
  };

  std::variant<Pause, Play, Seek, Speed> v;

  // {"t":"pb","op":"pause"}, ..., {"t":"pb","op":"seek","ts":N},
  // {"t":"pb","op":"speed","x":X}.
  std::string json() const;
  // The camera's reading: "t" "pb" and an "op" word, exactly; a seek needs
  // "ts", a speed an "x" among kSpeeds. Keys a command does not use are
  // ignored once they read.
  static std::optional<PbCmd> parse(std::string_view text);
  friend bool operator==(const PbCmd&, const PbCmd&) = default;
};

// The camera's report.
struct PbMsg {
  struct Pos {
    std::uint64_t ts = 0;
    bool paused = false;
    Factor x;
    std::uint32_t seq = 0;
    friend bool operator==(const Pos&, const Pos&) = default;
  };
  struct End {
    bool reached_end = true;  // "done"; false: stopped at a gap ("gap")
    friend bool operator==(const End&, const End&) = default;
  };
  struct Err {
    std::string op;            // the refused command's "op" word
    bool camera_busy = false;  // "dang_ban"; false: "tham_so"
    friend bool operator==(const Err&, const Err&) = default;
  };

  std::variant<Pos, End, Err> v;

  // {"t":"pb_pos","ts":N,"paused":B,"x":X,"seq":S}, {"t":"pb_end","why":..},
  // {"t":"pb_err","op":..,"why":..}. The empty text for an op that is not
  // UTF-8, which no JSON text can carry.
  std::string json() const;
  // The page's reading. A position needs "ts"; "x" defaults to 1, "seq" to
  // 0, "paused" to false, and "x" is not held to kSpeeds. An end reached a
  // gap only for "why" "gap"; an error is busy only for "dang_ban".
  static std::optional<PbMsg> parse(std::string_view text);
  friend bool operator==(const PbMsg&, const PbMsg&) = default;
};

// True when the text is one JSON object whose "t" is "pb", "pb_pos",
// "pb_end" or "pb_err".
bool is_pb_text(std::string_view text);

}  // namespace halmo_proto::pb
