/*
 * Registers the relay's viewer message and viewer authentication records. Each is read with its
 * own parse and written back with to_json through round_trip, which gives nothing when parse
 * refuses the text.
 */
#include "halmo_proto/relay.hpp"
#include "registry.hpp"

namespace {

namespace relay = halmo_proto::relay;

const halmo_wire::Registrar kViewerMsg{"relay::ViewerMsg", [](std::string_view text) {
                                         return halmo_wire::round_trip(relay::ViewerMsg::parse(text),
                                                                       [](const auto& m) { return m.to_json(); });
                                       }};

const halmo_wire::Registrar kViewerAuth{"relay::ViewerAuth", [](std::string_view text) {
                                          return halmo_wire::round_trip(relay::ViewerAuth::parse(text),
                                                                        [](const auto& a) { return a.to_json(); });
                                        }};

}  // namespace
