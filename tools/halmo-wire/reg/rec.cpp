/*
 * Registers the recording list and the recording AI record. Each handler first parses the text
 * into a JSON value and then builds the record from that value. The list writes its own text,
 * while the AI record gives a JSON value that json::write turns into text.
 */
#include "halmo_proto/rec.hpp"
#include "registry.hpp"

namespace {

namespace rec = halmo_proto::rec;
namespace json = halmo_proto::json;

// The event as the server reads it and the camera writes it.
const halmo_wire::Registrar kRecList{"rec::RecList", [](std::string_view text) -> std::optional<std::string> {
                                       const std::optional<json::Json> j = json::parse(text);
                                       if (!j) return std::nullopt;
                                       // from_map builds the list from the parsed value, and a
                                       // list it refuses gives nothing, just as unparseable JSON
                                       // does.
                                       const auto list = rec::RecList::from_map(*j);
                                       if (!list) return std::nullopt;
                                       return list.value().to_json();
                                     }};

const halmo_wire::Registrar kRecAi{"rec::RecAi", [](std::string_view text) -> std::optional<std::string> {
                                     const std::optional<json::Json> j = json::parse(text);
                                     if (!j) return std::nullopt;
                                     const std::optional<rec::RecAi> ai = rec::RecAi::from_json(*j);
                                     if (!ai) return std::nullopt;
                                     // This to_json gives a value rather than text, so json::write
                                     // renders it.
                                     return json::write(ai->to_json());
                                   }};

}  // namespace
