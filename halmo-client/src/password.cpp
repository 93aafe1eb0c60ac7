/*
 * Validates a change-password form and turns a failed server reply into text to show. check_form
 * fills each field's message on its own, uses new_password_message for the new field, and checks
 * the repeated entry against it only when the new password passed. read_failure maps an HTTP
 * status and error code to a message for one field or for the whole form. When nothing more
 * specific applies, it falls back to the server's own text through server_sentence.
 */
#include "halmo_client/password.hpp"

#include <cstddef>
#include <string>

#include "halmo_client/fmt.hpp"
#include "halmo_proto/text.hpp"

namespace halmo_client::password {
namespace {

// The bounds count characters from char_count, not bytes, so a multi-byte character counts once.
// The too-short and too-long messages state these same numbers, so they must change together.
constexpr std::size_t kMinChars = 10;
constexpr std::size_t kMaxChars = 128;

constexpr std::string_view kNoCurrent = "Nhập mật khẩu hiện tại.";
constexpr std::string_view kNoNew = "Nhập mật khẩu mới.";
constexpr std::string_view kTooShort = "Mật khẩu mới cần ít nhất 10 ký tự.";
constexpr std::string_view kTooLong = "Mật khẩu mới dài tối đa 128 ký tự.";
constexpr std::string_view kSame = "Mật khẩu mới phải khác mật khẩu hiện tại.";
constexpr std::string_view kNoAgain = "Nhập lại mật khẩu mới.";
constexpr std::string_view kMismatch = "Hai lần nhập không khớp.";
// Used for status 0, which read_failure treats as no reply arriving, so the change may or may not
// have taken effect.
constexpr std::string_view kUnknownOutcome =
    "Chưa biết mật khẩu đã đổi hay chưa. Thử đăng nhập lại bằng mật khẩu mới trước.";
constexpr std::string_view kWrongCurrent = "Mật khẩu hiện tại không đúng.";
constexpr std::string_view kUnsupported = "Máy chủ chưa hỗ trợ đổi mật khẩu.";
constexpr std::string_view kGeneric = "Không làm được, thử lại sau.";

// The server's message as a sentence. A refusal must never read as an empty
// message, which the form would show as no message at all.
std::string server_sentence(std::string_view message) {
  std::string text = fmt::sentence(message);
  return text.empty() ? std::string(kGeneric) : text;
}

// The checks run in order and the first failure wins: empty, then too short, then too long, then
// equal to the current password. For example, a 5-character new password equal to the current one
// reports too short, not same.
std::optional<std::string> new_password_message(std::string_view current, std::string_view new_password) {
  if (new_password.empty()) return std::string(kNoNew);
  const std::size_t chars = halmo_proto::text::char_count(new_password);
  if (chars < kMinChars) return std::string(kTooShort);
  if (chars > kMaxChars) return std::string(kTooLong);
  // The comparison is byte for byte, so the same password with extra spaces counts as different.
  if (new_password == current) return std::string(kSame);
  return std::nullopt;
}

}  // namespace

FormErrors check_form(std::string_view current, std::string_view new_password, std::string_view again) {
  FormErrors errors;
  if (current.empty()) errors.current = std::string(kNoCurrent);
  errors.new_ = new_password_message(current, new_password);
  if (again.empty()) {
    errors.again = std::string(kNoAgain);
  } else if (!errors.new_ && again != new_password) {
    errors.again = std::string(kMismatch);
  }
  return errors;
}

Failure read_failure(std::uint16_t status, std::string_view code, std::string_view message) {
  if (status == 0) return FormMessage{std::string(kUnknownOutcome)};
  // The flag is true for the two refusals about the new password and false for the wrong current
  // password. A weak-password refusal keeps the server's wording because only the server states
  // its rule.
  if (status == 400 && code == "weak_password") return FieldMessage{true, server_sentence(message)};
  if (status == 400 && code == "same_password") return FieldMessage{true, std::string(kSame)};
  if (status == 401 && code == "wrong_password") return FieldMessage{false, std::string(kWrongCurrent)};
  // Both 404 and 405 are read as the server lacking this endpoint, whatever code or message came
  // with them.
  if (status == 404 || status == 405) return FormMessage{std::string(kUnsupported)};
  return FormMessage{server_sentence(message)};
}

}  // namespace halmo_client::password
