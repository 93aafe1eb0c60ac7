/*
 * Seals Wi-Fi credentials from the app to the camera. The app makes an ephemeral X25519 pair and
 * agrees a secret with the camera's public key. It derives an AEAD key with HKDF-SHA256, whose
 * info is the camera's public key followed by the app's, and seals a sorted JSON object with "psk"
 * and "ssid"; the results come back as hex strings. The camera holds a CamKey, which open takes by
 * value: it rebuilds the same key from the app's public key, opens the ciphertext and reads the
 * credentials. Both ends must pass the keys to derive in the same order, or opening fails.
 */
#include "halmo_proto/find_crypto.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "halmo_proto/fields.hpp"
#include "halmo_proto/json.hpp"
#include "halmo_proto/text.hpp"

namespace halmo_proto::find_crypto {

namespace {

using json::Json;

// Exactly N bytes of even-length hex of either case.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> unhex_exact(std::string_view digits) {
  // A 32-byte key needs exactly 64 hex digits; any other decoded length is refused.
  const std::optional<std::string> bytes = text::unhex(digits);
  if (!bytes || bytes->size() != N) return std::nullopt;
  std::array<std::uint8_t, N> out{};
  std::transform(bytes->begin(), bytes->end(), out.begin(), [](char c) { return static_cast<std::uint8_t>(c); });
  return out;
}

// The sealed plaintext: a sorted, compact {"psk","ssid"}.
std::string plaintext(std::string_view ssid, std::string_view psk) {
  return json::write(json::sorted_deep(Json::object({{"ssid", ssid}, {"psk", psk}})));
}

std::optional<WifiCreds> read_plaintext(std::string_view text) {
  return fields::read_text<WifiCreds>(text, [](fields::Fields& f) {
    WifiCreds creds;
    creds.ssid = f.text("ssid");
    creds.psk = f.text("psk");
    return creds;
  });
}

}  // namespace

Result<crypto::AeadKey, CryptoErr> derive(std::string_view shared, std::string_view first, std::string_view second) {
  std::string info;
  info.reserve(first.size() + second.size());
  // Swapping first and second changes the derived key. seal_wifi and open both pass the camera key
  // first and the app key second.
  info.append(first).append(second);
  crypto::AeadKey key;
  // A failed HKDF is reported as BadData.
  if (!crypto::hkdf_sha256(shared, kHkdfSalt, info, key.bytes())) return Err{CryptoErr::BadData};
  return key;
}

Result<crypto::X25519Pair, CryptoErr> ephemeral(crypto::RandomSource random) {
  std::optional<crypto::X25519Pair> pair = crypto::x25519_generate(random);
  if (!pair) return Err{CryptoErr::RandomSource};
  return std::move(*pair);
}

Result<SealedWifi, CryptoErr> seal_wifi(std::string_view cam_pk, std::string_view ssid, std::string_view psk,
                                        crypto::RandomSource random) {
  const std::optional<crypto::X25519Public> camera = unhex_exact<crypto::kX25519Bytes>(cam_pk);
  if (!camera) return Err{CryptoErr::BadKey};
  Result<crypto::X25519Pair, CryptoErr> app = ephemeral(random);
  if (!app) return Err{app.error()};
  crypto::AeadNonce nonce{};
  // A fresh random IV is drawn for each seal; if the source fails, nothing is sealed.
  if (!random(nonce)) return Err{CryptoErr::RandomSource};
  const std::optional<crypto::SharedSecret> shared = crypto::x25519(app->secret, *camera);
  // If x25519 gives no shared secret, the camera key is reported as bad.
  if (!shared) return Err{CryptoErr::BadKey};
  const Result<crypto::AeadKey, CryptoErr> key =
      derive(shared->view(), crypto::view(*camera), crypto::view(app->public_key));
  if (!key) return Err{key.error()};
  std::string sealed_text = plaintext(ssid, psk);
  const std::optional<std::string> sealed = crypto::aead_seal(*key, nonce, kSealLabel, sealed_text);
  // The plaintext is wiped before the result is checked, so it is wiped on both the success and
  // failure paths.
  crypto::wipe(sealed_text);
  if (!sealed) return Err{CryptoErr::BadData};
  // The order is app public key, IV, ciphertext, matching the app_pk, iv and ct of a wifi request.
  return SealedWifi{text::hex(crypto::view(app->public_key)), text::hex(crypto::view(nonce)), text::hex(*sealed)};
}

// ---- The camera end ----

CamKey::CamKey(crypto::X25519Pair pair)
    : secret_(std::move(pair.secret)),
      public_key_(pair.public_key),
      cam_pk_(text::hex(crypto::view(public_key_))),
      usable_(true) {}

// The moved-from key is marked unusable, so open refuses it with BadKey.
CamKey::CamKey(CamKey&& other) noexcept
    : secret_(std::move(other.secret_)),
      public_key_(other.public_key_),
      cam_pk_(std::move(other.cam_pk_)),
      usable_(std::exchange(other.usable_, false)) {}

// The self-move guard keeps `usable_` from being exchanged to false on the object itself.
CamKey& CamKey::operator=(CamKey&& other) noexcept {
  if (this != &other) {
    secret_ = std::move(other.secret_);
    public_key_ = other.public_key_;
    cam_pk_ = std::move(other.cam_pk_);
    usable_ = std::exchange(other.usable_, false);
  }
  return *this;
}

Result<CamKey, CryptoErr> CamKey::generate(crypto::RandomSource random) {
  Result<crypto::X25519Pair, CryptoErr> pair = ephemeral(random);
  if (!pair) return Err{pair.error()};
  return CamKey(std::move(pair).value());
}

Result<WifiCreds, CryptoErr> CamKey::open(CamKey key, std::string_view app_pk, std::string_view iv,
                                          std::string_view ct) {
  // `key` is this call's own: its secret is wiped when the call returns.
  if (!key.usable_) return Err{CryptoErr::BadKey};
  const std::optional<crypto::X25519Public> app = unhex_exact<crypto::kX25519Bytes>(app_pk);
  if (!app) return Err{CryptoErr::BadKey};
  // A bad IV or ciphertext is BadData, while a bad app key is BadKey, so callers can tell them
  // apart.
  const std::optional<crypto::AeadNonce> nonce = unhex_exact<crypto::kAeadNonceBytes>(iv);
  if (!nonce) return Err{CryptoErr::BadData};
  const std::optional<std::string> sealed = text::unhex(ct);
  if (!sealed) return Err{CryptoErr::BadData};
  const std::optional<crypto::SharedSecret> shared = crypto::x25519(key.secret_, *app);
  if (!shared) return Err{CryptoErr::BadKey};
  const Result<crypto::AeadKey, CryptoErr> aead_key =
      derive(shared->view(), crypto::view(key.public_key_), crypto::view(*app));
  if (!aead_key) return Err{aead_key.error()};
  std::optional<std::string> opened = crypto::aead_open(*aead_key, *nonce, kSealLabel, *sealed);
  if (!opened) return Err{CryptoErr::OpeningFailed};
  std::optional<WifiCreds> creds = read_plaintext(*opened);
  // The opened text is wiped whether or not it parsed.
  crypto::wipe(*opened);
  if (!creds) return Err{CryptoErr::BadData};
  return std::move(*creds);
}

}  // namespace halmo_proto::find_crypto
