/*
 * Registers the generic value record, read by value::parse and written with value::to_json; text
 * the parser refuses gives nothing.
 */
#include "halmo_proto/value.hpp"
#include "registry.hpp"

namespace {

namespace value = halmo_proto::value;

const halmo_wire::Registrar kValue{"value::Value", [](std::string_view text) -> std::optional<std::string> {
                                     const auto v = value::parse(text);
                                     if (!v) return std::nullopt;
                                     return value::to_json(*v);
                                   }};

}  // namespace
