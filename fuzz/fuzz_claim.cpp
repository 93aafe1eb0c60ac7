// Claim codes come from printed labels and pasted text: any bytes. A code
// that reads must start like one, keep its parts within their rules and
// name a device id that reads back to itself.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.hpp"
#include "halmo_client/claim.hpp"
#include "halmo_proto/text.hpp"

namespace claim = halmo_client::claim;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto code = claim::parse_qr(text);
  const auto typed = claim::device_id(text);
  if (typed) check(claim::device_id(*typed) == typed);
  if (!code) return 0;
  check(claim::looks_like_qr(text));
  check(halmo_proto::text::is_id(code->project) && halmo_proto::text::is_id(code->uid));
  check(!code->claim_code.empty() && code->claim_code.size() <= 64);
  check(claim::device_id(code->device_id()) == code->device_id());
  return 0;
}
