/*
 * Tests how the plain-http local origin maps to the origin the view shows. The single label of a
 * "<word>.localhost" host becomes the scheme, and page paths open under that scheme. Only requests
 * of exactly that origin map back to the local form.
 */
#include "origin.hpp"

#include <gtest/gtest.h>

namespace {

using halmo_shell::gtk::ViewOrigin;
namespace gtk = halmo_shell::gtk;

constexpr std::string_view kLocal = "http://halmo.localhost";

// Dereferences without a check, so it relies on kLocal parsing, which the first test asserts.
ViewOrigin halmo() { return *gtk::view_origin(kLocal); }

TEST(ViewOrigin, TheWordBecomesTheScheme) {
  const auto view = gtk::view_origin(kLocal);
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(view->scheme, "halmo");
  EXPECT_EQ(view->origin, "halmo://localhost");

  // Refused here: another scheme, no label, an empty label, two labels, an upper-case letter, a
  // trailing path, a label starting with a digit, and the empty text.
  for (const char* other : {"https://halmo.localhost", "http://localhost", "http://.localhost", "http://a.b.localhost",
                            "http://Halmo.localhost", "http://halmo.localhost/", "http://1a.localhost", ""}) {
    EXPECT_FALSE(gtk::view_origin(other).has_value()) << other;
  }
}

TEST(ViewOrigin, PagePathsOpenUnderTheViewOrigin) {
  EXPECT_EQ(gtk::view_url(halmo(), "index.html"), "halmo://localhost/index.html");
  // A leading slash is not doubled.
  EXPECT_EQ(gtk::view_url(halmo(), "/thu-webrtc.html"), "halmo://localhost/thu-webrtc.html");
}

TEST(ViewOrigin, RequestsReachThePageServerInTheLocalForm) {
  struct Case {
    const char* url;
    const char* local;  // nullptr: not of the local origin
  };
  const Case cases[] = {
      {"halmo://localhost/index.html", "http://halmo.localhost/index.html"},
      {"halmo://localhost/", "http://halmo.localhost/"},
      {"halmo://localhost", "http://halmo.localhost"},
      {"halmo://localhost?x=1", "http://halmo.localhost?x=1"},
      {"halmo://localhost/a/b.js?x#y", "http://halmo.localhost/a/b.js?x#y"},
      {"halmo://localhost.evil/index.html", nullptr},
      {"halmo://localhost:8080/index.html", nullptr},
      {"halmo://other/index.html", nullptr},
      {"http://halmo.localhost/index.html", nullptr},
      {"https://example.com/", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    // The host must match exactly, so a longer host, a port, another host or the local form itself
    // are refused. Paths, queries and fragments carry over unchanged.
    const auto local = gtk::local_url(halmo(), kLocal, c.url);
    EXPECT_EQ(local.has_value(), c.local != nullptr) << c.url;
    if (local && c.local) {
      EXPECT_EQ(*local, c.local) << c.url;
    }
    // is_local agrees with whether local_url maps the URL.
    EXPECT_EQ(gtk::is_local(halmo(), c.url), c.local != nullptr) << c.url;
  }
}

}  // namespace
