// Privacy mode: the page asks for it with a PrivacyReq (the REST body, sent on
// as the device command "privacy"), and the server shows the mode back to the
// page as a PrivacyStatus. The camera reports no privacy state event.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "halmo_proto/device_msg.hpp"

namespace halmo_proto::privacy {

inline constexpr std::string_view kCmdName = "privacy";

struct PrivacyReq {
  bool on = false;

  // {"on":true|false}. Nothing without a boolean "on"; other keys are ignored.
  static std::optional<PrivacyReq> parse(std::string_view json);
  std::string to_json() const;

  // The camera's reading: exactly one param, "on", a Bool. Anything beside it,
  // or another kind of value, refuses the command.
  static std::optional<PrivacyReq> from_cmd(const device_msg::Cmd& cmd);
  // The command "privacy" with `id` unchanged and the single param "on".
  device_msg::Cmd to_cmd(std::string id) const;

  friend bool operator==(const PrivacyReq&, const PrivacyReq&) = default;
};

struct PrivacyStatus {
  bool on = false;

  // {"on":true|false}. Nothing without a boolean "on"; other keys are ignored.
  static std::optional<PrivacyStatus> parse(std::string_view json);
  std::string to_json() const;

  friend bool operator==(const PrivacyStatus&, const PrivacyStatus&) = default;
};

}  // namespace halmo_proto::privacy
