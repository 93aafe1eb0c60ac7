/*
 * Tests the page server: serve_page_request turns a request URL into a table key, answers with
 * that file or a fallback, sets headers, and builds the Content-Security-Policy for HTML answers.
 * The policy is the configured security policy, with the table's script hashes added, plus fresh
 * nonces and inline-script hashes taken from the page body. Most tests share one fixture table
 * packed from a small copy of the page build, and the security settings come from the app context.
 * The last two tests check the asynchronous server, whose answers arrive on another thread, and
 * the context's built-in pages.
 */
#include "halmo_app_lib/pages.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <regex>
#include <set>
#include <thread>

#include "halmo_app_lib/context.hpp"
#include "page_fixture.hpp"

namespace {

namespace page_files = halmo_app_lib::page_files;
namespace pages = halmo_app_lib::pages;
using halmo_shell::PageResponse;

const std::string kIndex = "<!DOCTYPE html>\n<html><head><script type=\"module\" src=\"/boot.js\"></script></head></html>\n";
const std::string kWebrtc = "<!doctype html><html><script src=\"/thu-webrtc.js\"></script></html>";
// Each script carries the nonce placeholder. Serving the page must swap every occurrence for its
// own number and list each one in script-src.
const std::string kNoncePage = std::string("<!DOCTYPE html><script nonce=\"") + std::string(pages::kScriptNoncePlaceholder) +
                               "\">a()</script><script nonce=\"" + std::string(pages::kScriptNoncePlaceholder) +
                               "\">b()</script>";
// The length is given explicitly because the bytes contain zeros, which would otherwise end the
// string early. kWasm below does the same with 8.
const std::string kWebp = std::string("RIFF\x1c\0\0\0WEBPVP8L", 16) + "pixels";
const std::string kWasm = std::string("\0asm\x01\0\0\0", 8) + "module";

// A page build like the shipped one, in small: the two pages, the five
// scripts, a module, a style sheet, images, the lock file.
const page_fixture::Files& fixture_files() {
  // A function-local static, built once. "/.stage" has an empty body yet is still served as HTML
  // with a policy, and "/legacy.htm" is typed HTML although its extension is not ".html".
  static const page_fixture::Files files = {
      {"/index.html", kIndex},
      {"/thu-webrtc.html", kWebrtc},
      {"/thu-webrtc.js", "console.log('webrtc');"},
      {"/sw.js", "self.addEventListener('push', () => {});"},
      {"/halmo-ui-0123456789abcdef.js", "export default async function init() {}"},
      {"/boot.js", "abc"},
      {"/nen.js", "document.documentElement.dataset.nen = 'toi';"},
      {"/halmo-ui-0123456789abcdef_bg.wasm", kWasm},
      {"/style-0123456789abcdef.css", "body{margin:0}"},
      {"/thu-webrtc.css", "video{width:100%}"},
      {"/logo-icon.svg", "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
      {"/logo-halmo.png", "\x89PNG\r\n\x1a\nIHDR"},
      {"/devices/camera-m610-v2.webp", kWebp},
      {"/.stage", ""},
      {"/legacy.htm", "<!DOCTYPE html><p>old</p>"},  // HTML by its bytes alone
  };
  return files;
}

const page_files::PageFiles& fixture() {
  // Packed on first use and shared by every test afterwards. The temporary folder is named after
  // whichever test calls this first.
  static const page_files::PageFiles table = page_fixture::pack(fixture_files());
  return table;
}

const halmo_shell::SecurityConfig& security() {
  // Copied once from the context's app configuration, so tests that change it work on their own
  // copy.
  static const halmo_shell::SecurityConfig configured = halmo_app_lib::context::inner().value().config.app.security;
  return configured;
}

// Returns the first header whose name matches exactly, case included, or nullptr when there is
// none.
const std::string* header(const PageResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return &value;
  }
  return nullptr;
}

// The policy's directives by name, each with its sources.
std::map<std::string, std::vector<std::string>> directives(const std::string& policy) {
  std::map<std::string, std::vector<std::string>> out;
  std::size_t pos = 0;
  while (pos <= policy.size()) {
    std::size_t end = policy.find("; ", pos);
    if (end == std::string::npos) end = policy.size();
    std::istringstream words(policy.substr(pos, end - pos));
    std::string name;
    words >> name;
    // operator[] creates the entry, so a directive with no sources still appears, with an empty
    // list.
    auto& sources = out[name];
    for (std::string source; words >> source;) sources.push_back(source);
    pos = end + 2;
  }
  return out;
}

// In the order the policy lists them.
std::vector<std::string> script_hashes() {
  // Paths missing from the fixture are skipped silently, which is why callers check that five
  // hashes came back.
  std::vector<std::string> out;
  for (const char* path : {"/thu-webrtc.js", "/sw.js", "/halmo-ui-0123456789abcdef.js", "/boot.js", "/nen.js"}) {
    for (const auto& [name, bytes] : fixture_files()) {
      if (name == path) out.push_back(page_files::script_hash(bytes));
    }
  }
  return out;
}

// The empty string also stands for a file that is absent, so compare it only against paths the
// fixture holds.
std::string body_of(std::string_view path) {
  for (const auto& [name, bytes] : fixture_files()) {
    if (name == path) return bytes;
  }
  return "";
}

PageResponse serve(std::string_view url) { return pages::serve_page_request(fixture(), security(), url); }

TEST(AppPages, RequestsResolveThroughTheFallBackChain) {
  struct Case {
    std::string url;
    const char* file;  // the key whose bytes are served
    const char* type;
    bool policy;
  };
  const std::string origin(pages::kLocalOrigin);
  // Query and fragment are dropped before lookup, and "?x=/boot.js" still serves the index. A name
  // without an extension tries ".html" and then the index. Keys are case-sensitive, so
  // "/Index.html" and "/BOOT.JS" fall back. "%2F" and backslashes become "/", and repeated "/" and
  // "." segments collapse. A ".." segment never resolves, so those requests fall back too. Another
  // origin, or a host that only begins with the local origin, gets the index.
  const Case cases[] = {
      {origin, "/index.html", "text/html", true},
      {origin + "/", "/index.html", "text/html", true},
      {origin + "/index.html?lang=vi#top", "/index.html", "text/html", true},
      {origin + "/index.html#a?b", "/index.html", "text/html", true},
      {origin + "?x=/boot.js", "/index.html", "text/html", true},
      {origin + "/boot.js?v=2", "/boot.js", "text/javascript", false},
      {origin + "/thu-webrtc", "/thu-webrtc.html", "text/html", true},
      {origin + "/thu-webrtc/", "/thu-webrtc.html", "text/html", true},
      {origin + "/devices/", "/index.html", "text/html", true},
      {origin + "/places/abc", "/index.html", "text/html", true},
      {origin + "/Index.html", "/index.html", "text/html", true},
      {origin + "/BOOT.JS", "/index.html", "text/html", true},
      {origin + "/devices%2Fcamera-m610-v2.webp", "/devices/camera-m610-v2.webp", "image/webp", false},
      {origin + "/devices\\camera-m610-v2.webp", "/devices/camera-m610-v2.webp", "image/webp", false},
      {origin + "//devices/./camera-m610-v2.webp", "/devices/camera-m610-v2.webp", "image/webp", false},
      {origin + "/../boot.js", "/index.html", "text/html", true},
      {origin + "/devices/../boot.js", "/index.html", "text/html", true},
      {origin + "/%2e%2e/%2E%2E/boot.js", "/index.html", "text/html", true},
      {origin + "/..%2Fboot.js", "/index.html", "text/html", true},
      {origin + "/missing.js", "/index.html", "text/html", true},
      // Typed by the file that answers, not by the path asked for; whatever
      // is typed HTML carries the policy.
      {origin + "/boot.js//", "/boot.js", "text/javascript", false},
      {origin + "/boot.js/.", "/boot.js", "text/javascript", false},
      {origin + "/.//boot.js/./", "/boot.js", "text/javascript", false},
      {origin + "/logo-icon.svg/.", "/logo-icon.svg", "image/svg+xml", false},
      {origin + "/style-0123456789abcdef.css//", "/style-0123456789abcdef.css", "text/css", false},
      {origin + "/logo-halmo.png\\", "/logo-halmo.png", "image/png", false},
      {origin + "/.stage", "/.stage", "text/html", true},
      {origin + "/legacy.htm", "/legacy.htm", "text/html", true},
      {origin + "/legacy", "/index.html", "text/html", true},
      {origin + "/logo-icon.svg", "/logo-icon.svg", "image/svg+xml", false},
      {origin + "/logo-halmo.png", "/logo-halmo.png", "image/png", false},
      {origin + "/halmo-ui-0123456789abcdef_bg.wasm", "/halmo-ui-0123456789abcdef_bg.wasm", "application/wasm", false},
      {origin + "/style-0123456789abcdef.css", "/style-0123456789abcdef.css", "text/css", false},
      {"http://elsewhere.example/boot.js", "/index.html", "text/html", true},
      {origin + ".evil/boot.js", "/index.html", "text/html", true},
  };
  // Every request answers 200. The policy header is present exactly for answers typed text/html.
  for (const auto& c : cases) {
    const PageResponse response = serve(c.url);
    EXPECT_EQ(response.status, 200) << c.url;
    EXPECT_EQ(response.body, body_of(c.file)) << c.url;
    ASSERT_NE(header(response, "Content-Type"), nullptr) << c.url;
    EXPECT_EQ(*header(response, "Content-Type"), c.type) << c.url;
    EXPECT_EQ(header(response, "Content-Security-Policy") != nullptr, c.policy) << c.url;
  }
}

TEST(AppPages, ResponseHeadersInFull) {
  const PageResponse script = serve("http://halmo.localhost/boot.js");
  // A non-HTML answer has exactly these two headers, in this order.
  const std::vector<std::pair<std::string, std::string>> script_headers = {
      {"Access-Control-Allow-Origin", "http://halmo.localhost"}, {"Content-Type", "text/javascript"}};
  EXPECT_EQ(script.headers, script_headers);

  const PageResponse page = serve("http://halmo.localhost/");
  // A page adds the policy as a third header, after the same two.
  ASSERT_EQ(page.headers.size(), 3u);
  EXPECT_EQ(page.headers[0], (std::pair<std::string, std::string>{"Access-Control-Allow-Origin", "http://halmo.localhost"}));
  EXPECT_EQ(page.headers[1], (std::pair<std::string, std::string>{"Content-Type", "text/html"}));
  EXPECT_EQ(page.headers[2].first, "Content-Security-Policy");
}

TEST(AppPages, PolicyOfAPageAddsTheFiveScriptHashesOnce) {
  const auto hashes = script_hashes();
  ASSERT_EQ(hashes.size(), 5u);
  EXPECT_EQ(hashes[3], "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");  // "abc", /boot.js
  // The whole header, byte for byte: the configured directives in their
  // order, the five script hashes after "'self' 'wasm-unsafe-eval'" in
  // the order peers expect.
  std::string want_header;
  // Builds the expected header from the configuration: directives in the order the configuration
  // yields them, joined by "; ", with the five hashes appended to script-src only.
  for (const auto& [name, value] : security().csp) {
    if (!want_header.empty()) want_header += "; ";
    want_header += name + " " + value;
    if (name == "script-src") {
      for (const auto& hash : hashes) want_header += " " + hash;
    }
  }
  for (const char* url : {"http://halmo.localhost/index.html", "http://halmo.localhost/thu-webrtc.html",
                          "http://halmo.localhost/places/abc"}) {
    const PageResponse response = serve(url);
    ASSERT_NE(header(response, "Content-Security-Policy"), nullptr) << url;
    const std::string& policy = *header(response, "Content-Security-Policy");
    EXPECT_EQ(policy, want_header) << url;
    auto got = directives(policy);
    std::vector<std::string> want_script = {"'self'", "'wasm-unsafe-eval'"};
    want_script.insert(want_script.end(), hashes.begin(), hashes.end());
    EXPECT_EQ(got["script-src"], want_script) << policy;
    // The fixture pages carry no nonce placeholder, so no nonce source may appear.
    EXPECT_EQ(policy.find("'nonce-"), std::string::npos) << policy;
    // Every other directive exactly as configured.
    got.erase("script-src");
    std::map<std::string, std::vector<std::string>> configured;
    for (const auto& [name, value] : security().csp) {
      // Each configured value is parsed alone, so whitespace is compared the same way on both
      // sides.
      if (name != "script-src") configured[name] = directives(name + " " + value)[name];
    }
    EXPECT_EQ(got, configured) << policy;
    // Without nonces the policy is deterministic, so a second load must give identical headers.
    EXPECT_EQ(serve(url).headers, response.headers) << "the same header on every load";
  }
}

TEST(AppPages, NoncesAreFreshPerPlaceholderAndLoadInTextOrder) {
  // "/nonce" resolves to "/nonce.html" through the ".html" fallback. The index is included so the
  // table has a page shell.
  const auto table = page_fixture::pack({{"/index.html", kIndex}, {"/nonce.html", kNoncePage}, {"/a.js", "a"}});
  std::set<std::string> seen;
  for (int load = 0; load < 2; ++load) {
    const PageResponse response = pages::serve_page_request(table, security(), "http://halmo.localhost/nonce");
    ASSERT_EQ(response.status, 200);
    // The nonces are expected to be decimal digits only. A nonce in any other form would not be
    // captured, and the count check would fail.
    const std::regex nonce_attribute("nonce=\"([0-9]+)\"");
    std::vector<std::string> in_text;
    for (std::sregex_iterator it(response.body.begin(), response.body.end(), nonce_attribute), end; it != end; ++it) {
      in_text.push_back((*it)[1]);
    }
    ASSERT_EQ(in_text.size(), 2u) << response.body;
    EXPECT_NE(in_text[0], in_text[1]);
    EXPECT_EQ(response.body.find(pages::kScriptNoncePlaceholder), std::string::npos);
    const auto script_src = directives(*header(response, "Content-Security-Policy"))["script-src"];
    // Sources in order: the configured two, then the nonces in text order, then the hash of the
    // only script file "/a.js", then the hashes of the page's own inline scripts.
    const std::vector<std::string> want = {"'self'",
                                           "'wasm-unsafe-eval'",
                                           "'nonce-" + in_text[0] + "'",
                                           "'nonce-" + in_text[1] + "'",
                                           page_files::script_hash("a"),
                                           // the page's own inline scripts
                                           page_files::script_hash("a()"),
                                           page_files::script_hash("b()")};
    EXPECT_EQ(script_src, want);
    seen.insert(in_text.begin(), in_text.end());
  }
  // Two loads with two nonces each give four distinct values: nonces are never reused within a
  // page or across loads.
  EXPECT_EQ(seen.size(), 4u) << "a second load gets new nonces";
}

TEST(AppPages, PolicyCompletionRules) {
  using page_files::HashSource;
  const HashSource script{HashSource::Kind::Script, "'sha256-s'"};
  const HashSource style{HashSource::Kind::Style, "'sha256-t'"};
  struct Case {
    std::map<std::string, std::string> configured;
    std::vector<HashSource> hashes;
    std::string body;
    std::string want;
  };
  const std::string style_nonce(pages::kStyleNoncePlaceholder);
  // With no script-src configured, script hashes add "script-src 'self'" plus the hashes. An
  // existing value is re-spaced before the hash is appended. A style hash adds style-src the same
  // way and leaves script-src alone. A style nonce placeholder in the body adds a nonce to
  // style-src.
  const Case cases[] = {
      {{{"default-src", "'self'"}}, {}, "", "default-src 'self'"},
      {{{"default-src", "'self'"}}, {script}, "", "default-src 'self'; script-src 'self' 'sha256-s'"},
      {{{"script-src", "https:  'self'"}}, {script}, "", "script-src https: 'self' 'sha256-s'"},
      {{{"script-src", "'none'"}}, {style}, "", "script-src 'none'; style-src 'self' 'sha256-t'"},
      {{{"style-src", "'self'"}}, {}, "<style nonce=\"" + style_nonce + "\">", "style-src 'self' 'nonce-N'"},
  };
  for (const auto& c : cases) {
    std::string body = c.body;
    // The body is passed as a modifiable copy, because policy_for may replace placeholders in it.
    std::string got = pages::policy_for(c.configured, c.hashes, body);
    // Masks the random digits so the expected string can be fixed.
    got = std::regex_replace(got, std::regex("'nonce-[0-9]+'"), "'nonce-N'");
    EXPECT_EQ(got, c.want) << c.body;
  }
}

TEST(AppPages, UnmodifiedPolicyWhenAssetModificationIsOff) {
  auto plain = security();
  // With this flag set, the configured policy is sent as is: script-src keeps just its two
  // configured sources.
  plain.disable_asset_csp_modification = true;
  const PageResponse response = pages::serve_page_request(fixture(), plain, "http://halmo.localhost/");
  ASSERT_NE(header(response, "Content-Security-Policy"), nullptr);
  EXPECT_EQ(directives(*header(response, "Content-Security-Policy"))["script-src"],
            (std::vector<std::string>{"'self'", "'wasm-unsafe-eval'"}));

  auto none = security();
  // An empty configured policy means no policy header at all, not an empty one.
  none.csp.clear();
  EXPECT_EQ(header(pages::serve_page_request(fixture(), none, "http://halmo.localhost/"), "Content-Security-Policy"),
            nullptr);
}

TEST(AppPages, WithoutThePageShellTheAnswerIs500) {
  // The table has no "/index.html", so every fallback to the page shell fails.
  const auto table = page_fixture::pack({{"/boot.js", "abc"}});
  struct Case {
    std::string url;
    std::string body;
  };
  // The body names the requested path after decoding: the root becomes "index.html", one trailing
  // slash is dropped, and malformed escapes like "%ZZ" and "%2" stay literal. Each ill-formed byte
  // sequence becomes the same three-byte replacement: "%FF%C3" gives two and the truncated
  // "%E2%82" gives one. A decoded NUL is kept, so that body's length of 20 is spelled out.
  const Case cases[] = {
      {"http://halmo.localhost", "asset not found: index.html"},
      {"http://halmo.localhost/places/abc/", "asset not found: places/abc"},
      {"http://halmo.localhost/a%ZZ%2", "asset not found: a%ZZ%2"},
      {"http://halmo.localhost/%FF%C3(", "asset not found: \xEF\xBF\xBD\xEF\xBF\xBD("},
      {"http://halmo.localhost/%E2%82", "asset not found: \xEF\xBF\xBD"},
      {"http://halmo.localhost/a%00b", std::string("asset not found: a\0b", 20)},
  };
  for (const auto& c : cases) {
    const PageResponse response = pages::serve_page_request(table, security(), c.url);
    EXPECT_EQ(response.status, 500) << c.url;
    EXPECT_EQ(response.body, c.body) << c.url;
    // Note the order: on errors Content-Type comes first, unlike the 200 answers.
    const std::vector<std::pair<std::string, std::string>> headers = {
        {"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", "http://halmo.localhost"}};
    EXPECT_EQ(response.headers, headers) << c.url;
  }
  // Files that exist are still served without the shell.
  EXPECT_EQ(pages::serve_page_request(table, security(), "http://halmo.localhost/boot.js").status, 200);
}

TEST(AppPages, PathsAndKeys) {
  // requested_path drops one leading and one trailing slash, maps an empty result to "index.html",
  // and percent-decodes afterwards. So "/%2Fa" keeps its decoded slash, and "//" gives the empty
  // string. Invalid UTF-8 is replaced per ill-formed sequence.
  const std::pair<std::string, std::string> requested[] = {
      {"", "index.html"},         {"/", "index.html"},      {"//", ""},
      {"/a/", "a"},               {"/a//", "a/"},           {"a", "a"},
      {"/%2Fa", "/a"},            {"/%2", "%2"},            {"/%41%62", "Ab"},
      {"/%c3%a9", "\xC3\xA9"},    {"/%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& [path, want] : requested) EXPECT_EQ(pages::requested_path(path), want) << path;

  // key_of adds a leading slash, turns backslashes into slashes, and collapses empty and "."
  // segments. It drops the trailing slash but keeps ".." and "..." as plain segments. For example,
  // "a//b/./c/" gives "/a/b/c".
  const std::pair<std::string, std::string> keys[] = {
      {"index.html", "/index.html"}, {"", "/"},           {"a//b/./c/", "/a/b/c"},
      {"..\\x", "/../x"},            {"./.", "/"},        {"a/..", "/a/.."},
      {".../b", "/.../b"},           {"\\\\a", "/a"},
  };
  for (const auto& [path, want] : keys) EXPECT_EQ(pages::key_of(path), want) << path;
}

TEST(AppPages, AnyPathGetsAnAnswerFromTheTable) {
  std::string many;
  // 20000 "/.." segments make a 60000-character path. It must still answer from the table rather
  // than fail or climb out.
  for (int i = 0; i < 20000; ++i) many += "/..";
  const std::string urls[] = {
      "http://halmo.localhost" + many + "/boot.js",
      "http://halmo.localhost/" + std::string(100000, 'a'),
      "http://halmo.localhost/" + std::string(5000, '/') + "boot.js",
      "http://halmo.localhost/\xFF\xFE%FF",
      std::string("http://halmo.localhost/boot.js\0x", 32),
  };
  for (const auto& url : urls) {
    const PageResponse response = serve(url);
    EXPECT_EQ(response.status, 200);
    EXPECT_TRUE(response.body == kIndex || response.body == "abc") << url.substr(0, 60);
  }
  // The 5000 leading slashes collapse away, so this URL reaches "/boot.js" and not the index.
  EXPECT_EQ(serve("http://halmo.localhost/" + std::string(5000, '/') + "boot.js").body, "abc");
}

TEST(AppPages, ServerAnswersOnTheTaskPool) {
  // server returns a callable that takes a URL and a callback. The promise carries the callback's
  // thread and response back to the test.
  const auto serve_pages = pages::server(fixture(), security());
  std::promise<std::pair<std::thread::id, PageResponse>> answer;
  serve_pages("http://halmo.localhost/boot.js", [&answer](PageResponse response) {
    answer.set_value({std::this_thread::get_id(), std::move(response)});
  });
  auto [thread, response] = answer.get_future().get();
  // The callback runs on a thread other than the caller's.
  EXPECT_NE(thread, std::this_thread::get_id());
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "abc");
}

TEST(AppPages, TheContextServesTheBuiltInPages) {
  // The context's pages callable answers asynchronously, like server, here with the built-in
  // table.
  const auto context = halmo_app_lib::context::inner().value();
  ASSERT_TRUE(context.pages);
  std::promise<PageResponse> answer;
  context.pages("http://halmo.localhost/", [&answer](PageResponse response) { answer.set_value(std::move(response)); });
  const PageResponse response = answer.get_future().get();
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(*header(response, "Content-Type"), "text/html");
  ASSERT_NE(header(response, "Content-Security-Policy"), nullptr);
  // The shipped scripts' hashes: the diagnostic page's script, the service
  // worker, the binding script, the loader, the theme script.
  const auto folder = page_files::read_folder(HALMO_PAGE_DIST);
  ASSERT_TRUE(folder.ok());
  // Returns " missing" when no file matches, so an absent script shows up in the comparison
  // instead of silently shortening the list.
  const auto hash_of = [&folder](auto&& is_it) {
    for (const auto& file : folder.value()) {
      if (is_it(file.path)) return " " + page_files::script_hash(file.bytes);
    }
    return std::string(" missing");
  };
  const auto named = [](std::string_view name) { return [name](std::string_view path) { return path == name; }; };
  const std::string script_src =
      "script-src 'self' 'wasm-unsafe-eval'" + hash_of(named("/thu-webrtc.js")) + hash_of(named("/sw.js")) +
      hash_of([](std::string_view path) { return path.starts_with("/halmo-ui-") && path.ends_with(".js"); }) +
      hash_of(named("/boot.js")) + hash_of(named("/nen.js"));
  const std::string& policy = *header(response, "Content-Security-Policy");
  // The trailing "; " requires script-src to end right after the five hashes, with another
  // directive following it.
  EXPECT_NE(policy.find(script_src + "; "), std::string::npos) << policy;
}

}  // namespace
