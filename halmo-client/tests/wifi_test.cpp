/*
 * Checks the WiFi helpers that turn a camera's scan results and saved-network list into display
 * rows. It also covers the add and password form checks, the passphrase-to-key derivation, and the
 * mapping of command outcomes and error codes to the Vietnamese messages the user sees. Each test
 * builds plain values with the small helpers net and names and compares whole results, so the
 * expected strings fix both the wording and the order in which checks run. The shared message
 * constants show that different entry points give the same text for the same problem: form checks,
 * key derivation, server error codes and camera refusals.
 */
#include "halmo_client/wifi.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace wifi = halmo_client::wifi;
namespace api = halmo_proto::api;
using halmo_proto::wifi::WifiSec;
using wifi::ScanRow;
using wifi::SavedRow;
using wifi::WifiAction;
using wifi::WifiNet;
using wifi::WifiSaved;

// Messages expected from more than one helper: kSsidBad and kPassLength come from the forms, from
// hash_pass and from error_text alike, and kInUse from saved_rows and error_text. A change of
// wording in the helpers must be made here too.
const std::string kSsidBad = "Tên mạng này camera không nhận (dài quá 32 byte hoặc có dấu nháy kép).";
const std::string kPassLength = "Mật khẩu WiFi từ 8 đến 63 ký tự.";
const std::string kPassChars = "Mật khẩu chỉ gồm chữ không dấu, số và ký hiệu.";
const std::string kPassEmpty = "Nhập mật khẩu WiFi.";
const std::string kAlreadySaved = "Mạng này đã lưu. Muốn đổi mật khẩu thì bấm Sửa ở mạng đó.";
const std::string kInUse = "Đây là mạng camera đang dùng. Cắm dây mạng rồi mới xoá được.";

// Builds one scan entry. The wpa flag picks between the protected and the open security value, and
// the last field is the same for every entry, so no test depends on it.
WifiNet net(std::string ssid, std::int32_t rssi, bool wpa = true) {
  return WifiNet{std::move(ssid), rssi, wpa ? WifiSec(WifiSec::Wpa) : WifiSec(WifiSec::Open), 2437};
}

// Keeps only the names in row order, so one comparison checks both filtering and sorting.
std::vector<std::string> names(const std::vector<ScanRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.ssid);
  return out;
}

TEST(WifiScanRows, OneRowPerNameInTheFirstOnesPlace) {
  // A's stronger entry comes late; it takes A's first place, so at equal
  // signal A stays ahead of B.
  const auto rows = wifi::scan_rows({net("A", -70), net("B", -50), net("A", -50)}, {});
  // Three entries give two rows because rows are merged by exact name.
  ASSERT_EQ(rows.size(), 2u);
  // The kept -50 entry falls in the strongest band (level 4, Mạnh). The row is secured but neither
  // saved nor active, since the saved list is empty.
  EXPECT_EQ(rows[0], (ScanRow{"A", "Mạnh", true, false, false, 4}));
  EXPECT_EQ(rows[1].ssid, "B");

  // A weaker later entry changes nothing.
  const auto weaker = wifi::scan_rows({net("A", -50), net("A", -80)}, {});
  ASSERT_EQ(weaker.size(), 1u);
  // The level stays 4 from the -50 entry; the -80 entry alone would have given level 1.
  EXPECT_EQ(weaker[0].level, 4);
}

TEST(WifiScanRows, UnacceptableNamesGiveNoRow) {
  // 33 bytes is one over the limit, which the accepted 32-byte name below sits exactly on.
  const std::string long_name(33, 'x');
  // Rejected: empty, all spaces, over 32 bytes, containing a double quote, and containing a tab.
  // Accepted: a name padded with spaces and one of exactly 32 bytes.
  const auto rows = wifi::scan_rows(
      {net("", -40), net("   ", -40), net(long_name, -40), net("Nha \"A\"", -40), net("Tab\there", -40),
       net(" Nhà ", -41), net(std::string(32, 'y'), -42)},
      {});
  // The two kept rows are also in signal order, -41 before -42.
  EXPECT_EQ(names(rows), (std::vector<std::string>{" Nhà ", std::string(32, 'y')}));  // names kept untrimmed
}

TEST(WifiScanRows, SecuredBeforeOpenThenStrongestFirst) {
  // Expected: secured rows first, strongest first. At equal signal (Mid and Mid 2, both -60) the
  // input order stays. The open rows follow, sorted the same way.
  const auto rows = wifi::scan_rows(
      {net("Open strong", -30, false), net("Mixed", -90, false), net("Weak", -80), net("Mixed", -85, true),
       net("Mid", -60), net("Open weak", -70, false), net("Mid 2", -60)},
      {});
  EXPECT_EQ(names(rows), (std::vector<std::string>{"Mid", "Mid 2", "Weak", "Mixed", "Open strong", "Open weak"}));
  EXPECT_TRUE(rows[3].secured);  // seen open once and protected once
  // Both Mixed entries, -90 and -85, are below -75, so the merged row shows the weakest band
  // whichever entry is kept.
  EXPECT_EQ(rows[3].level_text, "Rất yếu");
  EXPECT_FALSE(rows[4].secured);
}

TEST(WifiScanRows, SignalBars) {
  struct Case {
    std::int32_t rssi;
    int level;
    const char* text;
  };
  // Band edges: -55 and above give 4, -56 to -67 give 3, -68 to -75 give 2, and -76 and below give
  // 1. Each pair tests both sides of one boundary.
  const Case cases[] = {{-30, 4, "Mạnh"}, {-55, 4, "Mạnh"}, {-56, 3, "Khá"},    {-67, 3, "Khá"},
                        {-68, 2, "Yếu"},  {-75, 2, "Yếu"},  {-76, 1, "Rất yếu"}, {-120, 1, "Rất yếu"}};
  for (const auto& c : cases) {
    const auto rows = wifi::scan_rows({net("N", c.rssi)}, {});
    ASSERT_EQ(rows.size(), 1u);
    // Streaming the rssi names the failing case in the test output.
    EXPECT_EQ(rows[0].level, c.level) << c.rssi;
    EXPECT_EQ(rows[0].level_text, c.text) << c.rssi;
  }
}

TEST(WifiScanRows, SavedAndActiveFromTheFirstSavedEntry) {
  // The saved list holds a duplicate with different active flags and a lowercase variant of Nhà
  // that does not match it.
  const std::vector<WifiSaved> saved = {{"Nhà", true}, {"Kho", false}, {"Kho", true}, {"nha", false}};
  const auto rows = wifi::scan_rows({net("Nhà", -50), net("Kho", -60), net("Xưởng", -70)}, saved);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_TRUE(rows[0].saved && rows[0].active);
  // Kho counts as saved but not active: only its first saved entry is used, though a later
  // duplicate is marked active.
  EXPECT_TRUE(rows[1].saved);
  EXPECT_FALSE(rows[1].active);
  // Xưởng is not in the saved list at all.
  EXPECT_FALSE(rows[2].saved || rows[2].active);
}

TEST(WifiScanRows, Label) {
  struct Case {
    ScanRow row;
    std::string want;
  };
  // The label joins the name and the signal band in lowercase, then either the note that open
  // networks are unsupported or the password note. After the password note comes in-use or saved;
  // in-use wins over saved, since the Nhà row sets both.
  const Case cases[] = {
      {{"Quán", "Rất yếu", false, false, false, 1}, "Quán, sóng rất yếu, Chưa hỗ trợ mạng không mật khẩu"},
      {{"Nhà", "Mạnh", true, true, true, 4}, "Nhà, sóng mạnh, có mật khẩu, đang dùng"},
      {{"Kho", "Khá", true, true, false, 3}, "Kho, sóng khá, có mật khẩu, đã lưu"},
      {{"Xưởng", "Yếu", true, false, false, 2}, "Xưởng, sóng yếu, có mật khẩu"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.row.label(), c.want);
}

TEST(WifiSavedRows, ActiveLockedOnlyOverWifi) {
  api::WifiView view;
  // B is the active network. The expected rows put it first and the rest in their saved order.
  view.saved = {{"A", false}, {"B", true}, {"C", false}};
  view.link = "wifi";
  // Over wifi the active row is locked with the in-use reason; the inactive rows are not.
  EXPECT_EQ(wifi::saved_rows(view),
            (std::vector<SavedRow>{{"B", true, true, kInUse}, {"A", false, false, {}}, {"C", false, false, {}}}));
  // Over the wired link nothing is locked, matching the in-use message, which asks for a cable
  // before deleting.
  view.link = "lan";
  EXPECT_EQ(wifi::saved_rows(view),
            (std::vector<SavedRow>{{"B", true, false, {}}, {"A", false, false, {}}, {"C", false, false, {}}}));
  view.link = " lan ";  // the wired test is exact
  EXPECT_TRUE(wifi::saved_rows(view)[0].locked);
  // A missing link is treated as not wired, so the active row stays locked.
  view.link.reset();
  EXPECT_TRUE(wifi::saved_rows(view)[0].locked);
}

TEST(WifiForms, PasswordRule) {
  struct Case {
    std::string password;
    std::optional<std::string> want;
  };
  // Emptiness is checked first, then the characters, then the length. Tab, DEL and non-ASCII
  // letters are refused, while spaces and tildes pass. Length: 7 fails, 8 and 63 pass, 64 fails.
  const Case cases[] = {
      {"", kPassEmpty},
      {"é", kPassChars},  // named even though it is also too short
      {"mật khẩu dài đủ", kPassChars},
      {"pass\tword", kPassChars},
      {std::string("pass\x7Fword"), kPassChars},
      {"1234567", kPassLength},
      {std::string(64, 'a'), kPassLength},
      {"12345678", std::nullopt},
      {std::string(63, '~'), std::nullopt},
      {"        ", std::nullopt},  // spaces are printable
  };
  for (const auto& c : cases) EXPECT_EQ(wifi::pass_error(c.password), c.want) << c.password;
}

TEST(WifiForms, AddChecksInOrder) {
  // One saved network, so the already-saved check has something to match.
  const std::vector<WifiSaved> saved = {{"Nhà", true}};
  struct Case {
    const char* ssid;
    const char* password;
    std::optional<std::string> want;
  };
  // Check order: a name is present after trimming spaces, the name is acceptable, it is not
  // already saved, and then the password rules from pass_error.
  const Case cases[] = {
      {"  ", "", "Nhập tên WiFi."},  // the name before the password
      {"", "é", "Nhập tên WiFi."},
      {"Nhà \"2\"", "", kSsidBad},
      {"123456789012345678901234567890123", "12345678", kSsidBad},
      {"Nhà", "", kAlreadySaved},  // before any password problem
      {"Kho", "", kPassEmpty},
      {"Kho", "ngắn", kPassChars},
      {"Kho", "1234567", kPassLength},
      {"Kho", "12345678", std::nullopt},
      {"nhà", "12345678", std::nullopt},  // saved names compare exactly
  };
  for (const auto& c : cases) EXPECT_EQ(wifi::add_error(c.ssid, c.password, saved), c.want) << c.ssid;
}

TEST(WifiForms, HashPassDerivesTheKey) {
  // The published test vector of the passphrase-to-key mapping.
  const auto key = wifi::hash_pass("password", "IEEE");
  ASSERT_TRUE(key.ok());
  // The key comes back as 64 lowercase hex digits.
  EXPECT_EQ(*key, "f42c6fc52df0ebef9ebb4b90b38a5f902e83fe1b135a70e23aed762e9710a12e");

  struct Case {
    const char* password;
    std::string ssid;
    std::string want;
  };
  // Failures reuse the form messages. The password is judged before the name, so a short password
  // with a bad name reports the length error. An empty name gives the bad-name message here, not
  // the form's empty-name prompt.
  const Case cases[] = {
      {"12345678", std::string(33, 'x'), kSsidBad},
      {"12345678", "", kSsidBad},
      {"1234567", std::string(33, 'x'), kPassLength},  // the password rule first
      {"", "Nhà", kPassEmpty},
      {"é1234567", "Nhà", kPassChars},
  };
  for (const auto& c : cases) {
    const auto got = wifi::hash_pass(c.password, c.ssid);
    ASSERT_FALSE(got.ok()) << c.password;
    EXPECT_EQ(got.error(), c.want) << c.password;
  }
}

TEST(WifiTexts, SwitchOutcome) {
  // Builds a set result from its three fields so each case reads as one call.
  const auto result = [](bool ok, std::optional<std::string> reason, std::optional<std::string> ip) {
    api::WifiSetResult r;
    r.ok = ok;
    r.reason = std::move(reason);
    r.ip = std::move(ip);
    return r;
  };
  struct Case {
    api::WifiSetResult r;
    std::pair<bool, std::string> want;
  };
  // On success the IP is shown trimmed when present and not blank; otherwise only the connected
  // text, even with a reason set. On failure the reason picks the message, and the IP is ignored.
  // A missing, unknown or differently cased reason falls back to the wrong-password-or-weak-signal
  // text.
  const Case cases[] = {
      {result(true, {}, " 192.168.1.5 "), {true, "Đã nối Nhà, IP 192.168.1.5."}},
      {result(true, {}, "  "), {true, "Đã nối Nhà."}},
      {result(true, "no_ip", {}), {true, "Đã nối Nhà."}},
      {result(false, "no_ip", "1.2.3.4"),
       {false, "Camera vào được Nhà nhưng không nhận được địa chỉ IP. Camera giữ mạng cũ."}},
      {result(false, "no_net", {}), {false, "Camera không ra được Internet qua Nhà, đã quay về mạng cũ."}},
      {result(false, "no_link", {}),
       {false, "Không nối được Nhà (sai mật khẩu hoặc sóng yếu). Camera giữ mạng cũ."}},
      {result(false, {}, {}), {false, "Không nối được Nhà (sai mật khẩu hoặc sóng yếu). Camera giữ mạng cũ."}},
      {result(false, "NO_IP", {}), {false, "Không nối được Nhà (sai mật khẩu hoặc sóng yếu). Camera giữ mạng cũ."}},
  };
  for (const auto& c : cases) EXPECT_EQ(wifi::set_text("Nhà", c.r), c.want) << c.want.second;

  // Fixed texts that only insert the network name.
  EXPECT_EQ(wifi::wait_text("Nhà"),
            "Camera đang thử nối Nhà… (tới 2 phút). Nếu đang xem qua WiFi này, camera có thể tạm mất kết nối.");
  EXPECT_EQ(wifi::added_text("Nhà"), "Đã lưu mạng Nhà. Camera sẽ tự nối khi ở gần mạng này.");
  EXPECT_EQ(wifi::forget_ask("Nhà"), "Xoá mạng Nhà?");
}

TEST(WifiErrorText, CodesByAction) {
  const std::string no_add = "Camera này chưa hỗ trợ thêm mạng. Cập nhật firmware camera trước.";
  const std::string no_wifi = "Camera này chưa hỗ trợ đổi WiFi từ app.";
  const std::string busy = "Camera đang bận (quét, đổi WiFi hoặc cập nhật firmware). Thử lại sau giây lát.";
  struct Case {
    WifiAction action;
    std::uint16_t status;
    const char* code;
    const char* message;
    std::string want;
  };
  // The same code can mean different things per action. gia_tri_sai means nothing to edit only for
  // Edit. unsupported asks for a firmware update when adding, and otherwise says WiFi changes are
  // unsupported. device_timeout has its own text for Scan and for Set.
  const Case cases[] = {
      {WifiAction::Set, 400, "psk_sai", "", kPassLength},
      {WifiAction::Add, 400, "ssid_sai", "", kSsidBad},
      {WifiAction::Edit, 400, "gia_tri_sai", "", "Không có gì để sửa."},
      {WifiAction::Set, 400, "gia_tri_sai", "", "Camera không nhận lệnh này."},
      {WifiAction::Add, 501, "unsupported", "", no_add},
      {WifiAction::Scan, 501, "unsupported", "", no_wifi},
      {WifiAction::Forget, 409, "device_busy", "", busy},
      {WifiAction::Add, 409, "already_saved", "", kAlreadySaved},
      {WifiAction::Set, 0, "network", "",
       "Mất liên lạc với máy chủ trong lúc chờ. Camera vẫn tự nối thử; mở lại trang này sau một phút để xem camera "
       "đang dùng mạng nào."},
      {WifiAction::Scan, 504, "device_timeout", "", "Camera quét quá lâu chưa xong. Thử lại."},
      {WifiAction::Set, 504, "device_timeout", "",
       "Camera chưa báo kết quả. Mật khẩu sai hoặc mạng mới không ra được Internet thì camera tự quay về mạng cũ "
       "trong khoảng 3 phút. Mở lại trang này sau đó để xem."},
      // Every other case falls back to the generic device-command message.
      {WifiAction::Get, 504, "device_timeout", "", "Camera không trả lời. Thử lại."},
      {WifiAction::Get, 0, "network", "", "Không gửi được lệnh. Thử lại sau."},
      {WifiAction::Get, 409, "offline", "", "Camera mất kết nối."},
      {WifiAction::Add, 429, "rate_limited", "", "Vừa gửi lệnh rồi. Đợi một chút rồi thử lại."},
      {WifiAction::Add, 400, "khac", "tên sai", "Tên sai."},
      {WifiAction::Add, 502, "khac", "tên sai", "Máy chủ đang lỗi. Thử lại sau."},
  };
  for (const auto& c : cases) {
    // The last argument is empty in every case here.
    EXPECT_EQ(wifi::error_text(c.action, c.status, c.code, c.message, std::nullopt), c.want) << c.code;
  }
}

TEST(WifiErrorText, CameraRefusals) {
  const std::string no_add = "Camera này chưa hỗ trợ thêm mạng. Cập nhật firmware camera trước.";
  const std::string no_wifi = "Camera này chưa hỗ trợ đổi WiFi từ app.";
  struct Case {
    WifiAction action;
    const char* message;
    std::string want;
  };
  // Under 409 device_refused the message carries the camera's own code. It is trimmed of
  // surrounding whitespace but compared case-sensitively, so DANG_DUNG, an unknown code and an
  // empty message all get the generic refusal. The same code can differ per action, as dang_dung
  // does for Edit and Forget.
  const Case cases[] = {
      {WifiAction::Add, "ssid_sai", kSsidBad},
      {WifiAction::Set, "psk_sai", kPassLength},
      {WifiAction::Edit, "gia_tri_sai", "Không có gì để sửa."},
      {WifiAction::Forget, "gia_tri_sai", "Camera không nhận lệnh này."},
      {WifiAction::Forget, "khong_co_mang", "Camera không còn lưu mạng này. Tải lại trang."},
      {WifiAction::Edit, "dang_dung", "Đây là mạng camera đang dùng. Cắm dây mạng rồi mới sửa được."},
      {WifiAction::Forget, "  dang_dung\n", kInUse},
      {WifiAction::Edit, "trung_ten", "Camera đã lưu một mạng khác tên này. Xoá mạng đó trước hoặc chọn tên khác."},
      {WifiAction::Add, "không hỗ trợ", no_add},
      {WifiAction::Add, "khong_ho_tro", no_add},
      {WifiAction::Set, "khong_ho_tro", no_wifi},
      {WifiAction::Scan, "dang_ban", "Camera đang bận (quét, đổi WiFi hoặc cập nhật firmware). Thử lại sau giây lát."},
      {WifiAction::Add, "da_luu", kAlreadySaved},
      {WifiAction::Set, "ap_hong", "Camera báo lỗi khi đổi WiFi. Thử lại."},
      {WifiAction::Set, "het_gio", "Camera làm quá lâu chưa xong. Thử lại."},
      {WifiAction::Set, " dang_cap_nhat ", "Camera đang cập nhật firmware. Thử lại sau vài phút."},
      {WifiAction::Set, "lạ", "Camera không nhận lệnh này."},
      {WifiAction::Set, "", "Camera không nhận lệnh này."},
      {WifiAction::Set, "DANG_DUNG", "Camera không nhận lệnh này."},
  };
  for (const auto& c : cases) {
    // The status and code are fixed, so only the message and the action choose the text.
    EXPECT_EQ(wifi::error_text(c.action, 409, "device_refused", c.message, std::nullopt), c.want) << c.message;
  }
}

}  // namespace
