/*
 * Registers the websocket server and client messages with the generic handler. It also registers
 * two records whose text must be parsed as JSON first: the live device, written with json::write,
 * and the error code, written as a quoted word.
 */
#include "halmo_proto/ws.hpp"
#include "registry.hpp"

namespace {

using halmo_wire::handler;

namespace ws = halmo_proto::ws;
namespace json = halmo_proto::json;

const halmo_wire::Registrar kServerMsg{"ws::ServerMsg", handler<ws::ServerMsg>()};
const halmo_wire::Registrar kClientMsg{"ws::ClientMsg", handler<ws::ClientMsg>()};

const halmo_wire::Registrar kDeviceLive{"ws::DeviceLive", [](std::string_view text) -> std::optional<std::string> {
                                          const std::optional<json::Json> j = json::parse(text);
                                          if (!j) return std::nullopt;
                                          const auto device = ws::DeviceLive::from_json(*j);
                                          if (!device) return std::nullopt;
                                          return json::write(device.value().to_json());
                                        }};

const halmo_wire::Registrar kErrorCode{"ws::ErrorCode", [](std::string_view text) -> std::optional<std::string> {
                                         const std::optional<json::Json> j = json::parse(text);
                                         if (!j) return std::nullopt;
                                         // error_code_from_json reads the code from the parsed
                                         // value, and a value it refuses gives nothing.
                                         const auto code = ws::error_code_from_json(*j);
                                         if (!code) return std::nullopt;
                                         // ws::word gives the code's name, and json::quote writes
                                         // it back as a JSON string, the same form it was read
                                         // from.
                                         return json::quote(ws::word(code.value()));
                                       }};

}  // namespace
