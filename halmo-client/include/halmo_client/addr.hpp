// Server addresses: the one rule by which a typed or stored server address is
// accepted and normalised, and the one way a request URL is built from that
// address and an API path. The page uses it for the user's address; the native
// fetch builds every URL it requests with `api_url`, so a request can never
// leave the "/v1/" tree of the normalised server or carry credentials in its
// URL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "halmo_proto/result.hpp"

namespace halmo_client::addr {

enum class AddrError : std::uint8_t {
  Empty,     // nothing left after trimming
  Invalid,   // malformed
  Insecure,  // plain "http://" where only a secure address is allowed
};

enum class UrlError : std::uint8_t {
  BadBase,  // the base is refused or not already in normalised form
  BadPath,  // the path is refused
};

// Trims Unicode white space, then refuses inner white space, "#" and "?", a
// scheme other than "https://" or "http://" (any letter case), an "@" in the
// authority, a port that is not 1 to 65535 in ASCII digits, and an empty host.
// Plain "http://" passes only with `allow_loopback_http` and a loopback host.
// The result is the scheme in lower case, the rest as typed, with every
// trailing "/" removed.
halmo_proto::Result<std::string, AddrError> parse_server(std::string_view text, bool allow_loopback_http);

// "localhost", "127.0.0.1" or "[::1]", ASCII letter case ignored; nothing else
// (not ::1 without brackets, not 127.0.0.2, not "localhost.").
bool is_loopback_host(std::string_view host);

// The stored address when present and accepted, else the default when
// accepted, else nothing. The page stores the user's address under
// "halmo.server".
std::optional<std::string> stored_server(std::optional<std::string_view> stored, std::string_view fallback,
                                         bool allow_loopback_http);

// The base immediately followed by the path. The base must already be the
// normalised form of itself. The path must begin "/v1/", be printable ASCII
// without space, "\", "@" or "#", hold at most one "?", be at most 2048 bytes,
// and its part before "?" must be at least 5 bytes and free of "..", "//" and
// "%2e" in any case (the query may hold them).
halmo_proto::Result<std::string, UrlError> api_url(std::string_view base, std::string_view path,
                                                   bool allow_loopback_http);

}  // namespace halmo_client::addr
