/*
 * Tests the privacy request and status messages. PrivacyReq must survive a round trip through a
 * device command whose params hold exactly one boolean "on". Both PrivacyReq and PrivacyStatus
 * must read JSON bodies that carry a boolean "on" and may carry other keys. Duplicates, wrong
 * types, non-objects and truncated text are refused.
 */
#include "halmo_proto/privacy.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "halmo_proto/json.hpp"

namespace {

using halmo_proto::device_msg::Cmd;
using halmo_proto::privacy::PrivacyReq;
using halmo_proto::privacy::PrivacyStatus;
namespace device_msg = halmo_proto::device_msg;
namespace json = halmo_proto::json;

// Builds a "privacy" command from JSON text. If the text fails to parse or is not an object, the
// expectation fails and params fall back to empty Metrics, so the case still runs.
Cmd cmd_with(const char* params) {
  auto j = json::parse(params);
  EXPECT_TRUE(j && j->is_object()) << params;
  return Cmd{"c1", "privacy", j ? device_msg::values_from(*j) : device_msg::Metrics{}};
}

TEST(PrivacyReq, CommandHoldsExactlyOneBoolOn) {
  for (bool on : {false, true}) {
    const Cmd cmd = PrivacyReq{on}.to_cmd("p-1");
    EXPECT_EQ(PrivacyReq::from_cmd(cmd), PrivacyReq{on});
  }
  EXPECT_EQ(device_msg::to_json(PrivacyReq{false}.to_cmd("p-1")),
            R"({"id":"p-1","name":"privacy","params":{"on":false}})");

  struct Case {
    const char* params;
    std::optional<PrivacyReq> want;
  };
  // Command params are stricter than the bodies tested below: any extra key, even one such as
  // "op", refuses the command, as does a non-boolean or missing "on".
  const Case cases[] = {
      {R"({"on":true})", PrivacyReq{true}},
      {R"({"on":true,"op":"set"})", std::nullopt},
      {R"({"on":true,"a":false})", std::nullopt},
      {R"({"on":1})", std::nullopt},
      {R"({"on":"true"})", std::nullopt},
      {R"({"off":true})", std::nullopt},
      {R"({})", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(PrivacyReq::from_cmd(cmd_with(c.params)), c.want) << c.params;
}

TEST(PrivacyBodies, NeedABooleanOnAndIgnoreOtherKeys) {
  struct Case {
    const char* json;
    std::optional<bool> want;
  };
  const Case cases[] = {
      {R"({"on":true})", true},
      {R"({"on":false,"since":12})", false},
      {R"({"on":null})", std::nullopt},
      {R"({"on":1})", std::nullopt},
      {R"({})", std::nullopt},
      {R"({"on":true,"on":false})", std::nullopt},  // ambiguous
      {R"([true])", std::nullopt},
      {R"({"on":true)", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto req = PrivacyReq::parse(c.json);
    const auto status = PrivacyStatus::parse(c.json);
    EXPECT_EQ(req ? std::optional<bool>(req->on) : std::nullopt, c.want) << c.json;
    EXPECT_EQ(status ? std::optional<bool>(status->on) : std::nullopt, c.want) << c.json;
  }
  EXPECT_EQ(PrivacyReq{true}.to_json(), R"({"on":true})");
  EXPECT_EQ(PrivacyStatus{false}.to_json(), R"({"on":false})");
}

}  // namespace
