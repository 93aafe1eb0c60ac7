// The datagrams the app and a camera exchange on the local network: a
// discovery request every camera answers with its identity, and the three
// requests of a set-up session with a camera in access-point mode (greeting,
// Wi-Fi scan, sealed credentials). Both ends live here and share every rule.
// Each datagram is one compact JSON object of at most 1400 bytes with "v" 1,
// "nonce" and "t", keys in ascending byte order. Sockets, ports, broadcast,
// time-outs and retries belong to the native shell.
//
// A reply is read only against the nonce of the request just sent, so stale
// answers, answers to other requests and foreign traffic are dropped without
// looking at the sender. Readers never say why they refused a datagram.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "halmo_proto/json.hpp"
#include "halmo_proto/wifi.hpp"

namespace halmo_proto::find {

inline constexpr std::size_t kMaxDatagramBytes = 1400;
inline constexpr std::int64_t kVersion = 1;
inline constexpr std::size_t kNonceDigits = 8;
inline constexpr std::size_t kKeyDigits = 64;     // an X25519 public key
inline constexpr std::size_t kIvDigits = 24;      // a 12-byte AEAD nonce
inline constexpr std::size_t kMinCtDigits = 34;   // one byte and the 16-byte tag
inline constexpr std::size_t kMaxNets = 25;
// Identity and reason texts.
inline constexpr std::size_t kMaxTextBytes = 64;

// A camera's identity.
struct Ident {
  std::string project;  // an identifier: 1 to 32 of ASCII letters, digits, '-', '_'
  std::string uid;      // likewise
  std::string model;    // empty when not given
  std::string name;
  std::string fw;                  // firmware version
  std::optional<std::string> web;  // a path on the camera's own web server, begins "/"

  friend bool operator==(const Ident&, const Ident&) = default;
};

// A request, app to camera.
struct FindReq {
  struct Find {  // "find": discovery, answered by "found"
    friend bool operator==(const Find&, const Find&) = default;
  };
  struct Hello {  // "hello": opens a set-up session, answered by "hello"
    friend bool operator==(const Hello&, const Hello&) = default;
  };
  struct Scan {  // "scan": the networks the camera sees, answered by "nets"
    friend bool operator==(const Scan&, const Scan&) = default;
  };
  struct Wifi {  // "wifi": sealed credentials, answered by "wifi_ack"
    std::string app_pk;  // 64 hex digits
    std::string iv;      // 24 hex digits
    std::string ct;      // an even number of hex digits, at least 34
    friend bool operator==(const Wifi&, const Wifi&) = default;
  };

  std::string nonce;  // 8 hex digits
  std::variant<Find, Hello, Scan, Wifi> v;

  // The datagram; writes what it is given, unchecked.
  std::string to_bytes() const;
  // The camera's reading: a nonce of exactly 8 hex digits of either case,
  // kept as sent; for "wifi" the three hex texts of their lengths, kept as
  // sent. Nothing on any fault.
  static std::optional<FindReq> parse(std::string_view bytes);

  friend bool operator==(const FindReq&, const FindReq&) = default;
};

// A reply, camera to app.
struct FindReply {
  struct Found {  // "found"
    Ident ident;
    friend bool operator==(const Found&, const Found&) = default;
  };
  struct Hello {  // "hello": with the camera's one-use public key
    Ident ident;
    std::string cam_pk;  // 64 hex digits
    friend bool operator==(const Hello&, const Hello&) = default;
  };
  struct Nets {  // "nets"
    std::vector<wifi::WifiNet> nets;  // at most 25
    friend bool operator==(const Nets&, const Nets&) = default;
  };
  struct WifiAck {  // "wifi_ack"
    bool ok = false;
    std::optional<std::string> reason;  // a refusal word when the camera refused
    friend bool operator==(const WifiAck&, const WifiAck&) = default;
  };

  std::variant<Found, Hello, Nets, WifiAck> v;

  // The app's reading, given the nonce of the request it sent: the reply's
  // nonce must equal it byte for byte. "nets" keeps the first 25 networks
  // that read, skipping the others; "wifi_ack" drops an unreadable reason.
  // Nothing on any other fault. The caller checks the kind is the one it
  // asked for.
  static std::optional<FindReply> parse(std::string_view bytes, std::string_view nonce);
  // The camera's datagram echoing `nonce`. "nets" holds the longest prefix
  // of at most 25 networks that keeps the datagram within 1400 bytes.
  std::string to_bytes(std::string_view nonce) const;

  friend bool operator==(const FindReply&, const FindReply&) = default;
};

// The nonce text of 32 random bits: their four bytes little-endian, as
// lower-case hex (0x0A0B0C0D gives "0d0c0b0a").
std::string new_nonce(std::uint32_t value);

// The camera's limit on requests answered per second.
struct RateLimit {
  using Instant = std::chrono::steady_clock::time_point;

  std::optional<Instant> start;  // of the current window; none before the first request
  std::uint32_t limit = 0;       // per window
  std::uint32_t count = 0;       // requests allowed in the window

  // True when a request at `now` may be answered, and counts it. A window
  // lasts one second from its first request; a clock seen going backwards
  // keeps the window. Refused requests are not counted.
  bool allow(Instant now);
};

// An IP address as a socket gives it: 4 bytes of IPv4 or 16 of IPv6, in
// network order.
using Ipv4 = std::array<std::uint8_t, 4>;
using Ipv6 = std::array<std::uint8_t, 16>;
using IpAddr = std::variant<Ipv4, Ipv6>;

// True only for a private or shared-address-space IPv4 source: 10/8,
// 172.16/12, 192.168/16 and 100.64/10. Loopback, link-local and every IPv6
// address (IPv4-mapped ones included) are not.
bool private_src(const IpAddr& addr);

// ---- The steps the readers and writers share ----

// The datagram's top-level object: at most 1400 bytes, one JSON object, no
// key given twice, "v" the integer 1 written as such. Nothing otherwise.
std::optional<json::Json> obj(std::string_view bytes);
// The string under `key`, or nothing when absent or not a string.
std::optional<std::string> s(const json::Json& object, std::string_view key);
// The identity in a reply object: "project" and "uid" required identifiers;
// "model", "name", "fw" empty unless readable texts; "web" kept only when a
// readable text beginning "/". A readable text is a string of at most 64
// bytes with no character below U+0020 nor from U+007F to U+009F.
std::optional<Ident> ident_parse(const json::Json& object);
// Adds the identity's keys to an object: all five texts, "web" when present.
void ident_json(json::Object& object, const Ident& ident);

}  // namespace halmo_proto::find
