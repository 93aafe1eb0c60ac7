/*
 * Encodes and decodes device messages (telemetry, commands and command acks) as JSON objects, and
 * parses online or offline status text. The readers share parse_object and text_field, whose error
 * texts from_json wraps into a bad-body ProtoError. Params and metrics pass through values_from
 * and values_to, which convert each member with the value module. debug renders a command as text
 * with secret params hidden.
 */
#include "halmo_proto/device_msg.hpp"

#include <cmath>
#include <utility>

#include "halmo_proto/text.hpp"

namespace halmo_proto::device_msg {

namespace {

constexpr std::string_view kNotObject = "không phải đối tượng JSON";
constexpr std::string_view kOkNotBool = "trường `ok` phải là bool";
constexpr std::string_view kHidden = "<ẩn>";

// Params whose values are secrets in every command, and per command name.
bool is_secret_param(std::string_view cmd_name, std::string_view key) {
  if (key == "psk") return true;
  return cmd_name == "relay" && key == "url";
}

error::ProtoError bad_body(std::string detail) { return error::ProtoError::bad_body(std::move(detail)); }

}  // namespace

// ---- Shared pieces ----

Result<json::Json, std::string> parse_object(std::string_view bytes) {
  // Fails with the parser's own message on bad JSON, and with kNotObject when the text is valid
  // JSON but not an object, e.g. "[1]".
  auto parsed = json::parse_with_error(bytes);
  if (!parsed) return Err{parsed.error()};
  if (!parsed->is_object()) return Err{std::string(kNotObject)};
  return std::move(parsed).value();
}

// A missing key and a value that is not a text give the same error, which names the key in
// backquotes.
Result<std::string, std::string> text_field(const json::Json& obj, std::string_view key) {
  const json::Json* j = obj.find(key);
  if (j != nullptr) {
    if (const std::string* s = j->as_string()) return *s;
  }
  std::string detail = "thiếu hoặc sai trường `";
  detail += key;
  detail += '`';
  return Err{std::move(detail)};
}

// A member whose value value::from_json cannot convert is left out, without failing the whole
// object.
Metrics values_from(const json::Json& obj) {
  Metrics out;
  const json::Object* members = obj.as_object();
  if (members == nullptr) return out;
  // Walking backwards lets the first occurrence of a repeated key decide,
  // the same member that a field lookup would see.
  for (auto it = members->rbegin(); it != members->rend(); ++it) {
    if (auto v = value::from_json(it->second)) {
      out.insert_or_assign(it->first, std::move(*v));
    } else {
      // Erasing keeps the first occurrence in charge: if a later duplicate converted and was
      // inserted, an earlier unconvertible one still removes the key.
      out.erase(it->first);
    }
  }
  return out;
}

json::Json from_value(const Value& v) { return value::to_json_value(v); }

json::Json values_to(const Metrics& metrics) {
  json::Object members;
  members.reserve(metrics.size());
  for (const auto& [key, v] : metrics) members.emplace_back(key, from_value(v));
  return json::Json(std::move(members));
}

// ---- Writers ----

std::string to_json(const Telemetry& t) {
  // ts is written only when set and finite, because JSON has no form for NaN or infinity.
  json::Object members;
  members.emplace_back("metrics", values_to(t.metrics));
  if (t.ts && std::isfinite(*t.ts)) members.emplace_back("ts", json::Json(*t.ts));
  return json::write(json::Json(std::move(members)));
}

std::string to_json(const Cmd& c) {
  json::Object members;
  members.emplace_back("id", json::Json(c.id));
  members.emplace_back("name", json::Json(c.name));
  members.emplace_back("params", values_to(c.params));
  return json::write(json::Json(std::move(members)));
}

std::string to_json(const CmdAck& a) {
  json::Object members;
  members.emplace_back("id", json::Json(a.id));
  if (a.message) members.emplace_back("message", json::Json(*a.message));
  // message appears only when set; ok is always written.
  members.emplace_back("ok", json::Json(a.ok));
  return json::write(json::Json(std::move(members)));
}

// ---- Readers ----

template <>
Result<Telemetry, error::ProtoError> from_json<Telemetry>(std::string_view bytes) {
  // ts keeps whatever as_f64 gives. A metrics object wins; otherwise the single-reading shape is
  // tried, and a body with neither still reads as telemetry with no metrics.
  auto obj = parse_object(bytes);
  if (!obj) return Err{bad_body(obj.error())};
  Telemetry t;
  if (const json::Json* ts = obj->find("ts")) t.ts = ts->as_f64();
  if (const json::Json* metrics = obj->find("metrics"); metrics != nullptr && metrics->is_object()) {
    t.metrics = values_from(*metrics);
    return t;
  }
  // The single-reading shape: {"metric": key, "value": value}.
  const json::Json* metric = obj->find("metric");
  const json::Json* value = obj->find("value");
  if (metric != nullptr && metric->is_string() && value != nullptr) {
    // A value that cannot be converted leaves metrics empty rather than failing the read.
    if (auto v = value::from_json(*value)) t.metrics.emplace(*metric->as_string(), std::move(*v));
  }
  return t;
}

template <>
Result<Cmd, error::ProtoError> from_json<Cmd>(std::string_view bytes) {
  // params is optional and never fails the read; id is checked before name, so a body missing both
  // reports id.
  auto obj = parse_object(bytes);
  if (!obj) return Err{bad_body(obj.error())};
  Cmd c;
  if (const json::Json* params = obj->find("params")) c.params = values_from(*params);
  auto id = text_field(*obj, "id");
  if (!id) return Err{bad_body(id.error())};
  auto name = text_field(*obj, "name");
  if (!name) return Err{bad_body(name.error())};
  c.id = std::move(id).value();
  c.name = std::move(name).value();
  return c;
}

template <>
Result<CmdAck, error::ProtoError> from_json<CmdAck>(std::string_view bytes) {
  // ok may be absent or null, which leaves a.ok at its default, but any other non-bool value
  // fails; message is kept only when it is a text.
  auto obj = parse_object(bytes);
  if (!obj) return Err{bad_body(obj.error())};
  CmdAck a;
  if (const json::Json* ok = obj->find("ok"); ok != nullptr && !ok->is_null()) {
    auto flag = ok->as_bool();
    if (!flag) return Err{bad_body(std::string(kOkNotBool))};
    a.ok = *flag;
  }
  auto id = text_field(*obj, "id");
  if (!id) return Err{bad_body(id.error())};
  a.id = std::move(id).value();
  if (const json::Json* message = obj->find("message")) {
    if (const std::string* s = message->as_string()) a.message = *s;
  }
  return a;
}

// Ignores case and surrounding whitespace, so " Online\n" gives true; invalid UTF-8 or any other
// word gives nullopt.
std::optional<bool> parse_status(std::string_view bytes) {
  if (!text::valid_utf8(bytes)) return std::nullopt;
  const std::string word = text::ascii_lower(text::trim(bytes));
  if (word == "online") return true;
  if (word == "offline") return false;
  return std::nullopt;
}

// id, name and keys are quoted as JSON strings; the values of secret params are replaced by
// kHidden, and the rest go through value::debug.
std::string debug(const Cmd& c) {
  std::string out = "Cmd { id: ";
  json::quote_to(out, c.id);
  out += ", name: ";
  json::quote_to(out, c.name);
  out += ", params: {";
  bool first = true;
  for (const auto& [key, v] : c.params) {
    if (!first) out += ", ";
    first = false;
    json::quote_to(out, key);
    out += ": ";
    out += is_secret_param(c.name, key) ? std::string(kHidden) : value::debug(v);
  }
  out += "} }";
  return out;
}

}  // namespace halmo_proto::device_msg
