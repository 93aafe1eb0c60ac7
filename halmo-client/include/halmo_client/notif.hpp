// The notification list and the alerts the user has hidden: the bell and
// account texts, notifications grouped by local day with their "when"
// labels, the hidden-alert tokens and their stored text (browser storage
// "halmo.canh-bao-an"), the bodies of the requests that mark notifications
// read or delete them, the list's device filter (stored under
// "halmo.canh-bao-loc") and a notification's in-app link. The records are the
// protocol library's (halmo_proto/push.hpp). The current time is an argument
// in real seconds, the time-zone offset in minutes east of UTC, held to
// -1440..1440.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "halmo_proto/push.hpp"

namespace halmo_client::notif {

using halmo_proto::push::Notification;
using halmo_proto::push::NotificationList;
using halmo_proto::push::NotificationsDelete;
using halmo_proto::push::NotificationsRead;

// The notifications of one local day.
struct DayGroup {
  std::string label;              // the day's heading, as the house journal writes it
  std::vector<std::int64_t> ids;  // in the order of the input list
  friend bool operator==(const DayGroup&, const DayGroup&) = default;
};

// "Cảnh báo", then ", {active} đang có" and ", {fresh} sự kiện mới" for the
// counts above zero.
std::string bell_label(std::uint64_t active, std::uint64_t fresh);

// "{active} đang có", "{fresh} sự kiện mới" for the counts above zero,
// joined by ", "; "Không có" when both are zero.
std::string account_text(std::uint64_t active, std::uint64_t fresh);

// One group per local day that holds a notification (of `device` only, when
// given), newest day first; within a day the ids keep the input order.
std::vector<DayGroup> day_groups(std::span<const Notification> items, std::optional<std::int64_t> device, double now,
                                 std::int32_t offset_minutes);

// "{label} · {count} sự kiện".
std::string day_head(const DayGroup& group);

// "HH:MM" local time on the day of `now`, "Hôm qua HH:MM" on the day before,
// else "DD/MM HH:MM" (earlier days and any later day alike).
std::string when_label(std::int64_t ts, double now, std::int32_t offset_minutes);

// "{device}|{key}", then "|{whole seconds}" when the alert has a finite time
// (rounded down, held to the signed 64-bit range).
std::string alert_token(std::int64_t device_id, std::string_view key, std::optional<double> at);

// The stored text: the tokens joined by a line feed, none at the end.
std::string hidden_encode(std::span<const std::string> tokens);

// The stored text read back leniently, as browser storage may hold anything:
// lines end at a line feed (a carriage return just before it is dropped),
// each is trimmed of white space; empty lines and lines over 120 bytes are
// dropped and the first 200 that remain are kept.
std::vector<std::string> hidden_decode(std::string_view stored);

// The hidden tokens, in their order, that name an alert present now.
std::vector<std::string> prune_hidden(std::span<const std::string> hidden, std::span<const std::string> present);

// None when nothing is unread; otherwise marks read up to the largest id
// listed, or everything (no `up_to`) when the list holds no items.
std::optional<NotificationsRead> read_req(const NotificationList& list);

// None for an empty list; otherwise deletes up to its largest id.
std::optional<NotificationsDelete> delete_all_req(const NotificationList& list);

// None for no ids; otherwise deletes the first 500 of them.
std::optional<NotificationsDelete> delete_ids_req(std::span<const std::int64_t> ids);
NotificationsDelete delete_one_req(std::int64_t id);

// The list without the items whose id is given; `unread` drops by the
// unread items removed, never below 0.
NotificationList without(NotificationList list, std::span<const std::int64_t> ids);

// The saved device filter, trimmed and read as a signed decimal, when some
// notification is about that device; else none.
std::optional<std::int64_t> filter_restore(std::optional<std::string_view> saved, std::span<const Notification> items);

// The in-app route "#/..." of a url "/#/..." of 3 to 201 bytes; else none.
std::optional<std::string> href(std::string_view url);

// The device's name when given and not empty, else the notification's title.
std::string name(const Notification& item, std::optional<std::string_view> device_name);

}  // namespace halmo_client::notif
