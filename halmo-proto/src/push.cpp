/*
 * Defines the push-notification records exchanged as JSON: user preferences with an optional quiet
 * window, FCM or Web Push subscriptions, the server key, payloads, and the notification inbox with
 * its read and delete requests. Each record reads through fields::read_json with a lambda that
 * pulls its fields, and writes through fields::Writer. PushPrefs::allows decides whether a kind of
 * notification is delivered at a given time, using local_minute to place that time against the
 * quiet window.
 */
#include "halmo_proto/push.hpp"

#include <array>
#include <utility>

#include "halmo_proto/fields.hpp"
#include "halmo_proto/text.hpp"
#include "halmo_proto/words.hpp"

namespace halmo_proto::push {

namespace {

using fields::Fields;

// Used both when parsing a Notification's kind and when writing it.
constexpr words::Table<PushKind, 5> kKindWords{{{PushKind::Offline, "offline"},
                                                {PushKind::Threshold, "threshold"},
                                                {PushKind::Amp, "amp"},
                                                {PushKind::Person, "person"},
                                                {PushKind::Call, "call"}}};
static_assert(words::in_order(kKindWords));

constexpr std::int64_t kDaySecs = 86400;
// Fixed shift of seven hours ahead, applied by local_minute to turn a Unix time into a local
// minute of the day.
constexpr std::int64_t kLocalOffsetSecs = 7 * 3600;

constexpr std::size_t kMaxFcmTokenBytes = 4096;
constexpr std::size_t kMaxEndpointBytes = 1024;
constexpr std::size_t kMaxKeyBytes = 128;
constexpr std::string_view kEndpointScheme = "https://";

// Accepts 1 to 4096 bytes, each a printable ASCII character other than space, so control bytes,
// spaces and non-ASCII bytes all fail.
bool fcm_token_ok(std::string_view token) {
  if (token.empty() || token.size() > kMaxFcmTokenBytes) return false;
  for (char c : token) {
    if (c < '!' || c > '~') return false;
  }
  return true;
}

bool endpoint_ok(std::string_view endpoint) {
  return endpoint.starts_with(kEndpointScheme) && endpoint.size() <= kMaxEndpointBytes &&
         !text::has_white_space(endpoint);
}

// The URL-safe Base64 alphabet, padding included.
bool push_key_ok(std::string_view key) {
  // An empty key or one longer than 128 bytes fails before any character is examined.
  if (key.empty() || key.size() > kMaxKeyBytes) return false;
  for (char c : key) {
    if (!text::is_ascii_alnum(c) && c != '-' && c != '_' && c != '=') return false;
  }
  return true;
}

}  // namespace

std::optional<PushKind> parse_kind(std::string_view word) { return words::parse_word(kKindWords, word); }

std::string_view kind_word(PushKind kind) { return words::word_of(kKindWords, kind); }

int local_minute(std::int64_t t) {
  // Reduced before the offset is added, so no time is too large to shift.
  std::int64_t secs = (t % kDaySecs + kLocalOffsetSecs) % kDaySecs;
  if (secs < 0) secs += kDaySecs;
  return static_cast<int>(secs / 60);
}

// ---- Quiet ----

bool Quiet::contains(int minute) const {
  // from < to is a window inside one day: from 480 to 1020 holds minutes 480..1019, with to
  // excluded.
  if (from < to) return minute >= from && minute < to;
  // from > to wraps past midnight: from 1320 to 420 holds minutes 1380 and 300 but not 600.
  if (from > to) return minute >= from || minute < to;
  // Equal bounds make the window cover the whole day rather than none of it.
  return true;
}

std::optional<Quiet> Quiet::from_json(const json::Json& j) {
  return fields::read_json<Quiet>(j, [](Fields& f) {
    Quiet q;
    q.from = f.required("from", Fields::as_int<std::uint16_t>);
    q.to = f.required("to", Fields::as_int<std::uint16_t>);
    return q;
  });
}

HALMO_RECORD_TEXT_FORMS(Quiet)

json::Json Quiet::to_json_value() const {
  return fields::Writer().add("from", json::Json(from)).add("to", json::Json(to)).done();
}

// ---- PushPrefs ----

bool PushPrefs::allows(PushKind kind, std::int64_t now) const {
  switch (kind) {
    // Offline, amp and call alerts depend only on their flag and are never held back by the quiet
    // window.
    case PushKind::Offline: return offline;
    case PushKind::Amp: return amp;
    case PushKind::Call: return call;
    case PushKind::Threshold:
    case PushKind::Person: {
      const bool wanted = kind == PushKind::Threshold ? threshold : person;
      // Threshold and person alerts are withheld inside the quiet window; with no quiet set, they
      // follow their flag alone.
      return wanted && !(quiet && quiet->contains(local_minute(now)));
    }
  }
  return false;
}

std::optional<PushPrefs> PushPrefs::from_json(const json::Json& j) {
  return fields::read_json<PushPrefs>(j, [](Fields& f) {
    PushPrefs p;
    // Every kind flag defaults to on when absent, so an empty object enables every kind with no
    // quiet window.
    p.offline = f.given_or("offline", Fields::as_flag, true);
    p.threshold = f.given_or("threshold", Fields::as_flag, true);
    p.amp = f.given_or("amp", Fields::as_flag, true);
    p.person = f.given_or("person", Fields::as_flag, true);
    p.call = f.given_or("call", Fields::as_flag, true);
    p.quiet = f.optional("quiet", fields::read<Quiet>);
    return p;
  });
}

HALMO_RECORD_TEXT_FORMS(PushPrefs)

json::Json PushPrefs::to_json_value() const {
  fields::Writer w;
  w.add("offline", json::Json(offline))
      .add("threshold", json::Json(threshold))
      .add("amp", json::Json(amp))
      .add("person", json::Json(person))
      .add("call", json::Json(call));
  if (quiet) w.add("quiet", quiet->to_json_value());
  return w.done();
}

// ---- PushSub ----

bool PushSub::is_valid() const {
  // An FCM subscription is judged by its token alone. Otherwise the variant is read as WebPush,
  // and all three of its strings must pass.
  if (const Fcm* fcm = std::get_if<Fcm>(&sub)) return fcm_token_ok(fcm->token);
  const WebPush& web = std::get<WebPush>(sub);
  return endpoint_ok(web.endpoint) && push_key_ok(web.p256dh) && push_key_ok(web.auth);
}

std::optional<PushSub> PushSub::from_json(const json::Json& j) {
  return fields::read_json<PushSub>(j, [](Fields& f) {
    const std::string kind = f.text("kind");
    PushSub s;
    // The kind word picks the variant and which text fields are then read.
    if (kind == "webpush") {
      s.sub = WebPush{f.text("endpoint"), f.text("p256dh"), f.text("auth")};
    } else if (kind == "fcm") {
      s.sub = Fcm{f.text("token")};
    } else {
      f.fail();  // a kind of subscription no one sends
    }
    return s;
  });
}

HALMO_RECORD_TEXT_FORMS(PushSub)

json::Json PushSub::to_json_value() const {
  // Writes the same kind words and field names that from_json reads, so a subscription
  // round-trips.
  if (const Fcm* fcm = std::get_if<Fcm>(&sub)) {
    return fields::Writer().add("kind", json::Json("fcm")).add("token", json::Json(fcm->token)).done();
  }
  const WebPush& web = std::get<WebPush>(sub);
  return fields::Writer()
      .add("kind", json::Json("webpush"))
      .add("endpoint", json::Json(web.endpoint))
      .add("p256dh", json::Json(web.p256dh))
      .add("auth", json::Json(web.auth))
      .done();
}

// ---- VapidKey, PushPayload ----

std::optional<VapidKey> VapidKey::from_json(const json::Json& j) {
  return fields::read_json<VapidKey>(j, [](Fields& f) {
    VapidKey k{f.text("key")};
    return k;
  });
}

HALMO_RECORD_TEXT_FORMS(VapidKey)

json::Json VapidKey::to_json_value() const { return fields::Writer().add("key", json::Json(key)).done(); }

std::optional<PushPayload> PushPayload::from_json(const json::Json& j) {
  return fields::read_json<PushPayload>(j, [](Fields& f) {
    PushPayload p;
    p.title = f.text("title");
    p.body = f.text("body");
    p.url = f.text("url");
    return p;
  });
}

HALMO_RECORD_TEXT_FORMS(PushPayload)

json::Json PushPayload::to_json_value() const {
  return fields::Writer()
      .add("title", json::Json(title))
      .add("body", json::Json(body))
      .add("url", json::Json(url))
      .done();
}

// ---- Notifications ----

std::optional<Notification> Notification::from_json(const json::Json& j) {
  return fields::read_json<Notification>(j, [](Fields& f) {
    Notification n;
    n.id = f.i64("id");
    n.device_id = f.i64("device_id");
    // The kind is read through parse_kind, so it is matched against kKindWords.
    n.kind = f.required("kind", Fields::as_word(parse_kind));
    n.ts = f.required("ts", Fields::as_u64);
    n.title = f.text("title");
    n.body = f.text("body");
    n.url = f.text("url");
    n.read = f.flag("read");
    return n;
  });
}

HALMO_RECORD_TEXT_FORMS(Notification)

json::Json Notification::to_json_value() const {
  return fields::Writer()
      .add("id", json::Json(id))
      .add("device_id", json::Json(device_id))
      .add("kind", json::Json(kind_word(kind)))
      .add("ts", json::Json(ts))
      .add("title", json::Json(title))
      .add("body", json::Json(body))
      .add("url", json::Json(url))
      .add("read", json::Json(read))
      .done();
}

std::optional<NotificationList> NotificationList::from_json(const json::Json& j) {
  return fields::read_json<NotificationList>(j, [](Fields& f) {
    NotificationList l;
    l.items = f.required("items", Fields::as_list(fields::read<Notification>));
    // unread is a separate count carried alongside the items, not derived from their read flags
    // here.
    l.unread = f.required("unread", Fields::as_int<std::uint32_t>);
    return l;
  });
}

HALMO_RECORD_TEXT_FORMS(NotificationList)

json::Json NotificationList::to_json_value() const {
  return fields::Writer().add("items", fields::list_value(items)).add("unread", json::Json(unread)).done();
}

std::optional<NotificationsRead> NotificationsRead::from_json(const json::Json& j) {
  return fields::read_json<NotificationsRead>(j, [](Fields& f) {
    NotificationsRead r{f.opt_i64("up_to")};
    return r;
  });
}

HALMO_RECORD_TEXT_FORMS(NotificationsRead)

json::Json NotificationsRead::to_json_value() const {
  // An absent up_to is written as an explicit null, whereas NotificationsDelete below omits the
  // key.
  return fields::Writer().add("up_to", fields::or_null(up_to)).done();
}

std::optional<NotificationsDelete> NotificationsDelete::from_json(const json::Json& j) {
  return fields::read_json<NotificationsDelete>(j, [](Fields& f) {
    NotificationsDelete d;
    d.ids = f.required("ids", Fields::as_list(Fields::as_i64));
    d.up_to = f.opt_i64("up_to");
    return d;
  });
}

HALMO_RECORD_TEXT_FORMS(NotificationsDelete)

json::Json NotificationsDelete::to_json_value() const {
  fields::Writer w;
  w.add("ids", fields::int_list(ids));
  w.add_opt("up_to", up_to);
  return w.done();
}

}  // namespace halmo_proto::push
