// The detector's binary packets: the reader must never read past its input
// nor trust the record count, and every box it yields must be reportable
// unchanged in an event that the server accepts.
#include <cstddef>
#include <cstdint>
#include <span>

#include "check.hpp"
#include "halmo_proto/objs.hpp"

namespace objs = halmo_proto::objs;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::optional<objs::Packet> packet = objs::parse_packet(std::span<const std::uint8_t>(data, size));
  if (!packet) return 0;

  const std::size_t count = packet->boxes.size();
  check(count <= objs::kMaxBoxes && size == objs::kPacketHeaderBytes + objs::kPacketRecordBytes * count);
  for (const objs::Box& box : packet->boxes) check(objs::is_valid_box(box));

  const objs::ObjsEvent event = objs::new_event(static_cast<std::uint16_t>(size), packet->boxes);
  check(objs::parse_event(objs::to_json(event)) == event);
  return 0;
}
