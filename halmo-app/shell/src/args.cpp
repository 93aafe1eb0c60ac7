#include "halmo_shell/args.hpp"

namespace halmo_shell::args_detail {

std::string invalid_args(std::string_view command, std::string_view key, std::string_view reason) {
  std::string out = "invalid args `";
  out.append(key);
  out.append("` for command `");
  out.append(command);
  out.append("`: ");
  out.append(reason);
  return out;
}

std::string missing_key(std::string_view command, std::string_view key) {
  std::string reason = "command ";
  reason.append(command);
  reason.append(" missing required key ");
  reason.append(key);
  return invalid_args(command, key, reason);
}

std::string bytes_payload(std::string_view command, std::string_view key) {
  std::string reason = "command ";
  reason.append(command);
  reason.append(" expected a value for key ");
  reason.append(key);
  reason.append(" but the IPC call used a bytes payload");
  return invalid_args(command, key, reason);
}

}  // namespace halmo_shell::args_detail
