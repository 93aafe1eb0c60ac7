/*
 * Tests a zone editor that works on a frame of corner coordinates from 0 to 1000 on each axis,
 * where an empty corner list stands for the whole frame. Editing starts from saved corners or the
 * frame corners. Pointer fractions and arrow nudges are clamped into the frame, and midpoints are
 * inserted or corners removed while the count stays between 3 and 8. zone::check runs the save
 * checks in a fixed order, each refusal carrying its error text, and collapses the frame drawn as
 * the frame to the empty list. Further tests cover crossing, area, box placement and the drawing,
 * label and error texts.
 */
#include "halmo_client/zone.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace zone = halmo_client::zone;
using zone::Corner;
using zone::Corners;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Expected refusal texts shared by several cases: kCrossing when edges of the zone cross or touch,
// kTooSmall when the zone's area is too small.
const std::string kCrossing = "Hai cạnh của vùng đang cắt nhau. Kéo lại các góc cho vùng thành một hình kín.";
const std::string kTooSmall = "Vùng nhỏ quá. Kéo các góc ra xa nhau hơn.";

// With no saved corners, editing starts from the four frame corners in the order (0,0), (1000,0),
// (1000,1000), (0,1000). Saved corners come back unchanged, even as a triangle.
TEST(ZoneEditing, StartFromTheSavedZoneOrTheFrame) {
  const Corners frame = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
  EXPECT_EQ(zone::full_rect(), frame);
  EXPECT_EQ(zone::start({}), frame);
  const Corners tri = {{1, 2}, {300, 4}, {5, 600}};
  EXPECT_EQ(zone::start(tri), tri);
}

TEST(ZoneEditing, PointerAndArrowKeys) {
  struct Frac {
    double fx;
    double fy;
    Corner want;
  };
  // Each fraction is scaled by 1000, rounded and clamped to 0..1000. So 0.0005 gives 0.5 and
  // rounds to 1, 0.0004 gives 0, -0.2 gives 0, 1.7 gives 1000 and 0.9999 gives 999.9, which rounds
  // to 1000. Non-finite fractions, NaN and positive infinity alike, come out as 0.
  const Frac fracs[] = {
      {-0.2, 1.7, {0, 1000}}, {kNaN, 0.5, {0, 500}},     {0.0005, 0.0004, {1, 0}},  // halves away from zero
      {kInf, -kInf, {0, 0}},  {0.25, 0.9999, {250, 1000}}, {1.0, 0.0, {1000, 0}},
  };
  for (const auto& f : fracs) EXPECT_EQ(zone::clamp_frac(f.fx, f.fy), f.want) << f.fx << ", " << f.fy;

  struct Nudge {
    Corner from;
    std::int32_t dx;
    std::int32_t dy;
    Corner want;
  };
  // Nudges add the step and then clamp, so 5 - 10 is held at 0 and 995 + 10 at 1000. The int32
  // extremes do not wrap and land on the frame edges (0, 1000).
  const Nudge nudges[] = {
      {{500, 500}, 10, -10, {510, 490}},
      {{5, 995}, -10, 10, {0, 1000}},
      {{0, 0}, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), {0, 1000}},
      {{65535, 2000}, 0, -1, {1000, 1000}},  // a corner beyond the frame comes back into it
  };
  for (const auto& n : nudges) EXPECT_EQ(zone::nudge(n.from, n.dx, n.dy), n.want) << n.dx << ", " << n.dy;
}

// Each midpoint lies on the edge from corner i to corner i+1, wrapping to corner 0 on the last
// edge, with halves dropped. The edge (1000,1)-(1,1000) gives 500.5, 500.5, which becomes
// (500,500). Two 65535 values must average to 65535 without overflowing.
TEST(ZoneEditing, MidpointsRoundDown) {
  EXPECT_EQ(zone::mids({{0, 0}, {1000, 1}, {1, 1000}}), (Corners{{500, 0}, {500, 500}, {0, 500}}));
  EXPECT_EQ(zone::mids({{65535, 65535}, {65535, 65535}}), (Corners{{65535, 65535}, {65535, 65535}}));
  EXPECT_EQ(zone::mids({}), Corners{});
}

TEST(ZoneEditing, InsertAndRemoveChangeTheList) {
  Corners z = {{0, 0}, {1000, 0}, {1000, 1000}};
  // insert_mid puts the midpoint of edge i right after corner i and returns its index. Edge 2 of a
  // triangle runs from (1000,1000) back to (0,0), so (500,500) lands at index 3.
  EXPECT_EQ(zone::insert_mid(z, 2), 3u);  // the closing edge
  EXPECT_EQ(z, (Corners{{0, 0}, {1000, 0}, {1000, 1000}, {500, 500}}));
  EXPECT_EQ(zone::insert_mid(z, 0), 1u);
  EXPECT_EQ(z, (Corners{{0, 0}, {500, 0}, {1000, 0}, {1000, 1000}, {500, 500}}));
  // With five corners there are edges 0 to 4, so index 5 is refused and the list keeps its size.
  EXPECT_EQ(zone::insert_mid(z, 5), std::nullopt);  // no such edge
  EXPECT_EQ(z.size(), 5u);

  // Eight corners is the most allowed, so no edge can be split.
  Corners eight(8, Corner{1, 1});
  EXPECT_EQ(zone::insert_mid(eight, 0), std::nullopt);
  EXPECT_EQ(eight.size(), 8u);

  EXPECT_TRUE(zone::remove(z, 1));
  EXPECT_EQ(z, (Corners{{0, 0}, {1000, 0}, {1000, 1000}, {500, 500}}));
  // After the removal at index 1 only indices 0 to 3 exist, so index 4 is refused.
  EXPECT_FALSE(zone::remove(z, 4));
  EXPECT_TRUE(zone::remove(z, 3));
  EXPECT_FALSE(zone::remove(z, 0));  // never below a triangle
  EXPECT_EQ(z, (Corners{{0, 0}, {1000, 0}, {1000, 1000}}));
}

// Checks run in a fixed order: corner count first, then crossing, then area. That is why nine
// identical corners report the count and not the area. A twice-area of 20000 passes while 19900
// fails, so the bound lies between them; 20000 is 1% of the frame's 2000000. The frame drawn in
// frame order saves as the empty list, while the frame plus a corner on an edge is kept as drawn.
TEST(ZoneChecks, SaveCheckInOrder) {
  struct Case {
    const char* name;
    Corners corners;
    std::optional<Corners> saved;  // nothing: refused with `error`
    std::string error;
  };
  const Case cases[] = {
      {"two corners", {{0, 0}, {500, 500}}, std::nullopt, "Cần ít nhất 3 góc."},
      {"none", {}, std::nullopt, "Cần ít nhất 3 góc."},
      {"nine corners", Corners(9, Corner{1, 1}), std::nullopt, "Tối đa 8 góc."},
      {"bow tie", {{0, 0}, {1000, 1000}, {1000, 0}, {0, 1000}}, std::nullopt, kCrossing},
      // The frame corners drawn as the frame, from any corner and either way
      // round, are the whole frame; an order that crosses itself (a bow tie
      // of the same four corners) is refused first.
      {"frame in order", {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}, Corners{}, ""},
      {"frame reversed", {{0, 1000}, {1000, 1000}, {1000, 0}, {0, 0}}, Corners{}, ""},
      {"frame shuffled", {{1000, 1000}, {0, 0}, {1000, 0}, {0, 1000}}, std::nullopt, kCrossing},
      {"frame from another corner", {{1000, 0}, {1000, 1000}, {0, 1000}, {0, 0}}, Corners{}, ""},
      {"frame plus a corner on an edge",
       {{0, 0}, {500, 0}, {1000, 0}, {1000, 1000}, {0, 1000}},
       Corners{{0, 0}, {500, 0}, {1000, 0}, {1000, 1000}, {0, 1000}},
       ""},
      {"twice-area 20000", {{0, 0}, {200, 0}, {0, 100}}, Corners{{0, 0}, {200, 0}, {0, 100}}, ""},
      {"twice-area 19900", {{0, 0}, {199, 0}, {0, 100}}, std::nullopt, kTooSmall},
      {"all in one point", {{5, 5}, {5, 5}, {5, 5}}, std::nullopt, kTooSmall},
  };
  // ASSERT ends the test at the first mismatch, so *got is never read from a refused result and
  // got.error() is never read from a saved one.
  for (const auto& c : cases) {
    const auto got = zone::check(c.corners);
    if (c.saved) {
      ASSERT_TRUE(got.ok()) << c.name << ": " << got.error();
      EXPECT_EQ(*got, *c.saved) << c.name;
    } else {
      ASSERT_FALSE(got.ok()) << c.name;
      EXPECT_EQ(got.error(), c.error) << c.name;
    }
  }
}

// Builds all eight ways to trace the frame. Forward order takes (first + i) % 4, and reversed
// order takes (first + 4 - i) % 4. For first = 1 reversed, i = 0..3 gives indices 1, 0, 3, 2.
TEST(ZoneChecks, FrameDrawnFromAnyCornerSavesAsTheWholeFrame) {
  const Corners frame = zone::full_rect();
  for (std::size_t first = 0; first < 4; ++first) {
    for (const bool reversed : {false, true}) {
      Corners drawn;
      for (std::size_t i = 0; i < 4; ++i) drawn.push_back(frame[(first + (reversed ? 4 - i : i)) % 4]);
      const auto got = zone::check(drawn);
      ASSERT_TRUE(got.ok()) << first << " " << reversed << ": " << got.error();
      EXPECT_EQ(*got, Corners{}) << first << " " << reversed;
    }
  }
}

// Sorting by x, then y, gives the smallest permutation, so next_permutation visits all 4! = 24
// orders before returning false. is_full_rect accepts every order, unlike check, which refuses
// crossing orders first. It rejects a fifth corner, a repeated corner in place of one, and a
// corner off by one.
TEST(ZoneChecks, FullFrameInAnyOrder) {
  Corners frame = zone::full_rect();
  std::sort(frame.begin(), frame.end(), [](Corner a, Corner b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
  int orders = 0;
  do {
    EXPECT_TRUE(zone::is_full_rect(frame));
    ++orders;
  } while (std::next_permutation(frame.begin(), frame.end(),
                                 [](Corner a, Corner b) { return a.x != b.x ? a.x < b.x : a.y < b.y; }));
  EXPECT_EQ(orders, 24);
  EXPECT_FALSE(zone::is_full_rect({{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}, {0, 500}}));
  EXPECT_FALSE(zone::is_full_rect({{0, 0}, {1000, 0}, {1000, 1000}, {0, 0}}));
  EXPECT_FALSE(zone::is_full_rect({{0, 0}, {1000, 0}, {1000, 1000}, {1, 1000}}));
}

// Touching counts as crossing: a corner lying on an edge it does not belong to is reported. A
// triangle, even a flat one, has only edges that share corners and is not reported. The last case
// crosses between corners 3 to 5, away from corner 0.
TEST(ZoneChecks, SelfCrossing) {
  struct Case {
    const char* name;
    Corners corners;
    bool crossing;
  };
  const Case cases[] = {
      {"triangle", {{0, 0}, {1000, 1000}, {1000, 0}}, false},
      {"degenerate triangle", {{0, 0}, {500, 0}, {1000, 0}}, false},
      {"square", {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}, false},
      {"bow tie", {{0, 0}, {1000, 1000}, {1000, 0}, {0, 1000}}, true},
      {"corner on a non-adjacent edge", {{0, 0}, {1000, 0}, {1000, 1000}, {500, 0}}, true},
      {"collinear overlap", {{0, 0}, {600, 0}, {600, 500}, {400, 0}}, true},
      {"concave, not crossing", {{0, 0}, {1000, 0}, {500, 200}, {1000, 1000}, {0, 1000}}, false},
      {"star", {{500, 0}, {800, 1000}, {0, 350}, {1000, 350}, {200, 1000}}, true},
      {"crossing far from corner 0", {{0, 0}, {1000, 0}, {1000, 500}, {600, 500}, {800, 700}, {700, 400}, {0, 1000}},
       true},
  };
  for (const auto& c : cases) EXPECT_EQ(zone::self_crossing(c.corners), c.crossing) << c.name;
}

// Twice the absolute shoelace area, so the winding direction does not change the sign. Fewer than
// three corners give 0. For the largest triangle the value is 65535 × 65535 = 4294836225.
TEST(ZoneChecks, TwiceTheArea) {
  EXPECT_EQ(zone::area2({{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}), 2000000u);
  EXPECT_EQ(zone::area2({{0, 1000}, {1000, 1000}, {1000, 0}, {0, 0}}), 2000000u);  // either direction
  EXPECT_EQ(zone::area2({{0, 0}, {200, 0}, {0, 100}}), 20000u);
  EXPECT_EQ(zone::area2({{0, 0}, {200, 0}}), 0u);
  EXPECT_EQ(zone::area2({{0, 0}, {65535, 0}, {65535, 65535}}), 65535ull * 65535ull);
}

// A box counts as inside by its bottom centre (x + w/2, y + h). For "feet right", 400 + 150 = 550
// lies past x = 500. For "head inside", y + h = 700 lies past 500. An empty zone holds every box,
// and one or two corners hold none.
TEST(ZoneChecks, BoxInsideByBottomCentre) {
  const Corners left_half = {{0, 0}, {500, 0}, {500, 1000}, {0, 1000}};
  struct Case {
    const char* name;
    Corners zone;
    std::uint16_t x, y, w, h;
    bool inside;
  };
  // In "held at 1000", 900 + 100 = 1000 and 900 + 200 = 1100 is held to 1000, so (1000,1000) falls
  // outside the 999 square. Saturated sums are also held to (1000,1000), which counts as outside
  // even the frame-sized square. In the triangle, (150,200) is inside, while (550,600) sums past
  // the diagonal x + y = 1000.
  const Case cases[] = {
      {"empty zone holds everything", {}, 900, 900, 100, 100, true},
      {"empty zone, box off the frame", {}, 65535, 65535, 65535, 65535, true},
      {"two corners hold nothing", {{0, 0}, {1000, 1000}}, 0, 0, 1000, 1000, false},
      {"feet inside", left_half, 100, 100, 200, 300, true},
      {"feet right of the zone", left_half, 400, 100, 300, 300, false},  // bottom centre x = 550
      {"head inside, feet outside", {{0, 0}, {1000, 0}, {1000, 500}, {0, 500}}, 100, 100, 100, 600, false},
      // The bottom centre is held to the frame: (1000, 1000) is outside a
      // zone ending short of the edge, inside one that reaches past it.
      {"held at 1000", {{0, 0}, {999, 0}, {999, 999}, {0, 999}}, 900, 900, 200, 200, false},
      {"saturating sums", {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}, 65535, 65535, 65535, 65535, false},
      {"triangle", {{0, 0}, {1000, 0}, {0, 1000}}, 100, 100, 100, 100, true},
      {"triangle, beyond the diagonal", {{0, 0}, {1000, 0}, {0, 1000}}, 500, 500, 100, 100, false},
  };
  for (const auto& c : cases) EXPECT_EQ(zone::box_inside(c.zone, c.x, c.y, c.w, c.h), c.inside) << c.name;
}

// svg_points joins "x,y" pairs with spaces. outside_path writes the frame as one subpath followed
// by the zone as a second, and an empty zone leaves only the frame.
TEST(ZoneTexts, DrawingData) {
  const Corners tri = {{100, 200}, {900, 200}, {500, 800}};
  EXPECT_EQ(zone::svg_points(tri), "100,200 900,200 500,800");
  EXPECT_EQ(zone::svg_points({}), "");
  EXPECT_EQ(zone::outside_path(tri), "M0 0H1000V1000H0Z M100 200 L900 200 L500 800Z");
  EXPECT_EQ(zone::outside_path({}), "M0 0H1000V1000H0Z");
}

TEST(ZoneTexts, SummaryAndLabels) {
  EXPECT_EQ(zone::count_text(3), "3 góc, thêm được tới 8");
  EXPECT_EQ(zone::count_text(7), "7 góc, thêm được tới 8");
  EXPECT_EQ(zone::count_text(8), "8 góc, đã tối đa");
  EXPECT_EQ(zone::sub({}), "Cả khung hình");
  EXPECT_EQ(zone::sub({{0, 0}, {1, 0}, {0, 1}, {1, 1}}), "Vùng tự vẽ (4 góc)");

  struct Pct {
    std::uint16_t v;
    const char* want;
  };
  // The value is read in tenths of a percent with one decimal and no upper clamp, so 505 gives
  // 50.5% and 65535 gives 6553.5%.
  const Pct pcts[] = {{505, "50.5%"}, {0, "0.0%"}, {1000, "100.0%"}, {7, "0.7%"}, {65535, "6553.5%"}};
  for (const auto& p : pcts) EXPECT_EQ(zone::pct(p.v), p.want) << p.v;

  // Corners are numbered from 1 and percentages are cut, not rounded: 259 tenths gives 25, not 26.
  EXPECT_EQ(zone::corner_aria(0, {259, 1000}), "Góc 1, ngang 25%, dọc 100%. Mũi tên để dịch, Delete để xoá");
  EXPECT_EQ(zone::remove_aria(2), "Xoá góc 3");
  EXPECT_EQ(zone::add_aria(0, 4), "Thêm góc giữa góc 1 và góc 2");
  // The edge after the last corner wraps to corner 1, and a count of 0 still yields a label.
  EXPECT_EQ(zone::add_aria(3, 4), "Thêm góc giữa góc 4 và góc 1");  // the closing edge
  EXPECT_EQ(zone::add_aria(0, 0), "Thêm góc giữa góc 1 và góc 1");  // read as one corner, no division by zero
}

TEST(ZoneErrorText, ZoneWordsThenTheAiPage) {
  const std::string firmware = "Camera này chưa hỗ trợ vùng nhận diện. Cần cập nhật firmware.";
  const std::string refused = "Camera không nhận vùng này. Kéo lại các góc rồi thử lại.";
  struct Case {
    std::uint16_t status;
    const char* code;
    const char* detail;
    std::string want;
  };
  // The detail is trimmed before matching: a leading space or trailing newline does not change the
  // result. Status 501 with "unsupported" gives the firmware text whatever the detail. An unknown
  // device_refused detail gives the general camera error, while "offline" and the 503 case each
  // have a fixed text.
  const Case cases[] = {
      {409, "device_refused", " khong_ho_tro", firmware},
      {409, "device_refused", "gia_tri_sai\n", refused},
      {501, "unsupported", "x", firmware},
      {400, "gia_tri_sai", "x", refused},
      {409, "device_refused", "ap_hong", "Camera báo lỗi khi đổi cài đặt nhận diện. Thử lại."},
      {409, "offline", "", "Camera mất kết nối."},
      {503, "khac", "", "Máy chủ đang lỗi. Thử lại sau."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zone::error_text(c.status, c.code, c.detail, std::nullopt), c.want) << c.code << " / " << c.detail;
  }
}

}  // namespace
