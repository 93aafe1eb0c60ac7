/*
 * Derives the dashboard's alerts from device states: offline devices, readings beyond configured
 * thresholds, and amplifier line faults from amp::faults. Devices are visited in id order through
 * a pointer list sorted once. Each alert gets a level from its kind, and a key and token built
 * from device id, kind and start time.
 */
#include "halmo_client/view.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "halmo_client/amp.hpp"
#include "halmo_proto/number.hpp"

namespace halmo_client::view {
namespace {

using store::DeviceState;

// Merges lambdas into one visitor for std::visit; the deduction guide below lets Overloaded{...}
// be written without template arguments.
template <typename... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

// Pointers into devices, valid only while that storage lives; the stable sort keeps input order
// among equal ids.
std::vector<const DeviceState*> by_id(std::span<const DeviceState> devices) {
  std::vector<const DeviceState*> out;
  out.reserve(devices.size());
  for (const DeviceState& d : devices) out.push_back(&d);
  std::stable_sort(out.begin(), out.end(),
                   [](const DeviceState* a, const DeviceState* b) { return a->device.id < b->device.id; });
  return out;
}

}  // namespace

// An offline device and a line in state "NO_CURRENT" are faults; every other alert is a warning.
Level Alert::level() const {
  return std::visit(Overloaded{
                        [](const AlertKind::Offline&) { return Level::Fault; },
                        [](const AlertKind::Above&) { return Level::Warning; },
                        [](const AlertKind::Below&) { return Level::Warning; },
                        [](const AlertKind::Line& l) { return l.state == "NO_CURRENT" ? Level::Fault : Level::Warning; },
                    },
                    kind.v);
}

std::vector<Alert> alerts(std::span<const DeviceState> devices, double now) {
  const std::vector<const DeviceState*> sorted = by_id(devices);
  std::vector<Alert> out;
  for (const DeviceState* d : sorted) {
    // Three passes in the same order put all offline alerts first, then threshold alerts, then
    // amplifier faults, each by device id. Only offline alerts carry a since time, the device's
    // last_seen.
    if (d->offline()) out.push_back({d->live.last_seen, {AlertKind::Offline{}}, d->device.id});
  }
  for (const DeviceState* d : sorted) {
    // Thresholds are checked only for online devices with a numeric reading; when min exceeds max
    // one reading can raise both alerts.
    if (!d->live.online) continue;
    for (const auto& [key, threshold] : d->device.thresholds) {
      const std::optional<double> x = d->number(key);
      if (!x) continue;
      if (threshold.max && *x > *threshold.max) {
        out.push_back({std::nullopt, {AlertKind::Above{key, *threshold.max}}, d->device.id});
      }
      if (threshold.min && *x < *threshold.min) {
        out.push_back({std::nullopt, {AlertKind::Below{key, *threshold.min}}, d->device.id});
      }
    }
  }
  for (const DeviceState* d : sorted) {
    // Kind, online state and freshness are the amplifier's own fault rules.
    for (amp::Fault& f : amp::faults(*d, now)) {
      out.push_back({std::nullopt, {AlertKind::Line{std::move(f.line), std::move(f.word)}}, d->device.id});
    }
  }
  return out;
}

bool device_beyond(const DeviceState& device) {
  if (!device.live.online) return false;
  for (const auto& [key, threshold] : device.device.thresholds) {
    const std::optional<double> x = device.number(key);
    if (!x) continue;
    // The same test as the threshold pass in alerts, stopping at the first key out of range.
    if ((threshold.max && *x > *threshold.max) || (threshold.min && *x < *threshold.min)) return true;
  }
  return false;
}

std::string alert_key(const Alert& alert) {
  // The key holds no device id, so two devices with the same kind of alert share a key;
  // alert_token adds the id.
  return std::visit(Overloaded{
                        [](const AlertKind::Offline&) { return std::string("off"); },
                        [](const AlertKind::Above& a) { return "above:" + a.key; },
                        [](const AlertKind::Below& b) { return "below:" + b.key; },
                        [](const AlertKind::Line& l) { return "line:" + l.line; },
                    },
                    alert.kind.v);
}

std::string alert_token(const Alert& alert) {
  std::string out = std::to_string(alert.device_id) + "|" + alert_key(alert);
  // A finite since is appended floored; device 7 offline since 12345.9 gives "7|off|12345".
  if (alert.since && std::isfinite(*alert.since)) {
    out += "|" + std::to_string(halmo_proto::number::saturate_i64(std::floor(*alert.since)));
  }
  return out;
}

}  // namespace halmo_client::view
