/*
 * Tests the firmware-update helpers in halmo_client::ota. These are a lenient version comparison,
 * the firmware row that decides whether an update is offered, and the progress line for an update
 * job. They also include how long a job stays shown, the error and size texts, and the poll
 * back-off. The builders status and job fill api::FirmwareStatus and api::OtaJobView with a fixed
 * id, version and update time. kNbsp is the narrow no-break space used between numbers and units.
 */
#include "halmo_client/ota.hpp"

#include <gtest/gtest.h>

#include <compare>
#include <optional>
#include <string>

namespace {

namespace ota = halmo_client::ota;
namespace api = halmo_proto::api;
using ota::JobLine;

const std::string kNbsp = "\u202F";

// Both sides are trimmed and lose leading 'v' or 'V' letters, repeated ones included. They are
// split on dots, and missing parts count as zero, so "1.2" equals "V1.2.0". Parts that are all
// digits and fit 64 bits compare as numbers, ignoring leading zeros. Any other part compares as
// text, so "0a" beats "0" and "-" sorts before "0".
TEST(OtaCmpVersion, LenientRule) {
  struct Case {
    const char* a;
    const char* b;
    std::strong_ordering want;
  };
  const Case cases[] = {
      {"1.2", " V1.2.0 ", std::strong_ordering::equal},
      {"1.9", "1.10", std::strong_ordering::less},
      {"", "0", std::strong_ordering::equal},
      {"vv2", "2.0.0", std::strong_ordering::equal},
      {"-1", "0", std::strong_ordering::less},  // "-" sorts before "0" as text
      {"1.0a", "1.0", std::strong_ordering::greater},
      {"abc", "9.9", std::strong_ordering::greater},
      {"01.2", "1.2", std::strong_ordering::equal},
      {"18446744073709551616", "9", std::strong_ordering::less},  // beyond 64 bits: compared as text
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(ota::cmp_version(c.a, c.b) == c.want) << c.a << " vs " << c.b;
  }
}

// Omitting fw leaves no current block, and any available firmware gets id 7, which the offer check
// expects.
api::FirmwareStatus status(std::optional<std::string> fw, std::optional<std::string> available) {
  api::FirmwareStatus s;
  if (fw) {
    s.current = api::FirmwareCurrent{};
    s.current->fw = fw;
  }
  if (available) {
    s.available = api::FirmwareAvailable{};
    s.available->id = 7;
    s.available->version = *available;
  }
  return s;
}

// The current version is shown untrimmed, and a blank one is treated as unknown. An update is
// offered when cmp_version finds the available version newer, or when the current one is unknown.
// A non-numeric "abc" counts as newer than "1.2". has_update must agree with the row.
TEST(OtaFwRow, OffersOnlyANewerFirmware) {
  struct Case {
    std::optional<std::string> fw;
    std::optional<std::string> available;
    std::optional<std::string> current;
    bool offered;
  };
  const Case cases[] = {
      {"  ", "1.0", std::nullopt, true},
      {std::nullopt, "1.0", std::nullopt, true},
      {"1.2", "v1.2.0", "1.2", false},
      {"1.2", "1.10", "1.2", true},
      {"1.2", "abc", "1.2", true},
      {"2.0", "1.9", "2.0", false},
      {" 1.0 ", std::nullopt, " 1.0 ", false},
  };
  for (const auto& c : cases) {
    const auto row = ota::fw_row(status(c.fw, c.available));
    EXPECT_EQ(row.current, c.current) << c.fw.value_or("-");
    EXPECT_EQ(row.offer.has_value(), c.offered) << c.fw.value_or("-") << " " << c.available.value_or("-");
    EXPECT_EQ(ota::has_update(status(c.fw, c.available)), c.offered);
    if (row.offer) {
      EXPECT_EQ(*row.offer, std::make_pair(std::int64_t{7}, *c.available));
    }
  }
  // An unknown current version gets a fixed placeholder text.
  EXPECT_EQ(ota::current_text(std::nullopt), "Chưa rõ");
  EXPECT_EQ(ota::current_text(std::string("1.0")), "1.0");
}

// updated_at is fixed at 1000 so show_job's time limit can be checked against now.
api::OtaJobView job(std::string state, std::optional<std::uint8_t> pct = std::nullopt,
                    std::optional<std::string> err = std::nullopt) {
  api::OtaJobView j;
  j.version = "2.1";
  j.state = std::move(state);
  j.pct = pct;
  j.err = std::move(err);
  j.updated_at = 1000;
  return j;
}

// JobLine is compared field by field. The download state alone shows the percent, held to 100, so
// 150 shows 100. The fifth field is true while the job runs, and the last one is 0 while running,
// 1 on restart, 2 on failure and 3 when done. For failures, the err code picks the text and the
// note, and "het_gio" reads like a no-response error. An unknown state still counts as running.
TEST(OtaJobLine, ByState) {
  const std::string power = "Đừng rút điện.";
  const std::string keep = "Camera vẫn chạy bản cũ.";
  struct Case {
    api::OtaJobView job;
    JobLine want;
  };
  const Case cases[] = {
      {job("cho"), {"Đang gửi lệnh", std::nullopt, false, 0, true, 0}},
      {job("tai", 150), {"Đang tải 100" + kNbsp + "%", power, true, 100, true, 0}},
      {job("tai", 42), {"Đang tải 42" + kNbsp + "%", power, true, 42, true, 0}},
      {job("tai"), {"Đang tải", power, true, 0, true, 0}},
      {job("kiem"), {"Đang kiểm", power, false, 0, true, 0}},
      {job("khoi_dong_lai"), {"Đang khởi động lại", "Mất hình vài phút. Đừng rút điện.", false, 0, true, 1}},
      {job("xong"), {"Đã lên 2.1", std::nullopt, false, 0, false, 3}},
      {job("loi", std::nullopt, "khong_co_tin"),
       {"Camera không phản hồi. Kiểm tra nguồn và mạng của camera.", std::nullopt, false, 0, false, 2}},
      {job("loi", std::nullopt, "sai_sha256"), {"Bản cập nhật bị hỏng khi tải. Thử lại sau.", keep, false, 0, false, 2}},
      {job("het_gio"),
       {"Camera không phản hồi. Kiểm tra nguồn và mạng của camera.", std::nullopt, false, 0, false, 2}},
      {job("loi"), {"Cập nhật không thành công. Thử lại sau.", std::nullopt, false, 0, false, 2}},
      {job("loi", std::nullopt, "tham_so"), {"Cập nhật không thành công. Thử lại sau.", keep, false, 0, false, 2}},
      {job("la"), {"Đang cập nhật", std::nullopt, false, 0, true, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(ota::job_line(c.job), c.want) << c.job.state << " " << c.job.err.value_or("");
}

// A finished job stays shown until 1800 seconds after updated_at 1000, so 2800 shows and 2801 does
// not, unless the third argument is true. A timed-out job is hidden, and a running one shows at
// any time.
TEST(OtaShowJob, FinishedJobsStayHalfAnHour) {
  EXPECT_TRUE(ota::show_job(job("xong"), 2800, false));
  EXPECT_FALSE(ota::show_job(job("xong"), 2801, false));
  EXPECT_TRUE(ota::show_job(job("xong"), 2801, true));
  EXPECT_FALSE(ota::show_job(job("het_gio"), 1e9, false));
  EXPECT_TRUE(ota::show_job(job("tai"), 1e9, false));

  EXPECT_FALSE(ota::is_running(job("loi")));
  // An empty state counts as running, like any state that is not a finished one.
  EXPECT_TRUE(ota::is_running(job("")));
  EXPECT_FALSE(ota::viewer_updating(std::nullopt));
  auto s = status("1.0", std::nullopt);
  EXPECT_FALSE(ota::viewer_updating(s));
  s.job = job("kiem");
  EXPECT_TRUE(ota::viewer_updating(s));
}

// A known code wins whatever the status, and 503 with any other code gives the server text.
// Otherwise the trimmed message is shown with a capital first letter and a final period. A blank
// message falls back to a generic text.
TEST(OtaPostErrorText, ByCodeThenStatus) {
  struct Case {
    std::uint16_t status;
    const char* code;
    const char* message;
    const char* want;
  };
  const Case cases[] = {
      {409, "dang_cap_nhat", "x", "Camera đang cập nhật."},
      {503, "ota_chua_cau_hinh", "", "Máy chủ chưa sẵn sàng cập nhật. Thử lại sau."},
      {503, "other", "có lỗi", "Máy chủ đang lỗi. Thử lại sau."},
      {400, "other", "  ", "Không gửi được lệnh. Thử lại sau."},
      {400, "other", " sai tham số ", "Sai tham số."},
      {0, "", "mất mạng", "Mất mạng."},
  };
  for (const auto& c : cases) EXPECT_EQ(ota::post_error_text(c.status, c.code, c.message), c.want) << c.code;
}

// Fewer than 104858 bytes, under a tenth of a mebibyte, take the "dưới 0,1" form. Larger sizes get
// one decimal after a comma; 1572864 / 1048576 is 1.5.
TEST(OtaSizeText, TenthsOfAMebibyte) {
  // The unit stands after a narrow no-break space, like every number and unit on screen.
  struct Case {
    std::uint64_t bytes;
    std::string want;
  };
  const Case cases[] = {
      {104857, "dưới 0,1" + kNbsp + "MB"},
      {0, "dưới 0,1" + kNbsp + "MB"},
      {104858, "0,1" + kNbsp + "MB"},
      {1572864, "1,5" + kNbsp + "MB"},
      {1048576, "1,0" + kNbsp + "MB"},
      {UINT64_MAX, "17592186044416,0" + kNbsp + "MB"},
  };
  for (const auto& c : cases) EXPECT_EQ(ota::size_text(c.bytes), c.want) << c.bytes;
}

// The delay is 3 seconds doubled per attempt and capped at 30, so 3, 6, 12, 24 and then 30. A huge
// n still gives 30 rather than overflowing.
TEST(OtaPollDelay, DoublesUpToHalfAMinute) {
  struct Case {
    std::uint32_t n;
    std::uint32_t want;
  };
  const Case cases[] = {{0, 3}, {1, 6}, {2, 12}, {3, 24}, {4, 30}, {9, 30}, {4000000000u, 30}};
  for (const auto& c : cases) EXPECT_EQ(ota::poll_delay_secs(c.n), c.want) << c.n;
}

}  // namespace
