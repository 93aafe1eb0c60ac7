// REST records of camera features and the server's conversions of them. A
// record that reads writes a text that reads back as the same record; a
// request the server turns into an operation describes that operation again;
// a cleaned capability text is clean.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "halmo_proto/api.hpp"

namespace api = halmo_proto::api;

namespace {

// Reads the text as Record and, when it reads, requires that the JSON it writes reads back as an
// equal record; it returns the read record, empty when the text does not read, so the caller can
// run more checks on exactly what was accepted.
template <typename Record>
std::optional<Record> round_trip(std::string_view text) {
  auto record = Record::parse(text);
  if (record) check(Record::parse(record->to_json()) == record);
  return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  round_trip<api::PersonSnap>(text);
  // Results of calls like this one are thrown away: they run on every accepted record, and only
  // the run going on without a trap matters; 7 is an arbitrary id.
  if (const auto shot = round_trip<api::LatestShot>(text)) (void)shot->frame_path(7);
  round_trip<api::PtzPreset>(text);
  if (const auto presets = round_trip<api::PtzPresets>(text)) (void)presets->check();
  if (const auto patrol = round_trip<api::PtzPatrol>(text)) (void)patrol->check();
  if (const auto req = round_trip<api::PtzReq>(text)) {
    // Only requests the server turns into an operation are checked: building a request from that
    // operation with PtzReq::of and converting it again must give the same operation.
    if (const auto op = api::op(*req)) check(api::op(api::PtzReq::of(*op)) == op);
  }
  round_trip<api::PtzStatus>(text);
  if (const auto req = round_trip<api::LensReq>(text)) (void)api::op(*req);
  // Whatever the view read, applying the "wifi_add" capability must leave can_add set.
  if (const auto view = round_trip<api::WifiView>(text)) check(view->with_caps("wifi_add").can_add);
  round_trip<api::WifiScanView>(text);
  if (const auto req = round_trip<api::WifiSetReq>(text)) (void)req->to_cmd();
  if (const auto req = round_trip<api::WifiEditReq>(text)) (void)req->to_cmd();
  if (const auto req = round_trip<api::WifiAddReq>(text)) (void)req->to_cmd();
  if (const auto req = round_trip<api::WifiForgetReq>(text)) (void)req->to_cmd();
  round_trip<api::WifiSetResult>(text);
  round_trip<api::AiView>(text);
  if (const auto patch = round_trip<api::AiPatch>(text)) {
    // A patch that converts to a set must give one with something in it, and any zone it carries
    // must pass its own validity check.
    if (const auto set = patch->to_set()) check(!set->is_empty() && (!set->zone || set->zone->is_valid()));
  }
  round_trip<api::CameraConfig>(text);
  if (const auto patch = round_trip<api::CameraConfigPatch>(text)) (void)patch->is_valid();
  round_trip<api::FirmwareCurrent>(text);
  round_trip<api::FirmwareAvailable>(text);
  round_trip<api::OtaJobView>(text);
  round_trip<api::FirmwareStatus>(text);
  round_trip<api::FirmwareUpdateReq>(text);
  round_trip<api::Rs485Line>(text);
  round_trip<api::Rs485DevView>(text);
  round_trip<api::Rs485View>(text);
  round_trip<api::Rs485DatReq>(text);
  round_trip<api::Rs485XoaReq>(text);
  round_trip<api::Rs485DuongReq>(text);

  // Cleaning must be idempotent and bounded: the result is at most 127 bytes, and cleaning it a
  // second time returns it unchanged.
  const std::string caps = api::clean_caps(text);
  check(caps.size() <= 127 && api::clean_caps(caps) == caps);
  return 0;
}
