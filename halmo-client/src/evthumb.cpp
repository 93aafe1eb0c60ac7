/*
 * Schedules thumbnail and full-photo downloads over one connection and reads and writes the cache
 * records that keep them. Queue runs one job at a time. pick asks first for the pending full
 * photo, then the first wanted, unfinished and undelayed thumbnail, then a delayed one that is
 * due. on_text checks the reply header, on_binary collects the bytes, and a thumbnail stays Handed
 * until done settles it. settle keeps wishes in a bounded finished list so they are not asked
 * again, and tick times out stuck jobs.
 */
#include "halmo_client/evthumb.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "halmo_client/thumb.hpp"
#include "halmo_proto/number.hpp"
#include "halmo_proto/text.hpp"

namespace halmo_client::evthumb {
namespace {

namespace text = halmo_proto::text;
namespace number = halmo_proto::number;

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();
constexpr std::string_view kMetaTag = "m=";
constexpr std::size_t kMetaFields = 10;
// The record's names of `Meta::kind` 0 to 3.
constexpr std::array<std::string_view, 4> kKindWords = {"person", "pet", "motion", "manual"};

// A clock that went backwards gives no elapsed time instead of wrapping.
std::uint64_t elapsed(std::uint64_t now, std::uint64_t since) { return now < since ? 0 : now - since; }
std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) { return a > kU64Max - b ? kU64Max : a + b; }

// A failure reply with no reason is reported as a read error.
PhotoFail fail_of(std::optional<proto::Why> why) {
  if (!why) return PhotoFail::Loi;
  switch (*why) {
    case proto::Why::KhongCo: return PhotoFail::KhongCo;
    case proto::Why::DangBan: return PhotoFail::DangBan;
    case proto::Why::Loi: return PhotoFail::Loi;
  }
  return PhotoFail::Loi;
}

// The wish and kind of the job in flight, when one is asking or receiving.
struct InFlight {
  Wish wish;
  bool full = false;
};
std::optional<InFlight> in_flight(const Job& job) {
  if (const auto* a = std::get_if<Asking>(&job)) return InFlight{a->wish, a->full};
  if (const auto* r = std::get_if<Receiving>(&job)) return InFlight{r->wish, r->full};
  return std::nullopt;
}

// parse_decimal bounds the value by the uint32 maximum, so the cast cannot truncate.
std::optional<std::uint32_t> read_u32(std::string_view s) {
  const auto n = text::parse_decimal(s, kU32Max);
  if (!n) return std::nullopt;
  return static_cast<std::uint32_t>(*n);
}

// An empty field is present-but-absent; a field that does not read fails all.
struct Field {
  bool ok = true;
  std::optional<std::uint32_t> value;
};
// An empty field is absent but acceptable; non-empty text that is not a uint32 makes the Field not
// ok, which fails the whole record.
Field read_optional_u32(std::string_view s) {
  if (s.empty()) return {};
  const auto n = read_u32(s);
  return n ? Field{true, n} : Field{false, std::nullopt};
}

std::optional<Meta> read_meta(std::string_view fields_text) {
  std::array<std::string_view, kMetaFields> f;
  std::size_t count = 0;
  // Splits on commas into exactly kMetaFields fields: an eleventh field fails at the top of the
  // loop before it is stored, and too few fields fail after the loop.
  for (std::size_t start = 0;;) {
    const std::size_t comma = fields_text.find(',', start);
    if (count == kMetaFields) return std::nullopt;
    f[count++] = fields_text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (count != kMetaFields) return std::nullopt;

  Meta m;
  const auto aux = text::parse_decimal(f[0], kU64Max);
  if (!aux) return std::nullopt;
  m.aux = *aux;
  m.jpeg = f[1] == "1";
  // A word not in kKindWords, including an empty field, finds the end and gives kind 4.
  const auto kind = std::find(kKindWords.begin(), kKindWords.end(), f[2]);
  m.kind = static_cast<std::uint8_t>(kind - kKindWords.begin());
  const Field diem = read_optional_u32(f[3]);
  if (!diem.ok) return std::nullopt;
  // A score above kMaxDiem is dropped, not treated as an error.
  if (diem.value && *diem.value <= halmo_proto::rec::kMaxDiem) m.diem = static_cast<std::uint8_t>(*diem.value);
  std::array<std::optional<std::uint32_t>, 4> corners;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const Field c = read_optional_u32(f[4 + i]);
    if (!c.ok) return std::nullopt;
    corners[i] = c.value;
  }
  // The box is kept only when all four corners are present and form a valid Box; otherwise has_box
  // stays false and the record still reads.
  if (std::all_of(corners.begin(), corners.end(), [](const auto& c) { return c.has_value(); })) {
    const Box b{*corners[0], *corners[1], *corners[2], *corners[3]};
    if (b.valid()) {
      m.has_box = true;
      m.x0 = b.x0;
      m.y0 = b.y0;
      m.x1 = b.x1;
      m.y1 = b.y1;
    }
  }
  // Width may be empty and then reads as 0, but height is required.
  const Field w = read_optional_u32(f[8]);
  if (!w.ok) return std::nullopt;
  m.w = w.value.value_or(0);
  const auto h = read_u32(f[9]);
  if (!h) return std::nullopt;
  m.h = *h;
  return m;
}

}  // namespace

// Corners must be strictly ordered, so a zero-size box is invalid, and the far corner may be at
// most kMaxBoxCorner.
bool Box::valid() const { return x0 < x1 && y0 < y1 && x1 <= kMaxBoxCorner && y1 <= kMaxBoxCorner; }

Meta Meta::of_head(const proto::Head& head, std::uint64_t aux) {
  Meta m;
  m.aux = aux;
  if (head.khung) {
    const Box b{(*head.khung)[0], (*head.khung)[1], (*head.khung)[2], (*head.khung)[3]};
    if (b.valid()) {
      m.has_box = true;
      m.x0 = b.x0;
      m.y0 = b.y0;
      m.x1 = b.x1;
      m.y1 = b.y1;
    }
  }
  m.w = head.w.value_or(0);
  m.h = head.h.value_or(0);
  m.diem = head.diem;
  m.jpeg = head.codec && *head.codec == proto::kJpeg;
  // A header with no AI kind maps to 4, which record_with writes as an empty field.
  m.kind = head.ai ? static_cast<std::uint8_t>(*head.ai) : 4;
  return m;
}

std::string_view message(PhotoFail reason) {
  switch (reason) {
    case PhotoFail::KhongCo: return "Sự kiện này không có ảnh để tải.";
    case PhotoFail::DangBan: return "Camera đang bận đọc thẻ nhớ. Thử lại sau vài giây.";
    case PhotoFail::Loi: return "Camera đọc ảnh trên thẻ nhớ bị lỗi. Thử lại sau.";
    case PhotoFail::Codec: return "Camera chưa hỗ trợ tải ảnh. Cập nhật phần mềm camera rồi thử lại.";
    case PhotoFail::NotOpen: return "Chưa kết nối xong với camera. Chờ có hình rồi thử lại.";
    case PhotoFail::Closed: return "Mất kết nối giữa chừng. Thử tải lại.";
    case PhotoFail::Timeout: return "Camera không gửi ảnh. Thử tải lại.";
    case PhotoFail::BadData: return "Ảnh nhận về bị hỏng nên chưa lưu. Thử tải lại.";
    case PhotoFail::OtherPhoto: return "Đang tải một ảnh khác. Chờ xong rồi thử lại.";
  }
  // Reached only for a value outside the enum, and it reuses the read-error text.
  return "Camera đọc ảnh trên thẻ nhớ bị lỗi. Thử lại sau.";
}

// ---- Queue ----

std::uint32_t Queue::take_id() {
  // Returns the current id and advances; after the uint32 maximum it wraps to 1, so 0 is not
  // handed out again.
  const std::uint32_t id = seq_;
  seq_ = id == kU32Max ? 1 : id + 1;
  return id;
}

bool Queue::is_finished(const Wish& wish) const {
  return std::find(finished_.begin(), finished_.end(), wish) != finished_.end();
}
bool Queue::is_later(const Wish& wish) const {
  return std::any_of(later_.begin(), later_.end(), [&](const Later& l) { return l.wish == wish; });
}
bool Queue::is_wanted(const Wish& wish) const {
  return std::find(wants_.begin(), wants_.end(), wish) != wants_.end();
}
bool Queue::full_in_flight() const {
  const auto flight = in_flight(job_);
  return flight && flight->full;
}

Out Queue::pick(std::uint64_t now) {
  // Only one job runs at a time, and none runs while the connection is closed.
  if (!open_ || !std::holds_alternative<Idle>(job_)) return Nothing{};
  // A requested full photo goes before any thumbnail and is sent even after stop().
  if (photo_) {
    const std::uint64_t ts = *photo_;
    photo_.reset();
    const std::uint32_t id = take_id();
    job_ = Asking{now, Wish{ts, 0, std::nullopt}, id, true};
    return Send{proto::Ask::full(id, ts).json()};
  }
  if (stopped_ || wants_.empty()) return Nothing{};
  std::optional<Wish> next;
  // The first choice is the earliest wanted wish that is neither finished nor waiting out a busy
  // delay.
  for (const Wish& w : wants_) {
    if (!is_finished(w) && !is_later(w)) {
      next = w;
      break;
    }
  }
  if (!next) {
    // Otherwise the first delayed wish that is due, still wanted and unfinished is taken out of
    // `later_` and asked.
    const auto due = std::find_if(later_.begin(), later_.end(), [&](const Later& l) {
      return l.at <= now && is_wanted(l.wish) && !is_finished(l.wish);
    });
    if (due == later_.end()) return Nothing{};
    next = due->wish;
    later_.erase(due);
  }
  const std::uint32_t id = take_id();
  job_ = Asking{now, *next, id, false};
  return Send{proto::Ask::jpeg(id, next->ts).json()};
}

// Drops the wish's try count and delay, then records it in `finished_`, which loses its oldest
// entry at kMaxFinished. A wish already there is not added twice.
void Queue::settle(const Wish& wish) {
  std::erase_if(tries_, [&](const Tries& t) { return t.wish == wish; });
  std::erase_if(later_, [&](const Later& l) { return l.wish == wish; });
  if (is_finished(wish)) return;
  if (finished_.size() >= kMaxFinished) finished_.pop_front();
  finished_.push_back(wish);
}

// A failed thumbnail is settled like a finished one, so pick does not ask for it again.
Out Queue::fail_and_next(const Wish& wish, std::uint64_t now) {
  settle(wish);
  job_ = Idle{};
  return pick(now);
}

// Counts busy replies per wish, and the count stops at 255 so it cannot wrap. A repeat reply that
// brings the count to kMaxBusy gives the wish up; otherwise the wish is rescheduled kBusyRetryMs
// from now, replacing any earlier delay.
Out Queue::busy(const Wish& wish, std::uint64_t now) {
  const auto tried = std::find_if(tries_.begin(), tries_.end(), [&](const Tries& t) { return t.wish == wish; });
  if (tried != tries_.end()) {
    if (tried->count < std::numeric_limits<std::uint8_t>::max()) ++tried->count;
    if (tried->count >= kMaxBusy) return fail_and_next(wish, now);
  } else {
    tries_.push_back({wish, 1});
  }
  std::erase_if(later_, [&](const Later& l) { return l.wish == wish; });
  later_.push_back({wish, add_sat(now, kBusyRetryMs)});
  job_ = Idle{};
  return pick(now);
}

Out Queue::open(std::uint64_t now) {
  open_ = true;
  return pick(now);
}

// Drops the pending and in-flight requests. Only a full photo is reported as failed, the in-flight
// one ahead of a pending one. An unfinished thumbnail is not settled, so it is asked again after
// open, and a Handed job is left for done or tick.
Out Queue::closed() {
  open_ = false;
  const std::optional<std::uint64_t> pending = photo_;
  photo_.reset();
  if (const auto flight = in_flight(job_)) {
    job_ = Idle{};
    if (flight->full) return PhotoFailed{flight->wish.ts, PhotoFail::Closed};
  }
  if (pending) return PhotoFailed{*pending, PhotoFail::Closed};
  return Nothing{};
}

// Replaces the whole wanted list; the caller's order becomes pick's priority.
Out Queue::want(std::span<const std::uint64_t> times, std::uint64_t now) {
  wants_.clear();
  wants_.reserve(times.size());
  for (const std::uint64_t ts : times) wants_.push_back(Wish{ts, 0, std::nullopt});
  return pick(now);
}

Out Queue::want_wishes(std::span<const Wish> wishes, std::uint64_t now) {
  wants_.assign(wishes.begin(), wishes.end());
  return pick(now);
}

// Only one full photo may be pending or in flight at a time.
Out Queue::fetch_photo(std::uint64_t ts, std::uint64_t now) {
  if (!open_) return PhotoFailed{ts, PhotoFail::NotOpen};
  if (photo_ || full_in_flight()) return PhotoFailed{ts, PhotoFail::OtherPhoto};
  photo_ = ts;
  return pick(now);
}

// pick asks for no more thumbnails while `stopped_` is set. A thumbnail in flight is dropped, but
// a full photo carries on.
void Queue::stop() {
  stopped_ = true;
  wants_.clear();
  later_.clear();
  const auto flight = in_flight(job_);
  if (flight && !flight->full) job_ = Idle{};
}

Out Queue::tick(std::uint64_t now) {
  if (const auto flight = in_flight(job_)) {
    // Receiving keeps the Asking time, so the timeout runs from the request, not from the last
    // chunk.
    const std::uint64_t since =
        std::holds_alternative<Asking>(job_) ? std::get<Asking>(job_).since : std::get<Receiving>(job_).since;
    if (elapsed(now, since) < kTimeoutMs) return Nothing{};
    if (flight->full) {
      job_ = Idle{};
      return PhotoFailed{flight->wish.ts, PhotoFail::Timeout};
    }
    return fail_and_next(flight->wish, now);
  }
  // A thumbnail the caller never reports through done() is settled after the same timeout.
  if (const auto* handed = std::get_if<Handed>(&job_)) {
    if (elapsed(now, handed->since) < kTimeoutMs) return Nothing{};
    return fail_and_next(Wish(handed->wish), now);
  }
  // Idle ticks also call pick, which is how a busy delay that has come due gets asked.
  return pick(now);
}

Out Queue::on_text(std::string_view text, std::uint64_t now) {
  if (!open_) return Nothing{};
  auto head = proto::Head::parse(text);
  if (!head) return Nothing{};
  const auto* asking = std::get_if<Asking>(&job_);
  // Headers for an old or unknown request id are ignored.
  if (!asking || head->id != asking->req_id) return Nothing{};
  const Asking job = *asking;
  const std::uint32_t len = head->len.value_or(0);
  // A full photo must be an ok JPEG reply with a non-zero length. Each failure leaves the queue
  // idle and is reported, not retried.
  if (job.full) {
    if (!head->is_ok) {
      job_ = Idle{};
      return PhotoFailed{job.wish.ts, fail_of(head->why)};
    }
    if (!head->codec || *head->codec != proto::kJpeg) {
      job_ = Idle{};
      return PhotoFailed{job.wish.ts, PhotoFail::Codec};
    }
    if (len == 0) {
      job_ = Idle{};
      return PhotoFailed{job.wish.ts, PhotoFail::BadData};
    }
  } else if (head->is_ok) {
    if (len == 0 || !head->w || !head->h) return fail_and_next(job.wish, now);
  } else if (head->why == proto::Why::DangBan) {
    return busy(job.wish, now);
  } else {
    return fail_and_next(job.wish, now);
  }
  Receiving receiving{std::move(*head), {}, job.wish, job.since, len, job.full};
  // The header's length is bounded by the reader, so this reserve is too.
  receiving.bytes.reserve(len);
  job_ = std::move(receiving);
  return Nothing{};
}

Out Queue::on_binary(std::string_view bytes, std::uint64_t now) {
  auto* receiving = std::get_if<Receiving>(&job_);
  if (!open_ || !receiving) return Nothing{};
  // The check is written as room left (want minus held, which cannot underflow), so the sum is
  // never formed; too many bytes fail the job.
  if (bytes.size() > receiving->want - receiving->bytes.size()) {
    if (!receiving->full) return fail_and_next(Wish(receiving->wish), now);
    const std::uint64_t ts = receiving->wish.ts;
    job_ = Idle{};
    return PhotoFailed{ts, PhotoFail::BadData};
  }
  receiving->bytes.append(bytes);
  // Partial data keeps waiting with the same since time, so tick can still time the job out.
  if (receiving->bytes.size() < receiving->want) return Nothing{};
  Receiving got = std::move(*receiving);
  if (got.full) {
    job_ = Idle{};
    // Checks for the JPEG start-of-image marker 0xFF 0xD8 before handing over the full photo.
    const bool jpeg = got.bytes.size() >= 4 && static_cast<unsigned char>(got.bytes[0]) == 0xFF &&
                      static_cast<unsigned char>(got.bytes[1]) == 0xD8;
    if (!jpeg) return PhotoFailed{got.wish.ts, PhotoFail::BadData};
    return Photo{std::move(got.head), std::move(got.bytes), got.wish.ts};
  }
  // The thumbnail stays Handed until done(ts) or the timeout, so nothing else is asked in the
  // meantime.
  job_ = Handed{now, got.wish};
  return Thumb{std::move(got.head), std::move(got.bytes), got.wish, got.wish.ts};
}

Out Queue::done(std::uint64_t ts, std::uint64_t now) {
  // Settling the Handed thumbnail frees the queue and moves on to the next request.
  if (const auto* handed = std::get_if<Handed>(&job_); handed && handed->wish.ts == ts) {
    const Wish wish = handed->wish;
    settle(wish);
    job_ = Idle{};
    return pick(now);
  }
  // Otherwise every wanted wish with this time is settled, or a bare wish for it when none is
  // wanted, so pick skips it; no new request is sent here.
  bool any = false;
  // settle() never touches `wants_`, so walking it is safe.
  for (const Wish& w : wants_) {
    if (w.ts != ts) continue;
    settle(w);
    any = true;
  }
  if (!any) settle(Wish{ts, 0, std::nullopt});
  return Nothing{};
}

bool Queue::settled(std::uint64_t ts) const {
  // Matches on the time alone, whatever the wish's other fields hold.
  return std::any_of(finished_.begin(), finished_.end(), [&](const Wish& w) { return w.ts == ts; });
}

// ---- Cache records ----

std::string key(std::int64_t camera, std::uint64_t ts) {
  return std::string(kKeyPrefix) + std::to_string(camera) + "." + std::to_string(ts);
}

std::optional<EventKey> parse_key(std::string_view k) {
  if (!k.starts_with(kKeyPrefix)) return std::nullopt;
  const std::string_view rest = k.substr(kKeyPrefix.size());
  const std::size_t dot = rest.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const auto camera = text::parse_i64(rest.substr(0, dot));
  const auto ts = text::parse_decimal(rest.substr(dot + 1), kU64Max);
  // Rebuilding the key and comparing refuses any spelling that key() would not produce, e.g. a
  // time written with leading zeros that rebuilds without them.
  if (!camera || !ts || key(*camera, *ts) != k) return std::nullopt;
  return EventKey{*camera, *ts};
}

std::string cap_key(std::int64_t camera) { return std::string(kCapKeyPrefix) + std::to_string(camera); }

std::optional<std::int64_t> cap_dev_of_key(std::string_view k) { return text::key_number(k, kCapKeyPrefix); }

// The prefix alone does not count; something must follow it.
bool valid_url(std::string_view url) { return url.size() > kJpegUrlPrefix.size() && url.starts_with(kJpegUrlPrefix); }

std::optional<std::string> record(std::uint64_t now, std::string_view url) {
  if (!valid_url(url)) return std::nullopt;
  // The time passes through a double and is saturated to the int64 range before printing.
  std::string out = std::to_string(number::saturate_i64(static_cast<double>(now)));
  // Records that are too long are refused; the 1 counts the '|' separator.
  if (out.size() + 1 + url.size() > kMaxRecordBytes) return std::nullopt;
  out.append("|").append(url);
  return out;
}

// Writes "now|m=aux,jpeg,kind,score,x0,y0,x1,y1,w,h|url", the form read_meta reads back; an absent
// score or box leaves its fields empty.
std::optional<std::string> record_with(std::uint64_t now, const Meta& meta, std::string_view url) {
  if (!valid_url(url)) return std::nullopt;
  const auto optional_number = [](bool present, std::uint64_t n) { return present ? std::to_string(n) : std::string(); };
  std::string out = std::to_string(now);
  out.append("|").append(kMetaTag);
  out.append(std::to_string(meta.aux)).append(",");
  out.append(meta.jpeg ? "1" : "0").append(",");
  // Kind 4 is written as an empty field, which read_meta turns back into 4.
  if (meta.kind < kKindWords.size())
    out.append(kKindWords[meta.kind]);
  else if (meta.kind > kKindWords.size())
    out.append(kKindWords[0]);
  out.append(",");
  out.append(optional_number(meta.diem.has_value(), meta.diem.value_or(0))).append(",");
  for (const std::uint32_t corner : {meta.x0, meta.y0, meta.x1, meta.y1})
    out.append(optional_number(meta.has_box, corner)).append(",");
  out.append(std::to_string(meta.w)).append(",").append(std::to_string(meta.h));
  out.append("|").append(url);
  return out;
}

std::optional<Stored> read_full(std::string_view t) {
  const std::size_t first = t.find('|');
  const std::size_t second = first == std::string_view::npos ? first : t.find('|', first + 1);
  // A second '|' whose middle part starts with the meta tag selects the full form; a malformed
  // full record fails here and does not fall back to the older forms.
  if (second != std::string_view::npos && t.substr(first + 1, second - first - 1).starts_with(kMetaTag)) {
    const auto at = text::parse_decimal(t.substr(0, first), kU64Max);
    if (!at) return std::nullopt;
    const auto meta = read_meta(t.substr(first + 1 + kMetaTag.size(), second - first - 1 - kMetaTag.size()));
    if (!meta) return std::nullopt;
    const std::string_view url = t.substr(second + 1);
    if (!valid_url(url)) return std::nullopt;
    return Stored{*at, meta, url};
  }
  // Older records decoded by thumb::decode carry no meta, and a bare URL carries no time, so it
  // gets 0.
  if (const auto old = thumb::decode(t)) return Stored{number::saturate_u64(old->first), std::nullopt, old->second};
  if (valid_url(t)) return Stored{0, std::nullopt, t};
  return std::nullopt;
}

// Keeps only the time and URL of the record read_full accepts.
std::optional<std::pair<std::uint64_t, std::string_view>> read(std::string_view t) {
  const auto full = read_full(t);
  if (!full) return std::nullopt;
  return std::pair{full->at, full->url};
}

// Returns the keys to delete so that `keep` entries remain, oldest `stored` first with ties broken
// by key. The `except` key is never returned but still counts, e.g. with 5 entries, keep 3 and
// `except` among them, 2 of the other 4 go.
std::vector<EventKey> evict(std::span<const Entry> entries, std::size_t keep, std::optional<EventKey> except) {
  std::vector<Entry> rest;
  rest.reserve(entries.size());
  for (const Entry& e : entries)
    if (!except || e.key != *except) rest.push_back(e);
  std::sort(rest.begin(), rest.end(), [](const Entry& a, const Entry& b) {
    if (a.stored != b.stored) return a.stored < b.stored;
    return a.key < b.key;
  });
  // Capped at `rest`'s size for the case where `except` alone makes up the overflow, e.g. keep 0
  // with only the excepted entry gives 0.
  const std::size_t n = std::min(entries.size() > keep ? entries.size() - keep : 0, rest.size());
  std::vector<EventKey> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(rest[i].key);
  return out;
}

}  // namespace halmo_client::evthumb
