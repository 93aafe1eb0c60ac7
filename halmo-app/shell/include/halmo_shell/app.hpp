// The application: what a program hands the framework (shared states, the
// command handler, plugins, the setup hook, the context) and what it gets
// back (an application whose event loop runs on the main thread until the
// last window closes). The window system sits behind `Backend`: a windowless
// one for tests and tools, a GTK one for the desktop, which only the
// program's `main` links. Nothing outside a back end sees a window-system
// type.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halmo_proto/result.hpp"
#include "halmo_shell/config.hpp"
#include "halmo_shell/folders.hpp"
#include "halmo_shell/invoke.hpp"
#include "halmo_shell/states.hpp"

namespace halmo_shell {

class App;

enum class RunEvent : std::uint8_t {
  Ready,          // the loop runs, the windows exist, the setup hook has run
  ExitRequested,  // the last window closed; never held back
  Exit,           // the loop is ending
};

// Takes a call that passed the gate: true when it did (it then answers the
// call, now or later), false for a name it does not know.
using InvokeHandler = std::function<bool(App& app, Invocation& call)>;
// Runs once on the main thread when the loop is ready and the windows exist;
// an error text stops the program.
using SetupHook = std::function<std::optional<std::string>(App& app)>;
using RunEventHandler = std::function<void(App& app, RunEvent event)>;

// A plugin is initialised while the application is built, with the settings
// stored under its name in the configuration (null when there are none); an
// error text stops the build.
struct Plugin {
  std::string name;
  std::function<std::optional<std::string>(App& app, const Json& settings)> init;
};

// The window system. Every member but `post` is called on the main thread.
class Backend {
 public:
  virtual ~Backend() = default;

  // Starts the window system; an error text stops the build.
  virtual std::optional<std::string> start() = 0;
  // Runs the event loop on the calling thread: calls `ready` once when it
  // has started, `exit_requested` when the last window has closed, and
  // returns when the loop has ended.
  virtual void run(const std::function<void()>& ready, const std::function<void()>& exit_requested) = 0;
  // Queues `job` for the main thread; safe from any thread.
  virtual void post(std::function<void()> job) = 0;
  // Creates a window with its page; an error text stops the program. A back
  // end refuses, with a text that names it, a window whose settings hold a
  // value other than the default for anything it cannot honour.
  virtual std::optional<std::string> create_window(App& app, const WindowConfig& window) = 0;
  // Closes every window, which ends the loop.
  virtual void close_all() = 0;
  // Releases the window system's resources before the process ends.
  virtual void cleanup() = 0;
};

class App {
 public:
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const Context& context() const { return context_; }
  const Config& config() const { return context_.config; }
  const Folders& folders() const { return folders_; }

  // Shared states; see States.
  template <typename T>
  bool manage(std::shared_ptr<T> value) {
    return states_->manage(std::move(value));
  }
  template <typename T>
  T& state() const {
    return states_->get<T>();
  }
  template <typename T>
  std::shared_ptr<T> find_state() const {
    return states_->find<T>();
  }

  // A page call, on the main thread: the gate, then the handler. A call the
  // gate refuses is rejected with its text; a name the handler does not
  // take with "Command <name> not found".
  void invoke(Invocation call);

  // Queues `job` for the main thread; safe from any thread.
  void post(std::function<void()> job);
  // Closes every window; the loop then ends and the process exits with 0.
  void request_exit();
  // The framework's clean-up before the process ends; for whoever ends the
  // process outside the normal exit.
  void cleanup_before_exit();

  // Runs the event loop with `on_event`; never returns. At Ready it creates
  // the configured windows ("Failed to setup app: " and status 101 when one
  // cannot be), then runs the setup hook. After Exit it cleans up and ends
  // the process with status 0.
  [[noreturn]] void run(RunEventHandler on_event);

 private:
  friend class Builder;
  App(Context context, std::unique_ptr<Backend> backend, std::shared_ptr<States> states, InvokeHandler handler,
      SetupHook setup);
  void ready();

  Context context_;
  std::unique_ptr<Backend> backend_;
  std::shared_ptr<States> states_;
  Folders folders_;
  InvokeHandler handler_;
  SetupHook setup_;
  RunEventHandler on_event_;
};

class Builder {
 public:
  Builder() = default;

  // Registers a shared state; false when its type already has one.
  template <typename T>
  bool manage(std::shared_ptr<T> value) {
    return states_->manage(std::move(value));
  }
  void invoke_handler(InvokeHandler handler) { handler_ = std::move(handler); }
  void plugin(Plugin plugin) { plugins_.push_back(std::move(plugin)); }
  void setup(SetupHook hook) { setup_ = std::move(hook); }

  // Starts the window system and initialises the plugins in the order
  // added; the first error text is the build's.
  halmo_proto::Result<std::unique_ptr<App>, std::string> build(Context context, std::unique_ptr<Backend> backend);

 private:
  std::shared_ptr<States> states_ = std::make_shared<States>();
  InvokeHandler handler_;
  std::vector<Plugin> plugins_;
  SetupHook setup_;
};

// The start of the text that stops the program when a window or the setup
// hook fails at Ready; the error follows.
inline constexpr std::string_view kSetupFailed = "Failed to setup app: ";

// Writes `message` and a line break to standard error and ends the process
// with status 101: the start-up failure.
[[noreturn]] void fatal(std::string_view message);

// Flushes the standard streams and ends the process with `status` at once,
// without waiting for tasks still running.
[[noreturn]] void exit_process(int status);

}  // namespace halmo_shell
