/*
 * Converts a Value, a variant of bool, 64-bit integer, double and string, to and from JSON, and
 * renders it as JSON text, display text and a debug form. from_json picks the alternative from the
 * JSON type. parse runs from_json on parsed text and reports kNoVariant for JSON that no
 * alternative can hold.
 */
#include "halmo_proto/value.hpp"

#include <cmath>

#include "halmo_proto/number.hpp"
#include "halmo_proto/overload.hpp"

namespace halmo_proto::value {
namespace {

constexpr std::string_view kOn = "Bật";
constexpr std::string_view kOff = "Tắt";

// NaN and the infinities are spelled out here instead of going through json::real_text.
std::string debug_real(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  return json::real_text(d);
}

}  // namespace

std::optional<Value> from_json(const json::Json& j) {
  switch (j.type()) {
    case json::Type::Bool: return Value::Bool(*j.as_bool());
    case json::Type::Int: return Value::Int(*j.as_i64());
    // Unsigned, big and real numbers all become Float through as_f64; only Int keeps an integer
    // form.
    case json::Type::Uint:
    case json::Type::BigInt:
    case json::Type::Real: return Value::Float(*j.as_f64());
    case json::Type::String: return Value::Text(*j.as_string());
    // Null, arrays and objects have no Value form and give nothing.
    case json::Type::Null:
    case json::Type::Array:
    case json::Type::Object: break;
  }
  return std::nullopt;
}

Result<Value, std::string> parse(std::string_view text) {
  Result<json::Json, std::string> j = json::parse_with_error(text);
  if (!j) return Err{j.error()};
  std::optional<Value> v = from_json(*j);
  if (!v) return Err{std::string(kNoVariant)};
  return std::move(*v);
}

json::Json to_json_value(const Value& v) {
  return std::visit([](const auto& x) { return json::Json(x); }, v.v);
}

std::string to_json(const Value& v) {
  return std::visit(Overload{
                        [](bool b) { return std::string(b ? "true" : "false"); },
                        [](std::int64_t i) { return std::to_string(i); },
                        [](double d) { return json::real_text(d); },
                        [](const std::string& s) { return json::quote(s); },
                    },
                    v.v);
}

std::string display(const Value& v) {
  // Bools show as kOn and kOff, floats with one decimal through number::comma_decimal, and text as
  // it is.
  return std::visit(Overload{
                        [](bool b) { return std::string(b ? kOn : kOff); },
                        [](std::int64_t i) { return std::to_string(i); },
                        // A value's own text keeps the ASCII "-", even before a zero.
                        [](double d) { return number::comma_decimal(d, {.decimals = 1}); },
                        [](const std::string& s) { return s; },
                    },
                    v.v);
}

std::string debug(const Value& v) {
  // Each form names its alternative, as in Int(5) or Text("a") with the text quoted.
  return std::visit(Overload{
                        [](bool b) { return std::string(b ? "Bool(true)" : "Bool(false)"); },
                        [](std::int64_t i) { return "Int(" + std::to_string(i) + ")"; },
                        [](double d) { return "Float(" + debug_real(d) + ")"; },
                        [](const std::string& s) { return "Text(" + json::quote(s) + ")"; },
                    },
                    v.v);
}

}  // namespace halmo_proto::value
