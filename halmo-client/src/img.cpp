/*
 * Picks the error sentence for the camera's image-settings pane. A few codes, and some refusal
 * words the camera sends with "device_refused", get texts of their own; every other case goes to
 * camcfg::error_text unchanged.
 */
#include "halmo_client/img.hpp"

#include "halmo_client/camcfg.hpp"
#include "halmo_proto/text.hpp"
#include "halmo_proto/words.hpp"

namespace halmo_client::img {

namespace words = halmo_proto::words;

namespace {

constexpr std::string_view kNeedsFirmware = "Camera này chưa chỉnh hình ảnh từ app được. Cần cập nhật firmware.";
constexpr std::string_view kNotTaken = "Camera không nhận cài đặt này.";

// The camera's refusal words of "device_refused" this pane words itself.
constexpr words::Phrase kRefusalTexts[] = {
    {"khong_ho_tro", kNeedsFirmware},
    {"gia_tri_sai", kNotTaken},
    {"ap_hong", "Camera báo lỗi khi đổi hình ảnh. Thử lại."},
};

}  // namespace

std::string error_text(std::uint16_t status, std::string_view code, std::string_view message,
                       std::optional<std::uint64_t> retry_after) {
  // "unsupported" shares the firmware sentence with the refusal word "khong_ho_tro", and the bare
  // code "gia_tri_sai" shares a sentence with that same refusal word.
  if (code == "unsupported") return std::string(kNeedsFirmware);
  if (code == "gia_tri_sai") return std::string(kNotTaken);
  // Only a refusal whose trimmed message matches a word in kRefusalTexts is worded here. Any other
  // refusal message falls through to camcfg.
  if (code == "device_refused") {
    const std::string_view detail = halmo_proto::text::trim(message);
    if (const auto phrase = words::phrase_of(kRefusalTexts, detail)) return std::string(*phrase);
  }
  return camcfg::error_text(status, code, message, retry_after);
}

}  // namespace halmo_client::img
