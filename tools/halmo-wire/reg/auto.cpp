#include "halmo_proto/auto.hpp"
#include "registry.hpp"

namespace {

namespace rules = halmo_proto::auto_;

template <typename Record>
halmo_wire::Handler handler() {
  return [](std::string_view text) {
    return halmo_wire::round_trip(Record::parse(text), [](const Record& r) { return r.to_json(); });
  };
}

const halmo_wire::Registrar kAutoRuleReq{"auto::AutoRuleReq", handler<rules::AutoRuleReq>()};
const halmo_wire::Registrar kAutoRule{"auto::AutoRule", handler<rules::AutoRule>()};
const halmo_wire::Registrar kLastRun{"auto::LastRun", handler<rules::LastRun>()};
const halmo_wire::Registrar kRuleLog{"auto::RuleLog", handler<rules::RuleLog>()};

}  // namespace
