/*
 * Covers the lens helpers, with zoom values in hundredths of a magnification (1250 shows as
 * 12,5×). step moves a value by 10 either way. It stays inside the camera's range when both bounds
 * are reported and ordered, and otherwise inside 100–2000. zoom_text writes a value with a decimal
 * comma. lens_view merges the last LensStatus with the page's own LensUi state into the fields
 * drawn, including bar mode, percent, button states and note. error_text maps server codes and
 * reasons to sentences.
 */
#include "halmo_client/lens.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

namespace lens = halmo_client::lens;
using lens::Bar;
using lens::LensStatus;
using lens::LensUi;
using lens::LensView;

// ready defaults to true so most cases only give a zoom and a range. busy stays unreported unless
// a case sets it.
LensStatus status(std::optional<std::uint16_t> zoom, std::optional<std::uint16_t> lo = std::nullopt,
                  std::optional<std::uint16_t> hi = std::nullopt, std::optional<bool> ready = true,
                  std::optional<bool> busy = std::nullopt) {
  LensStatus s;
  s.zoom = zoom;
  s.zoom_min = lo;
  s.zoom_max = hi;
  s.ready = ready;
  s.busy = busy;
  return s;
}

TEST(LensStep, TenthSteps) {
  struct Case {
    const char* name;
    std::optional<LensStatus> status;
    std::optional<std::uint16_t> from;
    bool up;
    std::optional<std::uint16_t> next;
  };
  // An explicit starting value wins over the status zoom: 905 up within 300–900 is pulled back to
  // 900. Without one, the status zoom is used, so 500 down gives 490. With neither, there is no
  // step. Reversed or equal bounds, or a single bound, fall back to 100–2000. The result is
  // clamped rather than wrapped, so 5 down gives 100 and 65535 up stays 65535.
  const Case cases[] = {
      {"down from 95 is raised to 100", std::nullopt, 95, false, 100},
      {"up from 1995 is held at 2000", std::nullopt, 1995, true, 2000},
      {"the camera's range", status(500, 300, 900), 905, true, 900},
      {"from the camera's zoom", status(500, 300, 900), std::nullopt, false, 490},
      {"nothing to start from", status(std::nullopt, 300, 900), std::nullopt, true, std::nullopt},
      {"no status at all", std::nullopt, std::nullopt, true, std::nullopt},
      {"unusable range: the default", status(500, 900, 300), 2000, true, 2000},
      {"equal bounds: the default", status(500, 500, 500), 95, false, 100},
      {"one bound only: the default", status(500, 300), 150, false, 140},
      {"down from 5 does not wrap", std::nullopt, 5, false, 100},
      {"up from the top does not wrap", status(65535, 1, 65535), 65535, true, 65535},
      {"down within range", std::nullopt, 1000, false, 990},
  };
  for (const Case& c : cases) EXPECT_EQ(lens::step(c.status, c.from, c.up), c.next) << c.name;

  // base returns its second argument when present, and otherwise its first; nullopt comes back
  // only when both are empty.
  EXPECT_EQ(lens::base(480, 500), 500);
  EXPECT_EQ(lens::base(480, std::nullopt), 480);
  EXPECT_EQ(lens::base(std::nullopt, std::nullopt), std::nullopt);
}

TEST(LensText, NearestTenthWithAComma) {
  struct Case {
    std::uint16_t zoom;
    std::string_view text;
  };
  // Rounds to the nearest tenth with halves going up: 104 gives 1,0 and 105 gives 1,1. 65535
  // (655,35) gives 655,4.
  const Case cases[] = {{95, "1,0×"},  {2000, "20,0×"}, {1250, "12,5×"},   {104, "1,0×"},
                        {105, "1,1×"}, {0, "0,0×"},     {65535, "655,4×"}, {100, "1,0×"}};
  for (const Case& c : cases) EXPECT_EQ(lens::zoom_text(c.zoom), c.text) << c.zoom;
}

TEST(LensView, WhatThePageDraws) {
  struct Case {
    const char* name;
    std::optional<LensStatus> status;
    LensUi ui;
    LensView view;
  };
  // pct comes from the reported zoom and is truncated. 480 in 100–2000 gives 380 × 100 / 1900 =
  // 20, and 700 gives 31. The label and value follow the requested zoom while one is pending. A
  // request equal to the reported zoom counts as settled, so moving clears. A zoom below the range
  // draws value 100 and disables zooming out. A caller error note wins over busy, and focusing
  // disables both buttons without counting as moving.
  const Case cases[] = {
      {"nothing known", std::nullopt, {}, {"", "", Bar::Hidden, 0, 0, 0, 0, false, false, false, true}},
      {"requested, camera still elsewhere",
       status(480, 100, 2000),
       {std::nullopt, 500, false, false},
       {"Zoom quang 5,0×", "Ống kính đang chạy…", Bar::Reported, 20, 100, 2000, 500, true, true, true, false}},
      {"at rest in range",
       status(1050, 100, 2000),
       {},
       {"Zoom quang 10,5×", "", Bar::Reported, 50, 100, 2000, 1050, false, true, true, true}},
      {"at the top",
       status(2000, 100, 2000),
       {},
       {"Zoom quang 20,0×", "", Bar::Reported, 100, 100, 2000, 2000, false, false, true, true}},
      {"below the range",
       status(50, 100, 2000),
       {},
       {"Zoom quang 0,5×", "", Bar::Reported, 0, 100, 2000, 100, false, true, false, true}},
      {"starting up",
       status(100, 100, 2000, false),
       {},
       {"Zoom quang 1,0×", "Ống kính đang khởi động…", Bar::Reported, 0, 100, 2000, 100, false, false, false, false}},
      {"requested, no zoom reported",
       status(std::nullopt, 100, 2000),
       {std::nullopt, 300, false, false},
       {"Zoom quang 3,0×", "Ống kính đang chạy…", Bar::Requested, 0, 100, 2000, 300, true, true, true, false}},
      {"no range: buttons follow readiness",
       status(700),
       {},
       {"Zoom quang 7,0×", "", Bar::Hidden, 0, 0, 0, 0, false, true, true, true}},
      {"error first",
       status(700, std::nullopt, std::nullopt, true, true),
       {"Ống kính kẹt", std::nullopt, true, true},
       {"Zoom quang 7,0×", "Ống kính kẹt", Bar::Hidden, 0, 0, 0, 0, true, false, false, false}},
      {"focusing",
       status(700, 100, 2000),
       {std::nullopt, std::nullopt, false, true},
       {"Zoom quang 7,0×", "Đang lấy nét…", Bar::Reported, 31, 100, 2000, 700, false, false, false, false}},
      {"busy camera",
       status(700, 100, 2000, true, true),
       {},
       {"Zoom quang 7,0×", "Ống kính đang chạy…", Bar::Reported, 31, 100, 2000, 700, true, true, true, false}},
      {"readiness not reported counts as ready",
       status(700, 100, 2000, std::nullopt),
       {},
       {"Zoom quang 7,0×", "", Bar::Reported, 31, 100, 2000, 700, false, true, true, true}},
      {"request confirmed",
       status(500, 100, 2000),
       {std::nullopt, 500, false, false},
       {"Zoom quang 5,0×", "", Bar::Reported, 21, 100, 2000, 500, false, true, true, true}},
      {"request without status",
       std::nullopt,
       {std::nullopt, 500, false, false},
       {"Zoom quang 5,0×", "Ống kính đang chạy…", Bar::Hidden, 0, 0, 0, 0, true, true, true, false}},
  };
  // pct is compared only for a Reported bar, and the range fields only when a bar is drawn. The
  // numbers given for hidden bars are therefore never checked.
  for (const Case& c : cases) {
    const LensView v = lens::lens_view(c.status, c.ui);
    EXPECT_EQ(v.label, c.view.label) << c.name;
    EXPECT_EQ(v.note, c.view.note) << c.name;
    EXPECT_EQ(v.bar, c.view.bar) << c.name;
    if (v.bar == Bar::Reported) {
      EXPECT_EQ(v.pct, c.view.pct) << c.name;
    }
    if (v.bar != Bar::Hidden) {
      EXPECT_EQ(v.min, c.view.min) << c.name;
      EXPECT_EQ(v.max, c.view.max) << c.name;
      EXPECT_EQ(v.value, c.view.value) << c.name;
    }
    EXPECT_EQ(v.moving, c.view.moving) << c.name;
    EXPECT_EQ(v.can_in, c.view.can_in) << c.name;
    EXPECT_EQ(v.can_out, c.view.can_out) << c.name;
    EXPECT_EQ(v.idle, c.view.idle) << c.name;
  }
}

TEST(LensText, Errors) {
  struct Case {
    std::string_view code;
    std::string_view reason;
    std::string_view text;
  };
  // The reason is trimmed before use. An internal code with a non-blank reason shows that reason
  // as the sentence, while a blank one gets the generic failure. device_refused with gia_tri_sai
  // says the level is out of reach, and any other refusal reason is generic.
  const Case cases[] = {
      {"offline", "", "Camera đang mất kết nối"},
      {"lens_busy", "x", "Ống kính đang chạy. Thử lại sau giây lát"},
      {"device_busy", "", "Camera đang cập nhật firmware. Thử lại sau vài phút"},
      {"unsupported", "", "Camera này không điều khiển được ống kính"},
      {"device_timeout", "", "Camera không trả lời. Thử lại"},
      {"device_refused", "gia_tri_sai", "Ống kính không tới được mức này"},
      {"device_refused", "ap_hong", "Không điều khiển được ống kính. Thử lại"},
      {"internal", "\t ", "Không điều khiển được ống kính. Thử lại"},
      {"internal", " Ống kính kẹt ", "Ống kính kẹt"},
  };
  for (const Case& c : cases) EXPECT_EQ(lens::error_text(c.code, c.reason), c.text) << c.code << "/" << c.reason;
}

}  // namespace
