/*
 * Registers the detect records. DetState is cut out of an event envelope by the feature helper and
 * then read from that object. The model, operation, add and upload records go through the local
 * helper through: it parses the text as JSON, reads it with the given function and writes the
 * record's JSON value back compactly.
 */
#include "halmo_proto/detect.hpp"
#include "halmo_proto/feature.hpp"
#include "registry.hpp"

namespace {

namespace detect = halmo_proto::detect;
namespace json = halmo_proto::json;

// Reads a JSON text with `read` and writes the record back compactly.
template <typename Read>
std::optional<std::string> through(std::string_view text, Read&& read) {
  const auto j = json::parse(text);
  if (!j) return std::nullopt;
  return halmo_wire::round_trip(read(*j), [](const auto& record) { return json::write(record.to_json_value()); });
}

// The event as the server's envelope hands it over: tagged "det", then read
// with the fallback to the reference alone.
const halmo_wire::Registrar kDetState{"detect::DetState", [](std::string_view text) -> std::optional<std::string> {
                                        const auto obj = halmo_proto::feature::event_object(text, detect::kTag);
                                        if (!obj) return std::nullopt;
                                        // from_map returns a record here, not an optional, so once
                                        // event_object finds the tagged object this handler always
                                        // produces a string. Only event_object finding nothing
                                        // yields "none".
                                        return detect::DetState::from_map(*obj).to_json();
                                      }};

const halmo_wire::Registrar kDetModel{"detect::DetModel", [](std::string_view text) {
                                        return through(text, detect::DetModel::from_json);
                                      }};
const halmo_wire::Registrar kDetOp{"detect::DetOp",
                                   [](std::string_view text) { return through(text, detect::DetOp::from_json); }};
const halmo_wire::Registrar kDetAdd{"detect::DetAdd",
                                    [](std::string_view text) { return through(text, detect::DetAdd::from_json); }};
const halmo_wire::Registrar kDetUpload{"detect::DetUpload", [](std::string_view text) {
                                         return through(text, detect::DetUpload::from_json);
                                       }};

}  // namespace
