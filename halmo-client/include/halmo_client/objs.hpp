// What the live detection page draws over the video from a camera's
// detection boxes: a placed rectangle with a label per box, a line that
// counts what is seen by kind, the data rate of the box stream, and the
// message for a stream that could not be started.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "halmo_proto/objs.hpp"

namespace halmo_client::objs {

using halmo_proto::objs::Box;

// The name of a class id, by its low byte: 1 "Người", 2 "Xe", 4 "Khuôn
// mặt", 6 "Thú nuôi", any other "Vật".
std::string_view class_name(std::uint16_t class_id);

// "{class name} {confidence}%".
std::string box_label(const Box& box);

// "left:{}%;top:{}%;width:{}%;height:{}%" in percent of the frame, two
// decimals and a decimal point; a reversed box has width or height 0.00.
std::string box_style(const Box& box);

// "2 người, 1 xe, 1 thú nuôi": counts by class id, people first, then by
// class id; "Không thấy ai" without boxes.
std::string counts_text(std::span<const Box> boxes);

// "{} kB/s" with one decimal and a decimal comma; empty for 0 s or less.
std::string rate_text(std::uint64_t bytes, double seconds);

// The message for a failed start of the box stream: by the server's error
// code, else by whether the server answered at all (status 0: it did not).
std::string error_text(std::uint16_t status, std::string_view code);

}  // namespace halmo_client::objs
