// One attempt at a live picture: the state machine behind every live card
// and the viewer page, and the small readers a page needs while it sets up
// the peer connection (codec order, TCP candidates, TURN servers, the media
// path of the connected pair).
//
// The page feeds the viewer one event at a time together with the current
// time in milliseconds since the Unix epoch, and carries out the actions it
// gets back. The viewer owns every time limit of the attempt; once it has
// failed it stays failed, and a new attempt needs a new viewer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "halmo_proto/rtc.hpp"
#include "halmo_proto/ws.hpp"

namespace halmo_client::rtc {

using halmo_proto::rtc::ByeReason;
using halmo_proto::rtc::Path;
using halmo_proto::ws::ErrorCode;

// How long the live card allows ICE after the answer.
inline constexpr std::uint64_t kCardConnectLimitMs = 15000;
// The viewer page's allowance before it has retried, and after.
inline constexpr std::uint64_t kPageConnectLimitMs = 6000;
inline constexpr std::uint64_t kPageRetryConnectLimitMs = 15000;

// Starting, Connecting without an answer, and WaitingVideo each fail once
// more than this has passed.
inline constexpr std::uint64_t kNoAnswerMs = 10000;
// Playing asks whether to go on after this, and gives up when nobody
// answers within kAskMs.
inline constexpr std::uint64_t kPlayMs = 600000;
inline constexpr std::uint64_t kAskMs = 60000;

// Why an attempt failed.
enum class Fail : std::uint8_t {
  Offline,
  NoResponse,
  CannotConnect,
  Busy,
  LowMem,
  Hot,
  NoStream,
  Ended,
  Private,
  Internal
};

struct ViewState {
  struct Starting {  // the start request is out
    friend bool operator==(const Starting&, const Starting&) = default;
  };
  struct Connecting {  // the session is named; offer, answer and ICE under way
    friend bool operator==(const Connecting&, const Connecting&) = default;
  };
  struct WaitingVideo {  // ICE connected, no frame shown yet
    friend bool operator==(const WaitingVideo&, const WaitingVideo&) = default;
  };
  struct Playing {
    Path path = Path::P2p;
    friend bool operator==(const Playing&, const Playing&) = default;
  };
  struct AskContinue {  // played for ten minutes; waits for the user
    friend bool operator==(const AskContinue&, const AskContinue&) = default;
  };
  struct Failed {
    Fail fail = Fail::Internal;
    friend bool operator==(const Failed&, const Failed&) = default;
  };

  std::variant<Starting, Connecting, WaitingVideo, Playing, AskContinue, Failed> v;

  friend bool operator==(const ViewState&, const ViewState&) = default;
};

struct ViewEvent {
  struct Ready {  // the server's rtc_ready for this viewer's start request
    std::string sid;
  };
  struct StartFailed {  // the server's rtc_fail for it
    ErrorCode code = ErrorCode::Unknown;
  };
  struct Answer {};         // the camera's SDP answer arrived
  struct IceConnected {};   // the peer connection's ICE state reached connected
  struct IceFailed {};      // the peer connection failed, or an answer did not apply
  struct FirstFrame {       // the first frame is on screen
    Path path = Path::P2p;  // of the connected candidate pair (path_of)
  };
  struct Ended {  // the server's rtc_end for this session
    ByeReason reason = ByeReason::Unknown;
  };
  struct Tick {  // the page's periodic timer; the time passed beside it counts
    std::uint64_t elapsed_ms = 0;
  };
  struct Hidden {};     // the view was hidden or left the screen
  struct Close {};      // the user closed the view
  struct Continue {};   // the user chose to keep watching
  struct StatsSent {};  // the page delivered the report
  struct Lost {};       // the server connection is gone

  std::variant<Ready, StartFailed, Answer, IceConnected, IceFailed, FirstFrame, Ended, Tick, Hidden, Close, Continue,
               StatsSent, Lost>
      v;
};

// The session report: the media path and the time from the viewer's making
// to the first frame.
struct Report {
  Path path = Path::P2p;
  std::uint32_t ttff_ms = 0;
  friend bool operator==(const Report&, const Report&) = default;
};

// What the page must do, in the order given.
struct Action {
  // Send a "bye" with the reason "user" for the viewer's session id.
  struct StopSession {
    friend bool operator==(const StopSession&, const StopSession&) = default;
  };
  // Close the local peer connection and its media.
  struct Teardown {
    friend bool operator==(const Teardown&, const Teardown&) = default;
  };

  // Report: send rtc_stats with the session id; feed StatsSent once sent.
  std::variant<StopSession, Teardown, Report> v;

  friend bool operator==(const Action&, const Action&) = default;
};

class Viewer {
 public:
  // A viewer made at `now_ms`, in Starting; `connect_limit_ms` is how long
  // ICE may take after the answer (kCardConnectLimitMs, kPageConnectLimitMs
  // or kPageRetryConnectLimitMs).
  Viewer(std::uint64_t now_ms, std::uint64_t connect_limit_ms);

  // Checks the current state's time limit first: a limit that has run out
  // fails the attempt and the event is not handled (a Ready still leaves its
  // session id so that the session is ended), except that Playing turns
  // into AskContinue and the event, a Continue included, is then handled.
  // Returns at most two actions, StopSession before Teardown. In Failed only
  // a Ready counts: its id is stored and stopped when none was stored yet.
  std::vector<Action> on(const ViewEvent& event, std::uint64_t now_ms);

  const ViewState& state() const { return state_; }
  bool failed() const { return std::holds_alternative<ViewState::Failed>(state_.v); }
  const std::optional<std::string>& sid() const { return sid_; }
  std::uint64_t started_ms() const { return started_ms_; }
  std::uint64_t phase_ms() const { return phase_ms_; }
  std::optional<std::uint64_t> answered_ms() const { return answered_ms_; }
  std::optional<std::uint64_t> ice_ms() const { return ice_ms_; }
  std::uint64_t playing_ms() const { return playing_ms_; }
  std::uint64_t asked_ms() const { return asked_ms_; }
  std::uint64_t connect_limit_ms() const { return connect_limit_ms_; }
  bool reported() const { return reported_; }
  std::optional<Path> last_path() const { return last_path_; }
  // The report not yet confirmed by StatsSent; every Tick sends it again.
  std::optional<Report> pending_report() const { return pending_report_; }

 private:
  std::optional<Fail> limit_failure(std::uint64_t now_ms);
  std::vector<Action> fail(Fail reason);
  std::vector<Action> handle(const ViewEvent& event, std::uint64_t now_ms);

  ViewState state_;
  std::optional<std::string> sid_;
  std::uint64_t started_ms_ = 0;
  std::uint64_t phase_ms_ = 0;
  std::optional<std::uint64_t> answered_ms_;
  std::optional<std::uint64_t> ice_ms_;
  std::uint64_t playing_ms_ = 0;
  std::uint64_t asked_ms_ = 0;
  std::uint64_t connect_limit_ms_ = 0;
  bool reported_ = false;
  std::optional<Path> last_path_;
  std::optional<Report> pending_report_;
};

// The failure of a start request the server refused: Offline, Busy and
// Private as they are, every other code Internal.
Fail fail_of(ErrorCode code);
// The failure of a session the server ended: "user" and "end" Ended,
// "timeout" CannotConnect, "error" and "unknown" Internal, the others alike.
Fail fail_of(ByeReason reason);

// ---- What the viewer page does when its live view fails ----

// The page's notice when it gives up high definition.
inline constexpr std::string_view kNormalPictureNotice = "Không giữ được hình nét cao, đã về hình thường.";
// Retries in the same picture quality, per page.
inline constexpr std::uint32_t kMaxRetries = 2;

enum class NextAttempt : std::uint8_t {
  None,           // show the failure
  NormalPicture,  // one attempt in the normal picture, with kNormalPictureNotice; not a retry
  Retry,          // one more attempt in the same quality; counts as a retry
};

// The attempt that follows a failure. `high_definition`: the failed attempt
// asked for it; `hidden_or_closed`: the failing event was Hidden or Close;
// `before`: the viewer's state before that event; `retries`: the page's
// retries so far. A high-definition attempt that the user did not end falls
// back to the normal picture; otherwise NoResponse, CannotConnect and
// NoStream met while setting up are retried, at most kMaxRetries times.
NextAttempt next_attempt(bool high_definition, bool hidden_or_closed, const ViewState& before, Fail fail,
                         std::uint32_t retries);

// The viewer page's connect limit for its next attempt.
std::uint64_t page_connect_limit_ms(std::uint32_t retries);

// ---- Setting up the peer connection ----

// One receive capability of the web view.
struct Codec {
  std::string mime;                 // "video/H264", "video/rtx", "audio/opus" ...
  std::optional<std::string> fmtp;  // its format-parameters line
};

// Indices for the transceiver's codec preferences: H.264 with
// "packetization-mode=1" among its ";"-separated parameters first, then the
// other H.264 entries, then RTX, each group in index order. MIME types and
// the parameter compare without ASCII case, the parameter after trimming.
// Every other codec is left out; without H.264 the list is empty.
std::vector<std::size_t> h264_codec_order(std::span<const Codec> codecs);

// Whether a local ICE candidate uses TCP: its protocol field when given,
// else the third white-space-separated word of the line; "tcp" without
// ASCII case. The page does not send TCP candidates to the camera.
bool is_tcp_candidate(std::string_view candidate, std::optional<std::string_view> protocol);

// The browser-storage key of the user's wish for a relay-only connection;
// the page reads it and wants the relay when it holds "1", and then looks
// for a TURN server with has_turn (without one it only logs a warning).
inline constexpr std::string_view kForceRelayKey = "halmo.force_relay";

// Whether any URL begins with "turn:" or "turns:", ASCII case aside.
bool has_turn(std::span<const halmo_proto::rtc::IceServer> servers);

// Relay when either candidate of the connected pair is exactly "relay".
Path path_of(std::optional<std::string_view> local_type, std::optional<std::string_view> remote_type);

}  // namespace halmo_client::rtc
