/*
 * Converts the account, device, history and camera-feature records of the API to and from JSON,
 * and holds the server-side checks and conversions that go with them. Each record's from_json
 * hands fields::read_json a lambda that fills the record member by member from a Fields reader.
 * Each record's to_json_value builds the matching object with fields::Writer, where add_opt writes
 * a member only when the optional holds a value, and each record is also passed to
 * HALMO_RECORD_TEXT_FORMS. DebugView renders request records with their secrets replaced by
 * kHidden, path_detail::fill percent-encodes path arguments, and has_cap and clean_caps read and
 * normalise comma-separated capability lists. The op overloads turn pan/tilt and lens requests
 * into ptz and lens operations.
 */
#include "halmo_proto/api.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "halmo_proto/cfg.hpp"
#include "halmo_proto/text.hpp"
#include "halmo_proto/words.hpp"

namespace halmo_proto::api {

namespace {

using fields::Fields;
using json::Json;

// ---- Value readers shared by the records ----

const auto kKind = Fields::as_word([](std::string_view word) { return kind::parse(word); });

// A map of point key to threshold; a key given twice refuses it.
std::optional<Thresholds> read_thresholds(const Json& j) {
  // Anything but a JSON object yields nullptr here, so the whole map is refused rather than read
  // as empty.
  const json::Object* members = j.as_object();
  if (members == nullptr) return std::nullopt;
  Thresholds out;
  for (const json::Member& m : *members) {
    // One value that is not a valid Threshold refuses the whole map, not just that key.
    std::optional<Threshold> t = Threshold::from_json(m.second);
    if (!t) return std::nullopt;
    // The members come from a list of key/value pairs, so a key can arrive twice; emplace returns
    // false for the second copy and the map is refused instead of silently keeping the first.
    if (!out.emplace(m.first, std::move(*t)).second) return std::nullopt;
  }
  return out;
}

// Inverse of read_thresholds: one member per key, each value taken from Threshold::to_json_value;
// reserve sizes the member list once for the known count.
Json thresholds_value(const Thresholds& thresholds) {
  json::Object out;
  out.reserve(thresholds.size());
  for (const auto& [key, t] : thresholds) out.emplace_back(key, t.to_json_value());
  return Json(std::move(out));
}

// A record written as an array of exactly N values, read by position.
template <typename T, std::size_t N, typename ReadFields>
std::optional<T> read_tuple(const Json& j, const std::array<std::string_view, N>& keys, ReadFields&& read_fields) {
  // The array length is checked before any position is read, so for history [10, 21.5] passes
  // while [10] or [10, 21.5, 3] is refused outright.
  const json::Array* items = j.as_array();
  if (items == nullptr || items->size() != N) return std::nullopt;
  // The keys go to Fields together with the array so each position has a name; the read_record
  // result is turned into an optional, so the caller sees only success or nothing.
  return ok_or_none(fields::read_record<T>(Fields(j, keys), std::forward<ReadFields>(read_fields)));
}

// Key order must match the positions read and written by HistoryPoint and HourPoint: for an hour
// point, position 4 is "count".
constexpr std::array<std::string_view, 2> kHistoryKeys{"time", "value"};
constexpr std::array<std::string_view, 5> kHourKeys{"time", "avg", "min", "max", "count"};

// ---- Debug views ----

// "Name { a: 1, b: "x" }", field by field.
class DebugView {
 public:
  // Output starts as "Name {"; field adds a space before the first field and ", " before each
  // later one, and done closes it. DebugView("RefreshReq").hidden("refresh_token").done() gives
  // RefreshReq { refresh_token: followed by the quoted kHidden and " }".
  explicit DebugView(std::string_view name) : out_(name) { out_ += " {"; }

  // The value is written through json::quote_to, so it appears as a quoted string rather than raw
  // text.
  DebugView& text(std::string_view key, std::string_view value) {
    json::quote_to(field(key), value);
    return *this;
  }
  // Only kHidden is written, so the secret's text never enters the debug string.
  DebugView& hidden(std::string_view key) { return text(key, kHidden); }
  // Signed and unsigned numbers are kept apart so a uint64 such as expires_in prints its true
  // value rather than passing through int64.
  DebugView& number(std::string_view key, std::int64_t value) {
    field(key) += std::to_string(value);
    return *this;
  }
  DebugView& unsigned_number(std::string_view key, std::uint64_t value) {
    field(key) += std::to_string(value);
    return *this;
  }
  // Some("<ẩn>") when there is a secret to hide, None when there is none.
  DebugView& opt_hidden(std::string_view key, bool present) {
    std::string& out = field(key);
    if (present) {
      out += "Some(";
      json::quote_to(out, kHidden);
      out += ")";
    } else {
      out += "None";
    }
    return *this;
  }
  // A value of 7 prints as Some(7); no value prints None.
  DebugView& opt_number(std::string_view key, const std::optional<std::int64_t>& value) {
    std::string& out = field(key);
    out += value ? "Some(" + std::to_string(*value) + ")" : std::string("None");
    return *this;
  }
  // out_ is moved out, so done must be the last call on a view; with no fields the result is "Name
  // {}".
  std::string done() {
    out_ += first_ ? "}" : " }";
    return std::move(out_);
  }

 private:
  // Returns out_ itself so the caller appends its value straight after "key: ".
  std::string& field(std::string_view key) {
    out_ += first_ ? " " : ", ";
    first_ = false;
    out_ += key;
    out_ += ": ";
    return out_;
  }

  std::string out_;
  bool first_ = true;
};

// ---- Value readers of the camera-feature records ----

constexpr words::Table<ShotSource, 2> kShotSourceWords{{{ShotSource::Preview, "preview"}, {ShotSource::Person, "person"}}};
// The table must stay in the order words::in_order checks; the assert fails the build when it does
// not.
static_assert(words::in_order(kShotSourceWords));

// Reads the "source" word of LatestShot through the same table that word and parse_shot_source
// use.
const auto kShotSource =
    Fields::as_word([](std::string_view word) { return words::parse_word(kShotSourceWords, word); });
// Each reader is paired with text naming the value it expects; kBox reads exactly four uint32
// numbers.
const auto kZone = fields::expecting("a zone", ai::zone_from_json);
const auto kZoneMode = fields::expecting("a zone mode", ai::zone_mode_from_json);
const auto kBox = fields::expecting("an array of 4 integers", fields::int_tuple<std::uint32_t, 4>);

// Inverse of kBox: the four numbers written as an array in the same order.
Json box_value(const std::array<std::uint32_t, 4>& box) {
  return Json::array({Json(box[0]), Json(box[1]), Json(box[2]), Json(box[3])});
}

// A count or position the pan/tilt words take: a negative one is no such number.
std::optional<std::optional<std::uint64_t>> ptz_number(const std::optional<std::int64_t>& n) {
  // Three outcomes: no number gives an engaged outer optional holding an empty inner one, -3 gives
  // an empty outer optional that op() refuses, and 40 gives Some(Some(40)).
  if (!n) return std::optional<std::uint64_t>();
  if (*n < 0) return std::nullopt;
  return std::optional<std::uint64_t>(static_cast<std::uint64_t>(*n));
}

// One capability word may be 1 to 24 bytes; the joined list, commas included, may be at most 127
// bytes.
constexpr std::size_t kMaxCapWordBytes = 24;
constexpr std::size_t kMaxCapsBytes = 127;
// The capability word WifiView::with_caps looks for to set can_add.
constexpr std::string_view kWifiAddCap = "wifi_add";

// Accepts lowercase ASCII letters, ASCII digits, '_' and '-' only: "wifi_add" passes, "Wifi" fails
// on the capital, and the empty word fails on its length.
bool is_cap_word(std::string_view piece) {
  if (piece.empty() || piece.size() > kMaxCapWordBytes) return false;
  return std::all_of(piece.begin(), piece.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || text::is_ascii_digit(c) || c == '_' || c == '-';
  });
}

}  // namespace

// ---- Places, rooms and devices ----

std::optional<Room> Room::from_json(const Json& j) {
  return fields::read_json<Room>(j, [](Fields& f) {
    Room r;
    r.id = f.i64("id");
    r.place_id = f.i64("place_id");
    r.name = f.text("name");
    return r;
  });
}

HALMO_RECORD_TEXT_FORMS(Room)

Json Room::to_json_value() const {
  return fields::Writer().add("id", Json(id)).add("place_id", Json(place_id)).add("name", Json(name)).done();
}

std::optional<Place> Place::from_json(const Json& j) {
  return fields::read_json<Place>(j, [](Fields& f) {
    Place p;
    p.id = f.i64("id");
    p.name = f.text("name");
    // kind and rooms fall back to an empty text and an empty list when absent; to_json_value
    // always writes both, so a re-read record carries them explicitly.
    p.kind = f.given_or("kind", Fields::as_text, std::string());
    p.rooms = f.given_or("rooms", Fields::as_list(fields::read<Room>), std::vector<Room>());
    return p;
  });
}

HALMO_RECORD_TEXT_FORMS(Place)

Json Place::to_json_value() const {
  return fields::Writer()
      .add("id", Json(id))
      .add("name", Json(name))
      .add("kind", Json(kind))
      .add("rooms", fields::list_value(rooms))
      .done();
}

std::optional<Threshold> Threshold::from_json(const Json& j) {
  return fields::read_json<Threshold>(j, [](Fields& f) {
    Threshold t;
    // Both bounds are optional, and to_json_value writes only the ones set, so {} reads and writes
    // back as a threshold with no bounds.
    t.min = f.opt_real("min");
    t.max = f.opt_real("max");
    return t;
  });
}

HALMO_RECORD_TEXT_FORMS(Threshold)

Json Threshold::to_json_value() const {
  fields::Writer w;
  w.add_opt("min", min).add_opt("max", max);
  return w.done();
}

std::optional<ParentLink> ParentLink::from_json(const Json& j) {
  return fields::read_json<ParentLink>(j, [](Fields& f) {
    ParentLink p;
    p.id = f.i64("id");
    p.uid = f.text("uid");
    // slot must be present; addr and period_s may be left out and are then not written back.
    p.slot = f.required("slot", Fields::as_int<std::uint8_t>);
    p.addr = f.optional("addr", Fields::as_int<std::uint8_t>);
    p.period_s = f.optional("period_s", Fields::as_int<std::uint32_t>);
    return p;
  });
}

HALMO_RECORD_TEXT_FORMS(ParentLink)

Json ParentLink::to_json_value() const {
  fields::Writer w;
  w.add("id", Json(id)).add("uid", Json(uid)).add("slot", Json(slot));
  w.add_opt("addr", addr).add_opt("period_s", period_s);
  return w.done();
}

std::optional<Device> Device::from_json(const Json& j) {
  return fields::read_json<Device>(j, [](Fields& f) {
    Device d;
    d.id = f.i64("id");
    d.uid = f.text("uid");
    d.project = f.text("project");
    // kind must be a word kind::parse accepts, or the whole device is refused.
    d.kind = f.required("kind", kKind);
    d.name = f.text("name");
    d.place_id = f.i64("place_id");
    d.room_id = f.opt_i64("room_id");
    d.pinned = f.flag("pinned");
    // Unlike DevicePatch, a device must carry its thresholds map, and a bad or repeated key there
    // refuses the device.
    d.thresholds = f.required("thresholds", read_thresholds);
    d.board = f.opt_text("board");
    d.parent = f.optional("parent", fields::read<ParentLink>);
    d.shared = f.optional("shared", fields::read<share::SharedFrom>);
    // privacy reads as false when absent and is always written back, while parent and shared are
    // written only when present.
    d.privacy = f.given_or("privacy", Fields::as_flag, false);
    return d;
  });
}

HALMO_RECORD_TEXT_FORMS(Device)

Json Device::to_json_value() const {
  fields::Writer w;
  w.add("id", Json(id))
      .add("uid", Json(uid))
      .add("project", Json(project))
      .add("kind", Json(kind::word(kind)))
      .add("name", Json(name))
      .add("place_id", Json(place_id))
      .add_opt("room_id", room_id)
      .add("pinned", Json(pinned))
      .add("thresholds", thresholds_value(thresholds))
      .add_opt("board", board);
  if (parent) w.add("parent", parent->to_json_value());
  if (shared) w.add("shared", shared->to_json_value());
  w.add("privacy", Json(privacy));
  return w.done();
}

// ---- History ----

std::optional<HistoryPoint> HistoryPoint::from_json(const Json& j) {
  return read_tuple<HistoryPoint>(j, kHistoryKeys, [](Fields& f) {
    // Position 0 is the time and position 1 the value, both read as reals: [10, 21.5] gives time
    // 10 and value 21.5.
    return HistoryPoint{f.required(0, Fields::as_real), f.required(1, Fields::as_real)};
  });
}

HALMO_RECORD_TEXT_FORMS(HistoryPoint)

Json HistoryPoint::to_json_value() const { return Json::array({Json(time), Json(value)}); }

std::optional<HourPoint> HourPoint::from_json(const Json& j) {
  return read_tuple<HourPoint>(j, kHourKeys, [](Fields& f) {
    HourPoint h;
    h.time = f.required(0, Fields::as_real);
    h.avg = f.required(1, Fields::as_real);
    h.min = f.required(2, Fields::as_real);
    h.max = f.required(3, Fields::as_real);
    // The sample count at position 4 is read as uint32, unlike the four real numbers before it.
    h.count = f.required(4, Fields::as_int<std::uint32_t>);
    return h;
  });
}

HALMO_RECORD_TEXT_FORMS(HourPoint)

Json HourPoint::to_json_value() const {
  return Json::array({Json(time), Json(avg), Json(min), Json(max), Json(count)});
}

// ---- Account and management ----

std::optional<LoginReq> LoginReq::from_json(const Json& j) {
  return fields::read_json<LoginReq>(j, [](Fields& f) {
    LoginReq r;
    r.email = f.text("email");
    // The password stays as plain text in the record; only debug(LoginReq) hides it.
    r.password = f.text("password");
    return r;
  });
}

HALMO_RECORD_TEXT_FORMS(LoginReq)

Json LoginReq::to_json_value() const {
  return fields::Writer().add("email", Json(email)).add("password", Json(password)).done();
}

std::optional<TokenPair> TokenPair::from_json(const Json& j) {
  return fields::read_json<TokenPair>(j, [](Fields& f) {
    TokenPair t;
    t.access_token = f.text("access_token");
    t.refresh_token = f.text("refresh_token");
    // expires_in is read as uint64, which is why debug prints it with unsigned_number.
    t.expires_in = f.required("expires_in", Fields::as_int<std::uint64_t>);
    return t;
  });
}

HALMO_RECORD_TEXT_FORMS(TokenPair)

Json TokenPair::to_json_value() const {
  return fields::Writer()
      .add("access_token", Json(access_token))
      .add("refresh_token", Json(refresh_token))
      .add("expires_in", Json(expires_in))
      .done();
}

std::optional<RefreshReq> RefreshReq::from_json(const Json& j) {
  return fields::read_json<RefreshReq>(j, [](Fields& f) { return RefreshReq{f.text("refresh_token")}; });
}

HALMO_RECORD_TEXT_FORMS(RefreshReq)

Json RefreshReq::to_json_value() const { return fields::Writer().add("refresh_token", Json(refresh_token)).done(); }

std::optional<ChangePasswordReq> ChangePasswordReq::from_json(const Json& j) {
  return fields::read_json<ChangePasswordReq>(j, [](Fields& f) {
    ChangePasswordReq r;
    r.current_password = f.text("current_password");
    r.new_password = f.text("new_password");
    return r;
  });
}

HALMO_RECORD_TEXT_FORMS(ChangePasswordReq)

Json ChangePasswordReq::to_json_value() const {
  return fields::Writer()
      .add("current_password", Json(current_password))
      .add("new_password", Json(new_password))
      .done();
}

std::optional<Me> Me::from_json(const Json& j) {
  return fields::read_json<Me>(j, [](Fields& f) {
    Me m;
    m.id = f.i64("id");
    m.email = f.text("email");
    return m;
  });
}

HALMO_RECORD_TEXT_FORMS(Me)

Json Me::to_json_value() const { return fields::Writer().add("id", Json(id)).add("email", Json(email)).done(); }

std::optional<ClaimReq> ClaimReq::from_json(const Json& j) {
  return fields::read_json<ClaimReq>(j, [](Fields& f) {
    ClaimReq r;
    r.uid = f.text("uid");
    r.claim_code = f.text("claim_code");
    // place_id and room_id are optional and written back only when set.
    r.place_id = f.opt_i64("place_id");
    r.name = f.text("name");
    r.room_id = f.opt_i64("room_id");
    return r;
  });
}

HALMO_RECORD_TEXT_FORMS(ClaimReq)

Json ClaimReq::to_json_value() const {
  fields::Writer w;
  w.add("uid", Json(uid)).add("claim_code", Json(claim_code)).add_opt("place_id", place_id);
  w.add("name", Json(name)).add_opt("room_id", room_id);
  return w.done();
}

std::optional<DevicePatch> DevicePatch::from_json(const Json& j) {
  return fields::read_json<DevicePatch>(j, [](Fields& f) {
    DevicePatch p;
    // Every member is optional, and to_json_value writes only those set, so a patch with nothing
    // set writes {}.
    p.name = f.opt_text("name");
    p.place_id = f.opt_i64("place_id");
    p.room_id = f.opt_i64("room_id");
    p.pinned = f.opt_flag("pinned");
    // thresholds goes through the same reader as Device, so duplicate keys refuse the patch here
    // too.
    p.thresholds = f.optional("thresholds", read_thresholds);
    return p;
  });
}

HALMO_RECORD_TEXT_FORMS(DevicePatch)

Json DevicePatch::to_json_value() const {
  fields::Writer w;
  w.add_opt("name", name).add_opt("place_id", place_id).add_opt("room_id", room_id).add_opt("pinned", pinned);
  if (thresholds) w.add("thresholds", thresholds_value(*thresholds));
  return w.done();
}

std::optional<RoomReq> RoomReq::from_json(const Json& j) {
  return fields::read_json<RoomReq>(j, [](Fields& f) { return RoomReq{f.text("name")}; });
}

HALMO_RECORD_TEXT_FORMS(RoomReq)

Json RoomReq::to_json_value() const { return fields::Writer().add("name", Json(name)).done(); }

std::optional<PlaceReq> PlaceReq::from_json(const Json& j) {
  return fields::read_json<PlaceReq>(j, [](Fields& f) {
    PlaceReq r;
    r.name = f.text("name");
    // kind is read as free text here; is_place_kind is the check that limits it to known words.
    r.kind = f.opt_text("kind");
    return r;
  });
}

HALMO_RECORD_TEXT_FORMS(PlaceReq)

Json PlaceReq::to_json_value() const {
  fields::Writer w;
  w.add("name", Json(name)).add_opt("kind", kind);
  return w.done();
}

std::optional<ApiError> ApiError::from_json(const Json& j) {
  return fields::read_json<ApiError>(j, [](Fields& f) {
    ApiError e;
    e.code = f.text("code");
    e.message = f.text("message");
    return e;
  });
}

HALMO_RECORD_TEXT_FORMS(ApiError)

Json ApiError::to_json_value() const {
  return fields::Writer().add("code", Json(code)).add("message", Json(message)).done();
}

// ---- Debug views ----

std::string debug(const LoginReq& r) { return DebugView("LoginReq").text("email", r.email).hidden("password").done(); }

// Nothing of the record is read, since both passwords are hidden.
std::string debug(const ChangePasswordReq&) {
  return DebugView("ChangePasswordReq").hidden("current_password").hidden("new_password").done();
}

std::string debug(const RefreshReq&) { return DebugView("RefreshReq").hidden("refresh_token").done(); }

// Both tokens are hidden; only the lifetime is shown.
std::string debug(const TokenPair& r) {
  return DebugView("TokenPair")
      .hidden("access_token")
      .hidden("refresh_token")
      .unsigned_number("expires_in", r.expires_in)
      .done();
}

// The claim code is hidden; place_id and room_id print as Some(n) or None.
std::string debug(const ClaimReq& r) {
  return DebugView("ClaimReq")
      .text("uid", r.uid)
      .hidden("claim_code")
      .opt_number("place_id", r.place_id)
      .text("name", r.name)
      .opt_number("room_id", r.room_id)
      .done();
}

// ---- Paths ----

namespace path_detail {

namespace {

// ASCII letters and digits plus '-', '.', '_' and '~', the unreserved set of RFC 3986, are copied
// as they are.
bool is_unreserved(char c) { return text::is_ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

// Every other byte becomes '%' and two uppercase hex digits: a space gives %20, '/' gives %2F, and
// a multi-byte UTF-8 character is encoded byte by byte.
void percent_encode_to(std::string& out, std::string_view value) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  for (char c : value) {
    if (is_unreserved(c)) {
      out += c;
    } else {
      // Casting to unsigned char keeps bytes 0x80 and above non-negative, so the shift and mask
      // give valid indexes into kHex.
      const auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
}

}  // namespace

// Text arguments are percent-encoded; signed and unsigned numbers are written in decimal. The last
// branch uses std::get, so the variant must hold one of these three types.
void Arg::append_to(std::string& out) const {
  if (const auto* text = std::get_if<std::string_view>(&v_)) {
    percent_encode_to(out, *text);
  } else if (const auto* number = std::get_if<std::int64_t>(&v_)) {
    out += std::to_string(*number);
  } else {
    out += std::to_string(std::get<std::uint64_t>(v_));
  }
}

// Each "{}" takes the next argument in order: with 7 and the text "a b", "/d/{}/img/{}" becomes
// "/d/7/img/a%20b". Once the arguments run out, further "{}" are copied as they are; extra
// arguments are ignored, and a lone '{' is copied.
std::string fill(std::string_view pattern, std::initializer_list<Arg> args) {
  std::string out;
  // Room for 16 bytes per argument is reserved up front.
  out.reserve(pattern.size() + 16 * args.size());
  const Arg* next = args.begin();
  std::size_t i = 0;
  while (i < pattern.size()) {
    // The i + 1 check keeps a '{' at the very end from reading past the pattern.
    if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}' && next != args.end()) {
      (next++)->append_to(out);
      i += 2;
    } else {
      out += pattern[i++];
    }
  }
  return out;
}

}  // namespace path_detail

// ---- Capabilities ----

bool has_cap(std::string_view caps, std::string_view word) {
  // Without this, an empty word would match the empty piece of "" or ",,".
  if (word.empty()) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = caps.find(',', start);
    // With no comma left, npos as the length takes the rest of the list as the last piece.
    const std::string_view piece = caps.substr(start, comma == std::string_view::npos ? comma : comma - start);
    if (text::trim(piece) == word) return true;
    if (comma == std::string_view::npos) return false;
    start = comma + 1;
  }
}

// ---- Camera frames and snapshots ----

std::optional<PersonSnap> PersonSnap::from_json(const Json& j) {
  return fields::read_json<PersonSnap>(j, [](Fields& f) {
    PersonSnap p;
    p.at = f.i64("at");
    // diem and khung are optional, w and h required; khung must be four uint32 numbers.
    p.diem = f.optional("diem", Fields::as_int<std::uint8_t>);
    p.khung = f.optional("khung", kBox);
    p.w = f.required("w", Fields::as_int<std::uint32_t>);
    p.h = f.required("h", Fields::as_int<std::uint32_t>);
    p.photo = f.flag("photo");
    return p;
  });
}

HALMO_RECORD_TEXT_FORMS(PersonSnap)

Json PersonSnap::to_json_value() const {
  fields::Writer out;
  out.add("at", Json(at)).add_opt("diem", diem);
  // khung is written through box_value only when present.
  if (khung) out.add("khung", box_value(*khung));
  out.add("w", Json(w)).add("h", Json(h)).add("photo", Json(photo));
  return out.done();
}

std::string_view word(ShotSource source) { return words::word_of(kShotSourceWords, source); }

std::optional<ShotSource> parse_shot_source(std::string_view w) { return words::parse_word(kShotSourceWords, w); }

// A person shot is addressed by device id and its capture time at; any other source uses the
// preview path, which takes only the device id.
std::string LatestShot::frame_path(std::int64_t device_id) const {
  if (source == ShotSource::Person) return path(kPersonImage, device_id, at);
  return path(kPreview, device_id);
}

std::optional<LatestShot> LatestShot::from_json(const Json& j) {
  return fields::read_json<LatestShot>(j, [](Fields& f) {
    LatestShot s;
    s.at = f.i64("at");
    s.w = f.required("w", Fields::as_int<std::uint32_t>);
    s.h = f.required("h", Fields::as_int<std::uint32_t>);
    // source must be one of the words in kShotSourceWords or the shot is refused.
    s.source = f.required("source", kShotSource);
    return s;
  });
}

HALMO_RECORD_TEXT_FORMS(LatestShot)

Json LatestShot::to_json_value() const {
  return fields::Writer()
      .add("at", Json(at))
      .add("w", Json(w))
      .add("h", Json(h))
      .add("source", Json(word(source)))
      .done();
}

// ---- Pan, tilt and lens ----

std::optional<PtzPreset> PtzPreset::from_json(const Json& j) {
  return fields::read_json<PtzPreset>(j, [](Fields& f) {
    PtzPreset p;
    p.name = f.text("name");
    // pan and tilt are read as uint8; PtzPresets::check limits them further to kMaxPosition.
    p.pan = f.required("pan", Fields::as_int<std::uint8_t>);
    p.tilt = f.required("tilt", Fields::as_int<std::uint8_t>);
    return p;
  });
}

HALMO_RECORD_TEXT_FORMS(PtzPreset)

Json PtzPreset::to_json_value() const {
  return fields::Writer().add("name", Json(name)).add("pan", Json(pan)).add("tilt", Json(tilt)).done();
}

// Returns the first problem found, or nothing: the count is checked first, then each item in
// order. A name of "  " trims to empty and gives kPresetNameEmpty; the length limit counts
// characters, not bytes.
std::optional<std::string_view> PtzPresets::check() const {
  if (items.size() > kMaxPresets) return kTooManyPresets;
  for (const PtzPreset& item : items) {
    const std::string_view name = text::trim(item.name);
    if (name.empty()) return kPresetNameEmpty;
    if (text::char_count(name) > kMaxPresetNameChars) return kPresetNameTooLong;
    if (item.pan > kMaxPosition || item.tilt > kMaxPosition) return kPresetOutOfRange;
  }
  return std::nullopt;
}

std::optional<PtzPresets> PtzPresets::from_json(const Json& j) {
  return fields::read_json<PtzPresets>(j, [](Fields& f) {
    // A missing items list reads as empty, which check accepts.
    return PtzPresets{f.given_or("items", Fields::as_list(fields::read<PtzPreset>), std::vector<PtzPreset>())};
  });
}

HALMO_RECORD_TEXT_FORMS(PtzPresets)

Json PtzPresets::to_json_value() const { return fields::Writer().add("items", fields::list_value(items)).done(); }

std::optional<std::string_view> PtzPatrol::check() const {
  // Both bounds are inclusive: kMinDwell and kMaxDwell themselves pass.
  if (dwell < kMinDwell || dwell > kMaxDwell) return kBadDwell;
  return std::nullopt;
}

std::optional<PtzPatrol> PtzPatrol::from_json(const Json& j) {
  return fields::read_json<PtzPatrol>(j, [](Fields& f) {
    PtzPatrol p;
    p.on = f.flag("on");
    p.dwell = f.required("dwell", Fields::as_int<std::uint16_t>);
    return p;
  });
}

HALMO_RECORD_TEXT_FORMS(PtzPatrol)

Json PtzPatrol::to_json_value() const { return fields::Writer().add("on", Json(on)).add("dwell", Json(dwell)).done(); }

// Inverse of op(PtzReq): the op word is always set; a move fills dir and speed, a step dir and
// pct, a goto pan and tilt, and track fills on. Any other op carries only its word, and speed or
// pct are left out when the op has none.
PtzReq PtzReq::of(const ptz::PtzOp& op) {
  PtzReq r;
  r.op = std::string(ptz::op_word(op));
  if (const auto* move = std::get_if<ptz::PtzOp::Move>(&op.v)) {
    r.dir = std::string(ptz::word(move->dir));
    if (move->speed) r.speed = *move->speed;
  } else if (const auto* step = std::get_if<ptz::PtzOp::Step>(&op.v)) {
    r.dir = std::string(ptz::word(step->dir));
    if (step->pct) r.pct = *step->pct;
  } else if (const auto* go = std::get_if<ptz::PtzOp::Goto>(&op.v)) {
    r.pan = go->pan;
    r.tilt = go->tilt;
  } else if (const auto* track = std::get_if<ptz::PtzOp::Track>(&op.v)) {
    r.on = track->on;
  }
  return r;
}

std::optional<PtzReq> PtzReq::from_json(const Json& j) {
  return fields::read_json<PtzReq>(j, [](Fields& f) {
    PtzReq r;
    // Only op is required; every other member is optional here and checked later by op(PtzReq).
    r.op = f.text("op");
    r.dir = f.opt_text("dir");
    r.speed = f.opt_i64("speed");
    r.pct = f.opt_i64("pct");
    r.pan = f.opt_i64("pan");
    r.tilt = f.opt_i64("tilt");
    r.on = f.opt_flag("on");
    return r;
  });
}

HALMO_RECORD_TEXT_FORMS(PtzReq)

Json PtzReq::to_json_value() const {
  fields::Writer w;
  w.add("op", Json(op)).add_opt("dir", dir).add_opt("speed", speed).add_opt("pct", pct);
  w.add_opt("pan", pan).add_opt("tilt", tilt).add_opt("on", on);
  return w.done();
}

std::optional<PtzStatus> PtzStatus::from_json(const Json& j) {
  return fields::read_json<PtzStatus>(j, [](Fields& f) {
    PtzStatus s;
    // Every member is optional and written back only when set.
    s.pan = f.optional("pan", Fields::as_int<std::uint8_t>);
    s.tilt = f.optional("tilt", Fields::as_int<std::uint8_t>);
    s.busy = f.opt_flag("busy");
    s.track = f.opt_flag("track");
    s.ready = f.opt_flag("ready");
    return s;
  });
}

HALMO_RECORD_TEXT_FORMS(PtzStatus)

Json PtzStatus::to_json_value() const {
  fields::Writer w;
  w.add_opt("pan", pan).add_opt("tilt", tilt).add_opt("busy", busy).add_opt("track", track).add_opt("ready", ready);
  return w.done();
}

std::optional<LensReq> LensReq::from_json(const Json& j) {
  return fields::read_json<LensReq>(j, [](Fields& f) {
    LensReq r;
    r.op = f.text("op");
    // x100 is optional and, when given, is handed to lens::LensOp::parse by op(LensReq).
    r.x100 = f.optional("x100", Fields::as_int<std::uint16_t>);
    return r;
  });
}

HALMO_RECORD_TEXT_FORMS(LensReq)

Json LensReq::to_json_value() const {
  fields::Writer w;
  w.add("op", Json(op)).add_opt("x100", x100);
  return w.done();
}

std::optional<LensStatus> LensStatus::from_json(const Json& j) {
  return fields::read_json<LensStatus>(j, [](Fields& f) {
    LensStatus s;
    // Every zoom value and flag is optional and written back only when set.
    s.zoom = f.optional("zoom", Fields::as_int<std::uint16_t>);
    s.zoom_min = f.optional("zoom_min", Fields::as_int<std::uint16_t>);
    s.zoom_max = f.optional("zoom_max", Fields::as_int<std::uint16_t>);
    s.busy = f.opt_flag("busy");
    s.ready = f.opt_flag("ready");
    return s;
  });
}

HALMO_RECORD_TEXT_FORMS(LensStatus)

Json LensStatus::to_json_value() const {
  fields::Writer w;
  w.add_opt("zoom", zoom).add_opt("zoom_min", zoom_min).add_opt("zoom_max", zoom_max);
  w.add_opt("busy", busy).add_opt("ready", ready);
  return w.done();
}

// ---- Wi-Fi of a camera ----

WifiView WifiView::from_state(const wifi::WifiState& state, bool supported) {
  WifiView v;
  v.supported = supported;
  if (state.link) v.link = std::string(cfg::word(*state.link));
  v.ssid = state.ssid;
  v.ip = state.ip;
  v.rssi = state.rssi;
  v.saved = state.saved;
  return v;
}

// Returns a changed copy; the view it is called on stays as it was.
WifiView WifiView::with_caps(std::string_view caps) const {
  WifiView v = *this;
  v.can_add = has_cap(caps, kWifiAddCap);
  return v;
}

std::optional<WifiView> WifiView::from_json(const Json& j) {
  return fields::read_json<WifiView>(j, [](Fields& f) {
    WifiView v;
    v.supported = f.flag("supported");
    // can_add reads as false and saved as an empty list when absent; both are always written back.
    v.can_add = f.given_or("can_add", Fields::as_flag, false);
    v.link = f.opt_text("link");
    v.ssid = f.opt_text("ssid");
    v.ip = f.opt_text("ip");
    v.rssi = f.optional("rssi", Fields::as_int<std::int32_t>);
    v.saved = f.given_or("saved", Fields::as_list(wifi::WifiSaved::from_json), std::vector<wifi::WifiSaved>());
    return v;
  });
}

HALMO_RECORD_TEXT_FORMS(WifiView)

Json WifiView::to_json_value() const {
  fields::Writer w;
  w.add("supported", Json(supported)).add("can_add", Json(can_add));
  w.add_opt("link", link).add_opt("ssid", ssid).add_opt("ip", ip).add_opt("rssi", rssi);
  w.add("saved", fields::list_value(saved));
  return w.done();
}

std::optional<WifiScanView> WifiScanView::from_json(const Json& j) {
  return fields::read_json<WifiScanView>(j, [](Fields& f) {
    WifiScanView v;
    // cached reads as false and nets as an empty list when absent.
    v.cached = f.given_or("cached", Fields::as_flag, false);
    v.nets = f.given_or("nets", Fields::as_list(wifi::WifiNet::from_json), std::vector<wifi::WifiNet>());
    return v;
  });
}

HALMO_RECORD_TEXT_FORMS(WifiScanView)

Json WifiScanView::to_json_value() const {
  return fields::Writer().add("cached", Json(cached)).add("nets", fields::list_value(nets)).done();
}

// Checking ssid and psk is left to wifi::WifiCmd::set, whose result carries either the command or
// a refusal.
Result<wifi::WifiCmd, wifi::WifiRefusal> WifiSetReq::to_cmd() const { return wifi::WifiCmd::set(ssid, psk); }

std::optional<WifiSetReq> WifiSetReq::from_json(const Json& j) {
  return fields::read_json<WifiSetReq>(j, [](Fields& f) {
    WifiSetReq r;
    r.ssid = f.text("ssid");
    r.psk = f.text("psk");
    return r;
  });
}

HALMO_RECORD_TEXT_FORMS(WifiSetReq)

Json WifiSetReq::to_json_value() const { return fields::Writer().add("ssid", Json(ssid)).add("psk", Json(psk)).done(); }

Result<wifi::WifiCmd, wifi::WifiRefusal> WifiEditReq::to_cmd() const {
  // An absent psk is passed as nullopt, so edit gets no new key.
  return wifi::WifiCmd::edit(old, ssid, psk ? std::optional<std::string_view>(*psk) : std::nullopt);
}

std::optional<WifiEditReq> WifiEditReq::from_json(const Json& j) {
  return fields::read_json<WifiEditReq>(j, [](Fields& f) {
    WifiEditReq r;
    r.old = f.text("old");
    r.ssid = f.text("ssid");
    r.psk = f.opt_text("psk");
    return r;
  });
}

HALMO_RECORD_TEXT_FORMS(WifiEditReq)

Json WifiEditReq::to_json_value() const {
  fields::Writer w;
  w.add("old", Json(old)).add("ssid", Json(ssid)).add_opt("psk", psk);
  return w.done();
}

// Same path as WifiSetReq, through wifi::WifiCmd::add.
Result<wifi::WifiCmd, wifi::WifiRefusal> WifiAddReq::to_cmd() const { return wifi::WifiCmd::add(ssid, psk); }

std::optional<WifiAddReq> WifiAddReq::from_json(const Json& j) {
  return fields::read_json<WifiAddReq>(j, [](Fields& f) {
    WifiAddReq r;
    r.ssid = f.text("ssid");
    r.psk = f.text("psk");
    return r;
  });
}

HALMO_RECORD_TEXT_FORMS(WifiAddReq)

Json WifiAddReq::to_json_value() const { return fields::Writer().add("ssid", Json(ssid)).add("psk", Json(psk)).done(); }

// Only the ssid is needed to forget a network.
Result<wifi::WifiCmd, wifi::WifiRefusal> WifiForgetReq::to_cmd() const { return wifi::WifiCmd::forget(ssid); }

std::optional<WifiForgetReq> WifiForgetReq::from_json(const Json& j) {
  return fields::read_json<WifiForgetReq>(j, [](Fields& f) { return WifiForgetReq{f.text("ssid")}; });
}

HALMO_RECORD_TEXT_FORMS(WifiForgetReq)

Json WifiForgetReq::to_json_value() const { return fields::Writer().add("ssid", Json(ssid)).done(); }

// A success sets ok and copies its ip; otherwise std::get requires the Failure alternative and its
// reason is stored as a word. wifi is not filled here.
WifiSetResult WifiSetResult::from(const wifi::WifiResult& result) {
  WifiSetResult r;
  if (const auto* success = std::get_if<wifi::WifiResult::Success>(&result.v)) {
    r.ok = true;
    r.ip = success->ip;
  } else {
    r.reason = std::string(wifi::word(std::get<wifi::WifiResult::Failure>(result.v).reason));
  }
  return r;
}

std::optional<WifiSetResult> WifiSetResult::from_json(const Json& j) {
  return fields::read_json<WifiSetResult>(j, [](Fields& f) {
    WifiSetResult r;
    r.ok = f.flag("ok");
    r.reason = f.opt_text("reason");
    r.ip = f.opt_text("ip");
    r.wifi = f.optional("wifi", fields::read<WifiView>);
    return r;
  });
}

HALMO_RECORD_TEXT_FORMS(WifiSetResult)

Json WifiSetResult::to_json_value() const {
  fields::Writer w;
  w.add("ok", Json(ok)).add_opt("reason", reason).add_opt("ip", ip);
  // The nested view is written only when present.
  if (wifi) w.add("wifi", wifi->to_json_value());
  return w.done();
}

// The ssid is shown; the psk is hidden.
std::string debug(const WifiSetReq& r) { return DebugView("WifiSetReq").text("ssid", r.ssid).hidden("psk").done(); }

// psk shows Some with kHidden when a new key is given, None when not.
std::string debug(const WifiEditReq& r) {
  return DebugView("WifiEditReq").text("old", r.old).text("ssid", r.ssid).opt_hidden("psk", r.psk.has_value()).done();
}

std::string debug(const WifiAddReq& r) { return DebugView("WifiAddReq").text("ssid", r.ssid).hidden("psk").done(); }

// ---- AI settings and camera configuration ----

AiView AiView::from_state(const ai::AiState& state, bool supported) {
  AiView v;
  v.supported = supported;
  v.enabled = state.enabled;
  v.person = state.person;
  v.pet = state.pet;
  v.sens = state.sens;
  v.box = state.box;
  v.label = state.label;
  v.zone = state.zone;
  v.zone_mode = state.zone_mode;
  v.zone_lech = state.zone_lech;
  v.record = state.record;
  if (state.people) v.people = *state.people;
  return v;
}

std::optional<AiView> AiView::from_json(const Json& j) {
  return fields::read_json<AiView>(j, [](Fields& f) {
    AiView v;
    v.supported = f.flag("supported");
    v.enabled = f.opt_flag("enabled");
    v.person = f.opt_flag("person");
    v.pet = f.opt_flag("pet");
    v.sens = f.optional("sens", Fields::as_int<std::uint8_t>);
    v.box = f.opt_flag("box");
    v.label = f.opt_flag("label");
    v.zone = f.optional("zone", kZone);
    v.zone_mode = f.optional("zone_mode", kZoneMode);
    v.zone_lech = f.opt_flag("zone_lech");
    v.record = f.opt_flag("record");
    // people is read as an optional uint32.
    v.people = f.optional("people", Fields::as_int<std::uint32_t>);
    return v;
  });
}

HALMO_RECORD_TEXT_FORMS(AiView)

Json AiView::to_json_value() const {
  fields::Writer w;
  w.add("supported", Json(supported)).add_opt("enabled", enabled).add_opt("person", person).add_opt("pet", pet);
  w.add_opt("sens", sens).add_opt("box", box).add_opt("label", label);
  if (zone) w.add("zone", ai::to_json_value(*zone));
  if (zone_mode) w.add("zone_mode", ai::to_json_value(*zone_mode));
  w.add_opt("zone_lech", zone_lech).add_opt("record", record).add_opt("people", people);
  return w.done();
}

// Turns a patch into a setting change, or nothing when it sets nothing or holds a bad value.
// {"zone_ve": false} alone sets nothing and gives nothing, {"sens": 0} is out of range, and
// {"sens": 50, "zone_ve": false} is refused by the zone_ve rule.
std::optional<ai::AiSet> AiPatch::to_set() const {
  const bool sets_something = enabled || person || pet || sens || box || label || zone || zone_mode ||
                              zone_ve.value_or(false) || record;
  if (!sets_something) return std::nullopt;
  // sens must lie in 1..100; as a uint8, 0 and 101 to 255 are refused.
  if (sens && (*sens < 1 || *sens > 100)) return std::nullopt;
  if (zone && !zone->is_valid()) return std::nullopt;
  // zone_ve given as false is refused even when other members are set; an absent zone_ve passes
  // and becomes false below.
  if (zone_ve == false) return std::nullopt;
  ai::AiSet set;
  set.zone = zone;
  set.sens = sens;
  set.zone_ve = zone_ve.value_or(false);
  set.enabled = enabled;
  set.person = person;
  set.pet = pet;
  set.box = box;
  set.label = label;
  set.zone_mode = zone_mode;
  set.record = record;
  return set;
}

// Every member is optional; to_set decides whether the patch as a whole is usable.
std::optional<AiPatch> AiPatch::from_json(const Json& j) {
  return fields::read_json<AiPatch>(j, [](Fields& f) {
    AiPatch p;
    p.enabled = f.opt_flag("enabled");
    p.person = f.opt_flag("person");
    p.pet = f.opt_flag("pet");
    p.sens = f.optional("sens", Fields::as_int<std::uint8_t>);
    p.box = f.opt_flag("box");
    p.label = f.opt_flag("label");
    p.zone = f.optional("zone", kZone);
    p.zone_mode = f.optional("zone_mode", kZoneMode);
    p.zone_ve = f.opt_flag("zone_ve");
    p.record = f.opt_flag("record");
    return p;
  });
}

HALMO_RECORD_TEXT_FORMS(AiPatch)

Json AiPatch::to_json_value() const {
  fields::Writer w;
  w.add_opt("enabled", enabled).add_opt("person", person).add_opt("pet", pet).add_opt("sens", sens);
  w.add_opt("box", box).add_opt("label", label);
  if (zone) w.add("zone", ai::to_json_value(*zone));
  if (zone_mode) w.add("zone_mode", ai::to_json_value(*zone_mode));
  w.add_opt("zone_ve", zone_ve).add_opt("record", record);
  return w.done();
}

std::optional<CameraConfig> CameraConfig::from_json(const Json& j) {
  return fields::read_json<CameraConfig>(j, [](Fields& f) {
    CameraConfig c;
    c.night = f.opt_text("night");
    c.ir = f.optional("ir", Fields::as_int<std::uint8_t>);
    c.white = f.optional("white", Fields::as_int<std::uint8_t>);
    c.white_when = f.opt_text("white_when");
    c.status_led = f.opt_flag("status_led");
    c.link = f.opt_text("link");
    c.ssid = f.opt_text("ssid");
    c.ip = f.opt_text("ip");
    c.rssi = f.optional("rssi", Fields::as_int<std::int32_t>);
    // caps reads as empty text when absent and is always written back.
    c.caps = f.given_or("caps", Fields::as_text, std::string());
    return c;
  });
}

HALMO_RECORD_TEXT_FORMS(CameraConfig)

Json CameraConfig::to_json_value() const {
  fields::Writer w;
  w.add_opt("night", night).add_opt("ir", ir).add_opt("white", white).add_opt("white_when", white_when);
  w.add_opt("status_led", status_led).add_opt("link", link).add_opt("ssid", ssid).add_opt("ip", ip);
  w.add_opt("rssi", rssi).add("caps", Json(caps));
  return w.done();
}

// from_json does not call this, so a patch must be checked here before use. At least one of the
// five members must be set, and each set one must pass its cfg check; ir above cfg::kMaxLight, for
// example, is refused.
bool CameraConfigPatch::is_valid() const {
  if (!night && !ir && !white && !white_when && !status_led) return false;
  if (night && !cfg::parse_night(*night)) return false;
  if (ir && *ir > cfg::kMaxLight) return false;
  if (white && !cfg::white_ok(*white)) return false;
  if (white_when && !cfg::parse_white_when(*white_when)) return false;
  return true;
}

std::optional<CameraConfigPatch> CameraConfigPatch::from_json(const Json& j) {
  return fields::read_json<CameraConfigPatch>(j, [](Fields& f) {
    CameraConfigPatch p;
    p.night = f.opt_text("night");
    p.ir = f.optional("ir", Fields::as_int<std::uint8_t>);
    p.white = f.optional("white", Fields::as_int<std::uint8_t>);
    p.white_when = f.opt_text("white_when");
    p.status_led = f.opt_flag("status_led");
    return p;
  });
}

HALMO_RECORD_TEXT_FORMS(CameraConfigPatch)

Json CameraConfigPatch::to_json_value() const {
  fields::Writer w;
  w.add_opt("night", night).add_opt("ir", ir).add_opt("white", white).add_opt("white_when", white_when);
  w.add_opt("status_led", status_led);
  return w.done();
}

// ---- Firmware ----

std::optional<FirmwareCurrent> FirmwareCurrent::from_json(const Json& j) {
  return fields::read_json<FirmwareCurrent>(j, [](Fields& f) {
    FirmwareCurrent c;
    c.board = f.opt_text("board");
    c.fw = f.opt_text("fw");
    c.build = f.opt_text("build");
    c.agent = f.opt_text("agent");
    c.ota_last = f.opt_text("ota_last");
    // at is required, while every text member is optional.
    c.at = f.i64("at");
    return c;
  });
}

HALMO_RECORD_TEXT_FORMS(FirmwareCurrent)

Json FirmwareCurrent::to_json_value() const {
  fields::Writer w;
  w.add_opt("board", board).add_opt("fw", fw).add_opt("build", build).add_opt("agent", agent);
  w.add_opt("ota_last", ota_last).add("at", Json(at));
  return w.done();
}

std::optional<FirmwareAvailable> FirmwareAvailable::from_json(const Json& j) {
  return fields::read_json<FirmwareAvailable>(j, [](Fields& f) {
    FirmwareAvailable a;
    a.id = f.i64("id");
    a.version = f.text("version");
    a.build = f.text("build");
    a.notes = f.text("notes");
    // size is read as uint64; every other member except id is required text.
    a.size = f.required("size", Fields::as_int<std::uint64_t>);
    return a;
  });
}

HALMO_RECORD_TEXT_FORMS(FirmwareAvailable)

Json FirmwareAvailable::to_json_value() const {
  return fields::Writer()
      .add("id", Json(id))
      .add("version", Json(version))
      .add("build", Json(build))
      .add("notes", Json(notes))
      .add("size", Json(size))
      .done();
}

std::optional<OtaJobView> OtaJobView::from_json(const Json& j) {
  return fields::read_json<OtaJobView>(j, [](Fields& f) {
    OtaJobView v;
    v.id = f.i64("id");
    v.version = f.text("version");
    v.state = f.text("state");
    v.pct = f.optional("pct", Fields::as_int<std::uint8_t>);
    v.err = f.opt_text("err");
    v.msg = f.opt_text("msg");
    // started_at and updated_at read as 0 when absent and are always written back.
    v.started_at = f.given_or("started_at", Fields::as_i64, 0);
    v.updated_at = f.given_or("updated_at", Fields::as_i64, 0);
    return v;
  });
}

HALMO_RECORD_TEXT_FORMS(OtaJobView)

Json OtaJobView::to_json_value() const {
  fields::Writer w;
  w.add("id", Json(id)).add("version", Json(version)).add("state", Json(state)).add_opt("pct", pct);
  w.add_opt("err", err).add_opt("msg", msg).add("started_at", Json(started_at)).add("updated_at", Json(updated_at));
  return w.done();
}

std::optional<FirmwareStatus> FirmwareStatus::from_json(const Json& j) {
  return fields::read_json<FirmwareStatus>(j, [](Fields& f) {
    FirmwareStatus s;
    // Each nested record is optional and written only when present; caps defaults to empty text.
    s.current = f.optional("current", fields::read<FirmwareCurrent>);
    s.available = f.optional("available", fields::read<FirmwareAvailable>);
    s.job = f.optional("job", fields::read<OtaJobView>);
    s.caps = f.given_or("caps", Fields::as_text, std::string());
    return s;
  });
}

HALMO_RECORD_TEXT_FORMS(FirmwareStatus)

Json FirmwareStatus::to_json_value() const {
  fields::Writer w;
  if (current) w.add("current", current->to_json_value());
  if (available) w.add("available", available->to_json_value());
  if (job) w.add("job", job->to_json_value());
  w.add("caps", Json(caps));
  return w.done();
}

std::optional<FirmwareUpdateReq> FirmwareUpdateReq::from_json(const Json& j) {
  // The request carries only the firmware id.
  return fields::read_json<FirmwareUpdateReq>(j, [](Fields& f) { return FirmwareUpdateReq{f.i64("firmware_id")}; });
}

HALMO_RECORD_TEXT_FORMS(FirmwareUpdateReq)

Json FirmwareUpdateReq::to_json_value() const { return fields::Writer().add("firmware_id", Json(firmware_id)).done(); }

// ---- The RS-485 port of a camera ----

std::optional<Rs485Line> Rs485Line::from_json(const Json& j) {
  return fields::read_json<Rs485Line>(j, [](Fields& f) {
    Rs485Line l;
    // Every member is required; rev is read as uint64 and baud and timeout_ms as uint32.
    l.rev = f.required("rev", Fields::as_int<std::uint64_t>);
    l.baud = f.required("baud", Fields::as_int<std::uint32_t>);
    l.parity = f.text("parity");
    l.timeout_ms = f.required("timeout_ms", Fields::as_int<std::uint32_t>);
    return l;
  });
}

HALMO_RECORD_TEXT_FORMS(Rs485Line)

Json Rs485Line::to_json_value() const {
  return fields::Writer()
      .add("rev", Json(rev))
      .add("baud", Json(baud))
      .add("parity", Json(parity))
      .add("timeout_ms", Json(timeout_ms))
      .done();
}

std::optional<Rs485DevView> Rs485DevView::from_json(const Json& j) {
  return fields::read_json<Rs485DevView>(j, [](Fields& f) {
    Rs485DevView d;
    d.slot = f.required("slot", Fields::as_int<std::uint8_t>);
    d.type = f.text("type");
    // kind goes through kKind, so an unknown word refuses the device entry.
    d.kind = f.required("kind", kKind);
    d.addr = f.required("addr", Fields::as_int<std::uint8_t>);
    d.period_s = f.required("period_s", Fields::as_int<std::uint32_t>);
    d.name = f.text("name");
    d.device_id = f.opt_i64("device_id");
    d.online = f.flag("online");
    return d;
  });
}

HALMO_RECORD_TEXT_FORMS(Rs485DevView)

Json Rs485DevView::to_json_value() const {
  fields::Writer w;
  w.add("slot", Json(slot)).add("type", Json(type)).add("kind", Json(kind::word(kind))).add("addr", Json(addr));
  w.add("period_s", Json(period_s)).add("name", Json(name)).add_opt("device_id", device_id);
  w.add("online", Json(online));
  return w.done();
}

std::optional<Rs485View> Rs485View::from_json(const Json& j) {
  return fields::read_json<Rs485View>(j, [](Fields& f) {
    Rs485View v;
    v.supported = f.flag("supported");
    v.online = f.flag("online");
    v.line = f.optional("line", fields::read<Rs485Line>);
    // Unlike most lists here, devs has no default: a view without it is refused, and one bad entry
    // refuses the whole list.
    v.devs = f.required("devs", Fields::as_list(fields::read<Rs485DevView>));
    return v;
  });
}

HALMO_RECORD_TEXT_FORMS(Rs485View)

Json Rs485View::to_json_value() const {
  fields::Writer w;
  w.add("supported", Json(supported)).add("online", Json(online));
  if (line) w.add("line", line->to_json_value());
  w.add("devs", fields::list_value(devs));
  return w.done();
}

std::optional<Rs485DatReq> Rs485DatReq::from_json(const Json& j) {
  return fields::read_json<Rs485DatReq>(j, [](Fields& f) {
    Rs485DatReq r;
    r.slot = f.required("slot", Fields::as_int<std::uint8_t>);
    r.type = f.text("type");
    r.addr = f.required("addr", Fields::as_int<std::uint8_t>);
    r.period_s = f.required("period_s", Fields::as_int<std::uint32_t>);
    r.name = f.text("name");
    // place_id is optional; slot, addr and period_s are required numbers.
    r.place_id = f.opt_i64("place_id");
    return r;
  });
}

HALMO_RECORD_TEXT_FORMS(Rs485DatReq)

Json Rs485DatReq::to_json_value() const {
  fields::Writer w;
  w.add("slot", Json(slot)).add("type", Json(type)).add("addr", Json(addr)).add("period_s", Json(period_s));
  w.add("name", Json(name)).add_opt("place_id", place_id);
  return w.done();
}

std::optional<Rs485XoaReq> Rs485XoaReq::from_json(const Json& j) {
  return fields::read_json<Rs485XoaReq>(
      j, [](Fields& f) { return Rs485XoaReq{f.required("slot", Fields::as_int<std::uint8_t>)}; });
}

HALMO_RECORD_TEXT_FORMS(Rs485XoaReq)

Json Rs485XoaReq::to_json_value() const { return fields::Writer().add("slot", Json(slot)).done(); }

std::optional<Rs485DuongReq> Rs485DuongReq::from_json(const Json& j) {
  return fields::read_json<Rs485DuongReq>(j, [](Fields& f) {
    Rs485DuongReq r;
    // Same line settings as Rs485Line, without rev.
    r.baud = f.required("baud", Fields::as_int<std::uint32_t>);
    r.parity = f.text("parity");
    r.timeout_ms = f.required("timeout_ms", Fields::as_int<std::uint32_t>);
    return r;
  });
}

HALMO_RECORD_TEXT_FORMS(Rs485DuongReq)

Json Rs485DuongReq::to_json_value() const {
  return fields::Writer()
      .add("baud", Json(baud))
      .add("parity", Json(parity))
      .add("timeout_ms", Json(timeout_ms))
      .done();
}

// ---- The server end: checks and conversions ----

std::string clean_caps(std::string_view caps) {
  std::string out;
  std::vector<std::string_view> kept;
  std::size_t start = 0;
  // Running while start equals the size handles the empty piece after a trailing comma; an empty
  // caps runs once and gives "".
  while (start <= caps.size()) {
    // min turns npos into the size, so the last piece ends at the end and start becomes size + 1,
    // ending the loop.
    const std::size_t comma = std::min(caps.find(',', start), caps.size());
    const std::string_view piece = text::trim(caps.substr(start, comma - start));
    start = comma + 1;
    // kept holds views into caps, and the repeat check is a linear search over them.
    if (!is_cap_word(piece) || std::find(kept.begin(), kept.end(), piece) != kept.end()) continue;
    // The comma before a piece counts: with 125 bytes kept, a 2-byte piece makes 128, over 127,
    // and the loop stops.
    const std::size_t grown = out.size() + (out.empty() ? 0 : 1) + piece.size();
    if (grown > kMaxCapsBytes) break;
    if (!out.empty()) out += ',';
    out += piece;
    kept.push_back(piece);
  }
  return out;
}

// The empty word is accepted along with four fixed words, compared exactly, without trimming or
// case folding.
bool is_place_kind(std::string_view word) {
  return word.empty() || word == "xuong" || word == "cuahang" || word == "yen" || word == "trai";
}

// All four numbers must be non-negative when given; any negative one refuses the request before
// parsing.
std::optional<ptz::PtzOp> op(const PtzReq& req) {
  const auto speed = ptz_number(req.speed);
  const auto pct = ptz_number(req.pct);
  const auto pan = ptz_number(req.pan);
  const auto tilt = ptz_number(req.tilt);
  if (!speed || !pct || !pan || !tilt) return std::nullopt;
  auto parsed = ptz::parse(ptz::PtzWords{req.op, req.dir, *speed, *pct, *pan, *tilt, req.on});
  // A parse yielding the Status alternative is refused as well, so a request can only carry an
  // action.
  if (!parsed || std::holds_alternative<ptz::PtzOp::Status>(parsed->v)) return std::nullopt;
  return parsed;
}

std::optional<lens::LensOp> op(const LensReq& req) {
  // x100 is widened to an optional uint64 for parsing; a Status result is refused just as for
  // pan/tilt.
  auto parsed = lens::LensOp::parse(req.op, req.x100 ? std::optional<std::uint64_t>(*req.x100) : std::nullopt);
  if (!parsed || std::holds_alternative<lens::LensOp::Status>(parsed->v)) return std::nullopt;
  return parsed;
}

}  // namespace halmo_proto::api
