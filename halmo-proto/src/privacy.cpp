/*
 * Converts the privacy switch between its forms. PrivacyReq travels as the JSON body {"on": bool}
 * and as a device command with a single "on" param. PrivacyStatus converts only to and from JSON.
 * Both use read_on and write_on, so request and status bodies are identical.
 */
#include "halmo_proto/privacy.hpp"

#include <utility>

#include "halmo_proto/feature.hpp"
#include "halmo_proto/fields.hpp"

namespace halmo_proto::privacy {

namespace {

// Both bodies are {"on": bool}. A repeated "on" is ambiguous and refused.
std::optional<bool> read_on(std::string_view text) {
  return fields::read_text<bool>(text, [](fields::Fields& f) { return f.flag("on"); });
}

std::string write_on(bool on) { return on ? R"({"on":true})" : R"({"on":false})"; }

}  // namespace

std::optional<PrivacyReq> PrivacyReq::parse(std::string_view json) {
  auto on = read_on(json);
  if (!on) return std::nullopt;
  return PrivacyReq{*on};
}

std::string PrivacyReq::to_json() const { return write_on(on); }

std::optional<PrivacyReq> PrivacyReq::from_cmd(const device_msg::Cmd& cmd) {
  // Exactly one param is allowed, so a command carrying "on" plus anything else is refused rather
  // than ignored.
  if (cmd.params.size() != 1) return std::nullopt;
  auto on = feature::bool_param(cmd, "on");
  if (!on) return std::nullopt;
  return PrivacyReq{*on};
}

device_msg::Cmd PrivacyReq::to_cmd(std::string id) const {
  device_msg::Cmd cmd = feature::make_cmd(std::move(id), std::string(kCmdName));
  cmd.params.insert_or_assign("on", value::Value::Bool(on));
  return cmd;
}

std::optional<PrivacyStatus> PrivacyStatus::parse(std::string_view json) {
  auto on = read_on(json);
  if (!on) return std::nullopt;
  return PrivacyStatus{*on};
}

std::string PrivacyStatus::to_json() const { return write_on(on); }

}  // namespace halmo_proto::privacy
