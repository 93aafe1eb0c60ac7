// The page's portable SHA-256 and PBKDF2-HMAC-SHA1 against OpenSSL's, on the
// same inputs: digests in one step and in pieces, and keys from any
// password, salt, round count and length.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "halmo_proto/crypto.hpp"
#include "portable_core.hpp"

namespace crypto = halmo_proto::crypto;
namespace portable = halmo_proto::crypto::portable;

namespace {

void digests(std::string_view bytes, std::uint8_t cuts) {
  check(crypto::sha256(bytes) == portable::sha256(bytes));
  // Pieces cut at positions the input itself chooses.
  crypto::Sha256 native;
  portable::Sha256State page;
  std::size_t at = 0;
  for (std::size_t i = 0; at < bytes.size(); ++i) {
    const std::size_t step = 1 + static_cast<unsigned char>(bytes[i % bytes.size()]) * (cuts + 1u) % 131;
    const std::string_view piece = bytes.substr(at, step);
    native.update(piece);
    page.update(piece);
    at += piece.size();
  }
  check(native.finish() == page.finish());
}

void keys(std::string_view bytes, std::uint8_t shape) {
  const std::uint32_t iterations = 1u + (shape & 0x07u);
  const std::size_t length = 1u + static_cast<std::size_t>(shape >> 3) * 3u;  // 1 to 94 bytes: several blocks
  const std::size_t split = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]) % (bytes.size() + 1);
  const std::string_view password = bytes.substr(0, split);
  const std::string_view salt = bytes.substr(split);
  std::vector<std::uint8_t> native(length);
  std::vector<std::uint8_t> page(length);
  crypto::pbkdf2_hmac_sha1(password, salt, iterations, native);
  portable::pbkdf2_hmac_sha1(password, salt, iterations, page);
  check(native == page);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  digests(bytes, data[0]);
  keys(bytes.substr(0, 300), data[1]);
  return 0;
}
