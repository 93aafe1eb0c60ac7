// JSON helpers the test suites share.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "halmo_proto/json.hpp"

namespace halmo_test {

// The value of a JSON text the test means to be valid: a text that is not
// fails the test and reads as null.
inline halmo_proto::json::Json parsed(std::string_view text) {
  auto j = halmo_proto::json::parse(text);
  EXPECT_TRUE(j.has_value()) << text;
  return j ? std::move(*j) : halmo_proto::json::Json();
}

// A record read from its text with `parse` and written back with `to_json`;
// nothing when the reader refuses the text.
template <typename Record>
std::optional<std::string> written_back(std::string_view text) {
  const auto record = Record::parse(text);
  if (!record) return std::nullopt;
  return (*record).to_json();
}

}  // namespace halmo_test
