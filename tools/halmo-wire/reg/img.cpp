/*
 * Registers the image records in four ways. ImgState is read from event text. ImgPatch and ImgView
 * go through the shared halmo_wire::handler. Flip uses free reader and writer functions. ImgSet is
 * read out of a device command and rebuilt as a command carrying the input's id.
 */
#include "halmo_proto/img.hpp"
#include "registry.hpp"

namespace {

using halmo_wire::handler;

namespace device_msg = halmo_proto::device_msg;
namespace img = halmo_proto::img;

const halmo_wire::Registrar kImgState{"img::ImgState", [](std::string_view text) {
                                        return halmo_wire::round_trip(img::ImgState::from_event(text),
                                                                      [](const auto& s) { return s.to_json(); });
                                      }};
const halmo_wire::Registrar kImgPatch{"img::ImgPatch", handler<img::ImgPatch>()};
const halmo_wire::Registrar kImgView{"img::ImgView", handler<img::ImgView>()};
const halmo_wire::Registrar kFlip{"img::Flip", [](std::string_view text) {
                                    // Flip has no member reader or writer here: flip_from_json and
                                    // flip_to_json are free functions handed to round_trip as the
                                    // read result and the writer.
                                    return halmo_wire::round_trip(img::flip_from_json(text), img::flip_to_json);
                                  }};

// A device command as the camera reads it, sent back as the server would build it.
const halmo_wire::Registrar kImgSet{"img::ImgSet", [](std::string_view text) -> std::optional<std::string> {
                                      const auto cmd = device_msg::from_json<device_msg::Cmd>(text);
                                      if (!cmd) return std::nullopt;
                                      return halmo_wire::round_trip(img::ImgSet::from_cmd(*cmd), [&](const auto& set) {
                                        return device_msg::to_json(set.to_cmd(cmd->id));
                                      });
                                    }};

}  // namespace
