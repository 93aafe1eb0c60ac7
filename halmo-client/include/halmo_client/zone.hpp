// The detection zone editor: the user draws a closed polygon of 3 to 8
// corners over the camera picture, drags corners with the pointer or moves
// them with the arrow keys, adds a corner in the middle of an edge or
// removes one, and saves after a check. Here are the editing steps, the
// check, the drawing data (the polygon's points and the darkened area
// outside it), the accessible labels of the handles, the summary texts and
// the messages for a refused zone.
//
// Corners are in thousandths of the frame's width and height (0 to 1000,
// the left or top edge at 0). The whole frame is saved as the empty list
// and edited as its four corners. The page keeps the working list: `start`
// when the editor opens, `clamp_frac` for a dragged corner, `nudge` for the
// arrow keys, `insert_mid` and `remove` (which change the list in place)
// for the buttons, `check` on save; what `check` gives goes to
// `ai::patch_zone`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halmo_proto/ai.hpp"
#include "halmo_proto/result.hpp"

namespace halmo_client::zone {

using Corner = halmo_proto::ai::Point;
using Corners = std::vector<Corner>;

inline constexpr std::uint16_t kScale = halmo_proto::ai::kZoneScale;
inline constexpr std::size_t kMinCorners = halmo_proto::ai::kMinZonePoints;
inline constexpr std::size_t kMaxCorners = halmo_proto::ai::kMaxZonePoints;

// ---- Editing ----

// The saved corners, or the four frame corners for the whole frame.
Corners start(const Corners& saved);
// (0, 0), (1000, 0), (1000, 1000), (0, 1000).
Corners full_rect();
// A pointer position as fractions of the picture: each held to 0..1 and
// rounded to thousandths; a coordinate that is not finite gives 0.
Corner clamp_frac(double fx, double fy);
// Moved by (dx, dy), each coordinate held to 0..1000.
Corner nudge(Corner corner, std::int32_t dx, std::int32_t dy);
// The midpoint of each edge, corner i to the next (the last back to the
// first), rounded down.
Corners mids(const Corners& corners);
// Below 8 corners, inserts the midpoint of edge `edge` after its corner and
// gives its index; otherwise changes nothing and gives nothing.
std::optional<std::size_t> insert_mid(Corners& corners, std::size_t edge);
// From 4 corners up, removes corner `index`; a zone never drops below 3.
bool remove(Corners& corners, std::size_t index);

// ---- Checks ----

// In order: fewer than 3 corners, more than 8, two edges that cross or
// touch, then the whole frame (the empty list), then an area under a
// hundredth of the frame. Otherwise a copy of the corners.
halmo_proto::Result<Corners, std::string> check(const Corners& corners);
// Two edges without a shared corner meet, touching included. Exact.
bool self_crossing(const Corners& corners);
// Exactly the four frame corners, in any order.
bool is_full_rect(const Corners& corners);
// Twice the polygon's area in thousandths squared; 0 below 3 corners.
std::uint64_t area2(const Corners& corners);
// Whether a detection box (x, y, width, height in thousandths) lies in the
// zone, by the middle of its bottom edge: everything lies in the empty
// zone, nothing in a zone of 1 or 2 corners.
bool box_inside(const Corners& zone, std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h);

// ---- Drawing and texts ----

// "x,y x,y ..." for a polygon in a 1000 × 1000 view box.
std::string svg_points(const Corners& corners);
// The frame, then the zone as a second subpath: filled with the even-odd
// rule it darkens everything outside the zone.
std::string outside_path(const Corners& corners);
// "{n} góc, thêm được tới 8", or "{n} góc, đã tối đa".
std::string count_text(std::size_t n);
// "Cả khung hình" for the empty zone, else "Vùng tự vẽ ({n} góc)".
std::string sub(const Corners& zone);
// Thousandths as a percentage with one decimal and a point: 505 → "50.5%".
std::string pct(std::uint16_t v);
// Handle labels; indexes are shown from 1.
std::string corner_aria(std::size_t index, Corner corner);
std::string remove_aria(std::size_t index);
// "Thêm góc giữa góc {i + 1} và góc {next}" for edge i of a zone of n
// corners; n = 0 is read as 1.
std::string add_aria(std::size_t edge, std::size_t n);

// The zone's own refusals (codes exact, details trimmed), every other
// failure through ai::error_text.
std::string error_text(std::uint16_t status, std::string_view code, std::string_view detail,
                       std::optional<std::uint64_t> retry_after);

}  // namespace halmo_client::zone
