/*
 * Registers appupdate::Status through the shared halmo_wire::handler template.
 */
#include "halmo_client/appupdate.hpp"
#include "registry.hpp"

namespace {

using halmo_wire::handler;

namespace appupdate = halmo_client::appupdate;

const halmo_wire::Registrar kStatus{"appupdate::Status", handler<appupdate::Status>()};

}  // namespace
