/*
 * Pan-tilt control logic for a camera page. Speed keeps a value in 1..100, parsed from a word or
 * digits and scaled by joystick deflection. Hold turns a press into one step, and after kHoldMs
 * into continuous moves. It sends a new move only when none is outstanding and the direction or
 * speed changed or kRefreshMs passed, and it sends Stop on release only if moves were sent. Free
 * functions map joystick offsets to eight directions, map screen positions to axes, add presets,
 * snap patrol dwell times and build status and error texts.
 */
#include "halmo_client/ptz.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "halmo_client/fmt.hpp"
#include "halmo_proto/text.hpp"
#include "halmo_proto/words.hpp"

namespace halmo_client::ptz {
namespace {

namespace api = halmo_proto::api;
namespace text = halmo_proto::text;
namespace words = halmo_proto::words;

// Gives 0 when now is not after the stamp, so a clock stepping back cannot underflow.
std::uint64_t since(std::uint64_t now_ms, std::uint64_t stamp_ms) { return now_ms > stamp_ms ? now_ms - stamp_ms : 0; }

// The step on press grows with the speed.
std::uint8_t step_pct(std::uint8_t speed) {
  // For example, speed 10 steps 1%, 25 steps 2% and 26 steps 3%.
  if (speed <= 10) return 1;
  if (speed <= 25) return 2;
  return 3;
}

struct SpeedWord {
  std::string_view word;
  std::uint8_t speed;
};
constexpr SpeedWord kSpeedWords[] = {{"cham", 5}, {"vua", 15}, {"nhanh", 35}};

// Joystick sectors of 45°, counted clockwise on screen from "right".
constexpr PtzDir kSectors[] = {PtzDir::Right,  PtzDir::RightDown, PtzDir::Down,    PtzDir::LeftDown, PtzDir::Left,
                               PtzDir::LeftUp, PtzDir::Up,        PtzDir::RightUp, PtzDir::Right};

std::uint8_t axis(std::uint32_t v, bool as_screen) {
  if (as_screen) return static_cast<std::uint8_t>(std::min<std::uint32_t>(v, 100));
  // A reversed axis maps v to 100 − v, with values above 100 giving 0. For example, 30 → 70, while
  // a screen-aligned axis just caps at 100.
  return static_cast<std::uint8_t>(v > 100 ? 0 : 100 - v);
}

constexpr std::string_view kGeneric = "Không điều khiển được camera. Thử lại";
constexpr words::Phrase kCodeTexts[] = {
    {"device_timeout", "Camera không trả lời. Thử lại"},
    {"device_busy", "Camera đang cập nhật firmware. Thử lại sau vài phút"},
    {"unsupported", "Camera này không quay quét được"},
    {"offline", "Camera đang mất kết nối"},
};
// "device_refused", by its reason.
constexpr words::Phrase kRefusedTexts[] = {
    {"ap_hong", "Motor quay của camera không trả lời"},
    {"gia_tri_sai", "Camera không quay tới được chỗ này"},
};

}  // namespace

// ---- Speed ----

Speed Speed::of(std::uint64_t n) { return Speed(static_cast<std::uint8_t>(std::clamp<std::uint64_t>(n, 1, 100))); }

Speed Speed::parse(std::optional<std::string_view> given) {
  if (!given) return Speed{};
  const std::string_view t = text::trim(*given);
  for (const SpeedWord& w : kSpeedWords)
    if (w.word == t) return Speed(w.speed);
  const std::optional<std::uint64_t> n = text::parse_decimal(t, 255);
  // An unknown word, a non-number or a value outside 1..100 gives the default speed, not a clamped
  // one.
  if (!n || *n < 1 || *n > 100) return Speed{};
  return Speed(static_cast<std::uint8_t>(*n));
}

std::string Speed::code() const { return std::to_string(value_); }

Speed Speed::scaled(std::uint32_t percent) const {
  // Rounds value × percent / 100 to the nearest whole number and keeps at least 1 and at most 100.
  // For example, 15 at 50% → 800/100 = 8, 1 at 40% → 90 → 1, and 60 at 200% → 120 → 100.
  const std::uint64_t x = std::uint64_t{value_} * percent + 50;
  if (x < 100) return Speed(1);
  return Speed(static_cast<std::uint8_t>(std::min<std::uint64_t>(x / 100, 100)));
}

std::string speed_key(std::int64_t camera) { return "halmo.ptz.speed." + std::to_string(camera); }

// ---- Hold ----

PtzOp Hold::move(std::uint64_t now_ms) {
  // Requires a held direction; every caller sets dir_ before reaching here.
  const Sent s{*dir_, move_speed()};
  sent_ = s;
  // Blocks further moves until move_done reports this one answered.
  busy_ = true;
  sent_at_ = now_ms;
  return PtzOp{PtzOp::Move{s.dir, s.speed}};
}

std::optional<PtzOp> Hold::send_move(std::uint64_t now_ms) {
  if (busy_) return std::nullopt;
  // An unchanged move is repeated only every kRefreshMs, while a new direction or speed goes out
  // as soon as the previous move is answered.
  if (sent_ == Sent{*dir_, move_speed()} && since(now_ms, sent_at_) < kRefreshMs) return std::nullopt;
  return move(now_ms);
}

std::optional<PtzOp> Hold::press(PtzDir dir, std::uint64_t now_ms) {
  // A press while idle, or still in the step phase, sends a single step and restarts the hold
  // timer. A press while moving only changes direction.
  if (!dir_ || !moving_) {
    pressed_at_ = now_ms;
    sent_at_ = 0;
    dir_ = dir;
    sent_.reset();
    moving_ = false;
    return PtzOp{PtzOp::Step{dir, step_pct(speed_.value())}};
  }
  dir_ = dir;
  return send_move(now_ms);
}

std::optional<PtzOp> Hold::tick(std::uint64_t now_ms) {
  if (!dir_) return std::nullopt;
  if (!moving_) {
    // Until kHoldMs has passed nothing more is sent, so a tap stays one step.
    if (since(now_ms, pressed_at_) < kHoldMs) return std::nullopt;
    moving_ = true;
  }
  return send_move(now_ms);
}

std::optional<PtzOp> Hold::move_done(std::uint64_t now_ms) {
  // Cleared even when no further move follows, so a later tick can send again.
  busy_ = false;
  if (!dir_ || !moving_) return std::nullopt;
  return send_move(now_ms);
}

std::optional<PtzOp> Hold::release() {
  if (!dir_) return std::nullopt;
  dir_.reset();
  sent_.reset();
  // Releasing after only a step sends no Stop.
  if (!moving_) return std::nullopt;
  moving_ = false;
  return PtzOp{PtzOp::Stop{}};
}

// ---- Joystick and taps ----

std::optional<Joy> joy_dir(double dx, double dy, double radius) {
  // Rejects non-finite offsets and a radius that is not positive, NaN included.
  if (!std::isfinite(dx) || !std::isfinite(dy) || !(radius > 0)) return std::nullopt;
  const double r = std::hypot(dx, dy) / radius;
  // Deflection under a quarter of the radius is a dead zone.
  if (!(r >= 0.25)) return std::nullopt;
  double degrees = std::atan2(dy, dx) * 180 / std::numbers::pi;
  if (degrees < 0) degrees += 360;
  // Adding 22.5° centres each sector on its direction. For example, dx = dy = 1 gives 45°, and
  // 67.5/45 = 1 → RightDown. The cap keeps the index at 8 or below.
  const auto sector = std::min<std::size_t>(static_cast<std::size_t>((degrees + 22.5) / 45), 8);
  // Deflection past the radius still gives 200%.
  const std::uint32_t percent = r < 0.55 ? 50 : r < 0.85 ? 100 : 200;
  return Joy{kSectors[sector], percent};
}

std::pair<std::uint8_t, std::uint8_t> Axes::from_screen(std::uint32_t x, std::uint32_t y) const {
  return {axis(x, pan_as_screen), axis(y, tilt_as_screen)};
}

// ---- Presets and patrol ----

halmo_proto::Result<api::PtzPresets, std::string> preset_add(const api::PtzPresets& presets,
                                                             const std::optional<halmo_proto::ptz::PtzState>& state,
                                                             std::string_view name) {
  using Refused = halmo_proto::Err<std::string>;
  // Checks run in order: list full, no known pan and tilt, duplicate name, then the whole new
  // list's own check.
  if (presets.items.size() >= api::kMaxPresets) return Refused(std::string(kPresetsFull));
  if (!state || !state->pan || !state->tilt) return Refused(std::string(kNoPosition));
  std::string chosen(text::trim(name));
  if (chosen.empty()) chosen = preset_new_name(presets);
  for (const api::PtzPreset& p : presets.items)
    if (text::trim(p.name) == chosen) return Refused(std::string(kDuplicateName));
  api::PtzPresets out = presets;
  out.items.push_back(api::PtzPreset{std::move(chosen), *state->pan, *state->tilt});
  if (const std::optional<std::string_view> problem = out.check()) return Refused(std::string(*problem));
  return out;
}

std::string preset_new_name(const api::PtzPresets& presets) {
  // Among n + 1 numbers one is always free.
  for (std::size_t n = 1;; ++n) {
    // Tries numbered names from 1 upward and returns the first not already used.
    std::string name = "Vị trí " + std::to_string(n);
    const bool taken = std::any_of(presets.items.begin(), presets.items.end(),
                                   [&](const api::PtzPreset& p) { return text::trim(p.name) == name; });
    if (!taken) return name;
  }
}

std::uint16_t dwell_snap(std::uint32_t seconds) {
  // The step is chosen from the unclamped input, and the value is clamped again after rounding in
  // case it lands outside the bounds. For example, 47 → 49 → 45, 53 → 55 → 55, and 70 → 77 → 75.
  const std::uint32_t step = seconds <= 60 ? 5 : 15;
  std::uint32_t v = std::clamp<std::uint32_t>(seconds, api::kMinDwell, api::kMaxDwell);
  v += step / 2;
  v -= v % step;
  return static_cast<std::uint16_t>(std::clamp<std::uint32_t>(v, api::kMinDwell, api::kMaxDwell));
}

std::string dwell_text(std::uint32_t seconds) { return fmt::minutes_seconds(seconds); }

// ---- Texts ----

std::string status_text(const std::optional<halmo_proto::ptz::PtzState>& state, bool turning,
                        std::optional<std::string_view> note) {
  // A note overrides everything, and the result is empty when there is nothing to report.
  if (note) return std::string(*note);
  if (turning) return "Đang quay…";
  if (state && state->ready == false) return "Camera đang chỉnh motor…";
  return {};
}

std::string error_text(std::string_view code, std::string_view reason) {
  // Refusals are explained only by their reason. An unknown reason gives the generic line and
  // never the raw reason text.
  if (code == "device_refused") {
    if (const auto phrase = words::phrase_of(kRefusedTexts, reason)) return std::string(*phrase);
    return std::string(kGeneric);
  }
  if (const auto phrase = words::phrase_of(kCodeTexts, code)) return std::string(*phrase);
  // Other unknown codes show the trimmed reason, or the generic line when it is blank.
  const std::string_view trimmed = text::trim(reason);
  if (trimmed.empty()) return std::string(kGeneric);
  return std::string(trimmed);
}

}  // namespace halmo_client::ptz
