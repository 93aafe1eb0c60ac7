/*
 * JSON messages for asking for a thumbnail, and for the head that answers it. Ask carries an id, a
 * timestamp and two optional booleans. Head either reports a picture (codec, width, height, length
 * and, for JPEG, optional detection fields) or carries a refusal word. Parsing goes through
 * fields::read_text. Unknown refusal words map to Loi, and detection fields that are out of range
 * or of another kind are dropped rather than failing. The tag, the required fields and the bounds
 * of a sent picture can still reject a head.
 */
#include "halmo_proto/thumb.hpp"

#include <array>
#include <utility>

#include "halmo_proto/fields.hpp"
#include "halmo_proto/text.hpp"
#include "halmo_proto/words.hpp"

namespace halmo_proto::thumb {
namespace {

using json::Json;
using fields::Fields;

// The wire words of Why; in_order checks the table's order at compile time.
constexpr words::Table<Why, 3> kWhyWords{{{Why::KhongCo, "khong_co"}, {Why::DangBan, "dang_ban"}, {Why::Loi, "loi"}}};
static_assert(words::in_order(kWhyWords));

constexpr auto kU32 = Fields::as_int<std::uint32_t>;

// A head only ever tells of a person or a pet.
bool is_detected_kind(rec::RecWhat what) { return what == rec::RecWhat::Person || what == rec::RecWhat::Pet; }

// A missing value, a non-string, or a kind other than person or pet gives no kind rather than an
// error.
std::optional<rec::RecWhat> ai_of(const Json* j) {
  const std::string* s = j == nullptr ? nullptr : j->as_string();
  if (s == nullptr) return std::nullopt;
  const rec::RecWhat what = rec::parse_what(*s);
  if (!is_detected_kind(what)) return std::nullopt;
  return what;
}

bool is_box(const rec::Khung& k) {
  // Both corners must be ordered and the far corner must lie within kMaxKhung, so a zero-width box
  // such as {5, 0, 5, 9} is refused.
  return k[0] < k[2] && k[1] < k[3] && k[2] <= rec::kMaxKhung && k[3] <= rec::kMaxKhung;
}

}  // namespace

std::string_view word(Why why) { return words::word_of(kWhyWords, why); }

// Any unknown word reads as Loi.
Why parse_why(std::string_view w) { return words::parse_word(kWhyWords, w).value_or(Why::Loi); }

// There are three outcomes. Null gives an empty inner value, a string gives its parsed Why, and
// anything else gives an empty outer value, which Head::parse treats as failure.
std::optional<std::optional<Why>> why_lenient(const Json& value) {
  if (value.is_null()) return std::optional<Why>();
  if (const std::string* s = value.as_string()) return std::optional<Why>(parse_why(*s));
  return std::nullopt;
}

// ---- Ask ----

Ask Ask::make(std::uint32_t id, std::uint64_t ts) { return Ask{id, ts, false, false}; }
Ask Ask::jpeg(std::uint32_t id, std::uint64_t ts) { return Ask{id, ts, true, false}; }
Ask Ask::full(std::uint32_t id, std::uint64_t ts) { return Ask{id, ts, true, true}; }

std::string Ask::json() const {
  Json out = Json::object({{"t", kTag}, {"id", id}, {"ts", ts}});
  if (want_jpeg) out.add("jpeg", true);
  if (want_full) out.add("full", true);
  return json::write(out);
}

std::optional<Ask> Ask::parse(std::string_view text) {
  return fields::read_text<Ask>(text, [](Fields& f) {
    if (f.text("t") != kTag) f.fail();
    Ask ask;
    ask.id = f.required("id", kU32);
    ask.ts = f.required("ts", Fields::as_u64);
    // Absent is false; null is no boolean.
    ask.want_jpeg = f.given_or("jpeg", Fields::as_flag, false);
    ask.want_full = f.given_or("full", Fields::as_flag, false);
    return ask;
  });
}

// ---- Head ----

Head Head::ok(std::uint32_t id, std::string codec, std::uint32_t w, std::uint32_t h, std::uint32_t len) {
  Head head;
  head.id = id;
  head.is_ok = true;
  head.codec = std::move(codec);
  head.w = w;
  head.h = h;
  head.len = len;
  return head;
}

Head Head::ok_jpeg(std::uint32_t id, std::uint32_t w, std::uint32_t h, std::uint32_t len,
                   const std::optional<rec::RecAi>& ai) {
  Head head = ok(id, std::string(kJpeg), w, h, len);
  if (!ai) return head;
  // Each detection field is kept only when it is usable; an unusable one is dropped without
  // failing the head.
  if (is_detected_kind(ai->ai)) head.ai = ai->ai;
  if (ai->diem && *ai->diem <= rec::kMaxDiem) head.diem = ai->diem;
  if (ai->khung && is_box(*ai->khung)) head.khung = ai->khung;
  return head;
}

Head Head::refuse(std::uint32_t id, Why why) {
  Head head;
  head.id = id;
  head.why = why;
  return head;
}

std::string Head::json() const {
  // A codec that is not valid UTF-8 gives an empty string instead of a message.
  if (codec && !text::valid_utf8(*codec)) return {};
  Json out = Json::object({{"t", kTag}, {"id", id}, {"ok", is_ok}});
  if (codec) out.add("codec", *codec);
  if (w) out.add("w", *w);
  if (h) out.add("h", *h);
  if (len) out.add("len", *len);
  if (why) out.add("why", word(*why));
  if (ai) out.add("ai", rec::word(*ai));
  if (diem) out.add("diem", *diem);
  if (khung) out.add("khung", Json(json::Array(khung->begin(), khung->end())));
  return json::write(out);
}

std::optional<Head> Head::parse(std::string_view text) {
  return fields::read_text<Head>(text, [](Fields& f) {
    if (f.text("t") != kTag) f.fail();
    Head head;
    head.id = f.required("id", kU32);
    head.is_ok = f.flag("ok");
    head.codec = f.opt_text("codec");
    head.w = f.optional("w", kU32);
    head.h = f.optional("h", kU32);
    head.len = f.optional("len", kU32);
    if (const Json* given = f.present("why")) {
      const auto reason = why_lenient(*given);
      if (!reason) f.fail();
      // A null "why" leaves the reason unset.
      head.why = reason.value_or(std::nullopt);
    }
    head.ai = ai_of(f.present("ai"));
    if (const Json* given = f.present("diem")) head.diem = rec::parse_diem(*given);
    if (const Json* given = f.present("khung")) head.khung = rec::parse_khung(*given);
    // A picture that is sent has its codec and a size within bounds.
    if (head.is_ok && !(head.codec && head.len && *head.len <= kMaxPictureBytes)) f.fail();
    return head;
  });
}

}  // namespace halmo_proto::thumb
