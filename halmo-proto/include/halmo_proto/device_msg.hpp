// The three general bodies devices exchange through the broker: telemetry,
// commands and acknowledgements. Every device operation becomes a Cmd, so
// its wire form binds every feature.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "halmo_proto/error.hpp"
#include "halmo_proto/json.hpp"
#include "halmo_proto/result.hpp"
#include "halmo_proto/value.hpp"

namespace halmo_proto::device_msg {

using value::Metrics;
using value::Value;

struct Telemetry {
  std::optional<double> ts;
  Metrics metrics;
  friend bool operator==(const Telemetry&, const Telemetry&) = default;
};

struct Cmd {
  std::string id;
  std::string name;
  Metrics params;
  friend bool operator==(const Cmd&, const Cmd&) = default;
};

struct CmdAck {
  std::string id;
  bool ok = true;
  std::optional<std::string> message;
  friend bool operator==(const CmdAck&, const CmdAck&) = default;
};

// ---- Writers: compact JSON, keys in byte order; they cannot fail ----

// {"metrics":{...},"ts":<real>}; "ts" only when present and finite.
std::string to_json(const Telemetry& t);
// {"id":...,"name":...,"params":{...}}.
std::string to_json(const Cmd& c);
// {"id":...,"message":... (when present),"ok":...}.
std::string to_json(const CmdAck& a);

// ---- Readers ----
// Each stops at its first failure with a BadBody whose detail names it; keys
// they do not know are ignored.
//
// Telemetry: never fails once the bytes are a JSON object. Takes "metrics"
// when it is an object, else the single-reading shape {"metric", "value"}.
// Cmd: "params" when it is an object (else empty), then "id" and "name" as strings.
// CmdAck: "ok" absent or null reads as true, then "id" as a string; a
// "message" that is not a string is ignored.
template <typename Record>
Result<Record, error::ProtoError> from_json(std::string_view bytes);
template <>
Result<Telemetry, error::ProtoError> from_json<Telemetry>(std::string_view bytes);
template <>
Result<Cmd, error::ProtoError> from_json<Cmd>(std::string_view bytes);
template <>
Result<CmdAck, error::ProtoError> from_json<CmdAck>(std::string_view bytes);

// A status body: "online" is present (true), "offline" absent (false), after
// trimming white space and folding ASCII case; anything else, or bytes that
// are not UTF-8, is nothing.
std::optional<bool> parse_status(std::string_view bytes);

// Debug form for logs: Cmd { id: "..", name: "..", params: {"k": Text("v")} }.
// Secrets never show: a "psk" param, and the push address of a "relay"
// command (it carries the server's push token), print as "<ẩn>".
std::string debug(const Cmd& c);

// ---- Pieces shared by the readers and writers ----

// The bytes as a JSON object, or the detail text: the JSON reader's own
// message, or "không phải đối tượng JSON".
Result<json::Json, std::string> parse_object(std::string_view bytes);
// The string under `key`, or the detail "thiếu hoặc sai trường `<key>`".
Result<std::string, std::string> text_field(const json::Json& obj, std::string_view key);
// A JSON object's entries as metrics; null, array and object entries are left
// out, an integer beyond signed 64-bit becomes a Float. Not an object: empty.
Metrics values_from(const json::Json& obj);
// Metrics as a JSON object in key order; a non-finite Float becomes null.
json::Json values_to(const Metrics& metrics);
json::Json from_value(const Value& v);

}  // namespace halmo_proto::device_msg
