/*
 * Checks which window settings the GTK back end refuses. Each case changes settings on a default
 * WindowConfig, and the result is compared with the expected refusal text. The program's own
 * configured windows are then checked to be ones the back end accepts.
 */
#include "window_settings.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "halmo_app_lib/context.hpp"

namespace {

using halmo_shell::Size;
using halmo_shell::WindowConfig;
using halmo_shell::gtk::unsupported_setting;

TEST(GtkWindowSettings, ASettingTheBackEndCannotHonourRefusesTheWindow) {
  struct Case {
    const char* what;
    std::function<void(WindowConfig&)> set;
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {"defaults", [](WindowConfig&) {}, std::nullopt},
      {"not maximizable", [](WindowConfig& w) { w.maximizable = false; },
       "the GTK window back end cannot make window main impossible to maximize"},
      {"not minimizable", [](WindowConfig& w) { w.minimizable = false; },
       "the GTK window back end cannot make window main impossible to minimize"},
      {"neither, other label",
       [](WindowConfig& w) {
         // Both settings are refused and the label is new: the text names this label and only
         // maximize, the first check.
         w.label = "second";
         w.maximizable = false;
         w.minimizable = false;
       },
       "the GTK window back end cannot make window second impossible to maximize"},
      // What it honours.
      {"every honoured setting changed",
       [](WindowConfig& w) {
         w.create = false;
         w.url = "other.html";
         w.title = "T";
         w.inner_size = Size{1.0, 2.0};
         w.min_inner_size = Size{1.0, 1.0};
         w.max_inner_size = Size{3.0, 3.0};
         w.center = true;
         // A window that cannot be resized is still accepted, unlike one that cannot be maximized
         // or minimized.
         w.resizable = false;
         w.closable = false;
         w.decorations = false;
         w.visible = false;
         w.fullscreen = true;
         w.maximized = true;
         w.user_agent = "agent";
       },
       std::nullopt},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh default window, so one case's changes cannot carry into the
    // next.
    WindowConfig window;
    c.set(window);
    EXPECT_EQ(unsupported_setting(window), c.refusal) << c.what;
  }
}

// Otherwise the program would stop at start-up with "Failed to setup app: ".
TEST(GtkWindowSettings, TheProgramsWindowsAreOnesTheBackEndHonours) {
  // Uses the program's real context, so a configured window with a setting the back end refuses
  // fails here instead of at start-up.
  const auto context = halmo_app_lib::context::inner();
  ASSERT_TRUE(context);
  // Without this check, an empty window list would pass without testing anything.
  ASSERT_FALSE(context.value().config.app.windows.empty());
  for (const WindowConfig& window : context.value().config.app.windows) {
    EXPECT_EQ(unsupported_setting(window), std::nullopt) << window.label;
  }
}

}  // namespace
