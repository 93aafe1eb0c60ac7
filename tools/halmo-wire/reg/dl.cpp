/*
 * Registers the two dl message kinds, each parsed with its own parse and written back by visiting
 * the alternative it holds.
 */
#include <variant>

#include "halmo_proto/dl.hpp"
#include "registry.hpp"

namespace {

namespace dl = halmo_proto::dl;

// Either kind of a message written back with its own writer.
template <typename Msg>
std::string written(const Msg& msg) {
  // std::visit needs every alternative of msg.v to offer json(). One template serves both CamMsg
  // and AppMsg because both keep their variant in v.
  return std::visit([](const auto& m) { return m.json(); }, msg.v);
}

const halmo_wire::Registrar kCamMsg{"dl::CamMsg", [](std::string_view text) {
                                      return halmo_wire::round_trip(dl::CamMsg::parse(text), written<dl::CamMsg>);
                                    }};

const halmo_wire::Registrar kAppMsg{"dl::AppMsg", [](std::string_view text) {
                                      return halmo_wire::round_trip(dl::AppMsg::parse(text), written<dl::AppMsg>);
                                    }};

}  // namespace
