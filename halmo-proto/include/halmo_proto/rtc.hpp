// WebRTC signalling of a live view. The page and the camera negotiate through
// the server: the page's signals ride inside websocket messages, and the
// server and camera exchange them wrapped in an Envelope with the session id
// on the device topics "rtc/down" and "rtc/up". Readers are strict: any bad
// field refuses the whole record. Debug forms never show ICE credentials or
// session descriptions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "halmo_proto/json.hpp"
#include "halmo_proto/result.hpp"

namespace halmo_proto::rtc {

// The server's and the camera's own error texts.
inline constexpr std::string_view kEnvelopeTooLarge = "tin RTC quá lớn";
inline constexpr std::string_view kBadSid = "sid không hợp lệ";
inline constexpr std::string_view kSdpTooLarge = "SDP quá lớn";

// Bytes of UTF-8, both inclusive.
inline constexpr std::size_t kMaxEnvelopeBytes = 16384;
inline constexpr std::size_t kMaxSdpBytes = 8192;

// ---- Words ----

// Which of the camera's video streams a session asks for.
enum class Stream : std::uint8_t { Sub, Main };
// How the media of a session finally flowed.
enum class Path : std::uint8_t { P2p, Relay };
// Why a session ended; every word outside the table reads as Unknown.
enum class ByeReason : std::uint8_t {
  User,      // "user"
  Busy,      // "busy": the camera serves as many viewers as it can
  Hot,       // "hot": the camera paused its picture
  NoStream,  // "no_stream"
  Timeout,   // "timeout"
  Error,     // "error"
  Offline,   // "offline"
  End,       // "end"
  LowMem,    // "low_mem"
  Private,   // "private": the camera is in privacy mode
  Unknown,   // "unknown"
};

std::string_view word(Stream stream);  // "sub", "main"
std::string_view word(Path path);      // "p2p", "relay"
std::string_view word(ByeReason reason);

// Exact words only.
std::optional<Stream> parse_stream(std::string_view word);
std::optional<Path> parse_path(std::string_view word);
// Never fails: an unknown word is ByeReason::Unknown.
ByeReason parse_bye_reason(std::string_view word);

// ---- Signal: one signalling step, tagged by "type" ----

struct Offer {
  std::string sdp;
  Stream stream = Stream::Sub;
  std::optional<std::uint64_t> rec;  // asks for a recording instead of the live picture
  bool hold = false;                 // a session kept ready ahead of viewing
  friend bool operator==(const Offer&, const Offer&) = default;
};

struct Answer {
  std::string sdp;
  friend bool operator==(const Answer&, const Answer&) = default;
};

struct Candidate {
  std::string candidate;           // one ICE candidate line
  std::optional<std::string> mid;  // the media id it belongs to
  friend bool operator==(const Candidate&, const Candidate&) = default;
};

struct Bye {
  ByeReason reason = ByeReason::Unknown;
  friend bool operator==(const Bye&, const Bye&) = default;
};

using Signal = std::variant<Offer, Answer, Candidate, Bye>;

// Compact JSON, "type" first, then the member's fields in declared order:
// an offer's "rec" only when present and "hold" only when true; a
// candidate's "mid" always, null when absent. to_json gives the empty text
// when a text of the signal is not UTF-8, which no JSON text can carry.
json::Json to_json_value(const Signal& signal);
std::string to_json(const Signal& signal);

// Reads a signal from an object: "type" must be one of the four words, the
// member's required fields present with their types; unknown keys are
// ignored, a key given twice refuses it. The error text says why.
Result<Signal, std::string> signal_from_json(const json::Json& j);
// The same from the text of one JSON object.
std::optional<Signal> parse_signal(std::string_view text);

// Nothing, or kSdpTooLarge for an offer or answer whose SDP exceeds
// kMaxSdpBytes. Candidates and hang-ups always pass.
std::optional<std::string_view> check_size(const Signal& signal);

// ---- Envelope: the server-camera form ----

// 32 bytes, each "0"-"9" or "a"-"f".
bool is_valid_sid(std::string_view sid);

struct Envelope {
  std::string sid;
  std::optional<std::uint64_t> exp;  // expiry stamp, carried unchanged
  Signal signal;                     // its keys stand beside "sid" and "exp"
  friend bool operator==(const Envelope&, const Envelope&) = default;
};

// "sid", "exp" when present, then the signal's keys. Checks nothing but
// that its texts are UTF-8: the empty text otherwise.
std::string to_bytes(const Envelope& envelope);

// Refuses, first failure first: more than kMaxEnvelopeBytes
// (kEnvelopeTooLarge, the bytes unread); anything but one JSON object that
// reads as an envelope (the reader's own text); a malformed sid (kBadSid);
// an over-long SDP (kSdpTooLarge).
Result<Envelope, std::string> parse_envelope(std::string_view bytes);

// ---- ICE servers, read from the server's "rtc_ready" ----

struct IceServer {
  std::vector<std::string> urls;
  std::optional<std::string> username;
  std::optional<std::string> credential;
  friend bool operator==(const IceServer&, const IceServer&) = default;
};

// "urls" an array of texts, required; "username" and "credential" absent,
// null or a text; unknown keys ignored, a repeated key refuses it.
Result<IceServer, std::string> ice_server_from_json(const json::Json& j);
std::optional<IceServer> parse_ice_server(std::string_view text);

// ---- Reading the words from JSON, for the messages that carry them ----

Result<Stream, std::string> stream_from_json(const json::Json& j);
Result<Path, std::string> path_from_json(const json::Json& j);
// Any text reads; only a value that is not a text is refused.
Result<ByeReason, std::string> bye_reason_from_json(const json::Json& j);

// ---- Debug forms for logs ----
// Member names as declared (Sub, P2p, NoStream ...). SDP and candidate lines
// show only their length ("<812 byte>"); ICE user names and credentials
// show as "<ẩn>".

std::string_view debug(Stream stream);
std::string_view debug(Path path);
std::string_view debug(ByeReason reason);
std::string debug(const Signal& signal);
std::string debug(const Envelope& envelope);
std::string debug(const IceServer& server);

}  // namespace halmo_proto::rtc
