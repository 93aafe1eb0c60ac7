/*
 * Checks the tables that pair enum members with their words, both at compile time through
 * static_asserts and at run time: for a table in order, word_of and parse_word must agree on every
 * entry, and parse_word must accept only the exact word.
 */
#include "halmo_proto/words.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace {

namespace words = halmo_proto::words;

enum class Light : std::uint8_t { Off, On, Blink };

constexpr words::Table<Light, 3> kLightWords{{{Light::Off, "off"}, {Light::On, "on"}, {Light::Blink, "blink"}}};
static_assert(words::in_order(kLightWords));
static_assert(words::word_of(kLightWords, Light::Blink) == "blink");
static_assert(words::parse_word(kLightWords, "on") == Light::On);

// Read only: two words for one member, so not in order.
constexpr words::Table<Light, 3> kReadOnly{{{Light::On, "bat"}, {Light::On, "on"}, {Light::Off, "tat"}}};
static_assert(!words::in_order(kReadOnly));

TEST(Words, EveryMemberReadsBackFromItsWord) {
  for (const auto& [member, word] : kLightWords) {
    EXPECT_EQ(words::word_of(kLightWords, member), word);
    EXPECT_EQ(words::parse_word(kLightWords, word), member) << word;
  }
}

TEST(Words, OnlyTheExactWordReads) {
  const std::string_view others[] = {"", "On", " on", "on ", "o", "onn", "blinks"};
  for (std::string_view w : others) EXPECT_EQ(words::parse_word(kLightWords, w), std::nullopt) << w;
  // A view of "on" followed by a NUL byte is three bytes long and must not read, so parse_word
  // compares the whole length instead of stopping at the terminator.
  EXPECT_EQ(words::parse_word(kLightWords, std::string_view("on\0", 3)), std::nullopt);
  EXPECT_EQ(words::parse_word(kReadOnly, "bat"), Light::On);
  EXPECT_EQ(words::parse_word(kReadOnly, "tat"), Light::Off);
}

}  // namespace
