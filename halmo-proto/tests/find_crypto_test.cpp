/*
 * Tests for the Wi-Fi credential encryption used during camera discovery. The app seals
 * credentials to the camera's public key text with seal_wifi, and the camera recovers them with
 * CamKey::open, which consumes the key. Custom random sources serve three purposes: they pin exact
 * output bytes, count how many draws sealing makes, and force failures. seal_raw rebuilds sealing
 * from the lower-level steps so that arbitrary plaintext can reach the camera's checks. The
 * globals draws and next_byte persist across calls, so each test sets them before using once or
 * counting.
 */
#include "halmo_proto/find_crypto.hpp"

#include <gtest/gtest.h>

#include <string>

#include "halmo_proto/text.hpp"

namespace {

using namespace halmo_proto::find_crypto;
namespace crypto = halmo_proto::crypto;
namespace text = halmo_proto::text;

// A 64-character pre-shared key text, used unchanged in every case.
const std::string kPsk = "f42c6fc52df0ebef9ebb4b90b38a5f902e83fe1b135a70e23aed762e9710a12e";

// Test random sources: one that always fails, one that fails from its
// second draw on, and one that counts up from a chosen byte.
bool never(std::span<std::uint8_t>) { return false; }

// Counts calls to once, so a test can check exactly how many draws an operation made; reset it to
// 0 before use.
int draws = 0;
// Succeeds only on the first call, filling it with real random bytes; every later call fails. This
// lets the second draw of an operation be the one that fails.
bool once(std::span<std::uint8_t> out) { return ++draws == 1 && crypto::random_bytes(out); }

std::uint8_t next_byte = 0;
// Fills each buffer with consecutive byte values that continue across calls and wrap after 0xff.
// Setting next_byte first makes key and nonce generation fully predictable.
bool counting(std::span<std::uint8_t> out) {
  for (auto& b : out) b = next_byte++;
  return true;
}

// Camera key from the default random source; EXPECT rather than ASSERT so it can be used in
// expressions.
CamKey new_key() {
  auto key = CamKey::generate();
  EXPECT_TRUE(key.ok());
  return std::move(key).value();
}

// True for valid hex that has no upper-case digit, which shows the writer emits lower case only.
bool lower_hex(const std::string& s) {
  return text::unhex(s).has_value() && s.find_first_of("ABCDEF") == std::string::npos;
}

// Seals any plaintext the way seal_wifi does, from the building blocks, so
// the camera can be handed what a faulty app might send.
SealedWifi seal_raw(const CamKey& cam, std::string_view plaintext) {
  // Fresh app key pair. Its secret feeds the agreement and its public half becomes app_pk.
  auto app = ephemeral();
  EXPECT_TRUE(app.ok());
  // A fixed nonce is enough here because every call uses a fresh ephemeral key, and the iv is only
  // read back as text.
  const crypto::AeadNonce nonce{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const auto shared = crypto::x25519(app->secret, cam.public_key());
  EXPECT_TRUE(shared.has_value());
  // The camera key goes first and the app key second, the same order
  // DerivedKeyDependsOnEveryInputInOrder shows matters.
  const auto key = derive(shared->view(), crypto::view(cam.public_key()), crypto::view(app->public_key));
  EXPECT_TRUE(key.ok());
  const auto sealed = crypto::aead_seal(*key, nonce, kSealLabel, plaintext);
  EXPECT_TRUE(sealed.has_value());
  // value_or("") lets the helper return after a recorded failure instead of throwing.
  return {text::hex(crypto::view(app->public_key)), text::hex(crypto::view(nonce)), text::hex(sealed.value_or(""))};
}

// Pins exact bytes against an independent computation, so any change to the derivation, the label
// or the plaintext layout shows up here.
TEST(FindCrypto, SealingMatchesTheReferenceConstruction) {
  // Computed apart from this code: X25519, HKDF-SHA256 (salt
  // "halmo-find-v1", info camera key then app key), ChaCha20-Poly1305 with
  // "halmo-wifi-seal1" over {"psk":…,"ssid":"IEEE"}.
  next_byte = 0x01;
  // counting starting at 0x01 fixes the camera secret, so its public text is known in advance.
  auto cam = CamKey::generate(counting);
  ASSERT_TRUE(cam.ok());
  EXPECT_EQ(cam->cam_pk(), "07a37cbc142093c8b755dc1b10e86cb426374ad16aa853ed0bdfc0b2b86d1c7c");
  // Starting at 0x21, the 32-byte app secret takes 0x21 to 0x40, so the nonce draw gets 0x41 to
  // 0x4c, exactly the expected iv text.
  next_byte = 0x21;
  const auto sealed = seal_wifi(cam->cam_pk(), "IEEE", kPsk, counting);
  ASSERT_TRUE(sealed.ok());
  const SealedWifi expected{
      "5869aff450549732cbaaed5e5df9b30a6da31cb0e5742bad5ad4a1a768f1a67b", "4142434445464748494a4b4c",
      "563c2dc25505b3d92738320df094f2c9e522b32a054c2f816f46820dcb195ecdc6fb47928d25ac5419e26236c855257ed0a5bf26d81f"
      "702fbf9b297c9d7c15d58a002d149e3e4133dae874f1614b3c5509010e42c560d07cf956a37d9256357dfadd9c0ece0284eb"};
  EXPECT_EQ(*sealed, expected);
  // open takes the key by rvalue, so cam is spent after this call.
  const auto opened = CamKey::open(std::move(cam).value(), expected.app_pk, expected.iv, expected.ct);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(*opened, (WifiCreds{"IEEE", kPsk}));
}

TEST(FindCrypto, SealThenOpenGivesBothTexts) {
  // Covers a one-character SSID, one that needs JSON escaping (quote, backslash, non-ASCII) with
  // an upper-case PSK, and multi-byte emoji.
  const std::pair<std::string, std::string> cases[] = {
      {"a", kPsk},
      {"Nhà \"Yến\" \\ 1", std::string(64, 'A')},
      {"😀😀😀😀😀😀😀😀", kPsk},
  };
  for (const auto& [ssid, psk] : cases) {
    CamKey cam = new_key();
    const auto sealed = seal_wifi(cam.cam_pk(), ssid, psk);
    ASSERT_TRUE(sealed.ok()) << ssid;
    // 32-byte key and 12-byte nonce, each as two hex digits per byte.
    EXPECT_EQ(sealed->app_pk.size(), 64u);
    EXPECT_EQ(sealed->iv.size(), 24u);
    EXPECT_TRUE(lower_hex(sealed->app_pk) && lower_hex(sealed->iv) && lower_hex(sealed->ct));
    // Only the "a" case has a known length: {"psk":"…","ssid":"a"} is 8 + 64 + 10 + 1 + 2 = 85
    // bytes, plus a 16-byte tag gives 101 bytes, or 202 hex digits.
    if (ssid == "a") {
      EXPECT_EQ(sealed->ct.size(), 202u) << "85 bytes of plaintext and the tag";
    }
    const auto opened = CamKey::open(std::move(cam), sealed->app_pk, sealed->iv, sealed->ct);
    ASSERT_TRUE(opened.ok()) << ssid;
    EXPECT_EQ(*opened, (WifiCreds{ssid, psk}));
  }
}

// With the default source, each seal draws a new app key and nonce, so even identical inputs give
// three different texts.
TEST(FindCrypto, EverySealIsFresh) {
  const CamKey cam = new_key();
  const auto first = seal_wifi(cam.cam_pk(), "a", kPsk);
  const auto second = seal_wifi(cam.cam_pk(), "a", kPsk);
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_NE(first->app_pk, second->app_pk);
  EXPECT_NE(first->iv, second->iv);
  EXPECT_NE(first->ct, second->ct);
}

// Upper-case camera key text is accepted. The error cases are 31 and 33 bytes, an odd length, a
// non-hex digit and empty text.
TEST(FindCrypto, CameraKeyTextMustBe32BytesOfHex) {
  const CamKey cam = new_key();
  std::string upper = cam.cam_pk();
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::pair<std::string, std::optional<CryptoErr>> cases[] = {
      {cam.cam_pk(), std::nullopt},
      {upper, std::nullopt},
      {cam.cam_pk().substr(2), CryptoErr::BadKey},
      {cam.cam_pk() + "00", CryptoErr::BadKey},
      {cam.cam_pk().substr(1), CryptoErr::BadKey},
      {cam.cam_pk().substr(1) + "g", CryptoErr::BadKey},
      {"", CryptoErr::BadKey},
      {std::string(64, '0'), CryptoErr::BadKey},  // the agreement refuses the all-zero secret
  };
  for (const auto& [cam_pk, err] : cases) {
    const auto sealed = seal_wifi(cam_pk, "a", kPsk);
    // Sealing succeeds exactly when the case expects no error.
    ASSERT_EQ(sealed.ok(), !err) << cam_pk;
    if (err) {
      EXPECT_EQ(sealed.error(), *err) << cam_pk;
    }
  }
}

TEST(FindCrypto, FailingRandomSourceIsTold) {
  const CamKey cam = new_key();
  const auto no_key = seal_wifi(cam.cam_pk(), "a", kPsk, never);
  ASSERT_FALSE(no_key.ok());
  EXPECT_EQ(no_key.error(), CryptoErr::RandomSource);
  // Resets the call count that once relies on.
  draws = 0;
  const auto no_nonce = seal_wifi(cam.cam_pk(), "a", kPsk, once);
  ASSERT_FALSE(no_nonce.ok());
  EXPECT_EQ(no_nonce.error(), CryptoErr::RandomSource);
  // Two draws means the app key draw succeeded and the nonce draw was the one that failed, so both
  // draws report the same error.
  EXPECT_EQ(draws, 2);
  // The key text is judged before any randomness is drawn.
  EXPECT_EQ(seal_wifi("zz", "a", kPsk, never).error(), CryptoErr::BadKey);
  // Generating the camera key and ephemeral report a failing source the same way.
  const auto no_camera_key = CamKey::generate(never);
  ASSERT_FALSE(no_camera_key.ok());
  EXPECT_EQ(no_camera_key.error(), CryptoErr::RandomSource);
  EXPECT_EQ(ephemeral(never).error(), CryptoErr::RandomSource);
}

TEST(FindCrypto, TamperedOrMisdirectedMessagesDoNotOpen) {
  // Swaps one digit for another valid hex digit, so the text still parses and only authentication
  // can reject it.
  auto flip_digit = [](std::string s, std::size_t at) {
    s[at] = s[at] == '0' ? '1' : '0';
    return s;
  };
  enum What { CtFirst, CtLast, IvFirst, IvLast, AppKey, OtherCamera };
  for (const What what : {CtFirst, CtLast, IvFirst, IvLast, AppKey, OtherCamera}) {
    // Fresh keys on every pass, because open consumes whichever key it is given.
    CamKey cam = new_key();
    CamKey other = new_key();
    SealedWifi sealed = seal_wifi(cam.cam_pk(), "Nha", kPsk).value();
    switch (what) {
      case CtFirst: sealed.ct = flip_digit(sealed.ct, 0); break;
      case CtLast: sealed.ct = flip_digit(sealed.ct, sealed.ct.size() - 1); break;
      case IvFirst: sealed.iv = flip_digit(sealed.iv, 0); break;
      case IvLast: sealed.iv = flip_digit(sealed.iv, sealed.iv.size() - 1); break;
      // A changed app key gives a different shared secret and derived key, so this fails
      // authentication rather than format checks.
      case AppKey: sealed.app_pk = flip_digit(sealed.app_pk, 10); break;
      case OtherCamera: break;
    }
    const auto opened = CamKey::open(what == OtherCamera ? std::move(other) : std::move(cam), sealed.app_pk,
                                     sealed.iv, sealed.ct);
    ASSERT_FALSE(opened.ok()) << what;
    EXPECT_EQ(opened.error(), CryptoErr::OpeningFailed) << what;
  }
}

TEST(FindCrypto, OpeningRefusesMalformedTexts) {
  // Describes one malformed-open case.
  struct Case {
    const char* what;
    // When plaintext is set, it is sealed as given through seal_raw; otherwise proper credentials
    // are sealed and app_pk, iv and ct replace the sealed fields whenever they are non-empty.
    std::optional<std::string> plaintext;  // sealed properly when given
    std::string app_pk, iv, ct;            // else these, or the sealed ones where empty
    CryptoErr err;
  };
  const std::string zeros(64, '0');
  const Case cases[] = {
      {"app key of 62 digits", std::nullopt, std::string(62, 'a'), "", "", CryptoErr::BadKey},
      {"app key not hex", std::nullopt, std::string(63, 'a') + "x", "", "", CryptoErr::BadKey},
      {"app key of zeros", std::nullopt, zeros, "", "", CryptoErr::BadKey},
      {"iv of 11 bytes", std::nullopt, "", std::string(22, '1'), "", CryptoErr::BadData},
      {"iv of 13 bytes", std::nullopt, "", std::string(26, '1'), "", CryptoErr::BadData},
      {"iv not hex", std::nullopt, "", std::string(23, '1') + "z", "", CryptoErr::BadData},
      {"ct odd", std::nullopt, "", "", std::string(35, 'c'), CryptoErr::BadData},
      {"ct not hex", std::nullopt, "", "", std::string(34, 'z'), CryptoErr::BadData},
      {"ct shorter than the tag", std::nullopt, "", "", std::string(30, 'c'), CryptoErr::OpeningFailed},
      {"empty plaintext", "", "", "", "", CryptoErr::BadData},
      {"ssid a number", R"({"psk":"k","ssid":5})", "", "", "", CryptoErr::BadData},
      {"psk missing", R"({"ssid":"a"})", "", "", "", CryptoErr::BadData},
      {"not JSON", "psk=k;ssid=a", "", "", "", CryptoErr::BadData},
      {"an array", R"(["a","k"])", "", "", "", CryptoErr::BadData},
  };
  // Format errors in the key text give BadKey, and format errors in iv or ct give BadData. A
  // 15-byte ct, though valid hex, is too short for the tag and gives OpeningFailed.
  for (const auto& c : cases) {
    CamKey cam = new_key();
    const SealedWifi sealed =
        c.plaintext ? seal_raw(cam, *c.plaintext) : seal_wifi(cam.cam_pk(), "a", kPsk).value();
    // An empty plaintext seals to the 16-byte tag alone. Its BadData result shows that the content
    // is judged only after authentication succeeds.
    if (c.plaintext && c.plaintext->empty()) {
      EXPECT_EQ(sealed.ct.size(), 32u) << "the tag alone";
    }
    const auto opened = CamKey::open(std::move(cam), c.app_pk.empty() ? sealed.app_pk : c.app_pk,
                                     c.iv.empty() ? sealed.iv : c.iv, c.ct.empty() ? sealed.ct : c.ct);
    ASSERT_FALSE(opened.ok()) << c.what;
    EXPECT_EQ(opened.error(), c.err) << c.what;
  }
  // A well-formed plaintext sealed the same way opens: the fixture is sound.
  CamKey cam = new_key();
  // Member order and unknown members do not matter; only ssid and psk are read.
  const SealedWifi sealed = seal_raw(cam, R"({"ssid":"a","psk":"k","x":1})");
  EXPECT_EQ(CamKey::open(std::move(cam), sealed.app_pk, sealed.iv, sealed.ct).value(), (WifiCreds{"a", "k"}));
}

TEST(FindCrypto, CameraKeyOpensAtMostOnce) {
  CamKey cam = new_key();
  const SealedWifi sealed = seal_wifi(cam.cam_pk(), "a", kPsk).value();
  // Moving out leaves cam empty, and opening an empty key reports BadKey.
  CamKey moved = std::move(cam);
  const auto from_empty = CamKey::open(std::move(cam), sealed.app_pk, sealed.iv, sealed.ct);  // NOLINT: the point
  ASSERT_FALSE(from_empty.ok());
  EXPECT_EQ(from_empty.error(), CryptoErr::BadKey);
  EXPECT_TRUE(CamKey::open(std::move(moved), sealed.app_pk, sealed.iv, sealed.ct).ok());
  // A successful open also empties the key, so the same message cannot be opened twice.
  EXPECT_FALSE(CamKey::open(std::move(moved), sealed.app_pk, sealed.iv, sealed.ct).ok());  // NOLINT
}

// derive is deterministic, but changes if the two public keys swap places or the shared secret
// changes.
TEST(FindCrypto, DerivedKeyDependsOnEveryInputInOrder) {
  const std::string shared(32, '\x11');
  const std::string first(32, 'c');
  const std::string second(32, 'a');
  const auto key = derive(shared, first, second);
  ASSERT_TRUE(key.ok());
  EXPECT_EQ(derive(shared, first, second)->view(), key->view());
  EXPECT_NE(derive(shared, second, first)->view(), key->view());
  EXPECT_NE(derive(std::string(32, '\x12'), first, second)->view(), key->view());
}

}  // namespace
