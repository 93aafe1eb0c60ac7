/*
 * Edits, validates and renders a detection zone: a polygon of integer corners in a square frame
 * whose side is kScale. The editing functions build and reshape the corner list, check() gates it
 * before it is kept, and box_inside() tests detections against the kept zone. An empty corner list
 * means the whole frame throughout: start() expands it, check() collapses the full frame back to
 * it, and box_inside(), sub() and outside_path() treat it as no limit. error_text() maps
 * zone-specific server errors to messages and otherwise defers to ai::error_text().
 */
#include "halmo_client/zone.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "halmo_client/ai.hpp"
#include "halmo_proto/number.hpp"
#include "halmo_proto/text.hpp"

namespace halmo_client::zone {
namespace {

// An area under a hundredth of the frame: twice 1000 · 1000 / 100.
constexpr std::uint64_t kMinArea2 = 20000;

// Returned by error_text() when the camera lacks zone support: for code "unsupported", or
// "device_refused" with detail "khong_ho_tro".
constexpr std::string_view kNeedsFirmware = "Camera này chưa hỗ trợ vùng nhận diện. Cần cập nhật firmware.";
// Returned when the camera refused the zone's values: for code "gia_tri_sai", or "device_refused"
// with that detail.
constexpr std::string_view kNotTaken = "Camera không nhận vùng này. Kéo lại các góc rồi thử lại.";

// Frame corners in order around the square; full_rect() copies them and is_full_rect() looks each
// one up.
constexpr std::array<Corner, 4> kFrame{{{0, 0}, {kScale, 0}, {kScale, kScale}, {0, kScale}}};

// Non-finite input maps to 0. Anything else is clamped to [0, 1] before scaling, so f = 2 gives
// kScale and f = -0.3 gives 0. Rounding is half away from zero.
std::uint16_t frac_coord(double f) {
  if (!std::isfinite(f)) return 0;
  return static_cast<std::uint16_t>(halmo_proto::number::round_half_away(std::clamp(f, 0.0, 1.0) * kScale));
}

// Adds in 64 bits so a large negative d cannot wrap the unsigned value: v = 5, d = -20 gives 0
// rather than a huge number.
std::uint16_t moved(std::uint16_t v, std::int32_t d) {
  return static_cast<std::uint16_t>(std::clamp<std::int64_t>(std::int64_t{v} + d, 0, kScale));
}

// The sign of (q − p) × (r − p): which side of the line p→q r lies on.
int orientation(Corner p, Corner q, Corner r) {
  // Differences reach ±65535, and their products overflow 32 bits, so both factors are widened.
  const std::int64_t cross = (std::int64_t{q.x} - p.x) * (std::int64_t{r.y} - p.y) -
                             (std::int64_t{q.y} - p.y) * (std::int64_t{r.x} - p.x);
  // Collapses the cross product to -1, 0 or 1.
  return (cross > 0) - (cross < 0);
}

// r within the bounding box of the segment p–q.
bool in_box(Corner p, Corner q, Corner r) {
  return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= r.y &&
         r.y <= std::max(p.y, q.y);
}

// Touching counts as meeting. That covers an endpoint lying on the other segment and collinear
// overlap, which the in_box checks catch after the strict opposite-sides test.
bool segments_meet(Corner a, Corner b, Corner c, Corner d) {
  const int o1 = orientation(a, b, c);
  const int o2 = orientation(a, b, d);
  const int o3 = orientation(c, d, a);
  const int o4 = orientation(c, d, b);
  // Each segment's endpoints lie strictly on opposite sides of the other's line: a proper
  // crossing.
  if (o1 != o2 && o3 != o4) return true;
  return (o1 == 0 && in_box(a, b, c)) || (o2 == 0 && in_box(a, b, d)) || (o3 == 0 && in_box(c, d, a)) ||
         (o4 == 0 && in_box(c, d, b));
}

}  // namespace

// ---- Editing ----

Corners start(const Corners& saved) { return saved.empty() ? full_rect() : saved; }

Corners full_rect() { return Corners(kFrame.begin(), kFrame.end()); }

Corner clamp_frac(double fx, double fy) { return {frac_coord(fx), frac_coord(fy)}; }

Corner nudge(Corner corner, std::int32_t dx, std::int32_t dy) { return {moved(corner.x, dx), moved(corner.y, dy)}; }

// Midpoint i lies on the edge from corner i to corner i+1, and the last edge wraps to corner 0.
// The sum is widened to avoid uint16 overflow, and halves truncate: x 0 and 1 give 0. Empty input
// gives empty output, so the modulo never divides by zero.
Corners mids(const Corners& corners) {
  Corners out;
  out.reserve(corners.size());
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const Corner a = corners[i];
    const Corner b = corners[(i + 1) % corners.size()];
    out.push_back({static_cast<std::uint16_t>((std::uint32_t{a.x} + b.x) / 2),
                   static_cast<std::uint16_t>((std::uint32_t{a.y} + b.y) / 2)});
  }
  return out;
}

// Inserts the midpoint of edge `edge` right after corner `edge` and returns the new corner's
// index. Returns nullopt when the zone is already at kMaxCorners or the edge does not exist.
std::optional<std::size_t> insert_mid(Corners& corners, std::size_t edge) {
  if (corners.size() >= kMaxCorners || edge >= corners.size()) return std::nullopt;
  const Corner mid = mids(corners)[edge];
  corners.insert(corners.begin() + static_cast<std::ptrdiff_t>(edge) + 1, mid);
  return edge + 1;
}

// Refuses to drop below kMinCorners or to erase an index out of range, and reports whether it
// erased.
bool remove(Corners& corners, std::size_t index) {
  if (corners.size() <= kMinCorners || index >= corners.size()) return false;
  corners.erase(corners.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

// ---- Checks ----

halmo_proto::Result<Corners, std::string> check(const Corners& corners) {
  using Fail = halmo_proto::Err<std::string>;
  if (corners.size() < kMinCorners) return Fail("Cần ít nhất 3 góc.");
  if (corners.size() > kMaxCorners) return Fail("Tối đa 8 góc.");
  // Crossing is tested before area because the shoelace sum of a self-crossing outline can cancel
  // and misstate its size.
  if (self_crossing(corners))
    return Fail("Hai cạnh của vùng đang cắt nhau. Kéo lại các góc cho vùng thành một hình kín.");
  // The whole frame, in any corner order, is kept as an empty list, the form the rest of the
  // module reads as no zone.
  if (is_full_rect(corners)) return Corners{};
  if (area2(corners) < kMinArea2) return Fail("Vùng nhỏ quá. Kéo các góc ra xa nhau hơn.");
  return corners;
}

// Three corners cannot cross. Otherwise each edge is tested against every later edge except its
// neighbours: k starts at i + 2 so the edge sharing corner i+1 is skipped.
bool self_crossing(const Corners& corners) {
  const std::size_t n = corners.size();
  if (n <= 3) return false;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k = i + 2; k < n; ++k) {
      if (i == 0 && k == n - 1) continue;  // the first and the last edge share corner 0
      if (segments_meet(corners[i], corners[i + 1], corners[k], corners[(k + 1) % n])) return true;
    }
  }
  return false;
}

// With exactly four slots, finding all four distinct frame corners means the list is the frame in
// some order.
bool is_full_rect(const Corners& corners) {
  if (corners.size() != 4) return false;
  return std::all_of(kFrame.begin(), kFrame.end(), [&corners](Corner c) {
    return std::find(corners.begin(), corners.end(), c) != corners.end();
  });
}

// Twice the signed shoelace area, made absolute so either winding gives the same value; the frame
// itself gives 2 · kScale².
std::uint64_t area2(const Corners& corners) {
  if (corners.size() < kMinCorners) return 0;
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const Corner a = corners[i];
    const Corner b = corners[(i + 1) % corners.size()];
    sum += std::int64_t{a.x} * b.y - std::int64_t{b.x} * a.y;
  }
  return sum < 0 ? static_cast<std::uint64_t>(-sum) : static_cast<std::uint64_t>(sum);
}

// Tests one point of the box, its bottom centre (x + w/2, y + h) clamped to the frame, with an
// even-odd ray cast. Edges with both ends on the same side of py never divide, so horizontal edges
// cannot divide by zero.
bool box_inside(const Corners& zone, std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h) {
  if (zone.empty()) return true;
  if (zone.size() < kMinCorners) return false;
  const double px = std::min<std::uint32_t>(std::uint32_t{x} + w / 2, kScale);
  const double py = std::min<std::uint32_t>(std::uint32_t{y} + h, kScale);
  bool inside = false;
  for (std::size_t i = 0, j = zone.size() - 1; i < zone.size(); j = i++) {
    const double xi = zone[i].x;
    const double yi = zone[i].y;
    const double xj = zone[j].x;
    const double yj = zone[j].y;
    if ((py < yi) != (py < yj) && px < (py - yi) * (xj - xi) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

// ---- Drawing and texts ----

std::string svg_points(const Corners& corners) {
  std::string out;
  for (const Corner c : corners) {
    if (!out.empty()) out.push_back(' ');
    out.append(std::to_string(c.x) + "," + std::to_string(c.y));
  }
  return out;
}

// An outer square subpath, then the zone as a second closed subpath.
std::string outside_path(const Corners& corners) {
  const std::string side = std::to_string(kScale);
  std::string out = "M0 0H" + side + "V" + side + "H0Z";
  if (corners.empty()) return out;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    out.append(i == 0 ? " M" : " L");
    out.append(std::to_string(corners[i].x) + " " + std::to_string(corners[i].y));
  }
  out.append("Z");
  return out;
}

std::string count_text(std::size_t n) {
  if (n < kMaxCorners) return std::to_string(n) + " góc, thêm được tới " + std::to_string(kMaxCorners);
  return std::to_string(n) + " góc, đã tối đa";
}

std::string sub(const Corners& zone) {
  if (zone.empty()) return "Cả khung hình";
  return "Vùng tự vẽ (" + std::to_string(zone.size()) + " góc)";
}

// Reads v as tenths of a percent: 125 gives "12.5%".
std::string pct(std::uint16_t v) { return std::to_string(v / 10) + "." + std::to_string(v % 10) + "%"; }

// Index shown 1-based; coordinates truncated to whole tenths, so 999 reads as 99.
std::string corner_aria(std::size_t index, Corner corner) {
  return "Góc " + std::to_string(index + 1) + ", ngang " + std::to_string(corner.x / 10) + "%, dọc " +
         std::to_string(corner.y / 10) + "%. Mũi tên để dịch, Delete để xoá";
}

std::string remove_aria(std::size_t index) { return "Xoá góc " + std::to_string(index + 1); }

std::string add_aria(std::size_t edge, std::size_t n) {
  // The page asks for the edges of the zone it shows, never of an empty one;
  // reading 0 as 1 keeps a stray call from dividing by zero.
  const std::size_t count = std::max<std::size_t>(n, 1);
  // The last edge names corner 1 as its end: edge 3 of 4 gives corners 4 and 1.
  return "Thêm góc giữa góc " + std::to_string(edge + 1) + " và góc " + std::to_string((edge + 1) % count + 1);
}

std::string error_text(std::uint16_t status, std::string_view code, std::string_view detail,
                       std::optional<std::uint64_t> retry_after) {
  // An unknown detail falls through to the checks below and then to the generic text.
  if (code == "device_refused") {
    const std::string_view word = halmo_proto::text::trim(detail);
    if (word == "khong_ho_tro") return std::string(kNeedsFirmware);
    if (word == "gia_tri_sai") return std::string(kNotTaken);
  }
  if (code == "unsupported") return std::string(kNeedsFirmware);
  if (code == "gia_tri_sai") return std::string(kNotTaken);
  return ai::error_text(status, code, detail, retry_after);
}

}  // namespace halmo_client::zone
