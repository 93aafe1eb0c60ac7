#include "halmo_proto/base64.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "halmo_proto/text.hpp"

namespace {

using halmo_proto::base64::decode;
using halmo_proto::base64::decoded_size;
using halmo_proto::base64::encode;

TEST(Base64, KnownVectorsBothWays) {
  struct Case { std::string bytes; const char* text; };
  const Case cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\x00\x00\x00", 3), "AAAA"},
      {"\xFB\xFF\xBF", "+/+/"},
      {"\xFF\xFF\xFF\xFF", "/////w=="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode(c.bytes), c.text) << c.text;
    EXPECT_EQ(decode(c.text), c.bytes) << c.text;
    EXPECT_EQ(decoded_size(c.text), c.bytes.size()) << c.text;
  }
}

TEST(Base64, RefusesEveryNonCanonicalText) {
  const char* cases[] = {
      "Zh==",      // trailing bits set after one byte
      "Zm9=",      // trailing bits set after two bytes
      "Zg=",       // length not a multiple of four
      "Zg",        // padding left out
      "Z===",      // three padding characters
      "====",      // padding only
      "Zg==Zg==",  // padding in the middle
      "Zg=a",      // padding before a symbol
      "Zm9v\n",    // line break
      "Zm 9v",     // blank inside
      " Zm9v",     // blank before
      "Zm9-",      // URL-safe alphabet
      "Zm9_",      // URL-safe alphabet
      "Zm9v\xC3\xA9==",
  };
  for (const char* text : cases) {
    EXPECT_EQ(decode(text), std::nullopt) << text;
    EXPECT_EQ(decoded_size(text), std::nullopt) << text;
  }
  const std::string with_nul("Zm\0v", 4);
  EXPECT_EQ(decode(with_nul), std::nullopt);
  EXPECT_EQ(decoded_size(with_nul), std::nullopt);
}

TEST(Base64, RoundTripsEveryByteValueAndLength) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(decode(encode(all)), all);

  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> byte(0, 255);
  for (std::size_t size = 0; size < 200; ++size) {
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>(byte(rng)));
    const std::string text = encode(bytes);
    ASSERT_EQ(text.size(), (size + 2) / 3 * 4);
    ASSERT_EQ(decoded_size(text), size);
    ASSERT_EQ(decode(text), bytes) << text;
  }
}

TEST(Base64, OneBadCharacterAnywhereRefusesTheWhole) {
  const std::string good = encode(std::string(3000, 'x'));
  for (std::size_t at : {std::size_t{0}, std::size_t{1}, good.size() / 2, good.size() - 1}) {
    std::string bad = good;
    bad[at] = '.';
    EXPECT_EQ(decode(bad), std::nullopt) << at;
    EXPECT_EQ(decoded_size(bad), std::nullopt) << at;
  }
}

TEST(Base64, AlphabetTablesDifferOnlyInTheLastTwo) {
  // Every byte value: the two alphabets agree on letters and digits, each
  // owns its own pair for 62 and 63, and the padding has no value.
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const std::uint8_t standard = halmo_proto::base64::value_of(c);
    const std::uint8_t url = halmo_proto::base64::url_value_of(c);
    if (halmo_proto::text::is_ascii_alnum(c)) {
      EXPECT_EQ(standard, url) << b;
      EXPECT_LT(standard, 62) << b;
      EXPECT_EQ(encode(std::string(1, static_cast<char>(standard << 2)))[0], c) << b;
    } else if (c == '+' || c == '/') {
      EXPECT_EQ(standard, c == '+' ? 62 : 63);
      EXPECT_EQ(url, halmo_proto::base64::kNoValue);
    } else if (c == '-' || c == '_') {
      EXPECT_EQ(url, c == '-' ? 62 : 63);
      EXPECT_EQ(standard, halmo_proto::base64::kNoValue);
    } else {
      EXPECT_EQ(standard, halmo_proto::base64::kNoValue) << b;
      EXPECT_EQ(url, halmo_proto::base64::kNoValue) << b;
    }
  }
}

}  // namespace
