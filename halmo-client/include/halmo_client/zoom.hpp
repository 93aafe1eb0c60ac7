// Digital zoom of the live picture: the mouse wheel and two-finger pinches
// change a scale and a translation that the page applies to the video as a
// CSS transform. The enlarged picture always covers the view.
#pragma once

#include <optional>
#include <string>

namespace halmo_client::zoom {

// Below this a scale counts as no zoom.
inline constexpr double kMinZoomed = 1.03;
inline constexpr double kMaxScale = 4;

struct Zoom {
  double scale = 1;  // 1 to 4; 1 is no zoom
  double x = 0;      // translation in fractions of the view, 1 - scale to 0
  double y = 0;

  // Scale held to 1..4 and the translation to cover the view; a part that
  // is not finite, or a scale under kMinZoomed, gives the neutral state.
  Zoom clamp() const;

  // A wheel turn of `delta` at (px, py) in fractions of the view: every 100
  // units down shrink by a factor 1.2, up enlarge by it; the point under the
  // pointer stays. A delta of 0 or not finite changes nothing.
  Zoom wheel(double px, double py, double delta) const;

  // A pinch from this state: (x0, y0) and d0 its centre and finger distance
  // when it began, (x1, y1) and d1 now. The picture point under the first
  // centre moves under the current one; without two distances above 0 the
  // scale stays and the pinch only pans.
  Zoom gesture(double x0, double y0, double d0, double x1, double y1, double d1) const;

  // "translate({x}%, {y}%) scale({scale})", four decimals and a point;
  // none without zoom.
  std::optional<std::string> css() const;

  // The scale with one decimal and a decimal comma, then "×": "1,5×".
  std::string label() const;

  friend bool operator==(const Zoom&, const Zoom&) = default;
};

}  // namespace halmo_client::zoom
