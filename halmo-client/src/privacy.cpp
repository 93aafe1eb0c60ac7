/*
 * Turns a privacy request's error into text to show. A known code gets its fixed phrase, otherwise
 * the server's message if it has any non-space text, otherwise a generic line.
 */
#include "halmo_client/privacy.hpp"

#include "halmo_proto/text.hpp"
#include "halmo_proto/words.hpp"

namespace halmo_client::privacy {

namespace words = halmo_proto::words;

namespace {

constexpr words::Phrase kCodeTexts[] = {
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
  if (const auto phrase = words::phrase_of(kCodeTexts, code)) return std::string(*phrase);
  // The message is returned untrimmed; trimming only decides whether it counts as empty.
  if (!halmo_proto::text::trim(message).empty()) return std::string(message);
  return std::string(kGeneric);
}

}  // namespace halmo_client::privacy
