// The websocket messages: the page reads every server message strictly, the
// server reads the page's. Whatever is accepted must be written and read
// back unchanged.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.hpp"
#include "halmo_proto/ws.hpp"

namespace ws = halmo_proto::ws;

namespace {

template <typename Msg>
void round_trip(std::string_view text) {
  const auto read = Msg::parse(text);
  if (!read) {
    check(!read.error().empty());
    return;
  }
  const auto again = Msg::parse(read.value().to_json());
  check(again && again.value() == read.value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  round_trip<ws::ServerMsg>(text);
  round_trip<ws::ClientMsg>(text);
  if (const auto msg = ws::ClientMsg::parse(text)) (void)ws::debug(msg.value());
  return 0;
}
