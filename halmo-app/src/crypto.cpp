/*
 * Wraps OpenSSL's EVP interface for SHA-256 hashing and for random bytes. Sha256 keeps its digest
 * context behind a private State and turns every library failure into std::bad_alloc. finish
 * re-initialises the context, so one object can hash several inputs in turn.
 */
#include "halmo_app_lib/crypto.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <cstring>
#include <new>

namespace halmo_app_lib::crypto {

namespace {

// Lets unique_ptr release the context through the library's own free function.
struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// The digest functions fail only on allocation or a broken library; either
// leaves no sound way to go on.
void check(int result) {
  // Every EVP call used here returns 1 on success, and anything else is thrown.
  if (result != 1) throw std::bad_alloc();
}

}  // namespace

struct Sha256::State {
  // EVP_MD_CTX_new returns null on allocation failure, which the constructor checks before
  // initialising.
  std::unique_ptr<EVP_MD_CTX, ContextFree> context{EVP_MD_CTX_new()};
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  if (!state_->context) throw std::bad_alloc();
  check(EVP_DigestInit_ex(state_->context.get(), EVP_sha256(), nullptr));
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::string_view bytes) {
  // Empty input skips the library call and leaves the digest unchanged.
  if (bytes.empty()) return;
  check(EVP_DigestUpdate(state_->context.get(), bytes.data(), bytes.size()));
}

Sha256Digest Sha256::finish() {
  Sha256Digest digest{};
  unsigned int length = 0;
  // The digest array already has the fixed SHA-256 size, so the reported length is not needed.
  check(EVP_DigestFinal_ex(state_->context.get(), digest.data(), &length));
  // Starting a new digest here means the next update begins a fresh hash instead of failing on a
  // finished context.
  check(EVP_DigestInit_ex(state_->context.get(), EVP_sha256(), nullptr));
  return digest;
}

Sha256Digest sha256(std::string_view bytes) {
  Sha256Digest digest{};
  unsigned int length = 0;
  check(EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr));
  return digest;
}

bool random_bytes(std::span<std::uint8_t> out) {
  while (!out.empty()) {
    // RAND_bytes takes an int length, so spans longer than INT_MAX are filled in pieces. On
    // failure it returns false and the span may already be partly filled.
    const std::size_t piece = out.size() < INT_MAX ? out.size() : static_cast<std::size_t>(INT_MAX);
    if (RAND_bytes(out.data(), static_cast<int>(piece)) != 1) return false;
    out = out.subspan(piece);
  }
  return true;
}

std::optional<std::uint64_t> random_u64() {
  std::array<std::uint8_t, sizeof(std::uint64_t)> bytes{};
  if (!random_bytes(bytes)) return std::nullopt;
  std::uint64_t value = 0;
  // The eight bytes are copied as they are, so the value follows the host's byte order.
  std::memcpy(&value, bytes.data(), bytes.size());
  return value;
}

}  // namespace halmo_app_lib::crypto
