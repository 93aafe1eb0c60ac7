/*
 * Checks devimg::device_image, which picks a picture path or a catalog image from a device kind,
 * an optional board and a child flag. The fixture resets the catalog before and after each test,
 * because the second test installs catalog rows. Built-in board prefixes apply only when no
 * catalog row matches.
 */
#include "halmo_client/devimg.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "halmo_client/catalog.hpp"

namespace {

namespace devimg = halmo_client::devimg;
namespace catalog = halmo_client::catalog;
using halmo_proto::kind::Kind;

class DevimgTest : public ::testing::Test {
 protected:
  void SetUp() override { catalog::reset(); }
  void TearDown() override { catalog::reset(); }
};

TEST_F(DevimgTest, PicturesByKindAndBoard) {
  struct Case {
    Kind kind;
    std::optional<std::string> board;
    bool child;
    std::optional<std::string> want;
  };
  const std::string ra = "devices/camera-m512ra-v3.webp";
  const std::string m610 = "devices/camera-m610-v2.webp";
  // Boards are trimmed and matched by prefix, ignoring case. "M61" is too short and "M512R"
  // matches nothing, while "M512PTZ" takes the M512PT picture. A ThSensor has a picture only as a
  // child. Hb220 has one regardless of board, and Amp has none even with a camera board.
  const Case cases[] = {
      {Kind::Camera, " m512ra-x ", false, ra},
      {Kind::Camera, "M61", false, std::nullopt},
      {Kind::Camera, "M610", false, m610},
      {Kind::Camera, "m610-v3", false, m610},
      {Kind::Camera, "M512PTZ", false, "devices/camera-m512pt-v1.webp"},
      {Kind::Camera, "M512R", false, std::nullopt},
      {Kind::Camera, "  ", false, std::nullopt},
      {Kind::Camera, std::nullopt, false, std::nullopt},
      {Kind::ThSensor, std::nullopt, true, "devices/sensor-th60-lk-v1.webp"},
      {Kind::ThSensor, std::nullopt, false, std::nullopt},
      {Kind::Hb220, std::nullopt, false, "devices/gateway-hb220-v1.webp"},
      {Kind::Amp, "M610", false, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(devimg::device_image(c.kind, c.board, c.child), c.want) << c.board.value_or("(none)");
}

TEST_F(DevimgTest, CatalogPictureWinsOverTheBuiltinPrefix) {
  halmo_proto::catalog::CatalogModel own;
  own.prefix = "M610PRO";
  own.name = "Pro";
  own.wifi = true;
  own.image = "data:image/webp;base64,AAAA";
  halmo_proto::catalog::CatalogModel bare = own;
  bare.prefix = "M610LITE";
  bare.image.reset();
  // Both catalog prefixes start with the built-in M610 prefix, so the catalog has to win for these
  // boards.
  ASSERT_TRUE(catalog::apply(halmo_proto::catalog::Catalog{"", {own, bare}}));
  EXPECT_EQ(devimg::device_image(Kind::Camera, std::string("m610pro-1"), false), "data:image/webp;base64,AAAA");
  // A catalog row without a picture decides too: no picture.
  EXPECT_EQ(devimg::device_image(Kind::Camera, std::string("M610LITE"), false), std::nullopt);
  // A board that no catalog row claims falls back to the built-in M610 picture.
  EXPECT_EQ(devimg::device_image(Kind::Camera, std::string("M610X"), false), "devices/camera-m610-v2.webp");
}

}  // namespace
