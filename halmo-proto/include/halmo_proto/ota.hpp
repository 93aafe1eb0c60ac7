// Firmware and model downloads: the one form of address a camera will fetch
// from. A camera is handed an address by the server and fetches it with its
// own client, so the reader accepts a single plain shape and nothing that a
// looser URL parser might read differently (user information, blanks,
// non-ASCII bytes, odd ports).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halmo_proto::ota {

inline constexpr std::size_t kMaxUrlBytes = 2048;
inline constexpr std::size_t kMaxHostBytes = 253;
inline constexpr std::uint16_t kHttpsPort = 443;

// An accepted absolute https address.
struct HttpsUrl {
  // A host name in lower case, or the text between the brackets of an
  // address literal, as written.
  std::string host;
  std::uint16_t port = kHttpsPort;  // 1 to 65535
  std::string path;                 // begins with "/", query included
  friend bool operator==(const HttpsUrl&, const HttpsUrl&) = default;
};

// Accepts only "https://" (lower case) then an authority up to the first "/"
// or "?": a host of 1 to 253 letters, digits, "-" and "." or a bracketed
// literal of hexadecimal digits, "." and ":", then optionally ":" and a port
// of 1 to 65535 (one leading "+" allowed). The whole text is at most 2048
// bytes of "!" to "~"; a fragment is dropped. Refuses user information ("@"),
// an empty host or port, port 0 and anything after a literal's "]" but a port.
std::optional<HttpsUrl> parse_https_url(std::string_view text);

}  // namespace halmo_proto::ota
