#include "halmo_client/dash.hpp"

#include <cmath>

namespace halmo_client::dash {

std::vector<double> finite_values(std::span<const double> values) {
  std::vector<double> out;
  out.reserve(values.size());
  for (double v : values) {
    if (std::isfinite(v)) out.push_back(v);
  }
  return out;
}

}  // namespace halmo_client::dash
