/*
 * Tests the Vietnamese text helpers in the share namespace. error_text turns a server status,
 * error code and message into a sentence for the user. The manage_sub, in_sub, out_sub and
 * item_sub helpers build the secondary lines of share rows, and from_text names the owner of a
 * device shared with the user. Each table-driven loop streams its key on failure, so a broken row
 * can be identified.
 */
#include "halmo_client/share.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

namespace share = halmo_client::share;

// The table fixes the priority. A known code word picks its sentence whatever the status, even
// over 404. Code words are case-sensitive, so DU_NGUOI falls through to its message "m". A message
// that is only whitespace counts as absent and gives the generic retry sentence. A non-blank
// message is returned untrimmed, with its padding kept.
TEST(ShareErrorText, CodeFirstThenStatusThenMessage) {
  struct Case {
    std::uint16_t status;
    std::string code;
    std::string message;
    std::string want;
  };
  const Case cases[] = {
      {400, "du_nguoi", "x", "Camera đã chia sẻ cho đủ 10 người."},
      {404, "du_nguoi", "", "Camera đã chia sẻ cho đủ 10 người."},  // the code wins over 404
      {400, "email_sai", "", "Email không đúng dạng."},
      {400, "chinh_minh", "", "Đây là email tài khoản của bạn."},
      {409, "da_chia_se", "", "Tài khoản này đã được mời hoặc đã được chia sẻ."},
      {429, "rate_limited", "", "Thử mời quá nhiều lần, thử lại sau một giờ."},
      {403, "khong_du_quyen", "", "Bạn không có quyền làm việc này với camera được chia sẻ."},
      {404, "khong_co_tai_khoan", "", "Chưa có tài khoản Halmo Zezo dùng email này."},
      {404, "not_found", "Gone", "Không tìm thấy, có thể chủ camera đã thu hồi."},
      {500, "oops", "   ", "Không làm được, thử lại sau."},
      {500, "oops", "", "Không làm được, thử lại sau."},
      {400, "oops", "  Máy chủ bận  ", "  Máy chủ bận  "},  // returned as received
      {400, "DU_NGUOI", "m", "m"},                          // code words match exactly
  };
  // The code is streamed into the failure output because several rows share the same status.
  for (const auto& c : cases) EXPECT_EQ(share::error_text(c.status, c.code, c.message), c.want) << c.code;
}

// The manage_sub arguments are printed in the order third, first, second: invites, devices shared
// out, devices shared in. Parts whose count is zero are left out, and all zeros give the
// not-shared fallback. U+00B7 is the separator used between parts.
TEST(ShareSubLines, ManageInOutItem) {
  EXPECT_EQ(share::manage_sub(2, 0, 1), "1 lời mời mới \u00B7 Chia sẻ 2 thiết bị");
  EXPECT_EQ(share::manage_sub(0, 0, 0), "Chưa chia sẻ");
  EXPECT_EQ(share::manage_sub(3, 4, 5), "5 lời mời mới \u00B7 Chia sẻ 3 thiết bị \u00B7 Được chia sẻ 4");
  EXPECT_EQ(share::manage_sub(0, 1, 0), "Được chia sẻ 1");

  EXPECT_EQ(share::in_sub("Lan", true), "Của Lan \u00B7 Quyền Điều khiển");
  EXPECT_EQ(share::in_sub("Lan", false), "Của Lan \u00B7 Quyền Xem");

  struct Case {
    std::uint64_t people;
    std::uint64_t waiting;
    std::string want;
  };
  // out_sub names the single person by email, uses a count for more than one, and appends the
  // waiting count. With nobody accepted yet it switches to the invited-and-waiting wording, and
  // with both zero it says not shared.
  const Case cases[] = {
      {0, 0, "Chưa chia sẻ"},
      {0, 2, "Đã mời, 2 chờ đồng ý"},
      {1, 0, "Chia sẻ với an@x.vn"},
      {1, 1, "Chia sẻ với an@x.vn \u00B7 1 chờ đồng ý"},
      {3, 0, "Chia sẻ với 3 người"},
      {3, 1, "Chia sẻ với 3 người \u00B7 1 chờ đồng ý"},
  };
  for (const auto& c : cases) EXPECT_EQ(share::out_sub("an@x.vn", c.people, c.waiting), c.want) << c.people;

  // The first flag picks control or view wording, and a false second flag appends the
  // waiting-for-acceptance part.
  EXPECT_EQ(share::item_sub(true, true), "Điều khiển");
  EXPECT_EQ(share::item_sub(false, true), "Xem");
  EXPECT_EQ(share::item_sub(false, false), "Xem \u00B7 Chờ đồng ý");
}

// A default Device has no shared value, so from_text gives nullopt. Once SharedFrom is set, only
// the owner's name shows in the text.
TEST(ShareFromText, OnlyForDevicesSharedWithTheUser) {
  halmo_proto::api::Device own;
  own.name = "Camera cổng";
  EXPECT_EQ(share::from_text(own), std::nullopt);
  halmo_proto::api::Device shared = own;
  shared.shared = halmo_proto::share::SharedFrom{"Nguyễn Văn An", halmo_proto::share::ShareLevel::Control, true};
  EXPECT_EQ(share::from_text(shared), "Của Nguyễn Văn An");
}

}  // namespace
