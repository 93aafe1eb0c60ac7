// The compiled-in context: the program's whole configuration (identity, the
// one window "main", the page's content security policy, build and packaging
// settings, the update facility's settings) and its package information.
// It is built once at start-up and read-only afterwards; nothing is read
// from a file or the environment for it.
#pragma once

#include <string_view>

#include "halmo_proto/result.hpp"
#include "halmo_shell/config.hpp"

namespace halmo_app_lib::context {

inline constexpr std::string_view kProductName = "Halmo Zezo";
inline constexpr std::string_view kVersion = "0.2.16";
inline constexpr std::string_view kIdentifier = "vn.nolt.halmo.app";

// The origin of the page's command channel, which "connect-src" allows.
inline constexpr std::string_view kCommandOrigin = "http://ipc.localhost";

// Builds the context. Called once, on the context thread at start-up.
halmo_proto::Result<halmo_shell::Context, std::string> inner();

}  // namespace halmo_app_lib::context
