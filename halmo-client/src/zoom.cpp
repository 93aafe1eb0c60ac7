#include "halmo_client/zoom.hpp"

#include <algorithm>
#include <cmath>

#include "halmo_client/detail.hpp"
#include "halmo_proto/number.hpp"

namespace halmo_client::zoom {
namespace {

namespace number = halmo_proto::number;

constexpr double kWheelStep = 1.2;  // the factor of 100 wheel units

bool finite(const Zoom& z) { return std::isfinite(z.scale) && std::isfinite(z.x) && std::isfinite(z.y); }

// Not finite or not zoomed: neutral. Otherwise the translation is held so
// that the picture covers the view; adding 0 turns a -0 into 0.
Zoom settle(Zoom z) {
  if (!finite(z) || z.scale < kMinZoomed) return Zoom{};
  z.x = std::clamp(z.x, 1 - z.scale, 0.0) + 0.0;
  z.y = std::clamp(z.y, 1 - z.scale, 0.0) + 0.0;
  return z;
}

// NaN stays NaN, so settling turns it neutral.
double hold_scale(double s) { return std::isnan(s) ? s : std::clamp(s, 1.0, kMaxScale); }

}  // namespace

Zoom Zoom::clamp() const {
  if (!finite(*this)) return Zoom{};
  return settle(Zoom{hold_scale(scale), x, y});
}

Zoom Zoom::wheel(double px, double py, double delta) const {
  if (delta == 0 || !std::isfinite(delta)) return *this;
  const double s = hold_scale(scale * std::pow(kWheelStep, -delta / 100));
  return settle(Zoom{s, px - s * (px - x) / scale, py - s * (py - y) / scale});
}

Zoom Zoom::gesture(double x0, double y0, double d0, double x1, double y1, double d1) const {
  const double s = hold_scale(d0 > 0 && d1 > 0 ? scale * d1 / d0 : scale);
  return settle(Zoom{s, x1 - s * (x0 - x) / scale, y1 - s * (y0 - y) / scale});
}

std::optional<std::string> Zoom::css() const {
  if (!finite(*this) || scale < kMinZoomed) return std::nullopt;
  return "translate(" + number::fixed(x * 100, 4) + "%, " + number::fixed(y * 100, 4) + "%) scale(" +
         number::fixed(scale, 4) + ")";
}

std::string Zoom::label() const { return detail::reading(scale, "") + "×"; }

}  // namespace halmo_client::zoom
