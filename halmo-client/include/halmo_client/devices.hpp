// The device list: every device of the user, filtered by a search text that
// forgives Vietnamese diacritics and letter case ("nha yen" finds "Nhà Yến",
// "DEN" finds "Đèn"), grouped by place and inside a place by room, with one
// sub-line under each row. The page recomputes it on every keystroke, so each
// device's name is folded once per call and each query word is a plain
// substring search.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halmo_client/overview.hpp"
#include "halmo_client/rooms.hpp"
#include "halmo_client/store.hpp"

namespace halmo_client::devices {

// One place's section of the list.
struct PlaceGroup {
  std::string title;                      // the place's name, "Được chia sẻ" or "Nơi khác"
  std::vector<std::int64_t> ids;          // in list order
  std::vector<rooms::RoomGroup> rooms;    // the same devices by room
  std::int64_t place = 0;
  friend bool operator==(const PlaceGroup&, const PlaceGroup&) = default;
};

// The devices matching the search, by place (listed places first, then by
// id), inside a place those with problems first, then by kind, folded name
// and id.
std::vector<PlaceGroup> device_list(const store::Store& store, std::string_view search, double now);

// Lower case, combining marks dropped, Vietnamese letters to their base
// letter ("Đ" → "d", "ữ" → "u"); other characters unchanged.
std::string fold(std::string_view text);

// Every White_Space-separated word of the folded search occurs in the folded
// "{name} {extra}"; an empty search matches everything.
bool matches(std::string_view search, std::string_view name, std::string_view extra);

// The line under a device's row: its status with the camera it reports
// through, or a problem on its own.
std::optional<overview::Graded> row_sub(const store::Store& store, const store::DeviceState& device, double now);

// Each finite number point of the device's kind as value and unit, in the
// kind's table order.
std::vector<std::string> running_text(const store::DeviceState& device);

}  // namespace halmo_client::devices
