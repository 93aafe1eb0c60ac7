// The user's appearance choices (page background "halmo.nen", menu colour
// "halmo.mau-menu") and the contrast of text on a colour palette.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace halmo_client::theme {

// The page background.
struct Nen {
  enum class Value : std::uint8_t { Xam, Trang, Kem, Xanh, La, Toi, May };
  using enum Value;
  Value value = Xam;

  Nen() = default;
  Nen(Value v) : value(v) {}

  // Exactly one of "xam", "trang", "kem", "xanh", "la", "toi", "may".
  static std::optional<Nen> from_key(std::string_view word);
  // The stored choice; `Xam` when absent or not one of the seven words.
  static Nen from_stored(const std::optional<std::string>& word);
  std::string_view key() const;
  // The page's background colour; `May` follows the system's preference.
  std::string_view background(bool system_dark) const;

  friend bool operator==(const Nen&, const Nen&) = default;
};

// The colour of the bottom menu bar.
struct MauMenu {
  enum class Value : std::uint8_t { Halmo, Ngoc, Cam, Tim, Than };
  using enum Value;
  Value value = Halmo;

  MauMenu() = default;
  MauMenu(Value v) : value(v) {}

  // "ngoc", "cam", "tim", "than" exactly; `Halmo` for anything else.
  static MauMenu from_stored(const std::optional<std::string>& word);
  std::string_view key() const;

  friend bool operator==(const MauMenu&, const MauMenu&) = default;
};

inline constexpr std::size_t kTokens = 30;
// "bg", "card", "ink", … "f4", in the palette's order.
extern const std::array<std::string_view, kTokens> kTokenNames;

// One colour per token, in `kTokenNames` order. "on-solid" is always white.
struct Palette {
  std::array<std::string, kTokens> colours;

  // The token's colour; none for an empty token, one beginning with "#" or
  // any text that is no token.
  std::optional<std::string_view> get(std::string_view token) const;
  // The 32 pairs of text on background the stylesheet must keep readable,
  // with their ratio (0 where a colour is missing or does not parse).
  std::vector<std::tuple<std::string_view, std::string_view, double>> text_contrasts() const;
};

// "#" and six hex digits of either case; none otherwise.
std::optional<std::array<std::uint8_t, 3>> parse_hex(std::string_view colour);
// The WCAG 2 contrast ratio of two colours, 1 to 21 in either order.
std::optional<double> contrast(std::string_view a, std::string_view b);

}  // namespace halmo_client::theme
