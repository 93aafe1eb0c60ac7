// The scripts the window injects into its documents, compiled in from
// page/*.js at build time.
#pragma once

#include <string_view>

namespace halmo_shell::gtk {

// The page bridge; "@INVOKE_KEY@" stands where the window's invocation key goes.
extern const std::string_view kBridgeScript;
inline constexpr std::string_view kInvokeKeyPlaceholder = "@INVOKE_KEY@";

// The test hook's reporter, injected only when a report file is named.
extern const std::string_view kReportScript;

}  // namespace halmo_shell::gtk
