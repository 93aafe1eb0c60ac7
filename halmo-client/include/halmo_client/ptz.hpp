// Pan and tilt from the viewer: direction buttons and an on-screen joystick
// turned into the camera's pan-tilt operations, the user's speed setting, a
// tap on the picture as a position, saved positions (presets), patrol dwell
// times, and the status and error texts.
//
// A press sends a short step at once; held for 300 ms it becomes a
// continuous move, refreshed every 1000 ms, with at most one move command
// outstanding; letting go of a continuous hold sends a stop. Times are
// milliseconds since the Unix epoch, passed in by the page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "halmo_proto/api.hpp"
#include "halmo_proto/ptz.hpp"
#include "halmo_proto/result.hpp"

namespace halmo_client::ptz {

using halmo_proto::ptz::PtzDir;
using halmo_proto::ptz::PtzOp;

// A hold turns continuous after this.
inline constexpr std::uint64_t kHoldMs = 300;
// A continuous move is sent again after this, even unchanged.
inline constexpr std::uint64_t kRefreshMs = 1000;

// The user's speed, 1 to 100.
class Speed {
 public:
  static constexpr std::uint8_t kDefault = 15;

  Speed() = default;
  // 0 reads as 1, anything above 100 as 100.
  static Speed of(std::uint64_t n);
  // Trimmed: "cham" 5, "vua" 15, "nhanh" 35, or a decimal 1 to 100 with an
  // optional "+"; absent, empty or anything else: 15.
  static Speed parse(std::optional<std::string_view> text);

  std::uint8_t value() const { return value_; }
  // The stored form: the value in decimal.
  std::string code() const;
  // The speed times percent / 100, rounded half up, held to 1..100.
  Speed scaled(std::uint32_t percent) const;

  friend bool operator==(const Speed&, const Speed&) = default;

 private:
  explicit Speed(std::uint8_t value) : value_(value) {}
  std::uint8_t value_ = kDefault;
};

// The browser-storage key of a camera's speed: "halmo.ptz.speed." and its number.
std::string speed_key(std::int64_t camera);

// The direction and speed of the last move sent.
struct Sent {
  PtzDir dir = PtzDir::Left;
  std::uint8_t speed = 0;
  friend bool operator==(const Sent&, const Sent&) = default;
};

// One press-and-hold of a direction button or the joystick.
class Hold {
 public:
  explicit Hold(Speed speed = Speed{}) : speed_(speed) {}

  // The user's speed, for the step on press and for moves without an
  // alternative speed.
  void set_speed(Speed speed) { speed_ = speed; }
  // The joystick's speed for moves, or none to move at the user's speed.
  void set_alt_speed(std::optional<Speed> alt) { alt_ = alt; }

  // A new hold, unless a continuous one changes direction (the joystick):
  // a new hold sends a step of 1, 2 or 3 (speed up to 10, up to 25,
  // above); a continuous one sends a move in the new direction when free.
  std::optional<PtzOp> press(PtzDir dir, std::uint64_t now_ms);
  // The page's periodic timer while held: continuous from kHoldMs on, then
  // a move when the direction or speed changed, or kRefreshMs after the last
  // one, and never while a move is outstanding.
  std::optional<PtzOp> tick(std::uint64_t now_ms);
  // The result of the last move arrived: the move goes out at once when it
  // is due.
  std::optional<PtzOp> move_done(std::uint64_t now_ms);
  // Let go: a stop for a continuous hold, nothing before that.
  std::optional<PtzOp> release();

  std::optional<PtzDir> dir() const { return dir_; }
  std::optional<Sent> sent() const { return sent_; }
  std::uint64_t pressed_at() const { return pressed_at_; }
  std::uint64_t sent_at() const { return sent_at_; }
  bool moving() const { return moving_; }
  bool busy() const { return busy_; }
  // The speed moves use now.
  std::uint8_t move_speed() const { return (alt_ ? *alt_ : speed_).value(); }

 private:
  std::optional<PtzOp> send_move(std::uint64_t now_ms);
  PtzOp move(std::uint64_t now_ms);

  std::uint64_t pressed_at_ = 0;
  std::uint64_t sent_at_ = 0;
  Speed speed_;
  std::optional<Speed> alt_;
  std::optional<PtzDir> dir_;
  std::optional<Sent> sent_;
  bool moving_ = false;
  bool busy_ = false;
};

// A joystick deflection: the direction and the percentage of the user's
// speed to move at (50, 100 or 200 by distance from the centre).
struct Joy {
  PtzDir dir = PtzDir::Right;
  std::uint32_t percent = 100;
  friend bool operator==(const Joy&, const Joy&) = default;
};

// (dx, dy): the pointer's offset from the joystick's centre, y downwards;
// none for a non-finite offset, a radius not above 0, or a deflection
// below a quarter of the radius.
std::optional<Joy> joy_dir(double dx, double dy, double radius);

// How the camera's axes run against the screen's.
struct Axes {
  bool pan_as_screen = true;
  bool tilt_as_screen = true;

  // A tap at (x, y), in percent of the picture, as a (pan, tilt) position.
  std::pair<std::uint8_t, std::uint8_t> from_screen(std::uint32_t x, std::uint32_t y) const;
};

// ---- Presets and patrol ----

inline constexpr std::string_view kPresetsFull = "Đã đủ 8 vị trí. Xoá bớt ở Cài đặt > Quay quét.";
inline constexpr std::string_view kNoPosition = "Camera chưa báo vị trí. Thử lại sau vài giây.";
inline constexpr std::string_view kDuplicateName = "Đã có vị trí trùng tên.";

// The presets with the camera's current position added under `name`
// (trimmed; blank gives preset_new_name). Refused, in this order: 8
// presets already; no position known; a preset of that name; then
// whatever PtzPresets::check refuses.
halmo_proto::Result<halmo_proto::api::PtzPresets, std::string> preset_add(
    const halmo_proto::api::PtzPresets& presets, const std::optional<halmo_proto::ptz::PtzState>& state,
    std::string_view name);

// "Vị trí {n}" with the smallest n from 1 that no preset's trimmed name is.
std::string preset_new_name(const halmo_proto::api::PtzPresets& presets);

// A patrol dwell held to 5..300 s, to the nearest 5 s up to 60 s and the
// nearest 15 s above.
std::uint16_t dwell_snap(std::uint32_t seconds);
// "45 giây", "2 phút", "2 phút 30 giây".
std::string dwell_text(std::uint32_t seconds);

// ---- Texts ----

// The note when given (even empty); else "Đang quay…" while turning; else
// "Camera đang chỉnh motor…" while the camera reports itself not ready;
// else empty.
std::string status_text(const std::optional<halmo_proto::ptz::PtzState>& state, bool turning,
                        std::optional<std::string_view> note);

// The message of a failed pan-tilt command, by its code and reason.
std::string error_text(std::string_view code, std::string_view reason);

}  // namespace halmo_client::ptz
