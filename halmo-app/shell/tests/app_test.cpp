/*
 * Tests App and Builder with the headless back end and a recording back end. Commands go through
 * call, which blocks on a future until the resolver answers. Run-time order is checked in death
 * tests: the run ends the process, and its stderr is matched line by line against the expected
 * sequence.
 */
#include "halmo_shell/app.hpp"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "halmo_shell/headless.hpp"

namespace {

using halmo_shell::App;
using halmo_shell::Builder;
using halmo_shell::Context;
using halmo_shell::HeadlessBackend;
using halmo_shell::Invocation;
using halmo_shell::RunEvent;

Context one_window() {
  Context context;
  context.config.identifier = "test.app";
  context.config.app.windows = {halmo_shell::WindowConfig{}};
  return context;
}

// Calls `app` as the page would and returns "ok <json>" or "err <json>".
std::string call(App& app, std::string command) {
  // The future blocks until the resolver delivers; every path tested here answers before invoke
  // returns, but a command that is never answered would hang.
  std::promise<std::string> answer;
  app.invoke(Invocation{std::move(command), halmo_proto::json::Json::object(), {}, "main", "main", {},
                        halmo_shell::Resolver([&answer](bool resolved, std::string json) {
                          answer.set_value((resolved ? "ok " : "err ") + json);
                        })});
  return answer.get_future().get();
}

TEST(ShellApp, TheGateDecidesFirstThenTheHandler) {
  Builder builder;
  // Returning false, here also for "Known" because the match is case-sensitive, makes App answer
  // "not found".
  builder.invoke_handler([](App&, Invocation& c) {
    if (c.command != "known") return false;
    c.resolver.resolve(halmo_proto::json::Json(true));
    return true;
  });
  Context context = one_window();
  context.gate = [](const Invocation& c) -> std::optional<std::string> {
    if (c.command == "blocked") return "Command blocked not allowed by ACL";
    return std::nullopt;
  };
  auto app = builder.build(std::move(context), std::make_unique<HeadlessBackend>());
  ASSERT_TRUE(app.ok());
  EXPECT_EQ(call(*app.value(), "known"), "ok true");
  EXPECT_EQ(call(*app.value(), "blocked"), R"(err "Command blocked not allowed by ACL")");
  EXPECT_EQ(call(*app.value(), "Known"), R"(err "Command Known not found")");
}

TEST(ShellApp, StatesAreRegisteredOncePerType) {
  Builder builder;
  // The second int is refused and dropped, so state<int>() still reads 1.
  EXPECT_TRUE(builder.manage(std::make_shared<int>(1)));
  EXPECT_FALSE(builder.manage(std::make_shared<int>(2)));
  EXPECT_TRUE(builder.manage(std::make_shared<std::string>("s")));
  auto app = builder.build(one_window(), std::make_unique<HeadlessBackend>());
  ASSERT_TRUE(app.ok());
  EXPECT_EQ(app.value()->state<int>(), 1);
  EXPECT_EQ(app.value()->find_state<double>(), nullptr);
  // States can still be added after the build.
  EXPECT_TRUE(app.value()->manage(std::make_shared<double>(0.5)));
  EXPECT_EQ(app.value()->state<double>(), 0.5);
}

TEST(ShellApp, PluginsGetTheirSettingsAndCanStopTheBuild) {
  Context context = one_window();
  context.config.plugins.emplace("updater", halmo_proto::json::Json::object({{"pubkey", "k"}}));
  std::string seen;
  Builder good;
  good.plugin({"updater", [&seen](App&, const halmo_proto::json::Json& settings) -> std::optional<std::string> {
                 seen = halmo_proto::json::write(settings);
                 return std::nullopt;
               }});
  // The plugin sees only its own entry, written back as compact JSON.
  EXPECT_TRUE(good.build(context, std::make_unique<HeadlessBackend>()).ok());
  EXPECT_EQ(seen, R"({"pubkey":"k"})");

  Builder bad;
  bad.plugin({"other", [](App&, const halmo_proto::json::Json& settings) -> std::optional<std::string> {
                // "other" has no entry in the config, so it gets the null default and stops the
                // build, with its name prefixed to the error.
                if (settings.is_null()) return "no settings";
                return std::nullopt;
              }});
  const auto built = bad.build(context, std::make_unique<HeadlessBackend>());
  ASSERT_FALSE(built.ok());
  EXPECT_EQ(built.error(), "other: no settings");
}

// A back end whose windows report what existed when they were made.
class Recording final : public halmo_shell::Backend {
 public:
  // Each step writes a line to stderr so the death tests can check the order; post runs a job at
  // once on the caller's thread, and run goes straight from ready to the exit request.
  explicit Recording(std::optional<std::string> window_error) : window_error_(std::move(window_error)) {}
  std::optional<std::string> start() override { return std::nullopt; }
  void run(const std::function<void()>& ready, const std::function<void()>& exit_requested) override {
    ready();
    exit_requested();
  }
  void post(std::function<void()> job) override { job(); }
  std::optional<std::string> create_window(App&, const halmo_shell::WindowConfig& window) override {
    std::cerr << "window " << window.label << "\n";
    return window_error_;
  }
  void close_all() override {}
  void cleanup() override { std::cerr << "cleanup\n"; }

 private:
  std::optional<std::string> window_error_;
};

// Marked noreturn because App::run ends the process; app.value() relies on the build succeeding,
// which holds because Recording's start never fails.
[[noreturn]] void run_recorded(std::optional<std::string> window_error, std::optional<std::string> setup_error) {
  Builder builder;
  builder.setup([setup_error](App&) {
    std::cerr << "setup\n";
    return setup_error;
  });
  auto app = builder.build(one_window(), std::make_unique<Recording>(std::move(window_error)));
  app.value()->run([](App&, RunEvent event) {
    std::cerr << (event == RunEvent::Ready ? "ready\n" : event == RunEvent::ExitRequested ? "exit requested\n" : "exit\n");
  });
}

TEST(ShellAppDeathTest, ReadyMakesTheWindowsThenRunsTheSetupHookAndExitEndsWithZero) {
  // The threadsafe style re-runs the test binary for each death statement instead of forking a
  // process that may already run threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(run_recorded(std::nullopt, std::nullopt), testing::ExitedWithCode(0),
              "^window main\nsetup\nready\nexit requested\nexit\ncleanup\n$");
}

TEST(ShellAppDeathTest, AWindowOrSetupFailureEndsWith101) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(run_recorded("WebView runtime missing", std::nullopt), testing::ExitedWithCode(101),
              "^window main\nFailed to setup app: WebView runtime missing\n$");
  EXPECT_EXIT(run_recorded(std::nullopt, "hook failed"), testing::ExitedWithCode(101),
              "^window main\nsetup\nFailed to setup app: hook failed\n$");
}

TEST(ShellHeadless, PostedJobsRunOnTheLoopThreadUntilTheWindowsClose) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto program = [] {
    Builder builder;
    auto page = [](App& app, const halmo_shell::WindowConfig& window) {
      std::cerr << "page of " << window.label << "\n";
      // The job is posted during create_window, before the loop starts, and runs once the loop
      // takes it; request_exit then closes the loop, and run emits Exit.
      app.post([&app] {
        std::cerr << "job\n";
        app.request_exit();
      });
    };
    auto app = builder.build(one_window(), std::make_unique<HeadlessBackend>(page));
    app.value()->run([](App&, RunEvent event) {
      if (event == RunEvent::Exit) std::cerr << "exit\n";
    });
  };
  EXPECT_EXIT(program(), testing::ExitedWithCode(0), "^page of main\njob\nexit\n$");
}

}  // namespace
