/*
 * Carries a call or a run from the page through the gate, the handler and the back end's loop.
 * invoke lets the gate refuse first, then offers the call to the handler, and answers "not found"
 * when neither takes it. run stores the event callback and lets the back end call ready, which
 * makes the windows, runs the setup hook and then emits Ready. When the loop ends, run emits Exit,
 * runs cleanup and ends the process with status 0. build starts the back end before any App
 * exists, then runs each plugin's init in order and stops at the first error.
 */
#include "halmo_shell/app.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace halmo_shell {

// Writes straight to stderr and flushes it before aborting, since abort need not flush open
// streams.
void missing_state(const char* type_name) {
  std::fprintf(stderr, "no shared state of type %s was registered\n", type_name);
  std::fflush(stderr);
  std::abort();
}

void fatal(std::string_view message) {
  std::cerr << message << '\n';
  exit_process(101);
}

// _Exit runs no atexit handlers and no static destructors, so every stream is flushed by hand
// first.
void exit_process(int status) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}

App::App(Context context, std::unique_ptr<Backend> backend, std::shared_ptr<States> states, InvokeHandler handler,
         SetupHook setup)
    : context_(std::move(context)),
      backend_(std::move(backend)),
      states_(std::move(states)),
      folders_(context_.config.identifier, process_env()),
      handler_(std::move(handler)),
      setup_(std::move(setup)) {}

void App::invoke(Invocation call) {
  if (context_.gate) {
    if (auto refusal = context_.gate(call)) {
      call.resolver.reject_text(*refusal);
      return;
    }
  }
  // A handler that answers and still returns false gets no second answer, because the resolver
  // drops every answer after the first.
  if (!handler_ || !handler_(*this, call)) call.resolver.reject_text(not_found_text(call.command));
}

void App::post(std::function<void()> job) { backend_->post(std::move(job)); }

void App::request_exit() { backend_->close_all(); }

void App::cleanup_before_exit() { backend_->cleanup(); }

void App::ready() {
  for (const WindowConfig& window : context_.config.app.windows) {
    if (!window.create) continue;
    // The first window that fails ends the process with 101, so later windows and the setup hook
    // never run.
    if (auto error = backend_->create_window(*this, window)) fatal(std::string(kSetupFailed) + *error);
  }
  if (setup_) {
    if (auto error = setup_(*this)) fatal(std::string(kSetupFailed) + *error);
  }
  // Ready fires only once every window exists and the setup hook has succeeded.
  if (on_event_) on_event_(*this, RunEvent::Ready);
}

void App::run(RunEventHandler on_event) {
  // Stored before the loop starts because ready() and the exit-request callback both read it.
  on_event_ = std::move(on_event);
  backend_->run([this] { ready(); },
                [this] {
                  if (on_event_) on_event_(*this, RunEvent::ExitRequested);
                });
  if (on_event_) on_event_(*this, RunEvent::Exit);
  cleanup_before_exit();
  // Never returns: exit_process ends the process whatever is still running.
  exit_process(0);
}

halmo_proto::Result<std::unique_ptr<App>, std::string> Builder::build(Context context,
                                                                      std::unique_ptr<Backend> backend) {
  // A back end that cannot start fails the build before any App or plugin exists.
  if (auto error = backend->start()) return halmo_proto::Err(std::move(*error));
  std::unique_ptr<App> app(
      new App(std::move(context), std::move(backend), std::move(states_), std::move(handler_), std::move(setup_)));
  // A plugin with no settings entry gets a default Json, which reads as null.
  static const Json kNoSettings;
  for (const Plugin& plugin : plugins_) {
    const auto settings = app->config().plugins.find(plugin.name);
    const Json& given = settings == app->config().plugins.end() ? kNoSettings : settings->second;
    // Plugins initialise in the order they were added; the first error is prefixed with its
    // plugin's name, as in "other: no settings", and the partly built App is dropped.
    if (auto error = plugin.init(*app, given)) return halmo_proto::Err(plugin.name + ": " + *error);
  }
  return app;
}

}  // namespace halmo_shell
