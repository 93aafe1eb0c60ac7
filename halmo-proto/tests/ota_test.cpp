#include "halmo_proto/ota.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using halmo_proto::ota::HttpsUrl;
using halmo_proto::ota::parse_https_url;

TEST(HttpsUrl, AcceptedFormsAndWhatTheyRead) {
  struct Case {
    std::string text;
    std::string host;
    std::uint16_t port;
    std::string path;
  };
  const Case cases[] = {
      {"https://cdn.halmo.vn/m/best.rknn", "cdn.halmo.vn", 443, "/m/best.rknn"},
      {"https://CDN.Halmo.VN/A/B", "cdn.halmo.vn", 443, "/A/B"},  // only the host is folded
      {"https://h:8443/x", "h", 8443, "/x"},
      {"https://h:+8443/x", "h", 8443, "/x"},
      {"https://h:00443", "h", 443, "/"},
      {"https://h:1", "h", 1, "/"},
      {"https://h:65535", "h", 65535, "/"},
      {"https://h", "h", 443, "/"},
      {"https://h/", "h", 443, "/"},
      {"https://h?a=1&b=2", "h", 443, "/?a=1&b=2"},
      {"https://h:444?a", "h", 444, "/?a"},
      {"https://h#frag", "h", 443, "/"},
      {"https://h/p?q#frag/x?y", "h", 443, "/p?q"},
      {"https://h/a:b@c", "h", 443, "/a:b@c"},  // "@" after the authority is path
      {"https://[fe80::1]/x", "fe80::1", 443, "/x"},
      {"https://[FE80::A]:8443", "FE80::A", 8443, "/"},  // a literal is kept as written
      {"https://[::ffff:10.0.0.1]?q", "::ffff:10.0.0.1", 443, "/?q"},
      {"https://10.0.0.1:9/", "10.0.0.1", 9, "/"},
      {"https://" + std::string(253, 'a') + "/x", std::string(253, 'a'), 443, "/x"},
  };
  for (const auto& c : cases) {
    const auto url = parse_https_url(c.text);
    ASSERT_TRUE(url.has_value()) << c.text;
    EXPECT_EQ(*url, (HttpsUrl{c.host, c.port, c.path})) << c.text;
  }
}

TEST(HttpsUrl, RefusesEverythingElse) {
  const std::string refused[] = {
      "",
      "https://",
      "https:///x",
      "https://?q",
      "https://#f",
      "http://h/x",
      "HTTPS://h/x",
      "Https://h/x",
      "https:/h/x",
      " https://h/x",
      "https://h/x ",
      "https://h /x",
      "https://h/a b",
      "https://h/a\tb",
      "https://h/a\nb",
      "https://h/\x7f",
      "https://h/caf\xc3\xa9",
      std::string("https://h/a\0b", 13),
      "https://user@h/x",
      "https://user:pw@h/x",
      "https://@h",
      "https://h@",
      "https://h:",
      "https://h:/x",
      "https://h:+",
      "https://h:0",
      "https://h:+0",
      "https://h:000",
      "https://h:65536",
      "https://h:99999999999999999999999",
      "https://h:-1",
      "https://h:44a",
      "https://h: 443",
      "https://h:443:1",
      "https://h_x/",
      "https://h%41/",
      "https://h!/",
      "https://:443/",
      "https://[]/x",
      "https://[]:443/",
      "https://[::1/x",
      "https://[::1]x/",
      "https://[::1]]/",
      "https://[::1]:",
      "https://[::1]:0",
      "https://[::g]/",
      "https://[fe80::1%25eth0]/",
      "https://[v1.x]/",
      "https://a[::1]/",
      "https://" + std::string(254, 'a') + "/x",
      "https://h/" + std::string(2048 - 10 + 1, 'a'),
  };
  for (const auto& text : refused) EXPECT_FALSE(parse_https_url(text).has_value()) << text;
}

TEST(HttpsUrl, LengthLimitCountsTheWholeText) {
  const std::string prefix = "https://h/";
  const std::string at_limit = prefix + std::string(2048 - prefix.size(), 'a');
  ASSERT_EQ(at_limit.size(), 2048u);
  EXPECT_TRUE(parse_https_url(at_limit).has_value());
  // The fragment is dropped only after the length check.
  EXPECT_FALSE(parse_https_url(at_limit + "#").has_value());
}

}  // namespace
