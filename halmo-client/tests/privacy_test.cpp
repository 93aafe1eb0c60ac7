/*
 * Checks that error_text maps each known code to a fixed sentence whatever the message, and that
 * for any other code it returns the server's message unchanged unless that message is blank.
 */
#include "halmo_client/privacy.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PrivacyErrorText, FixedSentencesThenTheServerMessage) {
  struct Case {
    std::string code;
    std::string message;
    std::string want;
  };
  const Case cases[] = {
      {"device_refused", "x", "Camera đang bận, thử lại sau."},
      {"device_busy", "", "Camera đang bận, thử lại sau."},
      {"device_timeout", "", "Camera không trả lời. Thử lại sau."},
      {"khong_du_quyen", "", "Bạn không có quyền làm việc này với camera được chia sẻ."},
      {"unsupported", "", "Camera này chưa có tính năng này. Cập nhật firmware rồi thử lại."},
      {"offline", "", "Camera đang mất kết nối."},
      {"other", "   ", "Không làm được, thử lại sau."},
      {"other", "", "Không làm được, thử lại sau."},
      {"other", "\u00A0\t", "Không làm được, thử lại sau."},
      {"other", "  lỗi máy chủ ", "  lỗi máy chủ "},  // untrimmed
      {"Offline", "m", "m"},
  };
  // Codes match with case kept, so "Offline" falls through to its message. A message of spaces, a
  // tab or a no-break space counts as blank and gives the generic sentence.
  for (const auto& c : cases) EXPECT_EQ(halmo_client::privacy::error_text(c.code, c.message), c.want) << c.code;
}

}  // namespace
