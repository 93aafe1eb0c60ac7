// The records of the native commands, read from whatever the page sends or
// the native side answers. Whatever is accepted must be written and read
// back unchanged.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.hpp"
#include "halmo_client/native.hpp"

namespace native = halmo_client::native;

namespace {

template <typename Record>
void round_trip(std::string_view text) {
  const auto read = Record::parse(text);
  if (!read) return;
  const auto again = Record::parse(read->to_json());
  check(again.has_value() && again->to_json() == read->to_json());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  round_trip<native::FetchReq>(text);
  round_trip<native::FetchReply>(text);
  round_trip<native::FetchError>(text);
  round_trip<native::FoundCamera>(text);
  round_trip<native::SetupInfo>(text);
  round_trip<native::SetupAck>(text);
  round_trip<native::LanError>(text);
  return 0;
}
