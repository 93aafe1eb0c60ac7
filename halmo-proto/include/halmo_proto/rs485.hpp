// RS-485 devices on a camera's line. The camera is the Modbus RTU master of
// one serial line with up to eight slave devices, each in a numbered slot.
// It keeps the line's configuration (reported as the event "rs485_cfg"),
// polls the devices and reports per-slot readings; the page shows each
// device as a child device of the camera and changes the line through the
// commands "rs485_dat", "rs485_xoa" and "rs485_duong". The same checks run
// on the page's forms, in the server and on the camera.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "halmo_proto/device_msg.hpp"
#include "halmo_proto/json.hpp"
#include "halmo_proto/result.hpp"
#include "halmo_proto/value.hpp"

namespace halmo_proto::rs485 {

inline constexpr std::string_view kCfgTag = "rs485_cfg";
inline constexpr std::string_view kCmdDat = "rs485_dat";
inline constexpr std::string_view kCmdXoa = "rs485_xoa";
inline constexpr std::string_view kCmdDuong = "rs485_duong";

// ---- Limits ----

inline constexpr std::uint8_t kMinSlot = 1;
inline constexpr std::uint8_t kMaxSlot = 8;
inline constexpr std::uint8_t kMinAddr = 1;
inline constexpr std::uint8_t kMaxAddr = 247;
inline constexpr std::uint32_t kMinPeriodS = 1;
inline constexpr std::uint32_t kMaxPeriodS = 3600;
inline constexpr std::uint32_t kMinTimeoutMs = 50;
inline constexpr std::uint32_t kMaxTimeoutMs = 2000;
inline constexpr std::array<std::uint32_t, 8> kBauds{1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
inline constexpr std::size_t kMaxNameBytes = 32;

// ---- Words ----

enum class DevType : std::uint8_t {
  Th60Lk,  // "th60_lk": temperature and humidity sensor
  Pmx4c4,  // "pmx_4c4": four relay outputs and four digital inputs
};
std::string_view word(DevType type);
// Exact, case-sensitive match; the empty text included, anything else is nothing.
std::optional<DevType> parse_dev_type(std::string_view word);

enum class Parity : std::uint8_t {
  NoParity,  // "n"
  Even,      // "e"
  Odd,       // "o"
};
std::string_view letter(Parity parity);
std::optional<Parity> parse_parity(std::string_view letter);

// Why a check or a command is refused. The camera answers a refused command
// with the word, and the page reads it back with parse_err.
enum class Rs485Err : std::uint8_t {
  BadSlot,     // "slot_sai": slot not 1 to 8, or a slot used twice
  BadAddr,     // "id_sai": Modbus address not 1 to 247
  AddrTaken,   // "id_trung": the address is used by another slot
  BadPeriod,   // "chu_ky_sai": polling period not 1 to 3600 s
  BadName,     // "ten_sai": the name breaks the name rule
  BadType,     // "loai_sai": unknown device type
  BadBaud,     // "baud_sai": not one of the allowed rates
  BadParity,   // "parity_sai": not one of the three letters
  BadTimeout,  // "timeout_sai": time-out not 50 to 2000 ms
  BadParams,   // "tham_so_sai": unknown command or parameter
};
std::string_view word(Rs485Err err);
// Exact, case-sensitive match; nothing for a word it does not know.
std::optional<Rs485Err> parse_err(std::string_view word);

// ---- Checks: nothing when valid ----
// They take wide numbers so that a form's value beyond a field's width is
// refused, never cut down to fit.

std::optional<Rs485Err> check_slot(std::uint64_t slot);        // 1 to 8
std::optional<Rs485Err> check_addr(std::uint64_t addr);        // 1 to 247
std::optional<Rs485Err> check_period(std::uint64_t seconds);   // 1 to 3600
std::optional<Rs485Err> check_baud(std::uint64_t baud);        // one of kBauds
std::optional<Rs485Err> check_timeout(std::uint64_t ms);       // 50 to 2000
// The rate first, then the time-out.
std::optional<Rs485Err> check_line(std::uint64_t baud, std::uint64_t timeout_ms);

// The name rule: 1 to 32 bytes of UTF-8, not only white space, and no
// control character (U+0000 to U+001F, U+007F to U+009F), '"' or '\'.
// "/" is allowed. Bytes that are not UTF-8 break the rule.
std::optional<Rs485Err> check_name(std::string_view name);

// "Thiết bị <slot>".
std::string default_name(std::uint8_t slot);

// Makes any text a name: drops the characters the rule forbids (and bytes
// that are not UTF-8), keeps characters while they fit in 32 bytes and stops
// at the first that does not; an empty or blank result becomes the slot's
// default name. White space at the ends is kept.
std::string sanitize_name(std::string_view text, std::uint8_t slot);

// ---- Configuration ----

struct Rs485Dev {
  std::uint8_t slot = kMinSlot;  // 1 to 8
  DevType type = DevType::Th60Lk;
  std::uint8_t addr = kMinAddr;  // Modbus slave address, 1 to 247
  std::uint32_t period_s = 60;   // polling period, 1 to 3600
  std::string name;              // the name rule

  // Slot, address, period, then name; the first refusal.
  std::optional<Rs485Err> check() const;
  // {"addr":..,"name":..,"period_s":..,"slot":..,"type":..}.
  json::Json to_json_value() const;

  friend bool operator==(const Rs485Dev&, const Rs485Dev&) = default;
};

struct Rs485CfgRead;

struct Rs485Cfg {
  std::uint64_t rev = 0;  // the camera's revision of the configuration
  std::uint32_t baud = 9600;
  Parity parity = Parity::NoParity;
  std::uint32_t timeout_ms = 500;
  std::vector<Rs485Dev> devs;  // ascending slots once read

  // check_line, then each device in list order: its own check, then
  // BadSlot for a slot an earlier device has, AddrTaken for its address.
  std::optional<Rs485Err> check() const;
  // The first device in `slot`, or null.
  const Rs485Dev* dev(std::uint8_t slot) const;

  // {"baud","devs","parity","rev","timeout_ms"}; devices in list order.
  json::Json to_map() const;
  std::string to_json() const;
  // to_json with "t": "rs485_cfg".
  std::string to_event_json() const;
  // to_event_json with "skipped_slots": those of `skipped` that are 1 to 8
  // and hold no device, ascending, each once; no key when none is left.
  std::string to_event_json_skipped(const std::vector<std::uint8_t>& skipped) const;

  // The camera's stored configuration or its event. Refused with one error
  // text at the first bad line field ("thiếu hoặc sai `rev`", "baud sai",
  // "parity sai", "timeout_ms sai"). Device entries are read leniently: an
  // entry that is malformed, fails its check or repeats an earlier slot or
  // address is dropped, and its slot (when 1 to 8) is reported as skipped,
  // together with the "skipped_slots" given, unless a kept device uses it.
  // Names are cleaned with sanitize_name. Unknown keys, "t" too, are ignored.
  static Result<Rs485CfgRead, std::string> read_map(const json::Json& obj);
  // read_map without the skipped slots.
  static Result<Rs485Cfg, std::string> from_map(const json::Json& obj);
  // The JSON reader's message for bad syntax, "không phải đối tượng JSON"
  // for another value, else from_map.
  static Result<Rs485Cfg, std::string> from_json(std::string_view bytes);
  // One JSON object whose "t" is "rs485_cfg" and that read_map accepts.
  static std::optional<Rs485CfgRead> read_event(std::string_view bytes);
  static std::optional<Rs485Cfg> from_event(std::string_view bytes);

  friend bool operator==(const Rs485Cfg&, const Rs485Cfg&) = default;
};

// A configuration as read, with the slots whose entries were dropped
// (1 to 8, ascending, each once, none used by a device).
struct Rs485CfgRead {
  Rs485Cfg cfg;
  std::vector<std::uint8_t> skipped_slots;

  friend bool operator==(const Rs485CfgRead&, const Rs485CfgRead&) = default;
};

// Adding or replacing the device of `dev.slot`: the device's own check, then
// AddrTaken when a device in another slot has its address. The device it
// replaces does not count, so a slot's device may keep its address.
std::optional<Rs485Err> check_dat(const Rs485Cfg& cfg, const Rs485Dev& dev);

// ---- Readings ----

// Four flags, the first for output or input 1.
using Four = std::array<bool, 4>;

// What the camera read from one slot's device.
struct SlotState {
  std::uint8_t slot = kMinSlot;
  bool ok = false;  // the device works, as the camera sees it
  std::string err;  // the camera's error text; empty when none
  std::optional<double> temperature;
  std::optional<double> humidity;
  std::optional<Four> outputs;  // key "do": the relay outputs
  std::optional<Four> inputs;   // key "di": the digital inputs

  // Keys "di", "do", "err", "humidity", "ok", "slot", "temperature", the
  // optional ones only when present; a reading that is not finite is null.
  json::Json to_json_value() const;
  // The child device's data points: for a relay board "do1".."do4" and
  // "di1".."di4" when reported; for a sensor "temperature" and "humidity"
  // as Float, each when present and finite. "ok" and "err" never are points,
  // and readings of the other type are ignored.
  value::Metrics metrics(DevType type) const;

  friend bool operator==(const SlotState&, const SlotState&) = default;
};

// The camera's readings of the whole line.
struct Rs485State {
  std::uint64_t ts = 0;   // the camera's time stamp, carried unchanged
  std::uint64_t rev = 0;  // the configuration revision they were read with
  std::vector<SlotState> devs;  // at most one per slot, as reported

  // {"devs":[...],"rev":..,"ts":..}, no "t".
  std::string to_json() const;
  // Refused with one error text: the JSON reader's message, "không phải đối
  // tượng JSON", "thiếu hoặc sai `ts`" or "thiếu hoặc sai `rev`". Slot
  // entries that are not objects, lack a slot 1 to 8 or a boolean "ok", or
  // repeat an earlier slot are skipped; the others keep their order.
  static Result<Rs485State, std::string> from_json(std::string_view bytes);
  // The first slot state of `slot`, or null.
  const SlotState* slot(std::uint8_t slot) const;

  friend bool operator==(const Rs485State&, const Rs485State&) = default;
};

// ---- Operations ----

struct Rs485Op {
  struct Dat {  // put the device into its slot, adding or replacing
    Rs485Dev dev;
    friend bool operator==(const Dat&, const Dat&) = default;
  };
  struct Xoa {  // remove the device of the slot
    std::uint8_t slot = kMinSlot;
    friend bool operator==(const Xoa&, const Xoa&) = default;
  };
  struct Duong {  // change the line settings
    std::uint32_t baud = 9600;
    Parity parity = Parity::NoParity;
    std::uint32_t timeout_ms = 500;
    friend bool operator==(const Duong&, const Duong&) = default;
  };

  std::variant<Dat, Xoa, Duong> v;

  // "rs485_dat" with "addr", "name", "period_s", "slot", "type";
  // "rs485_xoa" with "slot"; "rs485_duong" with "baud", "parity",
  // "timeout_ms". Words as Text, numbers as Int.
  device_msg::Cmd to_cmd(std::string id) const;

  // The camera's reading of a command, which unlike other features looks at
  // the name. BadParams for another name or any param the operation does not
  // know (all keys are looked at before any value). A number is an Int of 0
  // or more or a whole Float up to 4294967295; slot and address at most 255.
  // Then, in order, a missing or unreadable param refuses with its field's
  // code: Dat slot, type, addr, period_s, name (not cleaned), then the
  // device's check; Xoa slot, then its range; Duong baud, parity, timeout_ms,
  // then check_line.
  static Result<Rs485Op, Rs485Err> from_cmd(const device_msg::Cmd& cmd);

  friend bool operator==(const Rs485Op&, const Rs485Op&) = default;
};

// The camera's RS-485 control program's arguments: "dat", slot, type word,
// address, period, name; "xoa", slot; "duong", rate, parity letter,
// time-out. Numbers in plain decimal. The name is one argument exactly as
// given: this is an argument vector for a direct exec of the program, never
// a shell line, and must never be joined and handed to a shell.
std::vector<std::string> ctl_args(const Rs485Op& op);

// "relay", slot, output, "on" or "off", for a direct exec as ctl_args;
// nothing unless the slot is 1 to 8 and the output 1 to 4.
std::optional<std::vector<std::string>> relay_args(std::uint8_t slot, std::uint8_t output, bool on);

// The output of a relay board's point key: exactly "do1" to "do4".
std::optional<std::uint8_t> relay_point(std::string_view key);

// ---- Child devices ----
// A device on the line is known elsewhere as a device of its own, whose uid
// is the camera's followed by "-rs" and the slot.

struct ChildUid {
  std::string camera_uid;
  std::uint8_t slot = kMinSlot;
  friend bool operator==(const ChildUid&, const ChildUid&) = default;
};

// Nothing unless the camera uid is an id (1 to 32 of ASCII letters, digits,
// '-', '_'), the slot 1 to 8, and the result an id too (so the camera uid
// has at most 28 characters).
std::optional<std::string> child_uid(std::string_view camera_uid, std::uint8_t slot);
// The inverse: an id split at its last "-rs", followed by exactly one digit
// 1 to 8 and preceded by a non-empty id.
std::optional<ChildUid> parse_child_uid(std::string_view uid);

}  // namespace halmo_proto::rs485
