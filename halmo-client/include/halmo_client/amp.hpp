// Amplifier status texts: one two-channel amplifier's live state turned into
// what its tile and panel show. Which channels play which file, each speaker
// line's state in words with its likely cause, a needle for a line's level
// meter, and the tile's one status line. Lines are taken in the order
// "1l", "1r", "2l", "2r" (channel 1 left and right, channel 2 left and
// right). Everything is a pure function of the device state and, where ages
// matter, the current time in real seconds.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halmo_client/overview.hpp"
#include "halmo_client/store.hpp"

namespace halmo_client::amp {

using overview::Level;
using store::DeviceState;

inline constexpr std::array<std::string_view, 4> kLineKeys = {"1l", "1r", "2l", "2r"};

// One speaker line.
struct LineView {
  std::string key;
  std::string label;
  std::optional<std::string> state;  // the line's state word, when it is a text
  std::string text;                  // the state's text, or "Chưa có dữ liệu"
  Level level = Level::Normal;
  std::optional<double> ma;    // current in mA
  std::optional<double> gain;  // level against the learned reference, in percent
  friend bool operator==(const LineView&, const LineView&) = default;
};

// The colour of a line's dot.
enum class Dot : std::uint8_t { Ok, Idle, Warn, Bad };

// The panel's view of one line.
struct Speaker {
  std::optional<double> meter;  // needle 4..96, absent when no meter is shown
  std::string title;
  std::optional<std::string> note;
  Dot dot = Dot::Idle;
  friend bool operator==(const Speaker&, const Speaker&) = default;
};

struct Summary {
  std::uint8_t playing = 0;    // channels that play
  std::uint8_t channels = 2;
  std::uint8_t ok = 0;         // lines whose state word is "OK"
  std::uint8_t faulty = 0;     // lines with a state word above Normal
  std::uint8_t reporting = 0;  // lines with a state word
  Level worst = Level::Normal;  // among the reporting lines
  friend bool operator==(const Summary&, const Summary&) = default;
};

// A faulty line: its key and its state word.
struct Fault {
  std::string line;
  std::string word;
  friend bool operator==(const Fault&, const Fault&) = default;
};

// A text with its severity: the fault reason, or the tile line with its tone.
using overview::Graded;

// ---- Metrics ----

// A text metric; nothing for any other value.
std::optional<std::string> text(const DeviceState& state, std::string_view key);
// An integer or real metric whose value is finite.
std::optional<double> number(const DeviceState& state, std::string_view key);
// "ch{n}_play" is the boolean true (an integer 1 is not).
bool playing(const DeviceState& state, int channel);
std::optional<double> volume(const DeviceState& state, int channel);
// "ch{n}_file" as a text, the empty text included.
std::optional<std::string> file(const DeviceState& state, int channel);
// The 0-based index of the schedule slot in force: the whole part of the
// 1-based "ch{n}_sched_slot", minus one; nothing below 1.
std::optional<std::uint64_t> sched_slot(const DeviceState& state, int channel);

// A volume to send: nearest whole number, halves away from zero, held to
// 0..100; nothing when not finite.
std::optional<std::uint8_t> volume_to_send(double x);

// ---- Words ----

// "{n} kênh đang phát", or "Không phát" for 0.
std::string playing_text(std::uint64_t channels);
// The state word in Vietnamese; an unknown word unchanged.
std::string state_text(std::string_view word);
// The four fault words with their likely cause in parentheses; any other
// word as `state_text`. Other screens show these texts: they stay exact.
std::string state_long(std::string_view word);
// "{line label}: {state text in lower case}".
std::string fault_text(std::string_view line, std::string_view word);
// `fault_text` with the likely cause of a fault word in parentheses.
std::string fault_long(std::string_view line, std::string_view word);

// ---- Lines ----

// The faulty lines of a fresh amplifier: none unless the device is an
// amplifier, online, with metrics at most 300 s old (an age that is no
// number counts as fresh). "DISTORTED", "LOAD_CHANGED", "NO_CURRENT" and
// "IDLE_NOISE" are faults.
std::vector<Fault> faults(const DeviceState& state, double now);
// One fault: its `fault_text`; several: "{n} đường loa lỗi". The level is
// the worst among them.
std::optional<Graded> fault_reason(const DeviceState& state, double now);

std::array<LineView, 4> lines(const DeviceState& state);
// "Đường loa: 1 trái tốt, 1 phải tốt, ..." for a screen reader.
std::string dots_spoken(const DeviceState& state);
// The dot of a line: by its level, and at Normal Ok only for the word "OK"
// (a line with no word is Idle).
Dot dot(const LineView& line);
Speaker speaker(const LineView& line);
Summary summary(const DeviceState& state);

// ---- Numbers ----

// Whole percent, halves away from zero, then U+202F "%"; "—" when absent
// or not finite.
std::string pct_text(std::optional<double> x);
// Below 10 in size: one decimal with a comma ("5,0 mA"); otherwise the
// nearest whole number, halves away from zero ("125 mA"); U+202F before
// "mA"; "—" when absent or not finite. Other screens show it: it stays exact.
std::string ma_text(std::optional<double> x);
// The needle for a gain in percent: 100 % at 50, held to 4..96.
double meter_pos(double gain);

// ---- Tile ----

// "Đang phát {file}", "Đã dừng · {file}", or "âm thử" without a file.
std::string file_line(const DeviceState& state, int channel);
// The recorded points' display texts ("?" when absent), each followed by
// "|", then "on" or "off": equal keys mean nothing recorded changed.
std::string log_key(const DeviceState& state);
// Nothing for a device not yet seen; offline: the offline status line, as a
// fault; then the fault reason; then the age of stale metrics or the
// playing channels; "Chưa có dữ liệu" without metrics.
std::optional<Graded> tile_line(const DeviceState& state, double now);

}  // namespace halmo_client::amp
