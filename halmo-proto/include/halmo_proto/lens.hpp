// Lens zoom: the operations a camera's motorised zoom lens takes (the device
// command "lens") and the state it reports (the event tagged "lens"). The
// server builds an operation from the page's words "op" and "x100"; the camera
// reads the same operation back from the command's params.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "halmo_proto/device_msg.hpp"
#include "halmo_proto/json.hpp"

namespace halmo_proto::lens {

inline constexpr std::string_view kCmdName = "lens";
inline constexpr std::string_view kTag = "lens";

// A zoom factor times 100: 1× to 20×.
inline constexpr std::uint16_t kMinZoomX100 = 100;
inline constexpr std::uint16_t kMaxZoomX100 = 2000;

struct LensOp {
  struct Status {  // asks the lens to report its state
    friend bool operator==(const Status&, const Status&) = default;
  };
  struct ZoomIn {
    friend bool operator==(const ZoomIn&, const ZoomIn&) = default;
  };
  struct ZoomOut {
    friend bool operator==(const ZoomOut&, const ZoomOut&) = default;
  };
  struct Zoom {  // to an absolute factor
    std::uint16_t x100 = kMinZoomX100;  // 100 to 2000
    friend bool operator==(const Zoom&, const Zoom&) = default;
  };
  struct Focus {
    friend bool operator==(const Focus&, const Focus&) = default;
  };
  struct Calibrate {
    friend bool operator==(const Calibrate&, const Calibrate&) = default;
  };

  std::variant<Status, ZoomIn, ZoomOut, Zoom, Focus, Calibrate> v;

  // From the operation word and the zoom factor: "zoom" needs `x100` within
  // 100 to 2000, every other word needs it absent. Nothing for an unknown word.
  static std::optional<LensOp> parse(std::string_view op, std::optional<std::uint64_t> x100);

  // The camera's reading of a command's params (its name and id are not
  // looked at): "op" as Text, "x100" as an Int or a whole Float below
  // 1,000,000. Any other param, or a value of another kind, refuses it.
  static std::optional<LensOp> from_cmd(const device_msg::Cmd& cmd);

  // The command "lens" with `id` unchanged: "op", and "x100" for Zoom.
  device_msg::Cmd to_cmd(std::string id) const;

  // "status", "zoom_in", "zoom_out", "zoom", "focus", "calibrate".
  std::string_view word() const;

  friend bool operator==(const LensOp&, const LensOp&) = default;
};

// The reported lens state; every field absent when not reported. Zoom values
// are factors times 100.
struct LensState {
  std::optional<std::string> ref;         // at most 64 bytes
  std::optional<std::uint16_t> zoom;      // 1 to 4000
  std::optional<std::uint16_t> zoom_min;  // 1 to 4000
  std::optional<std::uint16_t> zoom_max;  // 1 to 4000
  std::optional<bool> busy;
  std::optional<bool> ready;

  // Nothing unless the bytes are one JSON object whose "t" is "lens".
  static std::optional<LensState> from_event(std::string_view bytes);
  // Field by field: a field missing, of the wrong kind or out of range is
  // absent. The three zoom values are read independently of each other.
  static LensState from_map(const json::Json& obj);
  // {"busy","ready","ref","t":"lens","zoom","zoom_max","zoom_min"}, present fields only.
  std::string to_json() const;

  friend bool operator==(const LensState&, const LensState&) = default;
};

}  // namespace halmo_proto::lens
