// The home overview: how serious the state of a device, a problem, a card or
// a place is.
#pragma once

#include <cstdint>

namespace halmo_client::overview {

// Ordered: where several severities meet, the larger counts.
enum class Level : std::uint8_t { Normal = 0, Warning = 1, Fault = 2 };

}  // namespace halmo_client::overview
