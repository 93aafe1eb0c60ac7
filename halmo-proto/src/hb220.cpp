/*
 * Builds and recognises metric keys for slots 1 to 8, each with a value key and "_name" and
 * "_unit" keys. It also merges fresh metrics into stored ones, dropping stale slot keys when a
 * mode is reported.
 */
#include "halmo_proto/hb220.hpp"

namespace halmo_proto::hb220 {
namespace {

constexpr std::string_view kPrefix = "mb";
constexpr std::string_view kNameSuffix = "_name";
constexpr std::string_view kUnitSuffix = "_unit";

// key_for(3, "_unit") gives "mb3_unit"; n itself is not range-checked.
std::string key_for(std::uint8_t n, std::string_view suffix) {
  std::string key(kPrefix);
  key.append(std::to_string(n));
  key.append(suffix);
  return key;
}

}  // namespace

std::string value_key(std::uint8_t n) { return key_for(n, {}); }
std::string name_key(std::uint8_t n) { return key_for(n, kNameSuffix); }
std::string unit_key(std::uint8_t n) { return key_for(n, kUnitSuffix); }

std::optional<std::uint8_t> slot_of(std::string_view key) {
  constexpr std::size_t kShort = 3;
  constexpr std::size_t kLong = kShort + kNameSuffix.size();
  // Only the lengths 3 and 8 pass, because both suffixes have five characters.
  if (!key.starts_with(kPrefix) || (key.size() != kShort && key.size() != kLong)) return std::nullopt;
  const char digit = key[2];
  // A single digit from 1 to 8: "mb0" and "mb9" are refused, and "mb10" already failed the length
  // check.
  if (digit < '1' || digit > '8') return std::nullopt;
  const std::string_view suffix = key.substr(kShort);
  if (!suffix.empty() && suffix != kNameSuffix && suffix != kUnitSuffix) return std::nullopt;
  return static_cast<std::uint8_t>(digit - '0');
}

std::vector<std::string> stale_keys(const value::Metrics& stored, const value::Metrics& fresh) {
  std::vector<std::string> keys;
  for (const auto& [key, v] : stored) {
    if (slot_of(key) && fresh.find(key) == fresh.end()) keys.push_back(key);
  }
  return keys;
}

void merge(value::Metrics& stored, const value::Metrics& fresh) {
  // Stale slot keys are removed only when the fresh set carries the mode key; otherwise old slots
  // stay.
  if (fresh.find(kModeKey) != fresh.end()) {
    for (const std::string& key : stale_keys(stored, fresh)) stored.erase(key);
  }
  // Fresh values overwrite stored ones key by key.
  for (const auto& [key, v] : fresh) stored.insert_or_assign(key, v);
}

}  // namespace halmo_proto::hb220
