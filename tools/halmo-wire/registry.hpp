// Registration of wire records with halmo-wire. Each module adds one file
// reg/<module>.cpp with a static registrar per record type:
//
//   static const halmo_wire::Registrar kValue{"value::Value", [](std::string_view text) {
//     return halmo_wire::round_trip(halmo_proto::value::parse(text), halmo_proto::value::to_json);
//   }};
//
// A handler returns the record written back, or nothing when the reader refuses
// the text; a record with `parse` and `to_json` registers as
//
//   static const halmo_wire::Registrar kQuiet{"push::Quiet", halmo_wire::handler<push::Quiet>()};
//
// A reader of another program's output whose record is written in a form of
// our own (a tool's status table written as the event it becomes) registers
// with `Form::one_way`: what it writes is not text its reader takes.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace halmo_wire {

using Handler = std::function<std::optional<std::string>(std::string_view json_text)>;

enum class Form {
  round_trip,  // what the writer writes, the reader reads back to the same record
  one_way,     // read in one form, written in another
};

struct Entry {
  Handler handler;
  Form form = Form::round_trip;
};

std::map<std::string, Entry>& registry();

struct Registrar {
  Registrar(std::string type, Handler handler, Form form = Form::round_trip);
};

// Applies a writer to a record read, if it was: an optional or a result.
template <typename Read, typename Writer>
std::optional<std::string> round_trip(const Read& record, Writer&& writer) {
  if (!record) return std::nullopt;
  return std::string(writer(*record));
}

// The handler of a record with the usual text forms: read with
// `Record::parse`, written back with its `to_json`.
template <typename Record>
Handler handler() {
  return [](std::string_view text) {
    return round_trip(Record::parse(text), [](const Record& r) { return r.to_json(); });
  };
}

}  // namespace halmo_wire
