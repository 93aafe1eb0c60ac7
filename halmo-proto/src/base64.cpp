#include "halmo_proto/base64.hpp"

#include <array>
#include <cstdint>

namespace halmo_proto::base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::uint8_t kInvalid = kNoValue;

// Six-bit value of each byte, kInvalid outside the alphabet ('=' included).
constexpr std::array<std::uint8_t, 256> values_of(const char (&alphabet)[65]) {
  std::array<std::uint8_t, 256> values{};
  values.fill(kInvalid);
  for (std::uint8_t i = 0; i < 64; ++i) values[static_cast<unsigned char>(alphabet[i])] = i;
  return values;
}
constexpr std::array<std::uint8_t, 256> kValues = values_of(kAlphabet);
constexpr std::array<std::uint8_t, 256> kUrlValues = values_of(kUrlAlphabet);

// What the text holds once its shape is known to be canonical: the number of
// characters before the padding and the number of bytes they decode to.
struct Shape {
  std::size_t symbols;
  std::size_t bytes;
};

// Checks length, padding and the zero trailing bits; the characters before
// the last group are left to the caller's pass.
std::optional<Shape> shape_of(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  if (text.empty()) return Shape{0, 0};
  std::size_t padding = 0;
  while (padding < 3 && text[text.size() - 1 - padding] == '=') ++padding;
  if (padding > 2) return std::nullopt;
  const std::size_t symbols = text.size() - padding;
  // The last group's characters must all be in the alphabet and, with
  // padding, the bits that fall past the last byte must be zero.
  for (std::size_t i = text.size() - 4; i < symbols; ++i) {
    if (value_of(text[i]) == kInvalid) return std::nullopt;
  }
  const std::uint8_t last = value_of(text[symbols - 1]);
  if (padding == 1 && (last & 0x03) != 0) return std::nullopt;
  if (padding == 2 && (last & 0x0F) != 0) return std::nullopt;
  return Shape{symbols, text.size() / 4 * 3 - padding};
}

}  // namespace

std::string encode(std::string_view bytes) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  std::string out((size + 2) / 3 * 4, '=');
  char* o = out.data();
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3, o += 4) {
    const std::uint32_t group = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
    o[0] = kAlphabet[group >> 18];
    o[1] = kAlphabet[(group >> 12) & 0x3F];
    o[2] = kAlphabet[(group >> 6) & 0x3F];
    o[3] = kAlphabet[group & 0x3F];
  }
  if (size - i == 1) {
    const std::uint32_t group = std::uint32_t{in[i]} << 16;
    o[0] = kAlphabet[group >> 18];
    o[1] = kAlphabet[(group >> 12) & 0x3F];
  } else if (size - i == 2) {
    const std::uint32_t group = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8);
    o[0] = kAlphabet[group >> 18];
    o[1] = kAlphabet[(group >> 12) & 0x3F];
    o[2] = kAlphabet[(group >> 6) & 0x3F];
  }
  return out;
}

std::optional<std::string> decode(std::string_view text) {
  const auto shape = shape_of(text);
  if (!shape) return std::nullopt;
  std::string out(shape->bytes, '\0');
  char* o = out.data();
  const std::size_t full_groups = shape->symbols / 4;
  for (std::size_t g = 0; g < full_groups; ++g, o += 3) {
    const char* in = text.data() + g * 4;
    const std::uint8_t a = value_of(in[0]);
    const std::uint8_t b = value_of(in[1]);
    const std::uint8_t c = value_of(in[2]);
    const std::uint8_t d = value_of(in[3]);
    // kInvalid is the only value with the high bit set.
    if (((a | b | c | d) & 0x80) != 0) return std::nullopt;
    const std::uint32_t group = (std::uint32_t{a} << 18) | (std::uint32_t{b} << 12) |
                                (std::uint32_t{c} << 6) | d;
    o[0] = static_cast<char>(group >> 16);
    o[1] = static_cast<char>((group >> 8) & 0xFF);
    o[2] = static_cast<char>(group & 0xFF);
  }
  // A padded last group: its characters were checked by shape_of.
  const std::size_t rest = shape->symbols % 4;
  if (rest != 0) {
    const char* in = text.data() + full_groups * 4;
    std::uint32_t group = (std::uint32_t{value_of(in[0])} << 18) | (std::uint32_t{value_of(in[1])} << 12);
    if (rest == 3) group |= std::uint32_t{value_of(in[2])} << 6;
    o[0] = static_cast<char>(group >> 16);
    if (rest == 3) o[1] = static_cast<char>((group >> 8) & 0xFF);
  }
  return out;
}

std::uint8_t value_of(char c) { return kValues[static_cast<unsigned char>(c)]; }

std::uint8_t url_value_of(char c) { return kUrlValues[static_cast<unsigned char>(c)]; }

std::optional<std::size_t> decoded_size(std::string_view text) {
  const auto shape = shape_of(text);
  if (!shape) return std::nullopt;
  for (std::size_t i = 0; i < shape->symbols; ++i) {
    if (value_of(text[i]) == kInvalid) return std::nullopt;
  }
  return shape->bytes;
}

}  // namespace halmo_proto::base64
