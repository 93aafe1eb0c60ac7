#include "halmo_proto/wifi.hpp"
#include "registry.hpp"

namespace {

namespace wifi = halmo_proto::wifi;
namespace json = halmo_proto::json;
namespace device_msg = halmo_proto::device_msg;

// Read strictly, written by the record's own writer.
template <typename Record>
halmo_wire::Handler record_handler() {
  return [](std::string_view text) -> std::optional<std::string> {
    const std::optional<json::Json> j = json::parse(text);
    if (!j) return std::nullopt;
    const auto record = Record::from_json(*j);
    if (!record) return std::nullopt;
    return json::write(record->to_json_value());
  };
}

const halmo_wire::Registrar kWifiNet{"wifi::WifiNet", record_handler<wifi::WifiNet>()};
const halmo_wire::Registrar kWifiSaved{"wifi::WifiSaved", record_handler<wifi::WifiSaved>()};
const halmo_wire::Registrar kWifiSec{"wifi::WifiSec", record_handler<wifi::WifiSec>()};

// State events: read leniently from the event text, written with sorted keys.
const halmo_wire::Registrar kWifiState{"wifi::WifiState", [](std::string_view text) {
                                         return halmo_wire::round_trip(wifi::WifiState::from_event(text),
                                                                       [](const auto& s) { return s.to_json(); });
                                       }};
const halmo_wire::Registrar kWifiScan{"wifi::WifiScan", [](std::string_view text) {
                                        return halmo_wire::round_trip(wifi::WifiScan::from_event(text),
                                                                      [](const auto& s) { return s.to_json(); });
                                      }};

// A device command as the camera reads it, sent back as the server builds it.
const halmo_wire::Registrar kWifiCmd{"wifi::WifiCmd", [](std::string_view text) -> std::optional<std::string> {
                                       const auto cmd = device_msg::from_json<device_msg::Cmd>(text);
                                       if (!cmd) return std::nullopt;
                                       const auto wifi_cmd = wifi::WifiCmd::from_cmd(*cmd);
                                       if (!wifi_cmd) return std::nullopt;
                                       return device_msg::to_json(wifi_cmd->to_cmd(cmd->id));
                                     }};

// The control program's status, written as the "wifi" event it becomes on a
// camera that is not wired, without a reference.
const halmo_wire::Registrar kWifiCtlGet{"wifi::WifiCtlGet", [](std::string_view text) {
                                          return halmo_wire::round_trip(wifi::WifiCtlGet::parse(text), [](const auto& g) {
                                            return g.to_state(std::nullopt, false).to_json();
                                          });
                                        },
                                        halmo_wire::Form::one_way};

// The supplicant's scan table, written as the networks kept, in order.
const halmo_wire::Registrar kScanResults{"wifi::scan_results", [](std::string_view text) -> std::optional<std::string> {
                                           json::Array nets;
                                           for (const auto& net : wifi::parse_scan_results(text))
                                             nets.push_back(net.to_json_value());
                                           return json::write(json::Json(std::move(nets)));
                                         },
                                         halmo_wire::Form::one_way};

}  // namespace
