// The native side's cryptographic primitives, in one place over OpenSSL's
// libcrypto: SHA-256 and the system random source. Nothing else in the
// program calls a crypto library directly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace halmo_app_lib::crypto {

using Sha256Digest = std::array<std::uint8_t, 32>;

// SHA-256 of a byte string in one step.
Sha256Digest sha256(std::string_view bytes);

// SHA-256 over bytes that arrive in pieces.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  void update(std::string_view bytes);
  // The digest of everything given so far; the hasher then starts afresh.
  Sha256Digest finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Fills `out` from the system random source (thread-safe); false when the
// source fails, in which case `out` must not be used.
[[nodiscard]] bool random_bytes(std::span<std::uint8_t> out);

// Eight random bytes read as an unsigned number in the machine's byte order;
// nothing when the source fails.
std::optional<std::uint64_t> random_u64();

}  // namespace halmo_app_lib::crypto
