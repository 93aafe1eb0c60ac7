// The camera's opening of sealed credentials. Each input either supplies the
// three texts outright, or alters a message sealed for a fixed camera key:
// whatever the bytes, opening never crashes, and an altered message never
// opens.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "halmo_proto/find_crypto.hpp"
#include "halmo_proto/text.hpp"

namespace crypto = halmo_proto::crypto;
namespace find_crypto = halmo_proto::find_crypto;
namespace text = halmo_proto::text;

namespace {

// Fixed randomness, so every run seals the same message for the same key.
std::uint8_t next_byte = 0;
bool counting(std::span<std::uint8_t> out) {
  for (auto& b : out) b = next_byte++;
  return true;
}

find_crypto::CamKey camera_key() {
  next_byte = 1;
  return find_crypto::CamKey::generate(counting).value();
}

const find_crypto::SealedWifi& sealed() {
  static const find_crypto::SealedWifi message = [] {
    next_byte = 0x40;
    return find_crypto::seal_wifi(camera_key().cam_pk(), "Nha Yen", std::string(64, 'a'), counting).value();
  }();
  return message;
}

// XORs `mask` into the bytes behind the hex text; nothing when the mask
// changes no byte.
std::string altered(const std::string& hex, std::string_view mask, bool& changed) {
  std::string bytes = text::unhex(hex).value();
  for (std::size_t i = 0; i < mask.size() && i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>(bytes[i] ^ mask[i]);
    changed = changed || mask[i] != 0;
  }
  return text::hex(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1) {
    // Raw texts, split at the first two newlines.
    const std::size_t a = rest.find('\n');
    const std::size_t b = a == std::string_view::npos ? a : rest.find('\n', a + 1);
    const std::string_view app_pk = rest.substr(0, a);
    const std::string_view iv = a == std::string_view::npos ? std::string_view() : rest.substr(a + 1, b - a - 1);
    const std::string_view ct = b == std::string_view::npos ? std::string_view() : rest.substr(b + 1);
    (void)find_crypto::CamKey::open(camera_key(), app_pk, iv, ct);
    return 0;
  }
  // A sealed message with its key, nonce and ciphertext masked in turn.
  const find_crypto::SealedWifi& message = sealed();
  bool changed = false;
  const std::size_t third = rest.size() / 3;
  const std::string app_pk = altered(message.app_pk, rest.substr(0, third), changed);
  const std::string iv = altered(message.iv, rest.substr(third, third), changed);
  const std::string ct = altered(message.ct, rest.substr(2 * third), changed);
  const auto opened = find_crypto::CamKey::open(camera_key(), app_pk, iv, ct);
  check(opened.ok() == !changed);
  if (opened) check(opened->ssid == "Nha Yen" && opened->psk == std::string(64, 'a'));
  return 0;
}
