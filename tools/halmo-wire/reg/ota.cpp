#include "halmo_proto/ota.hpp"
#include "registry.hpp"

namespace {

namespace ota = halmo_proto::ota;
namespace device_msg = halmo_proto::device_msg;

// Any camera event, read by its kind and written back by that kind's writer.
const halmo_wire::Registrar kDeviceEvent{"ota::DeviceEvent", [](std::string_view text) -> std::optional<std::string> {
                                           const auto event = ota::DeviceEvent::from_json(text);
                                           if (!event) return std::nullopt;
                                           return event->to_json();
                                         }};

// The update command as the camera reads it, sent back as the server builds it.
const halmo_wire::Registrar kOtaParams{"ota::OtaParams", [](std::string_view text) -> std::optional<std::string> {
                                         const auto cmd = device_msg::from_json<device_msg::Cmd>(text);
                                         if (!cmd) return std::nullopt;
                                         const auto params = ota::OtaParams::from_cmd(*cmd);
                                         if (!params) return std::nullopt;
                                         return device_msg::to_json(params->to_cmd(cmd->id));
                                       }};

}  // namespace
