/*
 * Tests the update-status helpers: line turns a Status and a quitting flag into the shown text, a
 * progress flag, a percent and an optional fourth value, while Status reads and writes the
 * updater's JSON.
 */
#include "halmo_client/appupdate.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

namespace appupdate = halmo_client::appupdate;
using appupdate::Line;
using appupdate::Status;

// Narrow no-break space that the expected texts put between a number and its unit.
const std::string kNbsp = "\u202F";

// Fixes the version so that each case spells out only the state, the found version, the byte
// counts and the error.
Status st(std::string state, std::optional<std::string> found = std::nullopt, std::uint64_t got = 0,
          std::uint64_t total = 0, std::optional<std::string> error = std::nullopt) {
  return Status{"0.2.16", std::move(state), std::move(found), got, total, std::move(error)};
}

// The bar appears only with both a found version and a nonzero total. Sizes are bytes over
// 1048576, with one decimal. For example, 3000000 of 2097152 prints 2,9 / 2,0, but the percent is
// capped at 100. The fourth value is 1 for ready, 2 for waiting on WiFi, 0 for settled states and
// empty while work runs.
TEST(AppupdateLine, ByState) {
  struct Case {
    Status status;
    bool quitting;
    Line want;
  };
  const Case cases[] = {
      {st("checking"), false, {"Đang kiểm tra bản mới", false, 0, std::nullopt}},
      {st("downloading", std::nullopt, 5000000, 0), false, {"Đang tải mới", false, 0, std::nullopt}},
      {st("downloading", "0.3.0", 1048576, 2097152), false,
       {"Đang tải 0.3.0: 1,0" + kNbsp + "MB / 2,0" + kNbsp + "MB", true, 50, std::nullopt}},
      {st("downloading", "0.3.0", 3000000, 2097152), false,
       {"Đang tải 0.3.0: 2,9" + kNbsp + "MB / 2,0" + kNbsp + "MB", true, 100, std::nullopt}},
      // 52,428 bytes are 0.04999 MB: below the half tenth, so 0,0.
      {st("downloading", "0.3.0", 52428, UINT64_MAX), false,
       {"Đang tải 0.3.0: 0,0" + kNbsp + "MB / 17592186044416,0" + kNbsp + "MB", true, 0, std::nullopt}},
      {st("installing", "0.3.0"), false, {"Đang cài 0.3.0", false, 0, std::nullopt}},
      {st("ready", "0.3.0"), false, {"Bản 0.3.0 đã tải xong, tự cài khi đóng app", false, 0, 1}},
      {st("ready"), true, {"Bản mới đã tải xong, tự cài khi thoát app", false, 0, 1}},
      {st("wait_wifi", "0.3.0"), false, {"Có bản 0.3.0, chờ WiFi để tải", false, 0, 2}},
      {st("up_to_date"), false, {"Đã là bản mới nhất", false, 0, 0}},
      {st("error"), false, {"Chưa kiểm tra được (lỗi mạng), sẽ thử lại", false, 0, 0}},
      {st("error", std::nullopt, 0, 0, "hết giờ"), false, {"Chưa kiểm tra được (hết giờ), sẽ thử lại", false, 0, 0}},
      {st("idle"), false, {"Tự cập nhật", false, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(appupdate::line(c.status, c.quitting), c.want) << c.status.to_json();
}

// Absent keys take Status defaults. A negative count, a non-string state, a repeated key or a
// non-object root gives nothing. to_json writes nulls for empty optionals and parses back
// unchanged.
TEST(AppupdateStatus, ReadsWhatTheUpdaterWrites) {
  struct Case {
    const char* json;
    std::optional<Status> want;
  };
  const Case cases[] = {
      {R"({"error":null,"got":0,"new":null,"state":"up_to_date","total":0,"version":"0.2.16"})",
       Status{"0.2.16", "up_to_date", std::nullopt, 0, 0, std::nullopt}},
      {R"({})", Status{}},
      {R"({"state":"downloading","new":"0.3","got":5,"total":9})", Status{"", "downloading", "0.3", 5, 9, std::nullopt}},
      {R"({"got":-1})", std::nullopt},
      {R"({"state":1})", std::nullopt},
      {R"({"state":"a","state":"b"})", std::nullopt},
      {R"([])", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Status::parse(c.json), c.want) << c.json;
  const Status s{"1", "ready", "2", 3, 4, std::nullopt};
  EXPECT_EQ(s.to_json(), R"({"version":"1","state":"ready","new":"2","got":3,"total":4,"error":null})");
  EXPECT_EQ(Status::parse(s.to_json()), s);
}

}  // namespace
