/*
 * Encodes and decodes the websocket's JSON messages, client and server, each a variant whose
 * alternative is chosen by the string field `t`. Parsing runs from text through
 * json::parse_with_error into read_tagged. It finds the tag's position in a tag table, builds a
 * fault context that names the variant, and calls the matching read_member overload; any fault
 * recorded on the Fields turns the whole message into an error string. Writing visits the variant
 * and emits the same field names, taking `t` from the same table by variant index, so the tag and
 * name tables must follow the variant's order. The client debug text leaves out the auth token and
 * defers command params to the device command log form.
 */
#include "halmo_proto/ws.hpp"

#include <array>
#include <utility>

#include "halmo_proto/device_msg.hpp"
#include "halmo_proto/fields.hpp"
#include "halmo_proto/overload.hpp"
#include "halmo_proto/words.hpp"

namespace halmo_proto::ws {
namespace {

using fields::Fields;
using json::Json;

// Printed in place of the auth token in the client debug text, so the token never reaches a log
// through debug().
constexpr std::string_view kHidden = "<ẩn>";

constexpr words::Table<ErrorCode, 14> kErrorWords{{
    {ErrorCode::Unauthorized, "unauthorized"},
    {ErrorCode::NotOwner, "not_owner"},
    {ErrorCode::BadRequest, "bad_request"},
    {ErrorCode::TooMany, "too_many"},
    {ErrorCode::Internal, "internal"},
    {ErrorCode::Offline, "offline"},
    {ErrorCode::Busy, "busy"},
    {ErrorCode::NotCamera, "not_camera"},
    {ErrorCode::Unsupported, "unsupported"},
    {ErrorCode::Timeout, "timeout"},
    {ErrorCode::NoCard, "no_card"},
    {ErrorCode::ApplyFailed, "apply_failed"},
    {ErrorCode::Private, "private"},
    {ErrorCode::Unknown, "unknown"},
}};
// Compilation fails unless the table passes words::in_order, so a new ErrorCode has to go where
// that check accepts it, not simply at the end.
static_assert(words::in_order(kErrorWords));

// Tags and member names in the order of the variants.
constexpr std::array<std::string_view, 14> kServerTags = {
    "snapshot", "telemetry",  "status",  "objs",     "cmd_result", "error",    "rtc_ready",
    "rtc_fail", "rtc_signal", "rtc_end", "rec_list", "rec_fail",   "rec_mode", "rec_mode_fail"};
// Used only to name the variant in fault texts, such as "struct variant ServerMsg::Objs".
constexpr std::array<std::string_view, 14> kServerNames = {
    "Snapshot", "Telemetry", "Status", "Objs",    "CmdResult", "Error",   "RtcReady",
    "RtcFail",  "RtcSignal", "RtcEnd", "RecList", "RecFail",   "RecMode", "RecModeFail"};
// Only the count is checked here. The order must also match the variant's alternatives by hand,
// because both to_json and read_alternative use the position: swapping two entries would silently
// read and write the wrong member.
static_assert(kServerTags.size() == std::variant_size_v<decltype(ServerMsg::v)>);

// Same rule as the server tables: position i is the i-th alternative of ClientMsg::v.
constexpr std::array<std::string_view, 8> kClientTags = {"auth",      "cmd",      "rtc_start", "rtc_signal",
                                                         "rtc_stats", "rec_list", "rec_mode",  "rec_format"};
constexpr std::array<std::string_view, 8> kClientNames = {"Auth",     "Cmd",     "RtcStart", "RtcSignal",
                                                          "RtcStats", "RecList", "RecMode",  "RecFormat"};
static_assert(kClientTags.size() == std::variant_size_v<decltype(ClientMsg::v)>);

constexpr std::string_view kDeviceLiveShape = "struct DeviceLive";
// Both the record and the enclosing shape are the same text, because a DeviceLive is read as a
// record of its own, for example inside a Snapshot list.
constexpr fields::Words kDeviceLiveWords{.record = kDeviceLiveShape, .within = kDeviceLiveShape};

// Joins pieces into one text with a single allocation.
template <typename... Pieces>
std::string cat(const Pieces&... pieces) {
  // Every piece must convert to std::string_view. Temporaries such as a backquoted() result live
  // until the caller's full expression ends, so these views stay valid while the text is joined.
  const std::string_view views[] = {std::string_view(pieces)...};
  std::size_t size = 0;
  for (std::string_view v : views) size += v.size();
  std::string out;
  // Reserving the summed length up front is what keeps this to a single allocation: for cat("`",
  // "id", "`") it reserves 4 bytes and appends three times.
  out.reserve(size);
  for (std::string_view v : views) out += v;
  return out;
}

std::string backquoted(std::string_view s) { return cat("`", s, "`"); }

// "unknown variant `pong`, expected one of `a`, `b`, ..."
template <std::size_t N>
std::string unknown_tag(std::string_view got, const std::array<std::string_view, N>& tags) {
  // For got "pong" and tags {"auth","cmd"} this gives: unknown variant `pong`, expected one of
  // `auth`, `cmd`.
  std::string out = cat("unknown variant ", backquoted(got), ", expected one of ");
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0) out += ", ";
    out += backquoted(tags[i]);
  }
  return out;
}

// ---- Value readers, each named by the type it wants ----

const auto kSigned = fields::expecting("a signed 64-bit integer", Fields::as_i64);
// Reads the same as kSigned; only the expected-type wording in a fault differs, and it is used for
// DeviceLive's last_seen.
const auto kInteger = fields::expecting("an integer", Fields::as_i64);
// Any text: a word outside the table is Unknown.
const auto kErrorCode = fields::expecting("enum ErrorCode", Fields::as_word(parse_error_code));
const auto kRecMode = fields::expecting("enum RecMode", Fields::as_word(rec_mode::parse_mode));
const auto kBoxes = fields::expecting("an array of boxes of seven unsigned 16-bit integers", objs::boxes_from_json);
const auto kWhat = fields::expecting("an array of texts", rec::what_from_json);

// The width checks come from Fields::as_int for each type, so a value that is negative or too
// large for the field is refused with this text.
const auto kU16 = fields::expecting("an unsigned 16-bit integer", Fields::as_int<std::uint16_t>);
const auto kU32 = fields::expecting("an unsigned 32-bit integer", Fields::as_int<std::uint32_t>);
const auto kU64 = fields::expecting("an unsigned 64-bit integer", Fields::as_int<std::uint64_t>);

// `read`, its fault told as "invalid `key`: <its text>".
template <typename T>
auto invalid_key(std::string_view key, Result<T, std::string> (*read)(const Json&)) {
  // The key is held as a view, so it must outlive the returned reader; every caller here passes a
  // string literal.
  return [key, read](const Json& j) -> Result<T, std::string> {
    Result<T, std::string> v = read(j);
    // A failing signal reader with text T becomes "invalid `signal`: T"; a success passes through
    // untouched.
    if (!v) return Err{cat("invalid ", backquoted(key), ": ", v.error())};
    return v;
  };
}

// An array under `key` whose every element `read` accepts; the first
// refused element refuses the message with what its reader said.
template <typename T, typename Read>
std::vector<T> read_list(Fields& f, std::string_view key, std::string_view expected, Read&& read) {
  std::vector<T> out;
  // A null result means no array could be read under the key, and the empty list is returned at
  // once.
  const json::Array* items = f.required(key, fields::expecting(expected, Fields::as_array));
  if (items == nullptr) return out;
  out.reserve(items->size());
  for (const Json& item : *items) {
    Result<T, std::string> v = read(item);
    if (!v) {
      // The elements read before the failure stay in the returned list, but the recorded fault is
      // what decides the message's outcome.
      f.fail(v.error());
      break;
    }
    out.push_back(std::move(v).value());
  }
  return out;
}

// Each entry by the strict value reading; a repeated key is refused too.
// `shape` names the record, as the fields' own faults do.
value::Metrics read_metrics(Fields& f, std::string_view key, std::string_view shape) {
  value::Metrics out;
  // Only a JSON object is accepted; anything else ends the read with an empty map.
  const json::Object* members = f.required(key, fields::expecting("a metric map", Fields::as_object));
  if (members == nullptr) return out;
  for (const json::Member& m : *members) {
    std::optional<value::Value> v = value::from_json(m.second);
    if (!v) {
      // Unlike the other readers, this fault names the record shape, for example "invalid value in
      // `params`: …, in struct variant ClientMsg::Cmd".
      f.fail(cat("invalid value in ", backquoted(key), ": ", value::kNoVariant, ", in ", shape));
      // The map is emptied on failure, so no partly read metrics escape with the fault.
      return {};
    }
    // Peers write their maps in key order, so the hint makes this a
    // constant-time append; a key already there is a repeated one.
    const std::size_t before = out.size();
    // emplace_hint inserts nothing when the key already exists, and out-of-order keys still land
    // in the right place, only without the fast path.
    out.emplace_hint(out.end(), m.first, std::move(*v));
    // For {"a":1,"a":2} the second emplace leaves the size at 1, so the message is refused as a
    // duplicate rather than keeping either value.
    if (out.size() == before) {
      f.fail(cat("duplicate key in ", backquoted(key), ", in ", shape));
      return {};
    }
  }
  return out;
}

// The object's tag as an index into `tags`, or the error.
template <std::size_t N>
Result<std::size_t, std::string> tag_of(const Json& j, const std::array<std::string_view, N>& tags) {
  // Checks run in a fixed order: not an object, then no `t`, then `t` not a string, then an
  // unknown word. Only the first of these is reported.
  if (!j.is_object()) return Err{std::string("invalid type: expected a message object tagged by `t`")};
  const Json* t = j.find("t");
  if (t == nullptr) return Err{std::string("missing field `t`")};
  const std::string* word = t->as_string();
  if (word == nullptr) return Err{std::string("invalid type for `t`: expected a string")};
  // A linear scan is enough for tables of 8 and 14 entries; the index found is the variant
  // position used by read_alternative.
  for (std::size_t i = 0; i < N; ++i)
    if (tags[i] == *word) return i;
  return Err{unknown_tag(*word, tags)};
}

std::string variant_shape(std::string_view msg, std::string_view name) {
  // For "ClientMsg" and "Cmd" this yields "struct variant ClientMsg::Cmd".
  return cat("struct variant ", msg, "::", name);
}

// ---- Members, one reader each; `shape` names the message ----

template <typename T>
struct As {};

// Only the token is read; a missing or non-text token fails through Fields::text.
ClientMsg::Auth read_member(Fields& f, std::string_view, As<ClientMsg::Auth>) { return {f.text("token")}; }

ClientMsg::Cmd read_member(Fields& f, std::string_view shape, As<ClientMsg::Cmd>) {
  ClientMsg::Cmd m;
  m.ref = f.text("ref");
  m.id = f.required("id", kSigned);
  m.name = f.text("name");
  // Passing the shape lets a bad param's fault name ClientMsg::Cmd.
  m.params = read_metrics(f, "params", shape);
  return m;
}

ClientMsg::RtcStart read_member(Fields& f, std::string_view, As<ClientMsg::RtcStart>) {
  ClientMsg::RtcStart m;
  m.ref = f.text("ref");
  m.id = f.required("id", kSigned);
  // The stream word is checked by rtc::stream_from_json, and its fault is prefixed with the key.
  m.stream = f.required("stream", invalid_key("stream", rtc::stream_from_json));
  return m;
}

ClientMsg::RtcSignal read_member(Fields& f, std::string_view, As<ClientMsg::RtcSignal>) {
  ClientMsg::RtcSignal m;
  m.sid = f.text("sid");
  m.signal = f.required("signal", invalid_key("signal", rtc::signal_from_json));
  return m;
}

ClientMsg::RtcStats read_member(Fields& f, std::string_view, As<ClientMsg::RtcStats>) {
  ClientMsg::RtcStats m;
  m.sid = f.text("sid");
  m.path = f.required("path", invalid_key("path", rtc::path_from_json));
  // The time to first frame must fit 32 unsigned bits; a negative value is refused.
  m.ttff_ms = f.required("ttff_ms", kU32);
  return m;
}

ClientMsg::RecList read_member(Fields& f, std::string_view, As<ClientMsg::RecList>) {
  ClientMsg::RecList m;
  m.ref = f.text("ref");
  m.id = f.required("id", kSigned);
  // Both bounds are unsigned 64-bit. No order between from and to is checked here.
  m.from = f.required("from", kU64);
  m.to = f.required("to", kU64);
  return m;
}

ClientMsg::RecMode read_member(Fields& f, std::string_view, As<ClientMsg::RecMode>) {
  ClientMsg::RecMode m;
  m.ref = f.text("ref");
  m.id = f.required("id", kSigned);
  // An absent `set` leaves the field empty, which to_json then omits again, so the message
  // round-trips.
  m.set = f.optional("set", kRecMode);
  return m;
}

ClientMsg::RecFormat read_member(Fields& f, std::string_view, As<ClientMsg::RecFormat>) {
  ClientMsg::RecFormat m;
  m.ref = f.text("ref");
  m.id = f.required("id", kSigned);
  return m;
}

ServerMsg::Snapshot read_member(Fields& f, std::string_view, As<ServerMsg::Snapshot>) {
  // Each device fault comes from DeviceLive::from_json and names struct DeviceLive, not the
  // Snapshot variant.
  return {read_list<DeviceLive>(f, "devices", "an array of struct DeviceLive", DeviceLive::from_json)};
}

ServerMsg::Telemetry read_member(Fields& f, std::string_view shape, As<ServerMsg::Telemetry>) {
  ServerMsg::Telemetry m;
  m.id = f.required("id", kSigned);
  m.ts = f.real("ts");
  // Faults in the metric map name ServerMsg::Telemetry.
  m.metrics = read_metrics(f, "metrics", shape);
  return m;
}

ServerMsg::Status read_member(Fields& f, std::string_view, As<ServerMsg::Status>) {
  ServerMsg::Status m;
  m.id = f.required("id", kSigned);
  m.online = f.flag("online");
  m.ts = f.real("ts");
  return m;
}

ServerMsg::Objs read_member(Fields& f, std::string_view, As<ServerMsg::Objs>) {
  ServerMsg::Objs m;
  m.id = f.required("id", kSigned);
  // A sequence number above 65535 is refused by kU16.
  m.seq = f.required("seq", kU16);
  m.b = f.required("b", kBoxes);
  return m;
}

ServerMsg::CmdResult read_member(Fields& f, std::string_view, As<ServerMsg::CmdResult>) {
  ServerMsg::CmdResult m;
  m.ref = f.text("ref");
  m.ok = f.flag("ok");
  // An absent message stays empty; to_json writes `message` only when it holds a value.
  m.message = f.opt_text("message");
  return m;
}

ServerMsg::Error read_member(Fields& f, std::string_view, As<ServerMsg::Error>) {
  ServerMsg::Error m;
  // Any text is accepted as a code; unknown words become ErrorCode::Unknown.
  m.code = f.required("code", kErrorCode);
  m.message = f.text("message");
  return m;
}

ServerMsg::RtcReady read_member(Fields& f, std::string_view, As<ServerMsg::RtcReady>) {
  ServerMsg::RtcReady m;
  m.ref = f.text("ref");
  m.sid = f.text("sid");
  // A bad server entry fails as "invalid `ice_servers`: …", and the list stops at that entry.
  m.ice_servers = read_list<rtc::IceServer>(f, "ice_servers", "an array of ICE servers",
                                            invalid_key("ice_servers", rtc::ice_server_from_json));
  return m;
}

ServerMsg::RtcFail read_member(Fields& f, std::string_view, As<ServerMsg::RtcFail>) {
  ServerMsg::RtcFail m;
  m.ref = f.text("ref");
  m.code = f.required("code", kErrorCode);
  return m;
}

ServerMsg::RtcSignal read_member(Fields& f, std::string_view, As<ServerMsg::RtcSignal>) {
  ServerMsg::RtcSignal m;
  m.sid = f.text("sid");
  m.signal = f.required("signal", invalid_key("signal", rtc::signal_from_json));
  return m;
}

ServerMsg::RtcEnd read_member(Fields& f, std::string_view, As<ServerMsg::RtcEnd>) {
  ServerMsg::RtcEnd m;
  m.sid = f.text("sid");
  // The reason word is validated by rtc::bye_reason_from_json under the `reason` key.
  m.reason = f.required("reason", invalid_key("reason", rtc::bye_reason_from_json));
  return m;
}

ServerMsg::RecList read_member(Fields& f, std::string_view, As<ServerMsg::RecList>) {
  ServerMsg::RecList m;
  m.ref = f.text("ref");
  m.id = f.required("id", kSigned);
  // A bad range fails with the recording list's own text, unchanged.
  m.ranges = f.required("ranges", rec::ranges_from_json);
  m.oldest = f.optional("oldest", kU64);
  // These four fields fall back to their defaults only when the key is absent; a present value of
  // the wrong type still fails.
  m.used_mb = f.given_or("used_mb", kU64, 0);
  m.truncated = f.given_or("truncated", Fields::as_flag, false);
  m.card = f.given_or("card", Fields::as_flag, false);
  m.what = f.given_or("what", kWhat, {});
  // Detection data only adds to a list: whatever came, it never fails it.
  m.ai = rec::parse_ai_list(f.present("ai"));
  return m;
}

ServerMsg::RecFail read_member(Fields& f, std::string_view, As<ServerMsg::RecFail>) {
  ServerMsg::RecFail m;
  m.ref = f.text("ref");
  m.code = f.required("code", kErrorCode);
  return m;
}

ServerMsg::RecMode read_member(Fields& f, std::string_view, As<ServerMsg::RecMode>) {
  ServerMsg::RecMode m;
  m.ref = f.text("ref");
  m.id = f.required("id", kSigned);
  // The status record is required here, while the failure variant below takes it as optional.
  m.status = f.required("status", rec_mode::RecStatus::from_json);
  return m;
}

ServerMsg::RecModeFail read_member(Fields& f, std::string_view, As<ServerMsg::RecModeFail>) {
  ServerMsg::RecModeFail m;
  m.ref = f.text("ref");
  m.code = f.required("code", kErrorCode);
  m.status = f.optional("status", rec_mode::RecStatus::from_json);
  return m;
}

// Sets the message to its alternative number `tag`, read from `f`.
template <typename Msg, std::size_t... I>
void read_alternative(std::size_t tag, Fields& f, std::string_view shape, Msg& msg, std::index_sequence<I...>) {
  ((tag == I ? (msg.v = read_member(f, shape, As<std::variant_alternative_t<I, decltype(Msg::v)>>{}), 0) : 0), ...);
}

// Reads the member that the tag names: tags and names are listed in the
// order of the message's variant.
template <typename Msg, std::size_t N>
Result<Msg, std::string> read_tagged(const Json& j, const std::array<std::string_view, N>& tags,
                                     const std::array<std::string_view, N>& names, std::string_view msg_name) {
  const Result<std::size_t, std::string> tag = tag_of(j, tags);
  // A bad tag is returned before any Fields is built, so its fault carries no variant shape.
  if (!tag) return Err{tag.error()};
  // The shape is kept as a local string because Words and the member readers hold views into it
  // for the whole read.
  const std::string shape = variant_shape(msg_name, names[*tag]);
  // read_record runs the lambda and then turns any fault recorded on `f` into the error result.
  // Only one alternative is assigned, the one whose index equals the tag.
  return fields::read_record<Msg>(Fields(j, fields::Words{.within = shape}), [&](Fields& f) {
    Msg msg;
    read_alternative(*tag, f, shape, msg, std::make_index_sequence<N>{});
    return msg;
  });
}

// ---- Writers ----

json::Json ice_server_json(const rtc::IceServer& server) {
  Json urls = Json::array();
  for (const std::string& url : server.urls) urls.push(url);
  // `urls` is always written, even when empty; username and credential appear only when set.
  Json out = Json::object({{"urls", std::move(urls)}});
  if (server.username) out.add("username", *server.username);
  if (server.credential) out.add("credential", *server.credential);
  return out;
}

json::Json ranges_json(const std::vector<rec::RecRange>& ranges) {
  json::Array out;
  out.reserve(ranges.size());
  // Each range writes itself, in the order the vector holds them.
  for (const rec::RecRange& range : ranges) out.push_back(range.to_json());
  return Json(std::move(out));
}

// ---- Debug ----

std::string params_debug(const std::string& name, const value::Metrics& params) {
  // The command log form already knows which params are secrets; take its
  // params part rather than keep a second list of them.
  const std::string full = device_msg::debug(device_msg::Cmd{"", name, params});
  // The prefix must match device_msg::debug's layout for a Cmd with an empty id character for
  // character, or the cut below lands in the wrong place.
  const std::string prefix = "Cmd { id: \"\", name: " + json::quote(name) + ", params: ";
  constexpr std::string_view kSuffix = " }";
  // The params part is what remains after removing the prefix length from the front and 2
  // characters (" }") from the end.
  return full.substr(prefix.size(), full.size() - prefix.size() - kSuffix.size());
}

}  // namespace

// ---- ErrorCode ----

std::string_view word(ErrorCode code) { return words::word_of(kErrorWords, code); }

ErrorCode parse_error_code(std::string_view w) {
  // Unknown words map to ErrorCode::Unknown instead of failing.
  return words::parse_word(kErrorWords, w).value_or(ErrorCode::Unknown);
}

// Only a non-string value fails; any string yields a code, with unknown words becoming Unknown.
Result<ErrorCode, std::string> error_code_from_json(const Json& j) {
  const std::string* w = j.as_string();
  if (w == nullptr) return Err{std::string("invalid type: expected enum ErrorCode")};
  return parse_error_code(*w);
}

// ---- DeviceLive ----

Json DeviceLive::to_json() const {
  // `id` and `online` are always written; `last_seen` only when present, matching its optional
  // read in from_json.
  Json out = Json::object({{"id", id}, {"online", online}});
  if (last_seen) out.add("last_seen", *last_seen);
  out.add("metrics", device_msg::values_to(metrics));
  return out;
}

Result<DeviceLive, std::string> DeviceLive::from_json(const Json& j) {
  return fields::read_record<DeviceLive>(Fields(j, kDeviceLiveWords), [](Fields& f) {
    DeviceLive device;
    // The same readers as the Status message, plus an optional integer last_seen and a strict
    // metric map.
    device.id = f.required("id", kSigned);
    device.online = f.flag("online");
    device.last_seen = f.optional("last_seen", kInteger);
    device.metrics = read_metrics(f, "metrics", kDeviceLiveShape);
    return device;
  });
}

// ---- ClientMsg ----

std::string ClientMsg::to_json() const {
  // v.index() picks the tag, which relies on kClientTags following the variant order.
  Json out = Json::object({{"t", kClientTags[v.index()]}});
  std::visit(
      Overload{
          [&](const Auth& m) { out.add("token", m.token); },
          [&](const Cmd& m) {
            out.add("ref", m.ref).add("id", m.id).add("name", m.name);
            out.add("params", device_msg::values_to(m.params));
          },
          [&](const RtcStart& m) { out.add("ref", m.ref).add("id", m.id).add("stream", rtc::word(m.stream)); },
          [&](const RtcSignal& m) { out.add("sid", m.sid).add("signal", rtc::to_json_value(m.signal)); },
          [&](const RtcStats& m) { out.add("sid", m.sid).add("path", rtc::word(m.path)).add("ttff_ms", m.ttff_ms); },
          [&](const RecList& m) { out.add("ref", m.ref).add("id", m.id).add("from", m.from).add("to", m.to); },
          [&](const RecMode& m) {
            out.add("ref", m.ref).add("id", m.id);
            // `set` is written only when present; the reader treats its absence as no value.
            if (m.set) out.add("set", rec_mode::word(*m.set));
          },
          [&](const RecFormat& m) { out.add("ref", m.ref).add("id", m.id); },
      },
      v);
  // Each variant writes exactly the keys its read_member reads, so the output parses back to an
  // equal message.
  return json::write(out);
}

Result<ClientMsg, std::string> ClientMsg::parse(std::string_view text) {
  Result<Json, std::string> j = json::parse_with_error(text);
  if (!j) return Err{j.error()};
  return from_json(*j);
}

Result<ClientMsg, std::string> ClientMsg::from_json(const Json& j) {
  return read_tagged<ClientMsg>(j, kClientTags, kClientNames, "ClientMsg");
}

// Fields are printed in a Rust-like struct form with texts quoted. The Auth token is replaced by
// kHidden and Cmd params go through params_debug.
std::string debug(const ClientMsg& msg) {
  auto quoted = [](std::string_view s) { return json::quote(s); };
  return std::visit(Overload{
                        [&](const ClientMsg::Auth&) { return "Auth { token: " + std::string(kHidden) + " }"; },
                        [&](const ClientMsg::Cmd& m) {
                          // params_debug borrows the device command log's form, so any params that
                          // form hides stay hidden here too.
                          return "Cmd { ref: " + quoted(m.ref) + ", id: " + std::to_string(m.id) +
                                 ", name: " + quoted(m.name) + ", params: " + params_debug(m.name, m.params) + " }";
                        },
                        [&](const ClientMsg::RtcStart& m) {
                          return "RtcStart { ref: " + quoted(m.ref) + ", id: " + std::to_string(m.id) +
                                 ", stream: " + std::string(rtc::debug(m.stream)) + " }";
                        },
                        [&](const ClientMsg::RtcSignal& m) {
                          return "RtcSignal { sid: " + quoted(m.sid) + ", signal: " + rtc::debug(m.signal) + " }";
                        },
                        [&](const ClientMsg::RtcStats& m) {
                          return "RtcStats { sid: " + quoted(m.sid) + ", path: " + std::string(rtc::debug(m.path)) +
                                 ", ttff_ms: " + std::to_string(m.ttff_ms) + " }";
                        },
                        [&](const ClientMsg::RecList& m) {
                          return "RecList { ref: " + quoted(m.ref) + ", id: " + std::to_string(m.id) +
                                 ", from: " + std::to_string(m.from) + ", to: " + std::to_string(m.to) + " }";
                        },
                        [&](const ClientMsg::RecMode& m) {
                          // An absent `set` prints as none.
                          return "RecMode { ref: " + quoted(m.ref) + ", id: " + std::to_string(m.id) +
                                 ", set: " + std::string(m.set ? rec_mode::debug(*m.set) : "none") + " }";
                        },
                        [&](const ClientMsg::RecFormat& m) {
                          return "RecFormat { ref: " + quoted(m.ref) + ", id: " + std::to_string(m.id) + " }";
                        },
                    },
                    msg.v);
}

// ---- ServerMsg ----

std::string ServerMsg::to_json() const {
  // The same index-to-tag rule as the client side, using kServerTags.
  Json out = Json::object({{"t", kServerTags[v.index()]}});
  std::visit(Overload{
                 [&](const Snapshot& m) {
                   json::Array devices;
                   devices.reserve(m.devices.size());
                   // Each device writes itself through DeviceLive::to_json, so Snapshot output
                   // matches what DeviceLive::from_json reads.
                   for (const DeviceLive& d : m.devices) devices.push_back(d.to_json());
                   out.add("devices", Json(std::move(devices)));
                 },
                 [&](const Telemetry& m) {
                   out.add("id", m.id).add("ts", m.ts).add("metrics", device_msg::values_to(m.metrics));
                 },
                 [&](const Status& m) { out.add("id", m.id).add("online", m.online).add("ts", m.ts); },
                 [&](const Objs& m) { out.add("id", m.id).add("seq", m.seq).add("b", objs::boxes_to_json(m.b)); },
                 [&](const CmdResult& m) {
                   out.add("ref", m.ref).add("ok", m.ok);
                   if (m.message) out.add("message", *m.message);
                 },
                 [&](const Error& m) { out.add("code", word(m.code)).add("message", m.message); },
                 [&](const RtcReady& m) {
                   json::Array servers;
                   servers.reserve(m.ice_servers.size());
                   for (const rtc::IceServer& s : m.ice_servers) servers.push_back(ice_server_json(s));
                   out.add("ref", m.ref).add("sid", m.sid).add("ice_servers", Json(std::move(servers)));
                 },
                 [&](const RtcFail& m) { out.add("ref", m.ref).add("code", word(m.code)); },
                 [&](const RtcSignal& m) { out.add("sid", m.sid).add("signal", rtc::to_json_value(m.signal)); },
                 [&](const RtcEnd& m) { out.add("sid", m.sid).add("reason", rtc::word(m.reason)); },
                 [&](const RecList& m) {
                   // `oldest` is written only when present. The fields that have read-time
                   // defaults are always written, so the reader never needs those defaults for
                   // output from here.
                   out.add("ref", m.ref).add("id", m.id).add("ranges", ranges_json(m.ranges));
                   if (m.oldest) out.add("oldest", *m.oldest);
                   out.add("used_mb", m.used_mb).add("truncated", m.truncated).add("card", m.card);
                   out.add("what", rec::what_json(m.what)).add("ai", rec::ai_list_json(m.ai));
                 },
                 [&](const RecFail& m) { out.add("ref", m.ref).add("code", word(m.code)); },
                 [&](const RecMode& m) { out.add("ref", m.ref).add("id", m.id).add("status", m.status.to_json()); },
                 [&](const RecModeFail& m) {
                   // `status` is optional for this failure message and is written only when set.
                   out.add("ref", m.ref).add("code", word(m.code));
                   if (m.status) out.add("status", m.status->to_json());
                 },
             },
             v);
  return json::write(out);
}

Result<ServerMsg, std::string> ServerMsg::parse(std::string_view text) {
  // A JSON syntax fault is returned with the parser's own text, before any tag is looked at.
  Result<Json, std::string> j = json::parse_with_error(text);
  if (!j) return Err{j.error()};
  return from_json(*j);
}

Result<ServerMsg, std::string> ServerMsg::from_json(const Json& j) {
  // Tags and names come from the server tables, and faults are shaped as "struct variant
  // ServerMsg::<Name>".
  return read_tagged<ServerMsg>(j, kServerTags, kServerNames, "ServerMsg");
}

}  // namespace halmo_proto::ws
