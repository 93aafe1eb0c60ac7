// Firmware updates and camera events: the update command as the camera reads
// it, every event through the envelope, and the address helpers. A command
// that reads travels back unchanged; an event reads back as the same kind and
// writes the same text again; an accepted address keeps its promises.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "halmo_proto/device_msg.hpp"
#include "halmo_proto/ota.hpp"

namespace device_msg = halmo_proto::device_msg;
namespace ota = halmo_proto::ota;

namespace {

void command(std::string_view text) {
  const auto cmd = device_msg::from_json<device_msg::Cmd>(text);
  if (!cmd) return;
  const auto params = ota::OtaParams::from_cmd(cmd.value());
  if (!params) return;
  check(!params->validate().has_value());
  check(ota::OtaParams::from_cmd(params->to_cmd(cmd.value().id)) == params);
  (void)ota::debug(*params);
}

void event(std::string_view text) {
  const auto first = ota::DeviceEvent::from_json(text);
  if (!first) {
    check(!first.error().empty());
    return;
  }
  const std::string written = first->to_json();
  const auto again = ota::DeviceEvent::from_json(written);
  check(again && again->v.index() == first->v.index());
  check(again->to_json() == written);
}

void addresses(std::string_view text) {
  if (const auto url = ota::parse_https_url(text)) {
    check(url->port != 0 && !url->host.empty() && !url->path.empty() && url->path.front() == '/');
    (void)ota::debug(*url);
  }
  (void)ota::redact_url(text);
  const std::size_t half = text.size() / 2;
  const auto ab = ota::compare_versions(text.substr(0, half), text.substr(half));
  const auto ba = ota::compare_versions(text.substr(half), text.substr(0, half));
  check(ab.has_value() == ba.has_value());
  if (ab) check((*ab < 0) == (*ba > 0) && (*ab == 0) == (*ba == 0));
  (void)ota::kernel_matches(text.substr(0, half), text.substr(half));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  command(text);
  event(text);
  addresses(text);
  return 0;
}
