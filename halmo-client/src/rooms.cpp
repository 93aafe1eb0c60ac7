/*
 * Groups a place's devices by room for display and turns a room picker's form values into a room
 * choice. group_rooms keeps the place's room order and drops rooms that end up empty. It appends a
 * single no-room group last, holding devices that have no room or whose room the place doesn't
 * list. An unknown place id gives no rooms, so every device lands in the no-room group, and
 * show_room_titles then reports false.
 */
#include "halmo_client/rooms.hpp"

#include <algorithm>

#include "halmo_proto/text.hpp"

namespace halmo_client::rooms {
namespace {

namespace api = halmo_proto::api;
namespace text = halmo_proto::text;

const api::Place* find_place(std::span<const api::Place> places, std::int64_t id) {
  const auto it = std::find_if(places.begin(), places.end(), [&](const api::Place& p) { return p.id == id; });
  return it == places.end() ? nullptr : &*it;
}

}  // namespace

std::vector<RoomGroup> group_rooms(std::span<const api::Place> places, std::int64_t place,
                                   std::span<const DeviceRoom> devices) {
  std::vector<RoomGroup> groups;
  if (const api::Place* p = find_place(places, place)) {
    for (const api::Room& r : p->rooms) groups.push_back({r.id, r.name, {}});
  }
  RoomGroup loose{std::nullopt, std::string(kNoRoom), {}};
  for (const DeviceRoom& d : devices) {
    const std::optional<std::int64_t> room = d.second;
    const auto it = room ? std::find_if(groups.begin(), groups.end(), [&](const RoomGroup& g) { return g.room == room; })
                         : groups.end();
    (it == groups.end() ? loose : *it).devices.push_back(d.first);
  }
  // Rooms are filled before empty ones are dropped, so a room the place lists but no device uses
  // never shows.
  std::erase_if(groups, [](const RoomGroup& g) { return g.devices.empty(); });
  if (!loose.devices.empty()) groups.push_back(std::move(loose));
  return groups;
}

bool show_room_titles(std::span<const RoomGroup> groups) {
  return std::any_of(groups.begin(), groups.end(), [](const RoomGroup& g) { return g.room.has_value(); });
}

std::vector<api::Room> rooms_of(std::span<const api::Place> places, std::int64_t place) {
  if (const api::Place* p = find_place(places, place)) return p->rooms;
  return {};
}

std::string room_name(std::span<const api::Place> places, std::int64_t place, std::optional<std::int64_t> room) {
  if (room) {
    if (const api::Place* p = find_place(places, place)) {
      for (const api::Room& r : p->rooms) {
        if (r.id == *room) return r.name;
      }
    }
  }
  return std::string(kNoRoom);
}

RoomPick pick(std::string_view choice, std::string_view new_name) {
  // An empty or unparsable choice gives NoRoom; "new" keeps the trimmed name even when it is
  // empty, e.g. "  Hall " gives New{"Hall"}.
  if (choice.empty()) return NoRoom{};
  if (choice == "new") return New{std::string(text::trim(new_name))};
  if (const std::optional<std::int64_t> id = text::parse_i64(choice)) return Existing{*id};
  return NoRoom{};
}

}  // namespace halmo_client::rooms
