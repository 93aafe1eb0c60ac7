/*
 * Builds the error texts used when reading typed values from parsed JSON, in the form "invalid
 * type: <found>, expected <wanted>" and its kin. It also holds readers that return either the
 * value or such an error. describe names the value found. The integer readers check the JSON type
 * before the range, so a wrong kind and an out-of-range number give different messages.
 */
#include "halmo_client/typed_json.hpp"

#include <limits>

namespace halmo_client::typed_json {

namespace json = halmo_proto::json;
using halmo_proto::Err;

std::string describe(const Json& value) {
  switch (value.type()) {
    case json::Type::Null:
      return "null";
    case json::Type::Bool:
      // Booleans, integers and strings are shown with their value; arrays and objects only by
      // kind.
      return *value.as_bool() ? "boolean `true`" : "boolean `false`";
    case json::Type::Int:
      return "integer `" + std::to_string(*value.as_i64()) + "`";
    case json::Type::Uint:
      return "integer `" + std::to_string(*value.as_u64()) + "`";
    case json::Type::BigInt:
    // A BigInt is described through as_f64, the same as a Real.
    case json::Type::Real:
      return "floating point `" + json::real_text(*value.as_f64()) + "`";
    case json::Type::String:
      return "string " + json::quote(*value.as_string());
    case json::Type::Array:
      return "sequence";
    case json::Type::Object:
      return "map";
  }
  // Reached only for a type outside the listed cases.
  return "value";
}

std::string invalid_type(const Json& value, std::string_view expected) {
  // For true against "a string" this gives "invalid type: boolean `true`, expected a string".
  std::string out = "invalid type: " + describe(value) + ", expected ";
  out.append(expected);
  return out;
}

std::string invalid_value(const Json& value, std::string_view expected) {
  std::string out = "invalid value: " + describe(value) + ", expected ";
  out.append(expected);
  return out;
}

std::string invalid_length(std::size_t count, std::string_view expected) {
  std::string out = "invalid length " + std::to_string(count) + ", expected ";
  out.append(expected);
  return out;
}

std::string missing_field(std::string_view key) {
  std::string out = "missing field `";
  out.append(key);
  out.push_back('`');
  return out;
}

std::string duplicate_field(std::string_view key) {
  std::string out = "duplicate field `";
  out.append(key);
  out.push_back('`');
  return out;
}

std::string unknown_variant(std::string_view word, std::initializer_list<std::string_view> words) {
  std::string out = "unknown variant `";
  out.append(word);
  // With word "x" and words {"a", "b"} this gives "unknown variant `x`, expected one of `a`, `b`";
  // an empty list leaves the text ending in "one of ".
  out.append("`, expected one of ");
  bool first = true;
  for (std::string_view w : words) {
    if (!first) out.append(", ");
    first = false;
    out.push_back('`');
    out.append(w);
    out.push_back('`');
  }
  return out;
}

Read<std::string> read_string(const Json& value) {
  if (const std::string* s = value.as_string()) return *s;
  return Err(invalid_type(value, "a string"));
}

Read<bool> read_bool(const Json& value) {
  if (auto b = value.as_bool()) return *b;
  return Err(invalid_type(value, "a boolean"));
}

namespace {

// An unsigned integer no larger than `max`: another type is an invalid type,
// an integer out of range an invalid value.
Read<std::uint64_t> read_unsigned(const Json& value, std::uint64_t max, std::string_view expected) {
  // Only integers qualify, so a Real such as 3.0 is an invalid type rather than an invalid value.
  if (value.type() != json::Type::Int && value.type() != json::Type::Uint) {
    return Err(invalid_type(value, expected));
  }
  const auto v = value.as_u64();
  // An integer that as_u64 can't give, or one above max, is an invalid value; 70000 read as u16
  // yields "invalid value: integer `70000`, expected u16".
  if (!v || *v > max) return Err(invalid_value(value, expected));
  return *v;
}

}  // namespace

Read<std::uint16_t> read_u16(const Json& value) {
  auto v = read_unsigned(value, std::numeric_limits<std::uint16_t>::max(), "u16");
  if (!v) return Err(v.error());
  // The range check inside read_unsigned makes this cast exact.
  return static_cast<std::uint16_t>(v.value());
}

Read<std::uint32_t> read_u32(const Json& value) {
  auto v = read_unsigned(value, std::numeric_limits<std::uint32_t>::max(), "u32");
  if (!v) return Err(v.error());
  return static_cast<std::uint32_t>(v.value());
}

Read<std::uint64_t> read_u64(const Json& value) {
  // With the full range as max, only the type check and as_u64 can fail.
  return read_unsigned(value, std::numeric_limits<std::uint64_t>::max(), "u64");
}

Read<std::vector<std::string>> read_string_list(const Json& value) {
  const json::Array* items = value.as_array();
  if (items == nullptr) return Err(invalid_type(value, "a sequence"));
  std::vector<std::string> out;
  out.reserve(items->size());
  for (const Json& item : *items) {
    auto s = read_string(item);
    // The first element that isn't a string fails the whole list with its own message, which
    // doesn't say which index.
    if (!s) return Err(s.error());
    out.push_back(std::move(s).value());
  }
  return out;
}

}  // namespace halmo_client::typed_json
