#include "halmo_client/native.hpp"

#include <algorithm>
#include <array>

namespace halmo_client::native {

namespace json = halmo_proto::json;
namespace tj = halmo_client::typed_json;
using halmo_proto::Err;

namespace {

using Fault = std::optional<std::string>;

// Stores what `read` yields in `out`, or returns the reader's message.
template <typename T, typename Reader>
Fault assign(T& out, const Json& value, Reader&& read) {
  auto v = read(value);
  if (!v) return v.error();
  out = std::move(v).value();
  return std::nullopt;
}

Fault assign_text(std::string& out, const Json& value) { return assign(out, value, tj::read_string); }

Fault assign_optional_text(std::optional<std::string>& out, const Json& value) {
  return assign(out, value, [](const Json& j) { return tj::read_optional<std::string>(j, tj::read_string); });
}

// The members of one record object: each known key read once, in input order,
// the first fault deciding; afterwards the first missing required key, in
// declaration order. Unknown keys are skipped.
template <std::size_t N, typename OnValue>
Fault read_members(const json::Object& members, const std::array<std::string_view, N>& keys,
                   const std::array<bool, N>& required, OnValue&& on_value) {
  std::array<bool, N> seen{};
  for (const auto& [key, value] : members) {
    const auto it = std::find(keys.begin(), keys.end(), key);
    if (it == keys.end()) continue;
    const auto index = static_cast<std::size_t>(it - keys.begin());
    if (seen[index]) return tj::duplicate_field(keys[index]);
    seen[index] = true;
    if (Fault fault = on_value(index, value)) return fault;
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (required[i] && !seen[i]) return tj::missing_field(keys[i]);
  }
  return std::nullopt;
}

template <typename Record>
std::optional<Record> parse_text(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return std::nullopt;
  auto record = Record::from_json(*value);
  if (!record) return std::nullopt;
  return std::move(record).value();
}

Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(); }

constexpr std::string_view kFetchReq = "struct FetchReq";
constexpr std::array<std::string_view, 4> kFetchWords = {"rejected", "timeout", "network", "too_large"};
constexpr std::array<std::string_view, 6> kLanWords = {"no_socket",   "no_answer", "not_started",
                                                       "crypto",      "bad_input", "not_joined"};

}  // namespace

// ---- FetchReq ----

namespace {

Fault read_fetch_field(FetchReq& req, std::size_t index, const Json& value) {
  switch (index) {
    case 0:
      return assign_text(req.method, value);
    case 1:
      return assign_text(req.base, value);
    case 2:
      return assign_text(req.path, value);
    case 3:
      return assign_optional_text(req.token, value);
    case 4:
      return assign_optional_text(req.body, value);
    default:
      return assign(req.timeout_ms, value,
                    [](const Json& j) { return tj::read_optional<std::uint32_t>(j, tj::read_u32); });
  }
}

constexpr std::array<std::string_view, 6> kFetchKeys = {"method", "base", "path", "token", "body", "timeout_ms"};
constexpr std::array<bool, 6> kFetchRequired = {true, true, true, false, false, false};

}  // namespace

Read<FetchReq> FetchReq::from_json(const Json& value) {
  FetchReq req;
  if (const json::Object* members = value.as_object()) {
    Fault fault = read_members(*members, kFetchKeys, kFetchRequired, [&req](std::size_t index, const Json& v) {
      return read_fetch_field(req, index, v);
    });
    if (fault) return Err(std::move(*fault));
    return req;
  }
  if (const json::Array* items = value.as_array()) {
    // Element by element, as far as the array goes; then its length.
    const std::size_t count = std::min(items->size(), kFetchKeys.size());
    for (std::size_t i = 0; i < count; ++i) {
      if (Fault fault = read_fetch_field(req, i, (*items)[i])) return Err(std::move(*fault));
    }
    if (items->size() < kFetchKeys.size()) return Err(tj::invalid_length(items->size(), "struct FetchReq with 6 elements"));
    if (items->size() > kFetchKeys.size()) return Err(tj::invalid_length(items->size(), "fewer elements in array"));
    return req;
  }
  return Err(tj::invalid_type(value, kFetchReq));
}

std::optional<FetchReq> FetchReq::parse(std::string_view text) { return parse_text<FetchReq>(text); }

Json FetchReq::to_json_value() const {
  Json out = Json::object({{"method", method}, {"base", base}, {"path", path},
                           {"token", optional_text(token)}, {"body", optional_text(body)}});
  if (timeout_ms) out.add("timeout_ms", *timeout_ms);
  return out;
}

std::string FetchReq::to_json() const { return json::write(to_json_value()); }

// ---- FetchReply ----

Read<FetchReply> FetchReply::from_json(const Json& value) {
  const json::Object* members = value.as_object();
  if (members == nullptr) return Err(tj::invalid_type(value, "struct FetchReply"));
  static constexpr std::array<std::string_view, 4> kKeys = {"status", "content_type", "retry_after", "body"};
  static constexpr std::array<bool, 4> kRequired = {true, false, false, true};
  FetchReply reply;
  Fault fault = read_members(*members, kKeys, kRequired, [&reply](std::size_t index, const Json& v) -> Fault {
    switch (index) {
      case 0:
        return assign(reply.status, v, tj::read_u16);
      case 1:
        return assign_optional_text(reply.content_type, v);
      case 2:
        return assign_optional_text(reply.retry_after, v);
      default:
        return assign_text(reply.body, v);
    }
  });
  if (fault) return Err(std::move(*fault));
  return reply;
}

std::optional<FetchReply> FetchReply::parse(std::string_view text) { return parse_text<FetchReply>(text); }

Json FetchReply::to_json_value() const {
  return Json::object({{"status", status},
                       {"content_type", optional_text(content_type)},
                       {"retry_after", optional_text(retry_after)},
                       {"body", body}});
}

namespace {

// The reply's JSON up to where the body's text begins.
std::string reply_head(const FetchReply& reply) {
  const auto optional = [](std::string& out, const std::optional<std::string>& text) {
    if (text) {
      json::quote_to(out, *text);
    } else {
      out += "null";
    }
  };
  std::string head = "{\"status\":";
  head += std::to_string(reply.status);
  head += ",\"content_type\":";
  optional(head, reply.content_type);
  head += ",\"retry_after\":";
  optional(head, reply.retry_after);
  head += ",\"body\":";
  return head;
}

}  // namespace

std::string FetchReply::to_json() const& {
  // One buffer, with room for the head and some escapes.
  std::string text;
  text.reserve(body.size() + body.size() / 8 + 256);
  text.assign(body);
  return json::quote_within(std::move(text), reply_head(*this), "}");
}

std::string FetchReply::to_json() && {
  const std::string head = reply_head(*this);
  return json::quote_within(std::move(body), head, "}");
}

// ---- FetchError ----

std::string_view FetchError::word() const { return kFetchWords[code]; }

namespace {

Read<FetchError> fetch_error_word(std::string_view word) {
  for (std::size_t i = 0; i < kFetchWords.size(); ++i) {
    if (kFetchWords[i] == word) return FetchError(static_cast<FetchError::Code>(i));
  }
  return Err(tj::unknown_variant(word, {kFetchWords[0], kFetchWords[1], kFetchWords[2], kFetchWords[3]}));
}

}  // namespace

Read<FetchError> FetchError::from_json(const Json& value) {
  if (const std::string* word = value.as_string()) return fetch_error_word(*word);
  if (const json::Object* members = value.as_object()) {
    if (members->size() != 1) return Err(tj::invalid_value(value, "map with a single key"));
    const auto& [word, unit] = members->front();
    auto error = fetch_error_word(word);
    if (error && !unit.is_null()) return Err(tj::invalid_type(unit, "unit variant"));
    return error;
  }
  return Err(tj::invalid_type(value, "enum FetchError"));
}

std::optional<FetchError> FetchError::parse(std::string_view text) { return parse_text<FetchError>(text); }

FetchError FetchError::from_rejection(std::string_view text) {
  const auto value = json::parse(text);
  if (value && value->is_string()) {
    if (auto error = fetch_error_word(*value->as_string())) return error.value();
  }
  return Network;
}

Json FetchError::to_json_value() const { return Json(word()); }

std::string FetchError::to_json() const { return json::quote(word()); }

// ---- FoundCamera ----

Read<FoundCamera> FoundCamera::from_json(const Json& value) {
  const json::Object* members = value.as_object();
  if (members == nullptr) return Err(tj::invalid_type(value, "struct FoundCamera"));
  static constexpr std::array<std::string_view, 7> kKeys = {"ip", "project", "uid", "model", "name", "fw", "web"};
  static constexpr std::array<bool, 7> kRequired = {true, true, true, true, true, true, false};
  FoundCamera camera;
  std::array<std::string*, 6> texts = {&camera.ip,    &camera.project, &camera.uid,
                                       &camera.model, &camera.name,    &camera.fw};
  Fault fault = read_members(*members, kKeys, kRequired, [&](std::size_t index, const Json& v) -> Fault {
    if (index < texts.size()) return assign_text(*texts[index], v);
    return assign_optional_text(camera.web, v);
  });
  if (fault) return Err(std::move(*fault));
  return camera;
}

std::optional<FoundCamera> FoundCamera::parse(std::string_view text) { return parse_text<FoundCamera>(text); }

Json FoundCamera::to_json_value() const {
  Json out = Json::object(
      {{"ip", ip}, {"project", project}, {"uid", uid}, {"model", model}, {"name", name}, {"fw", fw}});
  if (web) out.add("web", *web);
  return out;
}

std::string FoundCamera::to_json() const { return json::write(to_json_value()); }

// ---- SetupInfo ----

Read<SetupInfo> SetupInfo::from_json(const Json& value) {
  const json::Object* members = value.as_object();
  if (members == nullptr) return Err(tj::invalid_type(value, "struct SetupInfo"));
  static constexpr std::array<std::string_view, 1> kKeys = {"camera"};
  static constexpr std::array<bool, 1> kRequired = {true};
  SetupInfo info;
  Fault fault = read_members(*members, kKeys, kRequired, [&info](std::size_t, const Json& v) {
    return assign(info.camera, v, FoundCamera::from_json);
  });
  if (fault) return Err(std::move(*fault));
  return info;
}

std::optional<SetupInfo> SetupInfo::parse(std::string_view text) { return parse_text<SetupInfo>(text); }

Json SetupInfo::to_json_value() const { return Json::object({{"camera", camera.to_json_value()}}); }

std::string SetupInfo::to_json() const { return json::write(to_json_value()); }

// ---- SetupAck ----

Read<SetupAck> SetupAck::from_json(const Json& value) {
  const json::Object* members = value.as_object();
  if (members == nullptr) return Err(tj::invalid_type(value, "struct SetupAck"));
  static constexpr std::array<std::string_view, 2> kKeys = {"ok", "reason"};
  static constexpr std::array<bool, 2> kRequired = {true, false};
  SetupAck ack;
  Fault fault = read_members(*members, kKeys, kRequired, [&ack](std::size_t index, const Json& v) -> Fault {
    if (index == 0) return assign(ack.ok, v, tj::read_bool);
    return assign_optional_text(ack.reason, v);
  });
  if (fault) return Err(std::move(*fault));
  return ack;
}

std::optional<SetupAck> SetupAck::parse(std::string_view text) { return parse_text<SetupAck>(text); }

Json SetupAck::to_json_value() const { return Json::object({{"ok", ok}, {"reason", optional_text(reason)}}); }

std::string SetupAck::to_json() const { return json::write(to_json_value()); }

// ---- LanError ----

std::string_view LanError::word() const { return kLanWords[code]; }

Read<LanError> LanError::from_json(const Json& value) {
  const json::Object* members = value.as_object();
  if (members == nullptr) return Err(tj::invalid_type(value, "internally tagged enum LanError"));
  static constexpr std::array<std::string_view, 1> kKeys = {"kind"};
  static constexpr std::array<bool, 1> kRequired = {true};
  std::string word;
  Fault fault = read_members(*members, kKeys, kRequired, [&word](std::size_t, const Json& v) -> Fault {
    const std::string* text = v.as_string();
    if (text == nullptr) return tj::invalid_type(v, "variant identifier");
    word = *text;
    return std::nullopt;
  });
  if (fault) return Err(std::move(*fault));
  for (std::size_t i = 0; i < kLanWords.size(); ++i) {
    if (kLanWords[i] == word) return LanError(static_cast<Code>(i));
  }
  return Err(tj::unknown_variant(
      word, {kLanWords[0], kLanWords[1], kLanWords[2], kLanWords[3], kLanWords[4], kLanWords[5]}));
}

std::optional<LanError> LanError::parse(std::string_view text) { return parse_text<LanError>(text); }

Json LanError::to_json_value() const { return Json::object({{"kind", word()}}); }

std::string LanError::to_json() const { return json::write(to_json_value()); }

}  // namespace halmo_client::native
