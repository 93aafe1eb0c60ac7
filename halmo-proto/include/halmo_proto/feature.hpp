// What every camera feature and piece of site equipment shares: reading a
// state event field by field (a bad field is only absent), writing a state as
// a map ordered by key, and reading and writing command params. Each feature
// module states only its own words, fields and ranges on top of these.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "halmo_proto/device_msg.hpp"
#include "halmo_proto/json.hpp"
#include "halmo_proto/value.hpp"

namespace halmo_proto::feature {

inline constexpr std::size_t kMaxRefBytes = 64;

// ---- State events ----

// Parses `bytes` as one JSON object whose "t" is the string `tag`; nothing otherwise.
std::optional<json::Json> event_object(std::string_view bytes, std::string_view tag);

// Field readers for from_map: nothing when the key is missing, of the wrong
// kind or out of range; never a failure of the whole state.
std::optional<std::string> ref_field(const json::Json& obj);  // "ref", at most 64 bytes, not cut
// A non-negative integer written without sign, fraction or exponent, within [lo, hi].
std::optional<std::uint64_t> uint_field(const json::Json& obj, std::string_view key, std::uint64_t lo,
                                        std::uint64_t hi);
// A signed integer written without fraction or exponent, within [lo, hi].
std::optional<std::int64_t> int_field(const json::Json& obj, std::string_view key, std::int64_t lo,
                                      std::int64_t hi);
std::optional<bool> flag_field(const json::Json& obj, std::string_view key);
std::optional<std::string> string_field(const json::Json& obj, std::string_view key);

// A word field: `parse` maps an exact word to its enum, or nothing.
template <typename Enum, typename Parse>
std::optional<Enum> word_field(const json::Json& obj, std::string_view key, Parse&& parse) {
  const json::Json* j = obj.find(key);
  if (j == nullptr) return std::nullopt;
  const std::string* s = j->as_string();
  if (s == nullptr) return std::nullopt;
  return parse(std::string_view(*s));
}

// Builds a state event: "t" plus every field added, written compactly with
// keys in ascending byte order.
class StateWriter {
 public:
  explicit StateWriter(std::string_view tag);
  StateWriter& add(std::string_view key, json::Json value);
  template <typename T>
  StateWriter& add_opt(std::string_view key, const std::optional<T>& v) {
    if (v) add(key, json::Json(*v));
    return *this;
  }
  std::string str() const;

 private:
  json::Object members_;
};

// ---- Command params ----
// Words travel as Text, flags as Bool, numbers as Int.

const value::Value* param(const device_msg::Cmd& cmd, std::string_view key);
std::optional<std::string_view> text_param(const device_msg::Cmd& cmd, std::string_view key);
std::optional<bool> bool_param(const device_msg::Cmd& cmd, std::string_view key);
std::optional<std::int64_t> int_param(const device_msg::Cmd& cmd, std::string_view key);

// A number param as a device reads it: an Int as it is; a Float only when it
// is whole and its magnitude is below `float_bound`, converted to that whole
// number (saturating at the signed 64-bit limits); Bool and Text never.
std::optional<std::int64_t> whole_number(const value::Value& v, double float_bound);
// The same for a number that can never be in range below zero: a negative
// one is refused.
std::optional<std::uint64_t> unsigned_number(const value::Value& v, double float_bound);

// True when every param key is one of `allowed`: a device refuses a command
// carrying a param its operation does not know.
bool only_params(const device_msg::Cmd& cmd, std::initializer_list<std::string_view> allowed);

// Builds a Cmd; params come out in key order because Metrics is ordered.
device_msg::Cmd make_cmd(std::string id, std::string name);

}  // namespace halmo_proto::feature
