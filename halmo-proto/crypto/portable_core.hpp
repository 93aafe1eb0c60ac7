// The algorithms of the portable crypto back end, in plain C++ with no
// library beneath: SHA-256, SHA-1 and PBKDF2-HMAC-SHA1. portable.cpp puts
// them behind halmo_proto::crypto for the WebAssembly build; the differential
// fuzz target calls them here, beside the OpenSSL back end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace halmo_proto::crypto::portable {

// Overwrites the bytes with zeros through a volatile pointer, so the
// compiler cannot drop the stores.
void wipe(std::span<std::uint8_t> bytes) noexcept;

// SHA-256 (FIPS 180-4), fed in pieces.
class Sha256State {
 public:
  void update(std::string_view bytes);
  // The digest of everything fed so far; the state then starts afresh.
  std::array<std::uint8_t, 32> finish();

 private:
  void block(const std::uint8_t* data);

  std::array<std::uint32_t, 8> h_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                  0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t total_ = 0;  // bytes fed
};

std::array<std::uint8_t, 32> sha256(std::string_view bytes);

// SHA-1 (FIPS 180-4), fed in pieces; here only for HMAC-SHA1.
class Sha1State {
 public:
  void update(std::string_view bytes);
  std::array<std::uint8_t, 20> finish();
  // Wipes the state, which under HMAC holds what the key left.
  void wipe() noexcept;

 private:
  void block(const std::uint8_t* data);

  std::array<std::uint32_t, 5> h_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t total_ = 0;
};

// PBKDF2 (RFC 8018) with HMAC-SHA1; `iterations` at least 1.
void pbkdf2_hmac_sha1(std::string_view password, std::string_view salt, std::uint32_t iterations,
                      std::span<std::uint8_t> out);

}  // namespace halmo_proto::crypto::portable
