// The recording card of a camera page: the camera's memory-card recording
// mode and card state, switching the mode (events only, continuously and on
// events, or off) and formatting the card.
//
// The page asks for the status with a "rec_mode" request without a mode,
// changes the mode with "rec_mode" carrying one, formats with "rec_format",
// and hands the server's "rec_mode" and "rec_mode_fail" answers to `Card`,
// which matches them to the request in flight by reference, times requests
// out, decides what the card shows and whether formatting is allowed, and
// gives the short notices to show after each outcome. A status request, a
// mode change and a format can each be in flight once; time-outs are 30 s,
// 65 s and 210 s. After a format whose outcome is not known the card keeps
// asking for the status, 30 s after each request ended, until an answer
// comes. Times are milliseconds since the Unix epoch, given by the page;
// every elapsed time stops at 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "halmo_proto/rec_mode.hpp"
#include "halmo_proto/ws.hpp"

namespace halmo_client::recmode {

using halmo_proto::rec_mode::RecCard;
using halmo_proto::rec_mode::RecMode;
using halmo_proto::rec_mode::RecStatus;
using halmo_proto::ws::ErrorCode;

// What the page does after an operation.
struct Step {
  std::optional<std::string> notice;  // a message to show once
  bool ask = false;                   // send a new status request now (and call `asked`)
  friend bool operator==(const Step&, const Step&) = default;
};

// The format control.
enum class FormatBtn : std::uint8_t { Hidden = 0, Enabled = 1, Disabled = 2 };

// The status is unknown: a headline, and whether a retry control is offered.
struct Reading {
  std::string text;
  bool retry = false;
  friend bool operator==(const Reading&, const Reading&) = default;
};

// The status is known.
struct Ready {
  std::vector<std::string> lines;  // status_lines
  std::optional<std::string> headline;
  bool busy = false;     // the mode controls are not usable
  bool pending = false;  // a mode change or a format is in flight
  FormatBtn format = FormatBtn::Hidden;
  std::optional<RecMode> selected;  // the mode to mark as chosen; none when unknown
  friend bool operator==(const Ready&, const Ready&) = default;
};

using View = std::variant<Reading, Ready>;

// Why the status is unknown.
enum class Note : std::uint8_t {
  Firmware = 0,  // the camera needs newer firmware
  Offline = 1,   // the camera is offline
  Lost = 2,      // the connection to the server was lost
  TooFast = 3,   // requests too fast
  Unread = 4,    // the status could not be read
};

// The used share of a card.
struct Capacity {
  std::string text;          // "Đã dùng {used} / {total}"
  bool warn = false;         // more than 90 % full
  std::uint8_t percent = 0;  // rounded, halves up
  friend bool operator==(const Capacity&, const Capacity&) = default;
};

// One camera's recording card.
class Card {
 public:
  // A status request was sent with `ref`, or could not be sent (no ref).
  void asked(std::optional<std::string> ref, std::uint64_t now_ms);
  // A mode change was sent with `ref`; without one it could not be sent and
  // nothing changes but the notice.
  Step set_sent(RecMode mode, std::optional<std::string> ref, std::uint64_t now_ms);
  // A format was sent with `ref`; without one, as `set_sent`.
  Step format_sent(std::optional<std::string> ref, std::uint64_t now_ms);

  // A "rec_mode" answer. Answers are matched to the format in flight, then
  // the mode change, then the status request, by exact reference; one that
  // matches none changes nothing.
  Step on_ok(std::string_view ref, const RecStatus& status);
  // A "rec_mode_fail" answer, matched the same way.
  Step on_fail(std::string_view ref, ErrorCode code, const std::optional<RecStatus>& status);
  // The websocket to the server was lost.
  Step on_lost();
  // Called periodically: times requests out, ends the "formatted" headline
  // (at least 5 s), and asks again while a format's outcome is unknown.
  Step tick(std::uint64_t now_ms);

  // What the card shows; `connected` tells whether the camera is online.
  View view(bool connected) const;
  // Whether formatting is allowed now, and if not, why, as an error code:
  // "offline" when the camera is not connected; when it is, `Unknown` while
  // the status is unknown, "no_card" without a usable card, "busy" when the
  // camera could format but something is in flight or unsure, else
  // "unsupported".
  bool can_format(bool connected) const;
  std::optional<ErrorCode> format_block(bool connected) const;

  const std::optional<RecStatus>& status() const { return status_; }
  std::optional<Note> note() const { return note_; }
  // The outcome of a format is not known: formatting stays blocked.
  bool format_unsure() const { return format_unsure_; }
  // The last status request could not be sent.
  bool ask_unsent() const { return ask_unsent_; }

 private:
  struct Request {
    std::string ref;
    std::uint64_t sent_ms = 0;
  };
  struct ModeChange {
    std::string ref;
    std::uint64_t sent_ms = 0;
    RecMode mode = RecMode::Unknown;
  };
  enum class Headline : std::uint8_t { JustFormatted, Counting, Over };

  void forget_status(Note why);

  std::optional<RecStatus> status_;
  Headline headline_ = Headline::Over;
  std::uint64_t headline_since_ = 0;
  std::optional<Request> asking_;
  std::optional<ModeChange> setting_;
  std::optional<Request> formatting_;
  bool ask_unsent_ = false;
  bool format_unsure_ = false;
  std::optional<Note> note_;
  std::optional<std::uint64_t> last_poll_;
};

// The card's lines: the card line unless a capacity bar stands for it, then
// for a working card what it holds and whether it records; for a damaged or
// unknown card only how many events it holds, if any.
std::vector<std::string> status_lines(const RecStatus& status);
// "Thẻ nhớ: còn {free} / {total}", "Chưa có thẻ nhớ", or the damaged or
// unknown card's sentence.
std::string card_line(const RecStatus& status);
// The used share of a working card of known size; nothing otherwise. Free
// space above the size counts as an empty card.
std::optional<Capacity> capacity(const RecStatus& status);
// "1023 MB"; from 1024 MB on, gigabytes with one decimal at most: "1,5 GB".
std::string size_label(std::uint64_t mb);
// "Đang giữ {n} sự kiện", or "Chưa giữ sự kiện nào".
std::string events_line(std::uint64_t n);
// "Giữ được hình từ ngày DD/MM/YYYY" for the oldest footage, in local time
// (offset held to -1440..1440); nothing without a card or an oldest time.
std::optional<std::string> oldest_line(const RecStatus& status, std::int32_t tz);
// The warning before a format, with the number of events when there are any.
std::string format_confirm_text(std::uint64_t events);

}  // namespace halmo_client::recmode
