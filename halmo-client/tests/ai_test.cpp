/*
 * Table-driven gtest checks of the AI-detection helpers: the settings-row value built from an
 * AiView's optional flags, the live people-count line, parsing of a typed sensitivity, one-field
 * AiSet patches and the text shown for an error reply. Each test fills a case array, calls one
 * helper per row and streams the row's input into the failure message so a failing row can be told
 * apart. The tests share no state.
 */
#include "halmo_client/ai.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

namespace ai = halmo_client::ai;
using halmo_proto::ai::AiSet;
using halmo_proto::ai::Zone;
using halmo_proto::api::AiView;

// A disabled camera gives its own text whatever the kinds say, and an unknown enabled flag gives
// an empty value. When enabled, the kinds reported true are listed person first, then pet, joined
// by a comma; with none of them true the plain enabled text is shown.
TEST(AiTexts, SettingsRowValue) {
  struct Case {
    std::optional<bool> enabled;
    std::optional<bool> person;
    std::optional<bool> pet;
    const char* want;
  };
  const Case cases[] = {
      {false, true, true, "Tắt"},
      {std::nullopt, true, true, ""},
      {true, true, true, "Người, Thú cưng"},
      {true, true, false, "Người"},
      {true, std::nullopt, true, "Thú cưng"},
      {true, false, false, "Bật"},
      {true, std::nullopt, std::nullopt, "Bật"},  // kinds not reported are not selected
  };
  for (const auto& c : cases) {
    AiView v;
    v.enabled = c.enabled;
    v.person = c.person;
    v.pet = c.pet;
    EXPECT_EQ(ai::ai_value(v), c.want) << c.want;
  }
}

// In these rows people_text gives a line only when the first two AiForm flags are true and a count
// is present. A count of 0 picks the nobody-seen line, and any other count is written into the
// text.
TEST(AiTexts, PeopleNow) {
  struct Case {
    ai::AiForm form;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {{true, true, false, 0}, "Lúc này không thấy người nào"},
      {{true, true, true, 3}, "Đang thấy 3 người"},
      {{true, true, false, std::nullopt}, std::nullopt},
      {{false, true, false, 3}, std::nullopt},
      {{true, false, true, 3}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ai::people_text(c.form), c.want);
}

// Accepted input is digits with at most one leading plus and surrounding spaces, valued 1..100.
// "300" would become 44 if cut to a byte, and the 23-digit row is past every integer type, yet
// both are refused.
TEST(AiForms, TypedSensitivity) {
  struct Case {
    const char* typed;
    std::optional<int> want;
  };
  const Case cases[] = {
      {"+50", 50},         {" 007 ", 7},       {"1", 1},           {"100", 100},
      {"0", std::nullopt}, {"101", std::nullopt}, {"-5", std::nullopt}, {"256", std::nullopt},
      {"300", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt},  {"++5", std::nullopt},
      {"5a", std::nullopt}, {"5.0", std::nullopt}, {"99999999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<std::uint8_t> got = ai::sens_from_input(c.typed);
    if (c.want) {
      // ASSERT ends the test before *got is read when the value is missing.
      ASSERT_TRUE(got.has_value()) << c.typed;
      EXPECT_EQ(*got, *c.want) << c.typed;
    } else {
      EXPECT_FALSE(got.has_value()) << c.typed;
    }
  }
}

// patch_sens clamps into 1..100 (0 becomes 1, 250 becomes 100). Each patch is compared with an
// AiSet that has just that one field set, so any other field filled in would fail the check.
TEST(AiForms, OneFieldChanges) {
  AiSet want;
  want.sens = 1;
  EXPECT_EQ(ai::patch_sens(0), want);
  want.sens = 100;
  EXPECT_EQ(ai::patch_sens(250), want);
  want.sens = 42;
  EXPECT_EQ(ai::patch_sens(42), want);

  AiSet zone;
  zone.zone = Zone{{{0, 0}, {500, 0}, {0, 500}}};
  EXPECT_EQ(ai::patch_zone(Zone{{{0, 0}, {500, 0}, {0, 500}}}), zone);
  zone.zone = Zone{};
  EXPECT_EQ(ai::patch_zone(Zone{}), zone);  // the whole frame travels as an empty zone
}

// For device_refused the trimmed detail word picks the text, and an unknown word gets the generic
// refusal. Under the code "gia_tri_sai" with detail "x" the same refusal is given, while in the
// last row the detail itself is shown, capitalised and closed with a full stop.
TEST(AiErrorText, OwnWordsThenTheGenericMessage) {
  const std::string firmware = "Camera này chưa hỗ trợ nhận diện AI. Cần cập nhật firmware.";
  struct Case {
    std::uint16_t status;
    const char* code;
    const char* detail;
    std::string want;
  };
  const Case cases[] = {
      {409, "device_refused", " khong_ho_tro ", firmware},
      {409, "device_refused", "gia_tri_sai", "Chọn ít nhất một loại: Người hoặc Thú cưng."},
      {409, "device_refused", "ap_hong", "Camera báo lỗi khi đổi cài đặt nhận diện. Thử lại."},
      {409, "device_refused", "dang_cap_nhat", "Camera đang cập nhật firmware. Thử lại sau vài phút."},
      {409, "device_refused", "khac", "Camera không nhận cài đặt này."},
      {400, "gia_tri_sai", "x", "Camera không nhận cài đặt này."},
      {501, "unsupported", "", firmware},
      {409, "offline", "", "Camera mất kết nối."},
      {400, "khac", "vùng sai", "Vùng sai."},
  };
  for (const auto& c : cases) {
    // The fourth argument is left empty in every row.
    EXPECT_EQ(ai::error_text(c.status, c.code, c.detail, std::nullopt), c.want) << c.code << " / " << c.detail;
  }
}

}  // namespace
