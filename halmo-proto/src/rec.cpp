/*
 * Reads and writes the recording-list protocol: ranges of recorded time, the cause of each range
 * and optional detector data, plus the list request and the refusals a camera may answer with.
 * to_json trims a RecList's oldest ranges until the event fits kMaxEventBytes. from_map reads the
 * list back leniently, skipping malformed ranges, while ranges_from_json and what_from_json stop
 * at the first fault. Ranges, causes and detections are parallel arrays by position, and trailing
 * absent detections are dropped on both sides.
 */
#include "halmo_proto/rec.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "halmo_proto/feature.hpp"
#include "halmo_proto/fields.hpp"
#include "halmo_proto/words.hpp"

namespace halmo_proto::rec {
namespace {

using json::Json;

constexpr words::Table<RecWhat, 5> kWhatWords{{{RecWhat::Person, "person"},
                                               {RecWhat::Pet, "pet"},
                                               {RecWhat::Motion, "motion"},
                                               {RecWhat::Manual, "manual"},
                                               {RecWhat::Unknown, ""}}};
constexpr words::Table<RecRefusal, 3> kRefusalWords{
    {{RecRefusal::ThamSo, "tham_so"}, {RecRefusal::DangBan, "dang_ban"}, {RecRefusal::KhongHoTro, "khong_ho_tro"}}};
static_assert(words::in_order(kWhatWords) && words::in_order(kRefusalWords));
// An older camera spells the refusal out.
constexpr std::string_view kKhongHoTroSpelled = "không hỗ trợ";

constexpr std::string_view kEvent = "event";
constexpr std::string_view kCont = "cont";

// Trailing nulls carry no data, so dropping them keeps the ai array short. A null between entries
// is kept so that later positions still line up.
void drop_trailing_absent(std::vector<std::optional<RecAi>>& list) {
  while (!list.empty() && !list.back()) list.pop_back();
}

// The page's reading of one element: the first fault gives its text.
Result<RecRange, std::string> strict_range(const Json& j) {
  const json::Array* items = j.as_array();
  // Gives kRangeShape when the value is not an array or leading_ints finds no two leading
  // integers.
  const auto bounds = items != nullptr ? fields::leading_ints<std::uint64_t, 2>(*items) : std::nullopt;
  if (!bounds) return Err{std::string(kRangeShape)};
  const auto [start, end] = *bounds;
  bool event = false;
  if (items->size() >= 3) {
    const std::string* kind = (*items)[2].as_string();
    if (kind == nullptr) return Err{std::string(kRangeKindNotText)};
    // Only the exact text "event" marks an event range; "cont" or any other text reads as
    // continuous.
    event = *kind == kEvent;
  }
  // Checked after the kind, so [1, 2, 3, "x"] reports kRangeKindNotText rather than kBadRange. An
  // empty or inverted range such as [5, 5] is refused.
  if (items->size() > 3 || start >= end) return Err{std::string(kBadRange)};
  return RecRange{start, end, event};
}

// The server's reading of one element of "ranges" takes the same ranges,
// but a malformed one is only left out.
std::optional<RecRange> lenient_range(const Json& j) { return ok_or_none(strict_range(j)); }

bool id_usable(std::string_view id) { return !id.empty() && id.size() <= kMaxIdBytes; }

}  // namespace

std::string_view word(RecWhat what) { return words::word_of(kWhatWords, what); }

RecWhat parse_what(std::string_view w) {
  // The empty text is Unknown's own word, and any text outside the table reads as it too.
  return words::parse_word(kWhatWords, w).value_or(RecWhat::Unknown);
}

std::string_view word(RecRefusal refusal) { return words::word_of(kRefusalWords, refusal); }

std::optional<RecRefusal> parse_refusal(std::string_view w) {
  if (w == kKhongHoTroSpelled) return RecRefusal::KhongHoTro;
  return words::parse_word(kRefusalWords, w);
}

Json RecRange::to_json() const { return Json::array({start, end, event ? kEvent : kCont}); }

std::optional<std::uint8_t> parse_diem(const Json& j) {
  const std::optional<std::uint64_t> n = j.as_u64();
  if (!n || *n > kMaxDiem) return std::nullopt;
  return static_cast<std::uint8_t>(*n);
}

std::optional<Khung> parse_khung(const Json& j) {
  const std::optional<Khung> box = fields::int_tuple<std::uint32_t, 4>(j);
  if (!box || std::any_of(box->begin(), box->end(), [](std::uint32_t n) { return n > kMaxKhung; })) return std::nullopt;
  // Each coordinate must be at most kMaxKhung, the first must be below the third and the second
  // below the fourth. A box of zero width or height, such as [10, 10, 10, 20], is refused.
  if ((*box)[0] >= (*box)[2] || (*box)[1] >= (*box)[3]) return std::nullopt;
  return box;
}

// ---- RecAi ----

Json RecAi::to_json() const {
  // A map like the event around it: keys added in byte order.
  Json out = Json::object();
  // Unknown is left out and anh is written only when true, so from_json reads the omitted keys
  // back as unset or false.
  if (ai != RecWhat::Unknown) out.add("ai", word(ai));
  if (anh) out.add("anh", true);
  if (diem) out.add("diem", *diem);
  if (khung) out.add("khung", Json::array({(*khung)[0], (*khung)[1], (*khung)[2], (*khung)[3]}));
  if (luc) out.add("luc", *luc);
  return out;
}

std::optional<RecAi> RecAi::from_json(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  RecAi out;
  // Only what a detector can name counts here, not how a recording began.
  if (std::optional<std::string> ai = feature::string_field(j, "ai")) {
    // Any other word, including motion or manual, leaves ai as it was.
    if (*ai == word(RecWhat::Person)) out.ai = RecWhat::Person;
    if (*ai == word(RecWhat::Pet)) out.ai = RecWhat::Pet;
  }
  // A diem or khung that fails its parser is dropped rather than failing the whole entry.
  if (const Json* diem = j.find("diem")) out.diem = parse_diem(*diem);
  if (const Json* khung = j.find("khung")) out.khung = parse_khung(*khung);
  out.anh = feature::flag_field(j, "anh").value_or(false);
  out.luc = feature::uint_field(j, "luc", 1, UINT64_MAX);
  // luc is not among these checks, so it cannot keep an entry by itself.
  if (out.ai == RecWhat::Unknown && !out.diem && !out.khung && !out.anh) return std::nullopt;
  return out;
}

Json ai_list_json(const std::vector<std::optional<RecAi>>& list) {
  json::Array out;
  out.reserve(list.size());
  for (const std::optional<RecAi>& entry : list) out.push_back(entry ? entry->to_json() : Json());
  return Json(std::move(out));
}

std::vector<std::optional<RecAi>> parse_ai_list(const Json* value) {
  std::vector<std::optional<RecAi>> out;
  const json::Array* items = value != nullptr ? value->as_array() : nullptr;
  if (items == nullptr) return out;
  out.reserve(items->size());
  for (const Json& item : *items) out.push_back(RecAi::from_json(item));
  drop_trailing_absent(out);
  return out;
}

// ---- RecList ----

std::string RecList::json_from(std::size_t first) const {
  // first is clamped so that a value beyond the list writes no ranges instead of underflowing the
  // sizes below.
  const std::size_t k = std::min(first, ranges.size());

  json::Array written;
  written.reserve(ranges.size() - k);
  for (std::size_t i = k; i < ranges.size(); ++i) written.push_back(ranges[i].to_json());

  bool any_cause = false;
  json::Array causes;
  causes.reserve(ranges.size() - k);
  for (std::size_t i = k; i < ranges.size(); ++i) {
    // what and ai may be shorter than ranges; missing positions count as Unknown and absent.
    const RecWhat cause = i < what.size() ? what[i] : RecWhat::Unknown;
    any_cause = any_cause || cause != RecWhat::Unknown;
    causes.emplace_back(word(cause));
  }

  std::vector<std::optional<RecAi>> detections;
  for (std::size_t i = k; i < ranges.size(); ++i) detections.push_back(i < ai.size() ? ai[i] : std::nullopt);
  drop_trailing_absent(detections);

  feature::StateWriter out(kTag);
  out.add("id", id);
  out.add("ranges", Json(std::move(written)));
  out.add_opt("oldest", oldest);
  out.add("used_mb", used_mb);
  out.add("card", card);
  // Marked truncated when this call dropped any range or the list was already incomplete.
  out.add("truncated", k > 0 || truncated);
  // The what array is omitted when every cause is Unknown, matching from_map, which clears it in
  // that case.
  if (any_cause) out.add("what", Json(std::move(causes)));
  if (!detections.empty()) out.add("ai", ai_list_json(detections));
  return out.str();
}

std::string RecList::to_json() const {
  const std::size_t n = ranges.size();
  // Start by keeping at most the newest kMaxRanges ranges, dropping from the front.
  std::size_t k = n >= kMaxRanges ? n - kMaxRanges : 0;
  std::string text = json_from(k);
  // Estimate how many of the oldest ranges must go from the mean size of
  // one, and repeat: ranges differ in size, so one estimate may fall short.
  while (k < n && text.size() > kMaxEventBytes) {
    // Example: 10 ranges kept, 5000 bytes and a limit of 4000 give per = 500 and drop = ceil(1000
    // / 500) = 2, so k grows by 2 and the text is rebuilt. drop is capped so that k never exceeds
    // n.
    const std::size_t per = std::max<std::size_t>(text.size() / (n - k), 1);
    const std::size_t drop = (text.size() - kMaxEventBytes + per - 1) / per;
    k += std::min(drop, n - k);
    text = json_from(k);
  }
  return text;
}

Result<RecList, std::string> RecList::from_map(const Json& obj) {
  RecList list;
  std::optional<std::string> id = feature::string_field(obj, "id");
  // The id is the one field whose absence fails the whole list.
  if (!id || !id_usable(*id)) return Err{std::string(kMissingId)};
  list.id = std::move(*id);

  // A static empty array lets array_of return a reference for missing or non-array keys.
  static const json::Array kNone;
  auto array_of = [&obj](std::string_view key) -> const json::Array& {
    const Json* j = obj.find(key);
    const json::Array* items = j != nullptr ? j->as_array() : nullptr;
    return items != nullptr ? *items : kNone;
  };
  const json::Array& ranges = array_of("ranges");
  const json::Array& what = array_of("what");
  const json::Array& ai = array_of("ai");

  // Only the first kMaxRanges received entries are looked at; any beyond are ignored and reported
  // through truncated.
  const std::size_t examined = std::min(ranges.size(), kMaxRanges);
  list.ranges.reserve(examined);
  list.what.reserve(examined);
  list.ai.reserve(examined);
  bool any_cause = false;
  for (std::size_t p = 0; p < examined; ++p) {
    std::optional<RecRange> range = lenient_range(ranges[p]);
    // A malformed range is skipped along with its cause and detection, since those are read only
    // at the same position p.
    if (!range) continue;
    list.ranges.push_back(*range);
    // Cause and detection data stay with their range's position as received.
    const std::string* cause = p < what.size() ? what[p].as_string() : nullptr;
    list.what.push_back(cause != nullptr ? parse_what(*cause) : RecWhat::Unknown);
    any_cause = any_cause || list.what.back() != RecWhat::Unknown;
    list.ai.push_back(p < ai.size() ? RecAi::from_json(ai[p]) : std::nullopt);
  }
  // A cause list that is all Unknown is dropped, so an absent what and one holding only empty
  // words read the same.
  if (!any_cause) list.what.clear();
  drop_trailing_absent(list.ai);

  list.oldest = feature::uint_field(obj, "oldest", 0, UINT64_MAX);
  list.used_mb = feature::uint_field(obj, "used_mb", 0, UINT64_MAX).value_or(0);
  list.card = feature::flag_field(obj, "card").value_or(false);
  list.truncated = feature::flag_field(obj, "truncated").value_or(false) || ranges.size() > kMaxRanges;
  return list;
}

// ---- RecListReq ----

device_msg::Cmd RecListReq::to_cmd(std::string id) const {
  auto as_int = [](std::uint64_t t) {
    // Times above INT64_MAX are clamped so the cast to a signed integer cannot produce a negative
    // value, which from_cmd would refuse.
    return device_msg::Value::Int(static_cast<std::int64_t>(std::min<std::uint64_t>(t, INT64_MAX)));
  };
  device_msg::Cmd cmd = feature::make_cmd(std::move(id), std::string(kCmdName));
  cmd.params.emplace("from", as_int(from));
  cmd.params.emplace("to", as_int(to));
  return cmd;
}

Result<RecListReq, RecRefusal> RecListReq::from_cmd(const device_msg::Cmd& cmd) {
  const std::optional<std::int64_t> from = feature::int_param(cmd, "from");
  const std::optional<std::int64_t> to = feature::int_param(cmd, "to");
  // Every refusal here is ThamSo: missing or negative times, an unusable id, an empty or reversed
  // window, or one longer than kMaxWindowSecs.
  if (!from || !to || *from < 0 || *to < 0) return Err{RecRefusal::ThamSo};
  if (!id_usable(cmd.id)) return Err{RecRefusal::ThamSo};
  const RecListReq req{static_cast<std::uint64_t>(*from), static_cast<std::uint64_t>(*to)};
  if (req.from >= req.to || req.to - req.from > kMaxWindowSecs) return Err{RecRefusal::ThamSo};
  return req;
}

// ---- The page's reading ----

Result<std::vector<RecRange>, std::string> ranges_from_json(const Json& j) {
  const json::Array* items = j.as_array();
  if (items == nullptr) return Err{std::string("invalid type: expected an array of ranges")};
  std::vector<RecRange> out;
  out.reserve(items->size());
  for (const Json& item : *items) {
    Result<RecRange, std::string> range = strict_range(item);
    // The first bad element's message is returned and the rest are not examined.
    if (!range) return Err{range.error()};
    out.push_back(*range);
  }
  return out;
}

std::optional<std::vector<RecWhat>> what_from_json(const Json& j) {
  const json::Array* items = j.as_array();
  if (items == nullptr) return std::nullopt;
  std::vector<RecWhat> out;
  out.reserve(items->size());
  for (const Json& item : *items) {
    const std::string* w = item.as_string();
    if (w == nullptr) return std::nullopt;
    // Unknown words become RecWhat::Unknown, but a non-text element fails the whole array.
    out.push_back(parse_what(*w));
  }
  return out;
}

Json what_json(const std::vector<RecWhat>& what) {
  json::Array out;
  out.reserve(what.size());
  for (RecWhat w : what) out.emplace_back(word(w));
  return Json(std::move(out));
}

}  // namespace halmo_proto::rec
