/*
 * Builds the notification panel's texts and requests from notification lists. It makes the bell
 * and account labels from the active and fresh counts, groups items into local days, and labels
 * each item's time. Hidden-alert tokens pass from alert_token through hidden_encode into a
 * newline-joined stored string. hidden_decode reads that string back, and prune_hidden keeps only
 * the tokens still present. The read and delete requests use the largest listed id as the cut-off,
 * and without() applies a deletion to a local copy so its unread count stays consistent.
 */
#include "halmo_client/notif.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <string>
#include <utility>

#include "halmo_client/civil.hpp"
#include "halmo_client/nhatky.hpp"
#include "halmo_proto/number.hpp"
#include "halmo_proto/text.hpp"

namespace halmo_client::notif {

namespace text = halmo_proto::text;

namespace {

constexpr std::string_view kBell = "Cảnh báo";
constexpr std::string_view kNone = "Không có";
constexpr std::string_view kActive = " đang có";
constexpr std::string_view kFresh = " sự kiện mới";
constexpr std::string_view kYesterday = "Hôm qua ";
constexpr std::string_view kRoutePrefix = "/#/";

// hidden_decode drops any trimmed line longer than this many bytes.
constexpr std::size_t kMaxTokenBytes = 120;
// Caps the number of tokens hidden_decode keeps; dropped lines do not count toward it.
constexpr std::size_t kMaxTokens = 200;
// delete_ids_req sends at most this many ids; the rest are left out of the request.
constexpr std::size_t kMaxDeleteIds = 500;
// Together with kMaxRouteBytes, bounds the whole url including its "/#/" prefix, so "/#/" alone
// passes.
constexpr std::size_t kMinRouteBytes = 3;
constexpr std::size_t kMaxRouteBytes = 201;

// The counts above zero as "{a} đang có" and "{n} sự kiện mới", joined by ", ".
std::string counts_text(std::uint64_t active, std::uint64_t fresh) {
  std::string out;
  if (active > 0) out = std::to_string(active) + std::string(kActive);
  if (fresh > 0) {
    if (!out.empty()) out += ", ";
    out += std::to_string(fresh) + std::string(kFresh);
  }
  return out;
}

// The current time as whole seconds: the fraction cut, NaN as 0, held to
// the signed 64-bit range.
std::int64_t whole_seconds(double now) { return halmo_proto::number::saturate_i64(now); }

// Returns a sorted copy so without() can test membership with binary_search.
std::vector<std::int64_t> sorted(std::span<const std::int64_t> ids) {
  std::vector<std::int64_t> out(ids.begin(), ids.end());
  std::sort(out.begin(), out.end());
  return out;
}

// Empty input gives nullopt, so read_req sends no id and delete_all_req sends nothing.
std::optional<std::int64_t> largest_id(std::span<const Notification> items) {
  if (items.empty()) return std::nullopt;
  return std::max_element(items.begin(), items.end(),
                          [](const Notification& a, const Notification& b) { return a.id < b.id; })
      ->id;
}

}  // namespace

// Zero counts give the bare bell word; otherwise the counts follow it, e.g. "Cảnh báo, 2 đang có".
std::string bell_label(std::uint64_t active, std::uint64_t fresh) {
  const std::string counts = counts_text(active, fresh);
  return counts.empty() ? std::string(kBell) : std::string(kBell) + ", " + counts;
}

std::string account_text(std::uint64_t active, std::uint64_t fresh) {
  std::string counts = counts_text(active, fresh);
  return counts.empty() ? std::string(kNone) : counts;
}

// Skips items of other devices when a device is given. Each group keeps its items' ids in input
// order and gets its label once, from the day start and the current whole seconds. The groups come
// back newest day first, and empty input gives an empty vector.
std::vector<DayGroup> day_groups(std::span<const Notification> items, std::optional<std::int64_t> device, double now,
                                 std::int32_t offset_minutes) {
  const std::int64_t now_s = whole_seconds(now);
  // Keyed by the local day's start, so walking the map backwards gives the
  // newest day first.
  std::map<std::int64_t, DayGroup> days;
  for (const Notification& n : items) {
    if (device && n.device_id != *device) continue;
    // ts is unsigned, so values past the signed maximum are held at it rather than wrapping to a
    // negative time.
    const std::int64_t ts = n.ts > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                                ? std::numeric_limits<std::int64_t>::max()
                                : static_cast<std::int64_t>(n.ts);
    const std::int64_t day = nhatky::day_start(ts, offset_minutes);
    auto [at, fresh] = days.try_emplace(day);
    // try_emplace reports a new day only once, so each label is computed a single time.
    if (fresh) at->second.label = nhatky::day_label(day, now_s, offset_minutes);
    at->second.ids.push_back(n.id);
  }
  std::vector<DayGroup> out;
  out.reserve(days.size());
  for (auto it = days.rbegin(); it != days.rend(); ++it) out.push_back(std::move(it->second));
  return out;
}

std::string day_head(const DayGroup& group) {
  // A label "X" with four ids gives "X · 4 sự kiện".
  return group.label + " \u00B7 " + std::to_string(group.ids.size()) + " sự kiện";
}

// Compares local day numbers of ts and now under the clamped offset. The same day shows only the
// clock, the day before shows "Hôm qua " plus the clock, and any other day shows the first five
// characters of the date plus the clock.
std::string when_label(std::int64_t ts, double now, std::int32_t offset_minutes) {
  const std::int64_t offset = civil::clamp_offset(offset_minutes);
  const std::string clock = nhatky::clock(ts, offset_minutes);
  const std::int64_t day = civil::local_day(ts, offset);
  const std::int64_t today = civil::local_day(whole_seconds(now), offset);
  if (day == today) return clock;
  if (day == today - 1) return std::string(kYesterday) + clock;
  // "DD/MM/YYYY" without its year.
  return nhatky::date(ts, offset_minutes).substr(0, 5) + " " + clock;
}

// Builds "device|key" and, for a finite time, "device|key|floor(at)", e.g. (7, "temp", 1700.9) ->
// "7|temp|1700". A NaN or infinite time leaves the time part out.
std::string alert_token(std::int64_t device_id, std::string_view key, std::optional<double> at) {
  std::string out = std::to_string(device_id);
  out.push_back('|');
  out.append(key);
  if (at && std::isfinite(*at)) {
    out.push_back('|');
    out += std::to_string(halmo_proto::number::saturate_i64(std::floor(*at)));
  }
  return out;
}

// Joins with single newlines and no trailing one; an empty span gives "".
std::string hidden_encode(std::span<const std::string> tokens) {
  std::string out;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (i > 0) out.push_back('\n');
    out += tokens[i];
  }
  return out;
}

// Splits on newlines and cuts one trailing '\r' before each newline, then trims and drops empty or
// oversized lines. It stops once kMaxTokens are kept, so "a\r\n\n b " gives ["a", "b"].
std::vector<std::string> hidden_decode(std::string_view stored) {
  std::vector<std::string> out;
  while (!stored.empty() && out.size() < kMaxTokens) {
    const std::size_t end = stored.find('\n');
    std::string_view line = stored.substr(0, end);
    stored = end == std::string_view::npos ? std::string_view() : stored.substr(end + 1);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    line = text::trim(line);
    if (!line.empty() && line.size() <= kMaxTokenBytes) out.emplace_back(line);
  }
  return out;
}

std::vector<std::string> prune_hidden(std::span<const std::string> hidden, std::span<const std::string> present) {
  // The views point into present, which outlives this call; sorting them allows binary_search
  // below.
  std::vector<std::string_view> now(present.begin(), present.end());
  std::sort(now.begin(), now.end());
  std::vector<std::string> out;
  // Keeps hidden order and duplicates, dropping tokens no longer present.
  for (const std::string& token : hidden) {
    if (std::binary_search(now.begin(), now.end(), std::string_view(token))) out.push_back(token);
  }
  return out;
}

std::optional<NotificationsRead> read_req(const NotificationList& list) {
  // Nothing is sent while nothing is unread; otherwise everything up to the largest listed id is
  // marked read.
  if (list.unread == 0) return std::nullopt;
  return NotificationsRead{largest_id(list.items)};
}

std::optional<NotificationsDelete> delete_all_req(const NotificationList& list) {
  const auto up_to = largest_id(list.items);
  if (!up_to) return std::nullopt;
  // Deletes up to the largest listed id with no explicit ids; an empty list sends nothing.
  return NotificationsDelete{{}, up_to};
}

std::optional<NotificationsDelete> delete_ids_req(std::span<const std::int64_t> ids) {
  if (ids.empty()) return std::nullopt;
  const auto kept = ids.first(std::min(ids.size(), kMaxDeleteIds));
  return NotificationsDelete{{kept.begin(), kept.end()}, std::nullopt};
}

NotificationsDelete delete_one_req(std::int64_t id) { return NotificationsDelete{{id}, std::nullopt}; }

// Removes items whose id appears in ids and lowers unread by the unread items removed. For
// example, unread 3 minus two removed unread items gives 1.
NotificationList without(NotificationList list, std::span<const std::int64_t> ids) {
  const std::vector<std::int64_t> gone = sorted(ids);
  std::uint32_t unread_removed = 0;
  std::erase_if(list.items, [&](const Notification& item) {
    if (!std::binary_search(gone.begin(), gone.end(), item.id)) return false;
    if (!item.read && unread_removed < std::numeric_limits<std::uint32_t>::max()) ++unread_removed;
    return true;
  });
  // The min keeps the unsigned count from wrapping when the list held fewer unread than were
  // removed.
  list.unread -= std::min(list.unread, unread_removed);
  return list;
}

// Restores a saved device filter only if the trimmed text parses as an integer and some listed
// item belongs to that device; otherwise no filter applies.
std::optional<std::int64_t> filter_restore(std::optional<std::string_view> saved, std::span<const Notification> items) {
  if (!saved) return std::nullopt;
  const auto device = text::parse_i64(text::trim(*saved));
  if (!device) return std::nullopt;
  const bool listed =
      std::any_of(items.begin(), items.end(), [&](const Notification& item) { return item.device_id == *device; });
  return listed ? device : std::nullopt;
}

std::optional<std::string> href(std::string_view url) {
  if (url.size() < kMinRouteBytes || url.size() > kMaxRouteBytes || !url.starts_with(kRoutePrefix)) {
    return std::nullopt;
  }
  // Drops the leading '/', so "/#/cam/4" becomes "#/cam/4".
  return std::string(url.substr(1));
}

std::string name(const Notification& item, std::optional<std::string_view> device_name) {
  if (device_name && !device_name->empty()) return std::string(*device_name);
  return item.title;
}

}  // namespace halmo_client::notif
