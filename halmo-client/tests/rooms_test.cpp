/*
 * Checks how one place's devices are sorted into room groups, how rooms and room names are looked
 * up in a place table, and how a form's room choice is read. Each table case feeds the fixed
 * kPlaces list in and compares the whole result, tagging a failure with the case name or input.
 */
#include "halmo_client/rooms.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

namespace rooms = halmo_client::rooms;
namespace api = halmo_proto::api;
using rooms::DeviceRoom;
using rooms::RoomGroup;
using rooms::RoomPick;

const std::vector<api::Place> kPlaces = {
    {1, "Nhà Yến 1", "yen", {{10, 1, "Tầng 1"}, {11, 1, "Tầng 2"}, {12, 1, "Kho"}}},
    {2, "Xưởng", "xuong", {{20, 2, "Phòng máy"}}},
    {3, "Cửa hàng", "cuahang", {}},
};

TEST(RoomsGroup, ByThePlaceRoomsThenTheLooseGroup) {
  struct Case {
    const char* name;
    std::int64_t place;
    std::vector<DeviceRoom> devices;
    std::vector<RoomGroup> want;
    bool titles;
  };
  // First case traced: devices 7, then 5 and 9, fill rooms 10 and 11 in the place's room order.
  // Room 12 has no devices and is left out. Device 6 without a room, 8 in place 2's room and 4 in
  // unknown room 99 land in the loose group in input order.
  const Case cases[] = {
      {"rooms in the place's order, empty rooms dropped, strays last",
       1,
       {{5, 11}, {6, std::nullopt}, {7, 10}, {8, 20}, {9, 11}, {4, 99}},
       {{10, "Tầng 1", {7}}, {11, "Tầng 2", {5, 9}}, {std::nullopt, "Chưa xếp phòng", {6, 8, 4}}},
       true},
      {"a place without rooms", 3, {{1, std::nullopt}, {2, 10}}, {{std::nullopt, "Chưa xếp phòng", {1, 2}}}, false},
      {"an unknown place", 42, {{1, 10}}, {{std::nullopt, "Chưa xếp phòng", {1}}}, false},
      {"every device in a room", 2, {{1, 20}}, {{20, "Phòng máy", {1}}}, true},
      {"no devices", 1, {}, {}, false},
  };
  for (const Case& c : cases) {
    const std::vector<RoomGroup> got = rooms::group_rooms(kPlaces, c.place, c.devices);
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_EQ(rooms::show_room_titles(got), c.titles) << c.name;
  }
}

TEST(RoomsNames, RoomsOfAndRoomName) {
  EXPECT_EQ(rooms::rooms_of(kPlaces, 2), kPlaces[1].rooms);
  EXPECT_TRUE(rooms::rooms_of(kPlaces, 9).empty());
  EXPECT_EQ(rooms::room_name(kPlaces, 1, 12), "Kho");
  EXPECT_EQ(rooms::room_name(kPlaces, 2, 12), "Chưa xếp phòng");
  EXPECT_EQ(rooms::room_name(kPlaces, 1, std::nullopt), "Chưa xếp phòng");
}

TEST(RoomsPick, FormChoices) {
  struct Case {
    const char* choice;
    const char* name;
    RoomPick want;
  };
  // Digits with an optional sign become Existing when they fit int64, so -7 and both int64 limits
  // pass. One past the maximum, a lone sign, two signs, a leading space or a trailing letter give
  // NoRoom. The word new keeps the name with ASCII and ideographic spaces trimmed, even when that
  // leaves it empty. An empty choice ignores the name.
  const Case cases[] = {
      {"", "Kho", rooms::NoRoom{}},
      {"+12", "", rooms::Existing{12}},
      {"-7", "", rooms::Existing{-7}},
      {"-", "", rooms::NoRoom{}},
      {"+", "", rooms::NoRoom{}},
      {"12a", "", rooms::NoRoom{}},
      {" 12", "", rooms::NoRoom{}},
      {"-+1", "", rooms::NoRoom{}},
      {"9223372036854775807", "", rooms::Existing{INT64_MAX}},
      {"-9223372036854775808", "", rooms::Existing{INT64_MIN}},
      {"9223372036854775808", "", rooms::NoRoom{}},
      {"new", "  Kho \u3000", rooms::New{"Kho"}},
      {"new", "", rooms::New{""}},
  };
  for (const Case& c : cases) EXPECT_EQ(rooms::pick(c.choice, c.name), c.want) << c.choice;
}

}  // namespace
