// The picture of a device: cameras by their board (the catalog first, then
// the built-in models), the gateway, and a sensor on a camera's RS-485 line.
#pragma once

#include <optional>
#include <string>

#include "halmo_proto/kind.hpp"

namespace halmo_client::devimg {

inline constexpr std::string_view kSensorImage = "devices/sensor-th60-lk-v1.webp";
inline constexpr std::string_view kGatewayImage = "devices/gateway-hb220-v1.webp";

// The picture's path in the page's files, or none. `child` tells a sensor
// on a camera's RS-485 line; a camera without a board (or a blank one), a
// board nobody knows and every other kind have none.
std::optional<std::string> device_image(halmo_proto::kind::Kind kind, const std::optional<std::string>& board,
                                        bool child);

}  // namespace halmo_client::devimg
