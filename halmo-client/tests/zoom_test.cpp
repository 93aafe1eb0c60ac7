#include "halmo_client/zoom.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace {

using halmo_client::zoom::Zoom;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

void expect_near(const Zoom& got, const Zoom& want, const std::string& what) {
  EXPECT_NEAR(got.scale, want.scale, 1e-12) << what;
  EXPECT_NEAR(got.x, want.x, 1e-12) << what;
  EXPECT_NEAR(got.y, want.y, 1e-12) << what;
}

TEST(Zoom, ClampHoldsScaleAndCoversTheView) {
  struct Case {
    Zoom in;
    Zoom out;
  };
  const Case cases[] = {
      {{1.02, -0.5, 0}, {1, 0, 0}},          // too little to count
      {{5, -5, 0.2}, {4, -3, 0}},            // scale and translation held
      {{2, -0.5, -0.25}, {2, -0.5, -0.25}},  // already settled
      {{1.03, -0.1, 0}, {1.03, -0.03, 0}},   // just zoomed: a small room to move
      {{0.5, -1, -1}, {1, 0, 0}},            // below 1: held to 1, then no zoom
      {{kNan, 0, 0}, {1, 0, 0}},             // not finite: neutral
      {{2, kInf, 0}, {1, 0, 0}},             // not finite: neutral
      {{2, 0, -kInf}, {1, 0, 0}},            // not finite: neutral
  };
  for (const Case& c : cases) {
    const Zoom got = c.in.clamp();
    expect_near(got, c.out, std::to_string(c.in.scale) + "," + std::to_string(c.in.x) + "," + std::to_string(c.in.y));
  }
  EXPECT_FALSE(std::signbit(Zoom{2, -0.0, 0.5}.clamp().x));  // no "-0" in the style text
}

TEST(Zoom, WheelKeepsThePointUnderThePointer) {
  const Zoom in = Zoom{}.wheel(0.5, 0.5, -100);
  expect_near(in, {1.2, -0.1, -0.1}, "in at the centre");
  EXPECT_EQ(in.wheel(0.5, 0.5, 100), Zoom{});  // back out: neutral exactly

  // At a corner the corner stays put.
  expect_near(Zoom{}.wheel(0, 0, -100), {1.2, 0, 0}, "top left");
  expect_near(Zoom{}.wheel(1, 1, -100), {1.2, -0.2, -0.2}, "bottom right");
  // Far in: held at 4.
  expect_near(Zoom{}.wheel(0.5, 0.5, -10000), {4, -1.5, -1.5}, "held");
  // Out from no zoom stays neutral.
  EXPECT_EQ(Zoom{}.wheel(0.3, 0.3, 500), Zoom{});

  // No delta, or one that is not finite: unchanged, even unsettled.
  const Zoom odd{7, 3, -9};
  EXPECT_EQ(odd.wheel(0.5, 0.5, 0), odd);
  EXPECT_EQ(odd.wheel(0.5, 0.5, kNan), odd);
  EXPECT_EQ(odd.wheel(0.5, 0.5, -kInf), odd);
  // A pointer position that is not finite gives no zoom.
  EXPECT_EQ(Zoom{}.wheel(kNan, 0.5, -100), Zoom{});
}

TEST(Zoom, PinchScalesByFingerDistanceAndPans) {
  // Fingers twice as far apart around the centre.
  expect_near(Zoom{}.gesture(0.5, 0.5, 100, 0.5, 0.5, 200), {2, -0.5, -0.5}, "pinch out");
  // A pan of a zoomed picture: the start scale stays when d0 is 0.
  const Zoom start{2, -0.5, -0.5};
  expect_near(start.gesture(0.5, 0.5, 0, 0.6, 0.4, 300), {2, -0.4, -0.6}, "pan only");
  expect_near(start.gesture(0.5, 0.5, 100, 0.6, 0.4, 0), {2, -0.4, -0.6}, "d1 is 0");
  // Panned beyond the edge: held so the picture covers the view.
  expect_near(start.gesture(0.5, 0.5, 100, 1.5, 0.5, 100), {2, 0, -0.5}, "held at the edge");
  // Pinched in below 1.03: neutral.
  EXPECT_EQ(start.gesture(0.5, 0.5, 200, 0.5, 0.5, 100), Zoom{});
}

TEST(Zoom, CssAndLabel) {
  EXPECT_EQ(Zoom{}.css(), std::nullopt);
  EXPECT_EQ((Zoom{1.0299, -0.01, 0}.css()), std::nullopt);
  EXPECT_EQ((Zoom{1.2, -0.1, -0.1}.css()), "translate(-10.0000%, -10.0000%) scale(1.2000)");
  EXPECT_EQ((Zoom{2, 0, -0.123456}.css()), "translate(0.0000%, -12.3456%) scale(2.0000)");
  EXPECT_EQ((Zoom{2, kNan, 0}.css()), std::nullopt);

  EXPECT_EQ((Zoom{1.5, 0, 0}.label()), "1,5×");
  EXPECT_EQ(Zoom{}.label(), "1,0×");
  EXPECT_EQ((Zoom{4, -3, -3}.label()), "4,0×");
  EXPECT_EQ((Zoom{1.2, -0.1, -0.1}.label()), "1,2×");
}

}  // namespace
