#include "halmo_proto/api.hpp"
#include "registry.hpp"

namespace {

namespace api = halmo_proto::api;

template <typename Record>
halmo_wire::Handler handler() {
  return [](std::string_view text) {
    return halmo_wire::round_trip(Record::parse(text), [](const Record& r) { return r.to_json(); });
  };
}

// The replies that are plain arrays of one record.
template <typename Record>
halmo_wire::Handler list_handler() {
  return [](std::string_view text) {
    return halmo_wire::round_trip(api::parse_list<Record>(text),
                                  [](const std::vector<Record>& items) { return api::list_to_json(items); });
  };
}

const halmo_wire::Registrar kRoom{"api::Room", handler<api::Room>()};
const halmo_wire::Registrar kPlace{"api::Place", handler<api::Place>()};
const halmo_wire::Registrar kPlaces{"api::[Place]", list_handler<api::Place>()};
const halmo_wire::Registrar kThreshold{"api::Threshold", handler<api::Threshold>()};
const halmo_wire::Registrar kParentLink{"api::ParentLink", handler<api::ParentLink>()};
const halmo_wire::Registrar kDevice{"api::Device", handler<api::Device>()};
const halmo_wire::Registrar kDevices{"api::[Device]", list_handler<api::Device>()};
const halmo_wire::Registrar kHistoryPoint{"api::HistoryPoint", handler<api::HistoryPoint>()};
const halmo_wire::Registrar kHistory{"api::[HistoryPoint]", list_handler<api::HistoryPoint>()};
const halmo_wire::Registrar kHourPoint{"api::HourPoint", handler<api::HourPoint>()};
const halmo_wire::Registrar kHours{"api::[HourPoint]", list_handler<api::HourPoint>()};
const halmo_wire::Registrar kLoginReq{"api::LoginReq", handler<api::LoginReq>()};
const halmo_wire::Registrar kTokenPair{"api::TokenPair", handler<api::TokenPair>()};
const halmo_wire::Registrar kRefreshReq{"api::RefreshReq", handler<api::RefreshReq>()};
const halmo_wire::Registrar kChangePasswordReq{"api::ChangePasswordReq", handler<api::ChangePasswordReq>()};
const halmo_wire::Registrar kMe{"api::Me", handler<api::Me>()};
const halmo_wire::Registrar kClaimReq{"api::ClaimReq", handler<api::ClaimReq>()};
const halmo_wire::Registrar kDevicePatch{"api::DevicePatch", handler<api::DevicePatch>()};
const halmo_wire::Registrar kRoomReq{"api::RoomReq", handler<api::RoomReq>()};
const halmo_wire::Registrar kPlaceReq{"api::PlaceReq", handler<api::PlaceReq>()};
const halmo_wire::Registrar kApiError{"api::ApiError", handler<api::ApiError>()};

}  // namespace
