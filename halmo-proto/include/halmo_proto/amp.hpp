// Amplifiers. A device holds two of them, each driving a left and a right
// speaker line. It plays sound files from its own storage by a daily
// schedule of time slots, watches each line's current against a lower and
// an upper bound, and reports its schedule ("schedule"), its files ("files")
// and its bounds ("thr") as events. The page sends schedule changes, bound
// changes and file deletions; the server turns them into device commands and
// the device reads them back with the same checks.
//
// Amplifier records are read whole: a field of the wrong kind fails the
// record instead of being left absent. A record may come as an object (keys
// in any order, unknown keys ignored, a repeated key fails) or as an array
// of its values in field order, values at the end left off.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "halmo_proto/device_msg.hpp"
#include "halmo_proto/json.hpp"
#include "halmo_proto/result.hpp"

namespace halmo_proto::amp {

// ---- Time of day: minutes since local midnight ----

inline constexpr std::uint16_t kMinutesPerDay = 1440;

// "H:MM" or "HH:MM" with white space around it allowed; hour at most 23,
// minutes at most 59. Nothing for any other form (no sign, no seconds).
std::optional<std::uint16_t> parse_hhmm(std::string_view text);
// "HH:MM" of the value modulo a day: 1505 is "01:05".
std::string fmt_hhmm(std::uint16_t minutes);

// The slot fields "start" and "end" travel as "HH:MM" strings.
namespace hhmm {
inline constexpr std::string_view kError = "giờ phải có dạng HH:MM";
json::Json write(std::uint16_t minutes);
// A string that parse_hhmm accepts; else kError (a type error for a non-string).
Result<std::uint16_t, std::string> read(const json::Json& j);
}  // namespace hhmm

// One flag per amplifier, amplifier 1 first.
using Flags = std::array<bool, 2>;

// The field "on" travels as two integers, [1,0]; a peer may also send booleans.
namespace flags {
inline constexpr std::string_view kError = "`on` phải là mảng hai phần tử";
json::Json write(const Flags& on);
// An array of at least two elements, each a boolean or a signed 64-bit
// integer (on unless 0); elements after the second are ignored. Else kError.
Result<Flags, std::string> read(const json::Json& j);
}  // namespace flags

// ---- Refusals ----

// What an amplifier check, a command reader or the device answers with.
// This library yields BadParams, BadSlot, TooManySlots and BadThreshold;
// the others come from the device.
enum class AmpErr : std::uint8_t {
  BadParams,     // "tham_so_sai": parameters missing, of the wrong kind or malformed
  BadSlot,       // "khung_sai": a time slot is invalid
  TooManySlots,  // "nhieu_khung": more than 16 slots
  NoFile,        // "khong_co_file": the named sound file does not exist
  InUse,         // "dang_dung": the file is in use
  BadThreshold,  // "nguong_sai": a speaker-current bound is invalid
  SaveFailed,    // "luu_hong": the device failed to save the change
};
std::string_view word(AmpErr err);
// Exact, case-sensitive match of a device's answer word.
std::optional<AmpErr> parse_err(std::string_view word);

// ---- Time slots ----

inline constexpr std::size_t kMaxSlots = 16;
inline constexpr std::size_t kMaxFileNameBytes = 40;

// Minutes from `from` up to, not including, `to`.
struct MinuteRange {
  std::uint16_t from = 0;
  std::uint16_t to = 0;
  friend bool operator==(const MinuteRange&, const MinuteRange&) = default;
};

// Amplifier `amp` plays `file` at `vol` from `start` up to, not including,
// `end`. An end before the start runs over midnight; start equal to end
// covers nothing and is invalid.
struct Slot {
  std::uint8_t amp = 1;  // 1 or 2
  std::uint16_t start = 0;
  std::uint16_t end = 0;
  std::string file;  // may be empty
  std::uint8_t vol = 0;  // 0 to 100

  // The covered minutes: one range, or two for a slot over midnight, the
  // morning part (left out when empty) before the evening part.
  std::vector<MinuteRange> pieces() const;
  // Whether both slots are for the same amplifier and share a minute.
  bool overlaps(const Slot& other) const;

  // Fields "amp", "start", "end", "file" (absent: empty), "vol". Fails with
  // hhmm::kError for a bad time, else with the reader's own message.
  static Result<Slot, std::string> from_json(const json::Json& j);
  // All five keys in field order, the times as "HH:MM".
  json::Json to_json_value() const;

  friend bool operator==(const Slot&, const Slot&) = default;
};

// At most 40 bytes of UTF-8 without control characters (U+0000 to U+001F,
// U+007F to U+009F), '"', '/' or '\'. The empty name passes.
bool file_name_ok(std::string_view name);

// Nothing when the schedule is valid; TooManySlots above 16 slots (before
// any slot is looked at); else BadSlot for the first slot whose amplifier is
// not 1 or 2, whose start or end is past 23:59 or equal, whose volume is
// above 100, or whose file name fails file_name_ok or is "." or "..".
// Overlaps are allowed.
std::optional<AmpErr> check_slots(const std::vector<Slot>& slots);

// The index of the first slot of amplifier `amp` that covers `minute`.
std::optional<std::size_t> pick(const std::vector<Slot>& slots, std::uint8_t amp, std::uint16_t minute);

// ---- Events ----

// Writes an amplifier event: the record's object (an empty one when the
// value is not an object) with "t" set to `tag` and "ref" to `ref` when
// given, compact, every object's keys in ascending byte order.
std::string with_head(json::Json record, std::string_view tag, const std::optional<std::string>& ref);

// ---- Schedules ----

// The schedule as the device reports it.
struct AmpSched {
  std::optional<std::string> time;   // the device's own text, carried unchanged
  std::optional<std::int32_t> tz_min;  // the device's offset, minutes east of UTC
  Flags on{};                        // per amplifier: its schedule is switched on
  std::array<std::uint8_t, 2> slot{};  // per amplifier: the slot it is on, as reported
  std::vector<Slot> slots;

  // "tz_min" when it lies in -720 to 840, else 420.
  std::int32_t tz() const;

  // Fields "time", "tz_min" (both: null is absent), "on" (required),
  // "slot" (exactly two integers 0 to 255; absent: [0,0]), "slots". The
  // slots are not checked here.
  static Result<AmpSched, std::string> from_json(const json::Json& j);
  // A schedule event's object: read as above and passed by check_slots;
  // nothing otherwise. Its "t" and "ref" are ignored.
  static std::optional<AmpSched> from_map(const json::Json& obj);
  // "time" and "tz_min" when present, "on", "slot", "slots" always.
  json::Json to_json_value() const;
  // The event tagged "schedule".
  std::string to_event_json(const std::optional<std::string>& ref) const;

  friend bool operator==(const AmpSched&, const AmpSched&) = default;
};

// A schedule change: the new complete schedule of both amplifiers, their
// switches, or both.
struct AmpSchedSet {
  std::optional<std::vector<Slot>> slots;
  std::optional<Flags> on;

  // check_slots of the slots when present; with neither part, BadParams.
  std::optional<AmpErr> check() const;
  // The command "schedule_set": "on" and "slots" as Text holding compact
  // JSON, each only when present; the slots' keys in field order.
  device_msg::Cmd to_cmd(std::string id) const;
  // The device's reading of "schedule_set", refused with the first fault in
  // key order: BadParams for a missing, non-Text, unreadable or unknown
  // param; TooManySlots for more than 16 slots; BadSlot for a slot list that
  // cannot be read; then whatever check() refuses.
  static Result<AmpSchedSet, AmpErr> from_cmd(const device_msg::Cmd& cmd);

  // The page's body: {"on":[1,0],"slots":[...]}, each only when present.
  json::Json to_json_value() const;
  std::string to_json() const;
  // Reads what to_json writes; both keys optional, a repeated key fails.
  static std::optional<AmpSchedSet> from_json(const json::Json& j);

  friend bool operator==(const AmpSchedSet&, const AmpSchedSet&) = default;
};

// One recorded change of an amplifier data point.
struct AmpChange {
  std::string p;       // the point key, such as "ch1_play"
  std::int64_t ts = 0;  // Unix seconds
  std::string v;       // the new value as text

  // "p", "ts" and "v", all required.
  static Result<AmpChange, std::string> from_json(const json::Json& j);
  json::Json to_json_value() const;

  friend bool operator==(const AmpChange&, const AmpChange&) = default;
};

// An amplifier's day as the server gives it to the page.
struct AmpDay {
  std::string caps;  // the device's capability text
  std::optional<AmpSched> sched;
  std::vector<AmpChange> changes;
  std::int64_t now = 0;  // Unix seconds

  // Every key optional ("sched" null is absent); the schedule is read, not checked.
  static Result<AmpDay, std::string> from_json(const json::Json& j);
  // "caps", "sched" (when present), "changes", "now".
  json::Json to_json_value() const;

  friend bool operator==(const AmpDay&, const AmpDay&) = default;
};

// ---- Sound files ----

inline constexpr std::size_t kMaxFiles = 64;

struct AmpFile {
  std::string name;   // the name slots refer to
  std::uint32_t kb = 0;  // size in the device's kilobytes

  friend bool operator==(const AmpFile&, const AmpFile&) = default;
};

// The amplifier's storage and the files on it, in the device's order.
struct AmpFiles {
  std::uint32_t total_kb = 0;
  std::uint32_t free_kb = 0;
  std::vector<AmpFile> files;

  // Nothing when the record cannot be read (a file without "name" or "kb",
  // a size that is not an integer 0 to 4294967295, a repeated key). Files
  // whose name is empty or fails file_name_ok are dropped; the first 64 of
  // the rest are kept.
  static std::optional<AmpFiles> from_map(const json::Json& obj);
  // {"total_kb":..,"free_kb":..,"files":[{"name":..,"kb":..}]}.
  json::Json to_json_value() const;
  // The event tagged "files".
  std::string to_event_json(const std::optional<std::string>& ref) const;

  friend bool operator==(const AmpFiles&, const AmpFiles&) = default;
};

// The page's request to delete a file.
struct AmpFileRm {
  std::string name;

  static std::optional<AmpFileRm> from_json(const json::Json& j);
  json::Json to_json_value() const;

  friend bool operator==(const AmpFileRm&, const AmpFileRm&) = default;
};

// The command "file_rm" with param "name". The name comes from outside and
// names a file on the device's storage, so only a plain file name is sent:
// nothing for an empty name, one that fails file_name_ok, "." or "..".
std::optional<device_msg::Cmd> file_rm_cmd(std::string id, std::string_view name);

// ---- Speaker-current thresholds ----

// The lines by side word: "1l", "1r" (amplifier 1, left and right), "2l", "2r".
inline constexpr std::array<std::string_view, 4> kSides{"1l", "1r", "2l", "2r"};
inline constexpr double kMaxMilliamps = 5000.0;

// The allowed current of one line in milliamperes. Valid: both finite and
// 0 <= lo < hi <= 5000.
struct Range {
  double lo = 0;
  double hi = 0;

  // "lo" and "hi", both required, any JSON number.
  static std::optional<Range> from_json(const json::Json& j);
  json::Json to_json_value() const;

  friend bool operator==(const Range&, const Range&) = default;
};

struct AmpThr {
  // By side word; a side not in the map has no bound in this record.
  std::map<std::string, Range, std::less<>> lines;

  // The "thr" event's flat keys "ch<side>_lo" and "ch<side>_hi" for the four
  // sides. A side is taken only when both are numbers forming a valid range;
  // anything else leaves it out. Never fails.
  static AmpThr from_map(const json::Json& obj);
  // The event tagged "thr": the flat keys of every side in the map, reals
  // written with a fraction (300.0), a non-finite bound as null.
  std::string to_event_json(const std::optional<std::string>& ref) const;
  // The command "thr_set": the flat keys of every side as Float.
  device_msg::Cmd to_cmd(std::string id) const;
  // The device's reading of "thr_set": BadParams for no params, a value
  // that is not a number, a key not of the form "ch<side>_lo|_hi", or a
  // bound without its pair; then whatever check_set refuses.
  static Result<AmpThr, AmpErr> from_cmd(const device_msg::Cmd& cmd);
  // Nothing when valid. BadParams for an empty map or an unknown side word;
  // BadThreshold for a range that is neither valid nor (0, 0). The first
  // failing side in word order decides.
  std::optional<AmpErr> check_set() const;

  // The record form the server and the page exchange: {"lines":{side:{"lo":..,"hi":..}}}.
  static std::optional<AmpThr> from_json(const json::Json& j);
  json::Json to_json_value() const;

  friend bool operator==(const AmpThr&, const AmpThr&) = default;
};

// ---- Reading any amplifier event ----

struct AmpEvent {
  std::optional<std::string> ref;  // at most 64 bytes; a longer one is dropped
  std::variant<AmpSched, AmpFiles, AmpThr> body;

  // One JSON object whose "t" is "schedule", "files" or "thr" and whose
  // body that tag's reader accepts; nothing otherwise.
  static std::optional<AmpEvent> from_event(std::string_view bytes);
  // The event again, with its tag and reference.
  std::string to_json() const;

  friend bool operator==(const AmpEvent&, const AmpEvent&) = default;
};

}  // namespace halmo_proto::amp
