// The page's websocket to the server ("/v1/ws"). Every message, either way,
// is one JSON object whose "t" names it: the page sends a ClientMsg (log-in,
// device commands, live-view negotiation, recording requests), the server a
// ServerMsg (the device snapshot, telemetry and presence, detection boxes,
// answers and failures). Messages are written field by field, "t" first.
// Readers are strict: one fault refuses the whole message and the error says
// which; keys a message does not know are ignored, a key given twice is not.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "halmo_proto/json.hpp"
#include "halmo_proto/objs.hpp"
#include "halmo_proto/rec.hpp"
#include "halmo_proto/rec_mode.hpp"
#include "halmo_proto/result.hpp"
#include "halmo_proto/rtc.hpp"
#include "halmo_proto/value.hpp"

namespace halmo_proto::ws {

inline constexpr std::string_view kPath = "/v1/ws";

// Why the server refused a request; any word outside the table is Unknown.
enum class ErrorCode : std::uint8_t {
  Unauthorized,  // "unauthorized"
  NotOwner,      // "not_owner"
  BadRequest,    // "bad_request"
  TooMany,       // "too_many"
  Internal,      // "internal"
  Offline,       // "offline"
  Busy,          // "busy"
  NotCamera,     // "not_camera"
  Unsupported,   // "unsupported"
  Timeout,       // "timeout"
  NoCard,        // "no_card"
  ApplyFailed,   // "apply_failed"
  Private,       // "private"
  Unknown,       // written as "unknown"
};

std::string_view word(ErrorCode code);
ErrorCode parse_error_code(std::string_view word);
// Any text reads; only a value that is not a text is refused.
Result<ErrorCode, std::string> error_code_from_json(const json::Json& j);

// One device's live state in a snapshot.
struct DeviceLive {
  std::int64_t id = 0;
  bool online = false;
  std::optional<std::int64_t> last_seen;  // absent or null: never seen
  value::Metrics metrics;

  // "id", "online", "last_seen" when present, "metrics".
  json::Json to_json() const;
  static Result<DeviceLive, std::string> from_json(const json::Json& j);

  friend bool operator==(const DeviceLive&, const DeviceLive&) = default;
};

// What the page sends.
struct ClientMsg {
  struct Auth {  // "auth"
    std::string token;
    friend bool operator==(const Auth&, const Auth&) = default;
  };
  struct Cmd {  // "cmd": a device operation
    std::string ref;
    std::int64_t id = 0;
    std::string name;
    value::Metrics params;
    friend bool operator==(const Cmd&, const Cmd&) = default;
  };
  struct RtcStart {  // "rtc_start": asks for a live view
    std::string ref;
    std::int64_t id = 0;
    rtc::Stream stream = rtc::Stream::Sub;
    friend bool operator==(const RtcStart&, const RtcStart&) = default;
  };
  struct RtcSignal {  // "rtc_signal"
    std::string sid;
    rtc::Signal signal;
    friend bool operator==(const RtcSignal&, const RtcSignal&) = default;
  };
  struct RtcStats {  // "rtc_stats": how a live view went
    std::string sid;
    rtc::Path path = rtc::Path::P2p;
    std::uint32_t ttff_ms = 0;  // to the first frame
    friend bool operator==(const RtcStats&, const RtcStats&) = default;
  };
  struct RecList {  // "rec_list": the recordings of a window
    std::string ref;
    std::int64_t id = 0;
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    friend bool operator==(const RecList&, const RecList&) = default;
  };
  struct RecMode {  // "rec_mode": reads the status, or sets the mode
    std::string ref;
    std::int64_t id = 0;
    std::optional<rec_mode::RecMode> set;
    friend bool operator==(const RecMode&, const RecMode&) = default;
  };
  struct RecFormat {  // "rec_format": formats the card
    std::string ref;
    std::int64_t id = 0;
    friend bool operator==(const RecFormat&, const RecFormat&) = default;
  };

  std::variant<Auth, Cmd, RtcStart, RtcSignal, RtcStats, RecList, RecMode, RecFormat> v;

  // "t" first, then every field in declared order; "set" only when present.
  std::string to_json() const;
  // The server's reading, by the same rules as ServerMsg::parse.
  static Result<ClientMsg, std::string> parse(std::string_view text);
  static Result<ClientMsg, std::string> from_json(const json::Json& j);

  friend bool operator==(const ClientMsg&, const ClientMsg&) = default;
};

// For logs: Auth { token: <ẩn> }, Cmd { ref: "r", id: 5, name: "ptz", params:
// {"op": Text("stop")} } and so on. Tokens, Wi-Fi keys and ICE credentials
// never show, session descriptions only by their size.
std::string debug(const ClientMsg& msg);

// What the server sends.
struct ServerMsg {
  struct Snapshot {  // "snapshot": every device of the user
    std::vector<DeviceLive> devices;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
  };
  struct Telemetry {  // "telemetry": newly reported metrics
    std::int64_t id = 0;
    double ts = 0;  // server time, seconds
    value::Metrics metrics;
    friend bool operator==(const Telemetry&, const Telemetry&) = default;
  };
  struct Status {  // "status": a device came or went
    std::int64_t id = 0;
    bool online = false;
    double ts = 0;
    friend bool operator==(const Status&, const Status&) = default;
  };
  struct Objs {  // "objs": live detection boxes
    std::int64_t id = 0;
    std::uint16_t seq = 0;
    std::vector<objs::Box> b;
    friend bool operator==(const Objs&, const Objs&) = default;
  };
  struct CmdResult {  // "cmd_result"
    std::string ref;
    bool ok = false;
    std::optional<std::string> message;
    friend bool operator==(const CmdResult&, const CmdResult&) = default;
  };
  struct Error {  // "error"
    ErrorCode code = ErrorCode::Unknown;
    std::string message;
    friend bool operator==(const Error&, const Error&) = default;
  };
  struct RtcReady {  // "rtc_ready": a live session may start
    std::string ref;
    std::string sid;
    std::vector<rtc::IceServer> ice_servers;
    friend bool operator==(const RtcReady&, const RtcReady&) = default;
  };
  struct RtcFail {  // "rtc_fail"
    std::string ref;
    ErrorCode code = ErrorCode::Unknown;
    friend bool operator==(const RtcFail&, const RtcFail&) = default;
  };
  struct RtcSignal {  // "rtc_signal"
    std::string sid;
    rtc::Signal signal;
    friend bool operator==(const RtcSignal&, const RtcSignal&) = default;
  };
  struct RtcEnd {  // "rtc_end"
    std::string sid;
    rtc::ByeReason reason = rtc::ByeReason::Unknown;
    friend bool operator==(const RtcEnd&, const RtcEnd&) = default;
  };
  struct RecList {  // "rec_list": a camera's recordings, relayed
    std::string ref;
    std::int64_t id = 0;
    std::vector<rec::RecRange> ranges;
    std::optional<std::uint64_t> oldest;
    std::uint64_t used_mb = 0;
    bool truncated = false;
    bool card = false;
    std::vector<rec::RecWhat> what;             // parallel to `ranges`
    std::vector<std::optional<rec::RecAi>> ai;  // parallel to `ranges`
    friend bool operator==(const RecList&, const RecList&) = default;
  };
  struct RecFail {  // "rec_fail"
    std::string ref;
    ErrorCode code = ErrorCode::Unknown;
    friend bool operator==(const RecFail&, const RecFail&) = default;
  };
  struct RecMode {  // "rec_mode": the card's status after a request
    std::string ref;
    std::int64_t id = 0;
    rec_mode::RecStatus status;
    friend bool operator==(const RecMode&, const RecMode&) = default;
  };
  struct RecModeFail {  // "rec_mode_fail"
    std::string ref;
    ErrorCode code = ErrorCode::Unknown;
    std::optional<rec_mode::RecStatus> status;
    friend bool operator==(const RecModeFail&, const RecModeFail&) = default;
  };

  std::variant<Snapshot, Telemetry, Status, Objs, CmdResult, Error, RtcReady, RtcFail, RtcSignal, RtcEnd, RecList,
               RecFail, RecMode, RecModeFail>
      v;

  // "t" first, then the fields in declared order. Optional fields are left
  // out when absent; defaulted ones ("used_mb", "truncated", "card", "what",
  // "ai") are always written.
  std::string to_json() const;

  // The page's reading of one websocket message. Fails, naming the cause, on
  // text that is not one JSON object, a missing "t" or field, a "t" outside
  // the fourteen words, a key given twice, or a value of the wrong type
  // (a metric that is null, an array or an object included). Optional fields
  // may be absent or null; defaulted ones may be absent. Recording ranges
  // fail with the recording list's own texts.
  static Result<ServerMsg, std::string> parse(std::string_view text);
  static Result<ServerMsg, std::string> from_json(const json::Json& j);

  friend bool operator==(const ServerMsg&, const ServerMsg&) = default;
};

}  // namespace halmo_proto::ws
