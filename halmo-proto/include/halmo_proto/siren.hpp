// Sirens. A camera sounds a siren through its own speaker: by itself for a
// set time when it sees a person (optionally only inside a daily window),
// resting between two soundings; once on demand; and by an alarm clock of at
// most eight entries. The camera's siren script prints the state, the camera
// reports it as the event tagged "siren", and it carries out the operations
// of the command "siren" by running that script.
//
// Siren records are read whole: a field of the wrong kind fails the record.
// A record may come as an object (keys in any order, unknown keys ignored, a
// repeated key fails) or as an array of its values in field order, values
// at the end left off. Writers never produce the array form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "halmo_proto/device_msg.hpp"
#include "halmo_proto/json.hpp"

namespace halmo_proto::siren {

inline constexpr std::string_view kTag = "siren";
inline constexpr std::string_view kCmdName = "siren";

inline constexpr std::size_t kMaxTextBytes = 64;
inline constexpr std::size_t kMaxSounds = 32;
inline constexpr std::size_t kMaxAlarms = 8;

// ---- Text checks ----

// Cuts `text` in place to at most 64 bytes, on a character boundary.
void clip(std::string& text);
// "HH:MM" exactly, 00:00 to 23:59, leading zeros required.
bool hhmm_ok(std::string_view text);
// "HH:MM-HH:MM" with two different times (over midnight allowed), or the
// empty text for the whole day.
bool window_ok(std::string_view text);
// Weekday digits "1" (Monday) to "7" (Sunday), each at most once, any order, at least one.
bool days_ok(std::string_view text);
// A sound name: 1 to 32 of a-z, 0-9 and '_'.
bool name_ok(std::string_view text);

// ---- State ----

// A sound the siren can play.
struct Sound {
  std::string ten;   // the name operations, alarms and the script use; required
  std::string nhan;  // the label to show; may be empty
  double giay = 0;   // length in seconds

  static std::optional<Sound> from_json(const json::Json& j);
  // {"giay":10.0,"nhan":..,"ten":..}: every key, the length as a real.
  json::Json to_json_value() const;

  friend bool operator==(const Sound&, const Sound&) = default;
};

// An alarm-clock entry. Read without range limits; operations keep them.
struct Alarm {
  std::uint8_t id = 0;  // required
  bool bat = false;     // switched on
  std::string gio;      // time of day, "HH:MM" by the camera's clock
  std::string ngay;     // weekday digits
  std::string tieng;    // sound name
  std::uint16_t giay = 0;    // seconds of sounding
  std::uint8_t am_luong = 0;  // volume

  static std::optional<Alarm> from_json(const json::Json& j);
  // Every key, in ascending order.
  json::Json to_json_value() const;

  friend bool operator==(const Alarm&, const Alarm&) = default;
};

// The siren as the camera reports it; an absent field was not reported.
struct SirenState {
  std::optional<std::string> ref;         // never taken from the script's output
  std::optional<bool> bat;                // sounding on person detection is on
  std::optional<std::uint16_t> giay;      // seconds of one automatic sounding
  std::optional<std::uint8_t> am_luong;   // volume
  std::optional<std::uint32_t> nghi;      // seconds of rest between soundings
  std::optional<std::string> tieng;       // sound of automatic sounding
  std::optional<std::string> gio;         // daily window "HH:MM-HH:MM"; empty: all day
  std::optional<std::vector<Alarm>> bao_thuc;  // empty: no alarms
  std::vector<Sound> ds_tieng;            // the sounds on the camera
  std::optional<bool> dang_phat;          // sounding now
  std::optional<std::string> tu;          // the camera's word for the current sounding
  std::optional<std::string> dang_tieng;  // sound playing now
  std::optional<bool> loa;                // the camera's speaker flag

  // The script's output: one state (white space around it allowed), its
  // "ref" dropped, tidied. Nothing for anything else.
  static std::optional<SirenState> from_script(std::string_view output);
  // A "siren" event's object, tidied. Never fails: a state that cannot be
  // read becomes the empty state keeping only a string "ref".
  static SirenState from_map(const json::Json& obj);
  // At most 32 sounds and 8 alarms (the first ones kept); the state's five
  // texts and every sound's "ten" and "nhan" clipped. Alarm texts stay whole.
  static SirenState tidy(SirenState state);

  // The event: present fields only ("ds_tieng" only when not empty, "bao_thuc"
  // even when empty) and "t", keys in ascending order at every level.
  std::string to_json() const;
  // The label of the first sound named `name`, or the name itself when that
  // label is empty or no sound has the name.
  std::string sound_label(std::string_view name) const;

  friend bool operator==(const SirenState&, const SirenState&) = default;
};

// ---- Operations ----

// "set": changes automatic sounding; absent fields stay as they are.
struct SirenSet {
  std::optional<bool> bat;
  std::optional<std::uint16_t> giay;      // 1 to 60
  std::optional<std::uint8_t> am_luong;   // 0 to 100
  std::optional<std::uint32_t> nghi;      // 0 to 3600
  std::optional<std::string> tieng;       // name_ok
  std::optional<std::string> gio;         // window_ok; empty: all day
  friend bool operator==(const SirenSet&, const SirenSet&) = default;
};

// "play": sounds once now; absent fields take the camera's defaults.
struct SirenPlay {
  std::optional<std::uint16_t> giay;     // 1 to 300
  std::optional<std::string> tieng;      // name_ok
  std::optional<std::uint8_t> am_luong;  // 0 to 100
  friend bool operator==(const SirenPlay&, const SirenPlay&) = default;
};

// "alarm_set": changes the given fields of alarm `id`, or without `id` adds
// an alarm whose number the camera chooses.
struct AlarmSet {
  std::optional<std::uint8_t> id;        // 1 to 8
  std::optional<bool> bat;
  std::optional<std::string> gio;        // hhmm_ok; required for a new alarm
  std::optional<std::string> ngay;       // days_ok
  std::optional<std::string> tieng;      // name_ok
  std::optional<std::uint16_t> giay;     // 1 to 300
  std::optional<std::uint8_t> am_luong;  // 0 to 100
  friend bool operator==(const AlarmSet&, const AlarmSet&) = default;
};

struct SirenOp {
  struct Stop {
    friend bool operator==(const Stop&, const Stop&) = default;
  };
  struct AlarmDel {  // deletes alarm `id`
    std::uint8_t id = 0;  // 1 to 8
    friend bool operator==(const AlarmDel&, const AlarmDel&) = default;
  };

  // Tagged "set", "play", "stop", "alarm_set", "alarm_del".
  std::variant<SirenSet, SirenPlay, Stop, AlarmSet, AlarmDel> v;

  // An object whose "op" is one of the five words, its body's fields read
  // whole (null is absent); "alarm_del" needs its "id", "stop" ignores the rest.
  static std::optional<SirenOp> from_json(const json::Json& j);
  static std::optional<SirenOp> parse(std::string_view text);
  // "op" first, then the present fields in declared order.
  json::Json to_json_value() const;
  std::string to_json() const;

  // Whether the operation keeps to the limits noted on its fields; "set"
  // needs a field, "alarm_set" with an id needs another field and without
  // one needs "gio".
  bool is_valid() const;
  // The command "siren": "op" plus one param per present field.
  device_msg::Cmd to_cmd(std::string id) const;
  // The camera's reading of a command's params: nothing for a fractional or
  // huge Float (whole ones below 10^9 stand for integers), a param of the
  // wrong kind or width, a param the operation does not define, or an
  // operation that is not valid.
  static std::optional<SirenOp> from_cmd(const device_msg::Cmd& cmd);

  // The arguments of the siren script, without the program name: "set" and
  // "bt_set" with key=value words, "phat" with its positional seconds, sound
  // and volume (missing ones from `state`, then 10 seconds and "coi"),
  // "dung", "bt_xoa" with the alarm number.
  //
  // This is an argument vector for a direct exec of the script, never a
  // shell line: the texts are passed as they are, unquoted, and must never
  // be joined and handed to a shell. Limits are not tested here; the camera
  // runs only operations that from_cmd accepted.
  std::vector<std::string> script_args(const SirenState& state) const;

  friend bool operator==(const SirenOp&, const SirenOp&) = default;
};

}  // namespace halmo_proto::siren
