/*
 * Registers the PTZ state record: its text is read as an event with from_event and, when read,
 * written back with to_json.
 */
#include "halmo_proto/ptz.hpp"
#include "registry.hpp"

namespace {

namespace ptz = halmo_proto::ptz;

const halmo_wire::Registrar kPtzState{"ptz::PtzState", [](std::string_view text) {
                                        return halmo_wire::round_trip(ptz::from_event(text), [](const auto& s) {
                                          return ptz::to_json(s);
                                        });
                                      }};

}  // namespace
