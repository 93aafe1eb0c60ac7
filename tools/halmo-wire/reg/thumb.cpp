/*
 * Registers the thumbnail ask and head records. Each is read with its own parse and written back
 * through round_trip with its json method, which plays the part that to_json plays elsewhere.
 */
#include "halmo_proto/thumb.hpp"
#include "registry.hpp"

namespace {

namespace thumb = halmo_proto::thumb;

const halmo_wire::Registrar kAsk{"thumb::Ask", [](std::string_view text) {
                                   return halmo_wire::round_trip(thumb::Ask::parse(text),
                                                                 [](const thumb::Ask& a) { return a.json(); });
                                 }};

const halmo_wire::Registrar kHead{"thumb::Head", [](std::string_view text) {
                                    return halmo_wire::round_trip(thumb::Head::parse(text),
                                                                  [](const thumb::Head& h) { return h.json(); });
                                  }};

}  // namespace
