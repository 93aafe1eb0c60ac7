/*
 * Reads and writes the JSON records passed between the client and the native side: fetch requests
 * and replies, fetch errors, found cameras, setup info and acks, and LAN errors. Every from_json
 * runs fields::read_record over a Fields reader built from the value and a described word set, and
 * parse feeds text through fields::parse_text. Error enums travel as words from fixed tables:
 * FetchError as a bare JSON string, LanError as an object holding a "kind" word. to_json_value
 * builds a Json tree; to_json writes it as text, except FetchReply and FetchError, which write
 * theirs directly.
 */
#include "halmo_client/native.hpp"

#include <array>

#include "halmo_proto/fields.hpp"
#include "halmo_proto/words.hpp"

namespace halmo_client::native {

namespace json = halmo_proto::json;
namespace fields = halmo_proto::fields;
namespace words = halmo_proto::words;
using fields::Fields;
using halmo_proto::Err;

namespace {

// Each code is paired with its wire word. word_of and parse_word look the words up in these tables
// in both directions.
constexpr words::Table<FetchError::Code, 4> kFetchErrorWords{{{FetchError::Rejected, "rejected"},
                                                              {FetchError::Timeout, "timeout"},
                                                              {FetchError::Network, "network"},
                                                              {FetchError::TooLarge, "too_large"}}};
constexpr words::Table<LanError::Code, 6> kLanErrorWords{{{LanError::NoSocket, "no_socket"},
                                                          {LanError::NoAnswer, "no_answer"},
                                                          {LanError::NotStarted, "not_started"},
                                                          {LanError::Crypto, "crypto"},
                                                          {LanError::BadInput, "bad_input"},
                                                          {LanError::NotJoined, "not_joined"}}};
// The build fails unless words::in_order accepts both tables.
static_assert(words::in_order(kFetchErrorWords) && words::in_order(kLanErrorWords));

// The keys of the request's object form, the positions of its array form.
constexpr std::array<std::string_view, 6> kFetchReqKeys{"method", "base", "path", "token", "body", "timeout_ms"};

constexpr fields::Words kFetchReqWords = fields::described("struct FetchReq");
constexpr fields::Words kFetchReplyWords = fields::described("struct FetchReply");
constexpr fields::Words kFoundCameraWords = fields::described("struct FoundCamera");
constexpr fields::Words kSetupInfoWords = fields::described("struct SetupInfo");
constexpr fields::Words kSetupAckWords = fields::described("struct SetupAck");
constexpr fields::Words kLanErrorRecordWords = fields::described("internally tagged enum LanError");

// Field readers for unsigned numbers of a given width, passed to required and optional below.
constexpr auto kU16 = Fields::as_unsigned<std::uint16_t>;
constexpr auto kU32 = Fields::as_unsigned<std::uint32_t>;

Read<FetchError> fetch_error_word(std::string_view word) {
  if (auto code = words::parse_word(kFetchErrorWords, word)) return FetchError(*code);
  // A word outside the table is refused with an error naming both the word and the table.
  return Err(fields::unknown_variant(word, kFetchErrorWords));
}

}  // namespace

// ---- FetchReq ----

Read<FetchReq> FetchReq::from_json(const Json& value) {
  // method, base and path are required text. token and body are optional text, and timeout_ms is
  // an optional u32.
  return fields::read_record<FetchReq>(Fields(value, kFetchReqKeys, kFetchReqWords), [](Fields& f) {
    FetchReq req;
    req.method = f.text("method");
    req.base = f.text("base");
    req.path = f.text("path");
    req.token = f.opt_text("token");
    req.body = f.opt_text("body");
    req.timeout_ms = f.optional("timeout_ms", kU32);
    return req;
  });
}

std::optional<FetchReq> FetchReq::parse(std::string_view text) { return fields::parse_text<FetchReq>(text); }

Json FetchReq::to_json_value() const {
  // token and body are always written, as null when absent. timeout_ms is left out entirely when
  // absent.
  Json out = Json::object({{"method", method}, {"base", base}, {"path", path},
                           {"token", fields::or_null(token)}, {"body", fields::or_null(body)}});
  if (timeout_ms) out.add("timeout_ms", *timeout_ms);
  return out;
}

std::string FetchReq::to_json() const { return json::write(to_json_value()); }

// ---- FetchReply ----

Read<FetchReply> FetchReply::from_json(const Json& value) {
  return fields::read_record<FetchReply>(Fields(value, kFetchReplyWords), [](Fields& f) {
    FetchReply reply;
    reply.status = f.required("status", kU16);
    reply.content_type = f.opt_text("content_type");
    reply.retry_after = f.opt_text("retry_after");
    reply.body = f.text("body");
    return reply;
  });
}

std::optional<FetchReply> FetchReply::parse(std::string_view text) { return fields::parse_text<FetchReply>(text); }

Json FetchReply::to_json_value() const {
  return Json::object({{"status", status},
                       {"content_type", fields::or_null(content_type)},
                       {"retry_after", fields::or_null(retry_after)},
                       {"body", body}});
}

// Writes the text straight into one string rather than building a Json tree first. The field order
// matches to_json_value.
std::string FetchReply::to_json() const {
  const auto optional = [](std::string& out, const std::optional<std::string>& text) {
    if (text) {
      json::quote_to(out, *text);
    } else {
      out += "null";
    }
  };
  std::string out;
  // Reserves the body plus an eighth of it for escapes, plus 256 bytes for the rest. An 8 000-byte
  // body reserves 9 256 bytes.
  out.reserve(body.size() + body.size() / 8 + 256);
  out += "{\"status\":";
  out += std::to_string(status);
  out += ",\"content_type\":";
  optional(out, content_type);
  out += ",\"retry_after\":";
  optional(out, retry_after);
  out += ",\"body\":";
  json::quote_to(out, body);
  out += '}';
  return out;
}

// ---- FetchError ----

std::string_view FetchError::word() const { return words::word_of(kFetchErrorWords, code); }

Read<FetchError> FetchError::from_json(const Json& value) {
  return fields::unit_variant(value, fetch_error_word, "enum FetchError");
}

std::optional<FetchError> FetchError::parse(std::string_view text) { return fields::parse_text<FetchError>(text); }

// Parses the rejection text as JSON. Only a JSON string holding a known word gives that code.
// Unparsable text, any other JSON and unknown words all become Network.
FetchError FetchError::from_rejection(std::string_view text) {
  const auto value = json::parse(text);
  if (value && value->is_string()) {
    if (auto error = fetch_error_word(*value->as_string())) return error.value();
  }
  return Network;
}

Json FetchError::to_json_value() const { return Json(word()); }

// A FetchError is written as the quoted word alone, the same form fetch_error_word reads back.
std::string FetchError::to_json() const { return json::quote(word()); }

// ---- FoundCamera ----

Read<FoundCamera> FoundCamera::from_json(const Json& value) {
  return fields::read_record<FoundCamera>(Fields(value, kFoundCameraWords), [](Fields& f) {
    FoundCamera camera;
    camera.ip = f.text("ip");
    camera.project = f.text("project");
    camera.uid = f.text("uid");
    camera.model = f.text("model");
    camera.name = f.text("name");
    camera.fw = f.text("fw");
    camera.web = f.opt_text("web");
    return camera;
  });
}

std::optional<FoundCamera> FoundCamera::parse(std::string_view text) { return fields::parse_text<FoundCamera>(text); }

Json FoundCamera::to_json_value() const {
  Json out = Json::object(
      {{"ip", ip}, {"project", project}, {"uid", uid}, {"model", model}, {"name", name}, {"fw", fw}});
  // web is left out when absent rather than written as null.
  if (web) out.add("web", *web);
  return out;
}

std::string FoundCamera::to_json() const { return json::write(to_json_value()); }

// ---- SetupInfo ----

Read<SetupInfo> SetupInfo::from_json(const Json& value) {
  return fields::read_record<SetupInfo>(Fields(value, kSetupInfoWords), [](Fields& f) {
    // The nested camera is read through FoundCamera::from_json, so its required fields apply
    // inside SetupInfo too.
    return SetupInfo{f.required("camera", FoundCamera::from_json)};
  });
}

std::optional<SetupInfo> SetupInfo::parse(std::string_view text) { return fields::parse_text<SetupInfo>(text); }

Json SetupInfo::to_json_value() const { return Json::object({{"camera", camera.to_json_value()}}); }

std::string SetupInfo::to_json() const { return json::write(to_json_value()); }

// ---- SetupAck ----

Read<SetupAck> SetupAck::from_json(const Json& value) {
  return fields::read_record<SetupAck>(Fields(value, kSetupAckWords), [](Fields& f) {
    SetupAck ack;
    // ok is required, and reason may be absent.
    ack.ok = f.flag("ok");
    ack.reason = f.opt_text("reason");
    return ack;
  });
}

std::optional<SetupAck> SetupAck::parse(std::string_view text) { return fields::parse_text<SetupAck>(text); }

Json SetupAck::to_json_value() const { return Json::object({{"ok", ok}, {"reason", fields::or_null(reason)}}); }

std::string SetupAck::to_json() const { return json::write(to_json_value()); }

// ---- LanError ----

std::string_view LanError::word() const { return words::word_of(kLanErrorWords, code); }

Read<LanError> LanError::from_json(const Json& value) {
  return fields::read_record<LanError>(Fields(value, kLanErrorRecordWords), [](Fields& f) {
    // The kind is judged as a word once the object is read: a kind given
    // twice is refused as such, whatever its words.
    const std::string kind = f.required("kind", fields::expecting("variant identifier", Fields::as_text));
    const std::optional<Code> known = words::parse_word(kLanErrorWords, kind);
    if (!known) f.fail(fields::unknown_variant(kind, kLanErrorWords));
    // Once f.fail has recorded the unknown word, NoSocket only fills the return so the lambda
    // still yields a LanError.
    return LanError(known.value_or(NoSocket));
  });
}

std::optional<LanError> LanError::parse(std::string_view text) { return fields::parse_text<LanError>(text); }

// Written as {"kind": word}, the object form that from_json reads.
Json LanError::to_json_value() const { return Json::object({{"kind", word()}}); }

std::string LanError::to_json() const { return json::write(to_json_value()); }

}  // namespace halmo_client::native
