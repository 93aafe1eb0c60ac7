/*
 * Registers the dashboard, page and card records, each through the shared halmo_wire::handler
 * template.
 */
#include "halmo_proto/dash.hpp"
#include "registry.hpp"

namespace {

using halmo_wire::handler;

namespace dash = halmo_proto::dash;

const halmo_wire::Registrar kDashboard{"dash::Dashboard", handler<dash::Dashboard>()};
const halmo_wire::Registrar kPage{"dash::Page", handler<dash::Page>()};
const halmo_wire::Registrar kCard{"dash::Card", handler<dash::Card>()};

}  // namespace
