// A live session started the moment the user taps a camera, before the
// viewer page exists. Early keeps the server's answers to it until the
// viewer page adopts the session with the token the page chose; when no
// viewer page comes, cancelling it makes sure the server session is ended,
// even when its id arrives only afterwards.
//
// Times are milliseconds since the Unix epoch, passed in; nothing is sent
// here: a returned session id is one the page must stop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "halmo_proto/ws.hpp"

namespace halmo_client::early {

// The viewer page must adopt within this much of the start; the page
// cancels an early session that is still unadopted then.
inline constexpr std::uint64_t kAdoptMs = 3000;

enum class Mode : std::uint8_t { Buffering, Cancelled, Finished };

// What the viewer page takes over.
struct Adopted {
  std::string ref;
  std::vector<halmo_proto::ws::ServerMsg> messages;  // in arrival order
  std::uint64_t created_ms = 0;
  friend bool operator==(const Adopted&, const Adopted&) = default;
};

class Early {
 public:
  // A session whose start request carried `ref`, started at `created_ms`.
  Early(std::string ref, std::uint64_t token, std::uint64_t created_ms);

  // While buffering, keeps the rtc_ready and rtc_fail answering `ref` (a
  // ready names the session) and the rtc_signal and rtc_end of the named
  // session. Once cancelled, the rtc_ready answering `ref` yields its
  // session id to stop and an rtc_fail just finishes. Everything else is
  // ignored. Session ids compare byte for byte.
  std::optional<std::string> on_msg(const halmo_proto::ws::ServerMsg& msg);

  // Hands the buffer over while buffering, for the same token, less than
  // kAdoptMs after the start (a clock that went back counts as no time).
  // Otherwise nothing, and nothing changes.
  std::optional<Adopted> adopt(std::uint64_t token, std::uint64_t now_ms);

  // Gives the session up while buffering: nothing to stop when the buffer
  // already holds its failure or end; the session id when it is known;
  // otherwise the session waits, cancelled, for its id (see on_msg).
  std::optional<std::string> cancel();

  const std::string& ref() const { return ref_; }
  const std::vector<halmo_proto::ws::ServerMsg>& buffer() const { return buffer_; }
  const std::optional<std::string>& sid() const { return sid_; }
  std::uint64_t token() const { return token_; }
  std::uint64_t created_ms() const { return created_ms_; }
  Mode mode() const { return mode_; }

 private:
  std::string ref_;
  std::vector<halmo_proto::ws::ServerMsg> buffer_;
  std::optional<std::string> sid_;
  std::uint64_t token_ = 0;
  std::uint64_t created_ms_ = 0;
  Mode mode_ = Mode::Buffering;
};

}  // namespace halmo_client::early
