// The application's configuration as the framework and its back ends use
// it: the identifier that names the application's folders, the windows, the
// page's security policy and the plugins' settings; and the context that
// carries it with the package information and the check that every page
// call passes. It holds only settings that are honoured: a back end refuses
// to create a window with a setting it cannot honour (see
// `Backend::create_window`), so no setting silently does nothing. A program
// builds one context at start-up; afterwards it is read-only and read from
// any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "halmo_proto/json.hpp"
#include "halmo_shell/invoke.hpp"

namespace halmo_shell {

// A semantic version (SemVer 2.0.0).
struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;    // pre-release identifiers, without the "-"
  std::string build;  // build metadata, without the "+"

  // Nothing unless `text` is a complete version: three numbers without
  // leading zeros, then optional "-pre" and "+build" dot-separated
  // identifiers of ASCII letters, digits and "-".
  static std::optional<Version> parse(std::string_view text);
  std::string to_string() const;

  friend bool operator==(const Version&, const Version&) = default;
};

// Precedence: numbers first, a pre-release below its release, build metadata
// ignored. Negative, zero or positive.
int compare(const Version& a, const Version& b);

struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// One window. Sizes are logical pixels; settings not made keep these
// defaults. The page's storage lives in the application's folders, and the
// page is served under the plain-http form of the local origin.
struct WindowConfig {
  std::string label = "main";
  bool create = true;           // created when the event loop is ready
  std::string url = "index.html";  // a page path under the local origin
  std::string title;
  Size inner_size{800.0, 600.0};
  std::optional<Size> min_inner_size;
  std::optional<Size> max_inner_size;  // none: no limit, and it can be maximized
  bool center = false;  // false: the system places the window
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;  // the system's frame
  bool visible = true;
  bool fullscreen = false;
  bool maximized = false;
  std::optional<std::string> user_agent;  // none: the web view's own
};

struct SecurityConfig {
  // Directive name to its one source text.
  std::map<std::string, std::string> csp;
  // When false, served HTML pages get their script hashes and nonces added
  // to the policy.
  bool disable_asset_csp_modification = false;
};

struct AppConfig {
  std::vector<WindowConfig> windows;
  bool with_global_page_api = false;  // inject the page API as a global object
  SecurityConfig security;
};

struct Config {
  std::string identifier;  // names the application's folders
  AppConfig app;
  // Settings of each plugin, by plugin name.
  std::map<std::string, halmo_proto::json::Json> plugins;
};

// The package the program was built as; plugins read the running version.
struct PackageInfo {
  std::string name;
  Version version;
};

// Decides whether a page call may reach the command handler: nothing to let
// it through, or the text that rejects it.
using CallGate = std::function<std::optional<std::string>(const Invocation& call)>;

// The origin the page files are served under. Back ends hand the page
// server its requests in this form and call the pages under it local
// content, whatever form their web view shows the origin in.
inline constexpr std::string_view kLocalOrigin = "http://halmo.localhost";

// The answer to one request of the web view under the local origin.
struct PageResponse {
  std::uint16_t status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // in this order
  std::string body;
};

// Answers one request of the web view under the local origin, given its URL:
// `reply` is called exactly once, on a task-pool thread, never on the
// calling thread.
using PageServer = std::function<void(std::string url, std::function<void(PageResponse)> reply)>;

struct Context {
  Config config;
  PackageInfo package;
  CallGate gate;  // empty: every call reaches the handler
  PageServer pages;  // empty: there are no page files
  // With the global page API, injected into the top document of every
  // window after the page bridge and before the page's own scripts, in this
  // order (a plugin's additions to the bridge's global object).
  std::vector<std::string> page_scripts;
};

}  // namespace halmo_shell
