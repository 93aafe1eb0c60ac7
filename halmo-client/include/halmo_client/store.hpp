// The device store: the client's one picture of the user's equipment. The
// devices the REST interface lists, each joined with its live state from the
// server websocket; the user's places with their rooms; live data that came
// for ids the device list does not hold yet; and a watch over devices added
// while the page runs, so a new device that never reports stops looking as
// if it were about to.
//
// The page creates one empty store and keeps it for its whole life. Lists
// from the REST interface, server messages (`apply`) and a periodic tick
// (`settle_new`) change it; nothing else does. Times are the caller's
// current time in seconds; nothing here reads a clock, and nothing fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "halmo_proto/api.hpp"
#include "halmo_proto/value.hpp"
#include "halmo_proto/ws.hpp"

namespace halmo_client::store {

namespace api = halmo_proto::api;

// Live data for at most this many unlisted ids waits at a time.
inline constexpr std::size_t kMaxWaiting = 256;
// A device added while the page runs counts as silent after this long.
inline constexpr double kNewDeviceSecs = 90;

// One device's live state.
struct Live {
  std::optional<double> last_seen;     // when the device was last heard of
  std::optional<double> telemetry_ts;  // server time of the last telemetry applied
  std::optional<double> status_ts;     // server time of the last status applied
  std::optional<double> metrics_at;    // when the current metrics came
  halmo_proto::value::Metrics metrics;
  // The device has had a snapshot entry, telemetry or status, or its
  // new-device watch ran out; until then it awaits its first data.
  bool seen = false;
  bool online = false;  // the server's online flag

  friend bool operator==(const Live&, const Live&) = default;
};

// One device as every screen sees it.
struct DeviceState {
  api::Device device;
  Live live;

  // Seen, and not online by the server's word. A device still awaiting its
  // first data is not offline.
  bool offline() const { return live.seen && !live.online; }
  // The metric under `key`, or null.
  const halmo_proto::value::Value* metric(std::string_view key) const;
  // An integer metric as a real, or a finite real one; nothing for an on/off
  // or text value, a missing metric or a real that is not finite.
  std::optional<double> number(std::string_view key) const;

  friend bool operator==(const DeviceState&, const DeviceState&) = default;
};

struct ApplyResult {
  // Ids the message named that the device list lacks, each once: the page
  // fetches the device list again when any are here.
  std::vector<std::int64_t> unknown;
};

class Store {
 public:
  // In the order of the last device list, later additions appended.
  const std::vector<DeviceState>& devices() const { return devices_; }
  const std::vector<api::Place>& places() const { return places_; }
  // Live data for ids not listed; never more than kMaxWaiting entries.
  const std::map<std::int64_t, Live>& waiting() const { return waiting_; }
  // The new-device watch: each id's deadline, absent until armed.
  const std::map<std::int64_t, std::optional<double>>& fresh() const { return fresh_; }
  // False until the first snapshot; never reset.
  bool loaded() const { return loaded_; }

  // ---- Places and rooms ----

  void set_places(std::vector<api::Place> places);
  // Replaces the first place with the same id, rooms included, or appends.
  void upsert_place(api::Place place);
  // Removes every place with that id; devices stay as they are.
  bool remove_place(std::int64_t id);
  // Into the first place whose id is the room's place: replaces the first
  // room with the same id or appends it. A room of no known place is dropped.
  void upsert_room(api::Room room);
  // Removes the room from every place, and takes every device out of it,
  // found or not. True when some place held the room.
  bool remove_room(std::int64_t id);

  // ---- Devices ----

  // Rebuilds the list in the given order. A device listed before keeps its
  // live state; a new one takes what waited for it. A device shared with the
  // user whose place is none of the user's gets place -1 and no room.
  void set_devices(std::vector<api::Device> devices);
  // Replaces the record of a listed device, keeping its live state, or
  // appends a new one. No place check.
  void upsert_device(api::Device device);
  // Removes every device with that id, and what waits or is watched for it.
  // True when the list got shorter.
  bool remove_device(std::int64_t id);

  // The first device with that id.
  const DeviceState* device(std::int64_t id) const;
  // The id's waiting live state, made when missing and fewer than
  // kMaxWaiting ids wait; null when that many wait.
  Live* waiting_mut(std::int64_t id);
  // True only while a listed device with that id is watched and has not
  // been seen: the page shows it as awaiting its first data.
  bool awaiting_first(std::int64_t id) const;

  // The periodic tick of the new-device watch: arms new watches with a
  // deadline `now` + 90 s and marks seen the devices whose deadline has
  // come. True when it marked any.
  bool settle_new(double now);

  // ---- Server messages ----

  // Applies a snapshot, telemetry or status message; every other message
  // leaves the store as it is. A snapshot replaces every device's live state
  // and what waits; telemetry merges metrics and stamps `now`; telemetry or
  // status older (by the server's time) than what the device last had
  // changes nothing.
  ApplyResult apply(const halmo_proto::ws::ServerMsg& msg, double now);
  // The same, taking the message's metrics rather than copying them.
  ApplyResult apply(halmo_proto::ws::ServerMsg&& msg, double now);

 private:
  template <typename Msg>
  ApplyResult apply_any(Msg&& msg, double now);
  template <typename Snapshot>
  ApplyResult apply_snapshot(Snapshot&& snapshot);
  ApplyResult apply_telemetry(std::int64_t id, double ts, const halmo_proto::value::Metrics& metrics, double now);
  ApplyResult apply_status(const halmo_proto::ws::ServerMsg::Status& status);

  DeviceState* find(std::int64_t id);
  // The live state of a listed device, else its waiting one (the id then
  // goes into `result`); null when neither can be had.
  Live* live_of(std::int64_t id, ApplyResult& result);
  // A new entry's live state, taken from `waiting`.
  Live take_waiting(std::int64_t id);
  bool is_place(std::int64_t id) const;

  std::vector<DeviceState> devices_;
  std::vector<api::Place> places_;
  std::map<std::int64_t, Live> waiting_;
  std::map<std::int64_t, std::optional<double>> fresh_;
  bool loaded_ = false;
};

}  // namespace halmo_client::store
