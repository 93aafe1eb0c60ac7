/*
 * Encodes and decodes the discovery datagrams, each a JSON object with a version "v", a "nonce"
 * and a kind word "t". A word's position in a tag table equals the index of the matching variant
 * alternative. Parsing first passes the bytes through obj, which bounds the size, refuses repeated
 * keys and checks the version; per-kind field checks follow. Writing builds a member list, sorts
 * its keys at every depth and writes it compactly. A reply is accepted only if it echoes the
 * request's nonce. Camera-side helpers make nonces from a 32-bit value, limit requests per second
 * and test whether an IPv4 source is private.
 */
#include "halmo_proto/find.hpp"

#include <algorithm>
#include <utility>

#include "halmo_proto/fields.hpp"
#include "halmo_proto/text.hpp"

namespace halmo_proto::find {

namespace {

using fields::Fields;
using json::Json;

// Kind words, in the order of each variant's alternatives.
constexpr std::array<std::string_view, 4> kReqTags{"find", "hello", "scan", "wifi"};
constexpr std::array<std::string_view, 4> kReplyTags{"found", "hello", "nets", "wifi_ack"};
// These asserts keep each table as long as its variant, so indexing a table with v.index() when
// writing stays in bounds.
static_assert(kReqTags.size() == std::variant_size_v<decltype(FindReq::v)>);
static_assert(kReplyTags.size() == std::variant_size_v<decltype(FindReply::v)>);

template <std::size_t N>
std::optional<std::size_t> tag_index(const std::array<std::string_view, N>& tags, std::string_view tag) {
  // Linear search over four words; the position found is the variant index, so "scan" gives 2.
  const auto it = std::find(tags.begin(), tags.end(), tag);
  if (it == tags.end()) return std::nullopt;
  return static_cast<std::size_t>(it - tags.begin());
}

// Exactly `digits` hexadecimal digits of either case.
bool hex_of_length(std::string_view s, std::size_t digits) {
  // The length is compared before unhexing, so a string of the wrong length is refused without
  // being decoded.
  return s.size() == digits && text::unhex(s).has_value();
}

// A string under `key` of at most 64 bytes, with no C0 control, DEL or C1
// control; nothing otherwise.
std::optional<std::string> readable(const Json& object, std::string_view key) {
  std::optional<std::string> t = s(object, key);
  if (!t || t->size() > kMaxTextBytes) return std::nullopt;
  for (std::size_t at = 0; at < t->size();) {
    // next_char moves `at` forward itself, since the loop has no step of its own; a malformed
    // sequence gives nothing and the whole string is refused.
    const std::optional<char32_t> c = text::next_char(*t, at);
    if (!c || *c < 0x20 || (*c >= 0x7f && *c <= 0x9f)) return std::nullopt;
  }
  return t;
}

// Sorting at every depth makes the output independent of the order members were added.
std::string written(json::Object members) { return json::write(json::sorted_deep(Json(std::move(members)))); }

}  // namespace

// ---- Shared steps ----

std::optional<Json> obj(std::string_view bytes) {
  // The size bound is checked before parsing, so oversized input never reaches the parser.
  if (bytes.size() > kMaxDatagramBytes) return std::nullopt;
  std::optional<Json> j = json::parse(bytes);
  if (!j) return std::nullopt;
  // An object with no key twice: a repeated "nonce" or "t" would mean
  // different things to readers that keep the first or the last.
  std::optional<Fields> f = Fields::of(*j);
  if (!f) return std::nullopt;
  // A missing or non-integer "v" is recorded in f rather than returned, so it is checked through
  // f->ok() together with the version match.
  const std::int64_t version = f->required("v", Fields::as_i64);
  if (!f->ok() || version != kVersion) return std::nullopt;
  return j;
}

// Only a string value counts; a present number, array or null gives nothing, just like a missing
// key.
std::optional<std::string> s(const Json& object, std::string_view key) {
  const Json* value = object.find(key);
  if (value == nullptr) return std::nullopt;
  if (const std::string* text = value->as_string()) return *text;
  return std::nullopt;
}

std::optional<Ident> ident_parse(const Json& object) {
  std::optional<std::string> project = readable(object, "project");
  std::optional<std::string> uid = readable(object, "uid");
  // Only project and uid can refuse the identity, and both must also pass is_id; the other fields
  // are optional.
  if (!project || !text::is_id(*project) || !uid || !text::is_id(*uid)) return std::nullopt;
  Ident ident;
  ident.project = std::move(*project);
  ident.uid = std::move(*uid);
  // A missing or unreadable model, name or fw becomes an empty string instead of refusing the
  // reply.
  ident.model = readable(object, "model").value_or(std::string());
  ident.name = readable(object, "name").value_or(std::string());
  ident.fw = readable(object, "fw").value_or(std::string());
  std::optional<std::string> web = readable(object, "web");
  // A web path is kept only when it is non-empty and starts with '/'; any other value is dropped
  // without failing.
  if (web && !web->empty() && web->front() == '/') ident.web = std::move(web);
  return ident;
}

// model, name and fw are always written, even when empty; web only when present. Members are
// appended unsorted, and written() sorts them.
void ident_json(json::Object& object, const Ident& ident) {
  object.emplace_back("project", ident.project);
  object.emplace_back("uid", ident.uid);
  object.emplace_back("model", ident.model);
  object.emplace_back("name", ident.name);
  object.emplace_back("fw", ident.fw);
  if (ident.web) object.emplace_back("web", *ident.web);
}

// ---- Requests ----

std::string FindReq::to_bytes() const {
  json::Object members{{"v", kVersion}, {"t", kReqTags[v.index()]}, {"nonce", nonce}};
  if (const Wifi* wifi = std::get_if<Wifi>(&v)) {
    members.emplace_back("app_pk", wifi->app_pk);
    members.emplace_back("iv", wifi->iv);
    members.emplace_back("ct", wifi->ct);
  }
  return written(std::move(members));
}

std::optional<FindReq> FindReq::parse(std::string_view bytes) {
  const std::optional<Json> o = obj(bytes);
  if (!o) return std::nullopt;
  std::optional<std::string> nonce = s(*o, "nonce");
  if (!nonce || !hex_of_length(*nonce, kNonceDigits)) return std::nullopt;
  const std::optional<std::string> t = s(*o, "t");
  const std::optional<std::size_t> kind = t ? tag_index(kReqTags, *t) : std::nullopt;
  if (!kind) return std::nullopt;
  // Find is the default alternative, so kind 0 needs no assignment.
  FindReq req{std::move(*nonce), Find{}};
  switch (*kind) {
    case 0:
      break;
    case 1:
      req.v = Hello{};
      break;
    case 2:
      req.v = Scan{};
      break;
    default: {
      std::optional<std::string> app_pk = s(*o, "app_pk");
      std::optional<std::string> iv = s(*o, "iv");
      std::optional<std::string> ct = s(*o, "ct");
      // The ciphertext has only a minimum length and must unhex; the key and IV must have exact
      // lengths.
      if (!app_pk || !hex_of_length(*app_pk, kKeyDigits) || !iv || !hex_of_length(*iv, kIvDigits) || !ct ||
          ct->size() < kMinCtDigits || !text::unhex(*ct))
        return std::nullopt;
      req.v = Wifi{std::move(*app_pk), std::move(*iv), std::move(*ct)};
    }
  }
  return req;
}

// ---- Replies ----

std::optional<FindReply> FindReply::parse(std::string_view bytes, std::string_view nonce) {
  const std::optional<Json> o = obj(bytes);
  if (!o) return std::nullopt;
  const std::optional<std::string> echoed = s(*o, "nonce");
  // An exact string comparison: a reply whose nonce differs from the sent one, even only in letter
  // case, is refused.
  if (!echoed || *echoed != nonce) return std::nullopt;
  const std::optional<std::string> t = s(*o, "t");
  const std::optional<std::size_t> kind = t ? tag_index(kReplyTags, *t) : std::nullopt;
  if (!kind) return std::nullopt;
  // The object here has already passed obj's duplicate-key check.
  Fields f(*o);
  switch (*kind) {
    case 0: {
      std::optional<Ident> ident = ident_parse(*o);
      if (!ident) return std::nullopt;
      return FindReply{Found{std::move(*ident)}};
    }
    case 1: {
      std::optional<Ident> ident = ident_parse(*o);
      std::optional<std::string> cam_pk = s(*o, "cam_pk");
      if (!ident || !cam_pk || !hex_of_length(*cam_pk, kKeyDigits)) return std::nullopt;
      return FindReply{Hello{std::move(*ident), std::move(*cam_pk)}};
    }
    case 2: {
      // "nets" is required and must be an array; otherwise f.ok() fails and the reply is refused.
      const json::Array* items = f.required("nets", Fields::as_array);
      if (!f.ok()) return std::nullopt;
      Nets nets;
      for (const Json& item : *items) {
        // Items after the first kMaxNets accepted networks are ignored.
        if (nets.nets.size() == kMaxNets) break;
        Result<wifi::WifiNet, std::string> net = wifi::WifiNet::from_json(item);
        // An entry that WifiNet::from_json refuses is skipped and does not refuse the reply.
        if (net) nets.nets.push_back(std::move(net).value());
      }
      return FindReply{std::move(nets)};
    }
    default: {
      // "ok" must read as a flag; a failure shows up through f.ok(). An unreadable "reason" is
      // simply left absent.
      const bool ok = f.flag("ok");
      if (!f.ok()) return std::nullopt;
      return FindReply{WifiAck{ok, readable(*o, "reason")}};
    }
  }
}

std::string FindReply::to_bytes(std::string_view nonce) const {
  json::Object members{{"v", kVersion}, {"nonce", nonce}, {"t", kReplyTags[v.index()]}};
  if (const Found* found = std::get_if<Found>(&v)) {
    ident_json(members, found->ident);
  } else if (const Hello* hello = std::get_if<Hello>(&v)) {
    ident_json(members, hello->ident);
    members.emplace_back("cam_pk", hello->cam_pk);
  } else if (const WifiAck* ack = std::get_if<WifiAck>(&v)) {
    members.emplace_back("ok", ack->ok);
    if (ack->reason) members.emplace_back("reason", *ack->reason);
  } else {
    // The longest prefix of networks that fits one datagram, down to none.
    const std::vector<wifi::WifiNet>& nets = std::get<Nets>(v).nets;
    members.emplace_back("nets", Json::array());
    // Tries n = min(count, kMaxNets) first, then one fewer each round. For example, with 20 nets
    // of which 15 fit, it writes 20, 19, … 15 and returns on the 15th. The n == 0 test ends the
    // loop before n could wrap around.
    for (std::size_t n = std::min(nets.size(), kMaxNets);; --n) {
      json::Array listed;
      listed.reserve(n);
      for (std::size_t i = 0; i < n; ++i) listed.push_back(nets[i].to_json_value());
      // members.back() is the "nets" placeholder added just above, which is replaced on every
      // round.
      members.back().second = Json(std::move(listed));
      std::string text = written(members);
      if (n == 0 || text.size() <= kMaxDatagramBytes) return text;
    }
  }
  // Reached only by the non-Nets kinds; the Nets branch always returns from inside its loop.
  return written(std::move(members));
}

// ---- Camera side ----

std::string new_nonce(std::uint32_t value) {
  // The bytes are taken lowest first, so 0x01020304 gives the hex of bytes 04 03 02 01, that is
  // "04030201".
  const std::array<char, 4> bytes{static_cast<char>(value & 0xff), static_cast<char>((value >> 8) & 0xff),
                                  static_cast<char>((value >> 16) & 0xff), static_cast<char>((value >> 24) & 0xff)};
  return text::hex(std::string_view(bytes.data(), bytes.size()));
}

bool RateLimit::allow(Instant now) {
  // A new one-second window starts when there is none or a full second has passed. A `now` earlier
  // than start does not reset the window.
  if (!start || (now >= *start && now - *start >= std::chrono::seconds(1))) {
    start = now;
    count = 0;
  }
  // With a limit of 3, the fourth call within one window is refused, and so is every later call
  // until the window resets.
  if (count >= limit) return false;
  ++count;
  return true;
}

bool private_src(const IpAddr& addr) {
  const Ipv4* v4 = std::get_if<Ipv4>(&addr);
  // Any IPv6 source counts as not private.
  if (v4 == nullptr) return false;
  const std::uint8_t first = (*v4)[0];
  const std::uint8_t second = (*v4)[1];
  // The ranges are 10/8, 172.16/12, 192.168/16 and 100.64/10.
  return first == 10 || (first == 172 && second >= 16 && second <= 31) || (first == 192 && second == 168) ||
         (first == 100 && second >= 64 && second <= 127);
}

}  // namespace halmo_proto::find
