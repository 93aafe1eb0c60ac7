/*
 * Keeps the client's view of places, rooms and devices, and pairs each device record with its live
 * state (online flag, metrics and timestamps) fed by server snapshot, telemetry and status
 * messages. Live state for ids that are not yet listed is parked in a bounded waiting map and
 * handed over when set_devices or upsert_device lists the id. A snapshot marks the store loaded.
 * After that, a device listed without parked state is tracked in fresh_ until settle_new, called
 * with the current time, marks it seen once kNewDeviceSecs have passed. Telemetry and status are
 * each dropped when older than the last one applied to that device.
 */
#include "halmo_client/store.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

#include "halmo_proto/kind.hpp"

namespace halmo_client::store {

namespace ws = halmo_proto::ws;

namespace {

// A device shared with the user that sits in none of the user's places.
constexpr std::int64_t kNoPlace = -1;

// `slot` raised to `t`, or set to it when empty.
void raise_to(std::optional<double>& slot, double t) { slot = slot ? std::max(*slot, t) : t; }

// (id, position) pairs sorted by id, then position: the first entry of an id
// is the first pair at or after (id, 0).
using IdIndex = std::vector<std::pair<std::int64_t, std::size_t>>;

// Sorting lets later lookups use binary search. Repeated ids keep one pair per position, in
// position order: ids {7, 3, 7} give (3,1), (7,0), (7,2).
template <typename Items, typename IdOf>
IdIndex index_by_id(const Items& items, IdOf&& id_of) {
  IdIndex index;
  index.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) index.emplace_back(id_of(items[i]), i);
  std::sort(index.begin(), index.end());
  return index;
}

// Since 0 is the smallest position, (id, 0) sorts at or before every real pair of that id. The
// lower bound is therefore the id's lowest position, or end() when the id is absent.
IdIndex::const_iterator first_of(const IdIndex& index, std::int64_t id) {
  const auto it = std::lower_bound(index.begin(), index.end(), std::pair<std::int64_t, std::size_t>(id, 0));
  return it != index.end() && it->first == id ? it : index.end();
}

// A snapshot entry's live state: seen, with the entry's flag and metrics, and
// metrics stamped with the entry's `last_seen` when there are any.
Live live_from(bool online, std::optional<std::int64_t> last_seen, halmo_proto::value::Metrics metrics) {
  Live live;
  live.seen = true;
  live.online = online;
  if (last_seen) live.last_seen = static_cast<double>(*last_seen);
  // metrics_at copies last_seen, so it stays empty when an entry carries metrics but no last_seen.
  if (!metrics.empty()) live.metrics_at = live.last_seen;
  live.metrics = std::move(metrics);
  return live;
}

}  // namespace

// Looks only at the live metrics. The pointer refers into live.metrics, so it must not be kept
// across changes to that map.
const halmo_proto::value::Value* DeviceState::metric(std::string_view key) const {
  const auto it = live.metrics.find(key);
  return it == live.metrics.end() ? nullptr : &it->second;
}

// Integers widen to double. Floats count only when finite, so NaN, infinity and any other value
// kind all read as no number.
std::optional<double> DeviceState::number(std::string_view key) const {
  const halmo_proto::value::Value* v = metric(key);
  if (v == nullptr) return std::nullopt;
  if (const std::int64_t* i = v->as_int()) return static_cast<double>(*i);
  if (const double* d = v->as_float(); d != nullptr && std::isfinite(*d)) return *d;
  return std::nullopt;
}

// ---- Places and rooms ----

void Store::set_places(std::vector<api::Place> places) { places_ = std::move(places); }

// Replaces the first place with the same id in place, keeping list order, or appends a new place.
void Store::upsert_place(api::Place place) {
  const auto it = std::find_if(places_.begin(), places_.end(), [&](const api::Place& p) { return p.id == place.id; });
  if (it != places_.end())
    *it = std::move(place);
  else
    places_.push_back(std::move(place));
}

// Erases every place with the id, and its rooms with it. Devices keep their place_id.
bool Store::remove_place(std::int64_t id) {
  return std::erase_if(places_, [id](const api::Place& p) { return p.id == id; }) > 0;
}

// A room whose place_id names no listed place is dropped silently. The id is searched only among
// the target place's rooms, so a room of the same id held by another place stays there.
void Store::upsert_room(api::Room room) {
  const auto place =
      std::find_if(places_.begin(), places_.end(), [&](const api::Place& p) { return p.id == room.place_id; });
  if (place == places_.end()) return;
  auto& rooms = place->rooms;
  const auto it = std::find_if(rooms.begin(), rooms.end(), [&](const api::Room& r) { return r.id == room.id; });
  if (it != rooms.end())
    *it = std::move(room);
  else
    rooms.push_back(std::move(room));
}

// Clears room_id on devices pointing at the room even when no place held it. The result reports
// only whether a room was erased.
bool Store::remove_room(std::int64_t id) {
  bool removed = false;
  for (api::Place& place : places_) {
    if (std::erase_if(place.rooms, [id](const api::Room& r) { return r.id == id; }) > 0) removed = true;
  }
  for (DeviceState& d : devices_) {
    if (d.device.room_id == id) d.device.room_id.reset();
  }
  return removed;
}

bool Store::is_place(std::int64_t id) const {
  return std::any_of(places_.begin(), places_.end(), [id](const api::Place& p) { return p.id == id; });
}

// ---- Devices ----

Live Store::take_waiting(std::int64_t id) {
  // Parked state found for the id is handed over, and after a snapshot it counts as seen.
  auto node = waiting_.extract(id);
  if (!node.empty()) {
    Live live = std::move(node.mapped());
    live.seen = loaded_ || live.seen;
    return live;
  }
  // Once loaded, a device arriving with no parked state gets a fresh_ entry with no deadline yet.
  // settle_new starts its timer.
  if (loaded_) fresh_.insert_or_assign(id, std::nullopt);
  return Live{};
}

// Replaces the device list and carries each device's live state across by id. Repeated ids pair up
// in order: with old ids [5, 5] and new ids [5, 5, 5], the first two new records take old entries
// 0 and 1, and the third falls back to take_waiting.
void Store::set_devices(std::vector<api::Device> devices) {
  std::vector<DeviceState> old = std::move(devices_);
  const IdIndex old_index = index_by_id(old, [](const DeviceState& d) { return d.device.id; });
  std::vector<bool> taken(old.size(), false);

  devices_.clear();
  devices_.reserve(devices.size());
  for (api::Device& record : devices) {
    // Checked against places_, so set_places must already hold the user's places. Otherwise every
    // shared device is moved to kNoPlace with no room.
    if (record.shared && !is_place(record.place_id)) {
      record.place_id = kNoPlace;
      record.room_id.reset();
    }
    // The first old entry of the id that an earlier record has not taken.
    auto it = first_of(old_index, record.id);
    while (it != old_index.end() && it->first == record.id && taken[it->second]) ++it;
    const std::int64_t id = record.id;
    if (it != old_index.end() && it->first == id) {
      taken[it->second] = true;
      devices_.push_back(DeviceState{std::move(record), std::move(old[it->second].live)});
    } else {
      devices_.push_back(DeviceState{std::move(record), take_waiting(id)});
    }
  }
  // Parked state is dropped for every listed id, including ids matched to old entries, so it
  // cannot be handed over later.
  for (const DeviceState& d : devices_) waiting_.erase(d.device.id);
}

// A listed device keeps its live state and only the record is replaced. Only a new id draws on
// parked state.
void Store::upsert_device(api::Device device) {
  if (DeviceState* listed = find(device.id)) {
    listed->device = std::move(device);
    return;
  }
  const std::int64_t id = device.id;
  devices_.push_back(DeviceState{std::move(device), take_waiting(id)});
}

// Also forgets parked and fresh_ state, so a device added again later starts over.
bool Store::remove_device(std::int64_t id) {
  const auto removed = std::erase_if(devices_, [id](const DeviceState& d) { return d.device.id == id; });
  waiting_.erase(id);
  fresh_.erase(id);
  return removed > 0;
}

// Linear search; with repeated ids the first listed device wins.
const DeviceState* Store::device(std::int64_t id) const {
  const auto it = std::find_if(devices_.begin(), devices_.end(), [id](const DeviceState& d) { return d.device.id == id; });
  return it == devices_.end() ? nullptr : &*it;
}

// Reuses the const lookup. The const_cast is sound because *this is non-const here.
DeviceState* Store::find(std::int64_t id) { return const_cast<DeviceState*>(std::as_const(*this).device(id)); }

// Returns existing parked state or creates an empty entry. Once kMaxWaiting ids are parked, new
// ids get nullptr and their updates are dropped.
Live* Store::waiting_mut(std::int64_t id) {
  if (const auto it = waiting_.find(id); it != waiting_.end()) return &it->second;
  if (waiting_.size() >= kMaxWaiting) return nullptr;
  return &waiting_.emplace(id, Live{}).first->second;
}

// True only for a listed, not yet seen device that still has a fresh_ entry.
bool Store::awaiting_first(std::int64_t id) const {
  if (!fresh_.contains(id)) return false;
  const DeviceState* d = device(id);
  return d != nullptr && !d->live.seen;
}

// Each fresh_ entry goes through two steps. The first call stamps a deadline of now +
// kNewDeviceSecs, and a later call at or past it marks the device seen. Entries whose device is
// gone or already seen are dropped. The result tells whether any device was marked on this call.
bool Store::settle_new(double now) {
  bool marked = false;
  for (auto it = fresh_.begin(); it != fresh_.end();) {
    DeviceState* d = find(it->first);
    if (d == nullptr || d->live.seen) {
      it = fresh_.erase(it);
    } else if (!it->second) {
      it->second = now + kNewDeviceSecs;
      ++it;
    } else if (now >= *it->second) {
      d->live.seen = true;
      marked = true;
      it = fresh_.erase(it);
    } else {
      ++it;
    }
  }
  return marked;
}

// ---- Server messages ----

ApplyResult Store::apply(const ws::ServerMsg& msg, double now) { return apply_any(msg, now); }

ApplyResult Store::apply(ws::ServerMsg&& msg, double now) { return apply_any(std::move(msg), now); }

template <typename Msg>
ApplyResult Store::apply_any(Msg&& msg, double now) {
  // Snapshot entries are moved out only when msg is a non-const rvalue. Telemetry and status are
  // read without moving, and other message kinds yield an empty result.
  if (auto* snapshot = std::get_if<ws::ServerMsg::Snapshot>(&msg.v)) {
    if constexpr (std::is_const_v<std::remove_reference_t<Msg>> || std::is_lvalue_reference_v<Msg>)
      return apply_snapshot(*snapshot);
    else
      return apply_snapshot(std::move(*snapshot));
  }
  if (const auto* t = std::get_if<ws::ServerMsg::Telemetry>(&msg.v)) return apply_telemetry(t->id, t->ts, t->metrics, now);
  if (const auto* s = std::get_if<ws::ServerMsg::Status>(&msg.v)) return apply_status(*s);
  return {};
}

template <typename Snapshot>
ApplyResult Store::apply_snapshot(Snapshot&& snapshot) {
  // Entries are moved from only when the caller gave the message away.
  constexpr bool kMove = !std::is_lvalue_reference_v<Snapshot>;
  auto& entries = snapshot.devices;
  // Every listed device is marked seen below, so no device is left waiting on the new-device
  // timer.
  loaded_ = true;
  fresh_.clear();

  const IdIndex entry_index = index_by_id(entries, [](const ws::DeviceLive& e) { return e.id; });
  // The listed device that took an entry's metrics, so a second device with
  // the same id copies from it.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<std::size_t> taken_by(entries.size(), kNone);
  for (std::size_t i = 0; i < devices_.size(); ++i) {
    DeviceState& d = devices_[i];
    const auto it = first_of(entry_index, d.device.id);
    // A listed device missing from the snapshot gets a default Live, still marked seen.
    if (it == entry_index.end()) {
      d.live = Live{};
      d.live.seen = true;
      continue;
    }
    auto& entry = entries[it->second];
    std::size_t& owner = taken_by[it->second];
    // A second listed device with the same id copies the live state of the device that took the
    // entry, because the entry's metrics may already have been moved out.
    if (owner != kNone) {
      d.live = devices_[owner].live;
    } else if constexpr (kMove) {
      d.live = live_from(entry.online, entry.last_seen, std::move(entry.metrics));
      owner = i;
    } else {
      d.live = live_from(entry.online, entry.last_seen, entry.metrics);
      owner = i;
    }
  }

  // Parked state is rebuilt only from entries for unlisted ids. A later entry of a repeated id
  // replaces the earlier one, and entries past kMaxWaiting are still reported but not parked.
  waiting_.clear();
  const IdIndex listed = index_by_id(devices_, [](const DeviceState& d) { return d.device.id; });
  ApplyResult result;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto& entry = entries[i];
    if (first_of(listed, entry.id) != listed.end()) continue;
    // Reported once, at its first entry.
    if (first_of(entry_index, entry.id)->second == i) result.unknown.push_back(entry.id);
    if (waiting_.size() >= kMaxWaiting) continue;
    if constexpr (kMove)
      waiting_.insert_or_assign(entry.id, live_from(entry.online, entry.last_seen, std::move(entry.metrics)));
    else
      waiting_.insert_or_assign(entry.id, live_from(entry.online, entry.last_seen, entry.metrics));
  }
  return result;
}

// For an unlisted id, the id is added to result.unknown even when the waiting map is full and
// nullptr comes back.
Live* Store::live_of(std::int64_t id, ApplyResult& result) {
  if (DeviceState* d = find(id)) return &d->live;
  result.unknown.push_back(id);
  return waiting_mut(id);
}

// Telemetry older than the last applied ts is dropped, and an equal ts is applied again: with
// telemetry_ts 10, ts 9 is dropped and ts 10 merges. Metrics are merged, not replaced. last_seen
// and metrics_at follow the local clock now, only ever rising, and a non-finite now leaves them
// unchanged.
ApplyResult Store::apply_telemetry(std::int64_t id, double ts, const halmo_proto::value::Metrics& metrics,
                                   double now) {
  ApplyResult result;
  Live* live = live_of(id, result);
  if (live == nullptr || (live->telemetry_ts && *live->telemetry_ts > ts)) return result;
  halmo_proto::kind::merge_metrics(live->metrics, metrics);
  live->seen = true;
  live->online = true;
  live->telemetry_ts = ts;
  if (std::isfinite(now)) {
    raise_to(live->last_seen, now);
    raise_to(live->metrics_at, now);
  }
  return result;
}

// Same staleness rule as telemetry, on status_ts. last_seen rises to the server's ts when it is
// finite, and metrics_at is untouched.
ApplyResult Store::apply_status(const ws::ServerMsg::Status& status) {
  ApplyResult result;
  Live* live = live_of(status.id, result);
  if (live == nullptr || (live->status_ts && *live->status_ts > status.ts)) return result;
  live->seen = true;
  live->online = status.online;
  live->status_ts = status.ts;
  if (std::isfinite(status.ts)) raise_to(live->last_seen, status.ts);
  return result;
}

}  // namespace halmo_client::store
