// The replay screen's index of a camera's memory card and the rules it
// plays by. The page asks the server for the recordings of a window of days
// with "rec_list" requests; the Loader remembers the one request in flight,
// accepts only the answer that carries its reference, pages through answers
// the server cut, merges refreshes of the recent days into what it holds and
// times requests out. RecWait charges a server error without a reference to
// the oldest recording request still waiting. Around them: which days are
// asked for, the event list of a day, where an event opens and starts
// playing, and two watches over playback (the end of the footage, the rate
// of seeks).
//
// Nothing here sends anything or reads a clock: the page sends, then calls
// these with the current time. Span and window times are whole Unix seconds;
// request and watch times are milliseconds since the Unix epoch; elapsed
// times never go below 0.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "halmo_client/rec.hpp"
#include "halmo_proto/rec.hpp"
#include "halmo_proto/ws.hpp"

namespace halmo_client::replay {

using halmo_proto::rec::RecAi;
using halmo_proto::rec::RecRange;
using halmo_proto::rec::RecWhat;

// A request without an answer fails after this long.
inline constexpr std::uint64_t kRequestTimeoutMs = 35000;
// One window takes at most this many list requests.
inline constexpr std::uint8_t kMaxPages = 12;

// Where the index stands. Values 0 to 5 are failures.
enum class Load : std::uint8_t {
  Unsupported = 0,  // the camera cannot replay
  NoCard = 1,       // the camera has no memory card
  Offline = 2,      // the camera is offline
  Lost = 3,         // the server connection was lost or the request not sent
  TooFast = 4,      // requests too fast
  Failed = 5,       // failed or timed out
  Idle = 6,         // nothing asked yet
  Loading = 7,
  Loaded = 8,
};

// The note the page shows for a state; nothing when loaded (the page then
// shows kNothingIn30Days or kNothingThisDay when it has nothing to show).
std::optional<std::string_view> note(Load state);
inline constexpr std::string_view kNothingIn30Days = "Chưa có đoạn ghi nào trong 30 ngày gần đây";
inline constexpr std::string_view kNothingThisDay = "Ngày này chưa có đoạn ghi nào";

// The cause of an event as the event list names it: "Có người",
// "Thú nuôi", "Chuyển động", "Bấm ghi"; nothing for Unknown.
std::optional<std::string_view> cause_label(RecWhat what);

// A cause or detection record, by the start of the event it belongs to.
struct WhatAt {
  std::uint64_t start = 0;
  RecWhat what = RecWhat::Unknown;
  friend bool operator==(const WhatAt&, const WhatAt&) = default;
};
struct AiAt {
  std::uint64_t start = 0;
  RecAi ai;
  friend bool operator==(const AiAt&, const AiAt&) = default;
};

// The request in flight and what its answers brought so far.
struct Asked {
  std::string ref;
  std::vector<rec::Span> spans;  // as received
  std::vector<WhatAt> what;
  std::vector<AiAt> ai;
  std::uint64_t sent = 0;  // ms, when its current page was sent
  std::uint64_t from = 0;  // s, the start of the requested window
  bool tail = false;       // refreshes the recent days of a loaded index
  std::uint8_t pages = 1;  // list requests taken by this window
  friend bool operator==(const Asked&, const Asked&) = default;
};

// A window of days, [from, to) in Unix seconds.
struct Window {
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  friend bool operator==(const Window&, const Window&) = default;
};

// One row of a day's event list.
struct EventLine {
  std::optional<RecAi> ai;
  std::string clock;   // "07:05"
  std::string length;  // "1 phút"
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::optional<std::string> label;  // cause_label

  // For screen readers: "Có người, 07:05, dài 1 phút", or "07:05, dài 1 phút"
  // without a cause.
  std::string aria() const;
  // Two seconds before the moment of interest, never before the event: the
  // hint when it lies in the event, else the detection moment when it does,
  // else the event's start.
  std::uint64_t play_from(std::optional<std::uint64_t> hint) const;

  friend bool operator==(const EventLine&, const EventLine&) = default;
};

// The recording index of one camera.
class Loader {
 public:
  Load state() const { return state_; }
  // A request is in flight.
  bool busy() const { return pending_.has_value(); }
  const std::vector<rec::Span>& spans() const { return spans_; }  // normalised
  const std::vector<WhatAt>& what() const { return what_; }       // by start
  const std::vector<AiAt>& ai() const { return ai_; }             // by start
  const std::optional<Asked>& pending() const { return pending_; }
  // The failure of an extra request made while the index stayed loaded.
  std::optional<Load> more() const { return more_; }
  std::optional<std::uint64_t> loaded_at() const { return loaded_at_; }

  // The page sent the first request of a window, or could not (no ref): the
  // request replaces any in flight.
  void asked(std::optional<std::string> ref, std::uint64_t from, std::uint64_t now_ms);
  // The page sent the follow-up that an answer asked for; without a ref it
  // could not, and the window ends with what came.
  void asked_more(std::optional<std::string> ref, std::uint64_t now_ms);
  // The page sent a refresh of the recent days. Taken only while loaded and
  // idle; it changes neither the state nor `more`.
  void asked_tail(std::optional<std::string> ref, std::uint64_t from, std::uint64_t now_ms);

  // A "rec_list" answer. Ignored unless `ref` is the reference in flight. No
  // card resets the index to NoCard. `what` and `ai` run parallel to
  // `ranges` and may be shorter (Unknown is no cause); they are kept for
  // event ranges only. Returns the window of the follow-up request to send
  // when the server cut the list and this window has taken fewer than 12
  // requests; the window then stays in flight.
  std::optional<Window> on_list_ai(std::string_view ref, std::span<const RecRange> ranges,
                                   std::span<const RecWhat> what, std::span<const std::optional<RecAi>> ai,
                                   bool truncated, bool card, std::uint64_t now_ms);
  std::optional<Window> on_list_what(std::string_view ref, std::span<const RecRange> ranges,
                                     std::span<const RecWhat> what, bool truncated, bool card, std::uint64_t now_ms);
  std::optional<Window> on_list(std::string_view ref, std::span<const RecRange> ranges, bool truncated, bool card,
                                std::uint64_t now_ms);
  // A "rec_fail" answer: "too_many" TooFast, "offline" Offline,
  // "unsupported" Unsupported, any other Failed.
  void on_fail(std::string_view ref, halmo_proto::ws::ErrorCode code);
  // The server connection was lost: the request in flight fails with Lost.
  void on_lost();
  // A request without an answer for 35,000 ms fails with Failed.
  void tick(std::uint64_t now_ms);
  // Ends the request in flight with what it received. A full load replaces
  // the index; a refresh lays its spans over it and replaces the cause and
  // detection data of every event it lists.
  void finish(std::uint64_t now_ms);

  // The event list of the local day containing t, newest first.
  std::vector<EventLine> event_rows(std::int64_t t, std::int32_t tz) const;

  friend bool operator==(const Loader&, const Loader&) = default;

 private:
  // A failure while loaded keeps the index and records the kind in `more`
  // (a failed refresh records nothing); any other failure, and NoCard
  // always, resets the index to that state.
  void fail(Load kind);

  std::optional<std::uint64_t> loaded_at_;
  std::vector<rec::Span> spans_;
  std::vector<WhatAt> what_;
  std::vector<AiAt> ai_;
  std::optional<Asked> pending_;
  std::optional<Load> more_;
  Load state_ = Load::Idle;
};

// The thirty local days up to the end of today.
Window first_window(std::uint64_t now, std::int32_t tz);
// The start of a refresh: `from`, but at most 32 days before the end of
// today and never after it.
std::uint64_t tail_window(std::uint64_t from, std::uint64_t now, std::int32_t tz);

// Whether the screen moves on to a new day after local midnight passed.
struct FollowDay {
  bool move = false;
  std::int64_t day = 0;  // today's local midnight
  friend bool operator==(const FollowDay&, const FollowDay&) = default;
};
// Moves when following is on, the screen shows the day of `prev` and `now`
// lies on another day.
FollowDay follow_day(bool follow, std::int64_t shown, std::uint64_t prev, std::uint64_t now, std::int32_t tz);

// The recording requests (list, mode, format) the page waits for on its
// websocket, oldest first.
class RecWait {
 public:
  struct Entry {
    std::string ref;
    std::uint64_t sent = 0;  // ms
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  const std::vector<Entry>& entries() const { return entries_; }
  void add(std::string ref, std::uint64_t now_ms);
  void done(std::string_view ref);
  void clear();
  // Drops the requests sent 35,000 ms ago or longer.
  void purge(std::uint64_t now_ms);
  // A server "bad_request" error without a reference belongs to the oldest
  // request still waiting, which leaves the list; any other code claims none.
  std::optional<Entry> claim_error(halmo_proto::ws::ErrorCode code, std::uint64_t now_ms);

 private:
  std::vector<Entry> entries_;
};

// ---- While watching ----

// One step of opening the replay at an event time.
struct OpenAt {
  struct Wait {  // not in the list yet: try again when it changes
    friend bool operator==(const Wait&, const Wait&) = default;
  };
  struct Open {  // open the line that starts here
    std::uint64_t start = 0;
    friend bool operator==(const Open&, const Open&) = default;
  };
  struct Missing {  // give up
    friend bool operator==(const Missing&, const Missing&) = default;
  };
  std::variant<Wait, Open, Missing> v;
  friend bool operator==(const OpenAt&, const OpenAt&) = default;
};

// The start of the line for time t: a line starting at t, else the first
// line (in list order) that holds t, else the first that starts at most 30 s
// after it.
std::optional<std::uint64_t> event_for(std::span<const EventLine> lines, std::uint64_t t);
// Open the line event_for finds; without one, wait while the list may still
// change (nothing asked yet, loading, or loaded with a request in flight)
// and give up otherwise.
OpenAt open_at_step(Load state, bool busy, std::span<const EventLine> lines, std::uint64_t t);

// The spans that overlap the day starting at `day`, as given, not clipped.
std::vector<rec::Span> spans_of_day(std::span<const rec::Span> spans, std::int64_t day);

enum class Axis : std::uint8_t { Horizontal = 0, Vertical = 1 };
struct Rect {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
};
// A pointer position over a bar as a position from 0 to `size` along it; 0
// unless the size and the bar's length are finite and above 0.
double bar_x(Axis axis, const Rect& rect, double x, double y, double size);

// "Hình ghi lúc 07:05:09" and "Xem lại 07:05:09".
std::string still_label(std::uint64_t t, std::int32_t tz);
std::string tag_label(std::uint64_t t, std::int32_t tz);

enum class EndStep : std::uint8_t {
  Quiet = 0,    // nothing to do
  Refresh = 1,  // refresh the index of the recent days now
  Stalled = 2,  // the position has not moved for 12 s while playing
};

// Watches the played position. While playing and no list request is in
// flight it asks for a refresh at once and then at most every 20 s, so that
// footage recorded meanwhile becomes playable.
struct EndWatch {
  std::optional<double> last_pos;
  std::optional<std::uint64_t> since;  // ms, when last_pos was first seen
  std::optional<std::uint64_t> fired;  // ms, the last refresh asked for

  // A position that is not finite is no news.
  EndStep step(std::uint64_t now_ms, double pos, bool playing, bool busy);
  friend bool operator==(const EndWatch&, const EndWatch&) = default;
};

// At most five seeks in any 60,000 ms; a refused seek does not count.
struct SeekLimit {
  std::vector<std::uint64_t> times;  // ms, the seeks allowed in the last minute

  bool allow(std::uint64_t now_ms);
  friend bool operator==(const SeekLimit&, const SeekLimit&) = default;
};

}  // namespace halmo_client::replay
