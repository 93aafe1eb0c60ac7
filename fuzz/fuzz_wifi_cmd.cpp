// The camera's end of Wi-Fi: the commands it reads, the state events it
// writes and reads, and its readers of what the control program and the
// supplicant print. A command that reads must travel back unchanged and
// never show its key; an event must read back as written; the readers'
// outputs hold their limits whatever the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "halmo_proto/device_msg.hpp"
#include "halmo_proto/text.hpp"
#include "halmo_proto/wifi.hpp"

namespace device_msg = halmo_proto::device_msg;
namespace wifi = halmo_proto::wifi;

namespace {

void command(std::string_view text) {
  const auto cmd = device_msg::from_json<device_msg::Cmd>(text);
  if (!cmd) return;
  const auto read = wifi::WifiCmd::from_cmd(cmd.value());
  if (!read) return;
  check(wifi::WifiCmd::from_cmd(read->to_cmd(cmd.value().id)) == read);
  const auto args = read->ctl_args();
  const auto env_args = read->ctl_args_env();
  check(!env_args.empty() && std::equal(env_args.begin(), env_args.end(), args.begin()));
  if (const auto key = read->key()) {
    check(wifi::psk_ok(*key) && args.size() == env_args.size() + 1 && args.back() == *key);
    // Names are at most 32 bytes, so a 64-digit key never stands whole in one.
    check(wifi::debug(*read).find(*key) == std::string::npos);
  } else {
    check(args == env_args);
  }
}

void events(std::string_view text) {
  if (const auto state = wifi::WifiState::from_event(text)) {
    check(state->saved.size() <= wifi::kMaxSaved);
    check(wifi::WifiState::from_event(state->to_json()) == state);
  }
  if (const auto scan = wifi::WifiScan::from_event(text)) {
    check(scan->nets.size() <= wifi::kMaxScanNets);
    check(wifi::WifiScan::from_event(scan->to_json()) == scan);
  }
}

void control_program(std::string_view text) {
  if (const auto get = wifi::WifiCtlGet::parse(text)) {
    check(get->saved.size() <= wifi::kMaxSaved);
    for (const auto& name : get->saved) check(!name.empty());
    const wifi::WifiState state = get->to_state("r", false);
    check(state.saved.size() == get->saved.size());
    (void)state.to_json();
  }
  if (const auto status = wifi::WifiStatus::parse(text)) {
    if (const auto* running = std::get_if<wifi::WifiStatus::Running>(&status->v)) check(!running->text.empty());
  }
  const auto nets = wifi::parse_scan_results(text);
  check(nets.size() <= wifi::kMaxScanNets);
  for (std::size_t i = 0; i < nets.size(); ++i) {
    check(wifi::ssid_ok(nets[i].ssid));
    if (i > 0) check(nets[i - 1].rssi > nets[i].rssi || (nets[i - 1].rssi == nets[i].rssi && nets[i - 1].ssid < nets[i].ssid));
  }
  check(halmo_proto::text::valid_utf8(wifi::decode_wpa_escapes(text)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  command(text);
  events(text);
  control_program(text);
  return 0;
}
