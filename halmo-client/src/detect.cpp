/*
 * Turns detector protocol values into Vietnamese display strings: the detector state, per-class
 * object counts, a model's detail line, a check of a chosen model file before upload, and a
 * message for an error code. Each function formats only its own arguments and shares no state. The
 * file-level constants are the separator, the model file suffix and the code-to-message table that
 * error_text looks up.
 */
#include "halmo_client/detect.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "halmo_proto/number.hpp"
#include "halmo_proto/text.hpp"
#include "halmo_proto/words.hpp"

namespace halmo_client::detect {
namespace {

namespace text = halmo_proto::text;
namespace words = halmo_proto::words;

// Middle dot with a space on each side, placed between the parts of model_sub's line.
constexpr std::string_view kSep = " \u00B7 ";
constexpr std::string_view kModelSuffix = ".rknn";

// Messages keyed by the error code in a response. error_text looks a code up here through
// words::phrase_of and falls back to generic texts when the code is not found.
constexpr words::Phrase kCodeTexts[] = {
    {"offline", "Camera đang mất kết nối."},
    {"tai_hong", "Camera không tải được file từ máy chủ, thử lại."},
    {"trung_ten", "Camera đã có model tên này, đặt tên khác."},
    {"dang_dung", "Model đang dùng, chọn model khác trước rồi mới xoá."},
    {"unsupported", "Camera này chưa có app nhận diện."},
    {"gia_tri_sai", "File hoặc tên model không hợp lệ."},
    {"device_busy", "Camera đang bận (đang nhận model khác hoặc cập nhật firmware), thử lại sau."},
    {"no_public_url", "Máy chủ chưa cho camera tải file."},
    {"khong_co_model", "Camera không còn model này."},
    {"khong_ghi_duoc", "Camera không ghi được file."},
    {"device_timeout", "Camera không trả lời kịp, thử lại sau."},
    {"nhan_khong_khop", "Số tên lớp không khớp số lớp của model. Mỗi dòng một tên, hoặc để trống."},
    {"ten_khong_hop_le", "Tên model chỉ gồm chữ thường, số, _ hoặc -."},
    {"model_khong_chay", "Camera không chạy được model này. Cần model YOLOv8 đổi sang .rknn cho chip RV1106."},
    {"payload_too_large", "File lớn quá."},
};

}  // namespace

// Picks one line by checking the optional fields in a fixed order. A missing model wins over
// everything, then `chay`, then `bat`, and a missing flag counts as false. The frame time appears
// only in the `chay` case and only when npu_ms is present. For example, model "a" with chay true
// and npu_ms 42 gives a text ending "a, 42 ms mỗi khung".
std::string status_text(const halmo_proto::detect::DetState& state) {
  if (!state.model) return "Chưa chọn model";
  const std::string& model = *state.model;
  if (state.chay.value_or(false)) {
    if (state.npu_ms) return "Đang chạy " + model + ", " + std::to_string(*state.npu_ms) + " ms mỗi khung";
    return "Đang chạy " + model;
  }
  if (state.bat.value_or(false)) return "Đã bật, " + model + " chưa chạy";
  return "Đang tắt. Model chọn sẵn: " + model;
}

// Lists only classes with a count above zero, most frequent first, so an all-zero map gives the
// same text as an empty one.
std::string counts_text(const halmo_proto::detect::Counts& counts) {
  std::vector<std::pair<std::string_view, std::uint32_t>> seen;
  for (const auto& [name, count] : counts) {
    if (count > 0) seen.emplace_back(name, count);
  }
  if (seen.empty()) return "Chưa thấy vật nào";
  // The map is already in name order; a stable sort by count keeps it among equals.
  std::stable_sort(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string out;
  // Example: {car: 3, dog: 0, person: 5} becomes "person 5, car 3".
  for (const auto& [name, count] : seen) {
    if (!out.empty()) out.append(", ");
    out.append(name);
    out.append(" ");
    out.append(std::to_string(count));
  }
  return out;
}

// Sizes below 1024 kB stay in whole kB. Larger sizes are converted to MB and formatted to one
// decimal by number::comma_decimal, so 2560 kB becomes 2.5 MB in that function's format. The class
// count follows, then the frame time only when known.
std::string model_sub(const halmo_proto::detect::DetModel& model) {
  std::string out;
  if (model.kb < 1024) {
    out = std::to_string(model.kb) + " kB";
  } else {
    out = halmo_proto::number::comma_decimal(static_cast<double>(model.kb) / 1024.0, {.decimals = 1}) + " MB";
  }
  out.append(kSep);
  out.append(std::to_string(model.so_lop) + " lớp");
  if (model.npu_ms) {
    out.append(kSep);
    out.append(std::to_string(*model.npu_ms) + " ms");
  }
  return out;
}

// Returns the first problem found, or nullopt when the file may be sent. The suffix test ignores
// ASCII case, so "a.RKNN" passes, and a name shorter than the suffix fails before substr is
// reached. A size exactly equal to kMinModelBytes or kMaxModelBytes passes.
std::optional<std::string> file_problem(std::string_view name, std::uint64_t size) {
  if (name.size() < kModelSuffix.size() ||
      !text::ascii_iequals(name.substr(name.size() - kModelSuffix.size()), kModelSuffix))
    return "Cần file .rknn";
  if (size < kMinModelBytes) return "File nhỏ quá, không phải model";
  if (size > kMaxModelBytes) return "File lớn quá, camera nhận tối đa 32 MB";
  return std::nullopt;
}

// A known code takes priority over the status. Status 0 with an unknown code gets the no-server
// text, and any other status with an unknown code gets the generic retry text.
std::string error_text(std::uint16_t status, std::string_view code) {
  if (const auto phrase = words::phrase_of(kCodeTexts, code)) return std::string(*phrase);
  if (status == 0) return "Không kết nối được máy chủ.";
  return "Không làm được, thử lại sau.";
}

}  // namespace halmo_client::detect
