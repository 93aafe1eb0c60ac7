/*
 * Answers page requests from the bundled page files under a Content-Security-Policy. A URL under
 * the local origin becomes a decoded relative path, then a list of table keys tried in turn, and
 * the first file found is typed by its own key and content. For HTML with a configured policy,
 * nonce placeholders in the body get fresh random nonces, and the configured directives gain
 * `'self'`, those nonces and the build-time hashes. `server` wraps this as a handler that runs
 * each request on the shell runtime's executor.
 */
#include "halmo_app_lib/pages.hpp"

#include <asio/post.hpp>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "halmo_app_lib/content_type.hpp"
#include "halmo_proto/crypto.hpp"
#include "halmo_proto/text.hpp"
#include "halmo_shell/runtime.hpp"

namespace halmo_app_lib::pages {

namespace {

namespace crypto = halmo_proto::crypto;
using halmo_proto::Err;
using page_files::HashSource;

constexpr std::string_view kHtml = "text/html";

// "%" and two hex digits become that byte; any other "%" stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: `a%2Fb` gives `a/b`, while `%zz` or a trailing `%4`
    // stays as written.
    if (text[i] == '%' && i + 2 < text.size()) {
      if (const auto byte = halmo_proto::text::hex_byte(text[i + 1], text[i + 2])) {
        out += static_cast<char>(*byte);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// The policy as directive name to its sources, in the configured order.
using Directives = std::map<std::string, std::vector<std::string>>;

// Splits each configured value on whitespace, so `" 'self'  https:"` gives `'self'` and `https:`.
// A name with an empty value still becomes a directive with no sources.
Directives directives_of(const std::map<std::string, std::string>& configured) {
  Directives out;
  for (const auto& [name, value] : configured) {
    auto& sources = out[name];
    std::size_t pos = 0;
    while (pos < value.size()) {
      const std::size_t start = value.find_first_not_of(" \t\n\f\r", pos);
      if (start == std::string::npos) break;
      std::size_t end = value.find_first_of(" \t\n\f\r", start);
      if (end == std::string::npos) end = value.size();
      sources.emplace_back(value, start, end - start);
      pos = end;
    }
  }
  return out;
}

// Joins as `name src src; name src`, with directives in the map's name order.
std::string write(const Directives& directives) {
  std::string out;
  for (const auto& [name, sources] : directives) {
    if (!out.empty()) out += "; ";
    out += name;
    for (const auto& source : sources) {
      out += ' ';
      out += source;
    }
  }
  return out;
}

// Replaces each placeholder in `body` by a fresh nonce and returns the
// nonces in text order. Without a random source a placeholder stays as it
// is and gets no source, so what it marks does not run.
std::vector<std::string> replace_nonces(std::string& body, std::string_view placeholder) {
  std::vector<std::string> nonces;
  std::size_t found = body.find(placeholder);
  if (found == std::string::npos) return nonces;
  std::string out;
  out.reserve(body.size());
  std::size_t copied = 0;
  // Each search resumes after the placeholder in the original body, so inserted nonces are never
  // searched.
  for (; found != std::string::npos; found = body.find(placeholder, found + placeholder.size())) {
    out.append(body, copied, found - copied);
    copied = found + placeholder.size();
    const auto value = crypto::random_u64();
    if (!value) {
      out += placeholder;
      continue;
    }
    nonces.push_back(std::to_string(*value));
    out += nonces.back();
  }
  out.append(body, copied);
  body = std::move(out);
  return nonces;
}

// Leaves the directive as configured when there is neither a nonce nor a hash of this kind.
// Otherwise it adds `'self'` once, then each nonce, then each matching hash, creating the
// directive if it was absent.
void complete(Directives& directives, const std::string& name, const std::vector<std::string>& nonces,
              std::span<const HashSource> hashes, HashSource::Kind kind) {
  bool any_hash = false;
  for (const auto& hash : hashes) any_hash = any_hash || hash.kind == kind;
  if (nonces.empty() && !any_hash) return;
  auto& sources = directives[name];
  if (std::find(sources.begin(), sources.end(), "'self'") == sources.end()) sources.emplace_back("'self'");
  for (const auto& nonce : nonces) sources.push_back("'nonce-" + nonce + "'");
  for (const auto& hash : hashes) {
    if (hash.kind == kind) sources.emplace_back(hash.text);
  }
}

}  // namespace

// Cuts off the query and fragment, then keeps what follows `kLocalOrigin`. Any URL outside that
// origin, or the bare origin, gives an empty path.
std::string_view request_path(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  if (url.size() <= kLocalOrigin.size() || !url.starts_with(kLocalOrigin)) return {};
  return url.substr(kLocalOrigin.size());
}

// Drops one trailing and one leading `/` around decoding, so `/docs/` becomes `docs`.
std::string requested_path(std::string_view path) {
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = halmo_proto::text::lossy_utf8(percent_decode(path));
  if (decoded.empty()) return "index.html";
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

// Splits on `/` or `\`, drops empty and `.` pieces, and joins the rest with leading `/`. So
// `a//./b\c` gives `/a/b/c`, no pieces give `/`, and `..` pieces are kept as they are.
std::string key_of(std::string_view path) {
  std::string key;
  key.reserve(path.size() + 1);
  std::size_t pos = 0;
  // `<=` lets the piece after the last separator be read; the loop ends once `end` reaches the
  // size.
  while (pos <= path.size()) {
    std::size_t end = path.find_first_of("/\\", pos);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view component = path.substr(pos, end - pos);
    if (!component.empty() && component != ".") {
      key += '/';
      key += component;
    }
    pos = end + 1;
  }
  return key.empty() ? "/" : key;
}

std::string policy_for(const std::map<std::string, std::string>& configured, std::span<const HashSource> hashes,
                       std::string& body) {
  Directives directives = directives_of(configured);
  // Script placeholders are replaced before style ones, and each set of nonces goes both into
  // `body` and into the policy.
  const auto script_nonces = replace_nonces(body, kScriptNoncePlaceholder);
  complete(directives, "script-src", script_nonces, hashes, HashSource::Kind::Script);
  const auto style_nonces = replace_nonces(body, kStyleNoncePlaceholder);
  complete(directives, "style-src", style_nonces, hashes, HashSource::Kind::Style);
  return write(directives);
}

halmo_proto::Result<Page, std::string> resolve_page(const page_files::PageFiles& files,
                                                    const halmo_shell::SecurityConfig& security, std::string_view path) {
  const std::string requested = requested_path(path);
  // For `docs` this tries `/docs`, `/docs.html`, `/docs/index.html`, then `/index.html`. Any
  // unknown path therefore gets the index page when one exists.
  const std::string keys[] = {key_of(requested), key_of(requested + ".html"), key_of(requested + "/index.html"),
                              "/index.html"};
  for (const auto& key : keys) {
    auto bytes = files.get(key);
    if (!bytes) continue;
    Page page{key, std::move(*bytes), {}, std::nullopt};
    // Typed by the file that answers, never by the request: "/boot.js//"
    // serves a script, whatever the path's last piece says.
    page.content_type = std::string(content_type::of(key, page.body));
    // Whatever is served as HTML runs under the policy.
    if (page.content_type == kHtml && !security.csp.empty()) {
      page.body = halmo_proto::text::lossy_utf8(page.body);
      // Here the body keeps its placeholders, and the policy is the configured one, only
      // reformatted.
      if (security.disable_asset_csp_modification) {
        page.policy = write(directives_of(security.csp));
      } else {
        page.policy = policy_for(security.csp, files.hashes_for(key), page.body);
      }
    }
    return page;
  }
  // Reached only when not even `/index.html` is in the table.
  return Err(std::string(kNotFoundPrefix) + requested);
}

halmo_shell::PageResponse serve_page_request(const page_files::PageFiles& files,
                                             const halmo_shell::SecurityConfig& security, std::string_view url) {
  auto page = resolve_page(files, security, request_path(url));
  halmo_shell::PageResponse response;
  if (!page) {
    // A failed lookup answers 500 with the error message as plain text.
    response.status = 500;
    response.headers = {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", std::string(kLocalOrigin)}};
    response.body = page.error();
    return response;
  }
  Page found = std::move(page).value();
  response.status = 200;
  response.headers = {{"Access-Control-Allow-Origin", std::string(kLocalOrigin)},
                      {"Content-Type", std::move(found.content_type)}};
  if (found.policy) response.headers.emplace_back("Content-Security-Policy", std::move(*found.policy));
  response.body = std::move(found.body);
  return response;
}

halmo_shell::PageServer server(page_files::PageFiles files, halmo_shell::SecurityConfig security) {
  struct Served {
    page_files::PageFiles files;
    halmo_shell::SecurityConfig security;
  };
  // Shared and const, so every posted request holds the files and settings alive through one
  // shared object.
  auto served = std::make_shared<const Served>(Served{std::move(files), std::move(security)});
  return [served](std::string url, std::function<void(halmo_shell::PageResponse)> reply) {
    // `asio::post` never runs the work inline, so the lookup and `reply` happen on the runtime's
    // executor.
    asio::post(halmo_shell::Runtime::get().executor(), [served, url = std::move(url), reply = std::move(reply)] {
      reply(serve_page_request(served->files, served->security, url));
    });
  };
}

}  // namespace halmo_app_lib::pages
