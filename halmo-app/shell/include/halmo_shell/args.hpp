// Reading a command's arguments from an invocation. Each argument is looked
// up by its key in the JSON object the page sent; keys nobody reads are
// ignored. A refusal is the complete text that rejects the call:
//
//   invalid args `<key>` for command `<command>`: <reason>
//
// where the reason is "command <command> missing required key <key>", the
// JSON reader's message for a value of the wrong type or range, or "command
// <command> expected a value for key <key> but the IPC call used a bytes
// payload".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "halmo_client/typed_json.hpp"
#include "halmo_shell/invoke.hpp"

namespace halmo_shell {

using halmo_client::typed_json::Read;

namespace args_detail {

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

// A value of T from JSON: the plain types, or a record with `from_json`.
template <typename T>
Read<T> read_value(const Json& value) {
  namespace tj = halmo_client::typed_json;
  if constexpr (std::is_same_v<T, std::string>) {
    return tj::read_string(value);
  } else if constexpr (std::is_same_v<T, bool>) {
    return tj::read_bool(value);
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    return tj::read_u32(value);
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    return tj::read_u64(value);
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    return tj::read_string_list(value);
  } else {
    return T::from_json(value);
  }
}

std::string invalid_args(std::string_view command, std::string_view key, std::string_view reason);
std::string missing_key(std::string_view command, std::string_view key);
std::string bytes_payload(std::string_view command, std::string_view key);

}  // namespace args_detail

// The argument under `key`. A std::optional<T> is satisfied by an absent key
// or null; any other T requires the key.
template <typename T>
Read<T> arg(const Invocation& call, std::string_view key) {
  using halmo_proto::Err;
  const Json* body = std::get_if<Json>(&call.body);
  if (body == nullptr) return Err(args_detail::bytes_payload(call.command, key));
  const Json* value = body->find(key);
  if constexpr (args_detail::IsOptional<T>::value) {
    using Inner = typename T::value_type;
    if (value == nullptr || value->is_null()) return T();
    auto inner = args_detail::read_value<Inner>(*value);
    if (!inner) return Err(args_detail::invalid_args(call.command, key, inner.error()));
    return T(std::move(inner).value());
  } else {
    if (value == nullptr) return Err(args_detail::missing_key(call.command, key));
    auto read = args_detail::read_value<T>(*value);
    if (!read) return Err(args_detail::invalid_args(call.command, key, read.error()));
    return read;
  }
}

}  // namespace halmo_shell
