// Program updates. A background task asks the maker's update server for a
// release manifest; when it announces a newer version, the task downloads
// the package, checks its minisign signature and keeps it in memory as the
// pending update. Nothing is installed then: the pending update is installed
// when the program exits, or at once when the page asks (`update_now`). The
// page learns about the updater only by polling `update_status`. The one
// log the native side writes, "update.log", and the short Vietnamese
// failure texts live here too.
//
// The update facility (settings, its own HTTPS client, the installer
// launcher) is a plugin: it reads the "updater" settings of the compiled-in
// configuration when the application is built. `start` then registers the
// `Updater` state and the background task, from the setup hook.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "halmo_proto/json.hpp"
#include "halmo_proto/result.hpp"
#include "halmo_shell/app.hpp"
#include "halmo_shell/config.hpp"
#include "halmo_shell/runtime.hpp"

namespace halmo_app_lib::tls {
class Roots;
}  // namespace halmo_app_lib::tls

namespace halmo_app_lib::update {

using halmo_proto::Result;
using halmo_proto::json::Json;
using halmo_shell::App;
using halmo_shell::Version;

// ---- Failures and their short texts ----

// The short texts the page shows through `update_status`.
inline constexpr std::string_view kNoNetwork = "mất mạng";
inline constexpr std::string_view kBadSignature = "gói sai chữ ký";
inline constexpr std::string_view kServerFault = "lỗi máy chủ";
inline constexpr std::string_view kInstallerFailed = "không chạy được bộ cài";

// A failure of the update facility: its kind, which decides the short text,
// and its own description, which goes to the log.
struct Failure {
  enum class Kind : std::uint8_t {
    Http,            // no connection, TLS, time-out, an unreadable body, a manifest that is no JSON
    DownloadStatus,  // the package request answered outside 200 to 299
    Signature,       // a key or signature the minisign reader refuses, other key ids, a signature that fails
    NotUtf8,         // a decoded key or signature that is not UTF-8 text
    Other,           // everything else: the server's side or unusable settings
  };
  Kind kind;
  std::string description;

  friend bool operator==(const Failure&, const Failure&) = default;
};

// "mất mạng" for the HTTP client's failures and download statuses,
// "gói sai chữ ký" for signature failures, "lỗi máy chủ" for the rest.
std::string_view short_error(const Failure& failure);

// "Could not fetch a valid release JSON from the remote": no endpoint gave
// a manifest and none failed on the way.
inline constexpr std::string_view kNoManifest = "Could not fetch a valid release JSON from the remote";

// ---- The update log ----

// A log larger than this is cut to its last `kLogKeep` bytes before a line
// is appended.
inline constexpr std::uintmax_t kLogLimit = 65'536;
inline constexpr std::size_t kLogKeep = 16'384;

// Appends "<seconds> v<running version> <text>\n" to "update.log" in the
// application's log folder; a folder that cannot be resolved loses the line.
// Never fails. Calls within the process do not interleave.
void note(const App& app, std::string_view text);

// The same with its inputs given. The cut keeps whole UTF-8 characters: the
// continuation bytes it leaves at the start go too. A clock before 1970
// writes 0.
void append_to_log(const std::filesystem::path& folder, std::string_view version, std::string_view text,
                   std::chrono::system_clock::time_point now);

// ---- Settings ----

enum class InstallMode : std::uint8_t { BasicUi, Quiet, Passive };

// The "updater" settings of the compiled-in configuration.
struct Settings {
  std::vector<std::string> endpoints;
  std::string pubkey;  // Base64 of a minisign public-key file
  InstallMode install_mode = InstallMode::Passive;

  // {"endpoints": [texts], "pubkey": text, "windows": {"installMode": word}}
  // with only "pubkey" required; other keys are ignored.
  static Result<Settings, std::string> from_json(const Json& j);
};

// ---- The release manifest ----

// The target keys tried in "platforms", in this order.
inline constexpr std::array<std::string_view, 2> kTargets = {"windows-x86_64-nsis", "windows-x86_64"};

struct PlatformEntry {
  std::string url;  // an absolute URL
  std::string signature;
  friend bool operator==(const PlatformEntry&, const PlatformEntry&) = default;
};

struct Manifest {
  Version version;  // "version" or "name", leading "v" characters dropped
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;  // RFC 3339
  std::optional<std::vector<std::pair<std::string, PlatformEntry>>> platforms;
  std::optional<std::string> url;        // required without "platforms"
  std::optional<std::string> signature;  // required without "platforms"

  // The JSON reader's text on any fault; keys not listed are ignored.
  static Result<Manifest, std::string> from_json(const Json& j);
};

// One available release: what the updater downloads, verifies and installs.
struct Release {
  std::string version;  // canonical semantic-version text
  std::string url;
  std::string signature;  // Base64 of a minisign signature file
  bool relaunch = false;  // set by `install`
  friend bool operator==(const Release&, const Release&) = default;
};

// Precedence by major, minor, patch, then pre-release, then build metadata
// (none before any, then identifier by identifier as pre-releases compare).
int compare_versions(const Version& a, const Version& b);

// A version text with its leading "v" characters dropped, or nothing.
std::optional<Version> read_version(std::string_view text);

// Whether `text` is an RFC 3339 date-time with a valid calendar date.
bool is_rfc3339(std::string_view text);

// The release the manifest offers this program: nothing unless its version
// is greater than `running`; a failure when neither target key is listed.
Result<std::optional<Release>, Failure> release_for(const Manifest& manifest, const Version& running);

// ---- Minisign ----

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;  // the signature covers the BLAKE2b-512 of the bytes
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // without its "trusted comment: " prefix
  std::array<std::uint8_t, 64> global_signature{};
};

// The minisign file formats; the text says what is wrong.
Result<PublicKey, std::string> read_public_key(std::string_view file);
Result<Signature, std::string> read_signature(std::string_view file);

// Checks `bytes` against the Base64 key and signature files: same key id,
// the signature over the bytes (or their BLAKE2b-512), the global signature
// over the signature and trusted comment, and a "version:" field of the
// trusted comment, where there is one, equal to `announced`.
std::optional<Failure> verify(std::string_view pubkey_b64, std::string_view signature_b64, std::string_view bytes,
                              const Version& announced);

// ---- The updater's HTTP client ----

// The largest package (and manifest) the updater takes: 256 MiB.
inline constexpr std::uint64_t kMaxPackage = 256ull * 1024 * 1024;

// Called for every received chunk of a download: its length and the
// announced total, when the server sent one.
using OnChunk = std::function<void(std::uint64_t length, std::optional<std::uint64_t> total)>;

// The updater's own client: HTTPS only, with the TLS set-up of tls.hpp
// against the roots it is given, no proxy, redirects followed to https
// addresses only. Each request blocks its thread; run it on the blocking
// pool.
class Http {
 public:
  explicit Http(std::shared_ptr<const tls::Roots> roots);

  struct Reply {
    long status = 0;
    std::string body;
  };

  // The manifest request: any status, the body of a 2xx kept.
  Result<Reply, Failure> get_manifest(const std::string& url) const;
  // The package request: a status outside 200 to 299 fails with
  // "Download request failed with status: <n>"; a body above `kMaxPackage`
  // fails with "lỗi máy chủ" (an announced one before any byte).
  Result<std::string, Failure> download(const std::string& url, const OnChunk& on_chunk) const;

 private:
  std::shared_ptr<const tls::Roots> roots_;
};

// ---- Installing ----

enum class PackageKind : std::uint8_t { Zip, Nsis, Msi };

// The kind of a package by its first bytes; nothing for any other.
std::optional<PackageKind> package_kind(std::string_view bytes);

// An installer to start: the file, its arguments as the process receives
// them, and the same as one Windows parameter text.
struct Command {
  std::string file;
  std::vector<std::string> arguments;
  std::string parameters;
  friend bool operator==(const Command&, const Command&) = default;
};

// One program argument as a Windows command line carries it: quoted when
// empty or holding a tab, a space or "/", with quotes and the backslashes
// before them (and before the closing quote) escaped.
std::string quote_argument(std::string_view argument);

// "/S" (quiet) or "/P" (passive) or nothing, "/UPDATE", and with relaunch
// "/R" (not for basicUi), "/ARGS" and the program's arguments.
Command nsis_command(const std::string& installer, InstallMode mode, bool relaunch,
                     std::span<const std::string> program_arguments);
// msiexec ("<systemroot>\System32\msiexec.exe", else "msiexec.exe") with
// "/i", the package, the mode switch, "/promptrestart", and with relaunch
// "AUTOLAUNCHAPP=True" and "LAUNCHAPPARGS=" with the program's arguments.
Command msi_command(const std::string& package, InstallMode mode, bool relaunch,
                    std::span<const std::string> program_arguments, const std::optional<std::string>& systemroot);

// Starts an installer; a result above 32 means it started, 32 or below is
// the failure's code.
using Launcher = std::function<int(const Command& command)>;

// This platform's launcher: a new process running `file` with `arguments`
// (no shell). Failures map to the codes the texts know: 2 no such file, 3
// no such path, 5 access denied, 8 no memory, 11 not an executable, 26
// busy, 0 out of resources or anything else.
int launch_process(const Command& command);

// What a failed start says: 0 "the system is out of memory or resources";
// 2, 3, 5, 8 and 11 the operating system's message; 26 "a sharing
// violation occurred"; 27 and 31 "no application is associated with the
// installer"; 28 to 30 "the DDE transaction failed"; 32 "the specified DLL
// was not found"; any other "ShellExecuteW failed with code <n>".
std::string launch_failure_text(int code);

// Unpacks a ZIP archive (stored or deflated entries) into `folder`, which
// must exist. Entries stay inside it: absolute names, ".." parts,
// backslashes and links are refused. The text says what failed.
std::optional<std::string> unzip(std::string_view archive, const std::filesystem::path& folder);

// ---- The facility ----

// The background task's pauses.
using Sleep = std::function<halmo_shell::Task<void>(std::chrono::seconds)>;

// What the facility runs on: the program uses `platform_options`; tests
// give their own roots, pauses and launcher.
struct Options {
  std::shared_ptr<const tls::Roots> roots;  // never null
  Sleep sleep;
  Launcher launch;
  std::vector<std::string> arguments;  // the program's own, after its path
};

// The compiled-in roots, real pauses, this platform's launcher, the
// process's arguments.
Options platform_options();

// The update facility as a plugin: reads the "updater" settings when the
// application is built and registers itself as a shared state.
halmo_shell::Plugin plugin(Options options = platform_options());

// ---- The updater state ----

// The status record that `update_status` reports.
struct Shown {
  std::string_view state;  // empty until the first check: "idle"
  std::optional<std::string> new_version;  // "new"
  std::optional<std::string> error;
  std::uint64_t got = 0;
  std::uint64_t total = 0;
  friend bool operator==(const Shown&, const Shown&) = default;
};

// The state words.
inline constexpr std::string_view kChecking = "checking";
inline constexpr std::string_view kUpToDate = "up_to_date";
inline constexpr std::string_view kDownloading = "downloading";
inline constexpr std::string_view kReady = "ready";
inline constexpr std::string_view kError = "error";
inline constexpr std::string_view kInstalling = "installing";

// The status changes, one per kind.
namespace change {
struct Checking {};
struct UpToDate {};
struct SameReady {};
struct Downloading {
  std::string version;
};
struct Progress {
  std::uint64_t length;
  std::optional<std::uint64_t> total;
};
struct Downloaded {
  std::string version;
};
struct CheckFailed {
  std::string_view text;
};
struct Installing {};
struct InstallFailed {};
}  // namespace change
using Change = std::variant<change::Checking, change::UpToDate, change::SameReady, change::Downloading,
                            change::Progress, change::Downloaded, change::CheckFailed, change::Installing,
                            change::InstallFailed>;

// One per process, registered by `start`. The pending update and the status
// have a lock each, never held together nor across a network wait; `busy`
// lets one check run at a time.
class Updater {
 public:
  struct Pending {
    Release release;
    std::string bytes;
  };

  void show(const Change& change);
  Shown shown() const;

  std::optional<std::string> pending_version() const;
  // Drops the previous pending update, if any.
  void keep(Pending pending);
  // Takes the pending update out, leaving nothing pending.
  std::optional<Pending> take_pending();

  // True when no check was running; the caller then runs one and ends it.
  bool begin_check() { return !busy_.exchange(true); }
  void end_check() { busy_.store(false); }

 private:
  mutable std::mutex pending_mutex_;
  std::optional<Pending> pending_;
  mutable std::mutex status_mutex_;
  Shown status_;
  std::atomic<bool> busy_{false};
};

// Registers a fresh `Updater` and starts the background task: first check
// 20 s later, then 21,600 s after a check that succeeded (or met a running
// one), 600 s after one that failed. Returns at once.
void start(App& app);

// One guarded check: true when it succeeded or another check was running,
// false when it failed (logged, and shown as "error" with its short text).
halmo_shell::Task<bool> run_check(App& app);

// One check with its download; nothing on success.
halmo_shell::Task<std::optional<Failure>> check_and_download(App& app);

// ---- The commands ----

// {"error","got","new","state","total","version"}, in that order.
Json update_status(const App& app);
// Starts one check in the background and returns at once.
void update_check(App& app);
// `install` with relaunch.
bool update_now(App& app);
// Installs the pending update: false when nothing was pending or the
// install failed; once an installer has started the process ends with 0.
bool install(App& app, bool relaunch);

}  // namespace halmo_app_lib::update
