/*
 * Validates and normalises a server base address and builds API request URLs on top of it.
 * parse_server accepts only an http or https address with a non-empty host, an optional numeric
 * port, and no user part, query or fragment. Plain http passes only for a loopback host, and only
 * when the caller allows it. It returns the scheme in lower case, followed by the rest without
 * trailing slashes. api_url requires its base to be exactly such a normalised address, and checks
 * the path's shape before joining the two; stored_server returns the first of the stored and
 * fallback addresses that parses.
 */
#include "halmo_client/addr.hpp"

#include <algorithm>

#include "halmo_proto/text.hpp"

namespace halmo_client::addr {

namespace {

using halmo_proto::Err;
namespace text = halmo_proto::text;

// Upper bound on the whole path, query included.
constexpr std::size_t kMaxPathBytes = 2048;
constexpr std::size_t kMinHeadBytes = 5;  // "/v1/" and at least one more byte

// Only the first prefix.size() bytes are compared, so a shorter s gives false rather than reading
// past its end.
bool starts_with_ignoring_case(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && text::ascii_iequals(s.substr(0, prefix.size()), prefix);
}

// A port: only ASCII digits, read as 1 to 65535.
bool is_port(std::string_view s) {
  // A leading '+' is refused here before parse_decimal sees it; zero is refused after the read.
  if (s.starts_with('+')) return false;
  const auto value = text::parse_decimal(s, 65535);
  return value && *value >= 1;
}

}  // namespace

// Compared after ASCII lower-casing, so "LOCALHOST" matches; the IPv6 form must keep its brackets,
// and any port must already be cut off.
bool is_loopback_host(std::string_view host) {
  const std::string lower = text::ascii_lower(host);
  return lower == "localhost" || lower == "127.0.0.1" || lower == "[::1]";
}

halmo_proto::Result<std::string, AddrError> parse_server(std::string_view input, bool allow_loopback_http) {
  const std::string_view s = text::trim(input);
  if (s.empty()) return Err(AddrError::Empty);
  // Whitespace anywhere, or any '#' or '?', rejects the address, so a normalised base never
  // carries a query or fragment.
  if (text::has_white_space(s) || s.find_first_of("#?") != std::string_view::npos) return Err(AddrError::Invalid);

  std::string_view scheme;
  if (starts_with_ignoring_case(s, "https://")) {
    scheme = "https://";
  } else if (starts_with_ignoring_case(s, "http://")) {
    scheme = "http://";
  } else {
    return Err(AddrError::Invalid);
  }
  // The authority runs to the first '/' or to the end; an '@' in it would bring in a user part and
  // is refused.
  const std::string_view rest = s.substr(scheme.size());
  const std::string_view authority = rest.substr(0, rest.find('/'));
  if (authority.find('@') != std::string_view::npos) return Err(AddrError::Invalid);

  std::string_view host = authority;
  // The last colon marks a port only when no ']' follows it: in "[::1]" the text after the last
  // colon is "1]", so the whole is the host, while in "[::1]:8080" it is the port "8080".
  if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    const std::string_view after = authority.substr(colon + 1);
    if (after.find(']') == std::string_view::npos) {
      if (!is_port(after)) return Err(AddrError::Invalid);
      host = authority.substr(0, colon);
    }
  }
  if (host.empty()) return Err(AddrError::Invalid);
  if (scheme == "http://" && !(allow_loopback_http && is_loopback_host(host))) return Err(AddrError::Insecure);

  std::string_view kept = rest;
  while (!kept.empty() && kept.back() == '/') kept.remove_suffix(1);
  std::string out(scheme);
  out.append(kept);
  return out;
}

std::optional<std::string> stored_server(std::optional<std::string_view> stored, std::string_view fallback,
                                         bool allow_loopback_http) {
  if (stored) {
    if (auto server = parse_server(*stored, allow_loopback_http)) return std::move(server).value();
  }
  if (auto server = parse_server(fallback, allow_loopback_http)) return std::move(server).value();
  return std::nullopt;
}

halmo_proto::Result<std::string, UrlError> api_url(std::string_view base, std::string_view path,
                                                   bool allow_loopback_http) {
  const auto server = parse_server(base, allow_loopback_http);
  // Comparing the normalised form with base itself rejects any base that parse_server would
  // change, such as one with a trailing slash or an upper-case scheme.
  if (!server || server.value() != base) return Err(UrlError::BadBase);

  // head is the path before its first '?'. The climbing checks look only at head, while the
  // printable, odd-character and size checks cover the whole path.
  const std::string_view head = path.substr(0, path.find('?'));
  // With kMinHeadBytes, "/v1/" alone is too short and "/v1/x" is the shortest head accepted.
  const bool fits = head.size() >= kMinHeadBytes && path.size() <= kMaxPathBytes && path.starts_with("/v1/");
  const bool printable = std::all_of(path.begin(), path.end(), [](char ch) { return ch >= '!' && ch <= '~'; });
  // The encoded dot is searched in a lower-cased copy, so "%2E" is caught too.
  const bool climbs = head.find("..") != std::string_view::npos || head.find("//") != std::string_view::npos ||
                      text::ascii_lower(head).find("%2e") != std::string_view::npos;
  const bool odd = path.find_first_of("\\@#") != std::string_view::npos;
  // At most one '?' is allowed, so the query part itself holds none.
  const bool queries = std::count(path.begin(), path.end(), '?') > 1;
  if (!fits || !printable || climbs || odd || queries) return Err(UrlError::BadPath);

  std::string url(base);
  url.append(path);
  return url;
}

}  // namespace halmo_client::addr
