/*
 * Builds a fixed table of which page commands may run where, and checks each call against it. A
 * static list of families becomes one manifest per key, with an "allow-" and a "deny-" entry for
 * each command and a default set for the commands listed as default. The "core" manifest holds
 * only a default set that names the families' default sets. resolve follows each capability's
 * references through these manifests and files its context, URL pattern and label patterns under
 * every allowed or denied command key. check consults denials before allowances, matching with the
 * glob matcher at the end.
 */
#include "halmo_app_lib/permissions.hpp"

#include <algorithm>

namespace halmo_app_lib::permissions {

namespace {

using halmo_proto::Err;
using Names = std::vector<std::string_view>;

// References nest through default sets; deeper than this is a cycle.
constexpr int kMaxDepth = 16;

// A manifest's commands: those its default set allows, then the rest.
struct Family {
  // Manifest key. command_key drops a leading "core:" from it, and kAppManifest keeps bare command
  // names.
  std::string_view key;
  // Commands whose allow entries form the manifest's default set. When this is empty the manifest
  // gets no default set, and "<key>:default" then fails in reach.
  Names in_default;
  Names others;
};

// The program's own manifest lists every command under others, so it has no default set;
// main_grant names its allow entries one by one instead.
const Family kFamilies[] = {
    {kAppManifest,
     {},
     {"api_fetch", "api_warm", "dl_abort", "dl_begin", "dl_chunk", "dl_finish", "file_save", "lan_find",
      "photo_save", "setup_hello", "setup_scan", "setup_wifi", "update_check", "update_now", "update_status"}},
    {"core:app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
      "version", "shell_version"},
     {"app_hide", "app_show", "default_window_icon", "exit", "fetch_data_store_identifiers", "remove_data_store",
      "set_app_theme", "set_dock_visibility"}},
    {"core:event", {"emit", "emit_to", "listen", "unlisten"}, {}},
    {"core:image", {"from_bytes", "from_path", "new", "rgba", "size"}, {}},
    {"core:menu",
     {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
      "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
      "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
      "text"},
     {}},
    {"core:path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"},
     {}},
    {"core:resources", {"close"}, {}},
    {"core:tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"},
     {}},
    {"core:webview",
     {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"},
     {"clear_all_browsing_data", "create_webview", "create_webview_window", "print", "reparent",
      "set_webview_auto_resize", "set_webview_background_color", "set_webview_focus", "set_webview_position",
      "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide", "webview_show"}},
    {"core:window",
     {"activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
      "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated",
      "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
      "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size", "primary_monitor",
      "scale_factor", "scene_identifier", "theme", "title"},
     {"center",
      "close",
      "create",
      "destroy",
      "hide",
      "maximize",
      "minimize",
      "request_user_attention",
      "set_always_on_bottom",
      "set_always_on_top",
      "set_background_color",
      "set_badge_count",
      "set_badge_label",
      "set_closable",
      "set_content_protected",
      "set_cursor_grab",
      "set_cursor_icon",
      "set_cursor_position",
      "set_cursor_visible",
      "set_decorations",
      "set_effects",
      "set_enabled",
      "set_focus",
      "set_focusable",
      "set_fullscreen",
      "set_fullscreen_on_monitor",
      "set_icon",
      "set_ignore_cursor_events",
      "set_max_size",
      "set_maximizable",
      "set_min_size",
      "set_minimizable",
      "set_overlay_icon",
      "set_position",
      "set_progress_bar",
      "set_resizable",
      "set_shadow",
      "set_simple_fullscreen",
      "set_size",
      "set_size_constraints",
      "set_skip_taskbar",
      "set_theme",
      "set_title",
      "set_title_bar_style",
      "set_visible_on_all_workspaces",
      "show",
      "start_dragging",
      "start_resize_dragging",
      "toggle_maximize",
      "unmaximize",
      "unminimize"}},
    // The update facility's own commands; the page reaches the updater only
    // through the program's update commands.
    {"updater", {"check", "download", "install", "download_and_install"}, {}},
};

// "allow-" or "deny-" and the command with "_" written "-".
std::string entry_id(std::string_view prefix, std::string_view command) {
  // Example: prefix "allow-" and command "set_app_theme" give "allow-set-app-theme"; every other
  // character is copied unchanged.
  std::string id(prefix);
  for (const char c : command) id += c == '_' ? '-' : c;
  return id;
}

// Every command gets a pair of single-command entries, one allowing it and one denying it. emplace
// leaves an existing identifier in place, so a command listed twice in a family keeps its first
// pair.
void add_entries(PermissionManifest& manifest, std::string_view command) {
  PermissionEntry allow;
  allow.identifier = entry_id("allow-", command);
  allow.allow = {std::string(command)};
  PermissionEntry deny;
  deny.identifier = entry_id("deny-", command);
  deny.deny = {std::string(command)};
  manifest.permissions.emplace(allow.identifier, std::move(allow));
  manifest.permissions.emplace(deny.identifier, std::move(deny));
}

// Runs once, through manifests(). Each family key maps to its manifest, and "core" is added last.
Manifests make_manifests() {
  Manifests out;
  for (const Family& family : kFamilies) {
    PermissionManifest manifest;
    for (const auto command : family.in_default) add_entries(manifest, command);
    for (const auto command : family.others) add_entries(manifest, command);
    if (family.in_default.size() > 0) {
      PermissionGroup set{"default", "", {}};
      // The default set names its entries without a manifest key; reach resolves such bare names
      // against the manifest that holds the set.
      for (const auto command : family.in_default) set.permissions.push_back(entry_id("allow-", command));
      manifest.default_set = std::move(set);
    }
    out.emplace(std::string(family.key), std::move(manifest));
  }
  // "core" offers no command of its own: its default set is the families'.
  PermissionManifest core;
  // Here each reference carries its manifest key. reach splits at the last colon, so
  // "core:path:default" reads as the default set of "core:path".
  core.default_set = PermissionGroup{"default",
                                     "",
                                     {"core:path:default", "core:event:default", "core:window:default",
                                      "core:webview:default", "core:app:default", "core:image:default",
                                      "core:resources:default", "core:menu:default", "core:tray:default"}};
  out.emplace("core", std::move(core));
  return out;
}

// One entry a reference led to, with the key of the manifest it sits in. The pointer points into
// the Manifests map and stays valid only while that map lives.
struct Reached {
  std::string manifest;
  const PermissionEntry* entry;
};

// Every entry a reference stands for, in order.
std::optional<std::string> reach(const Manifests& manifests, std::string_view reference, std::string_view base,
                                 int depth, std::vector<Reached>& out) {
  // The capability's own references start at depth 0, and each set followed adds one. A chain
  // deeper than 16, which any cycle becomes, ends here with an error instead of recursing without
  // end.
  if (depth > kMaxDepth) return "permission references nest too deep at " + std::string(reference);
  std::string_view manifest_key = base;
  std::string_view identifier = reference;
  // Example: "core:window:allow-close" gives manifest "core:window" and identifier "allow-close";
  // "allow-update-now" has no colon and is looked up in base.
  if (const std::size_t colon = reference.rfind(':'); colon != std::string_view::npos) {
    manifest_key = reference.substr(0, colon);
    identifier = reference.substr(colon + 1);
  }
  const auto manifest = manifests.find(manifest_key);
  if (manifest == manifests.end()) return "unknown permission manifest in " + std::string(reference);
  const PermissionManifest& m = manifest->second;
  // Members of a set are reached in order with this manifest as their base, and the first failing
  // member ends the walk with its error.
  const auto each = [&](const PermissionGroup& group) -> std::optional<std::string> {
    for (const auto& inner : group.permissions) {
      if (auto error = reach(manifests, inner, manifest_key, depth + 1, out)) return error;
    }
    return std::nullopt;
  };
  // "default" is tried before entries and groups, so an entry or group of that identifier would
  // never be reached.
  if (identifier == "default") {
    if (!m.default_set) return "the manifest has no default set: " + std::string(reference);
    return each(*m.default_set);
  }
  // Entries are tried before groups, so an identifier present in both resolves to the entry. out
  // grows in reference order and may hold the same entry more than once.
  if (const auto entry = m.permissions.find(std::string(identifier)); entry != m.permissions.end()) {
    out.push_back(Reached{std::string(manifest_key), &entry->second});
    return std::nullopt;
  }
  if (const auto group = m.groups.find(std::string(identifier)); group != m.groups.end()) return each(group->second);
  return "unknown permission " + std::string(reference);
}

// Keeps one copy of equal grants per command, compared with CommandGrant's ==. A command reached
// through several references therefore does not repeat the same grant.
void add_grant(std::vector<CommandGrant>& grants, const CommandGrant& grant) {
  if (std::find(grants.begin(), grants.end(), grant) == grants.end()) grants.push_back(grant);
}

// A local call matches only Local grants. Any other call matches only Remote grants whose URL
// pattern matches the page's URL, so an empty pattern matches only an empty URL.
bool context_applies(const CommandGrant& grant, const halmo_shell::Invocation& call) {
  if (call.origin.local) return grant.context == Where::Local;
  return grant.context == Where::Remote && glob_match(grant.url_pattern, call.origin.url);
}

// A grant applies when its context fits and either a webview pattern matches the call's webview
// label or a window pattern matches its window label. A grant with neither list never applies.
bool grant_applies(const CommandGrant& grant, const halmo_shell::Invocation& call) {
  if (!context_applies(grant, call)) return false;
  const auto matches = [](const std::vector<std::string>& patterns, const std::string& label) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&label](const std::string& pattern) { return glob_match(pattern, label); });
  };
  return matches(grant.webviews, call.webview) || matches(grant.windows, call.window);
}

// The end of a "[...]" class that starts at `open`, or npos when unclosed.
// A "]" right after "[" or "[!" belongs to the class.
std::size_t class_end(std::string_view pattern, std::size_t open) {
  // Example: in "[]a]" the "]" at 1 is skipped as a member, so the class ends at 3. "[!]" has no
  // closing bracket and gives npos.
  std::size_t at = open + 1;
  if (at < pattern.size() && pattern[at] == '!') ++at;
  if (at < pattern.size() && pattern[at] == ']') ++at;
  while (at < pattern.size() && pattern[at] != ']') ++at;
  return at < pattern.size() ? at : std::string_view::npos;
}

// set is the text between the brackets. A member "x-y" takes every char from x to y by char value,
// and a "-" first or last is literal. Example: set "!0-9" with c '5' sets found to true, so the
// result is false.
bool class_matches(std::string_view set, char c) {
  bool negate = false;
  if (!set.empty() && set.front() == '!') {
    negate = true;
    set.remove_prefix(1);
  }
  bool found = false;
  // The loop stops at the first matching member.
  for (std::size_t i = 0; i < set.size() && !found; ++i) {
    if (i + 2 < set.size() && set[i + 1] == '-') {
      found = set[i] <= c && c <= set[i + 2];
      i += 2;
    } else {
      found = set[i] == c;
    }
  }
  return found != negate;
}

}  // namespace

// Built on the first call and kept for the process; the static's initialization runs once even
// when threads call together.
const Manifests& manifests() {
  static const Manifests kManifests = make_manifests();
  return kManifests;
}

// The one capability the program grants: window "main", local pages only, the core defaults and
// every command of the program's own manifest. The bare "allow-..." identifiers resolve against
// kAppManifest, the base that resolve passes to reach.
Capability main_grant() {
  Capability grant;
  grant.windows = {"main"};
  grant.context = Where::Local;
  grant.permissions = {"core:default"};
  for (const Family& family : kFamilies) {
    if (family.key != kAppManifest) continue;
    for (const auto command : family.others) grant.permissions.push_back(entry_id("allow-", command));
  }
  return grant;
}

// Example: ("core:window", "set_title") gives "plugin:window|set_title", ("updater", "check")
// gives "plugin:updater|check", and a command of kAppManifest keeps its own name.
std::string command_key(std::string_view manifest, std::string_view command) {
  if (manifest == kAppManifest) return std::string(command);
  std::string key = "plugin:";
  key += manifest.starts_with("core:") ? manifest.substr(5) : manifest;
  key += '|';
  key += command;
  return key;
}

// Every glob of a capability is validated before its references are followed. The first bad glob
// or unresolvable reference fails the whole resolve, so no partial table is returned.
halmo_proto::Result<CommandAccessTable, std::string> resolve(const Manifests& manifests,
                                                             const std::vector<Capability>& grants) {
  CommandAccessTable table;
  // Read by check's fallback for calls that no grant covers.
  table.app_manifest = manifests.find(kAppManifest) != manifests.end();
  for (const Capability& capability : grants) {
    for (const auto* patterns : {&capability.windows, &capability.webviews}) {
      for (const auto& pattern : *patterns) {
        if (!glob_valid(pattern)) return Err("not a glob pattern: " + pattern);
      }
    }
    if (capability.context == Where::Remote && !glob_valid(capability.url_pattern)) {
      return Err("not a glob pattern: " + capability.url_pattern);
    }
    // The URL pattern is kept only for Remote grants. A Local grant carries an empty one, which
    // context_applies never reads.
    const CommandGrant grant{capability.context, capability.context == Where::Remote ? capability.url_pattern : "",
                             capability.windows, capability.webviews, std::nullopt};
    std::vector<Reached> reached;
    for (const auto& reference : capability.permissions) {
      if (auto error = reach(manifests, reference, kAppManifest, 0, reached)) return Err(std::move(*error));
    }
    // Each reached entry files this capability's grant under the key of every command it allows
    // and every command it denies, so a command may appear in both maps.
    for (const auto& [manifest, entry] : reached) {
      for (const auto& command : entry->allow) add_grant(table.allowed[command_key(manifest, command)], grant);
      for (const auto& command : entry->deny) add_grant(table.denied[command_key(manifest, command)], grant);
    }
  }
  return table;
}

// The table check works from: the built-in manifests with main_grant as the only capability.
halmo_proto::Result<CommandAccessTable, std::string> build_table() { return resolve(manifests(), {main_grant()}); }

std::string not_allowed_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

// Only "[" classes are checked, and each must close. Every other character, including a lone "]",
// is accepted.
bool glob_valid(std::string_view pattern) {
  for (std::size_t at = 0; at < pattern.size(); ++at) {
    if (pattern[at] != '[') continue;
    // at moves to the class's "]", and the loop's increment then steps past it.
    at = class_end(pattern, at);
    if (at == std::string_view::npos) return false;
  }
  return true;
}

// "*" matches any run, "?" any single char and "[...]" one char of a class. There is no escape
// character, so "[*]" is the only way to match a literal star. Example: for "a*c" against "abbc",
// "a" matches and "*" records text position 1. "c" then fails against "b" twice, and each time the
// star takes one more char, until "c" matches the last char.
bool glob_match(std::string_view pattern, std::string_view text) {
  if (!glob_valid(pattern)) return false;
  // One "*" to fall back to is enough: a later "*" can take over whatever an
  // earlier one would have matched.
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::string_view::npos;
  std::size_t star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = ++p;
      star_text = t;
      continue;
    }
    if (p < pattern.size()) {
      if (pattern[p] == '[') {
        const std::size_t end = class_end(pattern, p);
        // end is never npos here, since the pattern passed glob_valid.
        if (class_matches(pattern.substr(p + 1, end - p - 1), text[t])) {
          p = end + 1;
          ++t;
          continue;
        }
      } else if (pattern[p] == '?' || pattern[p] == text[t]) {
        ++p;
        ++t;
        continue;
      }
    }
    // A mismatch with no star before it fails at once. Otherwise the pattern restarts after that
    // star, and the star swallows one more char of text.
    if (star == std::string_view::npos) return false;
    p = star;
    t = ++star_text;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::optional<std::string> check(const CommandAccessTable& table, const halmo_shell::Invocation& call) {
  const std::string_view name = call.command;
  // An empty optional lets the call run, and a string is the refusal text.
  if (name == kChannelFetchCommand) return std::nullopt;

  bool access = false;
  // Denials need only the context to fit, not a window or webview label. A deny for a context
  // therefore blocks the command in every window of that context.
  const auto denied = table.denied.find(name);
  const bool is_denied =
      denied != table.denied.end() &&
      std::any_of(denied->second.begin(), denied->second.end(),
                  [&call](const CommandGrant& grant) { return context_applies(grant, call); });
  if (!is_denied) {
    const auto allowed = table.allowed.find(name);
    access = allowed != table.allowed.end() &&
             std::any_of(allowed->second.begin(), allowed->second.end(),
                         [&call](const CommandGrant& grant) { return grant_applies(grant, call); });
  }
  if (access) return std::nullopt;
  // A call that no grant allows is refused when it names a plugin command, when the table holds
  // the program's manifest, or when its page is remote. Tables built from manifests() always hold
  // the program's manifest, so there every uncovered call is refused.
  if (name.starts_with("plugin:") || table.app_manifest || !call.origin.local) return not_allowed_text(name);
  return std::nullopt;
}

// The shared table lives as long as the returned gate.
halmo_shell::CallGate gate(std::shared_ptr<const CommandAccessTable> table) {
  return [table = std::move(table)](const halmo_shell::Invocation& call) { return check(*table, call); };
}

}  // namespace halmo_app_lib::permissions
