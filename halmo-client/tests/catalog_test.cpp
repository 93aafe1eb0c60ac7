/*
 * Checks the process-wide model catalog. apply installs a proto::Catalog unless its non-empty
 * version is already installed, and rows, row_of, row_of_board and version then read the installed
 * set. Models from earlier catalogs stay reachable through other_model and through rows already
 * handed out. The fixture resets the catalog around every test, so no state passes from one test
 * to the next.
 */
#include "halmo_client/catalog.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

namespace catalog = halmo_client::catalog;
namespace proto = halmo_proto::catalog;
using halmo_client::addcam::Family;
using halmo_client::addcam::Step;

// Builds an entry that advertises WiFi only by default; passing false for both links gives an
// entry that apply skips.
proto::CatalogModel entry(std::string prefix, std::string name, bool wifi = true, bool lan = false) {
  proto::CatalogModel m;
  m.prefix = std::move(prefix);
  m.name = std::move(name);
  m.wifi = wifi;
  m.lan = lan;
  return m;
}

class CatalogTest : public ::testing::Test {
 protected:
  // Reset on both sides because the catalog outlives each test.
  void SetUp() override { catalog::reset(); }
  void TearDown() override { catalog::reset(); }
};

// Lists installed rows as code:name in row order, so one comparison checks order, duplicates and
// skipped entries.
std::vector<std::string> codes() {
  std::vector<std::string> out;
  for (const auto& r : catalog::rows()) out.push_back(r.model->code + ":" + r.model->name);
  return out;
}

TEST_F(CatalogTest, FirstEntryOfACodeWinsAndRefusedEntriesAreSkipped) {
  proto::Catalog c{"v1",
                   {entry("X100", "first"), entry("X100", "second"), entry("Y200", "no link", false, false),
                    entry("Z300", "after")}};
  EXPECT_TRUE(catalog::apply(c));
  EXPECT_EQ(codes(), (std::vector<std::string>{"X100:first", "Z300:after"}));
  EXPECT_EQ(catalog::version(), "v1");
  // A catalog-only family is keyed by the lowercase code: prefix X100 is found under x100 and not
  // under X100.
  const auto row = catalog::row_of(Family::catalog("x100"));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->model->family, Family::catalog("x100"));
  EXPECT_FALSE(catalog::row_of(Family::catalog("X100")));  // keys match exactly
}

TEST_F(CatalogTest, BuiltinCodeKeepsFamilyCodeAndPicture) {
  // M512RA matches a built-in family, so the row keeps that family and its stock picture, while
  // name, button, hold time and the white flag come from the entry.
  auto own = entry("M512RA", "Cam trắng", true, true);
  own.button = "NUT";
  own.hold_secs = 7;
  own.white = true;
  EXPECT_TRUE(catalog::apply(proto::Catalog{"", {own}}));
  const auto row = catalog::row_of(Family::M512ra);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->model->family, Family(Family::M512ra));
  EXPECT_EQ(row->model->code, "M512RA");
  EXPECT_EQ(row->model->name, "Cam trắng");
  EXPECT_EQ(row->model->image, "devices/camera-m512ra-v3.webp");
  EXPECT_EQ(row->model->button, "NUT");
  EXPECT_TRUE(row->model->has_reset);
  EXPECT_EQ(row->model->hold_secs, 7);
  EXPECT_TRUE(row->white);
  // Not a catalog-family model: once dropped, nothing remembers it.
  EXPECT_TRUE(catalog::apply(proto::Catalog{"", {}}));
  EXPECT_FALSE(catalog::other_model(Family::M512ra));

  // An image given by the entry replaces the stock picture.
  own.image = "data:image/webp;base64,AAAA";
  EXPECT_TRUE(catalog::apply(proto::Catalog{"", {own}}));
  EXPECT_EQ(catalog::row_of(Family::M512ra)->model->image, "data:image/webp;base64,AAAA");
}

TEST_F(CatalogTest, StepsOnlyWithHoldTimeAndWifi) {
  auto reset = entry("R500", "r");
  reset.button = "RESET";
  reset.hold_secs = 5;
  const auto wired = entry("W500", "w", false, true);
  ASSERT_TRUE(catalog::apply(proto::Catalog{"", {reset, wired}}));
  const auto rows = catalog::rows();
  ASSERT_EQ(rows.size(), 2u);
  // The button name and its seconds come from the entry, and the hold step carries the Reset
  // marker; the wired entry has no WiFi and gets no steps.
  const std::vector<Step> want = {
      {"Cắm điện cho camera.", std::nullopt},
      {"Giữ nút RESET 5 giây.", Step::Marker::Reset},
      {"Chờ camera phát WiFi cài đặt.", std::nullopt},
      {"Quét mã QR trên tem.", std::nullopt},
  };
  EXPECT_EQ(*rows[0].steps, want);
  EXPECT_TRUE(rows[1].steps->empty());
}

TEST_F(CatalogTest, SameVersionTwiceChangesNothing) {
  ASSERT_TRUE(catalog::apply(proto::Catalog{"v1", {entry("A100", "a")}}));
  // Same non-empty version as the installed one: apply returns false and the rows stay as they
  // were.
  EXPECT_FALSE(catalog::apply(proto::Catalog{"v1", {entry("B100", "b")}}));
  EXPECT_EQ(codes(), std::vector<std::string>{"A100:a"});
  // An empty version always installs.
  EXPECT_TRUE(catalog::apply(proto::Catalog{"", {entry("B100", "b")}}));
  EXPECT_TRUE(catalog::apply(proto::Catalog{"", {entry("C100", "c")}}));
  EXPECT_EQ(codes(), std::vector<std::string>{"C100:c"});
  // Both replaced models, A100 and the first B100, are still found by other_model.
  EXPECT_EQ(catalog::other_model(Family::catalog("a100"))->name, "a");
  EXPECT_EQ(catalog::other_model(Family::catalog("b100"))->name, "b");
}

TEST_F(CatalogTest, DroppedModelStaysFindableAndHandedOutRowsStayValid) {
  ASSERT_TRUE(catalog::apply(proto::Catalog{"v1", {entry("OLD1", "cũ")}}));
  // Rows taken before a later apply keep pointing at the old model, as the check on held shows.
  const auto held = catalog::rows();
  ASSERT_TRUE(catalog::apply(proto::Catalog{"v2", {entry("NEW1", "mới")}}));
  EXPECT_FALSE(catalog::row_of(Family::catalog("old1")));
  const auto model = catalog::other_model(Family::catalog("old1"));
  ASSERT_TRUE(model);
  EXPECT_EQ(model->name, "cũ");
  EXPECT_EQ(held[0].model->name, "cũ");
  EXPECT_FALSE(catalog::other_model(Family::catalog("never")));
}

TEST_F(CatalogTest, BoardFindsTheLongestCode) {
  // row_of_board picks the longest code that starts the board string, with case matched exactly:
  // ABCD1-X gives the long code, ABCX and ABC the short one, while abcd1 and AB match nothing.
  ASSERT_TRUE(catalog::apply(proto::Catalog{"", {entry("ABC", "short"), entry("ABCD1", "long")}}));
  struct Case {
    const char* board;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"ABCD1-X", "long"}, {"ABCX", "short"}, {"ABC", "short"}, {"abcd1", std::nullopt}, {"AB", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto row = catalog::row_of_board(c.board);
    EXPECT_EQ(row ? std::optional<std::string>(row->model->name) : std::nullopt, c.name) << c.board;
  }
}

}  // namespace
