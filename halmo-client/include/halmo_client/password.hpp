// The change-password form: its checks before anything is sent, and the
// message for a change the server refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace halmo_client::password {

// One message per field; the form may be sent when all three are absent.
struct FormErrors {
  std::optional<std::string> current;  // the current password
  std::optional<std::string> new_;     // the new password
  std::optional<std::string> again;    // the new password typed again

  bool ok() const { return !current && !new_ && !again; }
  friend bool operator==(const FormErrors&, const FormErrors&) = default;
};

// Each field on its own. The new password must be 10 to 128 characters
// (Unicode characters, not bytes) and differ from the current one; the
// repetition must match it, which is checked only while the new password
// itself has no message. Nothing is trimmed: spaces are part of a password.
FormErrors check_form(std::string_view current, std::string_view new_password, std::string_view again);

// A refusal for the whole form.
struct FormMessage {
  std::string text;
  friend bool operator==(const FormMessage&, const FormMessage&) = default;
};

// A refusal for one field: the new password's when `new_password`, else the
// current password's.
struct FieldMessage {
  bool new_password = false;
  std::string text;
  friend bool operator==(const FieldMessage&, const FieldMessage&) = default;
};

using Failure = std::variant<FormMessage, FieldMessage>;

// The server's answer to a refused change. Status 0 means no answer came,
// so the change may or may not have happened. Where the server's message is
// shown it is made a sentence; a blank one gives a generic sentence.
Failure read_failure(std::uint16_t status, std::string_view code, std::string_view message);

}  // namespace halmo_client::password
