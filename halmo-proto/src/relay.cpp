/*
 * Builds and reads the relay messages: a device command that carries a push URL, binary media
 * frames with a key flag and a timestamp, and the JSON of viewer auth and viewer status. cmd
 * writes the "url" param under kCmdName, and url_of reads that param back, returning it only when
 * it has a ws or wss scheme and a usable path. encode and decode share one header layout: a key
 * byte, then a big-endian 32-bit timestamp. ViewerMsg::parse takes either a two-element array or
 * an object keyed by "t", and both forms are resolved through variant_of.
 */
#include "halmo_proto/relay.hpp"

#include <utility>

#include "halmo_proto/fields.hpp"
#include "halmo_proto/json.hpp"
#include "halmo_proto/text.hpp"

namespace halmo_proto::relay {
namespace {

using json::Json;
using fields::Fields;

// Printed by debug in place of the token, so debug output of a ViewerAuth never contains the token
// itself.
constexpr std::string_view kHidden = "<ẩn>";

// The value of the variant that `tag` names, read from `value`.
std::optional<ViewerMsg> variant_of(std::string_view tag, const Json& value) {
  // Each tag takes one kind of value: "ok" and "viewers" take a count that fits in uint32, and
  // "err" takes a string. For example ["ok", 3] gives Ok{3}, while ["ok", "3"] or an unknown tag
  // gives nothing.
  if (tag == "ok") {
    if (auto n = Fields::as_int<std::uint32_t>(value)) return ViewerMsg{ViewerMsg::Ok{*n}};
  } else if (tag == "err") {
    if (const std::string* code = value.as_string()) return ViewerMsg{ViewerMsg::Err{*code}};
  } else if (tag == "viewers") {
    if (auto n = Fields::as_int<std::uint32_t>(value)) return ViewerMsg{ViewerMsg::Viewers{*n}};
  }
  return std::nullopt;
}

// The key of the one field each tag carries.
std::optional<std::string_view> field_of(std::string_view tag) {
  // The object form reads the value under this key, so {"t":"err","code":"x"} gives Err{"x"}.
  if (tag == "ok") return "viewers";
  if (tag == "err") return "code";
  if (tag == "viewers") return "n";
  return std::nullopt;
}

}  // namespace

device_msg::Cmd cmd(std::string id, std::string url) {
  device_msg::Cmd out;
  out.id = std::move(id);
  out.name = std::string(kCmdName);
  out.params.emplace("url", value::Value::Text(std::move(url)));
  return out;
}

std::optional<std::string_view> url_of(const device_msg::Cmd& command) {
  const auto url = command.params.find("url");
  if (url == command.params.end()) return std::nullopt;
  const std::string* text = url->second.as_text();
  if (text == nullptr) return std::nullopt;
  const std::string_view u = *text;
  std::string_view rest;
  if (u.starts_with("wss://"))
    rest = u.substr(6);
  else if (u.starts_with("ws://"))
    rest = u.substr(5);
  else
    return std::nullopt;
  if (rest.find(kPushPath) == std::string_view::npos || rest.starts_with('/')) return std::nullopt;
  return u;
}

std::vector<std::uint8_t> encode(bool key, std::uint32_t ts, std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> out;
  out.reserve(kFrameHeaderBytes + data.size());
  out.push_back(key ? 1 : 0);
  // The timestamp is written most significant byte first, so ts 0x01020304 becomes 01 02 03 04
  // after the key byte.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(ts >> shift));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

std::optional<Frame> decode(std::span<const std::uint8_t> message) {
  // A message holding only the header is refused, so a decoded frame always has at least one data
  // byte.
  if (message.size() <= kFrameHeaderBytes || message.size() > kMaxFrameBytes) return std::nullopt;
  Frame frame;
  // Only bit 0 carries the key flag, so a first byte of 3 still reads as a key frame.
  frame.key = (message[0] & 1) != 0;
  frame.ts = static_cast<std::uint32_t>(message[1]) << 24 | static_cast<std::uint32_t>(message[2]) << 16 |
             static_cast<std::uint32_t>(message[3]) << 8 | static_cast<std::uint32_t>(message[4]);
  // data points into message, so the frame is valid only while the caller's buffer lives.
  frame.data = message.subspan(kFrameHeaderBytes);
  return frame;
}

std::string ViewerAuth::to_json() const {
  // A token that is not valid UTF-8 gives an empty string instead of JSON; the Err branch of
  // ViewerMsg::to_json does the same with its code.
  if (!text::valid_utf8(token)) return {};
  return json::write(Json::object({{"token", token}}));
}

std::optional<ViewerAuth> ViewerAuth::parse(std::string_view text) {
  return fields::read_text<ViewerAuth>(text, [](Fields& f) { return ViewerAuth{f.text("token")}; });
}

std::string ViewerMsg::to_json() const {
  Json out;
  if (const auto* ok = std::get_if<Ok>(&v)) {
    out = Json::object({{"t", "ok"}, {"viewers", ok->viewers}});
  } else if (const auto* err = std::get_if<Err>(&v)) {
    if (!text::valid_utf8(err->code)) return {};
    out = Json::object({{"t", "err"}, {"code", err->code}});
  } else {
    out = Json::object({{"t", "viewers"}, {"n", std::get<Viewers>(v).n}});
  }
  return json::write(out);
}

std::optional<ViewerMsg> ViewerMsg::parse(std::string_view text) {
  const std::optional<Json> j = json::parse(text);
  if (!j) return std::nullopt;
  // Array form: exactly two items, the first a string tag.
  if (const json::Array* items = j->as_array()) {
    if (items->size() != 2) return std::nullopt;
    const std::string* tag = (*items)[0].as_string();
    if (tag == nullptr) return std::nullopt;
    return variant_of(*tag, (*items)[1]);
  }
  return fields::read_json<ViewerMsg>(*j, [](Fields& f) {
    const std::string tag = f.text("t");
    const std::optional<std::string_view> field = field_of(tag);
    const std::optional<ViewerMsg> msg = field ? variant_of(tag, f.any(*field)) : std::nullopt;
    // An unknown tag, a missing field or a value of the wrong kind fails the read. The lambda must
    // still return a ViewerMsg, hence value_or.
    if (!msg) f.fail();
    return msg.value_or(ViewerMsg{ViewerMsg::Ok{}});
  });
}

std::string debug(const ViewerAuth&) { return "ViewerAuth { token: " + std::string(kHidden) + " }"; }

}  // namespace halmo_proto::relay
