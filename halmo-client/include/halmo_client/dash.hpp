// Dashboard helpers shared with the charts and the threshold dial.
#pragma once

#include <span>
#include <vector>

namespace halmo_client::dash {

// The finite numbers of `values`, in their order; NaN and infinities are
// dropped and nothing else changes. Charts and dials rely on exactly this.
std::vector<double> finite_values(std::span<const double> values);

}  // namespace halmo_client::dash
