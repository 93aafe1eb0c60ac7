/*
 * Registers the api request and reply records, among them the camera, Wi-Fi, firmware and RS-485
 * ones. Two local templates build the handlers. handler reads one record with Record::parse and
 * writes it with to_json. list_handler reads a whole array with parse_list and writes it back with
 * list_to_json. Bracketed names such as "api::[Place]" mark the array replies and sit beside the
 * single-record name of the same type.
 */
#include "halmo_proto/api.hpp"
#include "registry.hpp"

namespace {

namespace api = halmo_proto::api;

// There is no using-declaration for halmo_wire::handler in this file, so every handler<...>()
// below means this local template. It needs Record to have a static parse taking the text and a
// const to_json member.
template <typename Record>
halmo_wire::Handler handler() {
  return [](std::string_view text) {
    return halmo_wire::round_trip(Record::parse(text), [](const Record& r) { return r.to_json(); });
  };
}

// The replies that are plain arrays of one record.
template <typename Record>
halmo_wire::Handler list_handler() {
  // parse_list's result for the whole text is handed to round_trip as one value, and list_to_json
  // writes the entire vector back as one array.
  return [](std::string_view text) {
    return halmo_wire::round_trip(api::parse_list<Record>(text),
                                  [](const std::vector<Record>& items) { return api::list_to_json(items); });
  };
}

// The Registrar objects are const globals in an anonymous namespace, so they are built during
// static initialization. Their names, such as kPlace, can repeat in other files without a clash.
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
// Camera features.
const halmo_wire::Registrar kPersonSnap{"api::PersonSnap", handler<api::PersonSnap>()};
// PersonSnap is registered twice from the same record type, once as a single record and once as a
// bracketed array.
const halmo_wire::Registrar kPersonSnaps{"api::[PersonSnap]", list_handler<api::PersonSnap>()};
const halmo_wire::Registrar kLatestShot{"api::LatestShot", handler<api::LatestShot>()};
const halmo_wire::Registrar kPtzPreset{"api::PtzPreset", handler<api::PtzPreset>()};
// PtzPresets is a plain record name without brackets, so it goes through parse and not parse_list.
const halmo_wire::Registrar kPtzPresets{"api::PtzPresets", handler<api::PtzPresets>()};
const halmo_wire::Registrar kPtzPatrol{"api::PtzPatrol", handler<api::PtzPatrol>()};
const halmo_wire::Registrar kPtzReq{"api::PtzReq", handler<api::PtzReq>()};
const halmo_wire::Registrar kPtzStatus{"api::PtzStatus", handler<api::PtzStatus>()};
const halmo_wire::Registrar kLensReq{"api::LensReq", handler<api::LensReq>()};
const halmo_wire::Registrar kLensStatus{"api::LensStatus", handler<api::LensStatus>()};
const halmo_wire::Registrar kWifiView{"api::WifiView", handler<api::WifiView>()};
const halmo_wire::Registrar kWifiScanView{"api::WifiScanView", handler<api::WifiScanView>()};
const halmo_wire::Registrar kWifiSetReq{"api::WifiSetReq", handler<api::WifiSetReq>()};
const halmo_wire::Registrar kWifiEditReq{"api::WifiEditReq", handler<api::WifiEditReq>()};
const halmo_wire::Registrar kWifiAddReq{"api::WifiAddReq", handler<api::WifiAddReq>()};
const halmo_wire::Registrar kWifiForgetReq{"api::WifiForgetReq", handler<api::WifiForgetReq>()};
const halmo_wire::Registrar kWifiSetResult{"api::WifiSetResult", handler<api::WifiSetResult>()};
const halmo_wire::Registrar kAiView{"api::AiView", handler<api::AiView>()};
const halmo_wire::Registrar kAiPatch{"api::AiPatch", handler<api::AiPatch>()};
const halmo_wire::Registrar kCameraConfig{"api::CameraConfig", handler<api::CameraConfig>()};
const halmo_wire::Registrar kCameraConfigPatch{"api::CameraConfigPatch", handler<api::CameraConfigPatch>()};
const halmo_wire::Registrar kFirmwareCurrent{"api::FirmwareCurrent", handler<api::FirmwareCurrent>()};
const halmo_wire::Registrar kFirmwareAvailable{"api::FirmwareAvailable", handler<api::FirmwareAvailable>()};
const halmo_wire::Registrar kOtaJobView{"api::OtaJobView", handler<api::OtaJobView>()};
const halmo_wire::Registrar kFirmwareStatus{"api::FirmwareStatus", handler<api::FirmwareStatus>()};
const halmo_wire::Registrar kFirmwareUpdateReq{"api::FirmwareUpdateReq", handler<api::FirmwareUpdateReq>()};
// The RS-485 records follow the single-record pattern; none of them has a bracketed list form in
// this file.
const halmo_wire::Registrar kRs485Line{"api::Rs485Line", handler<api::Rs485Line>()};
const halmo_wire::Registrar kRs485DevView{"api::Rs485DevView", handler<api::Rs485DevView>()};
const halmo_wire::Registrar kRs485View{"api::Rs485View", handler<api::Rs485View>()};
const halmo_wire::Registrar kRs485DatReq{"api::Rs485DatReq", handler<api::Rs485DatReq>()};
const halmo_wire::Registrar kRs485XoaReq{"api::Rs485XoaReq", handler<api::Rs485XoaReq>()};
const halmo_wire::Registrar kRs485DuongReq{"api::Rs485DuongReq", handler<api::Rs485DuongReq>()};

}  // namespace
