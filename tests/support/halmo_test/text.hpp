// Text helpers the test suites share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace halmo_test {

// `times` copies of `piece`, one after another: the long texts that limits
// are checked with.
inline std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

}  // namespace halmo_test
