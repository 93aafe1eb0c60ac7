/*
 * Registers four siren records. The state is read from the camera's script output with from_script
 * rather than from JSON. The sound and the alarm are built from text first parsed as JSON and
 * written with json::write of their to_json_value. The operation uses its own parse and to_json.
 */
#include "halmo_proto/siren.hpp"
#include "registry.hpp"

namespace {

namespace siren = halmo_proto::siren;
namespace json = halmo_proto::json;

// The camera's script output, read as the camera reads it and written as its event.
const halmo_wire::Registrar kSirenState{"siren::SirenState", [](std::string_view text) {
                                          return halmo_wire::round_trip(siren::SirenState::from_script(text),
                                                                        [](const auto& s) { return s.to_json(); });
                                        }};

const halmo_wire::Registrar kSound{"siren::Sound", [](std::string_view text) -> std::optional<std::string> {
                                     // Text that is not JSON is refused before from_json runs, so
                                     // from_json only ever receives a parsed value.
                                     auto j = json::parse(text);
                                     if (!j) return std::nullopt;
                                     return halmo_wire::round_trip(siren::Sound::from_json(*j), [](const auto& s) {
                                       // to_json_value yields a JSON value, and json::write turns
                                       // it into the text the handler returns.
                                       return json::write(s.to_json_value());
                                     });
                                   }};

const halmo_wire::Registrar kAlarm{"siren::Alarm", [](std::string_view text) -> std::optional<std::string> {
                                     auto j = json::parse(text);
                                     if (!j) return std::nullopt;
                                     return halmo_wire::round_trip(siren::Alarm::from_json(*j), [](const auto& a) {
                                       return json::write(a.to_json_value());
                                     });
                                   }};

const halmo_wire::Registrar kSirenOp{"siren::SirenOp", [](std::string_view text) {
                                       return halmo_wire::round_trip(siren::SirenOp::parse(text),
                                                                     [](const auto& o) { return o.to_json(); });
                                     }};

}  // namespace
