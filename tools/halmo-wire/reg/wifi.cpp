#include "halmo_proto/wifi.hpp"
#include "registry.hpp"

namespace {

namespace wifi = halmo_proto::wifi;
namespace json = halmo_proto::json;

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

}  // namespace
