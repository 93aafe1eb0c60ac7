/*
 * Pins the built-in application context: the product identity and version, the single main window,
 * the content security policy, the build and packaging settings, and the updater plugin's
 * settings. built() makes the context once through inner() and every test reads that same copy.
 * The updater test also reads the public-key setting file that the build names, and checks that
 * the compiled key equals it and has the expected shape.
 */
#include "halmo_app_lib/context.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "halmo_app_lib/build_settings.hpp"
#include "halmo_proto/base64.hpp"
#include "halmo_proto/json.hpp"

namespace {

namespace json = halmo_proto::json;
using halmo_app_lib::context::inner;

// A function-local static is made on the first call and shared by every later test in the process.
const halmo_shell::Context& built() {
  static const halmo_shell::Context context = inner().value();
  return context;
}

TEST(AppContext, IdentityAndPackage) {
  namespace context = halmo_app_lib::context;
  EXPECT_EQ(context::kProductName, "Halmo Zezo");
  EXPECT_EQ(context::kVersion, "0.2.16");
  EXPECT_EQ(built().config.identifier, "vn.nolt.halmo.app");
  EXPECT_EQ(built().package.name, "Halmo Zezo");
  EXPECT_EQ(built().package.version, (halmo_shell::Version{0, 2, 16, "", ""}));
  EXPECT_EQ(context::kPackageAuthors, "");
  EXPECT_EQ(context::kPackageDescription.size(), 46u);
  EXPECT_EQ(context::kBuildPackageName, "halmo-app");
}

TEST(AppContext, TheOneWindowMain) {
  const auto& app = built().config.app;
  ASSERT_EQ(app.windows.size(), 1u);
  const auto& window = app.windows.front();
  EXPECT_EQ(window.label, "main");
  EXPECT_TRUE(window.create);
  EXPECT_EQ(window.url, "index.html");
  EXPECT_EQ(window.title, "Halmo Zezo");
  EXPECT_EQ(window.inner_size, (halmo_shell::Size{420.0, 800.0}));
  EXPECT_EQ(window.min_inner_size, (halmo_shell::Size{360.0, 560.0}));
  EXPECT_EQ(window.max_inner_size, std::nullopt);
  EXPECT_FALSE(window.center);
  EXPECT_TRUE(window.resizable && window.maximizable && window.minimizable && window.closable);
  EXPECT_TRUE(window.decorations && window.visible);
  EXPECT_FALSE(window.fullscreen || window.maximized);
  EXPECT_EQ(window.user_agent, std::nullopt);
  EXPECT_TRUE(app.with_global_page_api);
}

TEST(AppContext, ContentSecurityPolicyHasExactlyTheTenDirectives) {
  const auto& security = built().config.app.security;
  // Both sides become ordered sets of pairs, so the order in which the policy keeps its directives
  // does not matter.
  const std::set<std::pair<std::string, std::string>> got(security.csp.begin(), security.csp.end());
  const std::set<std::pair<std::string, std::string>> want = {
      {"base-uri", "'self'"},
      {"connect-src", "'self' ipc: http://ipc.localhost https: wss:"},
      {"default-src", "'self'"},
      {"font-src", "'self'"},
      {"form-action", "'self'"},
      {"frame-ancestors", "'none'"},
      {"img-src", "'self' data:"},
      {"object-src", "'none'"},
      {"script-src", "'self' 'wasm-unsafe-eval'"},
      {"style-src", "'self'"},
  };
  EXPECT_EQ(got, want);
  // 44 is the length of that value: 6 for 'self', 4 for ipc:, 20 for the local URL, 6 for https:,
  // 4 for wss: and 4 blanks.
  EXPECT_EQ(security.csp.at("connect-src").size(), 44u);
  EXPECT_FALSE(security.disable_asset_csp_modification);
}

TEST(AppContext, BuildAndPackaging) {
  namespace context = halmo_app_lib::context;
  EXPECT_EQ(context::kBuild.frontend_dist, "../halmo-ui/dist");
  EXPECT_TRUE(context::kBuild.dev_url.starts_with("http://localhost:"));
  EXPECT_FALSE(context::kBuild.remove_unused_commands);
  EXPECT_TRUE(context::kPackaging.active);
  EXPECT_EQ(context::kPackaging.targets, "all");
  EXPECT_FALSE(context::kPackaging.create_updater_artifacts);
  const std::vector<std::string_view> icons(context::kPackaging.icons.begin(), context::kPackaging.icons.end());
  EXPECT_EQ(icons, (std::vector<std::string_view>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                                  "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_EQ(context::kPackaging.webview_install_mode, "downloadBootstrapper");
  EXPECT_TRUE(context::kPackaging.webview_install_silent);
}

TEST(AppContext, UpdaterSettingsComeFromTheBuildSettings) {
  const auto& plugins = built().config.plugins;
  ASSERT_EQ(plugins.size(), 1u);
  const json::Json& updater = plugins.at("updater");
  const std::string endpoint(halmo_app_lib::build_settings::kUpdaterEndpoint);
  const std::string pubkey(halmo_app_lib::build_settings::kUpdaterPubkey);
  // The plugin's JSON is compared as written text, so the key order and the spacing are fixed as
  // well as the values.
  EXPECT_EQ(json::write(updater), R"({"endpoints":[)" + json::quote(endpoint) + R"(],"pubkey":)" +
                                      json::quote(pubkey) + R"(,"windows":{"installMode":"quiet"}})");

  EXPECT_TRUE(endpoint.starts_with("https://"));
  EXPECT_TRUE(endpoint.ends_with("/releases/windows/latest.json"));
  // The 8-character scheme and the 29-character path at the end leave 17 characters between them.
  EXPECT_EQ(endpoint.size(), 54u);

  // The key is the setting's file, not a text of the program.
  std::ifstream file(HALMO_UPDATER_PUBKEY_FILE);
  std::stringstream stored;
  stored << file.rdbuf();
  // Only trailing newlines and spaces are dropped below, so a tab or CR at the end of the file
  // would still break the match.
  std::string setting = stored.str();
  while (!setting.empty() && (setting.back() == '\n' || setting.back() == ' ')) setting.pop_back();
  EXPECT_EQ(pubkey, setting);

  // Base64 of a minisign public-key file: a comment line, then "Ed", the key
  // id and the 32-byte key, in Base64.
  EXPECT_EQ(pubkey.size(), 152u);
  // The 152 Base64 characters decode to 114 bytes: the whole two-line file.
  const auto key_file = halmo_proto::base64::decode(pubkey);
  ASSERT_TRUE(key_file.has_value());
  ASSERT_TRUE(key_file->starts_with("untrusted comment: "));
  const auto line_end = key_file->find('\n');
  ASSERT_NE(line_end, std::string::npos);
  std::string key_line = key_file->substr(line_end + 1);
  ASSERT_TRUE(key_line.ends_with("\n"));
  // The key line ends in its own newline, which must go before the second decode.
  key_line.pop_back();
  const auto key = halmo_proto::base64::decode(key_line);
  ASSERT_TRUE(key.has_value());
  // The 42 bytes are 2 for "Ed", 8 for the key id and 32 for the key.
  EXPECT_EQ(key->size(), 42u);
  EXPECT_TRUE(key->starts_with("Ed"));
}

}  // namespace
