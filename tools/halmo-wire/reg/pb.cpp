/*
 * Registers the two pb records, command and message. Each is read with its own static parse and
 * written back with its own json member through round_trip.
 */
#include "halmo_proto/pb.hpp"
#include "registry.hpp"

namespace {

namespace pb = halmo_proto::pb;

const halmo_wire::Registrar kPbCmd{"pb::PbCmd", [](std::string_view text) {
                                     return halmo_wire::round_trip(pb::PbCmd::parse(text),
                                                                   [](const pb::PbCmd& c) { return c.json(); });
                                   }};

const halmo_wire::Registrar kPbMsg{"pb::PbMsg", [](std::string_view text) {
                                     return halmo_wire::round_trip(pb::PbMsg::parse(text),
                                                                   [](const pb::PbMsg& m) { return m.json(); });
                                   }};

}  // namespace
