#include "halmo_proto/ws.hpp"

#include <array>
#include <limits>
#include <utility>

#include "halmo_proto/device_msg.hpp"

namespace halmo_proto::ws {
namespace {

using json::Json;

constexpr std::string_view kHidden = "<ẩn>";

constexpr std::array<std::string_view, 14> kErrorWords = {
    "unauthorized", "not_owner",   "bad_request", "too_many", "internal",     "offline", "busy",
    "not_camera",   "unsupported", "timeout",     "no_card",  "apply_failed", "private", "unknown"};

// Tags and member names in the order of the variants.
constexpr std::array<std::string_view, 14> kServerTags = {
    "snapshot", "telemetry",  "status",  "objs",     "cmd_result", "error",    "rtc_ready",
    "rtc_fail", "rtc_signal", "rtc_end", "rec_list", "rec_fail",   "rec_mode", "rec_mode_fail"};
constexpr std::array<std::string_view, 14> kServerNames = {
    "Snapshot", "Telemetry", "Status", "Objs",    "CmdResult", "Error",   "RtcReady",
    "RtcFail",  "RtcSignal", "RtcEnd", "RecList", "RecFail",   "RecMode", "RecModeFail"};
static_assert(kServerTags.size() == std::variant_size_v<decltype(ServerMsg::v)>);

constexpr std::array<std::string_view, 8> kClientTags = {"auth",      "cmd",      "rtc_start", "rtc_signal",
                                                         "rtc_stats", "rec_list", "rec_mode",  "rec_format"};
constexpr std::array<std::string_view, 8> kClientNames = {"Auth",     "Cmd",     "RtcStart", "RtcSignal",
                                                          "RtcStats", "RecList", "RecMode",  "RecFormat"};
static_assert(kClientTags.size() == std::variant_size_v<decltype(ClientMsg::v)>);

constexpr std::string_view kDeviceLiveShape = "struct DeviceLive";

template <typename... F>
struct Overload : F... {
  using F::operator()...;
};
template <typename... F>
Overload(F...) -> Overload<F...>;

// Joins pieces into one text with a single allocation.
template <typename... Pieces>
std::string cat(const Pieces&... pieces) {
  const std::string_view views[] = {std::string_view(pieces)...};
  std::size_t size = 0;
  for (std::string_view v : views) size += v.size();
  std::string out;
  out.reserve(size);
  for (std::string_view v : views) out += v;
  return out;
}

std::string backquoted(std::string_view s) { return cat("`", s, "`"); }

// "unknown variant `pong`, expected one of `a`, `b`, ..."
template <std::size_t N>
std::string unknown_tag(std::string_view got, const std::array<std::string_view, N>& tags) {
  std::string out = cat("unknown variant ", backquoted(got), ", expected one of ");
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0) out += ", ";
    out += backquoted(tags[i]);
  }
  return out;
}

// The fields of one object, read by name. The first fault is kept and every
// later read yields a neutral value, so a member's fields read in a line and
// the fault is checked once at the end.
class Reader {
 public:
  // `shape` names the record in error texts and must outlive the reader.
  Reader(const Json& obj, std::string_view shape) : obj_(obj), shape_(shape) {}

  const std::optional<std::string>& error() const { return error_; }
  void fail(std::string error) {
    if (!error_) error_ = std::move(error);
  }
  void wrong_type(std::string_view key, std::string_view expected) {
    fail(cat("invalid type for ", backquoted(key), ": expected ", expected, ", in ", shape_));
  }

  // Must be present.
  const Json* required(std::string_view key) {
    if (error_) return nullptr;
    const Json* j = obj_.find(key);
    if (j == nullptr) fail(cat("missing field ", backquoted(key), " in ", shape_));
    return j;
  }
  // Absent or null is none.
  const Json* optional(std::string_view key) const {
    if (error_) return nullptr;
    const Json* j = obj_.find(key);
    return j != nullptr && !j->is_null() ? j : nullptr;
  }
  // Absent takes the default; null is a value of the wrong type.
  const Json* defaulted(std::string_view key) const { return error_ ? nullptr : obj_.find(key); }

  // `read` turns the value into an optional T; nothing is a wrong type.
  template <typename T, typename Read>
  std::optional<T> get(const Json* j, std::string_view key, std::string_view expected, Read&& read) {
    if (j == nullptr) return std::nullopt;
    std::optional<T> v = read(*j);
    if (!v) wrong_type(key, expected);
    return v;
  }
  // `read` gives a Result whose error text is kept as it stands.
  template <typename T, typename Read>
  std::optional<T> nested(const Json* j, Read&& read) {
    if (j == nullptr) return std::nullopt;
    Result<T, std::string> v = read(*j);
    if (!v) {
      fail(v.error());
      return std::nullopt;
    }
    return std::move(v).value();
  }

  std::string text(std::string_view key) {
    return get<std::string>(required(key), key, "a string", as_text).value_or("");
  }
  std::optional<std::string> opt_text(std::string_view key) {
    return get<std::string>(optional(key), key, "a string", as_text);
  }
  // Any integer that fits signed 64 bits.
  std::int64_t id(std::string_view key) {
    return get<std::int64_t>(required(key), key, "a signed 64-bit integer", as_i64).value_or(0);
  }
  std::optional<std::int64_t> opt_i64(std::string_view key) {
    return get<std::int64_t>(optional(key), key, "an integer", as_i64);
  }
  // Any number, integers included.
  double real(std::string_view key) {
    return get<double>(required(key), key, "a number", [](const Json& j) { return j.as_f64(); }).value_or(0);
  }
  bool flag(std::string_view key) { return get<bool>(required(key), key, "a boolean", as_bool).value_or(false); }
  bool flag_or_false(std::string_view key) {
    return get<bool>(defaulted(key), key, "a boolean", as_bool).value_or(false);
  }
  template <typename U>
  U unsigned_int(std::string_view key) {
    return get<U>(required(key), key, expected_unsigned<U>(), as_unsigned<U>).value_or(0);
  }
  std::optional<std::uint64_t> opt_u64(std::string_view key) {
    return get<std::uint64_t>(optional(key), key, expected_unsigned<std::uint64_t>(), as_unsigned<std::uint64_t>);
  }
  std::uint64_t u64_or_zero(std::string_view key) {
    return get<std::uint64_t>(defaulted(key), key, expected_unsigned<std::uint64_t>(), as_unsigned<std::uint64_t>)
        .value_or(0);
  }
  ErrorCode code(std::string_view key) {
    return get<ErrorCode>(required(key), key, "enum ErrorCode", as_code).value_or(ErrorCode::Unknown);
  }

  // Each entry by the strict value reading; a repeated key is refused too.
  value::Metrics metrics(std::string_view key) {
    value::Metrics out;
    const Json* j = required(key);
    if (j == nullptr) return out;
    const json::Object* members = j->as_object();
    if (members == nullptr) {
      wrong_type(key, "a metric map");
      return out;
    }
    for (const json::Member& m : *members) {
      std::optional<value::Value> v = value::from_json(m.second);
      if (!v) {
        fail(cat("invalid value in ", backquoted(key), ": ", value::kNoVariant, ", in ", shape_));
        return {};
      }
      // Peers write their maps in key order, so the hint makes this a
      // constant-time append; a key already there is a repeated one.
      const std::size_t before = out.size();
      out.emplace_hint(out.end(), m.first, std::move(*v));
      if (out.size() == before) {
        fail(cat("duplicate key in ", backquoted(key), ", in ", shape_));
        return {};
      }
    }
    return out;
  }

 private:
  static std::optional<std::string> as_text(const Json& j) {
    if (const std::string* s = j.as_string()) return *s;
    return std::nullopt;
  }
  static std::optional<std::int64_t> as_i64(const Json& j) { return j.as_i64(); }
  static std::optional<bool> as_bool(const Json& j) { return j.as_bool(); }
  // Any text: a word outside the table is Unknown.
  static std::optional<ErrorCode> as_code(const Json& j) {
    const std::string* w = j.as_string();
    if (w == nullptr) return std::nullopt;
    return parse_error_code(*w);
  }
  template <typename U>
  static std::optional<U> as_unsigned(const Json& j) {
    const std::optional<std::uint64_t> n = j.as_u64();
    if (!n || *n > std::numeric_limits<U>::max()) return std::nullopt;
    return static_cast<U>(*n);
  }
  template <typename U>
  static constexpr std::string_view expected_unsigned() {
    if constexpr (sizeof(U) == 2)
      return "an unsigned 16-bit integer";
    else if constexpr (sizeof(U) == 4)
      return "an unsigned 32-bit integer";
    else
      return "an unsigned 64-bit integer";
  }

  const Json& obj_;
  std::string_view shape_;
  std::optional<std::string> error_;
};

// The object's tag as an index into `tags`, or the error.
template <std::size_t N>
Result<std::size_t, std::string> tag_of(const Json& j, const std::array<std::string_view, N>& tags) {
  if (!j.is_object()) return Err{std::string("invalid type: expected a message object tagged by `t`")};
  const Json* t = j.find("t");
  if (t == nullptr) return Err{std::string("missing field `t`")};
  const std::string* word = t->as_string();
  if (word == nullptr) return Err{std::string("invalid type for `t`: expected a string")};
  for (std::size_t i = 0; i < N; ++i)
    if (tags[i] == *word) return i;
  return Err{unknown_tag(*word, tags)};
}

std::string variant_shape(std::string_view msg, std::string_view name) {
  return cat("struct variant ", msg, "::", name);
}

// ---- Field readers shared by several members ----

std::optional<rtc::Signal> read_signal(Reader& r, std::string_view key) {
  const Json* j = r.required(key);
  if (j == nullptr) return std::nullopt;
  Result<rtc::Signal, std::string> signal = rtc::signal_from_json(*j);
  if (signal) return std::move(signal).value();
  r.fail(cat("invalid ", backquoted(key), ": ", signal.error()));
  return std::nullopt;
}

template <typename Word>
Word read_word(Reader& r, std::string_view key, Result<Word, std::string> (*read)(const Json&), Word fallback) {
  const Json* j = r.required(key);
  if (j == nullptr) return fallback;
  const Result<Word, std::string> w = read(*j);
  if (w) return w.value();
  r.fail(cat("invalid ", backquoted(key), ": ", w.error()));
  return fallback;
}

std::optional<rec_mode::RecStatus> read_status(Reader& r, const Json* j) {
  return r.nested<rec_mode::RecStatus>(j, rec_mode::RecStatus::from_json);
}

// ---- Members, one reader each; `j` is the whole message ----

template <typename T>
struct As {};

ClientMsg::Auth read_member(Reader& r, const Json&, As<ClientMsg::Auth>) { return {r.text("token")}; }

ClientMsg::Cmd read_member(Reader& r, const Json&, As<ClientMsg::Cmd>) {
  ClientMsg::Cmd m;
  m.ref = r.text("ref");
  m.id = r.id("id");
  m.name = r.text("name");
  m.params = r.metrics("params");
  return m;
}

ClientMsg::RtcStart read_member(Reader& r, const Json&, As<ClientMsg::RtcStart>) {
  ClientMsg::RtcStart m;
  m.ref = r.text("ref");
  m.id = r.id("id");
  m.stream = read_word(r, "stream", rtc::stream_from_json, rtc::Stream::Sub);
  return m;
}

ClientMsg::RtcSignal read_member(Reader& r, const Json&, As<ClientMsg::RtcSignal>) {
  ClientMsg::RtcSignal m;
  m.sid = r.text("sid");
  if (std::optional<rtc::Signal> s = read_signal(r, "signal")) m.signal = std::move(*s);
  return m;
}

ClientMsg::RtcStats read_member(Reader& r, const Json&, As<ClientMsg::RtcStats>) {
  ClientMsg::RtcStats m;
  m.sid = r.text("sid");
  m.path = read_word(r, "path", rtc::path_from_json, rtc::Path::P2p);
  m.ttff_ms = r.unsigned_int<std::uint32_t>("ttff_ms");
  return m;
}

ClientMsg::RecList read_member(Reader& r, const Json&, As<ClientMsg::RecList>) {
  ClientMsg::RecList m;
  m.ref = r.text("ref");
  m.id = r.id("id");
  m.from = r.unsigned_int<std::uint64_t>("from");
  m.to = r.unsigned_int<std::uint64_t>("to");
  return m;
}

ClientMsg::RecMode read_member(Reader& r, const Json&, As<ClientMsg::RecMode>) {
  ClientMsg::RecMode m;
  m.ref = r.text("ref");
  m.id = r.id("id");
  m.set = r.get<rec_mode::RecMode>(r.optional("set"), "set", "enum RecMode",
                                   [](const Json& s) -> std::optional<rec_mode::RecMode> {
                                     const std::string* w = s.as_string();
                                     if (w == nullptr) return std::nullopt;
                                     return rec_mode::parse_mode(*w);
                                   });
  return m;
}

ClientMsg::RecFormat read_member(Reader& r, const Json&, As<ClientMsg::RecFormat>) {
  ClientMsg::RecFormat m;
  m.ref = r.text("ref");
  m.id = r.id("id");
  return m;
}

ServerMsg::Snapshot read_member(Reader& r, const Json&, As<ServerMsg::Snapshot>) {
  ServerMsg::Snapshot m;
  const Json* devices = r.required("devices");
  if (devices == nullptr) return m;
  const json::Array* items = devices->as_array();
  if (items == nullptr) {
    r.wrong_type("devices", "an array of struct DeviceLive");
    return m;
  }
  m.devices.reserve(items->size());
  for (const Json& item : *items) {
    std::optional<DeviceLive> d = r.nested<DeviceLive>(&item, DeviceLive::from_json);
    if (!d) break;
    m.devices.push_back(std::move(*d));
  }
  return m;
}

ServerMsg::Telemetry read_member(Reader& r, const Json&, As<ServerMsg::Telemetry>) {
  ServerMsg::Telemetry m;
  m.id = r.id("id");
  m.ts = r.real("ts");
  m.metrics = r.metrics("metrics");
  return m;
}

ServerMsg::Status read_member(Reader& r, const Json&, As<ServerMsg::Status>) {
  ServerMsg::Status m;
  m.id = r.id("id");
  m.online = r.flag("online");
  m.ts = r.real("ts");
  return m;
}

ServerMsg::Objs read_member(Reader& r, const Json&, As<ServerMsg::Objs>) {
  ServerMsg::Objs m;
  m.id = r.id("id");
  m.seq = r.unsigned_int<std::uint16_t>("seq");
  if (std::optional<std::vector<objs::Box>> boxes = r.get<std::vector<objs::Box>>(
          r.required("b"), "b", "an array of boxes of seven unsigned 16-bit integers", objs::boxes_from_json))
    m.b = std::move(*boxes);
  return m;
}

ServerMsg::CmdResult read_member(Reader& r, const Json&, As<ServerMsg::CmdResult>) {
  ServerMsg::CmdResult m;
  m.ref = r.text("ref");
  m.ok = r.flag("ok");
  m.message = r.opt_text("message");
  return m;
}

ServerMsg::Error read_member(Reader& r, const Json&, As<ServerMsg::Error>) {
  ServerMsg::Error m;
  m.code = r.code("code");
  m.message = r.text("message");
  return m;
}

ServerMsg::RtcReady read_member(Reader& r, const Json&, As<ServerMsg::RtcReady>) {
  ServerMsg::RtcReady m;
  m.ref = r.text("ref");
  m.sid = r.text("sid");
  const Json* servers = r.required("ice_servers");
  if (servers == nullptr) return m;
  const json::Array* items = servers->as_array();
  if (items == nullptr) {
    r.wrong_type("ice_servers", "an array of ICE servers");
    return m;
  }
  m.ice_servers.reserve(items->size());
  for (const Json& item : *items) {
    Result<rtc::IceServer, std::string> s = rtc::ice_server_from_json(item);
    if (!s) {
      r.fail(cat("invalid `ice_servers`: ", s.error()));
      break;
    }
    m.ice_servers.push_back(std::move(s).value());
  }
  return m;
}

ServerMsg::RtcFail read_member(Reader& r, const Json&, As<ServerMsg::RtcFail>) {
  ServerMsg::RtcFail m;
  m.ref = r.text("ref");
  m.code = r.code("code");
  return m;
}

ServerMsg::RtcSignal read_member(Reader& r, const Json&, As<ServerMsg::RtcSignal>) {
  ServerMsg::RtcSignal m;
  m.sid = r.text("sid");
  if (std::optional<rtc::Signal> s = read_signal(r, "signal")) m.signal = std::move(*s);
  return m;
}

ServerMsg::RtcEnd read_member(Reader& r, const Json&, As<ServerMsg::RtcEnd>) {
  ServerMsg::RtcEnd m;
  m.sid = r.text("sid");
  m.reason = read_word(r, "reason", rtc::bye_reason_from_json, rtc::ByeReason::Unknown);
  return m;
}

ServerMsg::RecList read_member(Reader& r, const Json& j, As<ServerMsg::RecList>) {
  ServerMsg::RecList m;
  m.ref = r.text("ref");
  m.id = r.id("id");
  // A bad range fails with the recording list's own text, unchanged.
  if (auto ranges = r.nested<std::vector<rec::RecRange>>(r.required("ranges"), rec::ranges_from_json))
    m.ranges = std::move(*ranges);
  m.oldest = r.opt_u64("oldest");
  m.used_mb = r.u64_or_zero("used_mb");
  m.truncated = r.flag_or_false("truncated");
  m.card = r.flag_or_false("card");
  if (auto what =
          r.get<std::vector<rec::RecWhat>>(r.defaulted("what"), "what", "an array of texts", rec::what_from_json))
    m.what = std::move(*what);
  // Detection data only adds to a list: whatever came, it never fails it.
  m.ai = rec::parse_ai_list(j.find("ai"));
  return m;
}

ServerMsg::RecFail read_member(Reader& r, const Json&, As<ServerMsg::RecFail>) {
  ServerMsg::RecFail m;
  m.ref = r.text("ref");
  m.code = r.code("code");
  return m;
}

ServerMsg::RecMode read_member(Reader& r, const Json&, As<ServerMsg::RecMode>) {
  ServerMsg::RecMode m;
  m.ref = r.text("ref");
  m.id = r.id("id");
  if (std::optional<rec_mode::RecStatus> status = read_status(r, r.required("status"))) m.status = *status;
  return m;
}

ServerMsg::RecModeFail read_member(Reader& r, const Json&, As<ServerMsg::RecModeFail>) {
  ServerMsg::RecModeFail m;
  m.ref = r.text("ref");
  m.code = r.code("code");
  m.status = read_status(r, r.optional("status"));
  return m;
}

// Sets the message to its alternative number `tag`, read from `j`.
template <typename Msg, std::size_t... I>
void read_alternative(std::size_t tag, Reader& r, const Json& j, Msg& msg, std::index_sequence<I...>) {
  ((tag == I ? (msg.v = read_member(r, j, As<std::variant_alternative_t<I, decltype(Msg::v)>>{}), 0) : 0), ...);
}

// Reads the member that the tag names: tags and names are listed in the
// order of the message's variant.
template <typename Msg, std::size_t N>
Result<Msg, std::string> read_tagged(const Json& j, const std::array<std::string_view, N>& tags,
                                     const std::array<std::string_view, N>& names, std::string_view msg_name) {
  const Result<std::size_t, std::string> tag = tag_of(j, tags);
  if (!tag) return Err{tag.error()};
  const std::string shape = variant_shape(msg_name, names[*tag]);
  if (j.has_duplicate_keys()) return Err{cat("duplicate field in ", shape)};
  Reader r(j, shape);
  Msg msg;
  read_alternative(*tag, r, j, msg, std::make_index_sequence<N>{});
  if (r.error()) return Err{*r.error()};
  return msg;
}

// ---- Writers ----

json::Json ice_server_json(const rtc::IceServer& server) {
  Json urls = Json::array();
  for (const std::string& url : server.urls) urls.push(url);
  Json out = Json::object({{"urls", std::move(urls)}});
  if (server.username) out.add("username", *server.username);
  if (server.credential) out.add("credential", *server.credential);
  return out;
}

json::Json ranges_json(const std::vector<rec::RecRange>& ranges) {
  json::Array out;
  out.reserve(ranges.size());
  for (const rec::RecRange& range : ranges) out.push_back(range.to_json());
  return Json(std::move(out));
}

// ---- Debug ----

std::string params_debug(const std::string& name, const value::Metrics& params) {
  // The command log form already knows which params are secrets; take its
  // params part rather than keep a second list of them.
  const std::string full = device_msg::debug(device_msg::Cmd{"", name, params});
  const std::string prefix = "Cmd { id: \"\", name: " + json::quote(name) + ", params: ";
  constexpr std::string_view kSuffix = " }";
  return full.substr(prefix.size(), full.size() - prefix.size() - kSuffix.size());
}

}  // namespace

// ---- ErrorCode ----

std::string_view word(ErrorCode code) { return kErrorWords[static_cast<std::size_t>(code)]; }

ErrorCode parse_error_code(std::string_view w) {
  // "unknown" is not a word of the table; it reads as Unknown all the same.
  for (std::size_t i = 0; i < kErrorWords.size(); ++i)
    if (kErrorWords[i] == w) return static_cast<ErrorCode>(i);
  return ErrorCode::Unknown;
}

Result<ErrorCode, std::string> error_code_from_json(const Json& j) {
  const std::string* w = j.as_string();
  if (w == nullptr) return Err{std::string("invalid type: expected enum ErrorCode")};
  return parse_error_code(*w);
}

// ---- DeviceLive ----

Json DeviceLive::to_json() const {
  Json out = Json::object({{"id", id}, {"online", online}});
  if (last_seen) out.add("last_seen", *last_seen);
  out.add("metrics", device_msg::values_to(metrics));
  return out;
}

Result<DeviceLive, std::string> DeviceLive::from_json(const Json& j) {
  if (!j.is_object()) return Err{cat("invalid type: expected ", kDeviceLiveShape)};
  if (j.has_duplicate_keys()) return Err{cat("duplicate field in ", kDeviceLiveShape)};
  Reader r(j, kDeviceLiveShape);
  DeviceLive device;
  device.id = r.id("id");
  device.online = r.flag("online");
  device.last_seen = r.opt_i64("last_seen");
  device.metrics = r.metrics("metrics");
  if (r.error()) return Err{*r.error()};
  return device;
}

// ---- ClientMsg ----

std::string ClientMsg::to_json() const {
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
            if (m.set) out.add("set", rec_mode::word(*m.set));
          },
          [&](const RecFormat& m) { out.add("ref", m.ref).add("id", m.id); },
      },
      v);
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

std::string debug(const ClientMsg& msg) {
  auto quoted = [](std::string_view s) { return json::quote(s); };
  return std::visit(Overload{
                        [&](const ClientMsg::Auth&) { return "Auth { token: " + std::string(kHidden) + " }"; },
                        [&](const ClientMsg::Cmd& m) {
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
  Json out = Json::object({{"t", kServerTags[v.index()]}});
  std::visit(Overload{
                 [&](const Snapshot& m) {
                   json::Array devices;
                   devices.reserve(m.devices.size());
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
                   out.add("ref", m.ref).add("id", m.id).add("ranges", ranges_json(m.ranges));
                   if (m.oldest) out.add("oldest", *m.oldest);
                   out.add("used_mb", m.used_mb).add("truncated", m.truncated).add("card", m.card);
                   out.add("what", rec::what_json(m.what)).add("ai", rec::ai_list_json(m.ai));
                 },
                 [&](const RecFail& m) { out.add("ref", m.ref).add("code", word(m.code)); },
                 [&](const RecMode& m) { out.add("ref", m.ref).add("id", m.id).add("status", m.status.to_json()); },
                 [&](const RecModeFail& m) {
                   out.add("ref", m.ref).add("code", word(m.code));
                   if (m.status) out.add("status", m.status->to_json());
                 },
             },
             v);
  return json::write(out);
}

Result<ServerMsg, std::string> ServerMsg::parse(std::string_view text) {
  Result<Json, std::string> j = json::parse_with_error(text);
  if (!j) return Err{j.error()};
  return from_json(*j);
}

Result<ServerMsg, std::string> ServerMsg::from_json(const Json& j) {
  return read_tagged<ServerMsg>(j, kServerTags, kServerNames, "ServerMsg");
}

}  // namespace halmo_proto::ws
