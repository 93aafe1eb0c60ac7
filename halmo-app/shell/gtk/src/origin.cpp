#include "origin.hpp"

namespace halmo_shell::gtk {

namespace {

constexpr std::string_view kHttp = "http://";
constexpr std::string_view kLocalhost = ".localhost";

bool is_word(std::string_view word) {
  if (word.empty()) return false;
  for (const char c : word) {
    const bool lower = c >= 'a' && c <= 'z';
    const bool digit = c >= '0' && c <= '9';
    if (!lower && !digit && c != '-') return false;
  }
  return word.front() >= 'a' && word.front() <= 'z';
}

// What follows the view origin in `url`, when `url` is under it.
std::optional<std::string_view> rest_under(const ViewOrigin& view, std::string_view url) {
  if (!url.starts_with(view.origin)) return std::nullopt;
  const std::string_view rest = url.substr(view.origin.size());
  if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#') return std::nullopt;
  return rest;
}

}  // namespace

std::optional<ViewOrigin> view_origin(std::string_view local_origin) {
  if (!local_origin.starts_with(kHttp) || !local_origin.ends_with(kLocalhost)) return std::nullopt;
  const std::string_view word = local_origin.substr(kHttp.size(), local_origin.size() - kHttp.size() - kLocalhost.size());
  // A URI scheme is letters, digits and "+-."; the word is kept to the
  // lower-case letters, digits and "-" that are also a host label.
  if (!is_word(word)) return std::nullopt;
  return ViewOrigin{std::string(word), std::string(word) + "://localhost"};
}

std::string view_url(const ViewOrigin& view, std::string_view page_path) {
  std::string url = view.origin;
  if (!page_path.starts_with('/')) url.push_back('/');
  url.append(page_path);
  return url;
}

bool is_local(const ViewOrigin& view, std::string_view url) { return rest_under(view, url).has_value(); }

std::optional<std::string> local_url(const ViewOrigin& view, std::string_view local_origin, std::string_view url) {
  const auto rest = rest_under(view, url);
  if (!rest) return std::nullopt;
  std::string local(local_origin);
  local.append(*rest);
  return local;
}

}  // namespace halmo_shell::gtk
