// The readers of what devices send through the broker: topics, the three
// bodies, status bodies and the pan-tilt state event. Whatever a reader
// accepts must be written and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "halmo_proto/device_msg.hpp"
#include "halmo_proto/ptz.hpp"
#include "halmo_proto/topic.hpp"

namespace device_msg = halmo_proto::device_msg;
namespace ptz = halmo_proto::ptz;
namespace topic = halmo_proto::topic;

namespace {

template <typename Record>
void body(std::string_view text) {
  const auto read = device_msg::from_json<Record>(text);
  if (!read) return;
  const auto again = device_msg::from_json<Record>(device_msg::to_json(read.value()));
  check(again && again.value() == read.value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  body<device_msg::Telemetry>(text);
  body<device_msg::Cmd>(text);
  body<device_msg::CmdAck>(text);
  if (const auto cmd = device_msg::from_json<device_msg::Cmd>(text)) (void)device_msg::debug(cmd.value());
  (void)device_msg::parse_status(text);

  if (const auto parsed = topic::parse_topic(text)) {
    const auto written = topic::topic(parsed->project, parsed->uid, parsed->kind);
    check(written.ok());
    const auto again = topic::parse_topic(written.value());
    check(again && again->project == parsed->project && again->uid == parsed->uid && again->kind == parsed->kind);
  }

  if (const auto state = ptz::from_event(text)) check(ptz::from_event(ptz::to_json(*state)) == state);
  return 0;
}
