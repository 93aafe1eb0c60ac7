// Which network ports and lights a camera model has, and the one board
// lookup the device pictures share: the installed catalog first (the row
// whose code is the longest prefix of the board), then the built-in table.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace halmo_client::devhw {

struct Hw {
  bool lan = true;    // a wired port
  bool wifi = true;
  bool white = true;  // a white light

  friend bool operator==(const Hw&, const Hw&) = default;
};

// What a known board says about its camera.
struct BoardInfo {
  std::optional<std::string> image;  // the picture's path in the page's files
  Hw hw;
};

// The board trimmed and in ASCII upper case, looked up in the catalog, then
// by the built-in prefixes "M512RA", "M512PT", "M610"; none for any other.
std::optional<BoardInfo> board_info(std::string_view board);

// The board's descriptor; all true without a board or for one nobody knows,
// so that no control is hidden from a camera that may have it.
Hw hw_of(const std::optional<std::string>& board);

}  // namespace halmo_client::devhw
