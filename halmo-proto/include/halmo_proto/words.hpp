// Word tables: the exact word that stands for each member of an enum on the
// wire, read and written through one table so the two never drift apart.
//
//   constexpr words::Table<Link, 4> kLinkWords{{
//       {Link::Lan, "lan"}, {Link::Wifi, "wifi"}, {Link::Ap, "ap"}, {Link::None, "none"}}};
//   static_assert(words::in_order(kLinkWords));
//
// A table that writes lists every member once, in the enum's order, so a
// member finds its word at once; `in_order` checks that where it is
// declared. A table only read may give one member several words.
//
// A phrase table gives the text shown for a word a peer sends (an error
// code, a refusal reason), where the words are open-ended and have no enum:
//
//   constexpr words::Phrase kCodeTexts[] = {{"offline", "Camera đang mất kết nối."}, ...};
//   if (const auto text = words::phrase_of(kCodeTexts, code)) return std::string(*text);
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace halmo_proto::words {

template <typename Enum, std::size_t N>
using Table = std::array<std::pair<Enum, std::string_view>, N>;

// True when entry i holds the member numbered i, for every entry.
template <typename Enum, std::size_t N>
constexpr bool in_order(const Table<Enum, N>& table) {
  for (std::size_t i = 0; i < N; ++i)
    if (static_cast<std::size_t>(table[i].first) != i) return false;
  return true;
}

// The word of `e`, from a table in order that lists it.
template <typename Enum, std::size_t N>
constexpr std::string_view word_of(const Table<Enum, N>& table, Enum e) {
  return table[static_cast<std::size_t>(e)].second;
}

// The member whose word is exactly `s`: no trimming, no case folding. The
// first entry wins where two give the same word.
template <typename Enum, std::size_t N>
constexpr std::optional<Enum> parse_word(const Table<Enum, N>& table, std::string_view s) {
  for (const auto& [member, word] : table)
    if (word == s) return member;
  return std::nullopt;
}

struct Phrase {
  std::string_view word;
  std::string_view text;
};

// The text for exactly `word`; the first entry wins.
constexpr std::optional<std::string_view> phrase_of(std::span<const Phrase> table, std::string_view word) {
  for (const Phrase& entry : table)
    if (entry.word == word) return entry.text;
  return std::nullopt;
}

}  // namespace halmo_proto::words
