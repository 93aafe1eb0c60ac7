// The WebAssembly build's back end of halmo_proto::crypto: only what code in
// a page may call, SHA-256 and PBKDF2-HMAC-SHA1, over the portable
// algorithms. The random source, X25519, HKDF and the AEAD are left undefined
// on purpose: a WebAssembly link that pulls one of them fails rather than
// running without a sound source of randomness.
#include <string>

#include "halmo_proto/crypto.hpp"
#include "portable_core.hpp"

namespace halmo_proto::crypto {

void wipe(std::span<std::uint8_t> bytes) noexcept { portable::wipe(bytes); }

void wipe(std::string& text) noexcept {
  portable::wipe(std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
  text.clear();
}

struct Sha256::State {
  portable::Sha256State hash;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::string_view bytes) { state_->hash.update(bytes); }

Sha256Digest Sha256::finish() { return state_->hash.finish(); }

Sha256Digest sha256(std::string_view bytes) { return portable::sha256(bytes); }

void pbkdf2_hmac_sha1(std::string_view password, std::string_view salt, std::uint32_t iterations,
                      std::span<std::uint8_t> out) {
  portable::pbkdf2_hmac_sha1(password, salt, iterations, out);
}

}  // namespace halmo_proto::crypto
