/*
 * Builds each status line from this file's fixed texts, paired with its state word. answered
 * parses the reply with the protocol's JSON reader and falls back to refused for anything but an
 * object.
 */
#include "start.hpp"

#include "halmo_proto/json.hpp"

namespace halmo_ui::start {

namespace {

constexpr std::string_view kWaiting = "Đang kết nối với ứng dụng…";
constexpr std::string_view kVersion = "Phiên bản ";
constexpr std::string_view kNoAnswer = "Không kết nối được với ứng dụng.";

}  // namespace

Line waiting() { return {std::string(kWaiting), "waiting"}; }

Line answered(std::string_view reply) {
  const auto status = halmo_proto::json::parse(reply);
  if (!status || !status->is_object()) return refused();
  const auto* version = status->find("version");
  if (version == nullptr) return refused();
  const std::string* text = version->as_string();
  // An empty version counts as missing: {"version":""} is refused, while {"version":"2.1"} shows
  // the version prefix followed by 2.1.
  if (text == nullptr || text->empty()) return refused();
  return {std::string(kVersion) + *text, "answered"};
}

Line refused() { return {std::string(kNoAnswer), "refused"}; }

// Same text as refused; only the state word tells them apart.
Line no_bridge() { return {std::string(kNoAnswer), "no-bridge"}; }

}  // namespace halmo_ui::start
