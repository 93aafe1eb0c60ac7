// The project's JSON layer. nlohmann-json does the lexing; this layer keeps
// what the wire readers need and nlohmann's own tree loses: object members in
// input order with duplicates intact (strict readers refuse them), integers
// and reals told apart by how they were written (5 is not 5.0), and a nesting
// limit so hostile input cannot exhaust the stack. The writer is our own and
// compact, with the exact number and escape forms the peers expect.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "halmo_proto/result.hpp"

namespace halmo_proto::json {

// Deeper input is refused as a whole rather than risking the stack.
inline constexpr std::size_t kMaxDepth = 128;

enum class Type : std::uint8_t {
  Null,
  Bool,
  Int,     // an integer that fits signed 64-bit
  Uint,    // an integer above the signed 64-bit range that fits unsigned 64-bit
  BigInt,  // an integer beyond unsigned 64-bit; only its nearest real is kept
  Real,    // written with a fraction or an exponent (5.0, 5e0)
  String,
  Array,
  Object,
};

class Json;
using Member = std::pair<std::string, Json>;
using Array = std::vector<Json>;
using Object = std::vector<Member>;  // input order, duplicates kept

class Json {
 public:
  Json() = default;  // null
  Json(std::nullptr_t) {}
  Json(bool b) : type_(Type::Bool), data_(b) {}
  template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
  Json(T v) {
    if constexpr (std::is_signed_v<T>) {
      type_ = Type::Int;
      data_ = static_cast<std::int64_t>(v);
    } else if (static_cast<std::uint64_t>(v) <= static_cast<std::uint64_t>(INT64_MAX)) {
      type_ = Type::Int;
      data_ = static_cast<std::int64_t>(v);
    } else {
      type_ = Type::Uint;
      data_ = static_cast<std::uint64_t>(v);
    }
  }
  // A real is always written as a real (3.0, never 3); a non-finite one as null.
  Json(double d) : type_(Type::Real), data_(d) {}
  Json(float f) : Json(static_cast<double>(f)) {}
  Json(std::string s) : type_(Type::String), data_(std::move(s)) {}
  Json(std::string_view s) : Json(std::string(s)) {}
  Json(const char* s) : Json(std::string(s)) {}
  Json(Array a) : type_(Type::Array), data_(std::move(a)) {}
  Json(Object o) : type_(Type::Object), data_(std::move(o)) {}

  static Json array(std::initializer_list<Json> items = {}) { return Json(Array(items)); }
  static Json object(std::initializer_list<Member> members = {}) { return Json(Object(members)); }
  // An integer literal beyond unsigned 64-bit: only its nearest real is kept.
  static Json big_integer(double nearest);

  Type type() const { return type_; }
  bool is_null() const { return type_ == Type::Null; }
  bool is_bool() const { return type_ == Type::Bool; }
  bool is_string() const { return type_ == Type::String; }
  bool is_array() const { return type_ == Type::Array; }
  bool is_object() const { return type_ == Type::Object; }
  bool is_number() const;
  // Written without fraction or exponent (any size, any sign).
  bool is_integer() const { return type_ == Type::Int || type_ == Type::Uint || type_ == Type::BigInt; }
  bool is_real() const { return type_ == Type::Real; }

  std::optional<bool> as_bool() const;
  // Integers only (never a real such as 5.0), and only when they fit.
  std::optional<std::int64_t> as_i64() const;
  std::optional<std::uint64_t> as_u64() const;
  // Any number, integer or real, as its nearest double.
  std::optional<double> as_f64() const;
  // Null when this is not of that type.
  const std::string* as_string() const { return std::get_if<std::string>(&data_); }
  const Array* as_array() const { return std::get_if<Array>(&data_); }
  const Object* as_object() const { return std::get_if<Object>(&data_); }

  // Object member lookup: the first member named `key`, or null. Not an object: null.
  const Json* find(std::string_view key) const;
  // True when an object has two members with the same name (at this level only).
  bool has_duplicate_keys() const;

  // Building. `push` on a non-array and `add` on a non-object are invariant breaches.
  Json& push(Json item);
  Json& add(std::string key, Json value);
  Array& mutable_array();
  Object& mutable_object();

  friend bool operator==(const Json& a, const Json& b);

 private:
  Type type_ = Type::Null;
  std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string, Array, Object> data_;
};

// Reads exactly one JSON value, followed by nothing but blanks. Nothing on any
// syntax error, invalid UTF-8, a number out of the real range, or nesting
// deeper than `max_depth`.
std::optional<Json> parse(std::string_view text, std::size_t max_depth = kMaxDepth);
// The same, with the reader's own message when it refuses the text.
Result<Json, std::string> parse_with_error(std::string_view text, std::size_t max_depth = kMaxDepth);

// Compact text: members in the order held, raw UTF-8, escapes for '"', '\\'
// and control characters only ("\n", "\t", ..., else "\u00xx").
std::string write(const Json& value);
void write_to(std::string& out, const Json& value);

// A JSON string literal for `text` (quoted and escaped). `text` must be UTF-8.
std::string quote(std::string_view text);
void quote_to(std::string& out, std::string_view text);

// Shortest text that reads back as the same double, always with a fraction or
// an exponent: 3.0, 0.1, 1e16, 1.5e-7, 123456.0. Non-finite: "null".
std::string real_text(double value);

// Members of an object sorted by key bytes, for records written as maps.
Object sorted(Object members);
// The same at every level: the members of every object sorted, arrays in their order.
Json sorted_deep(Json value);

}  // namespace halmo_proto::json
