/*
 * Keeps two pieces of timing state. Clock estimates the server-minus-local offset from one recent
 * sample per source. It moves only when a strict majority of samples agrees on a median away from
 * the current offset. Confirm tracks pending writes per device and key: start records the expected
 * value, ok arms a grace deadline, telemetry or failed end the watch, and expire drops deadlines
 * that are out of range.
 */
#include "halmo_client/timing.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace halmo_client::timing {

namespace {

// A lookup key that borrows key; start copies it into the stored Point instead.
std::pair<std::int64_t, std::string_view> point(std::int64_t device_id, std::string_view key) { return {device_id, key}; }

}  // namespace

// ---- Clock ----

bool Clock::observe_from(TimeSource source, double server, double local) {
  const double value = server - local;
  if (!std::isfinite(local) || !std::isfinite(value)) return false;
  // A known source always replaces its sample; a new one is refused once kMaxSources are held.
  if (!samples_.contains(source) && samples_.size() >= kMaxSources) return false;
  samples_.insert_or_assign(source, Sample{value, local});
  // Samples more than kSampleWindowSecs away on the local clock, on either side, are dropped; the
  // new sample is at distance 0, so values below is never empty.
  std::erase_if(samples_, [local](const auto& entry) { return std::abs(entry.second.local - local) > kSampleWindowSecs; });

  std::vector<double> values;
  values.reserve(samples_.size());
  for (const auto& [_, sample] : samples_) values.push_back(sample.value);
  std::sort(values.begin(), values.end());
  // The lower median: with 4 values it takes index 1.
  const double median = values[(values.size() - 1) / 2];
  const auto agree = std::count_if(values.begin(), values.end(), [median](double v) { return std::abs(v - median) <= kAgreeSecs; });
  // A strict majority is needed: 4 values need at least 3 within kAgreeSecs of the median.
  if (2 * static_cast<std::size_t>(agree) <= values.size()) return false;
  if (std::abs(median - offset_) <= kAgreeSecs) return false;
  offset_ = median;
  return true;
}

// ---- Confirm ----

void Confirm::start(std::int64_t device_id, std::string_view key, halmo_proto::value::Value expect) {
  watches_.insert_or_assign(Point(device_id, std::string(key)), Watch{std::nullopt, std::move(expect)});
}

void Confirm::ok(std::int64_t device_id, std::string_view key, double now) {
  if (const auto it = watches_.find(point(device_id, key)); it != watches_.end()) it->second.until = now + kGraceSecs;
}

bool Confirm::held(std::int64_t device_id, std::string_view key) const {
  const auto it = watches_.find(point(device_id, key));
  return it != watches_.end() && it->second.until.has_value();
}

void Confirm::failed(std::int64_t device_id, std::string_view key) {
  if (const auto it = watches_.find(point(device_id, key)); it != watches_.end()) watches_.erase(it);
}

bool Confirm::telemetry(std::int64_t device_id, std::string_view key, const halmo_proto::value::Value& value) {
  const auto it = watches_.find(point(device_id, key));
  if (it == watches_.end()) return false;
  // Once acknowledged, any telemetry for the point ends the watch and reports true.
  if (it->second.until) {
    watches_.erase(it);
    return true;
  }
  // The variant's equality: same alternative and equal, a NaN never equal.
  if (it->second.expect == value) watches_.erase(it);
  // A match still returns false.
  return false;
}

bool Confirm::expire(double now) {
  return std::erase_if(watches_, [now](const auto& entry) {
           const std::optional<double>& until = entry.second.until;
           // A deadline is dropped once reached. It is also dropped when it lies more than
           // kGraceSecs ahead, which means now has gone back before the ok that set it. Watches
           // without a deadline stay.
           return until && (now >= *until || now < *until - kGraceSecs);
         }) > 0;
}

}  // namespace halmo_client::timing
