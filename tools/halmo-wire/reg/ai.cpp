/*
 * Registers two ai record types. AiState is read from event text and written with its own to_json.
 * Zone goes through the shared JSON parser first, so a bare null can be answered without calling
 * the zone reader.
 */
#include "halmo_proto/ai.hpp"
#include "registry.hpp"

namespace {

namespace ai = halmo_proto::ai;
namespace json = halmo_proto::json;

const halmo_wire::Registrar kAiState{"ai::AiState", [](std::string_view text) {
                                       return halmo_wire::round_trip(ai::AiState::from_event(text),
                                                                     [](const auto& s) { return s.to_json(); });
                                     }};

// The JSON form of the page's and the server's records, null for no zone.
const halmo_wire::Registrar kZone{"ai::Zone", [](std::string_view text) -> std::optional<std::string> {
                                    const auto j = json::parse(text);
                                    if (!j) return std::nullopt;
                                    // A JSON null is written back as an empty optional zone, so
                                    // null never reaches zone_from_json. Text that fails to parse
                                    // yields no string, which the runner prints as "none".
                                    if (j->is_null()) return json::write(ai::to_json_value(std::optional<ai::Zone>{}));
                                    return halmo_wire::round_trip(ai::zone_from_json(*j), [](const auto& z) {
                                      return json::write(ai::to_json_value(z));
                                    });
                                  }};

}  // namespace
