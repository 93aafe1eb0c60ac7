// Published vectors for every primitive of the crypto interface. The same
// file builds a second time against the page's portable back end
// (HALMO_PORTABLE_CRYPTO), where only its SHA-256 and PBKDF2 rows exist.
#include "halmo_proto/crypto.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "halmo_proto/text.hpp"

namespace {

namespace crypto = halmo_proto::crypto;
namespace text = halmo_proto::text;

// Lets the fixed-size digests and keys reuse `text::hex` through the string view that
// `crypto::view` makes of the array.
template <std::size_t N>
std::string hex(const std::array<std::uint8_t, N>& a) {
  return text::hex(crypto::view(a));
}

// ---- SHA-256: FIPS 180-4 examples and the NIST long message ----

struct ShaRow {
  // A `std::string` rather than a pointer, so rows can hold an embedded NUL and the million-byte
  // input.
  std::string input;
  const char* digest;
};

// The function-local static builds the rows, including the million-byte string, once on first use.
// Other tests index rows 0, 1, 3 and 4 by position, so reordering the rows changes what they
// check.
const std::vector<ShaRow>& sha_rows() {
  static const std::vector<ShaRow> rows{
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the length no longer fits the block, padding spills over.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {std::string("\0", 1), "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d"},
  };
  return rows;
}

TEST(Crypto, Sha256PublishedDigests) {
  // The failure label is the input size, because inputs may be huge or contain NUL bytes.
  for (const auto& row : sha_rows()) EXPECT_EQ(hex(crypto::sha256(row.input)), row.digest) << row.input.size();
}

TEST(Crypto, Sha256InPiecesEqualsOneStep) {
  // Every way of cutting a two-block message in two, and the long message in
  // uneven pieces, gives the one-step digest.
  const std::string message = sha_rows()[3].input;
  // The 112-byte message is cut at every offset, from 0 to the full size inclusive. That covers an
  // empty first or second update and cuts on both sides of the 64-byte block edge.
  for (std::size_t cut = 0; cut <= message.size(); ++cut) {
    crypto::Sha256 hasher;
    hasher.update(std::string_view(message).substr(0, cut));
    hasher.update(std::string_view(message).substr(cut));
    EXPECT_EQ(hex(hasher.finish()), sha_rows()[3].digest) << cut;
  }
  const std::string million(1'000'000, 'a');
  crypto::Sha256 hasher;
  // 4093 is not a multiple of 64, so piece edges land at shifting offsets within blocks. `substr`
  // clamps the last piece to the 1308 bytes left after 244 full pieces.
  for (std::size_t at = 0; at < million.size(); at += 4093) hasher.update(std::string_view(million).substr(at, 4093));
  EXPECT_EQ(hex(hasher.finish()), sha_rows()[4].digest);
}

TEST(Crypto, Sha256StartsAfreshAfterFinishAndMoves) {
  // "junk" is hashed and then finished. The "abc" digest after the move shows that `finish` resets
  // the state and that a move carries the pending input along. A second `finish` with nothing
  // added gives the empty-input digest.
  crypto::Sha256 hasher;
  hasher.update("junk");
  (void)hasher.finish();
  hasher.update("abc");
  crypto::Sha256 moved = std::move(hasher);
  EXPECT_EQ(hex(moved.finish()), sha_rows()[1].digest);
  EXPECT_EQ(hex(moved.finish()), sha_rows()[0].digest);
}

// ---- PBKDF2-HMAC-SHA1: RFC 6070 and the IEEE 802.11i passphrase mapping ----

TEST(Crypto, Pbkdf2HmacSha1PublishedKeys) {
  struct Row {
    std::string password;
    std::string salt;
    std::uint32_t iterations;
    const char* key;
  };
  const Row rows[] = {
      {"password", "salt", 1, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
      {"password", "salt", 2, "ea600e44311f192490414fa62d3027f05da0c066"},
      {"password", "salt", 4096, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
      // Two blocks, the second cut short.
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
      {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, "56fa6aa75548099dcc37d7f03425e0c3"},
      {"password", "IEEE", 4096, "f4283b8e6940bc1d97d04814799eeff98ed1b904ac01079fbff2591de6862e91"},
      {"ThisIsAPassword", "ThisIsASSID", 4096, "0dc6e368c20ad8b091d39484626366da2481302443ee8419b473201c1b64a0b6"},
  };
  for (const auto& row : rows) {
    // The output length is set by the buffer size, half the hex digit count: 40 digits give 20
    // bytes, and 50 give 25, which spans two SHA-1 blocks.
    std::vector<std::uint8_t> out(std::string_view(row.key).size() / 2);
    crypto::pbkdf2_hmac_sha1(row.password, row.salt, row.iterations, out);
    // The bytes are viewed as chars so the same `text::hex` renders them.
    EXPECT_EQ(text::hex(std::string_view(reinterpret_cast<const char*>(out.data()), out.size())), row.key)
        << row.password << " " << row.iterations;
  }
}

#ifndef HALMO_PORTABLE_CRYPTO

// Hex readers of the rows below; the portable back end has none of them.
std::string bytes(std::string_view hex) {
  // A bad hex string marks the test failed and yields empty bytes, so the row still runs and fails
  // on its own checks.
  auto b = text::unhex(hex);
  EXPECT_TRUE(b.has_value()) << hex;
  return b.value_or(std::string());
}

template <std::size_t N>
std::array<std::uint8_t, N> array(std::string_view hex_digits) {
  // At most N bytes are copied, so a wrong-length hex string cannot overrun `out`. A short one
  // leaves zero bytes at the end and is flagged by the size check.
  std::array<std::uint8_t, N> out{};
  const std::string b = bytes(hex_digits);
  EXPECT_EQ(b.size(), N) << hex_digits;
  std::copy_n(b.begin(), std::min(b.size(), N), reinterpret_cast<char*>(out.data()));
  return out;
}

// ---- X25519: RFC 7748 ----

TEST(Crypto, X25519PublishedAgreements) {
  struct Row {
    const char* scalar;
    const char* u;
    const char* out;
  };
  const Row rows[] = {
      {"a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4",
       "e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c",
       "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552"},
      {"4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d",
       "e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493",
       "95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957"},
      {"0900000000000000000000000000000000000000000000000000000000000000",
       "0900000000000000000000000000000000000000000000000000000000000000",
       "422c8e7a6227d7bca1350b3e2bb7279f7897b87bb6854b783c60e80311ae3079"},
  };
  // Each row must produce a shared value; `x25519` returns an empty optional when it refuses.
  for (const auto& row : rows) {
    const crypto::X25519Private secret(array<32>(row.scalar));
    const auto shared = crypto::x25519(secret, array<32>(row.u));
    ASSERT_TRUE(shared.has_value()) << row.scalar;
    EXPECT_EQ(text::hex(shared->view()), row.out);
  }
}

TEST(Crypto, X25519PublishedKeyExchange) {
  const crypto::X25519Private alice(array<32>("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a"));
  const crypto::X25519Private bob(array<32>("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb"));
  const crypto::X25519Public alice_public = crypto::x25519_public(alice);
  const crypto::X25519Public bob_public = crypto::x25519_public(bob);
  EXPECT_EQ(hex(alice_public), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
  EXPECT_EQ(hex(bob_public), "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
  // Each side combines its own secret with the other's public key, and both must reach the same 32
  // bytes.
  const auto at_alice = crypto::x25519(alice, bob_public);
  const auto at_bob = crypto::x25519(bob, alice_public);
  ASSERT_TRUE(at_alice && at_bob);
  EXPECT_EQ(text::hex(at_alice->view()), "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
  EXPECT_EQ(at_alice->view(), at_bob->view());
}

TEST(Crypto, X25519RefusesSmallOrderPeers) {
  const crypto::X25519Private alice(array<32>("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a"));
  const char* small_order[] = {
      "0000000000000000000000000000000000000000000000000000000000000000",
      "0100000000000000000000000000000000000000000000000000000000000000",
      "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
  };
  // For each of these peer values, `x25519` returns no result instead of a shared value.
  for (const char* peer : small_order) EXPECT_FALSE(crypto::x25519(alice, array<32>(peer)).has_value()) << peer;
}

TEST(Crypto, X25519GeneratesFromTheRandomSource) {
  // Two draws must give different keys, and each public key must match the one derived from its
  // secret. A source callback that returns false makes `x25519_generate` return nothing.
  const auto a = crypto::x25519_generate();
  const auto b = crypto::x25519_generate();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->public_key, b->public_key);
  EXPECT_EQ(a->public_key, crypto::x25519_public(a->secret));
  const auto failing = [](std::span<std::uint8_t>) { return false; };
  EXPECT_FALSE(crypto::x25519_generate(failing).has_value());
}

// ---- HKDF-SHA256: RFC 5869 ----

TEST(Crypto, HkdfSha256PublishedKeys) {
  std::string long_ikm, long_salt, long_info;
  // The byte patterns run 0x00–0x4f, 0x60–0xaf and 0xb0–0xff. 79 is the last index, so `0xb0 + i`
  // still fits in a byte.
  for (int i = 0; i < 80; ++i) {
    long_ikm += static_cast<char>(i);
    long_salt += static_cast<char>(0x60 + i);
    long_info += static_cast<char>(0xb0 + i);
  }
  struct Row {
    std::string ikm, salt, info;
    const char* okm;
  };
  const Row rows[] = {
      {std::string(22, '\x0b'), bytes("000102030405060708090a0b0c"), bytes("f0f1f2f3f4f5f6f7f8f9"),
       "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
      {long_ikm, long_salt, long_info,
       "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e590e09da3275600c2f"
       "09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
      {std::string(22, '\x0b'), "", "",
       "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
  };
  for (const auto& row : rows) {
    std::vector<std::uint8_t> okm(std::string_view(row.okm).size() / 2);
    // `hkdf_sha256` reports success as a bool and fills exactly as many bytes as `okm` holds.
    ASSERT_TRUE(crypto::hkdf_sha256(row.ikm, row.salt, row.info, okm));
    EXPECT_EQ(text::hex(std::string_view(reinterpret_cast<const char*>(okm.data()), okm.size())), row.okm);
  }
  // Expansion stops at 255 blocks.
  std::vector<std::uint8_t> too_long(255 * 32 + 1);
  EXPECT_FALSE(crypto::hkdf_sha256("k", "s", "i", too_long));
}

// ---- ChaCha20-Poly1305: RFC 8439 ----

struct AeadCase {
  // Default member values, so each test builds its own fresh copy of the same key, nonce,
  // associated data and message.
  crypto::AeadKey key{array<32>("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f")};
  crypto::AeadNonce nonce = array<12>("070000004041424344454647");
  std::string associated = bytes("50515253c0c1c2c3c4c5c6c7");
  std::string plaintext =
      "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen would "
      "be it.";
};

// Ciphertext with the tag after it; the literal is split only for line length.
constexpr const char* kSealed =
    "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da92728b1a71de0a9e060b29"
    "05d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc3ff4def08e4b7a9de576d26586cec6"
    "4b6116"
    "1ae10b594f09e26a7e902ecbd0600691";

TEST(Crypto, AeadSealsThePublishedMessage) {
  const AeadCase c;
  const auto sealed = crypto::aead_seal(c.key, c.nonce, c.associated, c.plaintext);
  ASSERT_TRUE(sealed.has_value());
  EXPECT_EQ(text::hex(*sealed), kSealed);
  EXPECT_EQ(crypto::aead_open(c.key, c.nonce, c.associated, *sealed), c.plaintext);
}

TEST(Crypto, AeadOpensOnlyWhatAuthenticates) {
  const AeadCase c;
  const std::string sealed = bytes(kSealed);
  // Flips the lowest bit of one byte, leaving the length unchanged.
  auto flipped = [&](std::size_t at) {
    std::string s = sealed;
    s[at] = static_cast<char>(s[at] ^ 0x01);
    return s;
  };
  crypto::AeadNonce other_nonce = c.nonce;
  // The nonce differs in one bit, and `other_key` differs only in its first byte.
  other_nonce[0] ^= 1;
  const crypto::AeadKey other_key(array<32>("008182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f"));
  struct Row {
    const char* what;
    const crypto::AeadKey& key;
    crypto::AeadNonce nonce;
    std::string associated;
    std::string sealed;
  };
  // Rows hold the key by reference, which is sound because `c` and `other_key` outlive `rows`.
  // Every row must be refused outright, with no partial plaintext returned.
  const Row rows[] = {
      {"first ciphertext byte", c.key, c.nonce, c.associated, flipped(0)},
      {"last tag byte", c.key, c.nonce, c.associated, flipped(sealed.size() - 1)},
      {"associated data", c.key, c.nonce, c.associated + "x", sealed},
      {"nonce", c.key, other_nonce, c.associated, sealed},
      {"key", other_key, c.nonce, c.associated, sealed},
      {"cut by one byte", c.key, c.nonce, c.associated, sealed.substr(1)},
      {"shorter than the tag", c.key, c.nonce, c.associated, sealed.substr(0, 15)},
      {"nothing at all", c.key, c.nonce, c.associated, ""},
  };
  for (const auto& row : rows)
    EXPECT_FALSE(crypto::aead_open(row.key, row.nonce, row.associated, row.sealed).has_value()) << row.what;
}

TEST(Crypto, AeadEmptyMessagesAreJustATag) {
  const AeadCase c;
  // Tried both with no associated data and with some, since the tag must cover the associated data
  // even when there is no message.
  for (std::string_view associated : {std::string_view(), std::string_view(c.associated)}) {
    const auto sealed = crypto::aead_seal(c.key, c.nonce, associated, {});
    ASSERT_TRUE(sealed.has_value());
    EXPECT_EQ(sealed->size(), crypto::kAeadTagBytes);
    EXPECT_EQ(crypto::aead_open(c.key, c.nonce, associated, *sealed), std::string());
  }
}

// ---- Ed25519: RFC 8032 section 7.1, tests 1 and 2 ----

TEST(Crypto, Ed25519VerifiesPublishedSignaturesAndNothingElse) {
  struct Row {
    const char* key;
    const char* message;
    const char* signature;
  };
  const Row rows[] = {
      {"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
       "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
      {"3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
       "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
  };
  for (const Row& row : rows) {
    const auto key = array<32>(row.key);
    auto signature = array<64>(row.signature);
    const std::string message = bytes(row.message);
    EXPECT_TRUE(crypto::ed25519_verify(key, message, signature)) << row.key;
    EXPECT_FALSE(crypto::ed25519_verify(key, message + "x", signature)) << row.key;
    // The signature is changed in place after it has verified, so the same row checks a one-bit
    // change to the signature as well as to the message.
    signature[10] ^= 0x01;
    EXPECT_FALSE(crypto::ed25519_verify(key, message, signature)) << row.key;
  }
  // Signatures of test 1 under test 2's key.
  EXPECT_FALSE(crypto::ed25519_verify(array<32>(rows[1].key), "", array<64>(rows[0].signature)));
}

// ---- BLAKE2b-512: RFC 7693 appendix A and the empty input ----

TEST(Crypto, Blake2b512PublishedDigests) {
  EXPECT_EQ(hex(crypto::blake2b_512("abc")),
            "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
            "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923");
  EXPECT_EQ(hex(crypto::blake2b_512("")),
            "786a02f742015903c6c6fd852552d272912f4740e15847618a86e217f71f5419"
            "d25e1031afee585313896444934eb04b903a685b1448b755d56f701afe9be2ce");
}

// ---- Random source and secrets ----

TEST(Crypto, RandomBytesDiffer) {
  // 64 draws of 64 bits go into a set, and a set size of 64 means no value repeated.
  std::set<std::uint64_t> seen;
  for (int i = 0; i < 64; ++i) {
    const auto value = crypto::random_u64();
    ASSERT_TRUE(value.has_value());
    seen.insert(*value);
  }
  EXPECT_EQ(seen.size(), 64u);
  // A zero-length buffer must still report success.
  std::array<std::uint8_t, 0> none{};
  EXPECT_TRUE(crypto::random_bytes(none));
}

#endif  // HALMO_PORTABLE_CRYPTO

TEST(Crypto, SecretsAreWipedWhenMovedFrom) {
  // Both move construction and move assignment must zero the source's bytes. `wipe` leaves the
  // string empty.
  crypto::Secret<4> first(std::array<std::uint8_t, 4>{1, 2, 3, 4});
  crypto::Secret<4> second(std::move(first));
  EXPECT_EQ(second.view(), std::string_view("\x01\x02\x03\x04", 4));
  EXPECT_EQ(first.view(), std::string_view("\0\0\0\0", 4));  // NOLINT(bugprone-use-after-move): the point
  crypto::Secret<4> third;
  third = std::move(second);
  EXPECT_EQ(second.view(), std::string_view("\0\0\0\0", 4));  // NOLINT(bugprone-use-after-move)
  std::string text = "passphrase";
  crypto::wipe(text);
  EXPECT_TRUE(text.empty());
}

}  // namespace
