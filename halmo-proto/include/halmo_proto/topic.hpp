// Broker topics of a device: "nolt/<project>/<uid>/<suffix>", the suffix
// saying what the message is. This library only names topics and the
// device's broker user name; connecting to the broker is the caller's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "halmo_proto/error.hpp"
#include "halmo_proto/result.hpp"

namespace halmo_proto::topic {

inline constexpr std::string_view kPrefix = "nolt";

enum class TopicKind : std::uint8_t { Telemetry, Status, Cmd, CmdAck, Event, RtcUp, RtcDown };

// The suffix written for a kind: "telemetry", "status", "cmd", "cmd/ack",
// "event", "rtc/up", "rtc/down".
std::string_view suffix(TopicKind kind);

// Project and uid: 1 to 32 bytes of ASCII letters, digits, '-' and '_'.
bool is_valid_id(std::string_view id);

// "nolt/<project>/<uid>/<suffix>"; BadId when project or uid breaks the rule.
Result<std::string, error::ProtoError> topic(std::string_view project, std::string_view uid, TopicKind kind);

// The device's broker user name "<project>/<uid>"; BadId as above.
Result<std::string, error::ProtoError> mqtt_username(std::string_view project, std::string_view uid);

struct ParsedTopic {
  std::string project;
  std::string uid;
  TopicKind kind = TopicKind::Telemetry;
  friend bool operator==(const ParsedTopic&, const ParsedTopic&) = default;
};

// Reads a topic back; the suffix must match exactly, "data" reading as
// Telemetry. BadTopic on anything else.
Result<ParsedTopic, error::ProtoError> parse_topic(std::string_view topic);

}  // namespace halmo_proto::topic
