#include "halmo_proto/ota.hpp"

#include <algorithm>

#include "halmo_proto/text.hpp"

namespace halmo_proto::ota {

namespace {

constexpr std::string_view kScheme = "https://";

bool is_hex_digit(char c) { return text::is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// One optional "+", then decimal digits only, 1 to 65535.
std::optional<std::uint16_t> parse_port(std::string_view s) {
  const auto n = text::parse_decimal(s, UINT16_MAX);
  if (!n || *n == 0) return std::nullopt;
  return static_cast<std::uint16_t>(*n);
}

}  // namespace

std::optional<HttpsUrl> parse_https_url(std::string_view text) {
  if (text.size() > kMaxUrlBytes) return std::nullopt;
  for (char c : text) {
    if (c < '!' || c > '~') return std::nullopt;
  }
  if (text.substr(0, kScheme.size()) != kScheme) return std::nullopt;
  std::string_view rest = text.substr(kScheme.size());
  rest = rest.substr(0, rest.find('#'));

  const std::size_t authority_end = std::min(rest.find_first_of("/?"), rest.size());
  const std::string_view authority = rest.substr(0, authority_end);
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;

  HttpsUrl url;
  std::optional<std::string_view> port_text;
  if (authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view literal = authority.substr(1, close - 1);
    if (literal.empty()) return std::nullopt;
    for (char c : literal) {
      if (!is_hex_digit(c) && c != '.' && c != ':') return std::nullopt;
    }
    url.host = std::string(literal);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port_text = after.substr(1);
    }
  } else {
    const std::size_t colon = authority.find(':');
    const std::string_view host = authority.substr(0, colon);
    if (host.empty() || host.size() > kMaxHostBytes) return std::nullopt;
    for (char c : host) {
      if (!text::is_ascii_alnum(c) && c != '-' && c != '.') return std::nullopt;
    }
    url.host = text::ascii_lower(host);
    if (colon != std::string_view::npos) port_text = authority.substr(colon + 1);
  }
  if (port_text) {
    auto port = parse_port(*port_text);
    if (!port) return std::nullopt;
    url.port = *port;
  }

  const std::string_view path = rest.substr(authority_end);
  if (path.empty()) {
    url.path = "/";
  } else if (path.front() == '?') {
    url.path = "/";
    url.path += path;
  } else {
    url.path = std::string(path);
  }
  return url;
}

}  // namespace halmo_proto::ota
