/*
 * Registers the privacy request and status records through the shared halmo_wire::handler
 * template.
 */
#include "halmo_proto/privacy.hpp"
#include "registry.hpp"

namespace {

using halmo_wire::handler;

namespace privacy = halmo_proto::privacy;

const halmo_wire::Registrar kPrivacyReq{"privacy::PrivacyReq", handler<privacy::PrivacyReq>()};
const halmo_wire::Registrar kPrivacyStatus{"privacy::PrivacyStatus", handler<privacy::PrivacyStatus>()};

}  // namespace
