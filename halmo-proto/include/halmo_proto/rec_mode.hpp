// Memory-card recording: the camera's recording mode and card status, the
// commands that read or change the mode ("rec_mode") and format the card
// ("rec_format"), and the camera's answers, events of the same tags. The
// camera reads its recording program's output into a status; the server
// relays the status to the page inside its websocket messages. Mode, card and
// error words never fail to read: an unknown word is Unknown or Loi.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "halmo_proto/device_msg.hpp"
#include "halmo_proto/feature.hpp"
#include "halmo_proto/json.hpp"
#include "halmo_proto/result.hpp"

namespace halmo_proto::rec_mode {

inline constexpr std::string_view kModeCmd = "rec_mode";
inline constexpr std::string_view kFormatCmd = "rec_format";
inline constexpr std::string_view kModeTag = "rec_mode";
inline constexpr std::string_view kFormatTag = "rec_format";
inline constexpr std::size_t kMaxIdBytes = 64;

inline constexpr std::string_view kModeMissingId = "tin rec_mode thiếu `id`";
inline constexpr std::string_view kFormatMissingId = "tin rec_format thiếu `id`";

enum class RecMode : std::uint8_t { Events, All, Off, Unknown };
enum class RecCard : std::uint8_t { Ok, None, Ro, Unknown };

// "events", "all", "off", "unknown" / "ok", "none", "ro", "unknown".
std::string_view word(RecMode mode);
std::string_view word(RecCard card);
// Exact words; any other text, "unknown" included, is Unknown.
RecMode parse_mode(std::string_view word);
RecCard parse_card(std::string_view word);
// Member names for logs: "Events", "All", "Off", "Unknown".
std::string_view debug(RecMode mode);

// Why a mode change failed.
enum class RecModeErr : std::uint8_t { ThamSo, KhongThe, ApLoi, QuaLau, Loi };
// Why a format failed; only a format can find the camera busy.
enum class RecFormatErr : std::uint8_t { ThamSo, KhongThe, ApLoi, QuaLau, Loi, DangBan };

// "tham_so", "khong_the", "ap_loi", "qua_lau", "loi", and "dang_ban".
std::string_view word(RecModeErr err);
std::string_view word(RecFormatErr err);
// Any other text is Loi ("dang_ban" too, for a mode change).
RecModeErr parse_mode_err(std::string_view word);
RecFormatErr parse_format_err(std::string_view word);

// The card's recording status.
struct RecStatus {
  RecMode mode = RecMode::Unknown;
  RecCard card = RecCard::Unknown;
  bool recording = false;  // writing now
  std::uint64_t free_mb = 0;
  std::uint64_t total_mb = 0;
  std::uint64_t events = 0;             // events the camera counts
  bool format = false;                  // a format is under way
  std::optional<std::uint64_t> oldest;  // time of the oldest recording

  // Adds the fields to an event: "format" only when true, "oldest" only
  // when present.
  void put(feature::StateWriter& event) const;
  // Nothing unless "mode" and "card" are texts; every other field that is
  // missing or malformed takes its default.
  static std::optional<RecStatus> from_map(const json::Json& obj);
  // The status of the last line of the recording program's output that is a
  // JSON object holding one (lines ending in "\r\n" too). Its "oldest" is
  // not taken from there.
  static std::optional<RecStatus> from_output(std::string_view output);

  // The form inside the server's websocket messages: the fields in declared
  // order, "format" only when true, "oldest" only when present.
  json::Json to_json() const;
  // The strict reading of that form: an object without repeated keys,
  // "mode" and "card" texts, the other fields absent (their default) or of
  // their type; "oldest" may be null. The error says what failed.
  static Result<RecStatus, std::string> from_json(const json::Json& j);

  friend bool operator==(const RecStatus&, const RecStatus&) = default;
};

// Reads the status, or changes the mode when `set` is given.
struct RecModeReq {
  std::optional<RecMode> set;

  // The command "rec_mode"; param "set" only when a mode is set.
  device_msg::Cmd to_cmd(std::string id) const;
  // The camera's reading: an id of 1 to 64 bytes; "set" absent, or the Text
  // "events", "all" or "off". Other params are ignored.
  static std::optional<RecModeReq> from_cmd(const device_msg::Cmd& cmd);

  friend bool operator==(const RecModeReq&, const RecModeReq&) = default;
};

// Formats the card.
struct RecFormatReq {
  // The command "rec_format" without params.
  static device_msg::Cmd to_cmd(std::string id);
};

// The camera's answer to "rec_mode": always a status, an error, or both.
struct RecModeResult {
  std::string id;  // the answered command's id
  std::optional<RecStatus> status;
  std::optional<RecModeErr> err;

  // The event tagged "rec_mode": "id", the status fields when present and
  // "err" when present, keys in byte order.
  std::string to_json() const;
  // Fails only with kModeMissingId when "id" is not a text of 1 to 64 bytes.
  // A missing or null "err" is none when a status was read, else Loi; an
  // "err" that is not a text is Loi.
  static Result<RecModeResult, std::string> from_map(const json::Json& obj);

  friend bool operator==(const RecModeResult&, const RecModeResult&) = default;
};

// The camera's answer to "rec_format", read and written as RecModeResult.
struct RecFormatResult {
  std::string id;
  std::optional<RecStatus> status;
  std::optional<RecFormatErr> err;

  std::string to_json() const;
  // Fails only with kFormatMissingId.
  static Result<RecFormatResult, std::string> from_map(const json::Json& obj);

  friend bool operator==(const RecFormatResult&, const RecFormatResult&) = default;
};

}  // namespace halmo_proto::rec_mode
