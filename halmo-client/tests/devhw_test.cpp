/*
 * Checks that devhw::hw_of maps an optional board string to an Hw triple, using the built-in board
 * prefixes plus one catalog row that the test installs. catalog::reset runs both before and after,
 * because the catalog is shared state read by other tests.
 */
#include "halmo_client/devhw.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "halmo_client/catalog.hpp"

namespace {

namespace devhw = halmo_client::devhw;
namespace catalog = halmo_client::catalog;
using devhw::Hw;

TEST(Devhw, DescriptorsByBoard) {
  catalog::reset();
  halmo_proto::catalog::CatalogModel white;
  white.prefix = "W100";
  white.name = "Trắng";
  white.lan = true;
  white.white = true;
  ASSERT_TRUE(catalog::apply(halmo_proto::catalog::Catalog{"", {white}}));
  struct Case {
    std::optional<std::string> board;
    Hw want;
  };
  // Missing or unknown boards get all three flags set. Matching ignores case and surrounding
  // spaces and works on prefixes ("M610-X", "w100-1"). The W100 row comes from the catalog applied
  // above.
  const Case cases[] = {
      {std::nullopt, {true, true, true}},
      {"unknown", {true, true, true}},
      {"M512PT", {true, false, false}},
      {" m512ra ", {true, true, true}},
      {"M610-X", {false, true, false}},
      {"w100-1", {true, false, true}},
  };
  for (const auto& c : cases) EXPECT_EQ(devhw::hw_of(c.board), c.want) << c.board.value_or("(none)");
  catalog::reset();
}

}  // namespace
