/*
 * Checks the application's command table and the path a call takes through it. find_command must
 * match names byte for byte, and commands() must list fifteen distinct commands whose thread
 * follows the "update_" prefix. A fixture builds a headless App with halmo_app_lib::handlers
 * registered and drives it through App::invoke as window "main" would. The Resolver callback is
 * turned into a string future, so each test compares plain "ok <json>" or "err <json>" text. The
 * argument tests pin that the error names the first refused argument, and that optional or unknown
 * keys never cause an "invalid args" error.
 */
#include "halmo_app_lib/handlers.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <set>
#include <string>

#include "halmo_shell/headless.hpp"

namespace {

using halmo_app_lib::AnsweredOn;
using halmo_app_lib::find_command;
using halmo_shell::App;
using halmo_shell::Invocation;

TEST(AppHandlers, NamesMatchExactly) {
  // Each near miss differs from a real name by one byte of length or content, by letter case, by
  // separator, by trailing space or by an embedded NUL. A prefix match or a length-only match
  // would therefore accept one of them. std::string("api_fetch\0", 10) keeps the NUL as a tenth
  // byte, which a plain const char* would cut off.
  const std::pair<std::string, bool> cases[] = {
      {"api_fetch", true},      {"api_warm", true},      {"dl_begin", true},      {"dl_chunk", true},
      {"dl_finish", true},      {"dl_abort", true},      {"photo_save", true},    {"file_save", true},
      {"lan_find", true},       {"setup_hello", true},   {"setup_scan", true},    {"setup_wifi", true},
      {"update_now", true},     {"update_check", true},  {"update_status", true},
      {"api_fet", false},        // 7 bytes
      {"update_status_", false},  // 14 bytes
      {"api_fetcx", false},      // 9 bytes, the last one differs
      {"API_FETCH", false},     {"api-fetch", false},    {"api_fetch ", false},   {"", false},
      {std::string("api_fetch\0", 10), false},
      {"plugin:window|title", false},
  };
  for (const auto& [name, known] : cases) {
    const auto* command = find_command(name);
    EXPECT_EQ(command != nullptr, known) << name;
    if (command != nullptr) {
      // A hit must return the entry of that very name, not merely some entry.
      EXPECT_EQ(command->name, name);
    }
  }
}

TEST(AppHandlers, OnlyTheUpdateCommandsAnswerOnTheMainThread) {
  std::set<std::string_view> names;
  for (const auto& command : halmo_app_lib::commands()) {
    names.insert(command.name);
    // The rule under test: names starting with "update_" answer on the main thread and set only
    // on_main; every other command answers on the task pool and sets only on_task, so exactly one
    // of the two is non-null.
    const bool update = command.name.starts_with("update_");
    EXPECT_EQ(command.answered_on, update ? AnsweredOn::MainThread : AnsweredOn::TaskPool) << command.name;
    EXPECT_EQ(command.on_main != nullptr, update) << command.name;
    EXPECT_EQ(command.on_task != nullptr, !update) << command.name;
  }
  // The set drops repeats, so a count of fifteen also proves that no name appears twice.
  EXPECT_EQ(names.size(), 15u);
}

class AppHandlersCall : public testing::Test {
 protected:
  void SetUp() override {
    halmo_shell::Builder builder;
    // The table is registered before build; value() throws if build fails, which fails the test
    // inside SetUp.
    builder.invoke_handler(halmo_app_lib::handlers);
    halmo_shell::Context context;
    context.config.identifier = "test.app";
    app_ = std::move(builder.build(std::move(context), std::make_unique<halmo_shell::HeadlessBackend>())).value();
  }

  // Calls as the page of window "main" would: "ok <json>" or "err <json>".
  std::string call(std::string command, std::string_view args) {
    // The promise is move-only, so it is moved into a shared_ptr below, keeping the capturing
    // lambda copyable.
    std::promise<std::string> answer;
    auto done = answer.get_future();
    auto body = halmo_proto::json::parse(args);
    // A malformed args text fails here but still sends a null Json, so the command's own answer is
    // compared as well.
    EXPECT_TRUE(body.has_value()) << args;
    app_->invoke(Invocation{std::move(command), body ? *body : halmo_proto::json::Json(), {}, "main", "main", {},
                            halmo_shell::Resolver([answer = std::make_shared<std::promise<std::string>>(
                                                       std::move(answer))](bool resolved, std::string json) {
                              answer->set_value((resolved ? "ok " : "err ") + json);
                            })});
    // The ten-second bound turns a command that never resolves into the text "no answer" instead
    // of a hung test.
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return "no answer";
    return done.get();
  }

  std::unique_ptr<App> app_;
};

TEST_F(AppHandlersCall, TheFirstRefusedArgumentDecides) {
  struct Case {
    const char* command;
    const char* args;
    const char* want;
  };
  // Several cases break more than one rule, and only the first argument named in the error counts:
  // dl_begin with a bad name and a bad len reports name. 4294967296 is 2^32, one past the u32
  // range. A five-element req is refused because FetchReq needs six elements. Unknown names,
  // including a wrong letter case, answer "Command <name> not found".
  const Case cases[] = {
      {"api_fetch", R"({})", R"(err "invalid args `req` for command `api_fetch`: command api_fetch missing required key req")"},
      {"api_fetch", R"({"req":["GET","https://h","/v1/me",null,null]})",
       R"(err "invalid args `req` for command `api_fetch`: invalid length 5, expected struct FetchReq with 6 elements")"},
      {"api_fetch", R"({"req":"GET /v1/me"})",
       R"(err "invalid args `req` for command `api_fetch`: invalid type: string \"GET /v1/me\", expected struct FetchReq")"},
      {"api_warm", R"({"base":7})", R"(err "invalid args `base` for command `api_warm`: invalid type: integer `7`, expected a string")"},
      {"dl_begin", R"({"name":1,"len":"x"})",
       R"(err "invalid args `name` for command `dl_begin`: invalid type: integer `1`, expected a string")"},
      {"dl_begin", R"({"name":"a.mp4","len":-5})",
       R"(err "invalid args `len` for command `dl_begin`: invalid value: integer `-5`, expected u64")"},
      {"dl_finish", R"({"id":1})", R"(err "invalid args `sha256` for command `dl_finish`: command dl_finish missing required key sha256")"},
      {"dl_abort", R"({"id":4294967296})",
       R"(err "invalid args `id` for command `dl_abort`: invalid value: integer `4294967296`, expected u32")"},
      {"photo_save", R"({"name":"a.jpg"})", R"(err "invalid args `b64` for command `photo_save`: command photo_save missing required key b64")"},
      {"file_save", R"({"b64":""})", R"(err "invalid args `name` for command `file_save`: command file_save missing required key name")"},
      {"lan_find", R"({})", R"(err "invalid args `extra` for command `lan_find`: command lan_find missing required key extra")"},
      {"lan_find", R"({"extra":["10.0.0.5",3]})",
       R"(err "invalid args `extra` for command `lan_find`: invalid type: integer `3`, expected a string")"},
      {"lan_find", R"({"extra":[],"net":false})",
       R"(err "invalid args `net` for command `lan_find`: invalid type: boolean `false`, expected a string")"},
      {"setup_wifi", R"({"ssid":"Nha","net":"x"})",
       R"(err "invalid args `psk` for command `setup_wifi`: command setup_wifi missing required key psk")"},
      {"nope", R"({})", R"(err "Command nope not found")"},
      {"API_FETCH", R"({})", R"(err "Command API_FETCH not found")"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.command, c.args), c.want) << c.command << " " << c.args;
}

TEST_F(AppHandlersCall, OptionalArgumentsMayBeLeftOut) {
  // net null counts as left out, and an unknown key such as "other" is ignored. Only argument
  // decoding is checked; the command may still fail for other reasons.
  const std::pair<const char*, const char*> cases[] = {
      {"lan_find", R"({"extra":[]})"},
      {"setup_hello", R"({})"},
      {"setup_scan", R"({"net":null})"},
      {"setup_wifi", R"({"ssid":"Nha","psk":"00"})"},
      {"api_fetch", R"({"req":["GET","https://h","/v1/me",null,null,null],"other":1})"},
  };
  for (const auto& [command, args] : cases) {
    EXPECT_FALSE(call(command, args).starts_with("err \"invalid args")) << command << " " << args;
  }
}

}  // namespace
