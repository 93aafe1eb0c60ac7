// Registration of wire records with halmo-wire. Each module adds one file
// reg/<module>.cpp with a static registrar per record type:
//
//   static const halmo_wire::Registrar kValue{"value::Value", [](std::string_view text) {
//     return halmo_wire::round_trip(halmo_proto::value::parse(text), halmo_proto::value::to_json);
//   }};
//
// A handler returns the record written back, or nothing when the reader refuses the text.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace halmo_wire {

using Handler = std::function<std::optional<std::string>(std::string_view json_text)>;

std::map<std::string, Handler>& registry();

struct Registrar {
  Registrar(std::string type, Handler handler);
};

// Applies a writer to an optional record.
template <typename Record, typename Writer>
std::optional<std::string> round_trip(const std::optional<Record>& record, Writer&& writer) {
  if (!record) return std::nullopt;
  return std::string(writer(*record));
}

}  // namespace halmo_wire
