// The start screen: the product's name and mark, and one line showing that
// the native side answered. It asks `update_status` because that command
// takes no arguments and is answered at once on the shell's main thread, so
// its answer proves the whole road from the page to the shell and back.
#pragma once

#include <string>
#include <string_view>

namespace halmo_ui::start {

inline constexpr std::string_view kProductName = "Halmo Zezo";
inline constexpr std::string_view kLogo = "/logo-icon.svg";
inline constexpr std::string_view kStatusCommand = "update_status";

// What the status line says, and a word for the page's tests:
// "waiting", "answered", "refused" or "no-bridge".
struct Line {
  std::string text;
  std::string_view state;
};

// Before the answer arrives.
Line waiting();
// The shell resolved: `reply` is the status object's JSON text. A reply
// without a "version" text counts as refused, so a broken road never looks
// like a working one.
Line answered(std::string_view reply);
// The shell rejected the call: the user sees that the page cannot reach the
// program. The rejection's text is the shell's own English and is not shown.
Line refused();
// The page runs outside the program's window (a plain browser).
Line no_bridge();

}  // namespace halmo_ui::start
