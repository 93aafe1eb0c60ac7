/*
 * Chooses a device's picture path by kind. ThSensor gets kSensorImage only as a child device,
 * Hb220 always gets kGatewayImage, and a camera's image comes from its board via
 * devhw::board_info. Every other kind gets no picture.
 */
#include "halmo_client/devimg.hpp"

#include "halmo_client/devhw.hpp"

namespace halmo_client::devimg {

using halmo_proto::kind::Kind;

std::optional<std::string> device_image(Kind kind, const std::optional<std::string>& board, bool child) {
  switch (kind) {
    case Kind::ThSensor:
      if (child) return std::string(kSensorImage);
      return std::nullopt;
    case Kind::Hb220:
      return std::string(kGatewayImage);
    case Kind::Camera:
      if (!board) return std::nullopt;
      if (const auto info = devhw::board_info(*board)) return info->image;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace halmo_client::devimg
