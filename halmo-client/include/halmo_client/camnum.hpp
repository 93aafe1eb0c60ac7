// The small metric tiles of a camera's detail page. Besides its video a
// camera reports persons in view, seconds with a person or with motion in
// the last minute, image brightness, day or night, sensor gain, chip
// temperature, the frame rates of its two streams, a thermal protection
// level, SD-card recording rates and savings, whether on-camera detection
// runs, and per-class detection counts. This module says which tiles exist,
// their labels, and each tile's reading; it also lists the camera's
// detection-count points, which automation rules offer as its sensor points.
//
// A metric counts as a number when it is an integer or a finite real; on/off
// and text values count as no value. Pure functions of the device state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "halmo_client/store.hpp"
#include "halmo_proto/kind.hpp"

namespace halmo_client::camnum {

using halmo_proto::kind::PointDef;
using store::DeviceState;

inline constexpr std::string_view kNotMeasured = "Camera này không đo";
inline constexpr std::string_view kPrivate = "Tắt khi riêng tư";

// One tile's content.
struct Reading {
  // A big number with its unit and a note line.
  struct Number {
    std::string whole;
    std::string frac;  // empty, or beginning with ","
    std::string unit;
    std::optional<std::string> note;
    bool warn = false;
    friend bool operator==(const Number&, const Number&) = default;
  };
  // A word in place of a number, with a note.
  struct Word {
    std::string word;
    std::optional<std::string> note;
    bool warn = false;
    friend bool operator==(const Word&, const Word&) = default;
  };
  // A sentence in place of a value: kNotMeasured, kPrivate.
  struct Message {
    std::string text;
    friend bool operator==(const Message&, const Message&) = default;
  };
  // No value yet.
  struct Empty {
    friend bool operator==(const Empty&, const Empty&) = default;
  };

  std::variant<Empty, Number, Word, Message> v;
  friend bool operator==(const Reading&, const Reading&) = default;
};

// The eleven tile points in tile order.
std::vector<PointDef> tile_points();
// The tile label of a camera point key; none for keys without a tile label.
std::optional<std::string_view> label(std::string_view key);
// `label` of the key, else the definition's own label.
std::string_view tile_label(const PointDef& def);

// A camera reporting any of the eleven tile keys.
bool has_metrics(const DeviceState& device);
// Shown unless the camera does not measure it at all; nothing is shown for
// a camera without tile metrics.
bool tile_visible(const DeviceState& device, std::string_view key);
// The tile's reading of a point; the privacy mode silences persons, person
// and motion seconds and brightness.
Reading reading(const DeviceState& device, std::string_view key);

// x as shown on a tile: with one decimal, (whole, ",fraction"); otherwise
// the nearest whole number, halves away from zero, and no fraction.
std::pair<std::string, std::string> split(double x, bool one_decimal);
// "Tối" at night; else "Hơi tối", "Đủ sáng" or "Rất sáng" by the board's
// brightness scale.
std::string light_word(double brightness, bool night, std::optional<std::string_view> board);
// "night" ≥ 0.5 when it is a number; none otherwise.
std::optional<bool> is_night(const DeviceState& device);
// "Ban đêm, đèn hồng ngoại" or "Ban ngày".
std::optional<std::string> mode_text(const DeviceState& device);
// "Kỹ thuật: " and the known parts "gain {n}" and "độ sáng ảnh {x}",
// joined by U+00B7 between spaces.
std::optional<std::string> tech_text(const DeviceState& device);

// A camera's detection-count points: "det_total" when reported, then the
// reported "det." classes in key order. A class the shared table cannot hold
// any more is left out.
std::vector<PointDef> det_count_points(const DeviceState& device);
// "det_on" then the count points, for a camera whose detector reports.
std::vector<PointDef> det_points(const DeviceState& device);

}  // namespace halmo_client::camnum
