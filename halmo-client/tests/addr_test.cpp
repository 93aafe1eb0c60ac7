/*
 * Checks the server-address rules: parse_server normalising or refusing typed addresses,
 * is_loopback_host, stored_server falling back to a default, and api_url joining a base with a
 * request path. Table cases pair each input with a normalised result or, when that is nullptr, the
 * expected error. The last test builds history paths with the REST helper from awkward point keys
 * and requires api_url to accept every one.
 */
#include "halmo_client/addr.hpp"

#include "halmo_proto/api.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace {

using halmo_client::addr::AddrError;
using halmo_client::addr::api_url;
using halmo_client::addr::is_loopback_host;
using halmo_client::addr::parse_server;
using halmo_client::addr::stored_server;
using halmo_client::addr::UrlError;

// What parse_server gives: the normalised text, or the error.
struct ServerCase {
  // Passed to parse_server as its flag for allowing plain http.
  const char* text;
  bool loopback_http;
  // The error field is checked only when this is nullptr; accepted cases carry Empty as filler.
  const char* normalised;  // nullptr when refused
  AddrError error;
};

TEST(AddrParseServer, NormalisesOrRefuses) {
  // The scheme is lower-cased and the host keeps its case, with trailing slashes and Unicode
  // spaces trimmed. The port must be plain digits 1–65535. User info, query and fragment are
  // refused. Plain http is allowed only with the flag and only for a loopback host.
  const ServerCase cases[] = {
      {"  HTTPS://192.168.1.10:8443/api//  ", false, "https://192.168.1.10:8443/api", AddrError::Empty},
      {"https://example.com", false, "https://example.com", AddrError::Empty},
      {"https://Example.COM/", false, "https://Example.COM", AddrError::Empty},
      {"HtTp://localhost:8080", true, "http://localhost:8080", AddrError::Empty},
      {"https://[::1]", false, "https://[::1]", AddrError::Empty},
      {"https://[::1]:8443", false, "https://[::1]:8443", AddrError::Empty},
      {"https://h:1", false, "https://h:1", AddrError::Empty},
      {"https://h:65535", false, "https://h:65535", AddrError::Empty},
      {"\u00a0https://h\u3000", false, "https://h", AddrError::Empty},  // Unicode white space trimmed
      {"", false, nullptr, AddrError::Empty},
      {"   ", false, nullptr, AddrError::Empty},
      {"\t\n", false, nullptr, AddrError::Empty},
      {"https://h:0", false, nullptr, AddrError::Invalid},
      {"https://h:65536", false, nullptr, AddrError::Invalid},
      {"https://h:", false, nullptr, AddrError::Invalid},
      {"https://h:8a", false, nullptr, AddrError::Invalid},
      {"https://h:+80", false, nullptr, AddrError::Invalid},
      {"https://user@h", false, nullptr, AddrError::Invalid},
      {"https://h/a@b", false, "https://h/a@b", AddrError::Empty},  // "@" only matters in the authority
      {"https://h?x=1", false, nullptr, AddrError::Invalid},
      {"https://h/#top", false, nullptr, AddrError::Invalid},
      {"https://", false, nullptr, AddrError::Invalid},
      {"https:///path", false, nullptr, AddrError::Invalid},
      {"https://:443", false, nullptr, AddrError::Invalid},
      {"ftp://h", false, nullptr, AddrError::Invalid},
      {"h.example", false, nullptr, AddrError::Invalid},
      {"https://my host", false, nullptr, AddrError::Invalid},
      {"https://h\u00a0x", false, nullptr, AddrError::Invalid},
      {"http://localhost:8080", false, nullptr, AddrError::Insecure},
      {"http://192.168.1.10", true, nullptr, AddrError::Insecure},
      {"http://192.168.1.10", false, nullptr, AddrError::Insecure},
      {"http://LOCALHOST", true, "http://LOCALHOST", AddrError::Empty},
      {"http://[::1]:80/", true, "http://[::1]:80", AddrError::Empty},
      {"http://127.0.0.2", true, nullptr, AddrError::Insecure},
  };
  for (const auto& c : cases) {
    const auto got = parse_server(c.text, c.loopback_http);
    if (c.normalised != nullptr) {
      ASSERT_TRUE(got.ok()) << c.text;
      EXPECT_EQ(got.value(), c.normalised) << c.text;
    } else {
      ASSERT_FALSE(got.ok()) << c.text;
      EXPECT_EQ(got.error(), c.error) << c.text;
    }
  }
}

// Case is ignored for "localhost", IPv6 only counts in brackets, and any port or trailing dot
// disqualifies.
TEST(AddrIsLoopbackHost, OnlyTheThreeNames) {
  const std::pair<const char*, bool> cases[] = {
      {"localhost", true},   {"LocalHost", true},  {"127.0.0.1", true},  {"[::1]", true},
      {"::1", false},        {"127.0.0.2", false}, {"localhost.", false}, {"", false},
      {"localhost:80", false}, {"[::1]:80", false},
  };
  for (const auto& [host, loopback] : cases) EXPECT_EQ(is_loopback_host(host), loopback) << host;
}

// The fallback itself is normalised, so its trailing slash goes.
TEST(AddrStoredServer, FallsBackToTheDefault) {
  const std::string fallback = "https://cloud.example/";
  EXPECT_EQ(stored_server(std::string_view(" https://mine.example "), fallback, false), "https://mine.example");
  // Invalid or missing input falls back, as does loopback http without the flag. When the fallback
  // is also invalid the result is nullopt.
  EXPECT_EQ(stored_server(std::string_view("not an address"), fallback, false), "https://cloud.example");
  EXPECT_EQ(stored_server(std::nullopt, fallback, false), "https://cloud.example");
  EXPECT_EQ(stored_server(std::string_view("http://localhost"), fallback, false), "https://cloud.example");
  EXPECT_EQ(stored_server(std::string_view("http://localhost"), fallback, true), "http://localhost");
  EXPECT_EQ(stored_server(std::string_view("x"), "ftp://y", false), std::nullopt);
}

TEST(AddrApiUrl, JoinsOnlyANormalisedBaseAndATreePath) {
  struct Case {
    const char* base;
    std::string path;
    const char* url;  // nullptr when refused
    UrlError error;
  };
  const std::string base = "https://api.example:8443";
  // The base must already be in normalised form exactly: no trailing slash, upper-case scheme or
  // space. The path must be under "/v1/" with a non-empty segment. Dot segments, escaped dots,
  // empty segments, spaces, "@", backslash, "#", a second "?", control or non-ASCII bytes and NUL
  // are refused. Paths up to 2048 bytes pass and one byte more fails.
  const Case cases[] = {
      {"https://api.example:8443", "/v1/devices?place=p1", "https://api.example:8443/v1/devices?place=p1",
       UrlError::BadPath},
      {"https://api.example:8443", "/v1/x", "https://api.example:8443/v1/x", UrlError::BadPath},
      {"https://api.example:8443", "/v1/a?next=../b//c", "https://api.example:8443/v1/a?next=../b//c",
       UrlError::BadPath},  // the query may hold ".." and "//"
      {"https://api.example:8443", "/v1/a%2Fb", "https://api.example:8443/v1/a%2Fb", UrlError::BadPath},
      {"https://api.example:8443/", "/v1/devices", nullptr, UrlError::BadBase},
      {"HTTPS://api.example:8443", "/v1/devices", nullptr, UrlError::BadBase},
      {" https://api.example:8443", "/v1/devices", nullptr, UrlError::BadBase},
      {"http://localhost", "/v1/devices", nullptr, UrlError::BadBase},  // loopback http not allowed here
      {"", "/v1/devices", nullptr, UrlError::BadBase},
      {"https://api.example:8443", "/v1/", nullptr, UrlError::BadPath},
      {"https://api.example:8443", "/v1/?a=1", nullptr, UrlError::BadPath},
      {"https://api.example:8443", "", nullptr, UrlError::BadPath},
      {"https://api.example:8443", "?/v1/devices", nullptr, UrlError::BadPath},
      {"https://api.example:8443", "/v2/devices", nullptr, UrlError::BadPath},
      {"https://api.example:8443", "v1/devices", nullptr, UrlError::BadPath},
      {"https://api.example:8443", "/V1/devices", nullptr, UrlError::BadPath},
      {"https://api.example:8443", "/v1/../admin", nullptr, UrlError::BadPath},
      {"https://api.example:8443", "/v1//devices", nullptr, UrlError::BadPath},
      {"https://api.example:8443", "/v1/%2E%2E/admin", nullptr, UrlError::BadPath},
      {"https://api.example:8443", "/v1/%2e./admin", nullptr, UrlError::BadPath},
      {"https://api.example:8443", "/v1/a b", nullptr, UrlError::BadPath},
      {"https://api.example:8443", "/v1/a?q=a b", nullptr, UrlError::BadPath},
      {"https://api.example:8443", "/v1/a@b", nullptr, UrlError::BadPath},
      {"https://api.example:8443", "/v1/a?u=x@y", nullptr, UrlError::BadPath},
      {"https://api.example:8443", "/v1/a\\b", nullptr, UrlError::BadPath},
      {"https://api.example:8443", "/v1/a#frag", nullptr, UrlError::BadPath},
      {"https://api.example:8443", "/v1/a?b=1?c=2", nullptr, UrlError::BadPath},
      {"https://api.example:8443", "/v1/a\tb", nullptr, UrlError::BadPath},
      {"https://api.example:8443", "/v1/a\x7f", nullptr, UrlError::BadPath},
      {"https://api.example:8443", "/v1/\xc3\xa1", nullptr, UrlError::BadPath},
      {"https://api.example:8443", std::string("/v1/a\0b", 7), nullptr, UrlError::BadPath},
      {"https://api.example:8443", "/v1/" + std::string(2044, 'a'), "*", UrlError::BadPath},  // 2048 bytes
      {"https://api.example:8443", "/v1/" + std::string(2045, 'a'), nullptr, UrlError::BadPath},
  };
  for (const auto& c : cases) {
    const auto got = api_url(c.base, c.path, false);
    if (c.url != nullptr) {
      ASSERT_TRUE(got.ok()) << c.base << " + " << c.path;
      // A "*" url stands for the base joined with the path, used where the path is too long to
      // spell out.
      EXPECT_EQ(got.value(), std::string(c.url) == "*" ? base + c.path : std::string(c.url));
    } else {
      ASSERT_FALSE(got.ok()) << c.base << " + " << c.path;
      EXPECT_EQ(got.error(), c.error) << c.base << " + " << c.path;
    }
  }
}

TEST(AddrApiUrl, LoopbackHttpOnlyWithTheFlag) {
  EXPECT_EQ(api_url("http://127.0.0.1:8080", "/v1/me", true).value(), "http://127.0.0.1:8080/v1/me");
  EXPECT_EQ(api_url("http://127.0.0.1:8080", "/v1/me", false).error(), UrlError::BadBase);
}

// Point keys carry a camera's class names: spaces, Vietnamese letters, and
// whatever else a class may be called. Every path the REST helper builds
// from them must be one the URL rule takes, and mean the same request.
TEST(AddrApiUrl, TakesEveryHistoryPathTheRestHelperBuilds) {
  namespace api = halmo_proto::api;
  // Keys holding spaces, "&", "#", "?", dot segments, percent signs, "@", backslash and non-ASCII
  // letters.
  const char* keys[] = {"temperature", "det.person", "det.Chim yến&x", "a#b?c", "../../x", "%2e%2E", "k@h\\x", "đ"};
  for (const char* key : keys) {
    const std::string path = api::path(api::kDeviceHistory, 7, key, 24);
    const auto url = api_url("https://halmo.vn", path, false);
    ASSERT_TRUE(url.ok()) << path;
    // One "?" and one "&" mean the key's own "?" and "&" were escaped, leaving only the point and
    // hours parameters.
    EXPECT_EQ(std::count(path.begin(), path.end(), '?'), 1) << path;
    EXPECT_EQ(std::count(path.begin(), path.end(), '&'), 1) << path;
  }
  // The key is percent-encoded as UTF-8: the space becomes %20, "ế" becomes three escaped bytes
  // and "&" becomes %26.
  EXPECT_EQ(api_url("https://halmo.vn", api::path(api::kDeviceHistory, 7, "det.Chim yến&x", 24), false).value(),
            "https://halmo.vn/v1/devices/7/history?point=det.Chim%20y%E1%BA%BFn%26x&hours=24");
}

}  // namespace
