/*
 * Handles camera lens commands and lens state. LensOp holds one of six operations, and only zoom
 * carries a value, x100. It is built from an op word or from a device Cmd's params and written
 * back into a Cmd. LensState reads and writes the tagged lens event, whose zoom fields are bounded
 * by kMaxReportedZoom.
 */
#include "halmo_proto/lens.hpp"

#include <array>
#include <utility>

#include "halmo_proto/feature.hpp"

namespace halmo_proto::lens {

namespace {

// In the order of the variant's alternatives.
constexpr std::array<std::string_view, 6> kOpWords{"status", "zoom_in", "zoom_out", "zoom", "focus", "calibrate"};
// Index of "zoom" in kOpWords; it must stay in step with the word list and the variant.
constexpr std::size_t kZoomIndex = 3;

// A number param beyond this magnitude is refused even when whole.
constexpr double kFloatBound = 1'000'000.0;

// Bounds zoom values read from device state, separately from kMinZoomX100 and kMaxZoomX100, which
// bound commands.
constexpr std::uint64_t kMaxReportedZoom = 4000;

// The operations without a value, by word index; Zoom's slot is never used.
const std::array<LensOp, 6> kPlainOps{LensOp{LensOp::Status{}}, LensOp{LensOp::ZoomIn{}},
                                      LensOp{LensOp::ZoomOut{}}, LensOp{LensOp::Zoom{}},
                                      LensOp{LensOp::Focus{}},  LensOp{LensOp::Calibrate{}}};

}  // namespace

std::optional<LensOp> LensOp::parse(std::string_view op, std::optional<std::uint64_t> x100) {
  // "zoom" needs an x100 within its range, and every other op refuses one; for example, "zoom_in"
  // with an x100 gives nullopt, as does an unknown word.
  for (std::size_t i = 0; i < kOpWords.size(); ++i) {
    if (kOpWords[i] != op) continue;
    if (i == kZoomIndex) {
      if (!x100 || *x100 < kMinZoomX100 || *x100 > kMaxZoomX100) return std::nullopt;
      return LensOp{Zoom{static_cast<std::uint16_t>(*x100)}};
    }
    if (x100) return std::nullopt;
    return kPlainOps[i];
  }
  return std::nullopt;
}

std::optional<LensOp> LensOp::from_cmd(const device_msg::Cmd& cmd) {
  // Only op and x100 are accepted. Any other key, a non-text op or a bad number fails the command,
  // and op is required.
  if (cmd.params.empty()) return std::nullopt;
  std::optional<std::string_view> op;
  std::optional<std::uint64_t> x100;
  for (const auto& [key, v] : cmd.params) {
    if (key == "op") {
      const std::string* s = v.as_text();
      if (s == nullptr) return std::nullopt;
      op = *s;
    } else if (key == "x100") {
      x100 = feature::unsigned_number(v, kFloatBound);
      if (!x100) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  if (!op) return std::nullopt;
  return parse(*op, x100);
}

device_msg::Cmd LensOp::to_cmd(std::string id) const {
  device_msg::Cmd cmd = feature::make_cmd(std::move(id), std::string(kCmdName));
  cmd.params.insert_or_assign("op", value::Value::Text(std::string(word())));
  // Only Zoom adds x100, which matches parse's rule that the other ops refuse it.
  if (const Zoom* zoom = std::get_if<Zoom>(&v)) cmd.params.insert_or_assign("x100", value::Value::Int(zoom->x100));
  return cmd;
}

// The variant's index picks the word, which relies on kOpWords following the alternatives' order.
std::string_view LensOp::word() const { return kOpWords[v.index()]; }

LensState LensState::from_map(const json::Json& obj) {
  // Each zoom field is kept only if it lies in 1..kMaxReportedZoom, so a missing or out-of-range
  // field is left empty without affecting the others.
  const auto zoom_field = [&obj](std::string_view key) -> std::optional<std::uint16_t> {
    auto n = feature::uint_field(obj, key, 1, kMaxReportedZoom);
    if (!n) return std::nullopt;
    return static_cast<std::uint16_t>(*n);
  };
  LensState s;
  s.ref = feature::ref_field(obj);
  s.zoom = zoom_field("zoom");
  s.zoom_min = zoom_field("zoom_min");
  s.zoom_max = zoom_field("zoom_max");
  s.busy = feature::flag_field(obj, "busy");
  s.ready = feature::flag_field(obj, "ready");
  return s;
}

std::optional<LensState> LensState::from_event(std::string_view bytes) {
  // Bytes that event_object rejects for kTag give nullopt.
  auto obj = feature::event_object(bytes, kTag);
  if (!obj) return std::nullopt;
  return from_map(*obj);
}

std::string LensState::to_json() const {
  // Each field goes through add_opt, in the same order in which from_map reads them.
  feature::StateWriter w(kTag);
  w.add_opt("ref", ref);
  w.add_opt("zoom", zoom);
  w.add_opt("zoom_min", zoom_min);
  w.add_opt("zoom_max", zoom_max);
  w.add_opt("busy", busy);
  w.add_opt("ready", ready);
  return w.str();
}

}  // namespace halmo_proto::lens
