// The gateway's Modbus read points. The gateway polls up to eight points and
// reports each as three metrics: "mbN" (the value), "mbN_name" and
// "mbN_unit", N from 1 to 8. A report carrying "rs_mode" carries the
// complete set, so points it leaves out are gone from the gateway.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halmo_proto/value.hpp"

namespace halmo_proto::hb220 {

inline constexpr std::string_view kModeKey = "rs_mode";

// "mb" + N, "mb" + N + "_name", "mb" + N + "_unit". Any N is formatted;
// the gateway's points are 1 to 8.
std::string value_key(std::uint8_t n);
std::string name_key(std::uint8_t n);
std::string unit_key(std::uint8_t n);

// The point number (1 to 8) of a Modbus point key, or nothing ("mb_err",
// "mb9", "mb10", "mb1_value" have none).
std::optional<std::uint8_t> slot_of(std::string_view key);

// The Modbus point keys of `stored` that `fresh` does not carry.
std::vector<std::string> stale_keys(const value::Metrics& stored, const value::Metrics& fresh);

// When `fresh` carries "rs_mode", drops the stored Modbus point keys it
// lacks; then writes every entry of `fresh` over `stored`, keeping the
// stored keys it does not mention.
void merge(value::Metrics& stored, const value::Metrics& fresh);

}  // namespace halmo_proto::hb220
