/*
 * Checks that topic builds "nolt/<project>/<uid>/<suffix>" for every TopicKind and that
 * parse_topic turns that text back into the same ParsedTopic. It also checks the identifier rule
 * that topic and mqtt_username share, and the fixed error codes each one returns. Identifier
 * faults give ProtoError::bad_id(). Any topic text that does not read gives
 * ProtoError::bad_topic().
 */
#include "halmo_proto/topic.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using halmo_proto::error::ProtoError;
using namespace halmo_proto::topic;

// Each kind is tried in both directions with project "p1" and uid "cam7". The two-part suffixes
// "cmd/ack", "rtc/up" and "rtc/down" must come back as their own kinds, not as Cmd or as a
// refusal.
TEST(Topic, WritesPrefixIdsAndSuffix) {
  struct Case {
    TopicKind kind;
    const char* want;
  };
  const Case cases[] = {
      {TopicKind::Telemetry, "nolt/p1/cam7/telemetry"}, {TopicKind::Status, "nolt/p1/cam7/status"},
      {TopicKind::Cmd, "nolt/p1/cam7/cmd"},             {TopicKind::CmdAck, "nolt/p1/cam7/cmd/ack"},
      {TopicKind::Event, "nolt/p1/cam7/event"},         {TopicKind::RtcUp, "nolt/p1/cam7/rtc/up"},
      {TopicKind::RtcDown, "nolt/p1/cam7/rtc/down"},
  };
  for (const auto& c : cases) {
    auto t = topic("p1", "cam7", c.kind);
    ASSERT_TRUE(t.ok()) << c.want;
    EXPECT_EQ(t.value(), c.want);
    auto back = parse_topic(t.value());
    ASSERT_TRUE(back.ok()) << c.want;
    EXPECT_EQ(back.value(), (ParsedTopic{"p1", "cam7", c.kind})) << c.want;
  }
}

// The cases bound the rule. Up to 32 characters pass, and 33 fail. Letters, digits, '-' and '_'
// pass, as in "p-1_X". An empty id fails. A dot, a space, a non-ASCII letter or a slash anywhere
// also fails.
TEST(Topic, IdentifierRule) {
  const std::string id32(32, 'a');
  const std::string id33(33, 'a');
  struct Case {
    std::string project, uid;
    bool ok;
  };
  const Case cases[] = {
      {id32, id32, true},     {"p-1_X", "cam7", true}, {"p1", id33, false}, {"", "cam7", false},
      {"p.1", "cam7", false}, {"p1", "ca m", false},   {"p1", "cám", false}, {"p/1", "cam7", false},
  };
  // Both builders get the same inputs, so they must accept and refuse exactly the same ids with
  // the same bad_id error.
  for (const auto& c : cases) {
    auto t = topic(c.project, c.uid, TopicKind::Cmd);
    EXPECT_EQ(t.ok(), c.ok) << c.project << " " << c.uid;
    if (!t.ok()) {
      EXPECT_EQ(t.error(), ProtoError::bad_id());
    }
    auto user = mqtt_username(c.project, c.uid);
    EXPECT_EQ(user.ok(), c.ok) << c.project << " " << c.uid;
    if (!user.ok()) {
      EXPECT_EQ(user.error(), ProtoError::bad_id());
    }
  }
  // The MQTT user name joins project and uid with one slash, and has no "nolt" prefix.
  EXPECT_EQ(mqtt_username("p1", "cam7").value(), "p1/cam7");
}

// "data" is read as Telemetry even though topic() writes "telemetry". Parsing therefore accepts
// more than building produces.
TEST(ParseTopic, AcceptedSuffixes) {
  struct Case {
    const char* text;
    TopicKind kind;
  };
  const Case cases[] = {
      {"nolt/p1/cam7/data", TopicKind::Telemetry},
      {"nolt/p1/cam7/telemetry", TopicKind::Telemetry},
      {"nolt/p1/cam7/cmd/ack", TopicKind::CmdAck},
      {"nolt/p1/cam7/rtc/down", TopicKind::RtcDown},
  };
  for (const auto& c : cases) {
    auto t = parse_topic(c.text);
    ASSERT_TRUE(t.ok()) << c.text;
    EXPECT_EQ(t.value().kind, c.kind) << c.text;
  }
}

// Every refusal gives bad_topic, including "p.1", which breaks the identifier rule. A bad project
// inside a topic is never reported as bad_id here.
TEST(ParseTopic, RefusesAnythingElse) {
  const char* cases[] = {
      "nolt/p1/cam7/cmd/",    // trailing slash
      "nolt/p1/cam7",         // no suffix
      "nolt/p1/cam7/",        // empty suffix
      "nolx/p1/cam7/cmd",     // another prefix
      "NOLT/p1/cam7/cmd",     // prefix in capitals
      "nolt/p1/cam7/CMD",     // suffix in capitals
      "nolt/p1/cam7/ack",     // half of a two-part suffix
      "nolt/p1/cam7/data/x",  // more after the suffix
      "nolt//cam7/cmd",       // empty project
      "nolt/p1//cmd",         // empty uid
      "nolt/p.1/cam7/cmd",    // project breaks the rule
      "nolt",
      "nolt/",
      "",
  };
  for (const char* text : cases) {
    auto t = parse_topic(text);
    ASSERT_FALSE(t.ok()) << text;
    EXPECT_EQ(t.error(), ProtoError::bad_topic()) << text;
  }
}

}  // namespace
