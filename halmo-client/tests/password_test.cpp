/*
 * Tests the password-change form checks and how server refusals become messages. check_form
 * returns one optional message for each field (current, new_, again). read_failure turns an HTTP
 * status, an error code and the server's text into either a FieldMessage tied to one field or a
 * FormMessage for the whole form.
 */
#include "halmo_client/password.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

namespace password = halmo_client::password;
using password::FieldMessage;
using password::FormErrors;
using password::FormMessage;

// Repeats a text `n` times.
std::string times(const std::string& s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// These expected texts are shared by the tests below, so they must match the texts check_form and
// read_failure produce word for word.
constexpr const char* kShort = "Mật khẩu mới cần ít nhất 10 ký tự.";
constexpr const char* kLong = "Mật khẩu mới dài tối đa 128 ký tự.";
constexpr const char* kSame = "Mật khẩu mới phải khác mật khẩu hiện tại.";
constexpr const char* kMismatch = "Hai lần nhập không khớp.";

TEST(PasswordCheckForm, NewPasswordLengthCountsCharacters) {
  struct Case {
    std::string fresh;
    std::optional<std::string> want;
  };
  // Length is counted in Unicode characters, not bytes. Ten three-byte "ệ" (30 bytes) pass and
  // nine fail. 128 two-byte "ư" (256 bytes) still fit the upper limit. Ten four-byte characters
  // count as ten.
  const Case cases[] = {
      {times("ệ", 10), std::nullopt},   // 30 bytes, 10 characters
      {times("ệ", 9), kShort},          // 27 bytes, 9 characters
      {"abcdefghij", std::nullopt},
      {"abcdefghi", kShort},
      {times("ư", 128), std::nullopt},  // 256 bytes
      {times("ư", 129), kLong},
      {times("a", 129), kLong},
      {times("\xF0\x9F\x90\xA6", 10), std::nullopt},  // four-byte characters
  };
  for (const auto& c : cases) {
    // The same text goes into both new-password fields, so only the length rule can report. The
    // current password differs from every case, so the same-as-current rule stays quiet.
    const FormErrors got = password::check_form("cũ-mật-khẩu", c.fresh, c.fresh);
    EXPECT_EQ(got.new_, c.want) << c.fresh;
    EXPECT_EQ(got.again, std::nullopt) << c.fresh;
  }
}

TEST(PasswordCheckForm, FieldsOnTheirOwn) {
  struct Case {
    std::string current, fresh, again;
    FormErrors want;
  };
  // Each field is judged on its own, so one call can carry up to three messages, and each empty
  // field gets its own prompt. When the new password equals the current one, the mismatch check is
  // not reported. Comparisons are exact, so a trailing space or a different letter case counts as
  // a difference.
  const Case cases[] = {
      {"", "", "", {"Nhập mật khẩu hiện tại.", "Nhập mật khẩu mới.", "Nhập lại mật khẩu mới."}},
      {"old-password", "new-password", "new-password", {}},
      {"old-password", "new-password", "new-passwork", {std::nullopt, std::nullopt, kMismatch}},
      {"same-password", "same-password", "other", {std::nullopt, kSame, std::nullopt}},  // no mismatch then
      {"old-password", "short", "", {std::nullopt, kShort, "Nhập lại mật khẩu mới."}},
      {"", "new-password", "new-password", {"Nhập mật khẩu hiện tại.", std::nullopt, std::nullopt}},
      {"old-password", "new-password ", "new-password", {std::nullopt, std::nullopt, kMismatch}},  // nothing trimmed
      {"Mật-khẩu-cũ", "Mật-khẩu-cũ", "Mật-khẩu-cũ", {std::nullopt, kSame, std::nullopt}},
      {"mật-khẩu-cũ", "Mật-khẩu-cũ", "Mật-khẩu-cũ", {}},  // letter case differs: not the same
  };
  for (const auto& c : cases) {
    const FormErrors got = password::check_form(c.current, c.fresh, c.again);
    EXPECT_EQ(got, c.want) << c.current << " / " << c.fresh << " / " << c.again;
    // ok() must be true exactly when no field carries a message.
    EXPECT_EQ(got.ok(), !c.want.current && !c.want.new_ && !c.want.again);
  }
}

TEST(PasswordReadFailure, ByStatusAndCode) {
  struct Case {
    std::uint16_t status;
    std::string code;
    std::string message;
    password::Failure want;
  };
  // For statuses 0, 404 and 405 only the status decides. A code gives a field message only with
  // its own status: weak_password and same_password with 400 (flag true), wrong_password with 401
  // (flag false). weak_password and every other refusal show the server's text trimmed, with its
  // first letter raised and a full stop added unless it already ends in punctuation. A blank text
  // gives the fallback message.
  const Case cases[] = {
      {0, "wrong_password", "x",
       FormMessage{"Chưa biết mật khẩu đã đổi hay chưa. Thử đăng nhập lại bằng mật khẩu mới trước."}},
      {400, "weak_password", " mật khẩu quá dễ đoán ", FieldMessage{true, "Mật khẩu quá dễ đoán."}},
      {400, "same_password", "x", FieldMessage{true, kSame}},
      {401, "wrong_password", "x", FieldMessage{false, "Mật khẩu hiện tại không đúng."}},
      {404, "weak_password", "x", FormMessage{"Máy chủ chưa hỗ trợ đổi mật khẩu."}},
      {405, "", "", FormMessage{"Máy chủ chưa hỗ trợ đổi mật khẩu."}},
      {400, "other", "lỗi dữ liệu", FormMessage{"Lỗi dữ liệu."}},
      {401, "expired", "phiên đã hết hạn!", FormMessage{"Phiên đã hết hạn!"}},
      {400, "wrong_password", "sai", FormMessage{"Sai."}},   // the code counts only with its status
      {500, "", "", FormMessage{"Không làm được, thử lại sau."}},  // never an empty refusal
      {400, "weak_password", "  ", FieldMessage{true, "Không làm được, thử lại sau."}},
  };
  for (const auto& c : cases) EXPECT_EQ(password::read_failure(c.status, c.code, c.message), c.want) << c.status << " " << c.code;
}

}  // namespace
