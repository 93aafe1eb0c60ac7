// The page of the detection model that runs on a camera's neural processor:
// the status line, the line of what the camera sees now, each model's
// second line, the check of a model file the user picks for upload, and the
// messages for refused commands. The records are the protocol's
// (halmo_proto/detect.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "halmo_proto/detect.hpp"

namespace halmo_client::detect {

// A model file the camera takes: 64 KiB to 32 MiB.
inline constexpr std::uint64_t kMinModelBytes = 65536;
inline constexpr std::uint64_t kMaxModelBytes = 33554432;

// "Chưa chọn model"; "Đang chạy {model}" with ", {ms} ms mỗi khung" when
// timed; "Đã bật, {model} chưa chạy"; "Đang tắt. Model chọn sẵn: {model}".
std::string status_text(const halmo_proto::detect::DetState& state);
// The classes seen, most first and then by name (bytes): "car 3, person 3";
// "Chưa thấy vật nào" when nothing is counted. Class names as the camera
// gives them.
std::string counts_text(const halmo_proto::detect::Counts& counts);
// "1023 kB · 80 lớp", "1,5 MB · 80 lớp · 42 ms".
std::string model_sub(const halmo_proto::detect::DetModel& model);
// The name must end in ".rknn" (any ASCII case), then the size must be
// within the limits. Nothing when the file is acceptable.
std::optional<std::string> file_problem(std::string_view name, std::uint64_t size);
// The message for a refused command (codes exact); status 0 means no
// answer came from the server.
std::string error_text(std::uint16_t status, std::string_view code);

}  // namespace halmo_client::detect
