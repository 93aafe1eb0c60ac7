// The three general bodies devices exchange through the broker: telemetry,
// commands and acknowledgements. Every device operation becomes a Cmd, so
// its wire form binds every feature.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "halmo_proto/error.hpp"
#include "halmo_proto/json.hpp"
#include "halmo_proto/result.hpp"
#include "halmo_proto/value.hpp"

namespace halmo_proto::device_msg {

using value::Metrics;
using value::Value;

struct Telemetry {
  std::optional<double> ts;
  Metrics metrics;
  friend bool operator==(const Telemetry&, const Telemetry&) = default;
};

struct Cmd {
  std::string id;
  std::string name;
  Metrics params;
  friend bool operator==(const Cmd&, const Cmd&) = default;
};

struct CmdAck {
  std::string id;
  bool ok = true;
  std::optional<std::string> message;
  friend bool operator==(const CmdAck&, const CmdAck&) = default;
};

}  // namespace halmo_proto::device_msg
