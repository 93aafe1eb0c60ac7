/*
 * Tests the evphoto helpers that name saved event photos, format percentages and detection labels,
 * and place a detection box on an on-screen view. A file name is built from a name, a Unix start
 * second and a time-zone offset in minutes, and the photo name is checked against dlclip's clip
 * name. box_view takes a box in frame pixels plus the frame and view sizes, and returns
 * percentages of the view, or nothing when the input is unusable.
 */
#include "halmo_client/evphoto.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "halmo_client/dlclip.hpp"

namespace {

namespace evphoto = halmo_client::evphoto;
using halmo_client::evthumb::Box;

TEST(EvphotoFileName, TheClipNameWithTheSecond) {
  struct Case {
    const char* name;
    std::uint64_t start;
    std::int32_t tz;
    const char* want;
  };
  // An offset of 420 minutes moves 13:45:07 to 20:45:07; 5000 minutes is more than a day and is
  // held to 1440, giving midnight of the next day; an empty name drops both its word and its
  // space.
  const Case cases[] = {
      {"Cổng", 1714571107, 0, "Halmo Cổng 2024-05-01 13-45-07.jpg"},
      {"Cổng", 1714571107, 420, "Halmo Cổng 2024-05-01 20-45-07.jpg"},
      {"", 59, 0, "Halmo 1970-01-01 00-00-59.jpg"},
      {"a", 0, 5000, "Halmo a 1970-01-02 00-00-00.jpg"},  // the offset is held to a day
      {"a", std::numeric_limits<std::uint64_t>::max(), 0, nullptr},
  };
  for (const Case& c : cases) {
    const std::string got = evphoto::photo_file_name(c.name, c.start, c.tz);
    if (c.want) {
      EXPECT_EQ(got, c.want) << c.start;
    } else {
      // Past the signed range the time is held: 9223372036854775807 ends in second 7.
      std::string clip = halmo_client::dlclip::file_name(c.name, c.start, c.tz);
      // The photo name is the clip name with its last four characters replaced by "-07.jpg", so
      // the two names agree up to the minute.
      EXPECT_EQ(got, clip.substr(0, clip.size() - 4) + "-07.jpg");
    }
  }
}

TEST(EvphotoFileName, BridgeNamesAreSecondsAsPhotoNames) {
  // Bridge names have no name part and pack date and time without separators; 0 seconds at +420
  // minutes gives 07:00:00.
  EXPECT_EQ(evphoto::bridge_file_name(0, 420), "halmo-19700101-070000.jpg");
  EXPECT_EQ(evphoto::bridge_file_name(1714571107, 0), "halmo-20240501-134507.jpg");
}

TEST(EvphotoLabels, PercentAndDetection) {
  EXPECT_EQ(evphoto::pct(12.5), "12.50%");
  EXPECT_EQ(evphoto::pct(0), "0.00%");
  EXPECT_EQ(evphoto::pct(100), "100.00%");
  struct Case {
    std::uint8_t kind;
    std::optional<std::uint8_t> diem;
    std::optional<std::string> want;
  };
  // A score is shown only from 0 to 100, and a score of 101 drops the number but keeps the word;
  // kinds 0 and 1 have labels, while 2 and 4 give no label.
  const Case cases[] = {
      {0, 87, "Người 87%"}, {0, 101, "Người"},           {0, std::nullopt, "Người"},
      {1, 100, "Thú nuôi 100%"}, {1, 0, "Thú nuôi 0%"}, {2, 50, std::nullopt},
      {4, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(evphoto::ai_label(c.kind, c.diem), c.want) << int(c.kind);
}

TEST(EvphotoBoxView, CropsToSixteenNineThenFillsTheView) {
  const auto whole = evphoto::box_view(Box{0, 0, 1920, 1080}, 1920, 1080, 1600, 900);
  ASSERT_TRUE(whole);
  // A 16:9 frame in a 16:9 view needs no crop, so a whole-frame box fills 100 percent each way;
  // near_top is true for a box at the top, and right_side is false for one starting at the left.
  EXPECT_EQ(*whole, (evphoto::BoxView{0, 0, 100, 100, true, false}));

  // A 4:3 picture loses 60 rows top and bottom: a box wholly in them is gone.
  EXPECT_EQ(evphoto::box_view(Box{0, 0, 640, 50}, 640, 480, 1600, 900), std::nullopt);
  // The same picture: its middle rows fill the 16:9 view.
  const auto middle = evphoto::box_view(Box{320, 240, 640, 420}, 640, 480, 1600, 900);
  ASSERT_TRUE(middle);
  // The 4:3 frame keeps rows 60 to 420, so the box at x 320 to 640 and y 240 to 420 gives left
  // 320/640, top (240-60)/360, width 320/640 and height 180/360, each 50 percent.
  EXPECT_DOUBLE_EQ(middle->left, 50);
  EXPECT_DOUBLE_EQ(middle->top, 50);
  EXPECT_DOUBLE_EQ(middle->width, 50);
  EXPECT_DOUBLE_EQ(middle->height, 50);
  EXPECT_FALSE(middle->near_top);
  EXPECT_FALSE(middle->right_side);

  // A square view shows the middle 108 of the 192 frame columns.
  const auto square = evphoto::box_view(Box{1100, 100, 1900, 300}, 1920, 1080, 500, 500);
  ASSERT_TRUE(square);
  // The frame is scaled to 192 columns and the middle 108 are kept from column 42; x 1100 scales
  // to 110, so left is 68/108 of the view, about 63 percent, and the box's right edge at 190 lies
  // past column 150.
  EXPECT_DOUBLE_EQ(square->left, 100.0 * (1100 * 192.0 / 1920 - 42) / 108);
  EXPECT_DOUBLE_EQ(square->width, 100 - square->left);  // held at the view's edge
  EXPECT_TRUE(square->right_side);
  EXPECT_TRUE(square->near_top);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Bad {
    Box box;
    std::uint32_t w, h;
    double vw, vh;
  };
  // A zero-width box, a box coordinate past 16384, a zero frame side, and a view side that is
  // zero, NaN or negative each give nothing.
  const Bad bad[] = {
      {{10, 10, 10, 20}, 100, 100, 10, 10},      // empty
      {{0, 0, 16385, 20}, 20000, 100, 10, 10},  // past the box limit
      {{0, 0, 10, 10}, 0, 100, 10, 10},
      {{0, 0, 10, 10}, 100, 0, 10, 10},
      {{0, 0, 10, 10}, 100, 100, 0, 10},
      {{0, 0, 10, 10}, 100, 100, 10, nan},
      {{0, 0, 10, 10}, 100, 100, -1, 10},
  };
  for (const Bad& b : bad) EXPECT_EQ(evphoto::box_view(b.box, b.w, b.h, b.vw, b.vh), std::nullopt) << b.box.x1;
}

}  // namespace
