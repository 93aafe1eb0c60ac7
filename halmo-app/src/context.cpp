#include "halmo_app_lib/context.hpp"

#include "halmo_app_lib/build_settings.hpp"
#include "halmo_app_lib/page_files.hpp"
#include "halmo_app_lib/pages.hpp"
#include "halmo_app_lib/permissions.hpp"

namespace halmo_app_lib::context {

namespace {

using halmo_proto::json::Json;
using halmo_shell::Config;

// The one window; every setting not made here keeps its default.
halmo_shell::WindowConfig main_window() {
  halmo_shell::WindowConfig window;
  window.label = "main";
  window.create = true;
  window.url = "index.html";
  window.title = std::string(kProductName);
  window.inner_size = {420.0, 800.0};
  window.min_inner_size = halmo_shell::Size{360.0, 560.0};
  return window;
}

// The page may reach its own origin, the command channel and any secure
// server; it runs only its own scripts and may compile WebAssembly, but never
// evaluates script text, shows plug-ins, or lets another page frame it.
std::map<std::string, std::string> content_security_policy() {
  std::map<std::string, std::string> csp;
  csp.emplace("base-uri", "'self'");
  csp.emplace("connect-src", "'self' ipc: " + std::string(kCommandOrigin) + " https: wss:");
  csp.emplace("default-src", "'self'");
  csp.emplace("font-src", "'self'");
  csp.emplace("form-action", "'self'");
  csp.emplace("frame-ancestors", "'none'");
  csp.emplace("img-src", "'self' data:");
  csp.emplace("object-src", "'none'");
  csp.emplace("script-src", "'self' 'wasm-unsafe-eval'");
  csp.emplace("style-src", "'self'");
  return csp;
}

// Served pages get their script hashes added to the policy. The page cannot
// address files of the disk, no script freezes the object prototype, no
// isolating frame stands between the page and the native side, and pages
// are answered with no extra headers: the framework has none of these.
halmo_shell::SecurityConfig security() {
  halmo_shell::SecurityConfig security;
  security.csp = content_security_policy();
  security.disable_asset_csp_modification = false;
  return security;
}

// The update facility's settings: where the release manifest lives, the key
// its signatures must verify against, and a quiet installer.
Json updater_settings() {
  return Json::object({
      {"endpoints", Json::array({Json(build_settings::kUpdaterEndpoint)})},
      {"pubkey", Json(build_settings::kUpdaterPubkey)},
      {"windows", Json::object({{"installMode", "quiet"}})},
  });
}

// The program has no tray icon and no application folder override.
Config configuration() {
  Config config;
  config.identifier = std::string(kIdentifier);
  config.app.windows = {main_window()};
  config.app.with_global_page_api = true;
  config.app.security = security();
  config.plugins.emplace("updater", updater_settings());
  return config;
}

}  // namespace

halmo_proto::Result<halmo_shell::Context, std::string> inner() {
  halmo_shell::Context context;
  context.config = configuration();

  const auto version = halmo_shell::Version::parse(kVersion);
  if (!version) return halmo_proto::Err(std::string("the package version is not a semantic version"));
  context.package.name = std::string(kProductName);
  context.package.version = *version;

  auto access = permissions::build_table();
  if (!access) return halmo_proto::Err(access.error());
  context.gate = permissions::gate(std::make_shared<const permissions::CommandAccessTable>(std::move(access).value()));
  context.pages = pages::server(page_files::built_in(), context.config.app.security);
  return context;
}

}  // namespace halmo_app_lib::context
