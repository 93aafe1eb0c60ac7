// The script the window injects into its top documents, compiled in from
// page/bridge.js at build time.
#pragma once

#include <string_view>

namespace halmo_shell::gtk {

// The page bridge: "@INVOKE_KEY@" stands where the window's invocation key goes.
extern const std::string_view kBridgeScript;
inline constexpr std::string_view kInvokeKeyPlaceholder = "@INVOKE_KEY@";
// ... and "@LOCAL_ORIGIN@" where the local origin as the web view shows it goes.
inline constexpr std::string_view kLocalOriginPlaceholder = "@LOCAL_ORIGIN@";

}  // namespace halmo_shell::gtk
