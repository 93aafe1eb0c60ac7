/*
 * Checks that Resolver hands its callback exactly one answer whatever the number of threads or
 * later calls, and shows the JSON text each answer form produces. Also checks that Headers looks
 * up names without regard to letter case.
 */
#include "halmo_shell/invoke.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using halmo_shell::Headers;
using halmo_shell::Resolver;

TEST(ShellResolver, AnswersExactlyOnceFromAnyThread) {
  std::atomic<int> delivered{0};
  std::string answer;
  const Resolver resolver([&](bool resolved, std::string json) {
    ++delivered;
    answer = (resolved ? "ok " : "err ") + json;
  });
  std::vector<std::thread> racers;
  // Each thread captures its own copy of the resolver, so the copies share the answered state.
  // Eight racing resolves and the later reject_text still yield a single delivery.
  for (int i = 0; i < 8; ++i) racers.emplace_back([resolver, i] { resolver.resolve(halmo_proto::json::Json(i)); });
  for (auto& t : racers) t.join();
  resolver.reject_text("late");
  EXPECT_EQ(delivered.load(), 1);
  EXPECT_TRUE(answer.starts_with("ok "));
  EXPECT_TRUE(resolver.answered());
}

TEST(ShellResolver, RejectionFormsArePlainStringsOrTheErrorsJson) {
  std::string answer;
  const auto make = [&answer] {
    return Resolver([&answer](bool resolved, std::string json) { answer = (resolved ? "ok " : "err ") + json; });
  };
  make().reject_text("Command x not found");
  // reject_text quotes its text as a JSON string, reject_json passes its text through unchanged,
  // and a default Json resolves as null.
  EXPECT_EQ(answer, R"(err "Command x not found")");
  make().reject_json(R"({"kind":"no_answer"})");
  EXPECT_EQ(answer, R"(err {"kind":"no_answer"})");
  make().resolve(halmo_proto::json::Json());
  EXPECT_EQ(answer, "ok null");
}

TEST(ShellHeaders, NamesIgnoreLetterCase) {
  Headers headers;
  // A second add under a name differing only in case does not replace the first: find still gives
  // "7".
  headers.add("X-Dl-Id", "7");
  headers.add("x-dl-id", "8");
  headers.add("x-dl-off", "0");
  ASSERT_NE(headers.find("x-dl-id"), nullptr);
  EXPECT_EQ(*headers.find("X-DL-ID"), "7");
  EXPECT_EQ(*headers.find("X-DL-OFF"), "0");
  // Lookup matches whole names only, so the prefix "x-dl" finds nothing.
  EXPECT_EQ(headers.find("x-dl"), nullptr);
}

}  // namespace
