// Wi-Fi credentials sealed for the one camera being set up, so they can
// cross an open local network inside a "wifi" request. The camera, in
// access-point mode, hands out a one-use X25519 public key in its "hello"
// reply; the app agrees a secret with an ephemeral key pair, derives a
// ChaCha20-Poly1305 key with HKDF-SHA256 and seals {"psk","ssid"}. The app end
// is `seal_wifi`; the camera end is `CamKey`, whose private key opens at most
// one message.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "halmo_proto/crypto.hpp"
#include "halmo_proto/result.hpp"

namespace halmo_proto::find_crypto {

// Fixed at both ends: the HKDF salt and the associated data of every sealing.
inline constexpr std::string_view kHkdfSalt = "halmo-find-v1";
inline constexpr std::string_view kSealLabel = "halmo-wifi-seal1";
static_assert(kHkdfSalt.size() == 13 && kSealLabel.size() == 16);

enum class CryptoErr : std::uint8_t {
  RandomSource,   // the system random source failed
  BadKey,         // a public key is not 32 bytes of hex, or the agreement refuses it
  OpeningFailed,  // the sealed message does not authenticate
  BadData,        // anything else: derivation, sealing, malformed iv or ct, plaintext
};

// The "wifi" request's three texts, lower-case hex.
struct SealedWifi {
  std::string app_pk;  // the app's ephemeral public key, 64 digits
  std::string iv;      // the 12-byte nonce, 24 digits
  std::string ct;      // ciphertext and 16-byte tag, 2 × (plaintext + 16) digits

  friend bool operator==(const SealedWifi&, const SealedWifi&) = default;
};

// What the camera opens: the texts as sealed, unchecked.
struct WifiCreds {
  std::string ssid;
  std::string psk;

  friend bool operator==(const WifiCreds&, const WifiCreds&) = default;
};

// The ChaCha20-Poly1305 key of a shared secret: HKDF-SHA256 with the fixed
// salt, info = `first` then `second` (the camera's public key, then the app's).
Result<crypto::AeadKey, CryptoErr> derive(std::string_view shared, std::string_view first, std::string_view second);

// A new X25519 key pair.
Result<crypto::X25519Pair, CryptoErr> ephemeral(crypto::RandomSource random = crypto::random_bytes);

// Seals {"psk":psk,"ssid":ssid} for the camera whose "cam_pk" is given (64
// hex digits of either case), with a fresh key pair and nonce on every call.
// Checks neither the SSID nor the PSK: the caller does.
Result<SealedWifi, CryptoErr> seal_wifi(std::string_view cam_pk, std::string_view ssid, std::string_view psk,
                                        crypto::RandomSource random = crypto::random_bytes);

// The camera's one-use key. Move-only; opening consumes it, whatever the
// outcome, so it never opens a second message.
class CamKey {
 public:
  static Result<CamKey, CryptoErr> generate(crypto::RandomSource random = crypto::random_bytes);

  CamKey(CamKey&& other) noexcept;
  CamKey& operator=(CamKey&& other) noexcept;
  CamKey(const CamKey&) = delete;
  CamKey& operator=(const CamKey&) = delete;
  ~CamKey() = default;

  const crypto::X25519Public& public_key() const { return public_key_; }
  // The public key as "cam_pk": 64 lower-case hex digits.
  const std::string& cam_pk() const { return cam_pk_; }

  // Opens a "wifi" request's texts: app_pk must be 32 bytes of hex (else
  // BadKey), iv 12 bytes and ct even hex (else BadData); a ct shorter than
  // the tag or one that does not authenticate is OpeningFailed; a plaintext
  // that is not an object with string "ssid" and "psk" is BadData. A key
  // already moved from opens nothing (BadKey).
  static Result<WifiCreds, CryptoErr> open(CamKey key, std::string_view app_pk, std::string_view iv,
                                           std::string_view ct);

 private:
  explicit CamKey(crypto::X25519Pair pair);

  crypto::X25519Private secret_;
  crypto::X25519Public public_key_{};
  std::string cam_pk_;
  bool usable_ = false;
};

}  // namespace halmo_proto::find_crypto
