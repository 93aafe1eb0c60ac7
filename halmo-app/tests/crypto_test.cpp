/*
 * Checks the SHA-256 digest against well-known results. It also checks that input fed in pieces
 * gives the same digest as one step, and that a hasher starts anew after finish. The last test
 * checks that the random source gives values and accepts a zero-length buffer.
 */
#include "halmo_app_lib/crypto.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "halmo_proto/text.hpp"

namespace {

namespace crypto = halmo_app_lib::crypto;

// Digests are compared as hex text.
std::string hex(const crypto::Sha256Digest& digest) {
  return halmo_proto::text::hex(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

TEST(AppCrypto, Sha256KnownDigests) {
  const std::pair<std::string, const char*> cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string("\0", 1), "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d"},
  };
  for (const auto& [input, want] : cases) EXPECT_EQ(hex(crypto::sha256(input)), want) << input.size();
}

TEST(AppCrypto, Sha256InPiecesEqualsOneStepAndStartsAfresh) {
  const std::string million(1'000'000, 'a');
  crypto::Sha256 hasher;
  // 4093 is not a multiple of the 64-byte block, so the piece ends fall at many points inside
  // blocks.
  for (std::size_t at = 0; at < million.size(); at += 4093) hasher.update(std::string_view(million).substr(at, 4093));
  EXPECT_EQ(hex(hasher.finish()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  hasher.update("abc");
  EXPECT_EQ(hasher.finish(), crypto::sha256("abc"));
}

TEST(AppCrypto, RandomBytesDiffer) {
  std::set<std::uint64_t> seen;
  for (int i = 0; i < 64; ++i) {
    const auto value = crypto::random_u64();
    ASSERT_TRUE(value.has_value());
    seen.insert(*value);
  }
  // Any repeat among the 64 draws fails the test.
  EXPECT_EQ(seen.size(), 64u);
  std::array<std::uint8_t, 0> none{};
  // A zero-length buffer still counts as a success.
  EXPECT_TRUE(crypto::random_bytes(none));
}

}  // namespace
