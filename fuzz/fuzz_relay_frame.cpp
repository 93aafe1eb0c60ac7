// The relay viewer's readers: each input is a binary relay frame, a text the
// server sent the viewer, and a push address. A decoded frame must be a view
// inside the input that encodes back to the same bytes (bar the unused flag
// bits); accepted texts must be written and read back unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "halmo_proto/relay.hpp"

namespace relay = halmo_proto::relay;

namespace {

void frame(std::span<const std::uint8_t> bytes) {
  const std::optional<relay::Frame> read = relay::decode(bytes);
  const bool fits = bytes.size() > relay::kFrameHeaderBytes && bytes.size() <= relay::kMaxFrameBytes;
  check(read.has_value() == fits);
  if (!read) return;
  check(read->data.data() == bytes.data() + relay::kFrameHeaderBytes);
  check(read->data.size() == bytes.size() - relay::kFrameHeaderBytes);
  std::vector<std::uint8_t> again = relay::encode(read->key, read->ts, read->data);
  check(again.size() == bytes.size());
  check(again[0] == (bytes[0] & 1));
  check(std::equal(again.begin() + 1, again.end(), bytes.begin() + 1));
}

void texts(std::string_view text) {
  if (const auto msg = relay::ViewerMsg::parse(text)) check(relay::ViewerMsg::parse(msg->to_json()) == msg);
  if (const auto auth = relay::ViewerAuth::parse(text)) {
    check(relay::ViewerAuth::parse(auth->to_json()) == auth);
    check(relay::debug(*auth) == "ViewerAuth { token: <ẩn> }");
  }
  const halmo_proto::device_msg::Cmd cmd = relay::cmd("c", std::string(text));
  if (const auto url = relay::url_of(cmd)) check(*url == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  frame(std::span<const std::uint8_t>(data, size));
  texts(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
