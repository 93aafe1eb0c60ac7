/*
 * Registers the seven native records, from FetchReq to LanError, each through the shared
 * halmo_wire::handler template. Each record must therefore meet what that template asks of it.
 */
#include "halmo_client/native.hpp"
#include "registry.hpp"

namespace {

using halmo_wire::handler;

namespace native = halmo_client::native;

const halmo_wire::Registrar kFetchReq{"native::FetchReq", handler<native::FetchReq>()};
const halmo_wire::Registrar kFetchReply{"native::FetchReply", handler<native::FetchReply>()};
const halmo_wire::Registrar kFetchError{"native::FetchError", handler<native::FetchError>()};
const halmo_wire::Registrar kFoundCamera{"native::FoundCamera", handler<native::FoundCamera>()};
const halmo_wire::Registrar kSetupInfo{"native::SetupInfo", handler<native::SetupInfo>()};
const halmo_wire::Registrar kSetupAck{"native::SetupAck", handler<native::SetupAck>()};
const halmo_wire::Registrar kLanError{"native::LanError", handler<native::LanError>()};

}  // namespace
