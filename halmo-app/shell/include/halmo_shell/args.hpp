// Reading a command's arguments from an invocation. Each argument is looked
// up by its key in the JSON object the page sent; keys nobody reads are
// ignored. A refusal is the complete text that rejects the call:
//
//   invalid args `<key>` for command `<command>`: <reason>
//
// where the reason is "command <command> missing required key <key>", the
// value's fault in the words that describe it ("invalid type: integer `5`,
// expected a string"), or "command <command> expected a value for key <key>
// but the IPC call used a bytes payload".
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "halmo_proto/fields.hpp"
#include "halmo_proto/result.hpp"
#include "halmo_shell/invoke.hpp"

namespace halmo_shell {

// An argument read, or the text that rejects the call.
template <typename T>
using Read = halmo_proto::Result<T, std::string>;

namespace args_detail {

using halmo_proto::fields::Fields;

template <typename T>
inline constexpr bool is_optional = false;
template <typename T>
inline constexpr bool is_optional<std::optional<T>> = true;

// The value reader of an argument of type T: a text, a flag, an unsigned
// integer, a list of texts, or a record with `from_json`.
template <typename T>
auto reader() {
  if constexpr (std::is_same_v<T, std::string>) {
    return Fields::as_text;
  } else if constexpr (std::is_same_v<T, bool>) {
    return Fields::as_flag;
  } else if constexpr (std::unsigned_integral<T>) {
    return Fields::as_unsigned<T>;
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    return Fields::as_described_list(Fields::as_text);
  } else {
    return [](const Json& j) { return T::from_json(j); };
  }
}

// Arguments may repeat a key (the first counts) and describe the value refused.
inline constexpr halmo_proto::fields::Words kWords{.repeated_key = {}, .describe_values = true};

// The arguments' object; a body that is no object has no keys.
const Json& keys_of(const Json& body);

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
  args_detail::Fields f(args_detail::keys_of(*body), args_detail::kWords);
  if constexpr (args_detail::is_optional<T>) {
    T value = f.optional(key, args_detail::reader<typename T::value_type>());
    if (!f.ok()) return Err(invalid_args(call.command, key, *f.error()));
    return value;
  } else {
    auto value = f.if_given(key, args_detail::reader<T>());
    if (!f.ok()) return Err(invalid_args(call.command, key, *f.error()));
    if (!value) return Err(args_detail::missing_key(call.command, key));
    return std::move(*value);
  }
}

}  // namespace halmo_shell
