// REST records from the server: every reader on the same bytes, whole and as
// the element of a list. A record that reads must write a text that reads
// back as the same record. The bytes as a history point key must also give a
// path that the server-address rules accept, holding nothing but the
// pattern, decimal ids and percent-encoded bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "halmo_client/addr.hpp"
#include "halmo_proto/api.hpp"

namespace api = halmo_proto::api;

namespace {

template <typename Record>
void round_trip(std::string_view text) {
  if (const auto record = Record::parse(text)) check(Record::parse(record->to_json()) == record);
  if (const auto list = api::parse_list<Record>(text)) check(api::parse_list<Record>(api::list_to_json(*list)) == list);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // lower case is not what the helper writes
}

bool is_unreserved(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

void check_path(std::string_view key) {
  const std::string path = api::path(api::kDeviceHourHistory, -7, key, 24);
  constexpr std::string_view kHead = "/v1/devices/-7/history?point=";
  constexpr std::string_view kTail = "&hours=24&bucket=hour";
  check(path.starts_with(kHead) && path.ends_with(kTail));
  const std::string_view encoded =
      std::string_view(path).substr(kHead.size(), path.size() - kHead.size() - kTail.size());
  // Decoding gives the key back, and only unreserved bytes stand for themselves.
  std::string decoded;
  for (std::size_t i = 0; i < encoded.size();) {
    if (encoded[i] == '%') {
      check(i + 2 < encoded.size());
      const int high = hex_digit(encoded[i + 1]);
      const int low = hex_digit(encoded[i + 2]);
      check(high >= 0 && low >= 0);
      const char byte = static_cast<char>(high * 16 + low);
      check(!is_unreserved(byte));
      decoded += byte;
      i += 3;
    } else {
      check(is_unreserved(encoded[i]));
      decoded += encoded[i++];
    }
  }
  check(decoded == key);
  if (path.size() <= 2048) check(halmo_client::addr::api_url("https://halmo.vn", path, false).ok());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  round_trip<api::Room>(text);
  round_trip<api::Place>(text);
  round_trip<api::Threshold>(text);
  round_trip<api::ParentLink>(text);
  round_trip<api::Device>(text);
  round_trip<api::HistoryPoint>(text);
  round_trip<api::HourPoint>(text);
  round_trip<api::LoginReq>(text);
  round_trip<api::TokenPair>(text);
  round_trip<api::RefreshReq>(text);
  round_trip<api::ChangePasswordReq>(text);
  round_trip<api::Me>(text);
  round_trip<api::ClaimReq>(text);
  round_trip<api::DevicePatch>(text);
  round_trip<api::RoomReq>(text);
  round_trip<api::PlaceReq>(text);
  round_trip<api::ApiError>(text);
  check_path(text);
  return 0;
}
