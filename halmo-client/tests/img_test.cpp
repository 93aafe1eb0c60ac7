/*
 * Checks how img::error_text picks one sentence from an HTTP status, an error code, a message and
 * an optional retry delay. A known code or message word decides first. Only a pair it does not
 * recognise falls back to wording chosen by the status alone.
 */
#include "halmo_client/img.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

namespace img = halmo_client::img;

TEST(ImgErrorText, OwnWordsBeforeTheGenericMessage) {
  const std::string firmware = "Camera này chưa chỉnh hình ảnh từ app được. Cần cập nhật firmware.";
  struct Case {
    std::uint16_t status;
    const char* code;
    const char* message;
    std::string want;
  };
  // Message words are trimmed before matching for khong_ho_tro and gia_tri_sai. " dang_cap_nhat"
  // with its leading space still gets the plain not-accepted sentence, not the updating one. The
  // unknown "oops" under 503 gets the server-fault wording from the status.
  const Case cases[] = {
      {501, "unsupported", "bất kỳ", firmware},
      {409, "device_refused", " khong_ho_tro", firmware},  // details are trimmed here
      {400, "gia_tri_sai", "", "Camera không nhận cài đặt này."},
      {409, "device_refused", "gia_tri_sai ", "Camera không nhận cài đặt này."},
      {409, "device_refused", "ap_hong", "Camera báo lỗi khi đổi hình ảnh. Thử lại."},
      {409, "device_refused", "dang_cap_nhat", "Camera đang cập nhật firmware. Thử lại sau vài phút."},
      {409, "device_refused", " dang_cap_nhat", "Camera không nhận cài đặt này."},
      {409, "offline", "", "Camera mất kết nối."},
      {503, "oops", "x", "Máy chủ đang lỗi. Thử lại sau."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(img::error_text(c.status, c.code, c.message, std::nullopt), c.want) << c.code << " / " << c.message;
  }
  // A delay of 3 is written into the rate-limit sentence as "3 giây".
  EXPECT_EQ(img::error_text(429, "rate_limited", "", 3), "Vừa gửi lệnh rồi. Thử lại sau 3 giây.");
}

}  // namespace
