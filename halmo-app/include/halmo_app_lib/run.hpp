// Start-up, event loop and exit. Start-up wires every native service into
// the application in a fixed order on the main thread: the shared states
// `Net`, `Dl` and `Setup` (in that order, each once), the command
// dispatcher, the update facility and the setup hook, which starts the
// updater once the window exists; it builds the compiled-in context on a
// thread of its own with an 8 MiB stack and waits for it, builds the
// application and hands the main thread to the event loop, which never
// returns. When the loop ends, a pending update is installed quietly.
//
// Exit statuses: 0 when the loop ends or an update installer has started;
// 101 when start-up fails: the context thread cannot start ("unable to
// create thread with 8MiB stack: <error>"), the context cannot be built
// (one fixed line), the application cannot be built ("không khởi động được
// Halmo Zezo: <error>") or a window cannot be created when the loop is ready
// ("Failed to setup app: <error>").
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "halmo_app_lib/lan.hpp"
#include "halmo_proto/result.hpp"
#include "halmo_shell/app.hpp"
#include "halmo_shell/config.hpp"

namespace halmo_app_lib::tls {
class Roots;
}  // namespace halmo_app_lib::tls

namespace halmo_app_lib {

// Builds the compiled-in context; the failure text is for diagnosis only.
using ContextBuilder = std::function<halmo_proto::Result<halmo_shell::Context, std::string>()>;

// The program: start-up on the window back end its `main` picked, with the
// compiled-in context, the compiled-in roots and the local network's own
// addresses and schedules. Never returns.
[[noreturn]] void run(std::unique_ptr<halmo_shell::Backend> backend);

// The one start-up, with what `run` gives it: the context builder, the roots
// the shell's HTTP client trusts, and where the local-network commands send
// and on what schedules. The program's `main` reaches it only through `run`;
// the test tools give their own (halmo_app_testing/run_on.hpp).
[[noreturn]] void run_with(std::unique_ptr<halmo_shell::Backend> backend, const ContextBuilder& build_context,
                           std::shared_ptr<const tls::Roots> fetch_roots, const lan::Settings& lan);

// Runs `build_context` on a new thread with an 8 MiB stack and waits for it.
// Ends the process with status 101 when the thread cannot start or the
// builder fails.
halmo_shell::Context build_context_on_thread(const ContextBuilder& build_context);

// What start-up writes to standard error before it ends with status 101.
inline constexpr std::string_view kThreadFailed = "unable to create thread with 8MiB stack";  // then ": " and the error
inline constexpr std::string_view kContextFailedLine = "failed to build the application context";
inline constexpr std::string_view kAppFailed = "không khởi động được Halmo Zezo";  // then ": " and the error

}  // namespace halmo_app_lib
