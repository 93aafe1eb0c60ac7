// The native back end of halmo_proto::crypto, over OpenSSL 3's libcrypto.
// Digests and key derivations fail only when memory runs out or the library
// is broken; either leaves no sound way on, so they throw std::bad_alloc.
// Failures the caller must handle (randomness, a refused agreement, a tag
// that does not match) are values.
#include <openssl/crypto.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "halmo_proto/crypto.hpp"

namespace halmo_proto::crypto {

namespace {

// Adapts an OpenSSL free function into a unique_ptr deleter, so each key and context below is
// freed on every return and every throw.
template <typename T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, Freer<EVP_MD_CTX, EVP_MD_CTX_free>>;
using Key = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, Freer<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using Kdf = std::unique_ptr<EVP_KDF, Freer<EVP_KDF, EVP_KDF_free>>;
using KdfContext = std::unique_ptr<EVP_KDF_CTX, Freer<EVP_KDF_CTX, EVP_KDF_CTX_free>>;
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, Freer<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>>;

// OpenSSL reports success as 1; any other result, 0 or negative, throws.
void check(int result) {
  if (result != 1) throw std::bad_alloc();
}

// Returns its argument, so an allocation and its null check fit in one initializer; a unique_ptr
// moves through by value.
template <typename P>
P checked(P p) {
  if (!p) throw std::bad_alloc();
  return p;
}

const unsigned char* bytes_of(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }
// Writable view of a string that is already sized to receive output.
unsigned char* bytes_of(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

// Lengths OpenSSL takes as int.
bool fits_int(std::size_t n) { return n <= static_cast<std::size_t>(INT_MAX); }

// One update step of the AEAD: associated data when `out` is null, else
// text. Empty input is skipped: the cipher reads a null input as its end.
using Update = int (*)(EVP_CIPHER_CTX*, unsigned char*, int*, const unsigned char*, int);
bool update(EVP_CIPHER_CTX* context, Update step, unsigned char* out, std::string_view in, int& length) {
  // Reset first, so a skipped step reports zero bytes produced. With empty plaintext in aead_seal,
  // EVP_EncryptFinal_ex then writes at offset 0.
  length = 0;
  if (in.empty()) return true;
  // The int cast holds only because both callers have already checked the sizes with fits_int.
  return step(context, out, &length, bytes_of(in), static_cast<int>(in.size())) == 1;
}

Key private_key(const X25519Private& secret) {
  // Builds the key from the raw secret bytes; failure throws.
  return checked(Key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, secret.bytes().data(), kX25519Bytes)));
}

}  // namespace

// OPENSSL_cleanse overwrites memory in a way the compiler does not drop, unlike a plain memset.
void wipe(std::span<std::uint8_t> bytes) noexcept { OPENSSL_cleanse(bytes.data(), bytes.size()); }

void wipe(std::string& text) noexcept {
  OPENSSL_cleanse(text.data(), text.size());
  // After the overwrite the string is emptied, so its size is 0 but its buffer stays allocated.
  text.clear();
}

// ---- SHA-256 ----

struct Sha256::State {
  // The context is allocated when State is built, and a null result throws out of the constructor.
  DigestContext context{checked(DigestContext(EVP_MD_CTX_new()))};
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  // Initialised here, so update can be called as soon as the object exists.
  check(EVP_DigestInit_ex(state_->context.get(), EVP_sha256(), nullptr));
}

// Defaulted here, where State is a complete type, as the unique_ptr to State requires.
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::string_view bytes) {
  if (bytes.empty()) return;
  check(EVP_DigestUpdate(state_->context.get(), bytes.data(), bytes.size()));
}

Sha256Digest Sha256::finish() {
  Sha256Digest digest{};
  unsigned int length = 0;
  check(EVP_DigestFinal_ex(state_->context.get(), digest.data(), &length));
  // A finalised context takes no further updates, so it is re-initialised and the same object can
  // hash a new message.
  check(EVP_DigestInit_ex(state_->context.get(), EVP_sha256(), nullptr));
  return digest;
}

Sha256Digest sha256(std::string_view bytes) {
  Sha256Digest digest{};
  unsigned int length = 0;
  // The length output is ignored because the digest array has the fixed SHA-256 size.
  check(EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr));
  return digest;
}

// ---- PBKDF2-HMAC-SHA1 ----

void pbkdf2_hmac_sha1(std::string_view password, std::string_view salt, std::uint32_t iterations,
                      std::span<std::uint8_t> out) {
  if (iterations == 0) std::abort();  // invariant: at least one iteration
  // Empty output returns before the size checks and the library call.
  if (out.empty()) return;
  // The library takes these sizes as int, so larger values are treated like any other library
  // failure.
  if (!fits_int(password.size()) || !fits_int(salt.size()) || !fits_int(out.size()) || iterations > INT_MAX)
    throw std::bad_alloc();
  // The PKCS #5 entry point: no SP 800-132 lower bounds, so the 802.11i
  // mapping and the RFC 6070 vectors pass as they are.
  check(PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()), bytes_of(salt),
                               static_cast<int>(salt.size()), static_cast<int>(iterations),
                               static_cast<int>(out.size()), out.data()));
}

// ---- Random source ----

bool random_bytes(std::span<std::uint8_t> out) {
  while (!out.empty()) {
    // Requests at most INT_MAX bytes per call. For 3000000000 bytes that is 2147483647 and then
    // 852516353. An empty span returns true without calling RAND_bytes.
    const std::size_t piece = fits_int(out.size()) ? out.size() : static_cast<std::size_t>(INT_MAX);
    // On failure, earlier pieces have already been written into out.
    if (RAND_bytes(out.data(), static_cast<int>(piece)) != 1) return false;
    out = out.subspan(piece);
  }
  return true;
}

std::optional<std::uint64_t> random_u64() {
  std::array<std::uint8_t, sizeof(std::uint64_t)> bytes{};
  if (!random_bytes(bytes)) return std::nullopt;
  std::uint64_t value = 0;
  // Copied in host byte order; every bit comes from the random source.
  std::memcpy(&value, bytes.data(), bytes.size());
  return value;
}

// ---- X25519 ----

X25519Public x25519_public(const X25519Private& secret) {
  const Key key = private_key(secret);
  X25519Public out{};
  std::size_t length = out.size();
  check(EVP_PKEY_get_raw_public_key(key.get(), out.data(), &length));
  // A public key of unexpected length is treated as a library failure.
  if (length != out.size()) throw std::bad_alloc();
  return out;
}

std::optional<X25519Pair> x25519_generate(RandomSource random) {
  X25519Pair pair;
  // The caller's source fills the secret bytes directly. If it fails, nullopt is returned and no
  // public key is computed.
  if (!random(pair.secret.bytes())) return std::nullopt;
  pair.public_key = x25519_public(pair.secret);
  return pair;
}

// Failures while building the keys or context throw; only the derivation itself returns nullopt.
std::optional<SharedSecret> x25519(const X25519Private& secret, const X25519Public& peer) {
  const Key own = private_key(secret);
  const Key other = checked(Key(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peer.data(), peer.size())));
  const KeyContext context = checked(KeyContext(EVP_PKEY_CTX_new_from_pkey(nullptr, own.get(), nullptr)));
  check(EVP_PKEY_derive_init(context.get()));
  // A u-coordinate needs no validation; a small-order one shows in the result.
  check(EVP_PKEY_derive_set_peer_ex(context.get(), other.get(), 0));
  SharedSecret shared;
  // Passed in as the buffer size and set by EVP_PKEY_derive to the bytes written; any length other
  // than kX25519Bytes is treated as a refusal.
  std::size_t length = kX25519Bytes;
  // The library refuses an all-zero result: the peer key was of small order.
  if (EVP_PKEY_derive(context.get(), shared.bytes().data(), &length) != 1 || length != kX25519Bytes)
    return std::nullopt;
  return shared;
}

// ---- HKDF-SHA256 ----

bool hkdf_sha256(std::string_view secret, std::string_view salt, std::string_view info, std::span<std::uint8_t> out) {
  // Unlike the functions above, fetch and allocation failures here return false.
  const Kdf kdf(EVP_KDF_fetch(nullptr, OSSL_KDF_NAME_HKDF, nullptr));
  if (!kdf) return false;
  const KdfContext context(EVP_KDF_CTX_new(kdf.get()));
  if (!context) return false;
  // The parameter constructor takes a mutable char pointer, so the digest name is copied into a
  // local array.
  char digest[] = "SHA256";
  // OpenSSL takes these as non-const pointers but only reads them.
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<char*>(secret.data()), secret.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char*>(salt.data()), salt.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(info.data()), info.size()),
      OSSL_PARAM_construct_end(),
  };
  // The output length is out.size(). HKDF-SHA256 yields at most 255 × 32 = 8160 bytes, and a
  // larger request makes the derivation fail and return false.
  return EVP_KDF_derive(context.get(), out.data(), out.size(), params) == 1;
}

// ---- ChaCha20-Poly1305 ----

std::optional<std::string> aead_seal(const AeadKey& key, const AeadNonce& nonce, std::string_view associated,
                                     std::string_view plaintext) {
  // Oversized input is refused here because update casts the sizes to int.
  if (!fits_int(plaintext.size()) || !fits_int(associated.size())) return std::nullopt;
  const CipherContext context(EVP_CIPHER_CTX_new());
  if (!context) return std::nullopt;
  // The output is the ciphertext, the same length as the plaintext, followed by the tag at offset
  // plaintext.size().
  std::string out(plaintext.size() + kAeadTagBytes, '\0');
  int length = 0;
  int tail = 0;
  // The chain stops at the first failing step. The associated-data step's length is overwritten by
  // the text step, so EVP_EncryptFinal_ex writes right after the text output, and the total must
  // equal the plaintext size.
  const bool sealed =
      EVP_EncryptInit_ex(context.get(), EVP_chacha20_poly1305(), nullptr, key.bytes().data(), nonce.data()) == 1 &&
      update(context.get(), EVP_EncryptUpdate, nullptr, associated, length) &&
      update(context.get(), EVP_EncryptUpdate, bytes_of(out), plaintext, length) &&
      EVP_EncryptFinal_ex(context.get(), bytes_of(out) + length, &tail) == 1 &&
      static_cast<std::size_t>(length) + static_cast<std::size_t>(tail) == plaintext.size() &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_GET_TAG, static_cast<int>(kAeadTagBytes),
                          bytes_of(out) + plaintext.size()) == 1;
  if (!sealed) return std::nullopt;
  return out;
}

std::optional<std::string> aead_open(const AeadKey& key, const AeadNonce& nonce, std::string_view associated,
                                     std::string_view sealed) {
  // Input shorter than the tag cannot hold one and is refused before any cipher work.
  if (sealed.size() < kAeadTagBytes) return std::nullopt;
  if (!fits_int(sealed.size()) || !fits_int(associated.size())) return std::nullopt;
  const std::string_view ciphertext = sealed.substr(0, sealed.size() - kAeadTagBytes);
  // Copied into a writable string because bytes_of needs a non-const string for the SET_TAG call.
  std::string tag(sealed.substr(ciphertext.size()));
  const CipherContext context(EVP_CIPHER_CTX_new());
  if (!context) return std::nullopt;
  std::string out(ciphertext.size(), '\0');
  int length = 0;
  int tail = 0;
  // The tag must be set before EVP_DecryptFinal_ex, which is where a mismatch shows.
  // EVP_DecryptUpdate has already written unauthenticated bytes into out by then.
  const bool opened =
      EVP_DecryptInit_ex(context.get(), EVP_chacha20_poly1305(), nullptr, key.bytes().data(), nonce.data()) == 1 &&
      update(context.get(), EVP_DecryptUpdate, nullptr, associated, length) &&
      update(context.get(), EVP_DecryptUpdate, bytes_of(out), ciphertext, length) &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_TAG, static_cast<int>(kAeadTagBytes), bytes_of(tag)) ==
          1 &&
      EVP_DecryptFinal_ex(context.get(), bytes_of(out) + length, &tail) == 1 &&
      static_cast<std::size_t>(length) + static_cast<std::size_t>(tail) == ciphertext.size();
  if (!opened) {
    // Bytes that did not authenticate are nobody's plaintext.
    wipe(out);
    return std::nullopt;
  }
  return out;
}

// ---- Ed25519 ----

bool ed25519_verify(std::span<const std::uint8_t, kEd25519PublicBytes> key, std::string_view message,
                    std::span<const std::uint8_t, kEd25519SignatureBytes> signature) {
  const Key pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
  // A key that is no curve point is refused here; that is no valid signature.
  if (!pkey) return false;
  // Allocation and initialisation failures throw; only the verdict is returned as a value.
  const DigestContext context = checked(DigestContext(EVP_MD_CTX_new()));
  // With Ed25519 no digest is named, and the message goes to the one-shot EVP_DigestVerify below.
  check(EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()));
  // Only a result of 1 is a valid signature; 0 and negative results are both false.
  return EVP_DigestVerify(context.get(), signature.data(), signature.size(), bytes_of(message), message.size()) == 1;
}

// ---- BLAKE2b-512 ----

Blake2b512Digest blake2b_512(std::string_view bytes) {
  Blake2b512Digest digest{};
  unsigned int length = 0;
  // The length output is ignored because the digest array has the fixed BLAKE2b-512 size of 64
  // bytes.
  check(EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_blake2b512(), nullptr));
  return digest;
}

}  // namespace halmo_proto::crypto
