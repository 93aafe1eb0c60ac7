/*
 * Registers the lamp records. LampState is read from event text, LampReq and LampStatus go through
 * the shared halmo_wire::handler, and LampOp is read from a device command.
 */
#include "halmo_proto/lamp.hpp"
#include "registry.hpp"

namespace {

using halmo_wire::handler;

namespace device_msg = halmo_proto::device_msg;
namespace lamp = halmo_proto::lamp;

const halmo_wire::Registrar kLampState{"lamp::LampState", [](std::string_view text) {
                                         return halmo_wire::round_trip(lamp::LampState::from_event(text),
                                                                       [](const auto& s) { return s.to_json(); });
                                       }};
const halmo_wire::Registrar kLampReq{"lamp::LampReq", handler<lamp::LampReq>()};
const halmo_wire::Registrar kLampStatus{"lamp::LampStatus", handler<lamp::LampStatus>()};

// A device command as the camera reads it, sent back as the server would build it.
const halmo_wire::Registrar kLampOp{"lamp::LampOp", [](std::string_view text) -> std::optional<std::string> {
                                      const auto cmd = device_msg::from_json<device_msg::Cmd>(text);
                                      if (!cmd) return std::nullopt;
                                      // The command is parsed first, then from_cmd reads the
                                      // operation. The writer rebuilds the command with the
                                      // original cmd->id, so an input with id 7 comes back as a
                                      // command with id 7.
                                      return halmo_wire::round_trip(lamp::LampOp::from_cmd(*cmd), [&](const auto& op) {
                                        return device_msg::to_json(op.to_cmd(cmd->id));
                                      });
                                    }};

}  // namespace
