/*
 * Turns a window configuration into the text that refuses it, or into nothing when the back end
 * can honour every setting.
 */
#include "window_settings.hpp"

namespace halmo_shell::gtk {

std::optional<std::string> unsupported_setting(const WindowConfig& window) {
  const auto refuse = [&window](const char* what) {
    return "the GTK window back end cannot make window " + window.label + " " + what;
  };
  // This is checked before minimize, so a window that refuses both is refused for maximize only.
  if (!window.maximizable) return refuse("impossible to maximize");
  if (!window.minimizable) return refuse("impossible to minimize");
  return std::nullopt;
}

}  // namespace halmo_shell::gtk
