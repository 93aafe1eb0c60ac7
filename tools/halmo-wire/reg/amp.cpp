/*
 * Registers the amp schedule, file, range, threshold and event records. Every record except
 * AmpEvent goes through via_json: the text is parsed once into a JSON value, a per-type reader
 * turns that value into the record, and the record's own JSON value is written back with the
 * shared writer. AmpEvent instead reads raw event text and writes itself with its own to_json.
 */
#include "halmo_proto/amp.hpp"
#include "registry.hpp"

namespace {

namespace amp = halmo_proto::amp;
namespace json = halmo_proto::json;

// Parses the text, reads it with `read` (an optional or a result) and writes
// the record's JSON value back.
template <typename Read>
std::optional<std::string> via_json(std::string_view text, Read&& read) {
  // Both failures, text that does not parse and a reader that refuses the value, end in an empty
  // optional, which the runner prints as "none".
  auto j = json::parse(text);
  if (!j) return std::nullopt;
  auto record = read(*j);
  if (!record) return std::nullopt;
  // Dereferencing with * keeps one body for readers of either kind, since each only needs a
  // boolean test and operator*.
  return json::write((*record).to_json_value());
}

const halmo_wire::Registrar kSlot{"amp::Slot", [](std::string_view text) {
                                    return via_json(text, [](const json::Json& j) { return amp::Slot::from_json(j); });
                                  }};

// AmpSched and AmpFiles are read with from_map rather than from_json, but both still receive the
// whole parsed value.
const halmo_wire::Registrar kAmpSched{"amp::AmpSched", [](std::string_view text) {
                                        return via_json(text,
                                                        [](const json::Json& j) { return amp::AmpSched::from_map(j); });
                                      }};

const halmo_wire::Registrar kAmpSchedSet{
    "amp::AmpSchedSet", [](std::string_view text) {
      return via_json(text, [](const json::Json& j) { return amp::AmpSchedSet::from_json(j); });
    }};

const halmo_wire::Registrar kAmpChange{"amp::AmpChange", [](std::string_view text) {
                                         return via_json(
                                             text, [](const json::Json& j) { return amp::AmpChange::from_json(j); });
                                       }};

const halmo_wire::Registrar kAmpDay{"amp::AmpDay", [](std::string_view text) {
                                      return via_json(text,
                                                      [](const json::Json& j) { return amp::AmpDay::from_json(j); });
                                    }};

const halmo_wire::Registrar kAmpFiles{"amp::AmpFiles", [](std::string_view text) {
                                        return via_json(text,
                                                        [](const json::Json& j) { return amp::AmpFiles::from_map(j); });
                                      }};

const halmo_wire::Registrar kAmpFileRm{"amp::AmpFileRm", [](std::string_view text) {
                                         return via_json(
                                             text, [](const json::Json& j) { return amp::AmpFileRm::from_json(j); });
                                       }};

const halmo_wire::Registrar kRange{"amp::Range", [](std::string_view text) {
                                     return via_json(text, [](const json::Json& j) { return amp::Range::from_json(j); });
                                   }};

const halmo_wire::Registrar kAmpThr{"amp::AmpThr", [](std::string_view text) {
                                      return via_json(text,
                                                      [](const json::Json& j) { return amp::AmpThr::from_json(j); });
                                    }};

// Any of the three device events, written back as its event.
const halmo_wire::Registrar kAmpEvent{"amp::AmpEvent", [](std::string_view text) {
                                        // AmpEvent bypasses via_json: from_event takes the raw
                                        // text, and its result goes to round_trip with the event's
                                        // own to_json as the writer.
                                        return halmo_wire::round_trip(amp::AmpEvent::from_event(text),
                                                                      [](const auto& e) { return e.to_json(); });
                                      }};

}  // namespace
