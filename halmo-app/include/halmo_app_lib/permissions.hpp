// Command permissions: which named commands the page may call, from which
// window and which origin. The manifests list every permission the program
// and the framework's command families offer ("allow-<command>" and
// "deny-<command>" each); the program makes one grant from them, for the
// window "main" showing local content; resolving it gives the table of
// allowed command keys that every call is checked against before any
// handler runs. Nothing changes the table after start-up.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halmo_proto/json.hpp"
#include "halmo_proto/result.hpp"
#include "halmo_shell/config.hpp"
#include "halmo_shell/invoke.hpp"

namespace halmo_app_lib::permissions {

using halmo_proto::json::Json;

// The program's own manifest; its commands are keyed by their bare names.
inline constexpr std::string_view kAppManifest = "__app-acl__";

// The framework's fetch of channel data, which passes without a grant.
inline constexpr std::string_view kChannelFetchCommand = "plugin:__channel__|fetch";

struct PermissionEntry {
  std::optional<std::uint64_t> version;
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> allow;  // command names
  std::vector<std::string> deny;
  std::optional<std::vector<Json>> scope_allow;
  std::optional<std::vector<Json>> scope_deny;
  std::optional<std::vector<std::string>> platforms;  // none: every platform
};

// Permission references: a bare identifier names an entry of the manifest
// the reference stands in; "<manifest>:<identifier>" one of another
// manifest; "default" the manifest's default set.
struct PermissionGroup {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;
};

struct PermissionManifest {
  std::optional<PermissionGroup> default_set;
  std::map<std::string, PermissionEntry> permissions;
  std::map<std::string, PermissionGroup> groups;
  std::optional<Json> global_scope_schema;
};

using Manifests = std::map<std::string, PermissionManifest, std::less<>>;

enum class Where : std::uint8_t { Local, Remote };

struct CommandGrant {
  Where context = Where::Local;
  std::string url_pattern;  // a remote grant's page addresses, as a glob
  std::vector<std::string> windows;   // glob patterns of window labels
  std::vector<std::string> webviews;  // glob patterns of web view labels
  std::optional<std::uint64_t> scope_id;

  friend bool operator==(const CommandGrant&, const CommandGrant&) = default;
};

struct Scope {
  std::vector<Json> allow;
  std::vector<Json> deny;
};

struct CommandAccessTable {
  // Set when the program has a manifest of its own: its commands are then
  // checked like the framework's.
  bool app_manifest = false;
  std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed;
  std::map<std::string, std::vector<CommandGrant>, std::less<>> denied;
  std::map<std::uint64_t, Scope> command_scopes;
  std::map<std::string, Scope> global_scopes;
};

// A grant of permissions to the windows and web views its patterns match.
struct Capability {
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  Where context = Where::Local;
  std::string url_pattern;
  std::vector<std::string> permissions;  // references, resolved in the program's manifest
};

// The twelve manifests the program carries, 184 commands in all.
const Manifests& manifests();

// The program's one grant: the framework's default sets and the fifteen
// commands, to the window "main" with local content.
Capability main_grant();

// The key a command is checked by: the bare name for the program's own,
// "plugin:<family>|<command>" for the manifest "core:<family>", else
// "plugin:<manifest>|<command>".
std::string command_key(std::string_view manifest, std::string_view command);

// Resolves grants into the table. Refuses a reference to no manifest or no
// entry, and a window, web view or address pattern that is no glob.
halmo_proto::Result<CommandAccessTable, std::string> resolve(const Manifests& manifests,
                                                             const std::vector<Capability>& grants);

// The compiled-in table: `resolve` of the manifests and the one grant.
halmo_proto::Result<CommandAccessTable, std::string> build_table();

// The refusal texts.
std::string not_allowed_text(std::string_view command);
// For a "plugin:" name, the command is the part after "|".
using halmo_shell::not_found_text;

// Whether a glob pattern ("*", "?", "[a-z]", "[!x]") is well formed, and
// whether it matches `text` whole, letter case counting.
bool glob_valid(std::string_view pattern);
bool glob_match(std::string_view pattern, std::string_view text);

// The check of one call: nothing when it may reach its handler, or its
// refusal "Command <name> not allowed by ACL".
std::optional<std::string> check(const CommandAccessTable& table, const halmo_shell::Invocation& call);

// The check as the context's call gate.
halmo_shell::CallGate gate(std::shared_ptr<const CommandAccessTable> table);

}  // namespace halmo_app_lib::permissions
