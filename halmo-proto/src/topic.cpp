/*
 * Builds and parses topic names of the form kPrefix/project/uid/suffix. Project and uid must pass
 * text::is_id, and the suffix names a TopicKind. mqtt_username builds the project/uid middle, and
 * topic adds the prefix and the kind's current suffix. parse_topic splits a name back into its
 * parts and also accepts the older telemetry suffix.
 */
#include "halmo_proto/topic.hpp"

#include <array>
#include <utility>

#include "halmo_proto/text.hpp"

namespace halmo_proto::topic {

namespace {

struct SuffixWord {
  std::string_view word;
  TopicKind kind;
};

// Every suffix a reader accepts; "data" is the older name of telemetry.
constexpr std::array<SuffixWord, 8> kAccepted{{
    {"telemetry", TopicKind::Telemetry},
    {"data", TopicKind::Telemetry},
    {"status", TopicKind::Status},
    {"cmd", TopicKind::Cmd},
    {"cmd/ack", TopicKind::CmdAck},
    {"event", TopicKind::Event},
    {"rtc/up", TopicKind::RtcUp},
    {"rtc/down", TopicKind::RtcDown},
}};

}  // namespace

std::string_view suffix(TopicKind kind) {
  switch (kind) {
    case TopicKind::Telemetry: return "telemetry";
    case TopicKind::Status: return "status";
    case TopicKind::Cmd: return "cmd";
    case TopicKind::CmdAck: return "cmd/ack";
    case TopicKind::Event: return "event";
    case TopicKind::RtcUp: return "rtc/up";
    case TopicKind::RtcDown: return "rtc/down";
  }
  return {};  // unreachable: every kind is handled above
}

bool is_valid_id(std::string_view id) { return text::is_id(id); }

Result<std::string, error::ProtoError> mqtt_username(std::string_view project, std::string_view uid) {
  // Ids cannot hold '/', so the two ids joined by a single '/' always split back apart.
  if (!is_valid_id(project) || !is_valid_id(uid)) return Err{error::ProtoError::bad_id()};
  std::string out;
  out.reserve(project.size() + 1 + uid.size());
  out += project;
  out += '/';
  out += uid;
  return out;
}

Result<std::string, error::ProtoError> topic(std::string_view project, std::string_view uid, TopicKind kind) {
  auto user = mqtt_username(project, uid);
  if (!user) return Err{user.error()};
  std::string out(kPrefix);
  out += '/';
  out += user.value();
  out += '/';
  out += suffix(kind);
  return out;
}

Result<ParsedTopic, error::ProtoError> parse_topic(std::string_view topic_text) {
  const Err<error::ProtoError> bad{error::ProtoError::bad_topic()};
  std::string_view rest = topic_text;
  // The prefix must be followed by its '/' and by at least one more byte.
  if (rest.size() <= kPrefix.size() || rest.substr(0, kPrefix.size()) != kPrefix ||
      rest[kPrefix.size()] != '/') {
    return bad;
  }
  rest.remove_prefix(kPrefix.size() + 1);

  const std::size_t project_end = rest.find('/');
  if (project_end == std::string_view::npos) return bad;
  const std::string_view project = rest.substr(0, project_end);
  rest.remove_prefix(project_end + 1);

  const std::size_t uid_end = rest.find('/');
  if (uid_end == std::string_view::npos) return bad;
  const std::string_view uid = rest.substr(0, uid_end);
  rest.remove_prefix(uid_end + 1);

  // The ids are checked after splitting; an empty part fails here, since is_id refuses empty text.
  if (!is_valid_id(project) || !is_valid_id(uid)) return bad;
  // The rest is compared whole against each suffix, so "cmd/ack" keeps its slash and "cmd/x"
  // fails. Example: kPrefix followed by "/p1/cam-2/data" gives p1, cam-2 and Telemetry.
  for (const auto& s : kAccepted) {
    if (s.word == rest) return ParsedTopic{std::string(project), std::string(uid), s.kind};
  }
  return bad;
}

}  // namespace halmo_proto::topic
