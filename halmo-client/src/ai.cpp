/*
 * Turns the camera AI-detection view and form into display strings, and reads and bounds the
 * sensitivity a user types. It builds AiSet patches that set one field each. It maps error codes
 * from setting changes to user messages, passing any code it has no wording for to
 * camcfg::error_text.
 */
#include "halmo_client/ai.hpp"

#include <algorithm>
#include <utility>

#include "halmo_client/camcfg.hpp"
#include "halmo_proto/text.hpp"
#include "halmo_proto/words.hpp"

namespace halmo_client::ai {
namespace {

namespace text = halmo_proto::text;
namespace words = halmo_proto::words;

constexpr std::uint8_t kMinSens = 1;
constexpr std::uint8_t kMaxSens = 100;

constexpr std::string_view kNeedsFirmware = "Camera này chưa hỗ trợ nhận diện AI. Cần cập nhật firmware.";

// The camera's refusal words of "device_refused" this page words itself.
constexpr words::Phrase kRefusalTexts[] = {
    {"khong_ho_tro", kNeedsFirmware},
    {"gia_tri_sai", "Chọn ít nhất một loại: Người hoặc Thú cưng."},
    {"ap_hong", "Camera báo lỗi khi đổi cài đặt nhận diện. Thử lại."},
};

}  // namespace

std::string ai_value(const halmo_proto::api::AiView& view) {
  // An unknown enabled state gives an empty string. Unknown person or pet flags count as off, so
  // detection on with neither class gives the plain "on" text.
  if (!view.enabled) return {};
  if (!*view.enabled) return "Tắt";
  const bool person = view.person.value_or(false);
  const bool pet = view.pet.value_or(false);
  if (person && pet) return "Người, Thú cưng";
  if (person) return "Người";
  if (pet) return "Thú cưng";
  return "Bật";
}

std::optional<std::string> people_text(const AiForm& form) {
  // No line unless detection, the person class and a people count are all present, with the first
  // two on.
  if (!form.enabled || !form.person || !form.people) return std::nullopt;
  if (*form.people == 0) return "Lúc này không thấy người nào";
  return "Đang thấy " + std::to_string(*form.people) + " người";
}

std::optional<std::uint8_t> sens_from_input(std::string_view typed) {
  // The 255 bound only caps the read. Values outside kMinSens to kMaxSens, 0 included, give
  // nullopt, as does text that is not a plain number.
  const auto n = text::parse_decimal(text::trim(typed), 255);
  if (!n || *n < kMinSens || *n > kMaxSens) return std::nullopt;
  return static_cast<std::uint8_t>(*n);
}

halmo_proto::ai::AiSet patch_sens(std::uint8_t sens) {
  halmo_proto::ai::AiSet set;
  // Clamped again so that a caller passing an unchecked byte still sends 1 to 100; only sens is
  // assigned in the patch.
  set.sens = std::clamp(sens, kMinSens, kMaxSens);
  return set;
}

halmo_proto::ai::AiSet patch_zone(halmo_proto::ai::Zone zone) {
  halmo_proto::ai::AiSet set;
  set.zone = std::move(zone);
  return set;
}

std::string error_text(std::uint16_t status, std::string_view code, std::string_view detail,
                       std::optional<std::uint64_t> retry_after) {
  // A device_refused detail is looked up after trimming. A word not in kRefusalTexts falls through
  // to the checks below and finally to camcfg.
  if (code == "device_refused") {
    const std::string_view word = text::trim(detail);
    if (const auto phrase = words::phrase_of(kRefusalTexts, word)) return std::string(*phrase);
  }
  if (code == "gia_tri_sai") return "Camera không nhận cài đặt này.";
  if (code == "unsupported") return std::string(kNeedsFirmware);
  return camcfg::error_text(status, code, detail, retry_after);
}

}  // namespace halmo_client::ai
