#include "halmo_proto/api.hpp"

#include <array>
#include <utility>

#include "halmo_proto/text.hpp"

namespace halmo_proto::api {

namespace {

using fields::Fields;
using json::Json;

// ---- Value readers shared by the records ----

const auto kKind = Fields::as_word([](std::string_view word) { return kind::parse(word); });

// A map of point key to threshold; a key given twice refuses it.
std::optional<Thresholds> read_thresholds(const Json& j) {
  const json::Object* members = j.as_object();
  if (members == nullptr) return std::nullopt;
  Thresholds out;
  for (const json::Member& m : *members) {
    std::optional<Threshold> t = Threshold::from_json(m.second);
    if (!t) return std::nullopt;
    if (!out.emplace(m.first, std::move(*t)).second) return std::nullopt;
  }
  return out;
}

Json thresholds_value(const Thresholds& thresholds) {
  json::Object out;
  out.reserve(thresholds.size());
  for (const auto& [key, t] : thresholds) out.emplace_back(key, t.to_json_value());
  return Json(std::move(out));
}

// A record written as an array of exactly N values, read by position.
template <typename T, std::size_t N, typename ReadFields>
std::optional<T> read_tuple(const Json& j, const std::array<std::string_view, N>& keys, ReadFields&& read_fields) {
  const json::Array* items = j.as_array();
  if (items == nullptr || items->size() != N) return std::nullopt;
  return ok_or_none(fields::read_record<T>(Fields(j, keys), std::forward<ReadFields>(read_fields)));
}

constexpr std::array<std::string_view, 2> kHistoryKeys{"time", "value"};
constexpr std::array<std::string_view, 5> kHourKeys{"time", "avg", "min", "max", "count"};

// ---- Debug views ----

// "Name { a: 1, b: "x" }", field by field.
class DebugView {
 public:
  explicit DebugView(std::string_view name) : out_(name) { out_ += " {"; }

  DebugView& text(std::string_view key, std::string_view value) {
    json::quote_to(field(key), value);
    return *this;
  }
  DebugView& hidden(std::string_view key) { return text(key, kHidden); }
  DebugView& number(std::string_view key, std::int64_t value) {
    field(key) += std::to_string(value);
    return *this;
  }
  DebugView& unsigned_number(std::string_view key, std::uint64_t value) {
    field(key) += std::to_string(value);
    return *this;
  }
  DebugView& opt_number(std::string_view key, const std::optional<std::int64_t>& value) {
    std::string& out = field(key);
    out += value ? "Some(" + std::to_string(*value) + ")" : std::string("None");
    return *this;
  }
  std::string done() {
    out_ += first_ ? "}" : " }";
    return std::move(out_);
  }

 private:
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
    d.kind = f.required("kind", kKind);
    d.name = f.text("name");
    d.place_id = f.i64("place_id");
    d.room_id = f.opt_i64("room_id");
    d.pinned = f.flag("pinned");
    d.thresholds = f.required("thresholds", read_thresholds);
    d.board = f.opt_text("board");
    d.parent = f.optional("parent", fields::read<ParentLink>);
    d.shared = f.optional("shared", fields::read<share::SharedFrom>);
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
    p.name = f.opt_text("name");
    p.place_id = f.opt_i64("place_id");
    p.room_id = f.opt_i64("room_id");
    p.pinned = f.opt_flag("pinned");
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

std::string debug(const ChangePasswordReq&) {
  return DebugView("ChangePasswordReq").hidden("current_password").hidden("new_password").done();
}

std::string debug(const RefreshReq&) { return DebugView("RefreshReq").hidden("refresh_token").done(); }

std::string debug(const TokenPair& r) {
  return DebugView("TokenPair")
      .hidden("access_token")
      .hidden("refresh_token")
      .unsigned_number("expires_in", r.expires_in)
      .done();
}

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

bool is_unreserved(char c) { return text::is_ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

void percent_encode_to(std::string& out, std::string_view value) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  for (char c : value) {
    if (is_unreserved(c)) {
      out += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
}

}  // namespace

void Arg::append_to(std::string& out) const {
  if (const auto* text = std::get_if<std::string_view>(&v_)) {
    percent_encode_to(out, *text);
  } else if (const auto* number = std::get_if<std::int64_t>(&v_)) {
    out += std::to_string(*number);
  } else {
    out += std::to_string(std::get<std::uint64_t>(v_));
  }
}

std::string fill(std::string_view pattern, std::initializer_list<Arg> args) {
  std::string out;
  out.reserve(pattern.size() + 16 * args.size());
  const Arg* next = args.begin();
  std::size_t i = 0;
  while (i < pattern.size()) {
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
  if (word.empty()) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = caps.find(',', start);
    const std::string_view piece = caps.substr(start, comma == std::string_view::npos ? comma : comma - start);
    if (text::trim(piece) == word) return true;
    if (comma == std::string_view::npos) return false;
    start = comma + 1;
  }
}

}  // namespace halmo_proto::api
