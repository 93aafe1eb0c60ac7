/*
 * Keeps the viewers of closed cards whose session id is not known yet, so their sessions can be
 * stopped once the id arrives. retire sends Hidden and parks a viewer under its ref; ready passes
 * the id to the parked viewer and returns it when the viewer answers with StopSession; failed
 * drops an entry. Entries older than kStaleMs are pruned on add and on ready.
 */
#include "halmo_client/cardlive.hpp"

#include <algorithm>
#include <iterator>
#include <utility>
#include <variant>

namespace halmo_client::cardlive {

void Closing::add(std::string ref, rtc::Viewer viewer, std::uint64_t now_ms) {
  prune(now_ms);
  entries_.push_back(Entry{std::move(ref), std::move(viewer), now_ms});
}

std::vector<rtc::Action> Closing::retire(std::optional<std::string> ref, rtc::Viewer viewer, std::uint64_t now_ms) {
  std::vector<rtc::Action> actions;
  // A failed viewer gets no Hidden event and yields no actions.
  if (!viewer.failed()) actions = viewer.on(rtc::ViewEvent{rtc::ViewEvent::Hidden{}}, now_ms);
  if (!viewer.sid() && ref) add(std::move(*ref), std::move(viewer), now_ms);
  return actions;
}

std::optional<std::string> Closing::ready(std::string_view ref, std::string_view sid, std::uint64_t now_ms) {
  const auto it = std::find_if(entries_.begin(), entries_.end(), [ref](const Entry& e) { return e.ref == ref; });
  if (it == entries_.end()) return std::nullopt;
  rtc::Viewer viewer = std::move(it->viewer);
  entries_.erase(it);
  const std::vector<rtc::Action> actions = viewer.on(rtc::ViewEvent{rtc::ViewEvent::Ready{std::string(sid)}}, now_ms);
  prune(now_ms);
  const bool stop = std::any_of(actions.begin(), actions.end(), [](const rtc::Action& a) {
    return std::holds_alternative<rtc::Action::StopSession>(a.v);
  });
  if (!stop) return std::nullopt;
  return viewer.sid();
}

bool Closing::failed(std::string_view ref) {
  const auto removed = std::erase_if(entries_, [ref](const Entry& e) { return e.ref == ref; });
  return removed > 0;
}

void Closing::prune(std::uint64_t now_ms) {
  std::erase_if(entries_, [now_ms](const Entry& e) {
    // A clock that moves backwards gives age 0, so the entry is kept.
    const std::uint64_t age = now_ms > e.added_ms ? now_ms - e.added_ms : 0;
    return age >= kStaleMs;
  });
}

}  // namespace halmo_client::cardlive
