/*
 * Registers the four automation rule records, each through the shared halmo_wire::handler
 * template. The alias rules names auto_, since auto is a C++ keyword.
 */
#include "halmo_proto/auto.hpp"
#include "registry.hpp"

namespace {

using halmo_wire::handler;

namespace rules = halmo_proto::auto_;

const halmo_wire::Registrar kAutoRuleReq{"auto::AutoRuleReq", handler<rules::AutoRuleReq>()};
const halmo_wire::Registrar kAutoRule{"auto::AutoRule", handler<rules::AutoRule>()};
const halmo_wire::Registrar kLastRun{"auto::LastRun", handler<rules::LastRun>()};
const halmo_wire::Registrar kRuleLog{"auto::RuleLog", handler<rules::RuleLog>()};

}  // namespace
