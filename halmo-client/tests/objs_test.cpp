/*
 * Checks the object-detection overlay helpers in halmo_client::objs. These are the box labels, the
 * CSS placement of a box, the line of counts per class, the transfer-rate text and the text shown
 * when starting detection fails. Boxes come from one builder; their coordinates are hundredths of
 * a percent, so 10000 spans the frame.
 */
#include "halmo_client/objs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace objs = halmo_client::objs;
using objs::Box;

// Coordinates default to zero, since labels and counts read only the class and the confidence.
Box box(std::uint16_t cls, std::uint16_t conf = 90, std::uint16_t x0 = 0, std::uint16_t y0 = 0, std::uint16_t x1 = 0,
        std::uint16_t y1 = 0) {
  return Box{7, cls, conf, x0, y0, x1, y1};
}

// The name comes from the low byte of cls, so 0x0101 reads as 1 and 0x0206 as 6. Classes without a
// name (0, 5, 7) share the generic one. The confidence is printed as given, even above 100.
TEST(ObjsOverlay, LabelsByTheLowByteOfTheClass) {
  struct Case {
    std::uint16_t cls;
    std::uint16_t conf;
    std::string_view label;
  };
  const Case cases[] = {
      {1, 87, "Người 87%"},         {2, 50, "Xe 50%"},  {3, 1, "Vật 1%"},
      {4, 100, "Khuôn mặt 100%"},   {5, 0, "Vật 0%"},   {6, 99, "Thú nuôi 99%"},
      {0, 10, "Vật 10%"},           {7, 10, "Vật 10%"}, {0x0101, 65535, "Người 65535%"},
      {0x0206, 40, "Thú nuôi 40%"},
  };
  for (const Case& c : cases) EXPECT_EQ(objs::box_label(box(c.cls, c.conf)), c.label) << c.cls;
}

// left and top come from x0 and y0, while width and height are x1 - x0 and y1 - y0, held at zero
// when reversed. All four use two decimals and a point, and 65535 gives 655.35%.
TEST(ObjsOverlay, StylePlacesTheBoxInPercentWithAPoint) {
  struct Case {
    Box b;
    std::string_view style;
  };
  const Case cases[] = {
      {box(1, 90, 1234, 500, 5678, 10000), "left:12.34%;top:5.00%;width:44.44%;height:95.00%"},
      {box(1, 90, 0, 0, 10000, 10000), "left:0.00%;top:0.00%;width:100.00%;height:100.00%"},
      {box(1, 90, 6000, 7000, 5000, 7000), "left:60.00%;top:70.00%;width:0.00%;height:0.00%"},  // reversed, empty
      {box(1, 90, 9999, 1, 10000, 0), "left:99.99%;top:0.01%;width:0.01%;height:0.00%"},
      {box(1, 90, 0, 0, 65535, 65535), "left:0.00%;top:0.00%;width:655.35%;height:655.35%"},
  };
  for (const Case& c : cases) EXPECT_EQ(objs::box_style(c.b), c.style) << c.style;
}

// Class 1 comes first, then the rest by ascending full class id, each named by its low byte. 257
// is therefore counted apart from 1, and placed after 2. An empty list gives a fixed text.
TEST(ObjsOverlay, CountsPeopleFirstThenByClass) {
  struct Case {
    std::vector<std::uint16_t> classes;
    std::string_view text;
  };
  const Case cases[] = {
      {{6, 1, 2, 1}, "2 người, 1 xe, 1 thú nuôi"},
      {{}, "Không thấy ai"},
      {{4, 4, 3, 5}, "1 vật, 2 khuôn mặt, 1 vật"},  // 3 and 5 are two classes of one name
      {{9, 2, 1}, "1 người, 1 xe, 1 vật"},
      {{257, 1}, "1 người, 1 người"},  // by class id; only people by id 1 come first
      {{257, 2}, "1 xe, 1 người"},
  };
  for (const Case& c : cases) {
    std::vector<Box> boxes;
    for (const std::uint16_t cls : c.classes) boxes.push_back(box(cls));
    EXPECT_EQ(objs::counts_text(boxes), c.text) << c.text;
  }
}

// The rate is bytes / seconds / 1000 with one decimal and a comma: 12345 / 2 is 6172.5 B/s, shown
// as 6,2. Zero or negative seconds give an empty text, and infinite seconds give 0,0.
TEST(ObjsOverlay, RateWithOneDecimalAndAComma) {
  struct Case {
    std::uint64_t bytes;
    double seconds;
    std::string_view text;
  };
  const Case cases[] = {
      {12345, 2, "6,2 kB/s"}, {0, 1, "0,0 kB/s"}, {1000000, 1, "1000,0 kB/s"},
      {500, 0, ""},           {500, -2, ""},      {500, std::numeric_limits<double>::infinity(), "0,0 kB/s"},
  };
  for (const Case& c : cases) EXPECT_EQ(objs::rate_text(c.bytes, c.seconds), c.text) << c.bytes << " in " << c.seconds;
}

// Known codes match exactly, so "Offline" falls through to the generic text for status 500. Status
// 0 with no code gives its own text.
TEST(ObjsOverlay, StartErrorsByCodeThenByStatus) {
  struct Case {
    std::uint16_t status;
    std::string_view code;
    std::string_view text;
  };
  const Case cases[] = {
      {400, "unsupported", "Camera chưa hỗ trợ, cần cập nhật firmware"},
      {403, "private", "Camera đang ở chế độ riêng tư"},
      {0, "offline", "Camera đang mất kết nối"},
      {504, "device_timeout", "Camera không trả lời"},
      {500, "internal", "Không bật được khung nhận diện"},
      {500, "Offline", "Không bật được khung nhận diện"},
      {0, "", "Không nối được máy chủ"},
  };
  for (const Case& c : cases) EXPECT_EQ(objs::error_text(c.status, c.code), c.text) << c.status << " " << c.code;
}

}  // namespace
