// The workbook's own CRC-32 beside zlib's, which the WebAssembly build
// cannot link: the same value for every input, whole or continued piece by piece.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "halmo_client/xlsx.hpp"

namespace {

std::uint32_t zlib_crc(std::string_view bytes, std::uint32_t crc = 0) {
  return static_cast<std::uint32_t>(
      ::crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::vector<std::string> inputs() {
  std::vector<std::string> out = {"", "a", "123456789", std::string(1, '\0'), std::string(7, '\xff'),
                                  std::string(8, '\xff'), std::string(9, '\0'), "Nhật ký nhà yến 🐦"};
  // Every length up to a few eight-byte steps, every byte value, and a long run.
  std::string ramp;
  for (int i = 0; i < 300; ++i) ramp.push_back(static_cast<char>(i * 37 + 11));
  for (std::size_t n = 0; n <= 40; ++n) out.push_back(ramp.substr(0, n));
  out.push_back(ramp);
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  out.push_back(bytes);
  std::uint64_t x = 0x9E3779B97F4A7C15u;
  std::string noise;
  for (int i = 0; i < 1000003; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    noise.push_back(static_cast<char>(x & 0xFFu));
  }
  out.push_back(noise);
  return out;
}

TEST(XlsxCrc, SameAsZlib) {
  for (const std::string& input : inputs()) {
    EXPECT_EQ(halmo_client::xlsx::crc32(input), zlib_crc(input)) << "length " << input.size();
    // Continued from a value, as zlib continues.
    for (std::size_t cut : {std::size_t{0}, input.size() / 3, input.size()}) {
      const std::uint32_t first = zlib_crc(std::string_view(input).substr(0, cut));
      EXPECT_EQ(halmo_client::xlsx::crc32(std::string_view(input).substr(cut), first), zlib_crc(input))
          << "length " << input.size() << " cut " << cut;
    }
  }
  for (std::uint32_t seed : {0u, 1u, 0xFFFFFFFFu, 0xDEADBEEFu})
    EXPECT_EQ(halmo_client::xlsx::crc32("halmo", seed), zlib_crc("halmo", seed)) << seed;
}

}  // namespace
