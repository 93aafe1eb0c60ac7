/*
 * Reads and writes the JSON records for sharing a device with other users. These cover shared-user
 * lists, incoming invitations, outgoing shares, and the request bodies that invite a user, change
 * a level, answer an invitation, place a shared device and set notifications. Each record pairs a
 * from_json, built on fields::read_json and returning an optional, with a to_json_value built by
 * fields::Writer, and each is also passed to HALMO_RECORD_TEXT_FORMS. Levels and statuses go
 * through small word tables, and list records nest their item readers through Fields::as_list.
 */
#include "halmo_proto/share.hpp"

#include <array>
#include <utility>

#include "halmo_proto/fields.hpp"
#include "halmo_proto/text.hpp"
#include "halmo_proto/words.hpp"

namespace halmo_proto::share {

namespace {

using fields::Fields;

// These tables hold the only accepted wire words; parse_level and parse_status return nullopt for
// anything else.
constexpr words::Table<ShareLevel, 2> kLevelWords{{{ShareLevel::View, "xem"}, {ShareLevel::Control, "dieu_khien"}}};
constexpr words::Table<ShareStatus, 2> kStatusWords{
    {{ShareStatus::Waiting, "cho"}, {ShareStatus::Accepted, "nhan"}}};
static_assert(words::in_order(kLevelWords) && words::in_order(kStatusWords));

// The limit applies to the trimmed text, so surrounding white space does not count toward it.
constexpr std::size_t kMaxEmailBytes = 254;

// Wraps the parse functions in Fields::as_word so that a level or status word can be read as a
// field.
std::optional<ShareLevel> read_level(const json::Json& j) { return Fields::as_word(parse_level)(j); }
std::optional<ShareStatus> read_status(const json::Json& j) { return Fields::as_word(parse_status)(j); }

// Every record writes its level through this, so reading and writing share one table.
json::Json level_value(ShareLevel level) { return json::Json(level_word(level)); }

}  // namespace

std::optional<ShareLevel> parse_level(std::string_view word) { return words::parse_word(kLevelWords, word); }
std::string_view level_word(ShareLevel level) { return words::word_of(kLevelWords, level); }

std::optional<ShareStatus> parse_status(std::string_view word) { return words::parse_word(kStatusWords, word); }
std::string_view status_word(ShareStatus status) { return words::word_of(kStatusWords, status); }

bool email_ok(std::string_view text) {
  const std::string_view email = text::trim(text);
  if (email.size() > kMaxEmailBytes || text::has_white_space(email)) return false;
  const std::size_t at = email.find('@');
  if (at == std::string_view::npos || at == 0) return false;
  return email.find('.', at + 1) != std::string_view::npos;
}

// ---- ShareItem, ShareList ----

std::optional<ShareItem> ShareItem::from_json(const json::Json& j) {
  // level and status are required, so a missing key or an unrecognised word stops the item from
  // reading.
  return fields::read_json<ShareItem>(j, [](Fields& f) {
    ShareItem s;
    s.user_id = f.i64("user_id");
    s.email = f.text("email");
    s.level = f.required("level", read_level);
    s.status = f.required("status", read_status);
    s.created = f.i64("created");
    return s;
  });
}

HALMO_RECORD_TEXT_FORMS(ShareItem)

json::Json ShareItem::to_json_value() const {
  // Writes the same keys from_json reads, with level and status as their wire words, so from_json
  // accepts its output.
  return fields::Writer()
      .add("user_id", json::Json(user_id))
      .add("email", json::Json(email))
      .add("level", level_value(level))
      .add("status", json::Json(status_word(status)))
      .add("created", json::Json(created))
      .done();
}

std::optional<ShareList> ShareList::from_json(const json::Json& j) {
  return fields::read_json<ShareList>(j, [](Fields& f) {
    // items is required, so an object without that key does not read as a list.
    ShareList l{f.required("items", Fields::as_list(fields::read<ShareItem>))};
    return l;
  });
}

HALMO_RECORD_TEXT_FORMS(ShareList)

json::Json ShareList::to_json_value() const {
  return fields::Writer().add("items", fields::list_value(items)).done();
}

// ---- ShareInvite, ShareInvites ----

std::optional<ShareInvite> ShareInvite::from_json(const json::Json& j) {
  // name and owner are read as plain texts without further checks, unlike the email check email_ok
  // offers.
  return fields::read_json<ShareInvite>(j, [](Fields& f) {
    ShareInvite s;
    s.device_id = f.i64("device_id");
    s.name = f.text("name");
    s.owner = f.text("owner");
    s.level = f.required("level", read_level);
    s.created = f.i64("created");
    return s;
  });
}

HALMO_RECORD_TEXT_FORMS(ShareInvite)

json::Json ShareInvite::to_json_value() const {
  return fields::Writer()
      .add("device_id", json::Json(device_id))
      .add("name", json::Json(name))
      .add("owner", json::Json(owner))
      .add("level", level_value(level))
      .add("created", json::Json(created))
      .done();
}

// The invitations list follows the same shape as ShareList, with ShareInvite items under "items".
std::optional<ShareInvites> ShareInvites::from_json(const json::Json& j) {
  return fields::read_json<ShareInvites>(j, [](Fields& f) {
    ShareInvites l{f.required("items", Fields::as_list(fields::read<ShareInvite>))};
    return l;
  });
}

HALMO_RECORD_TEXT_FORMS(ShareInvites)

json::Json ShareInvites::to_json_value() const {
  return fields::Writer().add("items", fields::list_value(items)).done();
}

// ---- ShareOutItem, ShareOut ----

std::optional<ShareOutItem> ShareOutItem::from_json(const json::Json& j) {
  // Both address lists are required and hold plain texts; the texts are not checked with email_ok
  // here.
  return fields::read_json<ShareOutItem>(j, [](Fields& f) {
    ShareOutItem s;
    s.device_id = f.i64("device_id");
    s.accepted = f.required("accepted", Fields::as_list(Fields::as_text));
    s.waiting = f.required("waiting", Fields::as_list(Fields::as_text));
    return s;
  });
}

HALMO_RECORD_TEXT_FORMS(ShareOutItem)

json::Json ShareOutItem::to_json_value() const {
  // Writes both lists even when empty, matching the reader, which requires both keys.
  return fields::Writer()
      .add("device_id", json::Json(device_id))
      .add("accepted", fields::text_list(accepted))
      .add("waiting", fields::text_list(waiting))
      .done();
}

std::optional<ShareOut> ShareOut::from_json(const json::Json& j) {
  return fields::read_json<ShareOut>(j, [](Fields& f) {
    ShareOut l{f.required("items", Fields::as_list(fields::read<ShareOutItem>))};
    return l;
  });
}

HALMO_RECORD_TEXT_FORMS(ShareOut)

json::Json ShareOut::to_json_value() const {
  return fields::Writer().add("items", fields::list_value(items)).done();
}

// ---- SharedFrom ----

std::optional<SharedFrom> SharedFrom::from_json(const json::Json& j) {
  // The level is required as a wire word, while notify is read as a flag.
  return fields::read_json<SharedFrom>(j, [](Fields& f) {
    SharedFrom s;
    s.owner = f.text("owner");
    s.level = f.required("level", read_level);
    s.notify = f.flag("notify");
    return s;
  });
}

HALMO_RECORD_TEXT_FORMS(SharedFrom)

json::Json SharedFrom::to_json_value() const {
  return fields::Writer()
      .add("owner", json::Json(owner))
      .add("level", level_value(level))
      .add("notify", json::Json(notify))
      .done();
}

// ---- Requests ----

std::optional<ShareInviteReq> ShareInviteReq::from_json(const json::Json& j) {
  // The email is taken as given; email_ok is a separate check that this reader does not call.
  return fields::read_json<ShareInviteReq>(j, [](Fields& f) {
    ShareInviteReq r;
    r.email = f.text("email");
    r.level = f.required("level", read_level);
    return r;
  });
}

HALMO_RECORD_TEXT_FORMS(ShareInviteReq)

json::Json ShareInviteReq::to_json_value() const {
  return fields::Writer().add("email", json::Json(email)).add("level", level_value(level)).done();
}

std::optional<ShareLevelReq> ShareLevelReq::from_json(const json::Json& j) {
  return fields::read_json<ShareLevelReq>(j, [](Fields& f) {
    ShareLevelReq r{f.required("level", read_level)};
    return r;
  });
}

HALMO_RECORD_TEXT_FORMS(ShareLevelReq)

json::Json ShareLevelReq::to_json_value() const { return fields::Writer().add("level", level_value(level)).done(); }

// place_id and room_id are optional and independent; they are read with opt_i64 and written back
// with add_opt.
std::optional<ShareAnswer> ShareAnswer::from_json(const json::Json& j) {
  return fields::read_json<ShareAnswer>(j, [](Fields& f) {
    ShareAnswer a;
    a.accept = f.flag("accept");
    a.place_id = f.opt_i64("place_id");
    a.room_id = f.opt_i64("room_id");
    return a;
  });
}

HALMO_RECORD_TEXT_FORMS(ShareAnswer)

json::Json ShareAnswer::to_json_value() const {
  fields::Writer w;
  w.add("accept", json::Json(accept));
  w.add_opt("place_id", place_id);
  w.add_opt("room_id", room_id);
  return w.done();
}

std::optional<SharePlaceReq> SharePlaceReq::from_json(const json::Json& j) {
  // place_id is required here, while room_id stays optional as in ShareAnswer.
  return fields::read_json<SharePlaceReq>(j, [](Fields& f) {
    SharePlaceReq r;
    r.place_id = f.i64("place_id");
    r.room_id = f.opt_i64("room_id");
    return r;
  });
}

HALMO_RECORD_TEXT_FORMS(SharePlaceReq)

json::Json SharePlaceReq::to_json_value() const {
  fields::Writer w;
  w.add("place_id", json::Json(place_id));
  w.add_opt("room_id", room_id);
  return w.done();
}

// Carries only the notify flag, written back under the same key.
std::optional<ShareNotifyReq> ShareNotifyReq::from_json(const json::Json& j) {
  return fields::read_json<ShareNotifyReq>(j, [](Fields& f) {
    ShareNotifyReq r{f.flag("notify")};
    return r;
  });
}

HALMO_RECORD_TEXT_FORMS(ShareNotifyReq)

json::Json ShareNotifyReq::to_json_value() const { return fields::Writer().add("notify", json::Json(notify)).done(); }

}  // namespace halmo_proto::share
