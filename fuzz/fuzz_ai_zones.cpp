// The readers of AI detection settings: zone text, zone modes, the "ai"
// event, the AI and person-detection control programs' output, the zone's
// JSON form and the "ai_set" command. Whatever a reader accepts must be
// within its limits and read back unchanged from what is written, and a plan
// must hand the control program whole items with nothing a shell or the
// program could split.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "halmo_proto/ai.hpp"
#include "halmo_proto/device_msg.hpp"
#include "halmo_proto/json.hpp"

namespace ai = halmo_proto::ai;
namespace json = halmo_proto::json;
namespace device_msg = halmo_proto::device_msg;

namespace {

void zone_text(std::string_view text) {
  const auto zone = ai::Zone::parse(text);
  if (!zone) return;
  check(zone->is_valid());
  const std::string written = zone->to_text();
  check(ai::Zone::parse(written) == zone);
  check(zone->to_arg() == (zone->points.empty() ? "zone=full" : "zone=" + written));
}

void zone_mode(std::string_view text) {
  if (const auto mode = ai::parse_zone_mode(text)) check(ai::parse_zone_mode(ai::word(*mode)) == mode);
}

void state(const std::optional<ai::AiState>& s) {
  if (!s) return;
  check(!s->ref || s->ref->size() <= 64);
  check(!s->sens || (*s->sens >= 1 && *s->sens <= 100));
  check(!s->size || (*s->size >= 1 && *s->size <= 30));
  check(!s->people || *s->people <= 1000);
  check(!s->zone || s->zone->is_valid());
  check(ai::AiState::from_event(s->to_json()) == s);
}

void plan_against(const ai::AiSet& set, const ai::AiState& current) {
  const auto plan = set.plan(current);
  if (!plan) return;
  for (const std::string& item : plan->items) {
    check(item.find('=') != std::string::npos);
    for (char c : item) check(c > ' ' && c < 0x7f && c != '"' && c != '\'' && c != '\\' && c != '$' && c != '`');
  }
}

void command(std::string_view text, const std::optional<ai::AiState>& current) {
  const auto cmd = device_msg::from_json<device_msg::Cmd>(text);
  if (!cmd) return;
  const auto set = ai::AiSet::from_cmd(cmd.value());
  if (!set) return;
  check(!set->is_empty());
  check(ai::AiSet::from_cmd(set->to_cmd("x")) == set);
  plan_against(*set, current.value_or(ai::AiState{}));
}

void values(std::string_view text) {
  const std::optional<json::Json> j = json::parse(text);
  if (!j) return;
  if (const auto zone = ai::zone_from_json(*j)) check(ai::zone_from_json(to_json_value(*zone)) == zone);
  if (const auto mode = ai::zone_mode_from_json(*j)) check(ai::zone_mode_from_json(to_json_value(*mode)) == mode);
  if (j->is_object()) state(ai::AiState::from_map(*j));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  zone_text(text);
  zone_mode(text);
  state(ai::AiState::from_event(text));
  const auto from_program = ai::AiState::from_ai_ctl(text);
  state(from_program);
  (void)ai::parse_person_ctl(text);
  command(text, from_program);
  values(text);
  return 0;
}
