/*
 * Buffers the server's RTC replies for one request reference until they are adopted or the request
 * is cancelled. In Buffering mode, on_msg keeps the ready or fail reply for `ref_`, takes the
 * session id from the ready reply, and then keeps signals and ends for that id. adopt hands the
 * buffer over once, for the right token and while the request is young enough; cancel ends the
 * buffering.
 */
#include "halmo_client/early.hpp"

#include <algorithm>
#include <utility>
#include <variant>

namespace halmo_client::early {
namespace {

using halmo_proto::ws::ServerMsg;

template <typename M>
const M* as(const ServerMsg& msg) {
  return std::get_if<M>(&msg.v);
}

}  // namespace

Early::Early(std::string ref, std::uint64_t token, std::uint64_t created_ms)
    : ref_(std::move(ref)), token_(token), created_ms_(created_ms) {}

std::optional<std::string> Early::on_msg(const ServerMsg& msg) {
  const auto* ready = as<ServerMsg::RtcReady>(msg);
  const auto* fail = as<ServerMsg::RtcFail>(msg);
  switch (mode_) {
    case Mode::Buffering: {
      // The ready reply must come first, because signals and ends can match only after it sets
      // `sid_`.
      if (ready != nullptr && ready->ref == ref_) {
        sid_ = ready->sid;
        buffer_.push_back(msg);
      } else if (fail != nullptr && fail->ref == ref_) {
        buffer_.push_back(msg);
      } else if (const auto* signal = as<ServerMsg::RtcSignal>(msg); signal != nullptr && signal->sid == sid_) {
        buffer_.push_back(msg);
      } else if (const auto* end = as<ServerMsg::RtcEnd>(msg); end != nullptr && end->sid == sid_) {
        buffer_.push_back(msg);
      }
      return std::nullopt;
    }
    case Mode::Cancelled:
      // After a cancel, a late ready reply returns its session id once so the caller can end that
      // session; a fail reply just finishes.
      if (ready != nullptr && ready->ref == ref_) {
        mode_ = Mode::Finished;
        return ready->sid;
      }
      if (fail != nullptr && fail->ref == ref_) mode_ = Mode::Finished;
      return std::nullopt;
    case Mode::Finished:
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<Adopted> Early::adopt(std::uint64_t token, std::uint64_t now_ms) {
  // A clock that reads earlier than creation counts as age 0.
  const std::uint64_t age = now_ms > created_ms_ ? now_ms - created_ms_ : 0;
  if (mode_ != Mode::Buffering || token != token_ || age >= kAdoptMs) return std::nullopt;
  mode_ = Mode::Finished;
  Adopted out{ref_, std::move(buffer_), created_ms_};
  buffer_.clear();
  return out;
}

std::optional<std::string> Early::cancel() {
  if (mode_ != Mode::Buffering) return std::nullopt;
  const bool over = std::any_of(buffer_.begin(), buffer_.end(), [](const ServerMsg& msg) {
    return as<ServerMsg::RtcFail>(msg) != nullptr || as<ServerMsg::RtcEnd>(msg) != nullptr;
  });
  if (over) {
    mode_ = Mode::Finished;
    return std::nullopt;
  }
  // No end or fail has been buffered, so a started session is returned for the caller to close;
  // with no session yet, Cancelled waits for its ready reply.
  if (sid_) {
    mode_ = Mode::Finished;
    return sid_;
  }
  mode_ = Mode::Cancelled;
  return std::nullopt;
}

}  // namespace halmo_client::early
