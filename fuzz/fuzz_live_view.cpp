// The live view's state machines driven by arbitrary event orders and
// clocks that jump back and forth: a viewer, an early-started session and
// the list of closing live cards. Whatever the order, a session is stopped
// at the server at most once, the local connection is torn down at most
// once, a result holds at most two actions with the stop first, and a
// failed viewer stays failed.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check.hpp"
#include "halmo_client/cardlive.hpp"
#include "halmo_client/early.hpp"
#include "halmo_client/rtc.hpp"
#include "halmo_proto/ws.hpp"

namespace rtc = halmo_client::rtc;
namespace ws = halmo_proto::ws;

namespace {

// Cursor over the fuzz bytes. byte() yields 0 once they run out, so readers never fail, and each
// loop ends on more() rather than on a short read.
struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;

  bool more() const { return at < size; }
  std::uint8_t byte() { return at < size ? data[at++] : 0; }
  // Times move in small steps either way, now and then far.
  std::uint64_t time(std::uint64_t now) {
    const std::uint8_t b = byte();
    // The step is the next byte times 64, or times 4096 when the first byte's top bit is set. For
    // example, b = 0x80 and a next byte of 3 give 3 * 4096 = 12288.
    const std::uint64_t step = std::uint64_t{byte()} * (b & 0x80 ? 4096 : 64);
    // With both 0x60 bits set the clock moves back, saturating at 0 so the unsigned time never
    // wraps. For example, now 100 and step 640 give 0.
    if ((b & 0x60) == 0x60) return now > step ? now - step : 0;
    return now + step;
  }
  // Only "a", "b" or "c", so a card id or session id drawn later often matches an earlier one.
  std::string id() { return std::string(1, static_cast<char>('a' + byte() % 3)); }
};

rtc::ViewEvent event(Input& in) {
  using E = rtc::ViewEvent;
  // Thirteen choices; remainder 12 and above falls to Lost.
  switch (in.byte() % 13) {
    case 0:
      return E{E::Ready{in.id()}};
    case 1:
      return E{E::StartFailed{static_cast<ws::ErrorCode>(in.byte() % 14)}};
    case 2:
      return E{E::Answer{}};
    case 3:
      return E{E::IceConnected{}};
    case 4:
      return E{E::IceFailed{}};
    case 5:
      return E{E::FirstFrame{in.byte() & 1 ? rtc::Path::Relay : rtc::Path::P2p}};
    case 6:
      return E{E::Ended{static_cast<halmo_proto::rtc::ByeReason>(in.byte() % 11)}};
    case 7:
      return E{E::Tick{in.byte()}};
    case 8:
      return E{E::Hidden{}};
    case 9:
      return E{E::Close{}};
    case 10:
      return E{E::Continue{}};
    case 11:
      return E{E::StatsSent{}};
    default:
      return E{E::Lost{}};
  }
}

template <typename A>
bool is(const rtc::Action& a) {
  return std::holds_alternative<A>(a.v);
}

void viewer(Input& in) {
  std::uint64_t now = in.time(1000000);
  rtc::Viewer v(now, std::uint64_t{in.byte()} * 100);
  int stops = 0;
  int teardowns = 0;
  while (in.more()) {
    // Snapshot before the event, so the checks below can tell whether a failed viewer stayed
    // failed and kept its session id.
    const bool was_failed = v.failed();
    const std::optional<std::string> sid_before = v.sid();
    now = in.time(now);
    const std::vector<rtc::Action> actions = v.on(event(in), now);
    // Per step: at most two actions; a StopSession only first and only while a session id is
    // known; a Teardown only last and only once failed; a Report only alone and only while not
    // failed.
    check(actions.size() <= 2);
    for (std::size_t i = 0; i < actions.size(); ++i) {
      if (is<rtc::Action::StopSession>(actions[i])) {
        check(i == 0 && v.sid().has_value());
        ++stops;
      }
      if (is<rtc::Action::Teardown>(actions[i])) {
        check(i + 1 == actions.size() && v.failed());
        ++teardowns;
      }
      if (is<rtc::Report>(actions[i])) check(actions.size() == 1 && !v.failed());
    }
    // Failure is sticky, and a session id held at failure must not change afterwards.
    if (was_failed) {
      check(v.failed());
      check(!sid_before || v.sid() == sid_before);
    }
  }
  // Counted over the whole run, not per step.
  check(stops <= 1 && teardowns <= 1);
}

ws::ServerMsg server_msg(Input& in) {
  switch (in.byte() % 4) {
    case 0:
      return ws::ServerMsg{ws::ServerMsg::RtcReady{in.id(), in.id(), {}}};
    case 1:
      return ws::ServerMsg{ws::ServerMsg::RtcFail{in.id(), ws::ErrorCode::Busy}};
    case 2:
      return ws::ServerMsg{ws::ServerMsg::RtcSignal{in.id(), halmo_proto::rtc::Bye{}}};
    default:
      return ws::ServerMsg{ws::ServerMsg::RtcEnd{in.id(), halmo_proto::rtc::ByeReason::End}};
  }
}

void early(Input& in) {
  std::uint64_t now = 1000000;
  // The session id "a" is one of the three ids in.id() produces, and adopt below alternates
  // between 7 and 8, so both matching and mismatching calls occur.
  halmo_client::early::Early e("a", 7, now);
  int stops = 0;
  int adoptions = 0;
  while (in.more()) {
    now = in.time(now);
    switch (in.byte() % 3) {
      case 0:
        if (e.on_msg(server_msg(in))) ++stops;
        break;
      case 1:
        if (e.adopt(in.byte() % 2 ? 7 : 8, now)) ++adoptions;
        break;
      default:
        if (e.cancel()) ++stops;
    }
    // A true from on_msg or cancel counts as a stop, a true from adopt as an adoption; across the
    // whole run at most one of these may ever happen.
    check(stops + adoptions <= 1);
  }
}

void closing(Input& in) {
  std::uint64_t now = 1000000;
  halmo_client::cardlive::Closing list;
  std::size_t kept = 0;
  std::size_t stopped = 0;
  while (in.more()) {
    now = in.time(now);
    switch (in.byte() % 4) {
      case 0: {
        // The viewer's start time may fall before or after now; half of them then get Ready with
        // an id and so hold a session id.
        rtc::Viewer v(in.time(now), 15000);
        if (in.byte() & 1) v.on(rtc::ViewEvent{rtc::ViewEvent::Ready{in.id()}}, now);
        if (!v.sid()) ++kept;  // only a card without a session id can wait
        (void)list.retire(in.id(), std::move(v), now);
        break;
      }
      case 1: {
        const std::string sid = in.id();
        // A non-empty result names the session to stop at the server and must be exactly the sid
        // passed in.
        if (const std::optional<std::string> stop = list.ready(in.id(), sid, now)) {
          check(*stop == sid);
          ++stopped;
        }
        break;
      }
      case 2:
        (void)list.failed(in.id());
        break;
      default:
        list.prune(now);
        // After pruning, every entry is either stamped in the future, because the clock went back,
        // or younger than 30000 ms.
        for (const auto& e : list.entries()) check(now <= e.added_ms || now - e.added_ms < 30000);
    }
    // Whatever retire was given, each listed entry must be a failed viewer without a session id.
    for (const auto& e : list.entries()) check(!e.viewer.sid().has_value() && e.viewer.failed());
  }
  // Each stop must trace back to a card retired without a session id, so stops never outnumber
  // such cards.
  check(stopped <= kept);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the machine; the rest drives it.
  Input in{data + 1, size - 1};
  switch (data[0] % 3) {
    case 0:
      viewer(in);
      break;
    case 1:
      early(in);
      break;
    default:
      closing(in);
  }
  return 0;
}
