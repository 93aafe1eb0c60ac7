/*
 * Registers the two cfg records. CfgState is read from event text and written with its own
 * to_json. CfgSet is read out of a device command and rebuilt as one.
 */
#include "halmo_proto/cfg.hpp"
#include "registry.hpp"

namespace {

namespace cfg = halmo_proto::cfg;
namespace device_msg = halmo_proto::device_msg;

const halmo_wire::Registrar kCfgState{"cfg::CfgState", [](std::string_view text) {
                                        return halmo_wire::round_trip(cfg::CfgState::from_event(text),
                                                                      [](const auto& s) { return s.to_json(); });
                                      }};

// A device command as the camera reads it, sent back as the server would build it.
const halmo_wire::Registrar kCfgSet{"cfg::CfgSet", [](std::string_view text) -> std::optional<std::string> {
                                      const auto cmd = device_msg::from_json<device_msg::Cmd>(text);
                                      if (!cmd) return std::nullopt;
                                      // The writer captures cmd by reference to reuse its id, so
                                      // the rebuilt command carries the same id as the input. cmd
                                      // is still alive, because round_trip runs before this
                                      // handler returns.
                                      return halmo_wire::round_trip(cfg::CfgSet::from_cmd(*cmd), [&](const auto& set) {
                                        return device_msg::to_json(set.to_cmd(cmd->id));
                                      });
                                    }};

}  // namespace
