#include "halmo_client/dlclip.hpp"

#include <cstdio>
#include <limits>

#include "halmo_client/civil.hpp"
#include "halmo_proto/base64.hpp"
#include "halmo_proto/crypto.hpp"
#include "halmo_proto/fields.hpp"
#include "halmo_proto/text.hpp"
#include "halmo_proto/words.hpp"

namespace halmo_client::dlclip {

namespace json = halmo_proto::json;
namespace fields = halmo_proto::fields;
namespace text = halmo_proto::text;
namespace words = halmo_proto::words;
namespace crypto = halmo_proto::crypto;
using fields::Fields;
using halmo_proto::Err;

namespace {

// ---- Names ----

constexpr std::size_t kNameChars = 60;
constexpr std::size_t kClipChars = 90;
constexpr std::size_t kSheetFileChars = 100;
constexpr std::string_view kClipExt = ".mp4";
constexpr std::string_view kSheetExt = ".xlsx";
constexpr std::string_view kPhotoExt = ".jpg";

// Characters that file systems refuse in a name, or that reach another folder.
bool refused(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  switch (c) {
    case U'"':
    case U'*':
    case U'/':
    case U':':
    case U'<':
    case U'>':
    case U'?':
    case U'\\':
    case U'|': return true;
    default: return false;
  }
}

// The name's characters cleaned, its runs of white space made one space, its
// first `max_chars` characters kept, and white space and "." trimmed from
// both ends.
std::string cleaned(std::string_view name, std::size_t max_chars) {
  const std::string source = text::lossy_utf8(name);
  std::string out;
  out.reserve(source.size());
  std::size_t count = 0;
  bool gap = false;  // white space seen since the last character kept
  std::size_t pos = 0;
  while (pos < source.size() && count < max_chars) {
    char32_t c = text::next_char(source, pos).value_or(U'\uFFFD');
    if (refused(c)) c = U' ';
    if (text::is_white_space(c)) {
      gap = !out.empty();
      continue;
    }
    if (gap) {
      out.push_back(' ');
      gap = false;
      if (++count == max_chars) break;
    }
    text::append_utf8(out, c);
    ++count;
  }
  // Collapsing left no white space but single spaces between pieces.
  const auto trimmed = [](char b) { return b == ' ' || b == '.'; };
  std::size_t first = 0;
  std::size_t last = out.size();
  while (first < last && trimmed(out[first])) ++first;
  while (last > first && trimmed(out[last - 1])) --last;
  return out.substr(first, last - first);
}

std::string_view without_suffix(std::string_view name, std::string_view suffix) {
  if (name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix)
    name.remove_suffix(suffix.size());
  return name;
}

std::optional<std::string> safe_name(std::string_view name, std::string_view ext, std::size_t max_chars) {
  std::string stem = cleaned(without_suffix(name, ext), max_chars);
  if (stem.empty()) return std::nullopt;
  stem.append(ext);
  return stem;
}

std::string padded(std::int64_t value, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*lld", width, static_cast<long long>(value));
  return buf;
}

// ---- Records ----

constexpr words::Table<Place::Code, 7> kPlaceWords{{{Place::Gallery, "gallery"},
                                                    {Place::Videos, "videos"},
                                                    {Place::Browser, "browser"},
                                                    {Place::Photos, "photos"},
                                                    {Place::Pictures, "pictures"},
                                                    {Place::Download, "download"},
                                                    {Place::Downloads, "downloads"}}};
constexpr words::Table<SaveError::Code, 9> kSaveErrorWords{{{SaveError::NoJob, "no_job"},
                                                            {SaveError::BadChunk, "bad_chunk"},
                                                            {SaveError::Short, "short"},
                                                            {SaveError::BadSha, "bad_sha"},
                                                            {SaveError::BadArg, "bad_arg"},
                                                            {SaveError::Io, "io"},
                                                            {SaveError::OldAndroid, "old_android"},
                                                            {SaveError::Store, "store"},
                                                            {SaveError::Other, "other"}}};
static_assert(words::in_order(kPlaceWords) && words::in_order(kSaveErrorWords));

constexpr fields::Words kBeginArgsWords = fields::described("struct BeginArgs");
constexpr fields::Words kChunkB64Words = fields::described("struct ChunkB64");
constexpr fields::Words kFinishArgsWords = fields::described("struct FinishArgs");
constexpr fields::Words kPhotoArgsWords = fields::described("struct PhotoArgs");

constexpr auto kU32 = Fields::as_unsigned<std::uint32_t>;
constexpr auto kU64 = Fields::as_unsigned<std::uint64_t>;

template <typename Record>
std::optional<Record> parse_text(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return std::nullopt;
  return halmo_proto::ok_or_none(Record::from_json(*value));
}

// A word of a closed list, crossing as a JSON string or as the single key of
// an object whose value is null.
template <typename Record, std::size_t N>
Read<Record> unit_variant(const Json& value, const words::Table<typename Record::Code, N>& table,
                          std::string_view expected) {
  const auto word_of = [&](std::string_view word) -> Read<Record> {
    if (auto code = words::parse_word(table, word)) return Record(*code);
    return Err(fields::unknown_variant(word, table));
  };
  if (const std::string* word = value.as_string()) return word_of(*word);
  if (const json::Object* members = value.as_object()) {
    if (members->size() != 1) return Err(fields::invalid_value_of(value, "map with a single key"));
    const auto& [word, unit] = members->front();
    auto record = word_of(word);
    if (record && !unit.is_null()) return Err(fields::invalid_type_of(unit, "unit variant"));
    return record;
  }
  return Err(fields::invalid_type_of(value, expected));
}

}  // namespace

// ---- Names ----

std::string clean_name(std::string_view name) { return cleaned(name, kNameChars); }

std::optional<std::string> safe_file_name(std::string_view name) { return safe_name(name, kClipExt, kClipChars); }

std::optional<std::string> safe_xlsx_name(std::string_view name) {
  return safe_name(name, kSheetExt, kSheetFileChars);
}

std::optional<std::string> safe_photo_name(std::string_view name) {
  const std::optional<std::string> clip = safe_file_name(without_suffix(name, kPhotoExt));
  if (!clip) return std::nullopt;
  std::string photo(without_suffix(*clip, kClipExt));
  photo.append(kPhotoExt);
  return photo;
}

std::string file_name(std::string_view camera, std::uint64_t start_s, std::int32_t tz_min) {
  constexpr auto kLatest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  const auto start = static_cast<std::int64_t>(start_s < kLatest ? start_s : kLatest);
  const std::int64_t local = civil::add_sat(start, civil::clamp_offset(tz_min) * 60);
  const civil::Date date = civil::date_of(civil::floor_div(local, civil::kSecondsPerDay));
  const std::int64_t second = civil::floor_mod(local, civil::kSecondsPerDay);
  const std::string stamp = padded(date.year, 4) + "-" + padded(date.month, 2) + "-" + padded(date.day, 2) + " " +
                            padded(second / 3600, 2) + "-" + padded(second / 60 % 60, 2);
  const std::string name = clean_name(camera);
  if (name.empty()) return "Halmo " + stamp + ".mp4";
  return "Halmo " + name + " " + stamp + ".mp4";
}

std::optional<std::string> unique_name(std::string_view wanted, const std::function<bool(std::string_view)>& taken) {
  if (!taken(wanted)) return std::string(wanted);
  const std::size_t dot = wanted.rfind('.');
  const std::string_view stem = dot == std::string_view::npos ? wanted : wanted.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view() : wanted.substr(dot + 1);
  for (int n = 2; n <= 999; ++n) {
    std::string candidate(stem);
    candidate.append(" (").append(std::to_string(n)).append(")");
    if (!ext.empty()) candidate.append(".").append(ext);
    if (!taken(candidate)) return candidate;
  }
  return std::nullopt;
}

// ---- Digests and encodings ----

std::string hex(std::string_view bytes) { return text::hex(bytes); }

std::string sha256_hex(std::string_view bytes) { return text::hex(crypto::view(crypto::sha256(bytes))); }

std::string b64(std::string_view bytes) { return halmo_proto::base64::encode(bytes); }

// ---- Place ----

std::string_view Place::word() const { return words::word_of(kPlaceWords, code); }

Read<Place> Place::from_json(const Json& value) { return unit_variant<Place>(value, kPlaceWords, "enum Place"); }

std::optional<Place> Place::parse(std::string_view text) { return parse_text<Place>(text); }

Json Place::to_json_value() const { return Json(word()); }

std::string Place::to_json() const { return json::quote(word()); }

// ---- SaveError ----

std::string_view SaveError::word() const { return words::word_of(kSaveErrorWords, code); }

Read<SaveError> SaveError::from_json(const Json& value) {
  return unit_variant<SaveError>(value, kSaveErrorWords, "enum SaveError");
}

std::optional<SaveError> SaveError::parse(std::string_view text) { return parse_text<SaveError>(text); }

SaveError SaveError::from_rejection(std::string_view text) { return parse(text).value_or(SaveError(Other)); }

Json SaveError::to_json_value() const { return Json(word()); }

std::string SaveError::to_json() const { return json::quote(word()); }

std::optional<SaveError> finish_check(std::uint64_t received, std::uint64_t announced, std::string_view ours,
                                      std::string_view theirs) {
  if (received != announced) return SaveError(SaveError::Short);
  if (!text::ascii_iequals(ours, text::trim(theirs))) return SaveError(SaveError::BadSha);
  return std::nullopt;
}

// ---- BeginArgs ----

Read<BeginArgs> BeginArgs::from_json(const Json& value) {
  return fields::read_record<BeginArgs>(Fields(value, kBeginArgsWords), [](Fields& f) {
    BeginArgs args;
    args.name = f.text("name");
    args.len = f.required("len", kU64);
    return args;
  });
}

std::optional<BeginArgs> BeginArgs::parse(std::string_view text) { return parse_text<BeginArgs>(text); }

Json BeginArgs::to_json_value() const { return Json::object({{"name", name}, {"len", len}}); }

std::string BeginArgs::to_json() const { return json::write(to_json_value()); }

// ---- ChunkB64 ----

Read<ChunkB64> ChunkB64::from_json(const Json& value) {
  return fields::read_record<ChunkB64>(Fields(value, kChunkB64Words), [](Fields& f) {
    ChunkB64 chunk;
    chunk.id = f.required("id", kU32);
    chunk.off = f.required("off", kU64);
    chunk.b64 = f.text("b64");
    return chunk;
  });
}

std::optional<ChunkB64> ChunkB64::parse(std::string_view text) { return parse_text<ChunkB64>(text); }

Json ChunkB64::to_json_value() const { return Json::object({{"id", id}, {"off", off}, {"b64", b64}}); }

std::string ChunkB64::to_json() const { return json::write(to_json_value()); }

// ---- FinishArgs ----

Read<FinishArgs> FinishArgs::from_json(const Json& value) {
  return fields::read_record<FinishArgs>(Fields(value, kFinishArgsWords), [](Fields& f) {
    FinishArgs args;
    args.id = f.required("id", kU32);
    args.sha256 = f.text("sha256");
    return args;
  });
}

std::optional<FinishArgs> FinishArgs::parse(std::string_view text) { return parse_text<FinishArgs>(text); }

Json FinishArgs::to_json_value() const { return Json::object({{"id", id}, {"sha256", sha256}}); }

std::string FinishArgs::to_json() const { return json::write(to_json_value()); }

// ---- PhotoArgs ----

Read<PhotoArgs> PhotoArgs::from_json(const Json& value) {
  return fields::read_record<PhotoArgs>(Fields(value, kPhotoArgsWords), [](Fields& f) {
    PhotoArgs args;
    args.name = f.text("name");
    args.b64 = f.text("b64");
    return args;
  });
}

std::optional<PhotoArgs> PhotoArgs::parse(std::string_view text) { return parse_text<PhotoArgs>(text); }

Json PhotoArgs::to_json_value() const { return Json::object({{"name", name}, {"b64", b64}}); }

std::string PhotoArgs::to_json() const { return json::write(to_json_value()); }

}  // namespace halmo_client::dlclip
