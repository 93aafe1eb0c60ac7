/*
 * Registers PersonMsg, which is parsed once and written back by the writer that matches the
 * variant it holds.
 */
#include <variant>

#include "halmo_proto/person_snap.hpp"
#include "registry.hpp"

namespace {

namespace ps = halmo_proto::person_snap;

// Each variant with the writer of its own tag.
std::string written(const ps::PersonMsg& msg) {
  // Header and Part use to_json, and the two preview kinds use to_preview_json. A message that is
  // none of the first three falls through to std::get of PreviewPart.
  if (const auto* m = std::get_if<ps::PersonMsg::Header>(&msg.v)) return m->header.to_json();
  if (const auto* m = std::get_if<ps::PersonMsg::Part>(&msg.v)) return m->part.to_json();
  if (const auto* m = std::get_if<ps::PersonMsg::PreviewHeader>(&msg.v)) return m->header.to_preview_json();
  return std::get<ps::PersonMsg::PreviewPart>(msg.v).part.to_preview_json();
}

const halmo_wire::Registrar kPersonMsg{"person_snap::PersonMsg", [](std::string_view text) {
                                         return halmo_wire::round_trip(ps::PersonMsg::parse(text), written);
                                       }};

}  // namespace
