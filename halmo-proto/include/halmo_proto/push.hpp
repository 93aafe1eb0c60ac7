// Push notifications: what the user lets through and when, the receiving
// devices' subscriptions, the pushed message, and the notification list the
// app shows. `PushPrefs::allows` is the server's filter before it pushes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "halmo_proto/json.hpp"

namespace halmo_proto::push {

// "offline", "threshold", "amp", "person", "call".
enum class PushKind : std::uint8_t { Offline, Threshold, Amp, Person, Call };
std::optional<PushKind> parse_kind(std::string_view word);
std::string_view kind_word(PushKind kind);

// The minute of the day (0 to 1439) of Unix time `t` at the fixed +7 hours
// the quiet hours are kept in.
int local_minute(std::int64_t t);

// Daily quiet hours, minutes of the day. `from` after `to` wraps midnight;
// `from` equal to `to` is the whole day.
struct Quiet {
  std::uint16_t from = 0;
  std::uint16_t to = 0;

  bool contains(int minute) const;

  static std::optional<Quiet> from_json(const json::Json& j);
  static std::optional<Quiet> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const Quiet&, const Quiet&) = default;
};

struct PushPrefs {
  bool offline = true;
  bool threshold = true;
  bool amp = true;
  bool person = true;
  bool call = true;
  std::optional<Quiet> quiet;

  // Offline, amplifier and call notifications follow their flag alone; a
  // threshold or person notification is also held back inside quiet hours.
  bool allows(PushKind kind, std::int64_t now) const;

  // Each flag true when absent (null refuses); "quiet" absent (or null) for none.
  static std::optional<PushPrefs> from_json(const json::Json& j);
  static std::optional<PushPrefs> parse(std::string_view text);
  // offline, threshold, amp, person, call, quiet (when present).
  json::Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const PushPrefs&, const PushPrefs&) = default;
};

// One receiving device: a browser's Web Push subscription or a phone's
// Firebase token. Tagged by "kind": "webpush" or "fcm".
struct WebPush {
  std::string endpoint;
  std::string p256dh;
  std::string auth;
  friend bool operator==(const WebPush&, const WebPush&) = default;
};
struct Fcm {
  std::string token;
  friend bool operator==(const Fcm&, const Fcm&) = default;
};
struct PushSub {
  std::variant<WebPush, Fcm> sub;

  // Fcm: 1 to 4,096 bytes of printable ASCII without the space. WebPush: an
  // "https://" endpoint of at most 1,024 bytes without white space, and keys
  // of 1 to 128 bytes of ASCII letters, digits, '-', '_' and '='.
  bool is_valid() const;

  static std::optional<PushSub> from_json(const json::Json& j);
  static std::optional<PushSub> parse(std::string_view text);
  // {"kind":"webpush","endpoint","p256dh","auth"} or {"kind":"fcm","token"}.
  json::Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const PushSub&, const PushSub&) = default;
};

// The server's public key for browser push.
struct VapidKey {
  std::string key;

  static std::optional<VapidKey> from_json(const json::Json& j);
  static std::optional<VapidKey> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const VapidKey&, const VapidKey&) = default;
};

// One pushed message as the service worker receives it.
struct PushPayload {
  std::string title;
  std::string body;
  std::string url;

  static std::optional<PushPayload> from_json(const json::Json& j);
  static std::optional<PushPayload> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const PushPayload&, const PushPayload&) = default;
};

struct Notification {
  std::int64_t id = 0;
  std::int64_t device_id = 0;
  PushKind kind = PushKind::Offline;
  std::uint64_t ts = 0;
  std::string title;
  std::string body;
  std::string url;
  bool read = false;

  // Every key required.
  static std::optional<Notification> from_json(const json::Json& j);
  static std::optional<Notification> parse(std::string_view text);
  // id, device_id, kind, ts, title, body, url, read.
  json::Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const Notification&, const Notification&) = default;
};

struct NotificationList {
  std::vector<Notification> items;
  std::uint32_t unread = 0;

  static std::optional<NotificationList> from_json(const json::Json& j);
  static std::optional<NotificationList> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const NotificationList&, const NotificationList&) = default;
};

// Marks notifications read up to an id; "up_to" is written as null when absent.
struct NotificationsRead {
  std::optional<std::int64_t> up_to;

  static std::optional<NotificationsRead> from_json(const json::Json& j);
  static std::optional<NotificationsRead> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const NotificationsRead&, const NotificationsRead&) = default;
};

// Deletes the listed notifications and, when given, every one up to an id.
struct NotificationsDelete {
  std::vector<std::int64_t> ids;
  std::optional<std::int64_t> up_to;

  static std::optional<NotificationsDelete> from_json(const json::Json& j);
  static std::optional<NotificationsDelete> parse(std::string_view text);
  // ids, up_to (when present).
  json::Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const NotificationsDelete&, const NotificationsDelete&) = default;
};

}  // namespace halmo_proto::push
