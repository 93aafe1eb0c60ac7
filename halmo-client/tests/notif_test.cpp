/*
 * Exercises the notification helpers in halmo_client::notif. They cover the bell and account texts
 * built from counts, the grouping of notifications into local-day sections with headings, and
 * short time labels. They also cover the hidden-alert token store, the request builders for
 * marking read and deleting, the removal of items from a list, restoring a device filter and
 * in-app links. The builders item and ids_of make Notification records and read back list ids, so
 * each table-driven case states only what differs. Times are Unix seconds plus an offset in
 * minutes; kNow and kToday pin one instant and the start of its local day at an offset of 420.
 */
#include "halmo_client/notif.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace halmo_client::notif {

// Lets gtest print a DayGroup as its label and ids when a comparison of groups fails. gtest finds
// it by argument-dependent lookup, so it has to sit in the notif namespace and not in the
// anonymous one.
void PrintTo(const DayGroup& group, std::ostream* os) {
  *os << '"' << group.label << "\" {";
  for (const auto id : group.ids) *os << ' ' << id;
  *os << " }";
}

}  // namespace halmo_client::notif

namespace {

namespace notif = halmo_client::notif;
using halmo_proto::push::Notification;
using halmo_proto::push::NotificationList;
using halmo_proto::push::NotificationsDelete;
using halmo_proto::push::NotificationsRead;

// These edge values feed the cases where now is not a number, or where an id or a time sits at
// either end of the signed 64-bit range.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// 2025-03-05 10:00 at +07:00 (03:00 UTC).
constexpr std::int64_t kNow = 1741143600;
// 2025-03-05 00:00 at +07:00: the start of that local day.
constexpr std::int64_t kToday = 1741107600;

// The title is derived from the id, so name() has a known fallback text to return. ts is unsigned
// here, so this builder cannot make a negative time.
Notification item(std::int64_t id, std::int64_t device_id, std::uint64_t ts, bool read = false) {
  Notification n;
  n.id = id;
  n.device_id = device_id;
  n.ts = ts;
  n.title = "Tin " + std::to_string(id);
  n.read = read;
  return n;
}

// Keeps list order, so a case can check both which items without() kept and the order they stayed
// in.
std::vector<std::int64_t> ids_of(const NotificationList& list) {
  std::vector<std::int64_t> out;
  for (const auto& n : list.items) out.push_back(n.id);
  return out;
}

// Each row pairs an active count and a fresh count with the expected bell label and account text.
// A zero part is left out of both texts, and both zero gives a fixed text of its own. The last row
// checks that the full unsigned 64-bit maximum is printed digit for digit.
TEST(NotifCounts, BellAndAccountTexts) {
  struct Case {
    std::uint64_t active;
    std::uint64_t fresh;
    std::string bell;
    std::string account;
  };
  const Case cases[] = {
      {0, 0, "Cảnh báo", "Không có"},
      {2, 0, "Cảnh báo, 2 đang có", "2 đang có"},
      {0, 5, "Cảnh báo, 5 sự kiện mới", "5 sự kiện mới"},
      {3, 1, "Cảnh báo, 3 đang có, 1 sự kiện mới", "3 đang có, 1 sự kiện mới"},
      {18446744073709551615u, 0, "Cảnh báo, 18446744073709551615 đang có", "18446744073709551615 đang có"},
  };
  for (const auto& c : cases) {
    // Streaming the two counts names the failing row in the gtest output.
    EXPECT_EQ(notif::bell_label(c.active, c.fresh), c.bell) << c.active << " " << c.fresh;
    EXPECT_EQ(notif::account_text(c.active, c.fresh), c.account) << c.active << " " << c.fresh;
  }
}

// Groups are expected newest day first, while ids inside a day keep their input order. Item 3
// stays before item 5 although it is older.
TEST(NotifDays, GroupedByLocalDayNewestFirst) {
  // Given oldest first, days interleaved; item 9 is about another device.
  const std::vector<Notification> items = {
      item(1, 5, kToday - 2 * 86400 + 10),  // 03/03
      item(2, 5, kToday - 1800),            // 04/03 23:30
      item(3, 5, kToday + 60),              // 05/03
      item(4, 5, kToday - 86400),           // 04/03 00:00
      item(9, 6, kToday - 3 * 86400),       // 02/03
      item(5, 5, kNow),                     // 05/03
  };
  using Groups = std::vector<notif::DayGroup>;
  // Offset 420 minutes is seven hours. Only today and the day before get the short labels; older
  // days take the weekday-and-date form.
  EXPECT_EQ(notif::day_groups(items, std::nullopt, kNow, 420),
            (Groups{{"Hôm nay", {3, 5}},
                    {"Hôm qua", {2, 4}},
                    {"Thứ Hai, 03/03/2025", {1}},
                    {"Chủ nhật, 02/03/2025", {9}}}));
  // A device filter keeps only that device's items. A device with none, like 7, gives no groups at
  // all rather than an empty group.
  EXPECT_EQ(notif::day_groups(items, 6, kNow, 420), (Groups{{"Chủ nhật, 02/03/2025", {9}}}));
  EXPECT_EQ(notif::day_groups(items, 7, kNow, 420), Groups{});
  // At UTC (kToday is 04/03 17:00 UTC) the days fall elsewhere.
  EXPECT_EQ(notif::day_groups(items, std::nullopt, kNow, 0),
            (Groups{{"Hôm nay", {5}},
                    {"Hôm qua", {2, 3}},
                    {"Thứ Hai, 03/03/2025", {4}},
                    {"Chủ nhật, 02/03/2025", {1}},
                    {"Thứ Bảy, 01/03/2025", {9}}}));
  // day_head appends a middle dot and the number of ids, so three ids give "3 sự kiện".
  EXPECT_EQ(notif::day_head({"Hôm qua", {2, 3, 4}}), "Hôm qua \u00B7 3 sự kiện");
}

// If now were rounded up to kToday, item 1 would fall on today. Cutting to kToday - 1 keeps today
// on the earlier day, so item 1 lands one day ahead. With offset 2000 held to 1440 minutes, now =
// 86500 reads as local 172900, which is local day 2. Item 1 at 172740 reads as 259140, still day
// 2, while item 2 at 86399 reads as 172799, day 1.
TEST(NotifDays, NowCutToWholeSecondsAndOffsetHeld) {
  const std::vector<Notification> items = {item(1, 5, kToday), item(2, 5, kToday - 1)};
  using Groups = std::vector<notif::DayGroup>;
  // From 23:59:59.5, 00:00 is tomorrow: a day after today takes the weekday form.
  EXPECT_EQ(notif::day_groups(items, std::nullopt, static_cast<double>(kToday) - 0.5, 420),
            (Groups{{"Thứ Tư, 05/03/2025", {1}}, {"Hôm nay", {2}}}));
  // NaN is 1970-01-01.
  EXPECT_EQ(notif::day_groups(std::vector<Notification>{item(1, 5, 0)}, std::nullopt, kNaN, 0),
            (Groups{{"Hôm nay", {1}}}));
  // 2000 minutes act as 1440: every local day is the UTC day after.
  EXPECT_EQ(notif::day_groups(std::vector<Notification>{item(1, 5, 86400 + 86340), item(2, 5, 86399)},
                              std::nullopt, 86400 + 100, 2000),
            (Groups{{"Hôm nay", {1}}, {"Hôm qua", {2}}}));
  // A time beyond the signed range is held at its end.
  const auto far = notif::day_groups(
      std::vector<Notification>{item(1, 5, 18446744073709551615u), item(2, 5, 9223372036854775807u)}, std::nullopt,
      kNow, 1440);
  // The unsigned maximum and the signed maximum are both held to the signed end, so they fall on
  // one day. That day holds both ids in input order.
  ASSERT_EQ(far.size(), 1u);
  EXPECT_EQ(far[0].ids, (std::vector<std::int64_t>{1, 2}));
}

// The label is the clock alone for today, a prefix and the clock for the day before, and day/month
// plus the clock otherwise. With a NaN now, the ts of -25201 at +420 minutes reads as local -1,
// the last second of the day before time zero, hence the yesterday form. For now 86400 with offset
// -2000 held to -1440, ts 0 reads as local -86400, one day behind the local now of 0.
TEST(NotifWhen, ClockTodayYesterdayElseDate) {
  struct Case {
    std::int64_t ts;
    double now;
    std::int32_t offset;
    std::string want;
  };
  const Case cases[] = {
      {kToday - 1800, kNow, 420, "Hôm qua 23:30"},
      {kToday - 1, kNow, 420, "Hôm qua 23:59"},
      {kToday, kNow, 420, "00:00"},
      {kNow + 3600, kNow, 420, "11:00"},
      {kToday - 86400 - 60, kNow, 420, "03/03 23:59"},  // two days back
      {kToday + 86400 + 300, kNow, 420, "06/03 00:05"},  // tomorrow
      {kToday - 1800, kNow, 0, "Hôm qua 16:30"},         // the same instants in UTC
      {kNow - 3600, kNow, 0, "02:00"},
      // Now is cut to whole seconds: 00:00 is tomorrow seen from 23:59:59.5.
      {kToday, static_cast<double>(kToday) - 0.5, 420, "05/03 00:00"},
      {kToday - 1, static_cast<double>(kToday) - 0.5, 420, "23:59"},
      {0, kNaN, 420, "07:00"},  // NaN is 0: 1970-01-01 07:00 local
      {-25201, kNaN, 420, "Hôm qua 23:59"},
      // The offset is held to a day either way.
      {0, 0, 2000, "00:00"},
      {0, 0, 1440, "00:00"},
      {0, 86400, -2000, "Hôm qua 00:00"},
      {-1, 0, 0, "Hôm qua 23:59"},
      {-86401, 0, 0, "30/12 23:59"},
      {951782400, 0, 0, "29/02 00:00"},  // 2000-02-29
  };
  // Streaming ts and now names the failing row.
  for (const auto& c : cases) EXPECT_EQ(notif::when_label(c.ts, c.now, c.offset), c.want) << c.ts << " " << c.now;

  // The ends of the range give one of the three forms, never a fault.
  for (const std::int64_t ts : {kMin, kMax}) {
    for (const double now : {-1e300, 1e300, kNaN}) {
      const std::size_t size = notif::when_label(ts, now, 1440).size();
      // The byte lengths are 5 for the clock alone, 11 for date and clock, and 14 for the
      // yesterday prefix and clock, since its "ô" takes two UTF-8 bytes.
      EXPECT_TRUE(size == 5 || size == 11 || size == 14) << ts << " " << now;
    }
  }
}

// A token is device and key joined by '|', plus a third part when at is finite. That part is
// floored, so -0.5 gives -1, and then held to the signed 64-bit range. NaN and infinity drop the
// part, yet 1e300 is clamped, not dropped. An empty key still leaves its empty field between the
// bars.
TEST(NotifHidden, AlertTokens) {
  struct Case {
    std::int64_t device;
    std::string key;
    std::optional<double> at;
    std::string want;
  };
  const Case cases[] = {
      {7, "offline", std::nullopt, "7|offline"},
      {7, "temp_hi", 1700000000.9, "7|temp_hi|1700000000"},
      {-3, "x", -0.5, "-3|x|-1"},  // rounded down, not toward zero
      {7, "x", kNaN, "7|x"},
      {7, "x", std::numeric_limits<double>::infinity(), "7|x"},
      {7, "x", 1e300, "7|x|9223372036854775807"},
      {7, "x", -1e300, "7|x|-9223372036854775808"},
      {kMin, "", 0.0, "-9223372036854775808||0"},
  };
  // The expected token doubles as the failure message.
  for (const auto& c : cases) EXPECT_EQ(notif::alert_token(c.device, c.key, c.at), c.want) << c.want;
}

// hidden_decode splits on line feeds only and treats CR LF as a line feed. It trims ASCII and
// Unicode white space and drops blank lines. A line longer than 120 bytes after trimming is
// dropped whole, not cut.
TEST(NotifHidden, StoredTextReadsBackLeniently) {
  struct Case {
    std::string stored;
    std::vector<std::string> want;
  };
  // One byte over the limit, so the whole line goes, while the 120-byte line beside it is kept.
  const std::string long_line(121, 'x');
  const std::string longest(120, 'y');
  const Case cases[] = {
      {"", {}},
      {"a|1\nb|2", {"a|1", "b|2"}},
      {"a|1\r\nb|2\r\n", {"a|1", "b|2"}},  // reads like line feeds alone
      {"a\rb\nc", {"a\rb", "c"}},          // a carriage return alone ends no line
      {"   \n\t\n a \n\n", {"a"}},         // blank lines dropped, the rest trimmed
      {"\u00A0a\u3000\nb", {"a", "b"}},     // Unicode white space too
      {long_line + "\n" + longest, {longest}},
      {" " + longest + " ", {longest}},  // the limit holds after trimming
  };
  for (const auto& c : cases) EXPECT_EQ(notif::hidden_decode(c.stored), c.want) << c.stored;

  // Encoding 250 tokens and reading them back keeps only the first 200, in their original order.
  std::vector<std::string> many;
  for (int i = 0; i < 250; ++i) many.push_back("1|k|" + std::to_string(i));
  const auto kept = notif::hidden_decode(notif::hidden_encode(many));
  ASSERT_EQ(kept.size(), 200u);
  EXPECT_EQ(kept.front(), "1|k|0");
  EXPECT_EQ(kept.back(), "1|k|199");
  // Dropped lines do not count toward the 200.
  EXPECT_EQ(notif::hidden_decode(std::string(300, '\n') + "z").size(), 1u);
}

// Lines are joined with single line feeds, and an empty list encodes to an empty string.
TEST(NotifHidden, EncodeJoinsWithoutATrailingLineFeed) {
  EXPECT_EQ(notif::hidden_encode(std::vector<std::string>{}), "");
  EXPECT_EQ(notif::hidden_encode(std::vector<std::string>{"a"}), "a");
  EXPECT_EQ(notif::hidden_encode(std::vector<std::string>{"1|a", "2|b|5"}), "1|a\n2|b|5");
  const std::vector<std::string> tokens = {notif::alert_token(1, "offline", std::nullopt),
                                           notif::alert_token(2, "temp_hi", 1700000000.25)};
  // The round trip holds because alert tokens carry no line feed and no edge white space, and stay
  // well under the 120-byte line limit.
  EXPECT_EQ(notif::hidden_decode(notif::hidden_encode(tokens)), tokens);
}

// A hidden token survives only if the same string is present. Survivors keep their hidden order,
// duplicates included, and "9|gone" is dropped.
TEST(NotifHidden, PruneKeepsTheHiddenStillPresentInTheirOrder) {
  const std::vector<std::string> hidden = {"3|c", "1|a", "9|gone", "2|b", "1|a"};
  const std::vector<std::string> present = {"1|a", "2|b", "3|c", "4|d"};
  EXPECT_EQ(notif::prune_hidden(hidden, present), (std::vector<std::string>{"3|c", "1|a", "2|b", "1|a"}));
  EXPECT_EQ(notif::prune_hidden(hidden, std::vector<std::string>{}), std::vector<std::string>{});
  // A token with a time part does not match the same device and key without one.
  EXPECT_EQ(notif::prune_hidden(std::vector<std::string>{"1|a|5"}, std::vector<std::string>{"1|a"}),
            std::vector<std::string>{});  // tokens match whole
}

// No request is made while unread is 0, even with items present. Otherwise up_to is the greatest
// item id, 9, not the first (4) or last (-2).
TEST(NotifRequests, MarkRead) {
  NotificationList list;
  list.items = {item(4, 1, 10), item(9, 1, 20), item(-2, 1, 30)};
  list.unread = 0;
  EXPECT_EQ(notif::read_req(list), std::nullopt);  // nothing unread, items or not
  list.unread = 3;
  EXPECT_EQ(notif::read_req(list), NotificationsRead{9});
  EXPECT_EQ(notif::read_req(list)->to_json(), R"({"up_to":9})");

  // The aggregate holds no items and an unread count of 3.
  const NotificationList empty_but_unread{{}, 3};
  const auto all = notif::read_req(empty_but_unread);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->up_to, std::nullopt);
  // With no item to take an id from, up_to stays empty and is written to JSON as null.
  EXPECT_EQ(all->to_json(), R"({"up_to":null})");
}

// delete_all_req sends no ids and up_to set to the greatest item id. It needs at least one item,
// whatever the unread count.
TEST(NotifRequests, Delete) {
  NotificationList list;
  list.items = {item(4, 1, 10), item(9, 1, 20), item(-2, 1, 30)};
  const auto all = notif::delete_all_req(list);
  EXPECT_EQ(all, (NotificationsDelete{{}, 9}));
  EXPECT_EQ(all->to_json(), R"({"ids":[],"up_to":9})");
  EXPECT_EQ(notif::delete_all_req(NotificationList{{}, 5}), std::nullopt);

  EXPECT_EQ(notif::delete_ids_req(std::vector<std::int64_t>{}), std::nullopt);
  std::vector<std::int64_t> ids;
  // The ids count down from 1000, so the kept ones show that the request takes the first 500 in
  // the given order, not the largest or smallest.
  for (std::int64_t i = 0; i < 600; ++i) ids.push_back(1000 - i);
  const auto some = notif::delete_ids_req(ids);
  ASSERT_TRUE(some);
  ASSERT_EQ(some->ids.size(), 500u);
  EXPECT_EQ(some->ids.front(), 1000);
  EXPECT_EQ(some->ids.back(), 501);  // the first 500, in the given order
  EXPECT_EQ(some->up_to, std::nullopt);

  // delete_one_req returns the request itself, not an optional. Its empty up_to is left out of the
  // JSON, whereas read_req writes null.
  const auto one = notif::delete_one_req(kMin);
  EXPECT_EQ(one, (NotificationsDelete{{kMin}, std::nullopt}));
  EXPECT_EQ(one.to_json(), R"({"ids":[-9223372036854775808]})");
}

// without() drops the listed ids and keeps the order of the rest. It lowers unread once for each
// removed unread item, never below 0. Unknown ids are ignored, and a repeated id removes and
// counts its item once: 5 - 1 gives 4 for {7, 3, 3}.
TEST(NotifWithout, RemovesItemsAndTheirUnreadCount) {
  struct Case {
    std::uint32_t unread;
    std::vector<std::int64_t> remove;
    std::vector<std::int64_t> left;
    std::uint32_t unread_left;
  };
  // Items 1 and 3 are unread, 2 and 4 read.
  const Case cases[] = {
      {1, {1, 3}, {2, 4}, 0},  // two unread removed from a count of 1: not below 0
      {5, {3, 1}, {2, 4}, 3},
      {5, {2, 4}, {1, 3}, 5},  // read items do not count
      {5, {7, 3, 3}, {1, 2, 4}, 4},
      {5, {}, {1, 2, 4, 3}, 5},
  };
  for (const auto& c : cases) {
    // The list is rebuilt for each row because without() takes it by move.
    NotificationList list{{item(1, 1, 0), item(2, 1, 0, true), item(4, 1, 0, true), item(3, 1, 0)}, c.unread};
    const NotificationList out = notif::without(std::move(list), c.remove);
    EXPECT_EQ(ids_of(out), c.left) << c.remove.size();
    EXPECT_EQ(out.unread, c.unread_left) << c.remove.size();
  }
}

// The saved text is trimmed and read as a decimal int64 with an optional sign and leading zeros.
// Inner spaces, decimals, hex and values out of range fail. A valid id is returned only when some
// notification is about that device.
TEST(NotifFilter, RestoredOnlyForADeviceInTheList) {
  const std::vector<Notification> items = {item(1, 42, 0), item(2, -7, 0)};
  struct Case {
    std::optional<std::string> saved;
    std::optional<std::int64_t> want;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {"42", 42},
      {" 42\n", 42},
      {"+42", 42},
      {"-7", -7},
      {"042", 42},
      {"43", std::nullopt},  // no notification about it
      {"", std::nullopt},
      {"+", std::nullopt},
      {"4 2", std::nullopt},
      {"42.0", std::nullopt},
      {"0x2a", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    // The view points into the row's own string, which lives for the whole loop body.
    const std::optional<std::string_view> saved =
        c.saved ? std::optional<std::string_view>(*c.saved) : std::nullopt;
    EXPECT_EQ(notif::filter_restore(saved, items), c.want) << c.saved.value_or("(none)");
  }
  // With no notifications, even a well-formed id is not restored.
  EXPECT_EQ(notif::filter_restore("42", std::vector<Notification>{}), std::nullopt);
}

TEST(NotifLinks, InAppRouteAndName) {
  struct Case {
    std::string url;
    std::optional<std::string> want;
  };
  // Only a URL starting with "/#/" is accepted, returned without its leading slash. The length
  // limit applies to the input: "/#/" plus 198 bytes is 201 and passes, while 199 bytes make 202
  // and fail.
  const Case cases[] = {
      {"/#/", "#/"},
      {"/#/thiet-bi/5/xem?luc=9", "#/thiet-bi/5/xem?luc=9"},
      {"/#/" + std::string(198, 'a'), "#/" + std::string(198, 'a')},  // 201 bytes
      {"/#/" + std::string(199, 'a'), std::nullopt},                   // 202 bytes
      {"#/thiet-bi/5", std::nullopt},
      {"/#", std::nullopt},
      {"", std::nullopt},
      {"https://x.vn/#/a", std::nullopt},
      {"//#/a", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(notif::href(c.url), c.want) << c.url;

  // Any non-empty device name wins. An empty or absent name falls back to the notification title.
  const Notification n = item(1, 1, 0);
  EXPECT_EQ(notif::name(n, "Nhà yến"), "Nhà yến");
  EXPECT_EQ(notif::name(n, ""), "Tin 1");
  EXPECT_EQ(notif::name(n, std::nullopt), "Tin 1");
  EXPECT_EQ(notif::name(n, " "), " ");  // only an empty name falls back
}

}  // namespace
