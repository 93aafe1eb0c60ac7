/*
 * Hands the test's settings to the program's one start-up, turning the extra PEM into the roots
 * the shell's client trusts.
 */
#include "halmo_app_testing/run_on.hpp"

#include "halmo_app_testing/roots.hpp"

namespace halmo_app_testing {

void run_on(std::unique_ptr<halmo_shell::Backend> backend, const halmo_app_lib::ContextBuilder& build_context,
            const TestSettings& test) {
  halmo_app_lib::run_with(std::move(backend), build_context, roots_trusting(test.extra_roots), test.lan);
}

}  // namespace halmo_app_testing
