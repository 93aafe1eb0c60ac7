/*
 * Carries a picture as one header message followed by numbered base64 parts, with "preview" tags
 * for a second kind of the same shapes. split_parts cuts an image into encoded parts, the to_json
 * writers produce the messages, and PersonMsg::parse reads either an object or a positional array
 * and validates it. SnapAssembler keeps one pending entry per device and id and accepts header and
 * parts in any order. Each call first drops entries older than kKeepSecs and drops the entry on
 * any contradiction. It returns the joined image once the header and every part 0..n-1 are
 * present.
 */
#include "halmo_proto/person_snap.hpp"

#include <algorithm>
#include <iterator>

#include "halmo_proto/base64.hpp"
#include "halmo_proto/fields.hpp"
#include "halmo_proto/json.hpp"
#include "halmo_proto/text.hpp"

namespace halmo_proto::person_snap {
namespace {

using fields::Fields;
using json::Json;

constexpr std::string_view kHeaderTag = "person";
constexpr std::string_view kPartTag = "person_part";
constexpr std::string_view kPreviewHeaderTag = "preview";
constexpr std::string_view kPreviewPartTag = "preview_part";
// Part indexes run from 0 to kMaxParts - 1.
constexpr std::uint8_t kMaxPartIndex = kMaxParts - 1;

// Both forms: an object by key, or an array of the tag and the fields in
// this order.
constexpr std::array<std::string_view, 9> kHeaderKeys = {"t", "quiet", "id", "ts", "diem", "khung", "w", "h", "n"};
// In array form, the positions follow this order: tag, id, index, data.
constexpr std::array<std::string_view, 4> kPartKeys = {"t", "id", "i", "d"};

// The tag, which leads in both forms.
std::optional<std::string> tag_of(const Json& j) {
  if (const json::Array* items = j.as_array()) {
    // An empty array, or one whose first item is not a string, has no tag.
    const std::string* tag = items->empty() ? nullptr : items->front().as_string();
    if (tag == nullptr) return std::nullopt;
    return *tag;
  }
  return fields::read_json<std::string>(j, [](Fields& f) { return f.text("t"); });
}

std::optional<Box> box_of(const Json& j) {
  const json::Array* numbers = j.as_array();
  // Exactly four integers, each fitting a uint32, in the order x, y, width, height.
  if (numbers == nullptr || numbers->size() != 4) return std::nullopt;
  Box box{};
  for (std::size_t k = 0; k < box.size(); ++k) {
    const auto v = Fields::as_int<std::uint32_t>((*numbers)[k]);
    if (!v) return std::nullopt;
    box[k] = *v;
  }
  return box;
}

std::optional<PersonHeader> read_header(const Json& j) {
  return fields::read_json<PersonHeader>(j, kHeaderKeys, [](Fields& f) {
    PersonHeader header;
    header.quiet = f.given_or("quiet", Fields::as_flag, false);  // null is no flag
    header.id = f.text("id");
    header.ts = f.required("ts", Fields::as_u64);
    header.diem = f.optional("diem", Fields::as_int<std::uint8_t>);
    header.khung = f.optional("khung", box_of);
    header.w = f.required("w", Fields::as_int<std::uint32_t>);
    header.h = f.required("h", Fields::as_int<std::uint32_t>);
    header.n = f.required("n", Fields::as_int<std::uint8_t>);
    return header;
  });
}

std::optional<PersonPart> read_part(const Json& j) {
  return fields::read_json<PersonPart>(j, kPartKeys, [](Fields& f) {
    PersonPart part;
    part.id = f.text("id");
    part.i = f.required("i", Fields::as_int<std::uint8_t>);
    part.d = f.text("d");
    return part;
  });
}

// The box within the picture: kept only when it starts inside it and is not
// empty, then cut at the picture's right and bottom edges.
std::optional<Box> trimmed(const Box& box, std::uint32_t w, std::uint32_t h) {
  const auto [x, y, width, height] = box;
  // w - x cannot wrap here because x < w. For example, with w=640 and h=480, {600, 400, 100, 100}
  // becomes {600, 400, 40, 80}, while {700, 0, 5, 5} is dropped.
  if (x >= w || y >= h || width == 0 || height == 0) return std::nullopt;
  return Box{x, y, std::min(width, w - x), std::min(height, h - y)};
}

std::string header_json(const PersonHeader& header, std::string_view tag) {
  // An id that is not valid UTF-8 gives an empty string instead of JSON; the same holds in
  // part_json for the id or the data.
  if (!text::valid_utf8(header.id)) return {};
  Json out = Json::object({{"t", tag}});
  if (header.quiet) out.add("quiet", true);
  out.add("id", header.id);
  out.add("ts", header.ts);
  if (header.diem) out.add("diem", *header.diem);
  if (header.khung) out.add("khung", Json(json::Array(header.khung->begin(), header.khung->end())));
  out.add("w", header.w);
  out.add("h", header.h);
  out.add("n", header.n);
  return json::write(out);
}

std::string part_json(const PersonPart& part, std::string_view tag) {
  if (!text::valid_utf8(part.id) || !text::valid_utf8(part.d)) return {};
  return json::write(Json::object({{"t", tag}, {"id", part.id}, {"i", part.i}, {"d", part.d}}));
}

}  // namespace

// An empty image, or one over kMaxImageBytes, gives no parts. Otherwise the image is cut into
// slices of kMaxPartBytes, the last one possibly shorter, so an image of two and a half slices
// gives three parts.
std::vector<std::string> split_parts(std::string_view image) {
  std::vector<std::string> parts;
  if (image.empty() || image.size() > kMaxImageBytes) return parts;
  parts.reserve((image.size() + kMaxPartBytes - 1) / kMaxPartBytes);
  for (std::size_t at = 0; at < image.size(); at += kMaxPartBytes)
    parts.push_back(base64::encode(image.substr(at, kMaxPartBytes)));
  return parts;
}

bool is_valid_snap_id(std::string_view id) { return text::is_id(id); }

bool PersonHeader::is_valid() const {
  // n may be 0; the assembler treats such a header as the end of any pending picture with that id.
  return is_valid_snap_id(id) && n <= kMaxParts && (!diem || *diem <= kMaxScore) && w >= 1 && w <= kMaxSide &&
         h >= 1 && h <= kMaxSide;
}

std::string PersonHeader::to_json() const { return header_json(*this, kHeaderTag); }
std::string PersonHeader::to_preview_json() const { return header_json(*this, kPreviewHeaderTag); }

std::string PersonPart::to_json() const { return part_json(*this, kPartTag); }
std::string PersonPart::to_preview_json() const { return part_json(*this, kPreviewPartTag); }

std::optional<std::string> PersonPart::decode() const {
  // The encoded length is capped before decoding, which bounds the work. A part that decodes to
  // nothing is refused along with an oversized one.
  if (d.size() > kMaxPartText) return std::nullopt;
  std::optional<std::string> bytes = base64::decode(d);
  if (!bytes || bytes->empty() || bytes->size() > kMaxPartBytes) return std::nullopt;
  return bytes;
}

std::optional<PersonMsg> PersonMsg::parse(std::string_view bytes) {
  const std::optional<Json> j = json::parse(bytes);
  if (!j) return std::nullopt;
  const std::optional<std::string> tag = tag_of(*j);
  if (!tag) return std::nullopt;

  const bool preview = *tag == kPreviewHeaderTag || *tag == kPreviewPartTag;
  if (*tag == kHeaderTag || *tag == kPreviewHeaderTag) {
    std::optional<PersonHeader> header = read_header(*j);
    // Validity is checked before trimming. A box lying wholly outside the picture is then removed
    // rather than failing the message.
    if (!header || !header->is_valid()) return std::nullopt;
    if (header->khung) header->khung = trimmed(*header->khung, header->w, header->h);
    if (preview) return PersonMsg{PreviewHeader{std::move(*header)}};
    return PersonMsg{Header{std::move(*header)}};
  }
  if (*tag == kPartTag || *tag == kPreviewPartTag) {
    std::optional<PersonPart> part = read_part(*j);
    // Only the id and index are checked here; the data is decoded later, in SnapAssembler::part.
    if (!part || !is_valid_snap_id(part->id) || part->i > kMaxPartIndex) return std::nullopt;
    if (preview) return PersonMsg{PreviewPart{std::move(*part)}};
    return PersonMsg{Part{std::move(*part)}};
  }
  return std::nullopt;
}

// ---- Assembler ----

void SnapAssembler::expire(std::uint64_t now) {
  std::erase_if(pending_, [now](const auto& item) {
    const std::uint64_t first_seen = item.second.first_seen;
    // A time at or before first_seen never expires an entry, so a clock that steps back keeps
    // everything.
    return now > first_seen && now - first_seen >= kKeepSecs;
  });
}

void SnapAssembler::drop(std::int64_t device, const std::string& id) { pending_.erase(Key(device, id)); }

SnapAssembler::Pending& SnapAssembler::entry(std::int64_t device, const std::string& id, std::uint64_t now) {
  const Key key(device, id);
  // An existing entry is returned as it stands; its first_seen is not refreshed.
  if (const auto found = pending_.find(key); found != pending_.end()) return found->second;

  // The device's pictures sit together, ordered by id.
  const auto first = pending_.lower_bound(Key(device, std::string()));
  auto last = first;
  std::size_t count = 0;
  auto oldest = first;
  for (; last != pending_.end() && last->first.first == device; ++last, ++count) {
    // The smallest (first seen, id) pair; ids already ascend, so only an
    // earlier time replaces the one found.
    if (last->second.first_seen < oldest->second.first_seen) oldest = last;
  }
  // At the per-device cap, the oldest entry by first_seen is removed before the new one is added.
  // On a tie, the smallest id goes.
  if (count >= kMaxPendingPerDevice) pending_.erase(oldest);

  Pending fresh;
  fresh.first_seen = now;
  return pending_.emplace(key, std::move(fresh)).first->second;
}

std::optional<Snap> SnapAssembler::finish(std::map<Key, Pending>::iterator at) {
  Pending& p = at->second;
  // With n distinct indexes and the largest equal to n - 1, the indexes must be exactly 0..n-1.
  // Otherwise the entry is kept and waits for more.
  if (!p.header || p.header->n == 0 || p.parts.size() != p.header->n) return std::nullopt;
  if (p.parts.rbegin()->first != p.header->n - 1) return std::nullopt;
  Snap snap;
  snap.image.reserve(static_cast<std::size_t>(p.total));  // at most kMaxImageBytes
  // The map keeps the parts ordered by index, so they join in order.
  for (const auto& [index, bytes] : p.parts) snap.image += bytes;
  snap.header = std::move(*p.header);
  pending_.erase(at);
  return snap;
}

std::optional<Snap> SnapAssembler::header(std::int64_t device, PersonHeader header, std::uint64_t now) {
  expire(now);
  // A header announcing no parts discards any pending picture with this id.
  if (header.n == 0) {
    drop(device, header.id);
    return std::nullopt;
  }
  Pending& p = entry(device, header.id, now);
  // A part already stored beyond the new count contradicts the header, so the whole entry is
  // dropped.
  if (!p.parts.empty() && p.parts.rbegin()->first >= header.n) {
    drop(device, header.id);
    return std::nullopt;
  }
  // The key is built before the header is moved, since header.id cannot be used after the move. A
  // repeated header replaces the stored one.
  const Key key(device, header.id);
  p.header = std::move(header);
  return finish(pending_.find(key));
}

std::optional<Snap> SnapAssembler::part(std::int64_t device, const PersonPart& part, std::uint64_t now) {
  expire(now);
  std::optional<std::string> bytes = part.decode();
  if (!bytes) {
    // Undecodable data discards the whole pending picture, along with the parts already received.
    drop(device, part.id);
    return std::nullopt;
  }
  Pending& p = entry(device, part.id, now);
  if (p.header && part.i >= p.header->n) {
    drop(device, part.id);
    return std::nullopt;
  }
  // A part sent again stands in for its earlier copy, so only the change in
  // size counts against the limit.
  const auto earlier = p.parts.find(part.i);
  const std::uint64_t replaced = earlier == p.parts.end() ? 0 : earlier->second.size();
  // For example, with 30000 bytes held, and 8000 of them in an earlier copy of this part, a new
  // 9000-byte copy gives a total of 31000.
  const std::uint64_t total = p.total - replaced + bytes->size();
  if (total > kMaxImageBytes) {
    drop(device, part.id);
    return std::nullopt;
  }
  p.parts.insert_or_assign(part.i, std::move(*bytes));
  p.total = total;
  return finish(pending_.find(Key(device, part.id)));
}

}  // namespace halmo_proto::person_snap
