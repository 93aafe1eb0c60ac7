/*
 * Builds request paths for person snapshots around a time and picks the snapshot nearest a moment.
 * range widens a time by kHalfWindow each way, clamped to the int64 range, and list_path and
 * span_path turn one time or a set of times into one window request. closest, next and row_snap
 * choose a snap within half a window of t, preferring the earlier one on ties. Row keys encode
 * camera and time, and the time can be read back. codec_of reads an H.264 codec string from an
 * Annex B stream, and meta converts a snap into thumbnail metadata.
 */
#include "halmo_client/personsnap.hpp"

#include <algorithm>
#include <limits>

#include "halmo_proto/rec.hpp"
#include "halmo_proto/text.hpp"

namespace halmo_client::personsnap {
namespace {

namespace api = halmo_proto::api;
namespace text = halmo_proto::text;

constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::uint8_t kSpsType = 7;

// |a − b| without overflow, whatever the signs.
std::uint64_t distance(std::int64_t a, std::int64_t b) {
  const auto ua = static_cast<std::uint64_t>(a);
  const auto ub = static_cast<std::uint64_t>(b);
  // Unsigned subtraction of the smaller from the larger gives the exact gap, which is at most 2^64
  // − 1. For example, a = INT64_MAX and b = INT64_MIN gives 2^64 − 1.
  return a >= b ? ua - ub : ub - ua;
}

}  // namespace

std::string frame_path(std::int64_t camera, std::int64_t at) { return api::path(api::kPersonImage, camera, at); }

std::string latest_path(std::int64_t camera) { return api::path(api::kLatest, camera); }

std::string window_path(std::int64_t camera, std::int64_t from, std::int64_t to) {
  return api::path(api::kPersonSnaps, camera, from, to);
}

Range range(std::uint64_t t) {
  // Times above INT64_MAX are held at INT64_MAX before widening.
  const std::int64_t held = t > static_cast<std::uint64_t>(kI64Max) ? kI64Max : static_cast<std::int64_t>(t);
  // The lower end stops at 0, not a negative time, and the upper end stops at INT64_MAX. For
  // example, a time smaller than kHalfWindow gets a window starting at 0.
  return Range{held < kHalfWindow ? 0 : held - kHalfWindow, held > kI64Max - kHalfWindow ? kI64Max : held + kHalfWindow};
}

std::string list_path(std::int64_t camera, std::uint64_t t) {
  const Range r = range(t);
  return window_path(camera, r.from, r.to);
}

std::optional<std::string> span_path(std::int64_t camera, std::span<const std::uint64_t> times) {
  if (times.empty()) return std::nullopt;
  const auto [low, high] = std::minmax_element(times.begin(), times.end());
  // Runs from half a window before the lowest time to half a window after the highest, so one
  // request covers every given time.
  return window_path(camera, range(*low).from, range(*high).to);
}

const PersonSnap* closest(std::span<const PersonSnap> snaps, std::int64_t t) {
  // A negative moment never matches any snap.
  if (t < 0) return nullptr;
  const PersonSnap* best = nullptr;
  for (const PersonSnap& s : snaps) {
    const std::uint64_t d = distance(s.at, t);
    // Snaps more than kHalfWindow away are ignored, so the result is null when none is near
    // enough.
    if (d > static_cast<std::uint64_t>(kHalfWindow)) continue;
    if (!best) {
      best = &s;
      continue;
    }
    const std::uint64_t best_d = distance(best->at, t);
    // On equal distance the earlier snap wins regardless of input order. For example, snaps at t−3
    // and t+3 both give t−3.
    if (d < best_d || (d == best_d && s.at < best->at)) best = &s;
  }
  return best;
}

std::optional<PersonSnap> next(const std::optional<std::vector<PersonSnap>>& snaps, std::int64_t t) {
  if (!snaps) return std::nullopt;
  const PersonSnap* s = closest(*snaps, t);
  if (!s) return std::nullopt;
  return *s;
}

const PersonSnap* row_snap(std::span<const PersonSnap> snaps, std::int64_t t) {
  const PersonSnap* s = closest(snaps, t);
  // The nearest snap must itself have a photo and non-zero size. If it lacks them the result is
  // null; the next-nearest snap is not tried.
  return s && s->photo && s->w != 0 && s->h != 0 ? s : nullptr;
}

std::optional<std::int64_t> first_in(std::span<const PersonSnap> snaps, std::int64_t from, std::int64_t to) {
  std::optional<std::int64_t> first;
  for (const PersonSnap& s : snaps) {
    // Negative times and those outside the inclusive [from, to] are skipped. The earliest
    // remaining time is returned, or nothing.
    if (s.at < 0 || s.at < from || s.at > to) continue;
    if (!first || s.at < *first) first = s.at;
  }
  return first;
}

bool rec_at(replay::Load state, std::span<const rec::Span> spans, std::uint64_t t) {
  if (state != replay::Load::Loaded) return false;
  // Anything but a loaded replay counts as not recording. Spans are half-open, so t equal to a
  // span's end is outside it.
  return std::any_of(spans.begin(), spans.end(), [&](const rec::Span& s) { return s.start <= t && t < s.end; });
}

std::optional<std::string> codec_of(std::string_view bytes) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  std::size_t i = 0;
  // Written as size minus i so the bound cannot underflow. The loop scans for the 00 00 01 start
  // code.
  while (bytes.size() - i >= 3) {
    if (at(i) != 0 || at(i + 1) != 0 || at(i + 2) != 1) {
      ++i;
      continue;
    }
    // The low five bits of the byte after a start code are the NAL unit type.
    if (i + 3 < bytes.size() && (at(i + 3) & 0x1F) == kSpsType) {
      // Profile, constraint flags and level follow the NAL header byte.
      if (bytes.size() - (i + 4) < 3) return std::nullopt;
      // For example, bytes 0x64 0x00 0x1f after the header give "avc1.64001F".
      return "avc1." + text::upper(text::hex(bytes.substr(i + 4, 3)));
    }
    // Jumps past a start code whose NAL unit is not an SPS.
    i += 3;
  }
  return std::nullopt;
}

std::string row_key(std::int64_t camera, std::int64_t at) {
  // row_key_at reads back only the part after the first dot, so the camera part is never checked
  // when parsing.
  return std::string(kRowKeyPrefix) + std::to_string(camera) + "." + std::to_string(at);
}

std::optional<std::int64_t> row_key_at(std::string_view key) {
  if (!key.starts_with(kRowKeyPrefix)) return std::nullopt;
  const std::string_view rest = key.substr(kRowKeyPrefix.size());
  const std::size_t dot = rest.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  return text::parse_i64(rest.substr(dot + 1));
}

evthumb::Meta meta(const PersonSnap& snap) {
  evthumb::Meta m;
  m.aux = 0;
  // Left, top, width and height become corner coordinates. The sums are done in 64 bits, so a box
  // reaching past the uint32 range is dropped instead of wrapping.
  if (snap.khung) {
    const auto [left, top, width, height] = *snap.khung;
    const std::uint64_t right = std::uint64_t{left} + width;
    const std::uint64_t bottom = std::uint64_t{top} + height;
    constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();
    if (right <= kU32Max && bottom <= kU32Max) {
      const evthumb::Box box{left, top, static_cast<std::uint32_t>(right), static_cast<std::uint32_t>(bottom)};
      // An empty box fails the shared rule, as does one past 16384.
      if (box.valid()) {
        m.has_box = true;
        m.x0 = box.x0;
        m.y0 = box.y0;
        m.x1 = box.x1;
        m.y1 = box.y1;
      }
    }
  }
  m.w = snap.w;
  m.h = snap.h;
  // A score above kMaxDiem is left out, not clamped.
  if (snap.diem && *snap.diem <= halmo_proto::rec::kMaxDiem) m.diem = snap.diem;
  m.jpeg = true;
  m.kind = 0;
  return m;
}

}  // namespace halmo_client::personsnap
