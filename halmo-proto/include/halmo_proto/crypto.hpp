// The project's one cryptographic interface. Native builds put OpenSSL 3's
// libcrypto behind it (crypto/openssl.cpp); the WebAssembly build gets a
// small portable back end (crypto/portable.cpp) of what code in a page may
// call: SHA-256 and PBKDF2-HMAC-SHA1. X25519, HKDF, the AEAD and the random
// source have no such back end, so a WebAssembly link that pulls one of them
// fails. No other file
// of the pure libraries includes a crypto library.
//
// Byte strings go in as std::string_view; keys and digests of fixed size come
// out as arrays. Secret bytes (private keys, shared secrets, derived keys)
// travel in `Secret`, which wipes its bytes when it is dropped or moved from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace halmo_proto::crypto {

// Overwrites the bytes with zeros in a way the compiler cannot drop.
void wipe(std::span<std::uint8_t> bytes) noexcept;
// Wipes the text's bytes and empties it.
void wipe(std::string& text) noexcept;

// Fixed-size secret bytes, wiped when dropped and when moved from. Move-only,
// so a secret has one owner.
template <std::size_t N>
class Secret {
 public:
  Secret() = default;
  explicit Secret(std::span<const std::uint8_t, N> bytes) {
    for (std::size_t i = 0; i < N; ++i) bytes_[i] = bytes[i];
  }
  ~Secret() { wipe(bytes_); }
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  Secret(Secret&& other) noexcept : bytes_(other.bytes_) { wipe(other.bytes_); }
  Secret& operator=(Secret&& other) noexcept {
    if (this != &other) {
      bytes_ = other.bytes_;
      wipe(other.bytes_);
    }
    return *this;
  }

  std::span<std::uint8_t, N> bytes() { return bytes_; }
  std::span<const std::uint8_t, N> bytes() const { return bytes_; }
  std::string_view view() const { return {reinterpret_cast<const char*>(bytes_.data()), N}; }

 private:
  std::array<std::uint8_t, N> bytes_{};
};

// Bytes of an array as a byte string, for the functions below.
template <std::size_t N>
std::string_view view(const std::array<std::uint8_t, N>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), N};
}

// ---- SHA-256 (FIPS 180-4) ----

inline constexpr std::size_t kSha256Bytes = 32;
using Sha256Digest = std::array<std::uint8_t, kSha256Bytes>;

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

// ---- PBKDF2 with HMAC-SHA1 (RFC 8018), the 802.11i passphrase mapping ----

// Fills `out` (at most 2^32 - 1 SHA-1 blocks) from the password and salt.
// `iterations` must be at least 1: zero is a broken invariant and aborts.
void pbkdf2_hmac_sha1(std::string_view password, std::string_view salt, std::uint32_t iterations,
                      std::span<std::uint8_t> out);

// ---- The system random source ----

// Fills `out` from the operating system's random source (thread-safe);
// false when the source fails, and then `out` must not be used.
[[nodiscard]] bool random_bytes(std::span<std::uint8_t> out);

// Eight random bytes read as an unsigned number in the machine's byte order;
// nothing when the source fails.
std::optional<std::uint64_t> random_u64();

// Where key generation draws its randomness: the system source in the
// program; a test may hand in one that fails.
using RandomSource = bool (*)(std::span<std::uint8_t> out);

// ---- X25519 (RFC 7748) ----

inline constexpr std::size_t kX25519Bytes = 32;
using X25519Public = std::array<std::uint8_t, kX25519Bytes>;
using X25519Private = Secret<kX25519Bytes>;
using SharedSecret = Secret<kX25519Bytes>;

struct X25519Pair {
  X25519Private secret;
  X25519Public public_key{};
};

// The public key of a private key.
X25519Public x25519_public(const X25519Private& secret);
// A new key pair from 32 bytes of `random`; nothing when it fails.
std::optional<X25519Pair> x25519_generate(RandomSource random = random_bytes);
// The shared secret of `secret` and the peer's public key; nothing when the
// agreement is refused: a peer key of small order gives the all-zero secret.
std::optional<SharedSecret> x25519(const X25519Private& secret, const X25519Public& peer);

// ---- HKDF with SHA-256 (RFC 5869) ----

// Extract with `salt` over `secret`, then expand with `info` to fill `out`
// (at most 255 × 32 bytes); false when the library refuses.
[[nodiscard]] bool hkdf_sha256(std::string_view secret, std::string_view salt, std::string_view info,
                               std::span<std::uint8_t> out);

// ---- ChaCha20-Poly1305 (RFC 8439) ----

inline constexpr std::size_t kAeadKeyBytes = 32;
inline constexpr std::size_t kAeadNonceBytes = 12;
inline constexpr std::size_t kAeadTagBytes = 16;
using AeadKey = Secret<kAeadKeyBytes>;
using AeadNonce = std::array<std::uint8_t, kAeadNonceBytes>;

// The ciphertext followed by the 16-byte tag; nothing when the library fails.
std::optional<std::string> aead_seal(const AeadKey& key, const AeadNonce& nonce, std::string_view associated,
                                     std::string_view plaintext);
// The plaintext of ciphertext-and-tag; nothing when it is shorter than the
// tag or does not authenticate under the key, nonce and associated data.
std::optional<std::string> aead_open(const AeadKey& key, const AeadNonce& nonce, std::string_view associated,
                                     std::string_view sealed);

// ---- Ed25519 (RFC 8032), verification only ----
// Native builds only: the program checks signed update packages; nothing on
// the page signs or verifies.

inline constexpr std::size_t kEd25519PublicBytes = 32;
inline constexpr std::size_t kEd25519SignatureBytes = 64;

// True when `signature` is the key's pure Ed25519 signature of `message`.
bool ed25519_verify(std::span<const std::uint8_t, kEd25519PublicBytes> key, std::string_view message,
                    std::span<const std::uint8_t, kEd25519SignatureBytes> signature);

// ---- BLAKE2b-512 (RFC 7693), native builds only ----

using Blake2b512Digest = std::array<std::uint8_t, 64>;

Blake2b512Digest blake2b_512(std::string_view bytes);

}  // namespace halmo_proto::crypto
