/*
 * Supports saving camera recordings on the phone or computer. It cleans and numbers file names,
 * reads and writes the JSON records exchanged with the saving side, and runs a download Job as a
 * state machine fed by camera text and binary messages. A Job moves Preparing → Receiving → Saving
 * → Saved, or ends in Failed or Cancelled; each call returns a Step telling the caller what to
 * send to the camera or what to do with the file. Batch cuts received bytes into chunks, keeping
 * one chunk in flight at a time. The sheet helpers choose clip lengths and format sizes and
 * progress.
 */
#include "halmo_client/dlclip.hpp"

#include <algorithm>
#include <limits>

#include "halmo_client/civil.hpp"
#include "halmo_client/fmt.hpp"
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
// These limits count decoded characters of the stem only. The extension is appended after cutting,
// so it is never truncated.
constexpr std::size_t kClipChars = 90;
constexpr std::size_t kSheetFileChars = 100;
constexpr std::string_view kClipExt = ".mp4";
constexpr std::string_view kSheetExt = ".xlsx";
constexpr std::string_view kPhotoExt = ".jpg";

// Characters that file systems refuse in a name, or that reach another folder.
bool refused(char32_t c) {
  // Control characters from both the C0 and C1 ranges are refused.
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
    // Refused characters become spaces and merge with nearby white space, so "a/b" and "a / b"
    // both become "a b".
    if (refused(c)) c = U' ';
    if (text::is_white_space(c)) {
      // White space before the first kept character never sets gap, so leading spaces vanish. The
      // pending space is written only when a later character follows, so trailing spaces vanish
      // too.
      gap = !out.empty();
      continue;
    }
    if (gap) {
      out.push_back(' ');
      gap = false;
      // The inserted space counts toward max_chars. If it takes the last slot, the loop stops and
      // the trim below removes it.
      if (++count == max_chars) break;
    }
    text::append_utf8(out, c);
    ++count;
  }
  // Collapsing left no white space but single spaces between pieces.
  const auto trimmed = [](char b) { return b == ' ' || b == '.'; };
  // Dots are trimmed along with spaces, so " .clip. " yields "clip".
  std::size_t first = 0;
  std::size_t last = out.size();
  while (first < last && trimmed(out[first])) ++first;
  while (last > first && trimmed(out[last - 1])) --last;
  return out.substr(first, last - first);
}

// Removes the suffix only on an exact, case-sensitive match; a name equal to the suffix becomes
// empty.
std::string_view without_suffix(std::string_view name, std::string_view suffix) {
  if (name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix)
    name.remove_suffix(suffix.size());
  return name;
}

// The extension is stripped before cleaning and appended afterwards, so "x.mp4" and "x" give the
// same result and the length limit applies to the stem alone. Returns nullopt when nothing is
// left, e.g. for " ... .mp4". The match is case-sensitive, so "x.MP4" becomes "x.MP4.mp4".
std::optional<std::string> safe_name(std::string_view name, std::string_view ext, std::size_t max_chars) {
  std::string stem = cleaned(without_suffix(name, ext), max_chars);
  if (stem.empty()) return std::nullopt;
  stem.append(ext);
  return stem;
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
// A row or enum value reordered in a way words::in_order rejects makes the build fail.
static_assert(words::in_order(kPlaceWords) && words::in_order(kSaveErrorWords));

// Field descriptions handed to each record's Fields reader, one per record type.
constexpr fields::Words kBeginArgsWords = fields::described("struct BeginArgs");
constexpr fields::Words kChunkB64Words = fields::described("struct ChunkB64");
constexpr fields::Words kFinishArgsWords = fields::described("struct FinishArgs");
constexpr fields::Words kPhotoArgsWords = fields::described("struct PhotoArgs");

// Readers that take a JSON value as the named unsigned type. kU32 is used for job ids, kU64 for
// lengths and offsets.
constexpr auto kU32 = Fields::as_unsigned<std::uint32_t>;
constexpr auto kU64 = Fields::as_unsigned<std::uint64_t>;

// A record named by a word of its closed list, in either form a peer uses.
template <typename Record, std::size_t N>
Read<Record> unit_variant(const Json& value, const words::Table<typename Record::Code, N>& table,
                          std::string_view expected) {
  // A known word becomes the record; an unknown word becomes the error that
  // fields::unknown_variant builds from the table.
  const auto word_of = [&](std::string_view word) -> Read<Record> {
    if (auto code = words::parse_word(table, word)) return Record(*code);
    return Err(fields::unknown_variant(word, table));
  };
  // `expected` is the type name passed to fields::unit_variant, e.g. "enum Place".
  return fields::unit_variant(value, word_of, expected);
}

}  // namespace

// ---- Names ----

std::string clean_name(std::string_view name) { return cleaned(name, kNameChars); }

std::optional<std::string> safe_file_name(std::string_view name) { return safe_name(name, kClipExt, kClipChars); }

std::optional<std::string> safe_xlsx_name(std::string_view name) {
  return safe_name(name, kSheetExt, kSheetFileChars);
}

// Runs the name through the clip rules. ".jpg" is removed, the stem is cleaned under the clip
// limit and gets ".mp4", and ".mp4" is then swapped for ".jpg". Both "cam.jpg" and "cam.mp4"
// therefore give "cam.jpg".
std::optional<std::string> safe_photo_name(std::string_view name) {
  const std::optional<std::string> clip = safe_file_name(without_suffix(name, kPhotoExt));
  if (!clip) return std::nullopt;
  std::string photo(without_suffix(*clip, kClipExt));
  photo.append(kPhotoExt);
  return photo;
}

// A start beyond the int64 range is clamped so the cast cannot wrap. The offset is clamped by
// civil::clamp_offset and added with saturation, and floor division splits the local day from the
// second of day, so times before the epoch still give a valid date. Hours and minutes are joined
// with '-' because ':' is among the refused characters. Example: start 3661 with tz_min 0 gives
// "1970-01-01 01-01". An empty cleaned camera name leaves out the name part.
std::string file_name(std::string_view camera, std::uint64_t start_s, std::int32_t tz_min) {
  constexpr auto kLatest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  const auto start = static_cast<std::int64_t>(start_s < kLatest ? start_s : kLatest);
  const std::int64_t local = civil::add_sat(start, civil::clamp_offset(tz_min) * 60);
  const civil::Date date = civil::date_of(civil::floor_div(local, civil::kSecondsPerDay));
  const std::int64_t second = civil::floor_mod(local, civil::kSecondsPerDay);
  const std::string stamp = text::padded(date.year, 4) + "-" + text::padded(date.month, 2) + "-" +
                            text::padded(date.day, 2) + " " + text::padded(second / 3600, 2) + "-" +
                            text::padded(second / 60 % 60, 2);
  const std::string name = clean_name(camera);
  if (name.empty()) return "Halmo " + stamp + ".mp4";
  return "Halmo " + name + " " + stamp + ".mp4";
}

// Returns the wanted name if it is free. Otherwise it inserts " (n)" before the text after the
// last dot, trying n from 2 to 999, so a taken "a.mp4" becomes "a (2).mp4". Returns nullopt once
// all 998 candidates are taken. A name without a dot gets the suffix at the end, and a trailing
// dot is dropped because an empty extension is not re-added.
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

// The digest produced here is what finish_check compares, ignoring case.
std::string sha256_hex(std::string_view bytes) { return text::hex(crypto::view(crypto::sha256(bytes))); }

std::string b64(std::string_view bytes) { return halmo_proto::base64::encode(bytes); }

// ---- Place ----

std::string_view Place::word() const { return words::word_of(kPlaceWords, code); }

// Accepts only words from the closed list; an unknown word is an error, not a default.
Read<Place> Place::from_json(const Json& value) { return unit_variant<Place>(value, kPlaceWords, "enum Place"); }

std::optional<Place> Place::parse(std::string_view text) { return fields::parse_text<Place>(text); }

Json Place::to_json_value() const { return Json(word()); }

// Writes the word as a quoted JSON string, e.g. "\"gallery\"" for Gallery.
std::string Place::to_json() const { return json::quote(word()); }

// ---- SaveError ----

std::string_view SaveError::word() const { return words::word_of(kSaveErrorWords, code); }

Read<SaveError> SaveError::from_json(const Json& value) {
  return unit_variant<SaveError>(value, kSaveErrorWords, "enum SaveError");
}

std::optional<SaveError> SaveError::parse(std::string_view text) { return fields::parse_text<SaveError>(text); }

// Any text that parse cannot read maps to Other, so a rejection always yields a SaveError.
SaveError SaveError::from_rejection(std::string_view text) { return parse(text).value_or(SaveError(Other)); }

Json SaveError::to_json_value() const { return Json(word()); }

std::string SaveError::to_json() const { return json::quote(word()); }

// Length is checked before the digest, so a file that is short and also has a different digest
// reports Short. The peer's digest is trimmed and compared ignoring ASCII case.
std::optional<SaveError> finish_check(std::uint64_t received, std::uint64_t announced, std::string_view ours,
                                      std::string_view theirs) {
  if (received != announced) return SaveError(SaveError::Short);
  if (!text::ascii_iequals(ours, text::trim(theirs))) return SaveError(SaveError::BadSha);
  return std::nullopt;
}

// ---- BeginArgs ----

Read<BeginArgs> BeginArgs::from_json(const Json& value) {
  // len must be present and read as a u64; name is read with f.text.
  return fields::read_record<BeginArgs>(Fields(value, kBeginArgsWords), [](Fields& f) {
    BeginArgs args;
    args.name = f.text("name");
    args.len = f.required("len", kU64);
    return args;
  });
}

std::optional<BeginArgs> BeginArgs::parse(std::string_view text) { return fields::parse_text<BeginArgs>(text); }

// Writes the same keys that from_json reads.
Json BeginArgs::to_json_value() const { return Json::object({{"name", name}, {"len", len}}); }

std::string BeginArgs::to_json() const { return json::write(to_json_value()); }

// ---- ChunkB64 ----

Read<ChunkB64> ChunkB64::from_json(const Json& value) {
  return fields::read_record<ChunkB64>(Fields(value, kChunkB64Words), [](Fields& f) {
    ChunkB64 chunk;
    // id uses the 32-bit reader, while off is a 64-bit byte offset such as the one Batch::take
    // hands out.
    chunk.id = f.required("id", kU32);
    chunk.off = f.required("off", kU64);
    chunk.b64 = f.text("b64");
    return chunk;
  });
}

std::optional<ChunkB64> ChunkB64::parse(std::string_view text) { return fields::parse_text<ChunkB64>(text); }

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

std::optional<FinishArgs> FinishArgs::parse(std::string_view text) { return fields::parse_text<FinishArgs>(text); }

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

std::optional<PhotoArgs> PhotoArgs::parse(std::string_view text) { return fields::parse_text<PhotoArgs>(text); }

Json PhotoArgs::to_json_value() const { return Json::object({{"name", name}, {"b64", b64}}); }

std::string PhotoArgs::to_json() const { return json::write(to_json_value()); }

// ---- The download job ----

namespace {

namespace dl = halmo_proto::dl;

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();
// A clip that ends this close to the requested end is whole.
constexpr std::uint64_t kEndSlackSeconds = 5;

// Success text for each place the saving side reports, ordered by Place code like kPlaceWords.
constexpr words::Table<Place::Code, 7> kSavedTexts{{{Place::Gallery, "Đã lưu vào Thư viện › Movies/Halmo"},
                                                    {Place::Videos, "Đã lưu vào Videos\\Halmo"},
                                                    {Place::Browser, "Đã tải về máy"},
                                                    {Place::Photos, "Đã lưu vào Thư viện › Pictures/Halmo"},
                                                    {Place::Pictures, "Đã lưu vào Pictures\\Halmo"},
                                                    {Place::Download, "Đã lưu vào Tải xuống › Halmo"},
                                                    {Place::Downloads, "Đã lưu vào Downloads\\Halmo"}}};

// Used in several failure tables so that a damaged download reads the same whichever check caught
// it.
constexpr std::string_view kDamagedText = "File tải về bị hỏng nên chưa lưu. Thử tải lại.";
constexpr std::string_view kAppSaveText = "Không lưu được video vào máy. Thử lại; vẫn lỗi thì cập nhật app.";

// Default text for each FailReason. failure_text refines CameraRefused and SaveFailed by their
// code through the two tables below.
constexpr words::Table<FailReason, 6> kFailTexts{{
    {FailReason::CameraRefused, "Camera đọc thẻ nhớ bị lỗi. Thử lại sau."},
    {FailReason::ConnectionLost, "Mất kết nối giữa chừng. Thử tải lại."},
    {FailReason::CameraSilent, "Camera không gửi tiếp. Thử tải lại."},
    {FailReason::Damaged, kDamagedText},
    {FailReason::NotConnected, "Chưa kết nối xong với camera. Chờ có hình rồi thử lại."},
    {FailReason::SaveFailed, kAppSaveText},
}};
// failure_text indexes this table by the numeric dl::Why code, so the row order must follow the
// enum's values.
constexpr words::Table<dl::Why, 6> kRefusedTexts{{
    {dl::Why::ThamSo, "Khoảng giờ chọn không hợp lệ. Chọn lại rồi thử."},
    {dl::Why::KhongCo, "Khoảng này không có hình trên thẻ nhớ."},
    {dl::Why::DangBan, "Camera đang bận việc tải khác hoặc đang định dạng thẻ. Thử lại sau."},
    {dl::Why::QuaLon, "Đoạn này lớn quá. Chọn đoạn ngắn hơn."},
    {dl::Why::DaHuy, "Camera đã dừng việc tải."},
    {dl::Why::Loi, "Camera đọc thẻ nhớ bị lỗi. Thử lại sau."},
}};
// failure_text indexes this table by the numeric SaveError code, so the row order must follow that
// enum's values.
constexpr words::Table<SaveError::Code, 9> kSaveFailedTexts{{
    {SaveError::NoJob, kAppSaveText},
    {SaveError::BadChunk, kDamagedText},
    {SaveError::Short, kDamagedText},
    {SaveError::BadSha, kDamagedText},
    {SaveError::BadArg, kAppSaveText},
    {SaveError::Io, "Máy không ghi được file (có thể hết bộ nhớ). Dọn bớt rồi thử lại."},
    {SaveError::OldAndroid, "Máy Android này cũ quá, app chưa lưu video vào thư viện được (cần Android 10 trở lên)."},
    {SaveError::Store, "Không đưa được video vào thư mục của máy. Thử lại."},
    {SaveError::Other, kAppSaveText},
}};
static_assert(words::in_order(kSavedTexts) && words::in_order(kFailTexts) && words::in_order(kRefusedTexts) &&
              words::in_order(kSaveFailedTexts));

// Saturating add and multiply: results clamp at the u64 maximum instead of wrapping, e.g.
// add_sat(max - 1, 5) is max. mul_sat with b = 0 gives 0.
std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) { return a > kU64Max - b ? kU64Max : a + b; }
std::uint64_t mul_sat(std::uint64_t a, std::uint64_t b) { return b != 0 && a > kU64Max / b ? kU64Max : a * b; }

// "HH:MM:SS" of a Unix second in local time.
std::string clock_text(std::uint64_t t, std::int32_t tz_min) {
  // Clamps the time to the int64 range the same way file_name does before converting to local
  // time.
  constexpr auto kLatest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  const auto at = static_cast<std::int64_t>(t < kLatest ? t : kLatest);
  return civil::clock_seconds_text(civil::local_second_of_day(at, civil::clamp_offset(tz_min)));
}

std::uint8_t code_of(dl::Why why) { return static_cast<std::uint8_t>(why); }

// A code outside the refinement table falls back to the reason's default text, so any code still
// gets a message.
std::string_view failure_text(FailReason reason, std::uint8_t code) {
  if (reason == FailReason::CameraRefused && code < kRefusedTexts.size()) return kRefusedTexts[code].second;
  if (reason == FailReason::SaveFailed && code < kSaveFailedTexts.size()) return kSaveFailedTexts[code].second;
  return words::word_of(kFailTexts, reason);
}

// The camera is still expected to send in these states. Only in these states do tick, cancel and
// closed take effect.
bool sending(State state) { return state == State::Preparing || state == State::Receiving; }

}  // namespace

// Clamps the requested length to 1..kMaxClipSeconds: 0 becomes 1. It builds the request for start
// to start + dur, with the end saturated, and starts the silence clock at now_ms. With verify set,
// a hasher is kept to check the camera's digest at the end.
Job Job::start(std::uint32_t id, std::uint64_t start_s, std::uint64_t dur_s, std::string_view name,
               std::int32_t tz_min, bool verify, std::uint64_t now_ms) {
  Job job;
  job.id_ = id;
  job.name_ = std::string(name);
  job.start_s_ = start_s;
  job.dur_s_ = dur_s < 1 ? 1 : dur_s > kMaxClipSeconds ? kMaxClipSeconds : dur_s;
  job.tz_min_ = tz_min;
  job.ask_ = dl::Ask::make(id, start_s, add_sat(start_s, job.dur_s_)).json();
  job.last_ms_ = now_ms;
  if (verify) job.hasher_.emplace();
  return job;
}

// Pairs a stop message for this job's id with a Changed step.
Step Job::stop_step() const { return Step{dl::Stop::make(id_).json(), Step::Changed{}}; }

// Every failure path passes through here. The hasher is dropped and the reason and code are
// recorded; when stop is set, the step also asks the camera to stop, for failures where it may
// still be sending.
Step Job::failed(FailReason reason, std::uint8_t code, bool stop) {
  state_ = State::Failed;
  reason_ = reason;
  code_ = code;
  hasher_.reset();
  if (stop) return stop_step();
  return Step{std::nullopt, Step::Changed{}};
}

// Unparseable text is ignored. A head counts only while Preparing and an end only while sending,
// and each must carry this job's id. Every accepted message resets the silence clock.
Step Job::on_text(std::string_view text, std::uint64_t now_ms) {
  const std::optional<dl::CamMsg> msg = dl::CamMsg::parse(text);
  if (!msg) return {};
  if (const auto* head = std::get_if<dl::Head>(&msg->v)) {
    if (state_ != State::Preparing || head->id != id_) return {};
    last_ms_ = now_ms;
    return on_head(*head);
  }
  const auto& end = std::get<dl::End>(msg->v);
  if (!sending(state_) || end.id != id_) return {};
  last_ms_ = now_ms;
  return on_end(end);
}

// A refusal keeps the camera's reason code, defaulting to Loi, and sends no stop. Otherwise the
// announced range and length are stored, the byte counter is reset, and a Begin step asks the
// caller to open a file of total_ bytes.
Step Job::on_head(const dl::Head& head) {
  if (!head.is_ok) return failed(FailReason::CameraRefused, code_of(head.why.value_or(dl::Why::Loi)), false);
  // The camera's reader takes no ok head without these; a head that lacks
  // them announces nothing that could be saved.
  if (!head.len || !head.from || !head.to) return failed(FailReason::Damaged, 0, true);
  range_ = std::pair(*head.from, *head.to);
  total_ = *head.len;
  received_ = 0;
  state_ = State::Receiving;
  // Named after the clip's real start, which may differ from the one asked.
  return Step{std::nullopt, Step::Begin{file_name(name_, *head.from, tz_min_), total_}};
}

// An end while Preparing means no head ever arrived: an ok end counts as Damaged, and an error end
// counts as a refusal with its code. While Receiving, the byte count must equal the head's length
// and, when verifying, the local digest must match the camera's. Only then does the job move to
// Saving. No end failure sends a stop, because the camera has already ended.
Step Job::on_end(const dl::End& end) {
  const std::uint8_t why = code_of(end.why.value_or(dl::Why::Loi));
  if (state_ == State::Preparing) {
    return end.is_ok ? failed(FailReason::Damaged, 0, false) : failed(FailReason::CameraRefused, why, false);
  }
  if (!end.is_ok) return failed(FailReason::CameraRefused, why, false);
  if (received_ != total_) return failed(FailReason::Damaged, 0, false);
  // The camera's digest is passed to Finish even when there is no local hasher; an absent digest
  // becomes empty.
  std::string theirs = end.sha256.value_or(std::string());
  if (hasher_) {
    const std::string ours = text::hex(crypto::view(hasher_->finish()));
    hasher_.reset();
    if (!text::ascii_iequals(ours, text::trim(theirs))) return failed(FailReason::Damaged, 0, false);
  }
  state_ = State::Saving;
  return Step{std::nullopt, Step::Finish{std::move(theirs)}};
}

Step Job::on_binary(std::string_view bytes, std::uint64_t now_ms) {
  if (state_ != State::Receiving) return {};
  last_ms_ = now_ms;
  // room is what remains under the smaller of the announced length and kMaxClipBytes. received_
  // only grows by at most room and is reset at each head, so the subtraction cannot wrap. Example:
  // total 100 with 90 received leaves 10, so an 11-byte frame fails as Damaged and stops the
  // camera.
  const std::uint64_t room = (total_ < kMaxClipBytes ? total_ : kMaxClipBytes) - received_;
  if (bytes.size() > room) return failed(FailReason::Damaged, 0, true);
  if (hasher_) hasher_->update(bytes);
  received_ += bytes.size();
  return Step{std::nullopt, Step::Chunk{}};
}

// Fails a sending job once kSilenceMs pass without an accepted message or byte. A clock that moved
// backwards counts as no silence.
Step Job::tick(std::uint64_t now_ms) {
  if (!sending(state_)) return {};
  const std::uint64_t silent = now_ms > last_ms_ ? now_ms - last_ms_ : 0;
  if (silent < kSilenceMs) return {};
  return failed(FailReason::CameraSilent, 0, true);
}

// Only a sending job can be cancelled, and cancelling tells the camera to stop; a job already
// Saving is left unchanged.
Step Job::cancel() {
  if (!sending(state_)) return {};
  state_ = State::Cancelled;
  hasher_.reset();
  return stop_step();
}

// A Saving job already holds every byte, so losing the channel no longer affects it.
Step Job::closed() {
  if (!sending(state_)) return {};
  return failed(FailReason::ConnectionLost, 0, false);  // the channel is gone: nothing to stop
}

// Ignored once the job has ended. The save error's code is kept so that kSaveFailedTexts can pick
// the text.
Step Job::write_failed(SaveError error) {
  if (state_ == State::Saved || state_ == State::Failed || state_ == State::Cancelled) return {};
  // A job that is saving has every byte: the camera has finished.
  return failed(FailReason::SaveFailed, static_cast<std::uint8_t>(error.code), sending(state_));
}

// Only a Saving job takes the outcome. An error fails the job with the save code, and a success
// records where the file went.
void Job::saved(const halmo_proto::Result<Place, SaveError>& outcome) {
  if (state_ != State::Saving) return;
  if (!outcome) {
    failed(FailReason::SaveFailed, static_cast<std::uint8_t>(outcome.error().code), false);
    return;
  }
  state_ = State::Saved;
  place_ = outcome.value();
}

// Public entry to failed, for failures the caller detects itself, such as NotConnected.
Step Job::fail(FailReason reason, std::uint8_t code, bool stop) { return failed(reason, code, stop); }

// Returns one text per state. Receiving shows progress_text, and Saved appends note() when the
// camera's clip ended early.
std::string Job::text() const {
  switch (state_) {
    case State::Preparing: return "Đang chuẩn bị đoạn video…";
    case State::Receiving: return progress_text(received_, total_);
    case State::Saving: return "Đang lưu vào máy…";
    case State::Saved: {
      std::string out(words::word_of(kSavedTexts, place_.code));
      if (const auto late = note()) out.append(" ").append(*late);
      return out;
    }
    case State::Failed: return std::string(failure_text(reason_, code_));
    case State::Cancelled: return "Đã huỷ tải.";
  }
  return {};
}

// Compares the end the camera announced, plus kEndSlackSeconds, with the requested end. Asking for
// 100..160 and getting a range ending at 150 gives 155 < 160, so the note shows 150 in local time;
// a range ending at 156 gives 161 and no note.
std::optional<std::string> Job::note() const {
  if (!range_) return std::nullopt;
  if (add_sat(range_->second, kEndSlackSeconds) >= add_sat(start_s_, dur_s_)) return std::nullopt;
  return "Camera chỉ có hình tới " + clock_text(range_->second, tz_min_) + ".";
}

// Saving and Saved count as complete; Preparing and the failed or cancelled states give no
// fraction.
std::optional<double> Job::fraction() const {
  if (state_ == State::Saving || state_ == State::Saved) return 1.0;
  if (state_ == State::Receiving) return dlclip::fraction(received_, total_);
  return std::nullopt;
}

std::optional<Place> Job::place() const {
  if (state_ != State::Saved) return std::nullopt;
  return place_;
}

std::optional<std::pair<FailReason, std::uint8_t>> Job::failure() const {
  if (state_ != State::Failed) return std::nullopt;
  return std::pair(reason_, code_);
}

// ---- Batch ----

void Batch::push(std::string_view bytes) { buf.append(bytes); }

std::optional<std::pair<std::uint64_t, std::string>> Batch::take(bool final) {
  // Returns nothing while a chunk is in flight, when the buffer is empty, or when fewer than
  // kChunkBytes are waiting outside a final take. A final take hands over everything left, even if
  // that is more than kChunkBytes. Offsets advance by chunk size: 2.5 chunks of data give offsets
  // 0 and kChunkBytes, then a final half chunk at twice kChunkBytes. Nothing here clears busy, so
  // it must be reset before another chunk can be taken.
  if (busy || buf.empty() || (!final && buf.size() < kChunkBytes)) return std::nullopt;
  std::string chunk;
  if (final) {
    chunk.swap(buf);
  } else {
    chunk.assign(buf, 0, kChunkBytes);
    buf.erase(0, kChunkBytes);
  }
  const std::uint64_t at = off;
  off += chunk.size();
  busy = true;
  return std::pair(at, std::move(chunk));
}

// ---- The download sheet ----

std::uint64_t round_up_min(std::uint64_t secs) {
  // Rounds up to whole minutes, with at least one minute and at most kMaxClipSeconds. For example,
  // 61 s gives 120, and 0 gives 60.
  const std::uint64_t minutes = secs / 60 + (secs % 60 != 0 ? 1 : 0);
  if (minutes <= 1) return 60;
  if (minutes >= kMaxClipSeconds / 60) return kMaxClipSeconds;
  return minutes * 60;
}

// Offers fixed choices of 1, 2, 5 and 10 minutes, with the clip's own rounded length inserted in
// order unless already present. A rounded length of 240, for example, goes between 120 and 300.
std::vector<std::uint64_t> choices(std::uint64_t secs) {
  std::vector<std::uint64_t> out{60, 120, 300, 600};
  const std::uint64_t own = round_up_min(secs);
  const auto at = std::lower_bound(out.begin(), out.end(), own);
  if (at == out.end() || *at != own) out.insert(at, own);
  return out;
}

// An empty or reversed event range still plans one minute from start.
Plan plan_event(std::uint64_t start, std::uint64_t end) {
  return Plan{start, round_up_min(end > start ? end - start : 0)};
}

// Uses the first span that contains t (end exclusive) and is short enough for one clip, starting
// at the span's start. If no span qualifies, the plan is one minute from t.
Plan plan_at(std::uint64_t t, std::span<const rec::Span> spans) {
  for (const rec::Span& span : spans) {
    if (span.start <= t && t < span.end && span.end - span.start <= kMaxClipSeconds)
      return Plan{span.start, round_up_min(span.end - span.start)};
  }
  return Plan{t, 60};
}

// Megabytes here are decimal (1,000,000 bytes) and use a decimal comma. A total under 10 MB shows
// one truncated decimal, otherwise whole MB only; for example, 2,345,678 bytes of a 5 MB total
// gives "2,3".
std::string mb(std::uint64_t count, std::uint64_t total) {
  if (total < 10000000) return std::to_string(count / 1000000) + "," + std::to_string(count / 100000 % 10);
  return std::to_string(count / 1000000);
}

std::string progress_text(std::uint64_t received, std::uint64_t total) {
  // The total is rounded up to the display step so the right side never shows less than the file
  // size: a total of 2,345,678 shows "2,4". The received count is capped at the total, and the
  // step threshold matches mb's 10 MB cut.
  const std::uint64_t step = total > 9999999 ? 1000000 : 100000;
  const std::uint64_t up = mul_sat(total / step + (total % step != 0 ? 1 : 0), step);
  return "Đang tải " + mb(received < total ? received : total, total) + " / " + mb(up, total) + " MB";
}

std::string est_text(std::uint64_t secs) {
  // Estimates 11,000,000 bytes per minute, the same rate rate_text states. For example, 300 s
  // gives 55,000,000 bytes, shown as "55".
  const std::uint64_t bytes = mul_sat(secs, 11000000) / 60;
  return "khoảng " + mb(bytes, bytes) + " MB";
}

std::string rate_text() { return "Hình trên thẻ khoảng 11 MB mỗi phút."; }

// A clip's length stays in whole minutes however long it runs.
std::string span_label(std::uint64_t secs) {
  // Minutes are truncated, so 150 s is labelled as 2 minutes; anything under a minute is shown in
  // seconds.
  if (secs >= 60) return fmt::count_text(secs / 60, fmt::TimeUnit::Minute);
  return fmt::count_text(secs, fmt::TimeUnit::Second);
}

std::string sheet_title(std::uint64_t start_s, std::int32_t tz_min) {
  return "Tải đoạn từ " + clock_text(start_s, tz_min);
}

double fraction(std::uint64_t done, std::uint64_t total) {
  // Returns 0 for a zero total instead of dividing by zero, and caps done so the result stays
  // within 0..1.
  if (total == 0) return 0;
  return static_cast<double>(done < total ? done : total) / static_cast<double>(total);
}

}  // namespace halmo_client::dlclip
