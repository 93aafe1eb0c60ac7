// Start-up as the test tools run it (halmo-invoke, the window test's
// programs, the start-up tests): the program's one start-up (run.hpp) with
// settings that only a test gives. None of this is in the program: its
// `main` links no part of it, and none of it is read from the environment or
// a file.
#pragma once

#include <memory>
#include <string>

#include "halmo_app_lib/lan.hpp"
#include "halmo_app_lib/run.hpp"
#include "halmo_shell/app.hpp"

namespace halmo_app_testing {

// What only a test changes in start-up.
struct TestSettings {
  // PEM certificates the shell's HTTP client trusts besides the compiled-in
  // roots, so that the commands can reach a TLS server a test runs on
  // loopback (halmo-invoke's `--ca-file`).
  std::string extra_roots;
  // Where the local-network commands send and on what schedules, so that
  // they can reach a camera simulator on loopback (halmo-invoke's `--lan-*`
  // options).
  halmo_app_lib::lan::Settings lan;
};

// Start-up on the given back end with the given context builder and test
// settings. Never returns.
[[noreturn]] void run_on(std::unique_ptr<halmo_shell::Backend> backend,
                         const halmo_app_lib::ContextBuilder& build_context, const TestSettings& test = {});

}  // namespace halmo_app_testing
