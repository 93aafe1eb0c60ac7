// A data point's value as devices report it, how it travels in JSON and how
// the user sees it. Metrics are maps ordered by key bytes, which is also the
// order every JSON map of them is written in.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "halmo_proto/json.hpp"
#include "halmo_proto/result.hpp"

namespace halmo_proto::value {

// Bool, Int, Float, Text, in that order.
struct Value {
  std::variant<bool, std::int64_t, double, std::string> v;

  Value() : v(false) {}
  static Value Bool(bool b) { return Value(b); }
  static Value Int(std::int64_t i) { return Value(i); }
  static Value Float(double d) { return Value(d); }
  static Value Text(std::string s) { return Value(std::move(s)); }

  bool is_bool() const { return v.index() == 0; }
  bool is_int() const { return v.index() == 1; }
  bool is_float() const { return v.index() == 2; }
  bool is_text() const { return v.index() == 3; }
  const bool* as_bool() const { return std::get_if<bool>(&v); }
  const std::int64_t* as_int() const { return std::get_if<std::int64_t>(&v); }
  const double* as_float() const { return std::get_if<double>(&v); }
  const std::string* as_text() const { return std::get_if<std::string>(&v); }

  friend bool operator==(const Value&, const Value&) = default;

 private:
  explicit Value(bool b) : v(b) {}
  explicit Value(std::int64_t i) : v(i) {}
  explicit Value(double d) : v(d) {}
  explicit Value(std::string s) : v(std::move(s)) {}
};

// Metrics and command params: key text to value, ordered by key bytes.
using Metrics = std::map<std::string, Value, std::less<>>;

inline constexpr std::string_view kNoVariant = "data did not match any variant of untagged enum Value";

// JSON to value: boolean -> Bool; integer fitting i64 -> Int; larger integer -> Float;
// real -> Float; string -> Text; null, array or object -> nothing.
std::optional<Value> from_json(const json::Json& j);
// The same from text, failing with kNoVariant for null, arrays and objects.
Result<Value, std::string> parse(std::string_view text);

// Bool -> boolean, Int -> integer, finite Float -> real (3.0), non-finite -> null, Text -> string.
json::Json to_json_value(const Value& v);
std::string to_json(const Value& v);

// What the user sees: "Bật"/"Tắt", plain decimal, one decimal with a comma, the text.
std::string display(const Value& v);
// Bool(true), Int(5), Float(2.5), Text("x").
std::string debug(const Value& v);

}  // namespace halmo_proto::value
