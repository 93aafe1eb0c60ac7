// Which window settings the GTK back end honours. GTK 3 has no way to keep a
// resizable window from being maximized or minimized on every display
// server, so a window that asks for that is refused rather than shown with
// the setting silently ignored. Every other setting of `WindowConfig` is
// honoured.
#pragma once

#include <optional>
#include <string>

#include "halmo_shell/config.hpp"

namespace halmo_shell::gtk {

// The text that refuses `window`, naming its label and the first setting the
// back end cannot honour; nothing when it can honour them all.
std::optional<std::string> unsupported_setting(const WindowConfig& window);

}  // namespace halmo_shell::gtk
