/*
 * Tests the typed argument reader arg<T> on calls built in code. Each case is reduced to a verdict
 * string, "ok" with the value or "err" with the refusal text. The expected texts, which name the
 * key, the command and a reason, are then compared whole.
 */
#include "halmo_shell/args.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "halmo_client/native.hpp"

namespace {

namespace json = halmo_proto::json;
using halmo_shell::arg;
using halmo_shell::Bytes;
using halmo_shell::Invocation;
using halmo_shell::Resolver;

Invocation call_with(std::string command, halmo_shell::Body body) {
  // The resolver discards answers, since these tests only read arguments.
  return Invocation{std::move(command), std::move(body), {}, "main", "main", {}, Resolver([](bool, std::string) {})};
}

Invocation json_call(std::string command, std::string_view body) {
  // A body that fails to parse fails the test and is then read as a default Json.
  auto value = json::parse(body);
  EXPECT_TRUE(value.has_value()) << body;
  return call_with(std::move(command), value ? *value : json::Json());
}

// The verdict of reading one argument: "ok <value as JSON>" or "err <text>".
template <typename T>
std::string verdict(const Invocation& call, std::string_view key) {
  // arg<T> gives either the value or the full refusal text.
  const auto value = arg<T>(call, key);
  if (!value) return "err " + value.error();
  // Each type is turned back into text in its own way: strings are quoted, lists counted, records
  // written as JSON and numbers printed; an empty optional shows as "ok none".
  if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    return value.value() ? "ok " + json::quote(*value.value()) : std::string("ok none");
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "ok " + json::quote(value.value());
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    return "ok " + std::to_string(value.value().size()) + " texts";
  } else if constexpr (std::is_same_v<T, halmo_client::native::FetchReq>) {
    return "ok " + value.value().to_json();
  } else {
    return "ok " + std::to_string(value.value());
  }
}

TEST(ShellArgs, RefusalTextsNameKeyCommandAndReason) {
  struct Case {
    const char* what;
    std::string got;
    const char* want;
  };
  const Invocation missing = json_call("dl_begin", R"({"nam":"a.mp4"})");
  const Invocation not_object = json_call("dl_begin", R"(["a.mp4",5])");
  // One body covers several type faults: a number for a string, -1 for an unsigned, 4294967296
  // just past the u32 range, and a string for a list.
  const Invocation typed = json_call("dl_begin", R"({"name":5,"len":-1,"id":4294967296,"ok":"x","extra":"a"})");
  // A bytes payload has no keys at all, so even an optional key is refused rather than read as
  // absent.
  const Invocation bytes = call_with("dl_begin", Bytes{1, 2, 3});
  // "net" appears twice and the first value counts; "extra" holds one element of the wrong type.
  const Invocation repeated = json_call("lan_find", R"({"net":"a","net":5,"extra":["x",1]})");
  // An optional key that is present with the wrong type is refused, not read as none, as the len
  // case shows.
  const Case cases[] = {
      {"missing key", verdict<std::string>(missing, "name"),
       "err invalid args `name` for command `dl_begin`: command dl_begin missing required key name"},
      {"array body", verdict<std::string>(not_object, "name"),
       "err invalid args `name` for command `dl_begin`: command dl_begin missing required key name"},
      {"number for text", verdict<std::string>(typed, "name"),
       "err invalid args `name` for command `dl_begin`: invalid type: integer `5`, expected a string"},
      {"negative length", verdict<std::uint64_t>(typed, "len"),
       "err invalid args `len` for command `dl_begin`: invalid value: integer `-1`, expected u64"},
      {"id out of range", verdict<std::uint32_t>(typed, "id"),
       "err invalid args `id` for command `dl_begin`: invalid value: integer `4294967296`, expected u32"},
      {"text for a list", verdict<std::vector<std::string>>(typed, "extra"),
       R"(err invalid args `extra` for command `dl_begin`: invalid type: string "a", expected a sequence)"},
      {"text for an optional number", verdict<std::optional<std::string>>(typed, "len"),
       "err invalid args `len` for command `dl_begin`: invalid type: integer `-1`, expected a string"},
      {"bytes for a required key", verdict<std::string>(bytes, "name"),
       "err invalid args `name` for command `dl_begin`: command dl_begin expected a value for key name but the IPC "
       "call used a bytes payload"},
      {"bytes for an optional key", verdict<std::optional<std::string>>(bytes, "net"),
       "err invalid args `net` for command `dl_begin`: command dl_begin expected a value for key net but the IPC "
       "call used a bytes payload"},
      {"a key given twice: the first counts", verdict<std::string>(repeated, "net"), R"(ok "a")"},
      {"a list's element", verdict<std::vector<std::string>>(repeated, "extra"),
       "err invalid args `extra` for command `lan_find`: invalid type: integer `1`, expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  // A fault of the whole call names no key.
  EXPECT_EQ(halmo_shell::invalid_args("dl_begin", "", "expected a map"),
            "invalid args for command `dl_begin`: expected a map");
}

TEST(ShellArgs, OptionalKeysMayBeAbsentOrNull) {
  // Absent, null and a body with no keys all give none for an optional key; only a present string
  // gives a value.
  const std::pair<const char*, const char*> cases[] = {
      {R"({})", "ok none"},
      {R"({"net":null})", "ok none"},
      {R"({"net":"192.168.1.5"})", R"(ok "192.168.1.5")"},
      {R"([])", "ok none"},  // a body that is not an object has no keys
      {R"(null)", "ok none"},
  };
  for (const auto& [body, want] : cases) {
    EXPECT_EQ(verdict<std::optional<std::string>>(json_call("setup_hello", body), "net"), want) << body;
  }
}

TEST(ShellArgs, RecordsCarryTheirReadersMessage) {
  // A record reads from an object, where unnamed fields come back null, or from an array of
  // exactly six elements in field order. Five elements, a missing required field or a null are
  // refused with the reader's own message.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"req":{"method":"GET","base":"https://h","path":"/v1/me"}})",
       R"(ok {"method":"GET","base":"https://h","path":"/v1/me","token":null,"body":null})"},
      {R"({"req":["GET","https://h","/v1/me",null,null,null]})",
       R"(ok {"method":"GET","base":"https://h","path":"/v1/me","token":null,"body":null})"},
      {R"({"req":["GET","https://h","/v1/me",null,null]})",
       "err invalid args `req` for command `api_fetch`: invalid length 5, expected struct FetchReq with 6 elements"},
      {R"({"req":{"base":"https://h"}})", "err invalid args `req` for command `api_fetch`: missing field `method`"},
      {R"({"req":null})", "err invalid args `req` for command `api_fetch`: invalid type: null, expected struct FetchReq"},
  };
  for (const auto& [body, want] : cases) {
    EXPECT_EQ(verdict<halmo_client::native::FetchReq>(json_call("api_fetch", body), "req"), want) << body;
  }
}

}  // namespace
