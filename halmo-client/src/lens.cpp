/*
 * Holds the optical zoom control's logic: stepping the zoom within the camera's range, formatting
 * zoom values kept in hundredths, building the LensView the control draws from camera status plus
 * pending UI state, and wording errors. A requested zoom (`want`) takes the place of the reported
 * one in base, lens_view's label and its slider value, so the control shows where it is heading
 * while the lens moves. The percentage bar alone follows the reported zoom.
 */
#include "halmo_client/lens.hpp"

#include <algorithm>
#include <utility>

#include "halmo_proto/text.hpp"
#include "halmo_proto/words.hpp"

namespace halmo_client::lens {
namespace {

namespace proto_lens = halmo_proto::lens;
namespace words = halmo_proto::words;

struct Range {
  std::uint16_t min;
  std::uint16_t max;
};

// The camera's range, when it reports both ends in order.
std::optional<Range> usable_range(const std::optional<LensStatus>& status) {
  if (!status || !status->zoom_min || !status->zoom_max || *status->zoom_min >= *status->zoom_max) return std::nullopt;
  return Range{*status->zoom_min, *status->zoom_max};
}

constexpr std::string_view kGeneric = "Không điều khiển được ống kính. Thử lại";
constexpr words::Phrase kCodeTexts[] = {
    {"offline", "Camera đang mất kết nối"},
    {"lens_busy", "Ống kính đang chạy. Thử lại sau giây lát"},
    {"device_busy", "Camera đang cập nhật firmware. Thử lại sau vài phút"},
    {"unsupported", "Camera này không điều khiển được ống kính"},
    {"device_timeout", "Camera không trả lời. Thử lại"},
};
constexpr std::string_view kOutOfReach = "Ống kính không tới được mức này";

constexpr std::string_view kFocusing = "Đang lấy nét…";
constexpr std::string_view kMoving = "Ống kính đang chạy…";
constexpr std::string_view kStarting = "Ống kính đang khởi động…";

}  // namespace

std::optional<std::uint16_t> base(std::optional<std::uint16_t> status_zoom, std::optional<std::uint16_t> want) {
  // The pending request wins over what the camera last reported.
  return want ? want : status_zoom;
}

std::optional<std::uint16_t> step(const std::optional<LensStatus>& status, std::optional<std::uint16_t> from, bool up) {
  if (!from) from = status ? status->zoom : std::nullopt;
  if (!from) return std::nullopt;
  // When the camera gives no usable range, the protocol's own zoom limits bound the step.
  const Range range = usable_range(status).value_or(Range{proto_lens::kMinZoomX100, proto_lens::kMaxZoomX100});
  // The sum is taken in int, so stepping past 0 or 65535 is pinned instead of wrapping the u16.
  // The clamp then keeps the result inside the range.
  const int next = up ? std::min(*from + kStep, 65535) : std::max(*from - kStep, 0);
  return static_cast<std::uint16_t>(std::clamp<int>(next, range.min, range.max));
}

std::string zoom_text(std::uint16_t zoom) {
  // Rounds hundredths to the nearest tenth and prints it with a comma decimal. Examples: 1234 →
  // 124 tenths → "12,4×"; 95 → 10 tenths → "1,0×".
  const unsigned tenths = (zoom + 5u) / 10;
  return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + "×";
}

LensView lens_view(const std::optional<LensStatus>& status, const LensUi& ui) {
  LensView v;
  const std::optional<std::uint16_t> reported = status ? status->zoom : std::nullopt;
  const std::optional<std::uint16_t> z = ui.want ? ui.want : reported;
  // With no status at all the lens counts as ready; with status, an absent ready flag also counts
  // as ready.
  const bool ready = !status || status->ready.value_or(true);

  // Moving while a request is being sent, while the camera reports busy, or while the wanted zoom
  // differs from the reported one.
  v.moving = ui.sending || (status && status->busy == true) || (ui.want && reported != ui.want);

  // Only one note is shown, in this priority: error, focusing, moving, starting.
  if (ui.err) {
    v.note = *ui.err;
  } else if (ui.focusing) {
    v.note = kFocusing;
  } else if (v.moving) {
    v.note = kMoving;
  } else if (!ready) {
    v.note = kStarting;
  }

  if (z) v.label = "Zoom quang " + zoom_text(*z);

  const std::optional<Range> range = usable_range(status);
  if (range && z) {
    v.min = range->min;
    v.max = range->max;
    v.value = std::clamp(*z, range->min, range->max);
    if (reported) {
      v.bar = Bar::Reported;
      // The bar follows the reported zoom, capped at max and held at 0 below min. Example: range
      // 100–500 with 300 reported → (300-100)*100/400 = 50 %.
      const unsigned r = std::min(*reported, range->max);
      const unsigned pct = r < range->min ? 0u : (r - range->min) * 100u / (range->max - range->min);
      v.pct = static_cast<std::uint8_t>(pct);
    } else {
      v.bar = Bar::Requested;
    }
  }

  const bool enabled = z && !ui.focusing && ready;
  // With a known range the buttons also stop at its ends. Without one, both directions stay
  // enabled and step clamps to the protocol limits.
  if (range) {
    v.can_out = enabled && range->min < *z;
    v.can_in = enabled && *z < range->max;
  } else {
    v.can_out = enabled;
    v.can_in = enabled;
  }
  // Idle needs ready, not focusing and not moving. An error note alone does not clear it.
  v.idle = ready && !ui.focusing && !v.moving;
  return v;
}

std::string error_text(std::string_view code, std::string_view reason) {
  // A refusal with "gia_tri_sai" means the level is out of reach; any other refusal gets the
  // generic text. Other codes use kCodeTexts; unknown codes show the trimmed reason, or the
  // generic text when it is blank.
  if (code == "device_refused") return std::string(reason == "gia_tri_sai" ? kOutOfReach : kGeneric);
  if (const auto phrase = words::phrase_of(kCodeTexts, code)) return std::string(*phrase);
  const std::string_view trimmed = halmo_proto::text::trim(reason);
  if (trimmed.empty()) return std::string(kGeneric);
  return std::string(trimmed);
}

}  // namespace halmo_client::lens
