// Event photos around the picture itself: the names they are saved under,
// the label of what was detected, and where the detection box falls over a
// view that shows the picture cropped to 16:9 and then cropped to fill.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "halmo_client/evthumb.hpp"

namespace halmo_client::evphoto {

// The clip name of the same camera, start and offset, without ".mp4", then
// "-SS.jpg" with the second of the local minute.
std::string photo_file_name(std::string_view name, std::uint64_t start, std::int32_t tz);
// `thumb::photo_name` of a time in whole seconds.
std::string bridge_file_name(std::int64_t ts, std::int32_t tz);
// The value with two decimals and "%", a point as separator: "12.50%".
std::string pct(double value);
// "Người" for kind 0, "Thú nuôi" for 1, with " N%" when the score is at most
// 100; none for every other kind.
std::optional<std::string> ai_label(std::uint8_t kind, std::optional<std::uint8_t> diem);

// Where a box is drawn, in percent of the view.
struct BoxView {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
  bool near_top = false;    // starts under 22 % from the top: label inside or below
  bool right_side = false;  // starts past 55 % from the left: label aligned right
  friend bool operator==(const BoxView&, const BoxView&) = default;
};
// None for an invalid box, a picture of no size, a view that is not positive
// and finite, or a box whose visible part is under half a percent either way.
std::optional<BoxView> box_view(const evthumb::Box& box, std::uint32_t w, std::uint32_t h, double vw, double vh);

}  // namespace halmo_client::evphoto
