// The compiled-in context: the program's whole configuration (identity, the
// one window "main", the page's content security policy, build and packaging
// settings, the update facility's settings) and its package information.
// What the framework uses at run time is built into the shell's `Context`
// once at start-up and read-only afterwards; the rest is plain data here.
// Nothing is read from a file or the environment for either.
#pragma once

#include <array>
#include <string_view>

#include "halmo_proto/result.hpp"
#include "halmo_shell/config.hpp"

namespace halmo_app_lib::context {

inline constexpr std::string_view kProductName = "Halmo Zezo";
inline constexpr std::string_view kVersion = "0.2.16";
inline constexpr std::string_view kIdentifier = "vn.nolt.halmo.app";

// The origin of the page's command channel, which "connect-src" allows.
inline constexpr std::string_view kCommandOrigin = "http://ipc.localhost";

// Package texts that nothing reads at run time.
inline constexpr std::string_view kPackageAuthors = "";
inline constexpr std::string_view kPackageDescription = "Vỏ desktop Halmo Zezo trên Windows, Android";
inline constexpr std::string_view kBuildPackageName = "halmo-app";

// What matters only when the program is built: where the page files come
// from, and the development server, which the distributed program never
// contacts.
struct BuildGroup {
  std::string_view frontend_dist;
  std::string_view dev_url;
  bool remove_unused_commands;
};
inline constexpr BuildGroup kBuild{"../halmo-ui/dist", "http://localhost:1420", false};

// What matters only when installers are made. The distributed program was
// packaged for the NSIS installer; the installer fetches the WebView2
// bootstrapper and runs it silently.
struct PackagingGroup {
  bool active;
  std::string_view targets;
  bool create_updater_artifacts;
  std::array<std::string_view, 5> icons;
  std::string_view webview_install_mode;
  bool webview_install_silent;
};
inline constexpr PackagingGroup kPackaging{
    true,
    "all",
    false,
    {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"},
    "downloadBootstrapper",
    true};

// Builds the context. Called once, on the context thread at start-up.
halmo_proto::Result<halmo_shell::Context, std::string> inner();

}  // namespace halmo_app_lib::context
