/*
 * Builds download file names for event photos and turns AI results into labels. box_view maps a
 * detection box from picture pixels to percentages of a view through two centred crops: first the
 * picture to the 192×108 frame, then that frame to the view's aspect.
 */
#include "halmo_client/evphoto.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "halmo_client/civil.hpp"
#include "halmo_client/dlclip.hpp"
#include "halmo_client/thumb.hpp"
#include "halmo_proto/number.hpp"
#include "halmo_proto/text.hpp"

namespace halmo_client::evphoto {
namespace {

constexpr std::string_view kClipSuffix = ".mp4";
// The picture is first cropped to this frame, which the view then fills.
constexpr double kFrameW = 192;
constexpr double kFrameH = 108;
constexpr double kMinVisiblePct = 0.5;
constexpr double kNearTopPct = 22;
constexpr double kRightSidePct = 55;

bool positive_finite(double x) { return std::isfinite(x) && x > 0; }

}  // namespace

std::string photo_file_name(std::string_view name, std::uint64_t start, std::int32_t tz) {
  std::string base = dlclip::file_name(name, start, tz);
  // The clip name without its extension becomes the base, and the local second is appended; `tz`
  // is scaled by 60 into seconds.
  if (base.ends_with(kClipSuffix)) base.resize(base.size() - kClipSuffix.size());
  constexpr auto kLatest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // Starts beyond the int64 range are held at its maximum before the offset is added with
  // saturation.
  const auto held = static_cast<std::int64_t>(std::min(start, kLatest));
  const std::int64_t local = civil::add_sat(held, civil::clamp_offset(tz) * 60);
  const std::int64_t second = civil::floor_mod(local, 60);
  return base + "-" + halmo_proto::text::padded(second, 2) + ".jpg";
}

std::string bridge_file_name(std::int64_t ts, std::int32_t tz) {
  return thumb::photo_name(static_cast<double>(ts) * 1000.0, tz);
}

std::string pct(double value) { return halmo_proto::number::fixed(value, 2) + "%"; }

std::optional<std::string> ai_label(std::uint8_t kind, std::optional<std::uint8_t> diem) {
  std::string word;
  if (kind == 0)
    word = "Người";
  else if (kind == 1)
    word = "Thú nuôi";
  else
    return std::nullopt;
  // Scores above 100 are left off the label.
  if (diem && *diem <= 100) word += " " + std::to_string(*diem) + "%";
  return word;
}

std::optional<BoxView> box_view(const evthumb::Box& box, std::uint32_t w, std::uint32_t h, double vw, double vh) {
  if (!box.valid() || w == 0 || h == 0 || !positive_finite(vw) || !positive_finite(vh)) return std::nullopt;
  const double pw = w;
  const double ph = h;
  // The picture cropped to 16:9 (compared in integers: exact).
  double m = pw, r = kFrameH * pw / kFrameW, tx = 0, ty = (ph - r) / 2;
  // Wider pictures keep their full height and lose equal strips on the left and right.
  if (std::uint64_t{108} * w > std::uint64_t{192} * h) {
    m = kFrameW * ph / kFrameH;
    r = ph;
    tx = (pw - m) / 2;
    ty = 0;
  }
  // The 16:9 frame cropped to fill the view.
  double fw = kFrameW, fh = kFrameW * vh / vw, fx = 0, fy = (kFrameH - fh) / 2;
  if (kFrameW * vh > kFrameH * vw) {
    fw = kFrameH * vw / vh;
    fh = kFrameH;
    fx = (kFrameW - fw) / 2;
    fy = 0;
  }
  // Each map undoes the first crop, scales into frame units, undoes the second crop and clamps the
  // result to 0–100 percent.
  const auto map_x = [&](double x) { return std::clamp(((x - tx) * kFrameW / m - fx) / fw * 100, 0.0, 100.0); };
  const auto map_y = [&](double y) { return std::clamp(((y - ty) * kFrameH / r - fy) / fh * 100, 0.0, 100.0); };
  BoxView v;
  v.left = map_x(box.x0);
  v.top = map_y(box.y0);
  v.width = map_x(box.x1) - v.left;
  v.height = map_y(box.y1) - v.top;
  // Boxes that are mostly cropped away, under half a percent in either size, are dropped.
  if (v.width < kMinVisiblePct || v.height < kMinVisiblePct) return std::nullopt;
  v.near_top = v.top < kNearTopPct;
  v.right_side = v.left > kRightSidePct;
  return v;
}

}  // namespace halmo_client::evphoto
