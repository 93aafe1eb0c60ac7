/*
 * Builds the shared refusal texts for reading arguments. keys_of lets a body that is not an
 * object, such as an array or null, act as an object with no keys, so every key lookup on it
 * simply misses.
 */
#include "halmo_shell/args.hpp"

namespace halmo_shell::args_detail {

const Json& keys_of(const Json& body) {
  static const Json kNoKeys = Json::object();
  return body.is_object() ? body : kNoKeys;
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
