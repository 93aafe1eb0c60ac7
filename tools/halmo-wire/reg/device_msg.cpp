/*
 * Registers the telemetry, command and acknowledgement messages through a local handler. It reads
 * each message with device_msg::from_json and writes it back with device_msg::to_json.
 */
#include "halmo_proto/device_msg.hpp"
#include "registry.hpp"

namespace {

namespace device_msg = halmo_proto::device_msg;

template <typename Record>
halmo_wire::Handler handler() {
  return [](std::string_view text) -> std::optional<std::string> {
    auto record = device_msg::from_json<Record>(text);
    // A refused message yields an empty optional, which the runner prints as "none"; round_trip is
    // not used here.
    if (!record) return std::nullopt;
    return device_msg::to_json(record.value());
  };
}

const halmo_wire::Registrar kTelemetry{"device_msg::Telemetry", handler<device_msg::Telemetry>()};
const halmo_wire::Registrar kCmd{"device_msg::Cmd", handler<device_msg::Cmd>()};
const halmo_wire::Registrar kCmdAck{"device_msg::CmdAck", handler<device_msg::CmdAck>()};

}  // namespace
