/*
 * Runs the program's start-up in death tests, each in a child process, with a headless backend.
 * Its page prints the shared states it finds and then asks to exit, so the child's exit code and
 * single stderr line show what start-up registered. A context builder that fails or throws, and a
 * backend that cannot start, must each end the child with code 101 and one line. The last tests
 * check the thread that builds the context: its name and its stack size.
 */
#include "halmo_app_lib/run.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <iostream>
#include <stdexcept>

#include "halmo_app_lib/context.hpp"
#include "halmo_app_lib/dl.hpp"
#include "halmo_app_lib/lan.hpp"
#include "halmo_app_lib/net.hpp"
#include "halmo_app_testing/run_on.hpp"
#include "halmo_shell/headless.hpp"

namespace {

using halmo_app_testing::run_on;
using halmo_shell::App;
using halmo_shell::HeadlessBackend;

// The page of a start-up under test: reports the shared states it finds and
// closes the window.
void report_states(App& app, const halmo_shell::WindowConfig& window) {
  const auto& net = app.state<halmo_app_lib::net::Net>();
  auto& dl = app.state<halmo_app_lib::dl::Dl>();
  const auto& lan = app.state<halmo_app_lib::lan::Setup>().settings();
  // Timeouts and the find, hello, scan and wifi timings are printed as millisecond counts, each
  // timing as window/every/sends.
  std::cerr << "window " << window.label << "; Net " << net.default_timeout().count() << " ms, loopback http "
            << net.allow_loopback_http() << "; Dl next " << dl.next_id.load() << "; Setup "
            << lan.broadcast.to_string() << " " << lan.camera.to_string() << " " << lan.port << ", find "
            << lan.find.window.count() << "/" << lan.find.every.count() << "/" << lan.find.sends << ", hello "
            << lan.hello.window.count() << "/" << lan.hello.every.count() << "/" << lan.hello.sends << ", scan "
            << lan.scan.window.count() << "/" << lan.scan.every.count() << "/" << lan.scan.sends << ", wifi "
            << lan.wifi.window.count() << "/" << lan.wifi.every.count() << "/" << lan.wifi.sends << "\n";
  // Asking to exit is what lets start-up end once the page has reported, so the child exits with
  // code 0.
  app.request_exit();
}

TEST(AppRunDeathTest, StartUpRegistersTheStatesAndEndsWithZeroWhenTheWindowCloses) {
  // The threadsafe style re-runs the test binary for each death test, so the child does not start
  // from a fork of a process that already has threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // These are the program's defaults: a 15 s network timeout, loopback http off, download ids from
  // 0, the broadcast and camera addresses, the port and the four timings.
  constexpr const char* kProgramStates =
      "^window main; Net 15000 ms, loopback http 0; Dl next 0; Setup 255.255.255.255 192.168.100.1 30312, "
      "find 3000/500/3, hello 3000/500/3, scan 8000/2000/2, wifi 3000/500/3\n$";
  // The program's start-up, and the test tools' one without test settings.
  EXPECT_EXIT(halmo_app_lib::run(std::make_unique<HeadlessBackend>(report_states)), testing::ExitedWithCode(0),
              kProgramStates);
  // run_on with the program's context builder and no test settings must register the same states
  // the program does.
  EXPECT_EXIT(run_on(std::make_unique<HeadlessBackend>(report_states), halmo_app_lib::context::inner),
              testing::ExitedWithCode(0), kProgramStates);

  // A test's local-network settings reach the shared state as they are.
  halmo_app_testing::TestSettings test;
  test.lan.broadcast = asio::ip::make_address_v4("127.0.0.1");
  test.lan.camera = asio::ip::make_address_v4("127.0.0.2");
  test.lan.port = 4000;
  // Only the find timing changes; hello, scan and wifi keep their defaults in the expected line.
  test.lan.find = {std::chrono::milliseconds(300), std::chrono::milliseconds(50), 2};
  EXPECT_EXIT(run_on(std::make_unique<HeadlessBackend>(report_states), halmo_app_lib::context::inner, test),
              testing::ExitedWithCode(0),
              "^window main; Net 15000 ms, loopback http 0; Dl next 0; Setup 127.0.0.1 127.0.0.2 4000, "
              "find 300/50/2, hello 3000/500/3, scan 8000/2000/2, wifi 3000/500/3\n$");
}

TEST(AppRunDeathTest, AContextThatCannotBeBuiltEndsWith101AndOneLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // One builder returns an error result and the other throws. Both must end with 101 and the same
  // single line, so an exception is treated like a refusal.
  const halmo_app_lib::ContextBuilder refuses = [] {
    return halmo_proto::Result<halmo_shell::Context, std::string>(halmo_proto::Err(std::string("bad pattern")));
  };
  const halmo_app_lib::ContextBuilder throws = []() -> halmo_proto::Result<halmo_shell::Context, std::string> {
    throw std::bad_alloc();
  };
  EXPECT_EXIT(run_on(std::make_unique<HeadlessBackend>(report_states), refuses), testing::ExitedWithCode(101),
              "^failed to build the application context\n$");
  EXPECT_EXIT(run_on(std::make_unique<HeadlessBackend>(report_states), throws), testing::ExitedWithCode(101),
              "^failed to build the application context\n$");
}

// A backend whose start fails with a message. Its other methods do nothing, because start-up must
// stop before it uses them.
class NoDisplay final : public halmo_shell::Backend {
 public:
  std::optional<std::string> start() override { return "cannot open display"; }
  void run(const std::function<void()>&, const std::function<void()>&) override {}
  void post(std::function<void()>) override {}
  std::optional<std::string> create_window(App&, const halmo_shell::WindowConfig&) override { return std::nullopt; }
  void close_all() override {}
  void cleanup() override {}
};

TEST(AppRunDeathTest, AnApplicationThatCannotBeBuiltEndsWith101) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The expected line is the program's own prefix followed by the message from the failed start.
  EXPECT_EXIT(run_on(std::make_unique<NoDisplay>(), halmo_app_lib::context::inner), testing::ExitedWithCode(101),
              "^không khởi động được Halmo Zezo: cannot open display\n$");
}

// The context builder runs on a thread of its own. The step reads that thread's stack size and
// name from the inside.
TEST(AppRun, TheContextIsBuiltOnANamedThreadWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  // Linux thread names hold at most 15 characters plus the terminating NUL, hence 16 bytes.
  char name[16] = {};
  const auto context = halmo_app_lib::build_context_on_thread([&] {
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    pthread_getname_np(pthread_self(), name, sizeof name);
    return halmo_app_lib::context::inner();
  });
  // At least 8 × 1024 × 1024 = 8,388,608 bytes.
  EXPECT_GE(stack, 8u * 1024 * 1024);
  EXPECT_EQ(context.config.identifier, "vn.nolt.halmo.app");
  EXPECT_STREQ(name, "halmo-context");
}

TEST(AppRun, TheContextThreadBearsItsNameFromItsFirstStep) {
  // Repeated 200 times because a name set only after the thread has begun running would show up in
  // some attempts but not in others.
  for (int attempt = 0; attempt < 200; ++attempt) {
    char name[16] = {};
    halmo_app_lib::build_context_on_thread([&] {
      pthread_getname_np(pthread_self(), name, sizeof name);
      return halmo_proto::Result<halmo_shell::Context, std::string>(halmo_shell::Context{});
    });
    ASSERT_STREQ(name, "halmo-context") << "attempt " << attempt;
  }
}

}  // namespace
