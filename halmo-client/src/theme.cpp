/*
 * Defines the background and menu colour choices with the words they are stored under, plus
 * palette lookup and contrast checks. Stored words are parsed through ordered word tables and fall
 * back to defaults. Nen picks a background colour, with May following the system's dark setting.
 * Palette::get resolves a token name to its colour, and text_contrasts computes the contrast ratio
 * for each fixed pair of foreground and background tokens from relative luminance.
 */
#include "halmo_client/theme.hpp"

#include <algorithm>
#include <cmath>

#include "halmo_proto/text.hpp"
#include "halmo_proto/words.hpp"

namespace halmo_client::theme {

namespace words = halmo_proto::words;

namespace {

constexpr words::Table<Nen::Value, 7> kNenWords{{
    {Nen::Xam, "xam"},
    {Nen::Trang, "trang"},
    {Nen::Kem, "kem"},
    {Nen::Xanh, "xanh"},
    {Nen::La, "la"},
    {Nen::Toi, "toi"},
    {Nen::May, "may"},
}};
// Checked at compile time, so a reordered table fails the build.
static_assert(words::in_order(kNenWords));

// Indexed by the Nen value. background() never indexes with May.
constexpr std::array<std::string_view, 6> kBackgrounds = {"#F3F5F8", "#FFFFFF", "#F6F1E7",
                                                          "#E8F1FA", "#EAF4EE", "#0F141A"};

constexpr words::Table<MauMenu::Value, 5> kMenuWords{{
    {MauMenu::Halmo, "halmo"},
    {MauMenu::Ngoc, "ngoc"},
    {MauMenu::Cam, "cam"},
    {MauMenu::Tim, "tim"},
    {MauMenu::Than, "than"},
}};
static_assert(words::in_order(kMenuWords));

// on-solid has no slot in the palette and always resolves to white.
constexpr std::string_view kOnSolid = "on-solid";
constexpr std::string_view kWhite = "#FFFFFF";

// Foreground and background token pairs whose text contrast is reported.
constexpr std::array<std::pair<std::string_view, std::string_view>, 32> kPairs = {{
    {"ink", "bg"},       {"mut", "bg"},         {"warn", "bg"},        {"bad", "bg"},
    {"blue-d", "bg"},    {"blue-ink", "bg"},    {"ink", "card"},       {"mut", "card"},
    {"warn", "card"},    {"bad", "card"},       {"blue-d", "card"},    {"blue-ink", "card"},
    {"ok", "bg"},        {"ok", "card"},        {"ink", "off"},        {"mut", "off"},
    {"bad", "off"},      {"ink", "blue-t"},     {"mut", "blue-t"},     {"blue-d", "blue-t"},
    {"bad", "blue-t"},   {"ink", "warn-t"},     {"warn", "warn-t"},    {"bad", "bad-t"},
    {"on-solid", "blue"}, {"on-solid", "warn-s"}, {"on-solid", "bad-s"}, {"inv-ink", "inv-bg"},
    {"ink", "f1"},       {"ink", "f2"},         {"ink", "f3"},         {"ink", "f4"},
}};

// Linearises each sRGB byte and sums with fixed channel weights, giving 0 for black and 1 for
// white.
double luminance(const std::array<std::uint8_t, 3>& rgb) {
  auto linear = [](std::uint8_t byte) {
    const double c = byte / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(rgb[0]) + 0.7152 * linear(rgb[1]) + 0.0722 * linear(rgb[2]);
}

}  // namespace

// Position i names colours[i] of a Palette.
const std::array<std::string_view, kTokens> kTokenNames = {
    "bg",     "card",      "ink",      "mut",     "line",    "blue",    "blue-ink", "blue-d",
    "blue-t", "warn",      "warn-t",   "warn-s",  "bad",     "bad-t",   "bad-s",    "ok",
    "off",    "track",     "track-soft", "track-on", "warn-line", "ok-zone", "in-line", "inv-bg",
    "inv-ink", "press",    "f1",       "f2",      "f3",      "f4",
};

// Unknown words give nullopt.
std::optional<Nen> Nen::from_key(std::string_view word) {
  if (const auto v = words::parse_word(kNenWords, word)) return Nen(*v);
  return std::nullopt;
}

// A missing or unknown word gives the default Nen.
Nen Nen::from_stored(const std::optional<std::string>& word) {
  if (!word) return Nen();
  return from_key(*word).value_or(Nen());
}

std::string_view Nen::key() const { return words::word_of(kNenWords, value); }

// May resolves to Toi's or Xam's background, depending on system_dark.
std::string_view Nen::background(bool system_dark) const {
  if (value == May) return kBackgrounds[static_cast<std::size_t>(system_dark ? Toi : Xam)];
  return kBackgrounds[static_cast<std::size_t>(value)];
}

// A missing word gives the default MauMenu, and an unknown word gives Halmo.
MauMenu MauMenu::from_stored(const std::optional<std::string>& word) {
  if (!word) return MauMenu();
  return MauMenu(words::parse_word(kMenuWords, *word).value_or(Halmo));
}

std::string_view MauMenu::key() const { return words::word_of(kMenuWords, value); }

// on-solid is checked first, then the token names in order; an unknown token gives nullopt.
std::optional<std::string_view> Palette::get(std::string_view token) const {
  if (token == kOnSolid) return kWhite;
  for (std::size_t i = 0; i < kTokens; ++i)
    if (kTokenNames[i] == token) return colours[i];
  return std::nullopt;
}

// A pair whose token is unknown or whose colour fails to parse gets a ratio of 0.
std::vector<std::tuple<std::string_view, std::string_view, double>> Palette::text_contrasts() const {
  std::vector<std::tuple<std::string_view, std::string_view, double>> out;
  out.reserve(kPairs.size());
  for (const auto& [fg, bg] : kPairs) {
    const auto a = get(fg);
    const auto b = get(bg);
    const std::optional<double> ratio = a && b ? contrast(*a, *b) : std::nullopt;
    out.emplace_back(fg, bg, ratio.value_or(0.0));
  }
  return out;
}

// Accepts exactly "#" followed by six hex digits; shorter forms and alpha are rejected.
std::optional<std::array<std::uint8_t, 3>> parse_hex(std::string_view colour) {
  if (colour.size() != 7 || colour[0] != '#') return std::nullopt;
  std::array<std::uint8_t, 3> rgb{};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::optional<std::uint8_t> byte = halmo_proto::text::hex_byte(colour[1 + 2 * i], colour[2 + 2 * i]);
    if (!byte) return std::nullopt;
    rgb[i] = *byte;
  }
  return rgb;
}

// The ratio ranges from 1 to 21 and does not depend on argument order. White against black gives
// (1 + 0.05) / (0 + 0.05) = 21.
std::optional<double> contrast(std::string_view a, std::string_view b) {
  const auto ca = parse_hex(a);
  const auto cb = parse_hex(b);
  if (!ca || !cb) return std::nullopt;
  const double la = luminance(*ca);
  const double lb = luminance(*cb);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace halmo_client::theme
