/*
 * Tracks commands sent to devices that are still awaiting an answer, with a generated ref for each
 * and its device and key. start records an entry and returns its ref, then finish, fail_latest or
 * expire removes entries and turns them into Outcomes. is_pending and target let the caller show
 * the requested value while it waits.
 */
#include "halmo_client/pending.hpp"

#include <algorithm>
#include <utility>

namespace halmo_client::pending {

std::string Pending::start(std::int64_t device_id, std::string_view key, halmo_proto::value::Value target,
                           double now) {
  // Refs run r1, r2, … in the order start is called on this Pending.
  ++next_ref_;
  std::string ref = "r" + std::to_string(next_ref_);
  entries_.push_back(Entry{ref, std::string(key), std::move(target), device_id, now});
  return ref;
}

bool Pending::is_pending(std::int64_t device_id, std::string_view key) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const Entry& e) { return e.device_id == device_id && e.key == key; });
}

// Searches from the back, so when several commands for one key are in flight the most recently
// started target wins.
std::optional<halmo_proto::value::Value> Pending::target(std::int64_t device_id, std::string_view key) const {
  const auto it = std::find_if(entries_.rbegin(), entries_.rend(),
                               [&](const Entry& e) { return e.device_id == device_id && e.key == key; });
  if (it == entries_.rend()) return std::nullopt;
  return it->target;
}

std::optional<Outcome> Pending::finish(std::string_view ref, bool ok, std::optional<std::string> message) {
  const auto it = std::find_if(entries_.begin(), entries_.end(), [ref](const Entry& e) { return e.ref == ref; });
  if (it == entries_.end()) return std::nullopt;
  Outcome out{std::move(it->key), std::move(message), it->device_id, ok};
  entries_.erase(it);
  return out;
}

// Fails the newest entry whatever device or key it belongs to, for a failure that names no ref.
std::optional<Outcome> Pending::fail_latest(std::optional<std::string> message) {
  if (entries_.empty()) return std::nullopt;
  Outcome out{std::move(entries_.back().key), std::move(message), entries_.back().device_id, false};
  entries_.pop_back();
  return out;
}

std::vector<Outcome> Pending::expire(double now) {
  std::vector<Outcome> out;
  std::erase_if(entries_, [&](Entry& e) {
    // An entry also expires when now is earlier than its start, so a clock that steps backwards
    // cannot keep it pending for ever.
    if (!(now < e.started || now - e.started > kAnswerSecs)) return false;
    out.push_back(Outcome{std::move(e.key), std::string(kNoAnswer), e.device_id, false});
    return true;
  });
  return out;
}

}  // namespace halmo_client::pending
