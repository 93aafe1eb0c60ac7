/*
 * Defines the clip download exchange: the app sends Ask, carrying an id with a from and to, and
 * Stop; the camera answers with Head, which describes or refuses the clip, and End, which closes
 * it with a digest or a reason. Both directions parse through tagged, which reads the object and
 * its t text, then dispatch on the tag to a reader for that kind's own fields. Reasons map through
 * kWhyWords, and an unrecognised word reads as Why::Loi, so it still parses.
 */
#include "halmo_proto/dl.hpp"

#include <array>
#include <utility>

#include "halmo_proto/fields.hpp"
#include "halmo_proto/text.hpp"
#include "halmo_proto/words.hpp"

namespace halmo_proto::dl {
namespace {

using json::Json;
using fields::Fields;

constexpr words::Table<Why, 6> kWhyWords{{{Why::ThamSo, "tham_so"},
                                           {Why::KhongCo, "khong_co"},
                                           {Why::DangBan, "dang_ban"},
                                           {Why::QuaLon, "qua_lon"},
                                           {Why::DaHuy, "da_huy"},
                                           {Why::Loi, "loi"}}};
static_assert(words::in_order(kWhyWords));

// kU32 reads id, w and h; kU64 reads len, from and to.
constexpr auto kU32 = Fields::as_int<std::uint32_t>;
constexpr auto kU64 = Fields::as_u64;

// Absent or null why gives nullopt, and a text gives its Why, with unknown words mapping to Loi;
// any other type fails the read through f.fail.
std::optional<Why> lenient_why(Fields& f) {
  const Json* j = f.present("why");
  if (j == nullptr) return std::nullopt;
  const auto why = why_lenient(*j);
  if (!why) f.fail();
  return why.value_or(std::nullopt);
}

// The message's object and its "t", which must be a text; other keys are
// read once the kind is known.
struct Tagged {
  Json object;
  std::string tag;
};

// The whole parsed value is kept, so the reader chosen by the tag can read the other keys.
std::optional<Tagged> tagged(std::string_view text) {
  std::optional<Json> j = json::parse(text);
  if (!j) return std::nullopt;
  std::optional<std::string> tag = fields::read_json<std::string>(*j, [](Fields& f) { return f.text("t"); });
  if (!tag) return std::nullopt;
  return Tagged{std::move(*j), std::move(*tag)};
}

// A refusal (ok false) may omit every optional field. With ok true, e.g. len 5000, from 10, to 20
// passes, while from equal to to, a missing len, or len above kMaxClipBytes fails.
std::optional<Head> read_head(const Json& j) {
  return fields::read_json<Head>(j, [](Fields& f) {
    Head head;
    head.id = f.required("id", kU32);
    head.is_ok = f.flag("ok");
    head.len = f.optional("len", kU64);
    head.from = f.optional("from", kU64);
    head.to = f.optional("to", kU64);
    head.w = f.optional("w", kU32);
    head.h = f.optional("h", kU32);
    head.audio = f.opt_flag("audio");
    head.why = lenient_why(f);
    // A clip that is sent has a size within bounds and a span forward in time.
    if (head.is_ok && !(head.len && head.from && head.to && *head.len <= kMaxClipBytes && *head.from < *head.to))
      f.fail();
    return head;
  });
}

std::optional<End> read_end(const Json& j) {
  return fields::read_json<End>(j, [](Fields& f) {
    End end;
    end.id = f.required("id", kU32);
    end.is_ok = f.flag("ok");
    // sha256 is read as optional text, with no length or hex check here.
    end.sha256 = f.opt_text("sha256");
    end.why = lenient_why(f);
    if (end.is_ok && !end.sha256) f.fail();  // a clip received whole has its digest
    return end;
  });
}

// All three fields are required; unlike read_head there is no from < to check, so from 20 to 10
// reads fine.
std::optional<Ask> read_ask(const Json& j) {
  return fields::read_json<Ask>(j, [](Fields& f) {
    Ask ask;
    ask.id = f.required("id", kU32);
    ask.from = f.required("from", kU64);
    ask.to = f.required("to", kU64);
    return ask;
  });
}

std::optional<Stop> read_stop(const Json& j) {
  return fields::read_json<Stop>(j, [](Fields& f) { return Stop{f.required("id", kU32)}; });
}

// Every outgoing message starts from t and id, and the callers add the rest.
Json tagged_object(std::string_view tag, std::uint32_t id) { return Json::object({{"t", tag}, {"id", id}}); }

}  // namespace

std::string_view word(Why why) { return words::word_of(kWhyWords, why); }

// Unknown words fall back to Loi instead of failing.
Why parse_why(std::string_view w) { return words::parse_word(kWhyWords, w).value_or(Why::Loi); }

// There are three outcomes: outer nullopt for a value that is neither null nor text, inner nullopt
// for null, and otherwise the parsed reason.
std::optional<std::optional<Why>> why_lenient(const Json& value) {
  if (value.is_null()) return std::optional<Why>();
  if (const std::string* s = value.as_string()) return std::optional<Why>(parse_why(*s));
  return std::nullopt;
}

Ask Ask::make(std::uint32_t id, std::uint64_t from, std::uint64_t to) { return Ask{id, from, to}; }

std::string Ask::json() const {
  Json out = tagged_object(kAskTag, id);
  out.add("from", from);
  out.add("to", to);
  return json::write(out);
}

Stop Stop::make(std::uint32_t id) { return Stop{id}; }

std::string Stop::json() const { return json::write(tagged_object(kStopTag, id)); }

Head Head::ok(std::uint32_t id, std::uint64_t len, std::uint64_t from, std::uint64_t to, std::uint32_t w,
              std::uint32_t h, bool audio) {
  return Head{id, true, len, from, to, w, h, audio, std::nullopt};
}

// Only id and why are set; the other fields keep Head's defaults, and json skips the unset
// optional ones.
Head Head::refuse(std::uint32_t id, Why why) {
  Head head;
  head.id = id;
  head.why = why;
  return head;
}

// Optional fields are written only when set, so a refusal carries no len, from, to, w, h or audio.
std::string Head::json() const {
  Json out = tagged_object(kHeadTag, id);
  out.add("ok", is_ok);
  if (len) out.add("len", *len);
  if (from) out.add("from", *from);
  if (to) out.add("to", *to);
  if (w) out.add("w", *w);
  if (h) out.add("h", *h);
  if (audio) out.add("audio", *audio);
  if (why) out.add("why", word(*why));
  return json::write(out);
}

End End::ok(std::uint32_t id, std::string sha256) { return End{id, true, std::move(sha256), std::nullopt}; }

End End::fail(std::uint32_t id, Why why) { return End{id, false, std::nullopt, why}; }

std::string End::json() const {
  // A digest that is not valid UTF-8 cannot be written as JSON text, so this returns an empty
  // string instead of a message.
  if (sha256 && !text::valid_utf8(*sha256)) return {};
  Json out = tagged_object(kEndTag, id);
  out.add("ok", is_ok);
  if (sha256) out.add("sha256", *sha256);
  if (why) out.add("why", word(*why));
  return json::write(out);
}

// Only the head and end tags are read here, and ask and stop only in AppMsg::parse. A tag from the
// other side, or a known tag with bad fields, gives nullopt.
std::optional<CamMsg> CamMsg::parse(std::string_view text) {
  const std::optional<Tagged> msg = tagged(text);
  if (!msg) return std::nullopt;
  if (msg->tag == kHeadTag) {
    if (auto head = read_head(msg->object)) return CamMsg{std::move(*head)};
  } else if (msg->tag == kEndTag) {
    if (auto end = read_end(msg->object)) return CamMsg{std::move(*end)};
  }
  return std::nullopt;
}

std::optional<AppMsg> AppMsg::parse(std::string_view text) {
  const std::optional<Tagged> msg = tagged(text);
  if (!msg) return std::nullopt;
  if (msg->tag == kAskTag) {
    if (auto ask = read_ask(msg->object)) return AppMsg{*ask};
  } else if (msg->tag == kStopTag) {
    if (auto stop = read_stop(msg->object)) return AppMsg{*stop};
  }
  return std::nullopt;
}

}  // namespace halmo_proto::dl
