/*
 * Drives one live-view WebRTC session as a time-aware state machine, with helpers for codecs, ICE
 * candidates and retries. Viewer moves from Starting to Connecting when the server names a
 * session, to WaitingVideo once ICE connects, and to Playing on the first frame. It moves to
 * AskContinue after a play period, and to Failed on a limit, error or close. Each on() call passes
 * the current time; deadlines are checked before the event. The returned Actions ask to stop the
 * server session, tear down, or send the time-to-first-frame report.
 */
#include "halmo_client/rtc.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "halmo_proto/overload.hpp"
#include "halmo_proto/text.hpp"

namespace halmo_client::rtc {
namespace {

namespace text = halmo_proto::text;
using halmo_proto::Overload;

// Elapsed time that never runs backwards: a time before the stamp is 0.
std::uint64_t since(std::uint64_t now_ms, std::uint64_t stamp_ms) { return now_ms > stamp_ms ? now_ms - stamp_ms : 0; }

template <typename State>
bool in(const ViewState& state) {
  return std::holds_alternative<State>(state.v);
}

bool starts_with_ascii_nocase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && text::ascii_iequals(s.substr(0, prefix.size()), prefix);
}

// The words of `line` between runs of White_Space; a malformed byte belongs
// to a word.
std::optional<std::string_view> nth_word(std::string_view line, std::size_t n) {
  // Words count from 0: in "a  b\tc" word 1 is "b", since a run of spaces closes a word only once.
  std::size_t pos = 0;
  std::size_t index = 0;
  std::optional<std::size_t> word_start;
  while (pos < line.size()) {
    const std::size_t at = pos;
    const std::optional<char32_t> c = text::next_char(line, pos);
    if (!c) ++pos;  // a malformed byte is no space
    const bool space = c && text::is_white_space(*c);
    if (space && word_start) {
      if (index == n) return line.substr(*word_start, at - *word_start);
      ++index;
      word_start.reset();
    } else if (!space && !word_start) {
      word_start = at;
    }
  }
  // The last word has no space after it, so it is closed here.
  if (word_start && index == n) return line.substr(*word_start);
  return std::nullopt;
}

// Splits the fmtp line on ';' and compares each trimmed parameter without case, e.g. "x=1;
// Packetization-Mode=1" matches while "packetization-mode=0" does not.
bool has_packetization_mode_1(std::string_view fmtp) {
  while (true) {
    const std::size_t semi = fmtp.find(';');
    if (text::ascii_iequals(text::trim(fmtp.substr(0, semi)), "packetization-mode=1")) return true;
    if (semi == std::string_view::npos) return false;
    fmtp.remove_prefix(semi + 1);
  }
}

}  // namespace

// Every clock starts at construction, so the first deadlines count from here; answered_ms_ and
// ice_ms_ stay empty until their events.
Viewer::Viewer(std::uint64_t now_ms, std::uint64_t connect_limit_ms)
    : state_{ViewState::Starting{}},
      started_ms_(now_ms),
      phase_ms_(now_ms),
      playing_ms_(now_ms),
      asked_ms_(now_ms),
      connect_limit_ms_(connect_limit_ms) {}

// Returns the failure whose deadline has passed in the current state, or nullopt. Connecting has
// two clocks: kNoAnswerMs from entering it until an answer arrives, then connect_limit_ms_ from
// that answer. Playing past kPlayMs is no failure: it switches to AskContinue and starts the clock
// that ends the view after kAskMs.
std::optional<Fail> Viewer::limit_failure(std::uint64_t now_ms) {
  if (in<ViewState::Starting>(state_)) {
    if (since(now_ms, phase_ms_) >= kNoAnswerMs) return Fail::NoResponse;
  } else if (in<ViewState::Connecting>(state_)) {
    if (answered_ms_) {
      if (since(now_ms, *answered_ms_) >= connect_limit_ms_) return Fail::CannotConnect;
    } else if (since(now_ms, phase_ms_) >= kNoAnswerMs) {
      return Fail::NoResponse;
    }
  } else if (in<ViewState::WaitingVideo>(state_)) {
    if (ice_ms_ && since(now_ms, *ice_ms_) >= kNoAnswerMs) return Fail::NoStream;
  } else if (in<ViewState::Playing>(state_)) {
    if (since(now_ms, playing_ms_) >= kPlayMs) {
      state_ = ViewState{ViewState::AskContinue{}};
      asked_ms_ = now_ms;
    }
  } else if (in<ViewState::AskContinue>(state_)) {
    if (since(now_ms, asked_ms_) >= kAskMs) return Fail::Ended;
  }
  return std::nullopt;
}

std::vector<Action> Viewer::fail(Fail reason) {
  state_ = ViewState{ViewState::Failed{reason}};
  // StopSession comes before Teardown, and only when a session id is known.
  if (sid_) return {Action{Action::StopSession{}}, Action{Action::Teardown{}}};
  return {Action{Action::Teardown{}}};
}

std::vector<Action> Viewer::on(const ViewEvent& event, std::uint64_t now_ms) {
  // Once failed, only a Ready bringing the first session id matters: it is kept and stopped so no
  // session is left running. Every other event is ignored.
  if (failed()) {
    const auto* ready = std::get_if<ViewEvent::Ready>(&event.v);
    if (ready == nullptr || sid_) return {};
    sid_ = ready->sid;
    return {Action{Action::StopSession{}}};
  }

  const bool was_starting = in<ViewState::Starting>(state_);
  // Deadlines are checked before the event, so a late event cannot revive a view whose time ran
  // out.
  if (const std::optional<Fail> reason = limit_failure(now_ms)) {
    // The server named a session nobody will watch: keep its id so that the
    // failure ends it.
    if (const auto* ready = std::get_if<ViewEvent::Ready>(&event.v); ready != nullptr && was_starting && !sid_)
      sid_ = ready->sid;
    return fail(*reason);
  }
  return handle(event, now_ms);
}

std::vector<Action> Viewer::handle(const ViewEvent& event, std::uint64_t now_ms) {
  return std::visit(Overload{
                        [&](const ViewEvent::Ready& e) -> std::vector<Action> {
                          // Events arriving outside their expected state are ignored with no
                          // actions, e.g. a second Ready.
                          if (!in<ViewState::Starting>(state_)) return {};
                          sid_ = e.sid;
                          phase_ms_ = now_ms;
                          state_ = ViewState{ViewState::Connecting{}};
                          return {};
                        },
                        [&](const ViewEvent::StartFailed& e) -> std::vector<Action> {
                          if (!in<ViewState::Starting>(state_)) return {};
                          state_ = ViewState{ViewState::Failed{fail_of(e.code)}};
                          // No session exists yet, so only teardown is asked.
                          return {Action{Action::Teardown{}}};
                        },
                        [&](const ViewEvent::Answer&) -> std::vector<Action> {
                          // Only the first answer starts the connect clock.
                          if (in<ViewState::Connecting>(state_) && !answered_ms_) answered_ms_ = now_ms;
                          return {};
                        },
                        [&](const ViewEvent::IceConnected&) -> std::vector<Action> {
                          if (!in<ViewState::Connecting>(state_)) return {};
                          ice_ms_ = now_ms;
                          state_ = ViewState{ViewState::WaitingVideo{}};
                          return {};
                        },
                        [&](const ViewEvent::IceFailed&) { return fail(Fail::CannotConnect); },
                        [&](const ViewEvent::FirstFrame& e) -> std::vector<Action> {
                          // Playing may start straight from Connecting if video comes before the
                          // ICE event.
                          if (!in<ViewState::Connecting>(state_) && !in<ViewState::WaitingVideo>(state_)) return {};
                          state_ = ViewState{ViewState::Playing{e.path}};
                          last_path_ = e.path;
                          playing_ms_ = now_ms;
                          if (reported_) return {};
                          reported_ = true;
                          // Counts from construction across every phase and is capped at the
                          // uint32 maximum before narrowing.
                          const std::uint64_t ttff = std::min<std::uint64_t>(since(now_ms, started_ms_),
                                                                             std::numeric_limits<std::uint32_t>::max());
                          pending_report_ = Report{e.path, static_cast<std::uint32_t>(ttff)};
                          return {Action{*pending_report_}};
                        },
                        [&](const ViewEvent::Ended& e) -> std::vector<Action> {
                          // The server ended the session, so no stop is asked.
                          state_ = ViewState{ViewState::Failed{fail_of(e.reason)}};
                          return {Action{Action::Teardown{}}};
                        },
                        [&](const ViewEvent::Tick&) -> std::vector<Action> {
                          // The report is sent again on every Tick until StatsSent clears it.
                          if (!pending_report_) return {};
                          return {Action{*pending_report_}};
                        },
                        [&](const ViewEvent::Hidden&) { return fail(Fail::Ended); },
                        [&](const ViewEvent::Close&) { return fail(Fail::Ended); },
                        [&](const ViewEvent::Continue&) -> std::vector<Action> {
                          if (!in<ViewState::AskContinue>(state_)) return {};
                          if (last_path_) state_ = ViewState{ViewState::Playing{*last_path_}};
                          // Restarts the play clock, so the next question comes kPlayMs from now.
                          playing_ms_ = now_ms;
                          return {};
                        },
                        [&](const ViewEvent::StatsSent&) -> std::vector<Action> {
                          pending_report_.reset();
                          return {};
                        },
                        [&](const ViewEvent::Lost&) -> std::vector<Action> {
                          // Nothing can reach the server any more: no stop is asked for.
                          state_ = ViewState{ViewState::Failed{Fail::Ended}};
                          return {Action{Action::Teardown{}}};
                        },
                    },
                    event.v);
}

Fail fail_of(ErrorCode code) {
  switch (code) {
    case ErrorCode::Offline:
      return Fail::Offline;
    case ErrorCode::Busy:
      return Fail::Busy;
    case ErrorCode::Private:
      return Fail::Private;
    // Every code besides Offline, Busy and Private becomes Internal.
    default:
      return Fail::Internal;
  }
}

Fail fail_of(ByeReason reason) {
  switch (reason) {
    case ByeReason::User:
    case ByeReason::End:
      return Fail::Ended;
    case ByeReason::Busy:
      return Fail::Busy;
    case ByeReason::Hot:
      return Fail::Hot;
    case ByeReason::NoStream:
      return Fail::NoStream;
    case ByeReason::Timeout:
      return Fail::CannotConnect;
    case ByeReason::Offline:
      return Fail::Offline;
    case ByeReason::LowMem:
      return Fail::LowMem;
    case ByeReason::Private:
      return Fail::Private;
    case ByeReason::Error:
    case ByeReason::Unknown:
      return Fail::Internal;
  }
  // Reached only by a value outside the listed enumerators.
  return Fail::Internal;
}

NextAttempt next_attempt(bool high_definition, bool hidden_or_closed, const ViewState& before, Fail fail,
                         std::uint32_t retries) {
  // A failed high-definition view falls back to the normal picture whatever the failure, unless it
  // was hidden or closed.
  if (high_definition && !hidden_or_closed) return NextAttempt::NormalPicture;
  const bool setting_up =
      in<ViewState::Starting>(before) || in<ViewState::Connecting>(before) || in<ViewState::WaitingVideo>(before);
  const bool worth_retrying = fail == Fail::NoResponse || fail == Fail::CannotConnect || fail == Fail::NoStream;
  // Retries only connection-type failures hit during setup; once retries equals kMaxRetries the
  // answer is None.
  if (setting_up && worth_retrying && retries < kMaxRetries) return NextAttempt::Retry;
  return NextAttempt::None;
}

std::uint64_t page_connect_limit_ms(std::uint32_t retries) {
  return retries == 0 ? kPageConnectLimitMs : kPageRetryConnectLimitMs;
}

// Returns indices in this order: H264 with packetization-mode=1, then other H264, then RTX, each
// in input order, with all others dropped. E.g. [VP8, H264 mode 0, RTX, H264 mode 1] gives [3, 1,
// 2]. Without H264 the list is empty, even if RTX is present.
std::vector<std::size_t> h264_codec_order(std::span<const Codec> codecs) {
  std::vector<std::size_t> preferred;
  std::vector<std::size_t> other_h264;
  std::vector<std::size_t> rtx;
  for (std::size_t i = 0; i < codecs.size(); ++i) {
    const Codec& c = codecs[i];
    if (text::ascii_iequals(c.mime, "video/h264")) {
      (c.fmtp && has_packetization_mode_1(*c.fmtp) ? preferred : other_h264).push_back(i);
    } else if (text::ascii_iequals(c.mime, "video/rtx")) {
      rtx.push_back(i);
    }
  }
  if (preferred.empty() && other_h264.empty()) return {};
  preferred.insert(preferred.end(), other_h264.begin(), other_h264.end());
  preferred.insert(preferred.end(), rtx.begin(), rtx.end());
  return preferred;
}

bool is_tcp_candidate(std::string_view candidate, std::optional<std::string_view> protocol) {
  if (protocol && text::ascii_iequals(*protocol, "tcp")) return true;
  // Without a tcp protocol value, the third word of the candidate line, its transport field in the
  // SDP candidate syntax, decides.
  const std::optional<std::string_view> transport = nth_word(candidate, 2);
  return transport && text::ascii_iequals(*transport, "tcp");
}

// True when any URL of any server uses the turn: or turns: scheme, in any letter case.
bool has_turn(std::span<const halmo_proto::rtc::IceServer> servers) {
  return std::any_of(servers.begin(), servers.end(), [](const halmo_proto::rtc::IceServer& server) {
    return std::any_of(server.urls.begin(), server.urls.end(), [](const std::string& url) {
      return starts_with_ascii_nocase(url, "turn:") || starts_with_ascii_nocase(url, "turns:");
    });
  });
}

Path path_of(std::optional<std::string_view> local_type, std::optional<std::string_view> remote_type) {
  // Relay on either side gives Relay; anything else, including missing types, counts as P2p.
  if (local_type == "relay" || remote_type == "relay") return Path::Relay;
  return Path::P2p;
}

}  // namespace halmo_client::rtc
