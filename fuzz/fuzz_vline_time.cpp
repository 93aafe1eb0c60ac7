// Typed clock times of the vertical timeline over any bytes (the user types
// them): reading never fails, only "HH:MM" or "HH:MM:SS" (white space around
// it aside) is accepted, an accepted time lies in the local day and shows
// back as the clock that was typed, and every clock the needle shows reads
// back to its own second.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "check.hpp"
#include "halmo_client/rec.hpp"
#include "halmo_client/vline.hpp"
#include "halmo_proto/text.hpp"

namespace vline = halmo_client::vline;
namespace rec = halmo_client::rec;

namespace {

constexpr std::uint64_t kI64Max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

void typed_time(std::string_view typed, std::int64_t day, std::int32_t tz) {
  const std::optional<std::uint64_t> t = vline::time_in_day(typed, day, tz);
  if (!t) return;
  const std::string_view trimmed = halmo_proto::text::trim(typed);
  check(trimmed.size() == 5 || trimmed.size() == 8);
  const std::uint64_t lo = rec::day_bounds(day, tz).first;
  check(lo <= *t && *t < lo + 86400);
  // Where the day starts at its own local midnight and its local clock stays
  // inside the signed range, the needle's clock shows exactly what was typed.
  if (rec::day_of(lo, tz) == static_cast<std::int64_t>(lo) && lo <= kI64Max - 2 * 86400) {
    const std::string clock = vline::bubble(*t, tz);
    check(trimmed.size() == 8 ? clock == trimmed : clock == std::string(trimmed) + ":00");
  }
}

void shown_clock_reads_back(std::uint64_t t, std::int32_t tz) {
  t %= 9'000'000'000'000'000;
  const std::optional<std::uint64_t> back = vline::time_in_day(vline::bubble(t, tz), static_cast<std::int64_t>(t), tz);
  check(back.has_value());
  if (rec::day_of(t, tz) >= 0) check(*back == t);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::int64_t day = 1772643600;
  std::int32_t tz = 420;
  if (size >= sizeof day + sizeof tz) {
    std::memcpy(&day, data, sizeof day);
    std::memcpy(&tz, data + sizeof day, sizeof tz);
    data += sizeof day + sizeof tz;
    size -= sizeof day + sizeof tz;
  }
  const std::string_view typed(reinterpret_cast<const char*>(data), size);
  typed_time(typed, day, tz);
  typed_time(typed, 1772643600, 420);
  shown_clock_reads_back(static_cast<std::uint64_t>(day), tz);
  return 0;
}
