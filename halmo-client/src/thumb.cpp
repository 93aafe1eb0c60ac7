/*
 * Turns a camera snapshot's timestamp and data URL into the strings the client uses: a photo file
 * name, a label relative to today, and a "timestamp|url" record stored under a per-camera key.
 * Both time texts go through local_time. It adds the zone offset in minutes to a millisecond
 * timestamp, then splits the result into a civil date, a day number and the ms within that day.
 * evict picks which cameras' records to drop, oldest timestamp first, once more than keep are
 * held.
 */
#include "halmo_client/thumb.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "halmo_client/civil.hpp"
#include "halmo_client/evthumb.hpp"
#include "halmo_proto/number.hpp"
#include "halmo_proto/text.hpp"

namespace halmo_client::thumb {
namespace {

namespace text = halmo_proto::text;
namespace number = halmo_proto::number;

// A key whose order is IEEE 754's total order of doubles: -NaN < -inf < ...
// < -0 < +0 < ... < +inf < +NaN.
std::uint64_t total_order_key(double x) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
  // A negative double has its sign bit set, so flipping every bit puts it below every positive key
  // and also reverses the order of its magnitudes; a positive one only gains the sign bit. For
  // example +0 maps to 1<<63 and -0 to (1<<63) - 1, just below it.
  return (bits & kSign) != 0 ? ~bits : bits | kSign;
}

constexpr std::int64_t kMsPerDay = 86400000;

// A local time in ms, whole and held at the signed 64-bit limits.
std::int64_t local_ms(double ts, std::int32_t tz) {
  // tz is in minutes, so tz = 420 adds 420 · 60000 = 25,200,000 ms; flooring first makes 1.7 ms
  // count as 1 and -0.3 ms as -1.
  return number::saturate_i64(std::floor(ts + static_cast<double>(tz) * 60000.0));
}

// One local moment split three ways: its civil date, its day number from civil::floor_div, and its
// ms since that day's local midnight.
struct LocalTime {
  civil::Date date;
  std::int64_t day = 0;
  std::int64_t ms_of_day = 0;
};
LocalTime local_time(double ts, std::int32_t tz) {
  const std::int64_t t = local_ms(ts, tz);
  const std::int64_t day = civil::floor_div(t, kMsPerDay);
  return {civil::date_of(day), day, civil::floor_mod(t, kMsPerDay)};
}

std::string hh_mm(const LocalTime& t) { return civil::clock_text(t.ms_of_day / 1000); }

}  // namespace

std::string photo_name(double ts, std::int32_t tz) {
  // A NaN or infinite timestamp is read as 0, so a name is still produced; shot_label gives up
  // instead.
  const LocalTime t = local_time(std::isfinite(ts) ? ts : 0, tz);
  // s is the second of the local day; for s = 45296 the three padded fields below are 12, 34 and
  // 56, giving "123456".
  const std::int64_t s = t.ms_of_day / 1000;
  // A photo's name holds the year in four digits whatever its sign.
  return "halmo-" + text::padded(t.date.year, 4, text::PadSign::BeforeWidth) + text::padded(t.date.month, 2) +
         text::padded(t.date.day, 2) + "-" + text::padded(s / 3600, 2) + text::padded(s / 60 % 60, 2) +
         text::padded(s % 60, 2) + ".jpg";
}

PhotoRoute photo_path(bool in_app, std::string_view agent, bool bridge) {
  if (bridge) return PhotoRoute::Bridge;
  if (in_app && agent.find("Android") != std::string_view::npos) return PhotoRoute::AndroidApp;
  return PhotoRoute::Browser;
}

std::optional<std::string> shot_label(double ts, double now, std::int32_t tz) {
  if (!std::isfinite(ts) || !std::isfinite(now)) return std::nullopt;
  const LocalTime shot = local_time(ts, tz);
  const LocalTime today = local_time(now, tz);
  // Saturating subtraction keeps the day difference in range; a shot dated after now gives days <
  // 1 and so shows the time only.
  const std::int64_t days = civil::sub_sat(today.day, shot.day);
  if (days < 1) return "Ảnh lúc " + hh_mm(shot);
  if (days == 1) return "Ảnh lúc " + hh_mm(shot) + " hôm qua";
  const std::string day_month = text::padded(shot.date.day, 2) + "/" + text::padded(shot.date.month, 2);
  if (shot.date.year == today.date.year) return "Ảnh ngày " + day_month;
  return "Ảnh ngày " + day_month + "/" + std::to_string(shot.date.year);
}

std::optional<std::string_view> jpeg_base64(std::string_view url) {
  // The build fails here if the header's limit changes, so this check and the header must move
  // together.
  static_assert(kMaxJpegUrlBytes == 13981039);
  if (!evthumb::valid_url(url) || url.size() > kMaxJpegUrlBytes) return std::nullopt;
  // The result is a view into url past its first kJpegUrlPrefix.size() bytes, valid only while the
  // caller's string lives.
  return url.substr(evthumb::kJpegUrlPrefix.size());
}

std::string key(std::int64_t camera) { return std::string(kKeyPrefix) + std::to_string(camera); }

std::optional<std::int64_t> id_of_key(std::string_view k) {
  if (!k.starts_with(kKeyPrefix)) return std::nullopt;
  return text::parse_i64(k.substr(kKeyPrefix.size()));
}

std::optional<std::string> encode(double ts, std::string_view url) {
  if (!std::isfinite(ts) || !evthumb::valid_url(url)) return std::nullopt;
  std::string out = std::to_string(number::saturate_i64(ts));
  // The limit covers the digits, the '|' and the URL together.
  if (out.size() + 1 + url.size() > evthumb::kMaxRecordBytes) return std::nullopt;
  out.append("|").append(url);
  return out;
}

std::optional<std::pair<double, std::string_view>> decode(std::string_view record) {
  // The timestamp digits never hold a '|', so splitting at the first one leaves any later '|'
  // inside the URL.
  const std::size_t bar = record.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  const auto ts = text::parse_i64(record.substr(0, bar));
  const std::string_view url = record.substr(bar + 1);
  if (!ts || !evthumb::valid_url(url)) return std::nullopt;
  return std::pair{static_cast<double>(*ts), url};
}

// Returns the cameras to drop: none when keep covers every entry, else the entries.size() - keep
// oldest ones, so 5 entries with keep 3 give 2.
std::vector<std::int64_t> evict(std::span<const Entry> entries, std::size_t keep) {
  if (keep >= entries.size()) return {};
  std::vector<Entry> sorted(entries.begin(), entries.end());
  // Total-order keys give std::sort a strict ordering even for NaN timestamps, and equal keys fall
  // back to the camera id so the result is repeatable.
  std::sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) {
    const std::uint64_t ka = total_order_key(a.ts);
    const std::uint64_t kb = total_order_key(b.ts);
    if (ka != kb) return ka < kb;
    return a.camera < b.camera;
  });
  std::vector<std::int64_t> out;
  out.reserve(entries.size() - keep);
  for (std::size_t i = 0; i < entries.size() - keep; ++i) out.push_back(sorted[i].camera);
  return out;
}

}  // namespace halmo_client::thumb
