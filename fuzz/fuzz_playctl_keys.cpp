// The player's browser-storage readers over any bytes (storage is outside
// input: other pages of the origin and older versions write it too): a key
// names a device only when writing the key for that device gives the same
// text back, every written key reads back to its device, and a stored or
// typed volume is always a level from 0 to 100 in steps of 5.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "check.hpp"
#include "halmo_client/playctl.hpp"

namespace playctl = halmo_client::playctl;

namespace {

void keys_read_back_exactly(std::string_view s) {
  if (const auto device = playctl::vol_dev_of_key(s)) check(playctl::vol_key(*device) == s);
  if (const auto device = playctl::sound_dev_of_key(s)) check(playctl::sound_key(*device) == s);
  if (const auto device = playctl::cap_dev_of_key(s))
    check(playctl::cap_key("pb", *device) == s || playctl::cap_key("audio", *device) == s);
}

void written_keys_read_back(const std::uint8_t* data, std::size_t size) {
  std::uint64_t bits = 0;
  if (size > 0) std::memcpy(&bits, data, size < sizeof bits ? size : sizeof bits);
  const auto device = static_cast<std::int64_t>(bits);
  check(playctl::vol_dev_of_key(playctl::vol_key(device)) == device);
  check(playctl::sound_dev_of_key(playctl::sound_key(device)) == device);
  check(playctl::cap_dev_of_key(playctl::cap_key("pb", device)) == device);
  check(playctl::cap_dev_of_key(playctl::cap_key("audio", device)) == device);
  check(!playctl::vol_dev_of_key(playctl::sound_key(device)));
}

void volumes(std::string_view s) {
  const std::uint8_t stored = playctl::vol_parse(s);
  check(stored <= 100 && stored % 5 == 0);
  const std::optional<std::uint8_t> typed = playctl::vol_snap(s);
  check(typed ? *typed == stored : stored == 100);
  const double level = playctl::vol_level(stored);
  check(level >= 0 && level <= 1);
  check(!playctl::vol_apply(level, stored).set);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view s(reinterpret_cast<const char*>(data), size);
  keys_read_back_exactly(s);
  written_keys_read_back(data, size);
  volumes(s);
  return 0;
}
