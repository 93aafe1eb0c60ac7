#include "halmo_client/privacy.hpp"

#include "halmo_proto/text.hpp"

namespace halmo_client::privacy {
namespace {

struct CodeText {
  std::string_view code;
  std::string_view text;
};

constexpr CodeText kCodeTexts[] = {
    {"device_refused", "Camera đang bận, thử lại sau."},
    {"device_busy", "Camera đang bận, thử lại sau."},
    {"device_timeout", "Camera không trả lời. Thử lại sau."},
    {"khong_du_quyen", "Bạn không có quyền làm việc này với camera được chia sẻ."},
    {"unsupported", "Camera này chưa có tính năng này. Cập nhật firmware rồi thử lại."},
    {"offline", "Camera đang mất kết nối."},
};

constexpr std::string_view kGeneric = "Không làm được, thử lại sau.";

}  // namespace

std::string error_text(std::string_view code, std::string_view message) {
  for (const auto& entry : kCodeTexts) {
    if (entry.code == code) return std::string(entry.text);
  }
  if (!halmo_proto::text::trim(message).empty()) return std::string(message);
  return std::string(kGeneric);
}

}  // namespace halmo_client::privacy
