// Serving the page files to the web view. Every request under the local
// origin is answered from the page-file table, never from the disk: a path
// is looked up as it is, then with ".html", then with "/index.html", and
// finally falls back to "/index.html", so every route of the single-page
// application yields the page shell. An answer is typed by the file that
// answers it (its bytes, then its key's last "."-piece), never by the path
// asked for, and every answer typed HTML carries the configured content
// security policy completed with the script hashes and fresh nonces.
//
// Requests are answered on the task pool, never on the main thread: a large
// file decompresses without holding up the window.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "halmo_app_lib/page_files.hpp"
#include "halmo_proto/result.hpp"
#include "halmo_shell/config.hpp"

namespace halmo_app_lib::pages {

// The origin the page files are served under; the web view treats it as
// local and nothing reaches the network.
inline constexpr std::string_view kLocalOrigin = halmo_shell::kLocalOrigin;

// A page that wants a nonce writes these where the nonce goes; each
// occurrence gets its own fresh nonce on every load.
inline constexpr std::string_view kScriptNoncePlaceholder = "__HALMO_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__HALMO_STYLE_NONCE__";

inline constexpr std::string_view kNotFoundPrefix = "asset not found: ";

// A file found for a request path.
struct Page {
  std::string key;           // the key that found it
  std::string body;          // as served (an HTML page after nonce replacement)
  std::string content_type;  // of the file's bytes and its key
  std::optional<std::string> policy;  // Content-Security-Policy, for what is served as HTML
};

// The path a request URL names under the local origin: the URL cut at its
// first "?" or "#", less the origin; empty when nothing follows the origin
// or the URL is not under it.
std::string_view request_path(std::string_view url);

// The requested path of a request path: one trailing "/" dropped,
// percent-escapes decoded (what is not UTF-8 then becomes U+FFFD), one
// leading "/" dropped, and "index.html" when nothing is left.
std::string requested_path(std::string_view path);

// The table key of a path: "/" and its components joined by "/", where "/"
// and "\" both separate, empty and "." components are dropped and ".." is a
// component like any other, so a key never climbs out of the table.
std::string key_of(std::string_view path);

// The file for a request path with its content type and, for an answer
// typed HTML under a configured policy, the policy header; or the failure
// "asset not found: " and the requested path when not even "/index.html" is
// there.
halmo_proto::Result<Page, std::string> resolve_page(const page_files::PageFiles& files,
                                                    const halmo_shell::SecurityConfig& security, std::string_view path);

// The policy header of an HTML page: the configured policy with "'self'"
// ensured in "script-src", then one nonce source per script placeholder of
// `body` (each replaced by a fresh decimal nonce, in text order), then the
// script hashes; the same for "style-src" with the style placeholder and the
// style hashes. `body` is changed in place.
std::string policy_for(const std::map<std::string, std::string>& configured,
                       std::span<const page_files::HashSource> hashes, std::string& body);

// One request of the web view, by its URL alone: 200 with the file, or 500
// with "asset not found: " and the requested path.
halmo_shell::PageResponse serve_page_request(const page_files::PageFiles& files,
                                             const halmo_shell::SecurityConfig& security, std::string_view url);

// The context's page server: answers each request on the task pool.
halmo_shell::PageServer server(page_files::PageFiles files, halmo_shell::SecurityConfig security);

}  // namespace halmo_app_lib::pages
