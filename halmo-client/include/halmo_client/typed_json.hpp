// Typed reading of JSON values with the reader's own messages. The records
// that cross the native command boundary must say why they refused a value,
// because the refusal text reaches the page ("missing field `method`",
// "invalid length 5, expected struct FetchReq with 6 elements"). Record
// readers and the shell's argument reader share these readers and texts.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halmo_proto/json.hpp"
#include "halmo_proto/result.hpp"

namespace halmo_client::typed_json {

using halmo_proto::json::Json;

// A value read, or the reader's message.
template <typename T>
using Read = halmo_proto::Result<T, std::string>;

// ---- Messages ----

// What a value is, as the messages name it: `string "a"`, "integer `5`",
// "floating point `1.5`", "boolean `true`", "null", "sequence", "map".
std::string describe(const Json& value);
// "invalid type: <describe>, expected <expected>"
std::string invalid_type(const Json& value, std::string_view expected);
// "invalid value: <describe>, expected <expected>"
std::string invalid_value(const Json& value, std::string_view expected);
// "invalid length <count>, expected <expected>"
std::string invalid_length(std::size_t count, std::string_view expected);
// "missing field `<key>`"
std::string missing_field(std::string_view key);
// "duplicate field `<key>`"
std::string duplicate_field(std::string_view key);
// "unknown variant `<word>`, expected one of `a`, `b`"
std::string unknown_variant(std::string_view word, std::initializer_list<std::string_view> words);

// ---- Readers of plain values ----

Read<std::string> read_string(const Json& value);
Read<bool> read_bool(const Json& value);
Read<std::uint16_t> read_u16(const Json& value);
Read<std::uint32_t> read_u32(const Json& value);
Read<std::uint64_t> read_u64(const Json& value);
Read<std::vector<std::string>> read_string_list(const Json& value);

// Null gives no value; anything else must satisfy `read`.
template <typename T, typename Reader>
Read<std::optional<T>> read_optional(const Json& value, Reader&& read) {
  if (value.is_null()) return std::optional<T>();
  auto v = read(value);
  if (!v) return halmo_proto::Err(v.error());
  return std::optional<T>(std::move(v).value());
}

}  // namespace halmo_client::typed_json
