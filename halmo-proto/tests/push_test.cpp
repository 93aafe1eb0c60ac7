/*
 * Tests push notification preferences, subscriptions and notification records. local_minute maps a
 * Unix time to a minute of the day at a fixed +7 hour offset. PushPrefs::allows combines per-kind
 * flags with an optional quiet window measured in those minutes. PushSub checks either an fcm
 * token or a webpush endpoint with its keys. The notification and request types are read strictly
 * and written in a fixed key order.
 */
#include "halmo_proto/push.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

using namespace halmo_proto::push;

// Unix time of a local (+7) clock time on 1 January 2024.
std::int64_t local(int hour, int minute) {
  constexpr std::int64_t kMidnightUtc = 1704067200;  // 2024-01-01T00:00:00Z
  // Subtracting seven hours turns a +7 clock time into UTC seconds, so local(0, 0) is the instant
  // at which local_minute returns 0.
  return kMidnightUtc - 7 * 3600 + hour * 3600 + minute * 60;
}

TEST(PushLocalMinute, FixedPlusSevenHours) {
  // Time 0 is 07:00 at +7, giving minute 420, and -1 gives 419. -25200 is exactly local midnight,
  // and one second earlier wraps to 1439, so the result is floored rather than truncated toward
  // zero.
  EXPECT_EQ(local_minute(0), 420);
  EXPECT_EQ(local_minute(local(23, 30)), 23 * 60 + 30);
  EXPECT_EQ(local_minute(local(0, 0) + 59), 0);
  EXPECT_EQ(local_minute(-1), 419);
  EXPECT_EQ(local_minute(-25200), 0);
  EXPECT_EQ(local_minute(-25201), 1439);
  // Extreme times neither overflow nor leave the day.
  EXPECT_EQ(local_minute(std::numeric_limits<std::int64_t>::max()), (9223372036854775807 % 86400 + 25200) % 86400 / 60);
  const int low = local_minute(std::numeric_limits<std::int64_t>::min());
  EXPECT_GE(low, 0);
  EXPECT_LT(low, 1440);
}

// A flag that is true when absent is still a flag: null is refused. Only
// "quiet" is optional and reads null as none.
TEST(PushPrefs, NullRefusedForFlagsTakenAsNoneForQuiet) {
  const char* refused[] = {
      R"({"offline":null})", R"({"threshold":null})", R"({"amp":null})", R"({"person":null})", R"({"call":null})",
  };
  for (const char* text : refused) EXPECT_FALSE(PushPrefs::parse(text)) << text;
  // A null quiet gives the default preferences, every flag on and no window.
  EXPECT_EQ(PushPrefs::parse(R"({"quiet":null})"), PushPrefs{});
}

TEST(PushPrefs, QuietHoursHoldBackOnlyThresholdAndPerson) {
  PushPrefs night;
  night.quiet = Quiet{1320, 360};  // 22:00 to 06:00
  struct Case {
    PushKind kind;
    int hour, minute;
    bool allowed;
  };
  // The window includes from and excludes to: 22:00 is held back and 06:00 is allowed. When from
  // is greater than to, the window wraps past midnight. Offline, Amp and Call pass through any
  // window.
  const Case cases[] = {
      {PushKind::Threshold, 23, 30, false}, {PushKind::Offline, 23, 30, true},  {PushKind::Person, 5, 59, false},
      {PushKind::Person, 6, 0, true},       {PushKind::Threshold, 22, 0, false}, {PushKind::Threshold, 21, 59, true},
      {PushKind::Amp, 2, 0, true},          {PushKind::Call, 2, 0, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(night.allows(c.kind, local(c.hour, c.minute)), c.allowed)
        << kind_word(c.kind) << " " << c.hour << ":" << c.minute;
  }

  PushPrefs day;
  day.quiet = Quiet{480, 1020};  // 08:00 to 17:00, not wrapping
  EXPECT_FALSE(day.allows(PushKind::Person, local(8, 0)));
  EXPECT_TRUE(day.allows(PushKind::Person, local(17, 0)));
  EXPECT_TRUE(day.allows(PushKind::Person, local(7, 59)));
  // from equal to to is read as covering all 1440 minutes, not as an empty window.
  day.quiet = Quiet{600, 600};  // the whole day
  EXPECT_FALSE(day.allows(PushKind::Threshold, local(3, 0)));
  EXPECT_TRUE(day.allows(PushKind::Offline, local(3, 0)));
}

TEST(PushPrefs, FlagsDecideEveryKind) {
  // With all five flags false no kind is allowed, while a default PushPrefs allows every kind at
  // time 0.
  PushPrefs off{false, false, false, false, false, std::nullopt};
  for (PushKind k : {PushKind::Offline, PushKind::Threshold, PushKind::Amp, PushKind::Person, PushKind::Call}) {
    EXPECT_FALSE(off.allows(k, 0)) << kind_word(k);
    EXPECT_TRUE(PushPrefs{}.allows(k, 0)) << kind_word(k);
  }
}

TEST(PushPrefs, ReadDefaultsAndWriteOrder) {
  // An empty object reads as defaults, and no quiet key is written. Unknown keys such as x are
  // ignored, and quiet is written with from before to whatever the input order.
  auto p = PushPrefs::parse("{}");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->to_json(), R"({"offline":true,"threshold":true,"amp":true,"person":true,"call":true})");
  p = PushPrefs::parse(R"({"quiet":{"to":360,"from":1320},"amp":false,"x":1})");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->to_json(),
            R"({"offline":true,"threshold":true,"amp":false,"person":true,"call":true,"quiet":{"from":1320,"to":360}})");
  // A quiet lacking to, a from of 65536 or a non-boolean flag refuses the whole object.
  EXPECT_FALSE(PushPrefs::parse(R"({"quiet":{"from":1320}})"));
  EXPECT_FALSE(PushPrefs::parse(R"({"quiet":{"from":65536,"to":0}})"));
  EXPECT_FALSE(PushPrefs::parse(R"({"call":"no"})"));
}

TEST(PushSub, ReadsBothKinds) {
  // kind selects the variant. fcm needs token; webpush needs endpoint, p256dh and auth. An unknown
  // kind, a missing kind or a webpush lacking its keys is refused.
  auto s = PushSub::parse(R"({"token":"abc","kind":"fcm"})");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->to_json(), R"({"kind":"fcm","token":"abc"})");
  s = PushSub::parse(R"({"kind":"webpush","endpoint":"https://p.example/x","p256dh":"BK=","auth":"a-_"})");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->to_json(), R"({"kind":"webpush","endpoint":"https://p.example/x","p256dh":"BK=","auth":"a-_"})");
  EXPECT_FALSE(PushSub::parse(R"({"kind":"apns","token":"abc"})"));
  EXPECT_FALSE(PushSub::parse(R"({"kind":"webpush","endpoint":"https://p"})"));
  EXPECT_FALSE(PushSub::parse(R"({"token":"abc"})"));
}

TEST(PushSub, Validity) {
  // Tokens must be 1 to 4096 characters with no space, DEL or non-ASCII byte. Punctuation such as
  // colon, slash, tilde and bang is allowed.
  const auto fcm = [](std::string token) { return PushSub{Fcm{std::move(token)}}.is_valid(); };
  EXPECT_TRUE(fcm("a:b/c~!"));
  EXPECT_TRUE(fcm(std::string(4096, 'x')));
  EXPECT_FALSE(fcm(std::string(4097, 'x')));
  EXPECT_FALSE(fcm(""));
  EXPECT_FALSE(fcm("a b"));
  EXPECT_FALSE(fcm("a\x7f"));
  EXPECT_FALSE(fcm("ở"));

  const auto web = [](std::string endpoint, std::string p256dh = "BKx_-=", std::string auth = "q1") {
    return PushSub{WebPush{std::move(endpoint), std::move(p256dh), std::move(auth)}}.is_valid();
  };
  const std::string https = "https://";
  EXPECT_TRUE(web("https://fcm.googleapis.com/fcm/send/x"));
  EXPECT_TRUE(web(https + std::string(1016, 'a')));
  EXPECT_FALSE(web(https + std::string(1017, 'a')));
  EXPECT_FALSE(web("http://push.example/x"));
  EXPECT_FALSE(web("HTTPS://push.example/x"));
  EXPECT_FALSE(web("https://push.example/a b"));
  EXPECT_FALSE(web("https://push.example/a\u2003b"));
  EXPECT_FALSE(web("https://p/x", ""));
  EXPECT_FALSE(web("https://p/x", "BK+/"));
  EXPECT_TRUE(web("https://p/x", std::string(128, 'B')));
  EXPECT_FALSE(web("https://p/x", "B", std::string(129, 'a')));
}

TEST(PushNotification, EveryKeyRequired) {
  const char* full = R"({"id":5,"device_id":-2,"kind":"person","ts":1700000000,"title":"T","body":"B","url":"/d/2","read":false})";
  auto n = Notification::parse(full);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->to_json(), full);
  const char* keys[] = {"id", "device_id", "kind", "ts", "title", "body", "url", "read"};
  // Each round removes one key from a freshly parsed copy of full and hands the object straight to
  // from_json, so each of the eight keys is shown to be required on its own.
  for (const char* key : keys) {
    auto obj = *halmo_proto::json::parse(full);
    auto& members = obj.mutable_object();
    std::erase_if(members, [&](const auto& m) { return m.first == key; });
    EXPECT_FALSE(Notification::from_json(obj)) << key;
  }
  // An unknown kind or a negative ts is refused even when every key is present. A negative
  // device_id is accepted, as full shows.
  EXPECT_FALSE(Notification::parse(
      R"({"id":5,"device_id":2,"kind":"siren","ts":1,"title":"T","body":"B","url":"","read":false})"));
  EXPECT_FALSE(Notification::parse(
      R"({"id":5,"device_id":2,"kind":"amp","ts":-1,"title":"T","body":"B","url":"","read":false})"));
}

TEST(PushNotification, ListAndRequests) {
  // unread is required and accepts up to 4294967295, the largest 32-bit unsigned value; one more
  // is refused.
  auto l = NotificationList::parse(R"({"items":[],"unread":4294967295})");
  ASSERT_TRUE(l);
  EXPECT_EQ(l->to_json(), R"({"items":[],"unread":4294967295})");
  EXPECT_FALSE(NotificationList::parse(R"({"items":[],"unread":4294967296})"));
  EXPECT_FALSE(NotificationList::parse(R"({"items":[]})"));

  // NotificationsRead always writes up_to, as null when empty, and reads both a missing and a null
  // up_to as empty. NotificationsDelete instead omits an empty up_to and requires ids.
  EXPECT_EQ(NotificationsRead{}.to_json(), R"({"up_to":null})");
  EXPECT_EQ(NotificationsRead{9}.to_json(), R"({"up_to":9})");
  EXPECT_EQ(NotificationsRead::parse("{}"), NotificationsRead{});
  EXPECT_EQ(NotificationsRead::parse(R"({"up_to":null})"), NotificationsRead{});

  EXPECT_EQ((NotificationsDelete{{1, 2}, std::nullopt}.to_json()), R"({"ids":[1,2]})");
  EXPECT_EQ((NotificationsDelete{{}, 7}.to_json()), R"({"ids":[],"up_to":7})");
  EXPECT_FALSE(NotificationsDelete::parse(R"({"up_to":7})"));
}

}  // namespace
