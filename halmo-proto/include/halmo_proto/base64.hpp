// Standard Base64 (RFC 4648 alphabet, with padding). Decoding is strict: the
// length is a multiple of four, padding only at the end, and the unused bits
// of the last character are zero, so every byte string has exactly one text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halmo_proto::base64 {

std::string encode(std::string_view bytes);

// Nothing on any character outside the alphabet, wrong padding or non-zero
// trailing bits. Blanks and line breaks are not skipped.
std::optional<std::string> decode(std::string_view text);

// The decoded size of a text that `decode` would accept, without decoding it.
std::optional<std::size_t> decoded_size(std::string_view text);

// The alphabet tables, for readers whose rules differ from `decode`'s: the
// six-bit value of a character, or kNoValue for any other byte ('=' included).
inline constexpr std::uint8_t kNoValue = 0xFF;
// The standard alphabet, "+" and "/" for 62 and 63.
std::uint8_t value_of(char c);
// The URL-safe alphabet, "-" and "_" for 62 and 63.
std::uint8_t url_value_of(char c);

}  // namespace halmo_proto::base64
