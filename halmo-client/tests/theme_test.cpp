/*
 * Tests the theme helpers. They check how stored words become Nen and MauMenu values, the fixed
 * background colours, a contrast ratio between hex colours that rejects malformed input, and a
 * Palette that finds colours by token name and lists text contrast pairs.
 */
#include "halmo_client/theme.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

namespace theme = halmo_client::theme;
using theme::MauMenu;
using theme::Nen;

// from_stored matches exactly and is case-sensitive. "Toi", an accented spelling, an empty string
// and an absent value all fall back to Xam. MauMenu falls back to Halmo in the same way, even for
// "THAN".
TEST(Theme, StoredChoices) {
  struct NenCase {
    std::optional<std::string> word;
    Nen want;
  };
  const NenCase nen[] = {
      {"toi", Nen::Toi}, {"Toi", Nen::Xam}, {"tối", Nen::Xam}, {std::nullopt, Nen::Xam},
      {"may", Nen::May}, {"la", Nen::La},   {"", Nen::Xam},
  };
  for (const auto& c : nen) EXPECT_EQ(Nen::from_stored(c.word), c.want) << c.word.value_or("(none)");
  // Unlike from_stored, from_key gives nullopt for a word it does not know rather than a default,
  // and it does not trim a leading space.
  EXPECT_EQ(Nen::from_key("xanh"), Nen(Nen::Xanh));
  EXPECT_EQ(Nen::from_key(" xanh"), std::nullopt);
  EXPECT_EQ(Nen(Nen::May).background(true), "#0F141A");
  EXPECT_EQ(Nen(Nen::May).background(false), "#F3F5F8");
  EXPECT_EQ(Nen(Nen::Kem).background(true), "#F6F1E7");

  struct MenuCase {
    std::optional<std::string> word;
    MauMenu want;
  };
  const MenuCase menu[] = {
      {"than", MauMenu::Than}, {"ngoc", MauMenu::Ngoc}, {"halmo", MauMenu::Halmo},
      {"THAN", MauMenu::Halmo}, {std::nullopt, MauMenu::Halmo},
  };
  for (const auto& c : menu) EXPECT_EQ(MauMenu::from_stored(c.word), c.want) << c.word.value_or("(none)");
}

TEST(Theme, ContrastRatios) {
  // The contrast ratio is symmetric and ignores hex-digit case. Black against white gives 21, and
  // equal colours give 1.
  EXPECT_DOUBLE_EQ(*theme::contrast("#000000", "#FFFFFF"), 21.0);
  EXPECT_DOUBLE_EQ(*theme::contrast("#ffffff", "#000000"), 21.0);
  EXPECT_DOUBLE_EQ(*theme::contrast("#3A7BD5", "#3a7bd5"), 1.0);
  EXPECT_NEAR(*theme::contrast("#777777", "#FFFFFF"), 4.48, 0.01);  // the classic grey just under AA
  // Only "#" followed by six hex digits parses. Short forms, a missing "#", non-hex digits,
  // trailing spaces and the empty string all give nullopt.
  for (const char* bad : {"#FFF", "FFFFFFF", "#GGGGGG", "#FFFFFF ", ""})
    EXPECT_EQ(theme::contrast(bad, "#000000"), std::nullopt) << bad;
}

TEST(Theme, PaletteTokens) {
  theme::Palette p;
  for (std::size_t i = 0; i < theme::kTokens; ++i) p.colours[i] = "#000000";
  p.colours[0] = "#FFFFFF";  // bg
  p.colours[3] = "#nope";    // mut
  EXPECT_EQ(p.get("on-solid"), "#FFFFFF");
  EXPECT_EQ(p.get("f4"), "#000000");
  EXPECT_EQ(p.get("#000000"), std::nullopt);
  EXPECT_EQ(p.get(""), std::nullopt);
  EXPECT_EQ(p.get("blue-x"), std::nullopt);

  // text_contrasts returns 32 tuples of (foreground, background, ratio) in a fixed order. A colour
  // that does not parse gives a ratio of 0 and keeps its pair, so the count stays 32.
  const auto pairs = p.text_contrasts();
  ASSERT_EQ(pairs.size(), 32u);
  EXPECT_EQ(std::get<0>(pairs[0]), "ink");
  EXPECT_EQ(std::get<1>(pairs[0]), "bg");
  EXPECT_DOUBLE_EQ(std::get<2>(pairs[0]), 21.0);
  EXPECT_DOUBLE_EQ(std::get<2>(pairs[1]), 0.0);  // mut does not parse
  EXPECT_EQ(std::get<0>(pairs[24]), "on-solid");
  EXPECT_EQ(std::get<1>(pairs[31]), "f4");
}

}  // namespace
