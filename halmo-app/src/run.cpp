#include "halmo_app_lib/run.hpp"

#include <pthread.h>

#include <chrono>
#include <cstring>
#include <optional>

#include "halmo_app_lib/context.hpp"
#include "halmo_app_lib/dl.hpp"
#include "halmo_app_lib/handlers.hpp"
#include "halmo_app_lib/lan.hpp"
#include "halmo_app_lib/net.hpp"
#include "halmo_app_lib/tls.hpp"
#include "halmo_app_lib/update.hpp"

namespace halmo_app_lib {

namespace {

using halmo_shell::App;
using halmo_shell::Context;
using halmo_shell::RunEvent;

constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;
constexpr std::chrono::milliseconds kDefaultFetchTimeout = std::chrono::seconds(15);

struct ContextJob {
  const ContextBuilder* build;
  std::optional<Context> context;
};

void* build_on_this_thread(void* argument) {
  // Named from inside, before anything else runs on it: a name given by the
  // creator would arrive only after the thread may have begun.
  pthread_setname_np(pthread_self(), "halmo-context");
  auto* job = static_cast<ContextJob*>(argument);
  try {
    auto built = (*job->build)();
    if (built) job->context.emplace(std::move(built).value());
  } catch (...) {
    job->context.reset();  // out of memory: start-up fails below
  }
  return nullptr;
}

// Runs once the loop is ready and the window "main" exists, before any page
// call can reach the dispatcher: the updater exists before the page can ask
// for it.
std::optional<std::string> setup(App& app) {
  update::start(app);
  return std::nullopt;
}

// Every event but Exit is ignored, so an exit request is never held back. At
// Exit a pending update installs without relaunch; once its installer runs,
// the process ends there.
void on_run_event(App& app, RunEvent event) {
  if (event == RunEvent::Exit) update::install(app, false);
}

}  // namespace

Context build_context_on_thread(const ContextBuilder& build_context) {
  ContextJob job{&build_context, std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int error = pthread_attr_setstacksize(&attributes, kContextStackBytes);
  pthread_t thread{};
  if (error == 0) error = pthread_create(&thread, &attributes, build_on_this_thread, &job);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    halmo_shell::fatal(std::string(kThreadFailed) + ": " + std::strerror(error));
  }
  pthread_join(thread, nullptr);
  if (!job.context) halmo_shell::fatal(kContextFailedLine);
  return std::move(*job.context);
}

void run_with(std::unique_ptr<halmo_shell::Backend> backend, const ContextBuilder& build_context,
              std::shared_ptr<const tls::Roots> fetch_roots, const lan::Settings& lan) {
  halmo_shell::Builder builder;
  builder.manage(net::Net::with_timeout(false, kDefaultFetchTimeout, std::move(fetch_roots)));
  builder.manage(std::make_shared<dl::Dl>());
  builder.manage(std::make_shared<lan::Setup>(lan));
  builder.invoke_handler(handlers);
  builder.plugin(update::plugin());
  builder.setup(setup);

  Context context = build_context_on_thread(build_context);
  auto app = builder.build(std::move(context), std::move(backend));
  if (!app) halmo_shell::fatal(std::string(kAppFailed) + ": " + app.error());
  app.value()->run(on_run_event);
}

void run(std::unique_ptr<halmo_shell::Backend> backend) {
  run_with(std::move(backend), context::inner, tls::Roots::compiled(), lan::Settings{});
}

}  // namespace halmo_app_lib
