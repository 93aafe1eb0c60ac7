/*
 * Tests the command access table from its sources to its use. It checks the per-command allow and
 * deny manifests and the table that resolving the program's capabilities yields. It checks how
 * check refuses a call by name, window, origin or denial, and the glob patterns that windows and
 * addresses are matched with. Last, it checks that a real application runs the check before its
 * dispatcher. The helpers build the program's table once and make invocations from a command, a
 * window label and an origin, since those are what the check looks at.
 */
#include "halmo_app_lib/permissions.hpp"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <set>
#include <string>

#include "halmo_app_lib/context.hpp"
#include "halmo_app_lib/handlers.hpp"
#include "halmo_shell/headless.hpp"

namespace {

namespace permissions = halmo_app_lib::permissions;
using permissions::CommandGrant;
using permissions::Where;

// Built once, in a function-local static, the first time any test asks for it, and then shared by
// every later test in the process.
const permissions::CommandAccessTable& table() {
  static const permissions::CommandAccessTable built = permissions::build_table().value();
  return built;
}

// The invocation has empty object arguments and a resolver that drops its answer. The one label
// fills both label fields, so the default case is a local page in the window labelled main.
halmo_shell::Invocation call(std::string command, std::string window = "main",
                             halmo_shell::Origin origin = halmo_shell::Origin::local_page()) {
  return halmo_shell::Invocation{std::move(command), halmo_proto::json::Json::object(), {}, window, window,
                                 std::move(origin), halmo_shell::Resolver([](bool, std::string) {})};
}

// Each entry is named from its single command: "allow-" or "deny-" plus the command with
// underscores turned into dashes, so set_title gives allow-set-title and deny-set-title. The
// counts in the map add up to 184 commands, which gives the 368 entries checked below.
TEST(AppPermissions, ManifestsOfferAnAllowAndADenyEntryPerCommand) {
  const auto& manifests = permissions::manifests();
  const std::map<std::string, std::size_t> commands = {
      {"__app-acl__", 15}, {"core", 0},       {"core:app", 16},      {"core:event", 4},
      {"core:image", 5},   {"core:menu", 22}, {"core:path", 8},      {"core:resources", 1},
      {"core:tray", 12},   {"core:webview", 18}, {"core:window", 79}, {"updater", 4},
  };
  ASSERT_EQ(manifests.size(), commands.size());
  std::size_t entries = 0;
  for (const auto& [key, manifest] : manifests) {
    ASSERT_EQ(commands.count(key), 1u) << key;
    // There are two entries per command. core has no commands of its own and only gathers the
    // other core default sets.
    EXPECT_EQ(manifest.permissions.size(), 2 * commands.at(key)) << key;
    EXPECT_TRUE(manifest.groups.empty()) << key;
    EXPECT_FALSE(manifest.global_scope_schema.has_value()) << key;
    for (const auto& [id, entry] : manifest.permissions) {
      EXPECT_EQ(entry.identifier, id);
      EXPECT_FALSE(entry.version || entry.description || entry.scope_allow || entry.scope_deny || entry.platforms);
      // The prefix decides which list must hold the one command and which list must stay empty.
      const bool allow = id.starts_with("allow-");
      const auto& commands_of = allow ? entry.allow : entry.deny;
      ASSERT_EQ(commands_of.size(), 1u) << id;
      EXPECT_TRUE((allow ? entry.deny : entry.allow).empty()) << id;
      std::string dashed = commands_of.front();
      for (char& c : dashed) c = c == '_' ? '-' : c;
      EXPECT_EQ(id, (allow ? "allow-" : "deny-") + dashed);
    }
    entries += manifest.permissions.size();
  }
  EXPECT_EQ(entries, 368u);

  // The program's own manifest has no default set, which is why a bare "default" reference fails
  // to resolve in a later test.
  EXPECT_FALSE(manifests.at("__app-acl__").default_set.has_value());
  EXPECT_EQ(manifests.at("core").default_set->permissions,
            (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                      "core:webview:default", "core:app:default", "core:image:default",
                                      "core:resources:default", "core:menu:default", "core:tray:default"}));
  EXPECT_EQ(manifests.at("updater").default_set->permissions,
            (std::vector<std::string>{"allow-check", "allow-download", "allow-install", "allow-download-and-install"}));
  EXPECT_TRUE(manifests.at("core:window").permissions.count("allow-set-title"));
  // The window default set takes 28 of the 79 window commands, matching the 28 window grants
  // counted in the next test.
  EXPECT_EQ(manifests.at("core:window").default_set->permissions.size(), 28u);
}

// Resolving the program's capabilities gives only an allow list, with no denials and no scopes.
// Every allowed command carries the same single grant, for local pages in the window labelled
// main.
TEST(AppPermissions, TheGrantAllowsExactlyTheDefaultsAndTheFifteen) {
  const auto& t = table();
  EXPECT_TRUE(t.app_manifest);
  EXPECT_TRUE(t.denied.empty());
  EXPECT_TRUE(t.command_scopes.empty());
  EXPECT_TRUE(t.global_scopes.empty());
  // 107 is the sum of the family counts below: the program's 15 own commands plus the commands in
  // the core default sets.
  EXPECT_EQ(t.allowed.size(), 107u);

  const CommandGrant only{Where::Local, "", {"main"}, {}, std::nullopt};
  std::map<std::string, std::size_t> by_family;
  for (const auto& [key, grants] : t.allowed) {
    EXPECT_EQ(grants, std::vector<CommandGrant>{only}) << key;
    // Plugin keys have the form plugin:family|command, and the family lies between the 7-character
    // prefix and the bar. So "plugin:window|title" counts under window, and a key without the
    // prefix counts under the empty family.
    const std::size_t bar = key.find('|');
    by_family[key.starts_with("plugin:") ? key.substr(7, bar - 7) : ""]++;
  }
  const std::map<std::string, std::size_t> want = {{"", 15},    {"app", 8},      {"event", 4},
                                                   {"image", 5}, {"menu", 22},   {"path", 8},
                                                   {"resources", 1}, {"tray", 12}, {"webview", 4},
                                                   {"window", 28}};
  EXPECT_EQ(by_family, want);
  // Every command the program registers must appear in the table, or a page could never call it.
  for (const auto& command : halmo_app_lib::commands()) EXPECT_TRUE(t.allowed.count(command.name)) << command.name;
  for (const char* key : {"plugin:window|title", "plugin:webview|internal_toggle_devtools", "plugin:path|join",
                          "plugin:app|version", "plugin:event|listen", "plugin:resources|close"}) {
    EXPECT_TRUE(t.allowed.count(key)) << key;
  }
}

// Matching is exact and case-sensitive for both command names and window labels, and the origin
// must be local. A trailing space, a dash for an underscore, an embedded NUL or a cut-off plugin
// name each give a refusal. The refusal text repeats the command exactly as it was called. The
// updater commands are not in the grant at all. The channel fetch command passes from any window
// and any origin.
TEST(AppPermissions, CallCheckAsATable) {
  struct Case {
    std::string command;
    std::string window;
    halmo_shell::Origin origin;
    bool passes;
  };
  const auto local = halmo_shell::Origin::local_page();
  const auto remote = halmo_shell::Origin::remote("https://example.com/");
  const Case cases[] = {
      {"api_fetch", "main", local, true},
      {"update_status", "main", local, true},
      {"plugin:window|title", "main", local, true},
      {"plugin:path|resolve_directory", "main", local, true},
      {"api_fetch", "main", remote, false},
      {"plugin:window|title", "main", remote, false},
      {"api_fetch", "other", local, false},
      {"api_fetch", "Main", local, false},
      {"api_fetch", "main2", local, false},
      {"api_fetch", "", local, false},
      {"plugin:window|set_title", "main", local, false},
      {"plugin:app|exit", "main", local, false},
      {"plugin:webview|webview_close", "main", local, false},
      {"plugin:updater|check", "main", local, false},
      {"plugin:updater|download", "main", local, false},
      {"plugin:updater|install", "main", local, false},
      {"plugin:updater|download_and_install", "main", local, false},
      {"API_FETCH", "main", local, false},
      {"api-fetch", "main", local, false},
      {"api_fetch ", "main", local, false},
      {"nope", "main", local, false},
      {"", "main", local, false},
      {std::string("api_fetch\0", 10), "main", local, false},
      {"plugin:window|", "main", local, false},
      {std::string(permissions::kChannelFetchCommand), "main", local, true},
      {std::string(permissions::kChannelFetchCommand), "other", remote, true},
  };
  for (const auto& c : cases) {
    // An empty result means the call may go on to dispatch; any text is the refusal sent back to
    // the page.
    const auto refusal = permissions::check(table(), call(c.command, c.window, c.origin));
    if (c.passes) {
      EXPECT_EQ(refusal, std::nullopt) << c.command << " from " << c.window;
    } else {
      EXPECT_EQ(refusal, "Command " + c.command + " not allowed by ACL") << c.command << " from " << c.window;
    }
  }
}

// For a name of the form plugin:family|command, only the part after the bar is shown. A name
// missing either the prefix or the bar is shown whole.
TEST(AppPermissions, RefusalTexts) {
  const std::pair<const char*, const char*> cases[] = {
      {"api_fetch", "Command api_fetch not found"},
      {"plugin:window|title", "Command title not found"},
      {"plugin:window", "Command plugin:window not found"},
      {"x|y", "Command x|y not found"},
  };
  for (const auto& [command, want] : cases) EXPECT_EQ(permissions::not_found_text(command), want) << command;
  EXPECT_EQ(permissions::not_allowed_text("plugin:app|exit"), "Command plugin:app|exit not allowed by ACL");
}

// A default-built table has no app manifest. A local page may then call the program's own commands
// without any grant, but plugin commands and any remote call still need one.
TEST(AppPermissions, WithoutAnAppManifestLocalAppCommandsNeedNoGrant) {
  permissions::CommandAccessTable open;
  EXPECT_EQ(permissions::check(open, call("anything")), std::nullopt);
  EXPECT_EQ(permissions::check(open, call("plugin:window|title")), "Command plugin:window|title not allowed by ACL");
  EXPECT_EQ(permissions::check(open, call("anything", "main", halmo_shell::Origin::remote("https://x/"))),
            "Command anything not allowed by ACL");
}

// Three capabilities are resolved together. Remote pages in windows matching w-* at matching
// addresses get api_fetch and the window title. Every webview gets a local denial of api_warm, and
// main gets a local allow of it. The denial wins over the allow for the same command and context.
// A remote grant applies only when both the window and the page address match.
TEST(AppPermissions, DeniedBeatsAllowedAndRemoteGrantsMatchTheirAddresses) {
  permissions::Capability remote_grant;
  remote_grant.windows = {"w-*"};
  remote_grant.context = Where::Remote;
  remote_grant.url_pattern = "https://*.nolt.vn/*";
  remote_grant.permissions = {"allow-api-fetch", "core:window:allow-title"};
  permissions::Capability deny;
  deny.webviews = {"*"};
  deny.permissions = {"deny-api-warm"};
  permissions::Capability allow;
  allow.windows = {"main"};
  allow.permissions = {"allow-api-warm"};
  const auto built = permissions::resolve(permissions::manifests(), {remote_grant, deny, allow});
  ASSERT_TRUE(built.ok()) << built.error();
  const auto& t = built.value();
  // An empty url stands for a local page; any other text is a remote origin at that address.
  const auto from = [](std::string url) {
    return url.empty() ? halmo_shell::Origin::local_page() : halmo_shell::Origin::remote(std::move(url));
  };
  struct Case {
    const char* command;
    const char* window;
    const char* url;
    bool passes;
  };
  // The bare domain fails because the pattern needs a dot before the domain even when the star
  // matches nothing. The local api_fetch fails because its only grant is remote.
  const Case cases[] = {
      {"api_fetch", "w-1", "https://app.nolt.vn/x", true},
      {"api_fetch", "w-1", "https://nolt.vn/x", false},
      {"api_fetch", "x-1", "https://app.nolt.vn/x", false},
      {"api_fetch", "w-1", "", false},
      {"plugin:window|title", "w-2", "https://a.nolt.vn/", true},
      {"api_warm", "main", "", false},  // denied for local pages
      {"api_warm", "w-1", "https://app.nolt.vn/x", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(!permissions::check(t, call(c.command, c.window, from(c.url))).has_value(), c.passes)
        << c.command << " " << c.window << " " << c.url;
  }
}

TEST(AppPermissions, ResolveRefusesUnknownReferencesAndBadPatterns) {
  // Builds one capability over the given windows and permission references and resolves it against
  // the program's manifests alone.
  const auto with = [](std::vector<std::string> references, std::vector<std::string> windows) {
    permissions::Capability grant;
    grant.windows = std::move(windows);
    grant.permissions = std::move(references);
    return permissions::resolve(permissions::manifests(), {grant});
  };
  EXPECT_TRUE(with({"allow-api-fetch"}, {"main"}).ok());
  // A misspelled permission, an unknown manifest, a default set that does not exist or an invalid
  // window pattern each make the whole resolve fail.
  EXPECT_FALSE(with({"allow-api-fetc"}, {"main"}).ok());
  EXPECT_FALSE(with({"core:nothing:default"}, {"main"}).ok());
  EXPECT_FALSE(with({"default"}, {"main"}).ok());  // the program's manifest has no default set
  EXPECT_FALSE(with({"allow-api-fetch"}, {"ma[in"}).ok());
}

// A pattern must match the whole text, case-sensitively. * spans any run of characters including
// none, ? exactly one character, and brackets a set or range, or its complement with !. A ] right
// after the opening bracket is literal. An unclosed bracket never matches, not even itself, and
// glob_valid refuses it.
TEST(AppPermissions, GlobPatterns) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  const Case cases[] = {
      {"main", "main", true},     {"main", "Main", false},  {"main", "main ", false}, {"main", "mai", false},
      {"*", "", true},            {"*", "anything", true},  {"w-*", "w-", true},      {"w-*", "w", false},
      {"*-x", "a-b-x", true},     {"a*b*c", "abc", true},   {"a*b*c", "aXbYcZ", false}, {"?", "a", true},
      {"?", "", false},           {"[ab]x", "bx", true},    {"[!ab]x", "bx", false},  {"[a-c]", "b", true},
      {"[a-c]", "d", false},      {"[]]", "]", true},       {"[", "[", false},        {"a[", "a[", false},
  };
  for (const auto& c : cases) EXPECT_EQ(permissions::glob_match(c.pattern, c.text), c.matches) << c.pattern << " " << c.text;
  EXPECT_TRUE(permissions::glob_valid("main"));
  EXPECT_FALSE(permissions::glob_valid("x[y"));
}

// Through the application, as the page calls it.
TEST(AppPermissions, EveryCallIsCheckedBeforeTheDispatcher) {
  // The application gets the program's handlers and context on a headless backend, so calls take
  // the full invoke path a page's calls take.
  halmo_shell::Builder builder;
  builder.invoke_handler(halmo_app_lib::handlers);
  auto app = builder.build(halmo_app_lib::context::inner().value(), std::make_unique<halmo_shell::HeadlessBackend>());
  ASSERT_TRUE(app.ok());
  // Sends one call with a resolver that fulfils a promise, then blocks until the answer arrives as
  // "ok " or "err " followed by its JSON.
  const auto answer = [&app](std::string command, std::string window, halmo_shell::Origin origin) {
    std::promise<std::string> out;
    auto c = call(std::move(command), std::move(window), std::move(origin));
    c.resolver = halmo_shell::Resolver([&out](bool resolved, std::string json) {
      out.set_value((resolved ? "ok " : "err ") + json);
    });
    app.value()->invoke(std::move(c));
    return out.get_future().get();
  };
  const auto local = halmo_shell::Origin::local_page();
  // The allowed local call gets past the check and fails only on its missing argument, which shows
  // it reached the dispatcher. The other calls are refused with the ACL text before any handler
  // runs.
  EXPECT_EQ(answer("api_fetch", "main", local),
            R"(err "invalid args `req` for command `api_fetch`: command api_fetch missing required key req")");
  EXPECT_EQ(answer("api_fetch", "main", halmo_shell::Origin::remote("https://example.com/")),
            R"(err "Command api_fetch not allowed by ACL")");
  EXPECT_EQ(answer("api_fetch", "settings", local), R"(err "Command api_fetch not allowed by ACL")");
  EXPECT_EQ(answer("API_FETCH", "main", local), R"(err "Command API_FETCH not allowed by ACL")");
  EXPECT_EQ(answer("plugin:updater|check", "main", local), R"(err "Command plugin:updater|check not allowed by ACL")");
}

}  // namespace
