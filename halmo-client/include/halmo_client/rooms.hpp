// A place's devices grouped by the place's rooms, a device's room name, and
// the room choice of a device form. Pure functions over the store's places.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "halmo_proto/api.hpp"

namespace halmo_client::rooms {

inline constexpr std::string_view kNoRoom = "Chưa xếp phòng";

struct RoomGroup {
  std::optional<std::int64_t> room;   // absent for the devices without a known room
  std::string name;                   // the room's name, or "Chưa xếp phòng"
  std::vector<std::int64_t> devices;  // in the order given
  friend bool operator==(const RoomGroup&, const RoomGroup&) = default;
};

// A (device id, room id) pair in display order.
using DeviceRoom = std::pair<std::int64_t, std::optional<std::int64_t>>;

// The room choice of a device form.
struct NoRoom {
  friend bool operator==(const NoRoom&, const NoRoom&) = default;
};
struct Existing {
  std::int64_t id = 0;
  friend bool operator==(const Existing&, const Existing&) = default;
};
struct New {
  std::string name;
  friend bool operator==(const New&, const New&) = default;
};
using RoomPick = std::variant<NoRoom, Existing, New>;

// The place's rooms that hold devices, in the place's order, then the group
// "Chưa xếp phòng" for devices without a room of this place, when any.
std::vector<RoomGroup> group_rooms(std::span<const halmo_proto::api::Place> places, std::int64_t place,
                                   std::span<const DeviceRoom> devices);
// Room headings are worth showing: some group is a real room.
bool show_room_titles(std::span<const RoomGroup> groups);
// The place's rooms; none when no place has the id.
std::vector<halmo_proto::api::Room> rooms_of(std::span<const halmo_proto::api::Place> places, std::int64_t place);
// The room's name in that place, else "Chưa xếp phòng".
std::string room_name(std::span<const halmo_proto::api::Place> places, std::int64_t place,
                      std::optional<std::int64_t> room);
// "" → no room; "new" → a new room of the trimmed name; a whole signed
// decimal id → that room; anything else → no room.
RoomPick pick(std::string_view choice, std::string_view new_name);

}  // namespace halmo_client::rooms
