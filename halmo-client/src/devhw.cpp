/*
 * Resolves a camera board string to its picture and hardware flags. The catalog is consulted first
 * with the board trimmed and upper-cased; if the catalog has no row, a small built-in list is
 * matched by prefix. hw_of reduces the result to the flags alone and falls back to a default Hw
 * when the board is absent or unknown.
 */
#include "halmo_client/devhw.hpp"

#include <array>

#include "halmo_client/catalog.hpp"
#include "halmo_proto/text.hpp"

namespace halmo_client::devhw {

namespace text = halmo_proto::text;

namespace {

struct Builtin {
  std::string_view code;
  std::string_view image;
  Hw hw;
};

// Rows are matched as prefixes in this order, so a board such as "m512ra-x" (upper-cased first)
// takes the first row.
constexpr std::array<Builtin, 3> kBuiltins = {{
    {"M512RA", "devices/camera-m512ra-v3.webp", {true, true, true}},
    {"M512PT", "devices/camera-m512pt-v1.webp", {true, false, false}},
    {"M610", "devices/camera-m610-v2.webp", {false, true, false}},
}};

}  // namespace

std::optional<BoardInfo> board_info(std::string_view board) {
  std::string key(text::trim(board));
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (const auto row = catalog::row_of_board(key)) {
    const auto& m = *row->model;
    return BoardInfo{m.image.empty() ? std::nullopt : std::optional<std::string>(m.image),
                     Hw{m.lan, m.wifi, row->white}};
  }
  for (const auto& b : kBuiltins)
    if (std::string_view(key).starts_with(b.code)) return BoardInfo{std::string(b.image), b.hw};
  return std::nullopt;
}

Hw hw_of(const std::optional<std::string>& board) {
  if (!board) return Hw{};
  if (const auto info = board_info(*board)) return info->hw;
  return Hw{};
}

}  // namespace halmo_client::devhw
