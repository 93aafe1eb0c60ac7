// The current alerts of the user's devices: devices that went offline,
// numeric points beyond the thresholds the user set, and amplifier speaker
// lines in fault. The alert list, the notification logic and the overview's
// problem counts all rest on these rules. Pure functions of the device store
// and the current time in real seconds.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "halmo_client/overview.hpp"
#include "halmo_client/store.hpp"

namespace halmo_client::view {

using overview::Level;

// What is wrong.
struct AlertKind {
  struct Offline {
    friend bool operator==(const Offline&, const Offline&) = default;
  };
  // The point's value is above the threshold's maximum `limit`.
  struct Above {
    std::string key;
    double limit = 0;
    friend bool operator==(const Above&, const Above&) = default;
  };
  // The point's value is below the threshold's minimum `limit`.
  struct Below {
    std::string key;
    double limit = 0;
    friend bool operator==(const Below&, const Below&) = default;
  };
  // An amplifier speaker line ("1l", "1r", "2l", "2r") with a fault state word.
  struct Line {
    std::string line;
    std::string state;
    friend bool operator==(const Line&, const Line&) = default;
  };

  std::variant<Offline, Above, Below, Line> v;
  friend bool operator==(const AlertKind&, const AlertKind&) = default;
};

struct Alert {
  std::optional<double> since;  // an offline alert's last sign of life; absent for the others
  AlertKind kind;
  std::int64_t device_id = 0;

  // Offline: Fault; beyond a threshold: Warning; a line: Fault without
  // current ("NO_CURRENT"), else Warning.
  Level level() const;
  friend bool operator==(const Alert&, const Alert&) = default;
};

// Devices by ascending id (stable): every offline device first, then the
// threshold crossings of online devices (per threshold in key order: above
// the maximum, then below the minimum; a value equal to a bound is within),
// then the line faults of online amplifiers whose metrics are at most 300 s
// old. A device never seen has no alert.
std::vector<Alert> alerts(std::span<const store::DeviceState> devices, double now);

// An online device with some integer or finite real point strictly beyond a
// bound of its threshold.
bool device_beyond(const store::DeviceState& device);

// "off", "above:{key}", "below:{key}", "line:{line}".
std::string alert_key(const Alert& alert);

// "{device id}|{alert key}", then "|{whole seconds of since}" when `since`
// is there: a new outage of the same device gets a new token.
std::string alert_token(const Alert& alert);

}  // namespace halmo_client::view
