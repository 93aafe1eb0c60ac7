#include "halmo_client/native.hpp"
#include "registry.hpp"

namespace {

namespace native = halmo_client::native;

template <typename Record>
halmo_wire::Handler text_form() {
  return [](std::string_view text) -> std::optional<std::string> {
    const auto record = Record::parse(text);
    if (!record) return std::nullopt;
    return record->to_json();
  };
}

const halmo_wire::Registrar kFetchReq{"native::FetchReq", text_form<native::FetchReq>()};
const halmo_wire::Registrar kFetchReply{"native::FetchReply", text_form<native::FetchReply>()};
const halmo_wire::Registrar kFetchError{"native::FetchError", text_form<native::FetchError>()};
const halmo_wire::Registrar kFoundCamera{"native::FoundCamera", text_form<native::FoundCamera>()};
const halmo_wire::Registrar kSetupInfo{"native::SetupInfo", text_form<native::SetupInfo>()};
const halmo_wire::Registrar kSetupAck{"native::SetupAck", text_form<native::SetupAck>()};
const halmo_wire::Registrar kLanError{"native::LanError", text_form<native::LanError>()};

}  // namespace
