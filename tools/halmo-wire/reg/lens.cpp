/*
 * Registers LensState, read from event text, and LensOp, read out of a device command and rebuilt
 * as one.
 */
#include "halmo_proto/lens.hpp"
#include "registry.hpp"

namespace {

namespace device_msg = halmo_proto::device_msg;
namespace lens = halmo_proto::lens;

const halmo_wire::Registrar kLensState{"lens::LensState", [](std::string_view text) {
                                         return halmo_wire::round_trip(lens::LensState::from_event(text),
                                                                       [](const auto& s) { return s.to_json(); });
                                       }};

// A device command as the camera reads it, sent back as the server would build it.
const halmo_wire::Registrar kLensOp{"lens::LensOp", [](std::string_view text) -> std::optional<std::string> {
                                      const auto cmd = device_msg::from_json<device_msg::Cmd>(text);
                                      if (!cmd) return std::nullopt;
                                      // Text that is not a device command stops at the check
                                      // above. The operation read by LensOp::from_cmd goes to
                                      // round_trip, and the rebuilt command reuses the input's id
                                      // through the by-reference capture.
                                      return halmo_wire::round_trip(lens::LensOp::from_cmd(*cmd), [&](const auto& op) {
                                        return device_msg::to_json(op.to_cmd(cmd->id));
                                      });
                                    }};

}  // namespace
