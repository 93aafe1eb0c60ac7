/*
 * Registers the RS-485 configuration, its event and its state. The configuration and state readers
 * return a Result, which ok_value narrows to an optional so round_trip can use it. The event is
 * read by read_event and written together with the dropped slots that read_event reported.
 */
#include "halmo_proto/rs485.hpp"
#include "registry.hpp"

namespace {

namespace rs485 = halmo_proto::rs485;

// Discards the error text of a failed read: an error result becomes nothing, and a good one
// becomes its record.
template <typename Record>
std::optional<Record> ok_value(const halmo_proto::Result<Record, std::string>& read) {
  if (!read) return std::nullopt;
  return read.value();
}

// The configuration as stored on the camera.
const halmo_wire::Registrar kRs485Cfg{"rs485::Rs485Cfg", [](std::string_view text) {
                                        return halmo_wire::round_trip(ok_value(rs485::Rs485Cfg::from_json(text)),
                                                                      [](const auto& c) { return c.to_json(); });
                                      }};

// The configuration event, with the slots whose entries were dropped.
const halmo_wire::Registrar kRs485CfgEvent{
    "rs485::Rs485CfgEvent", [](std::string_view text) {
      return halmo_wire::round_trip(rs485::Rs485Cfg::read_event(text), [](const auto& r) {
        return r.cfg.to_event_json_skipped(r.skipped_slots);
      });
    }};

const halmo_wire::Registrar kRs485State{"rs485::Rs485State", [](std::string_view text) {
                                          return halmo_wire::round_trip(ok_value(rs485::Rs485State::from_json(text)),
                                                                        [](const auto& s) { return s.to_json(); });
                                        }};

}  // namespace
