// Optical zoom of cameras with a motorised lens: the zoom bar and buttons
// the viewer draws from the camera's lens status and the page's own pending
// request, the next zoom value of a button press, and the texts. Zoom
// values are hundredths of magnification (100 is 1.0×); without a usable
// range from the camera, 100 to 2000 is assumed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "halmo_proto/api.hpp"
#include "halmo_proto/lens.hpp"

namespace halmo_client::lens {

using halmo_proto::api::LensStatus;

// Each press moves the zoom by this: 0.1×.
inline constexpr std::uint16_t kStep = 10;

// The page's own lens state.
struct LensUi {
  std::optional<std::string> err;     // the text of the last failed lens command
  std::optional<std::uint16_t> want;  // asked for, not confirmed by the camera yet
  bool sending = false;               // a lens command awaits its result
  bool focusing = false;              // a focus command runs
  friend bool operator==(const LensUi&, const LensUi&) = default;
};

// Whether and how the zoom bar shows.
enum class Bar : std::uint8_t {
  Requested = 0,  // the range and a requested zoom are known, the camera reports none
  Reported = 1,   // the camera's reported zoom, at `pct`
  Hidden = 2,     // no usable range, or no zoom known
};

struct LensView {
  std::string label;  // "Zoom quang {zoom_text}", or empty without a zoom
  std::string note;   // the status line
  Bar bar = Bar::Hidden;
  std::uint8_t pct = 0;   // where the reported zoom stands in the range, with Reported
  std::uint16_t min = 0;  // the range and the shown zoom within it, unless Hidden
  std::uint16_t max = 0;
  std::uint16_t value = 0;
  bool moving = false;   // the lens moves or is about to
  bool can_in = false;   // the zoom-in button is enabled
  bool can_out = false;  // the zoom-out button is enabled
  bool idle = false;     // ready, not focusing, not moving
  friend bool operator==(const LensView&, const LensView&) = default;
};

// The value a press starts from: the pending request, else the camera's zoom.
std::optional<std::uint16_t> base(std::optional<std::uint16_t> status_zoom, std::optional<std::uint16_t> want);

// One press from `from` (the camera's zoom when none), up or down by kStep,
// held to the camera's range or 100..2000. None without a zoom to start from.
std::optional<std::uint16_t> step(const std::optional<LensStatus>& status, std::optional<std::uint16_t> from, bool up);

// "12,5×": the zoom to the nearest tenth, halves up, a decimal comma.
std::string zoom_text(std::uint16_t zoom);

// What the page draws. A status that does not say whether the lens is
// ready counts as ready, as no status does.
LensView lens_view(const std::optional<LensStatus>& status, const LensUi& ui);

// The message of a failed lens command, by its code and reason.
std::string error_text(std::string_view code, std::string_view reason);

}  // namespace halmo_client::lens
