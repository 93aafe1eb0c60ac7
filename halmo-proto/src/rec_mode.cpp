/*
 * Handles the recording-mode and card-format exchange. It holds word tables for modes, card states
 * and error words, the RecStatus block, the two command requests, and the two answers, each
 * carrying an id, an optional status and an optional error. The answers share result_from_map and
 * result_to_json, which differ only in tag, error type and missing-id message. RecStatus has a
 * lenient reader for events (from_map), a strict one for JSON records (from_json), and
 * from_output, which takes the last status line a program printed.
 */
#include "halmo_proto/rec_mode.hpp"

#include <array>
#include <utility>

#include "halmo_proto/fields.hpp"
#include "halmo_proto/text.hpp"
#include "halmo_proto/words.hpp"

namespace halmo_proto::rec_mode {
namespace {

using fields::Fields;
using json::Json;

constexpr words::Table<RecMode, 4> kModeWords{
    {{RecMode::Events, "events"}, {RecMode::All, "all"}, {RecMode::Off, "off"}, {RecMode::Unknown, "unknown"}}};
// Capitalized names used only by debug, kept apart from the wire words.
constexpr words::Table<RecMode, 4> kModeNames{
    {{RecMode::Events, "Events"}, {RecMode::All, "All"}, {RecMode::Off, "Off"}, {RecMode::Unknown, "Unknown"}}};
constexpr words::Table<RecCard, 4> kCardWords{
    {{RecCard::Ok, "ok"}, {RecCard::None, "none"}, {RecCard::Ro, "ro"}, {RecCard::Unknown, "unknown"}}};
constexpr words::Table<RecModeErr, 5> kModeErrWords{{{RecModeErr::ThamSo, "tham_so"},
                                                     {RecModeErr::KhongThe, "khong_the"},
                                                     {RecModeErr::ApLoi, "ap_loi"},
                                                     {RecModeErr::QuaLau, "qua_lau"},
                                                     {RecModeErr::Loi, "loi"}}};
constexpr words::Table<RecFormatErr, 6> kFormatErrWords{{{RecFormatErr::ThamSo, "tham_so"},
                                                         {RecFormatErr::KhongThe, "khong_the"},
                                                         {RecFormatErr::ApLoi, "ap_loi"},
                                                         {RecFormatErr::QuaLau, "qua_lau"},
                                                         {RecFormatErr::Loi, "loi"},
                                                         {RecFormatErr::DangBan, "dang_ban"}}};
static_assert(words::in_order(kModeWords) && words::in_order(kModeNames) && words::in_order(kCardWords) &&
              words::in_order(kModeErrWords) && words::in_order(kFormatErrWords));

bool id_usable(const std::string& id) { return !id.empty() && id.size() <= kMaxIdBytes; }

constexpr std::string_view kStatusShape = "struct RecStatus";
constexpr fields::Words kStatusWords{.record = kStatusShape, .within = kStatusShape, .tell_expected = false};

// Both answers read alike; only their error words and id message differ.
template <typename Answer, typename ErrWord, typename ParseErr>
Result<Answer, std::string> result_from_map(const Json& obj, std::string_view missing_id, ParseErr parse_err) {
  // Fails only when the id is missing or unusable; every other fault is folded into err.
  Answer out;
  std::optional<std::string> id = feature::string_field(obj, "id");
  if (!id || !id_usable(*id)) return Err{std::string(missing_id)};
  out.id = std::move(*id);
  out.status = RecStatus::from_map(obj);
  const Json* err = obj.find("err");
  // With no err, the answer counts as a success only if it carries a status; a bare id with
  // neither reads as Loi.
  if (err == nullptr || err->is_null()) {
    if (!out.status) out.err = ErrWord::Loi;
  } else if (const std::string* w = err->as_string()) {
    // An unknown error word also becomes Loi through the parser's default, and a non-text err does
    // the same below.
    out.err = parse_err(*w);
  } else {
    out.err = ErrWord::Loi;
  }
  return out;
}

template <typename Answer>
std::string result_to_json(const Answer& answer, std::string_view tag) {
  feature::StateWriter event(tag);
  event.add("id", answer.id);
  // The status fields are written flat into the event beside id and err, which is where from_map
  // looks for them.
  if (answer.status) answer.status->put(event);
  if (answer.err) event.add("err", word(*answer.err));
  return event.str();
}

}  // namespace

std::string_view word(RecMode mode) { return words::word_of(kModeWords, mode); }
std::string_view word(RecCard card) { return words::word_of(kCardWords, card); }
// Unrecognised words map to Unknown rather than failing.
RecMode parse_mode(std::string_view w) { return words::parse_word(kModeWords, w).value_or(RecMode::Unknown); }
RecCard parse_card(std::string_view w) { return words::parse_word(kCardWords, w).value_or(RecCard::Unknown); }
std::string_view debug(RecMode mode) { return words::word_of(kModeNames, mode); }

std::string_view word(RecModeErr err) { return words::word_of(kModeErrWords, err); }
std::string_view word(RecFormatErr err) { return words::word_of(kFormatErrWords, err); }
// Unrecognised error words read as Loi.
RecModeErr parse_mode_err(std::string_view w) {
  return words::parse_word(kModeErrWords, w).value_or(RecModeErr::Loi);
}
RecFormatErr parse_format_err(std::string_view w) {
  return words::parse_word(kFormatErrWords, w).value_or(RecFormatErr::Loi);
}

// ---- RecStatus ----

void RecStatus::put(feature::StateWriter& event) const {
  event.add("mode", word(mode));
  event.add("card", word(card));
  event.add("recording", recording);
  event.add("free_mb", free_mb);
  event.add("total_mb", total_mb);
  event.add("events", events);
  // format is written only when true and oldest only when present, so from_map's defaults restore
  // them.
  if (format) event.add("format", true);
  event.add_opt("oldest", oldest);
}

std::optional<RecStatus> RecStatus::from_map(const Json& obj) {
  const std::optional<std::string> mode = feature::string_field(obj, "mode");
  const std::optional<std::string> card = feature::string_field(obj, "card");
  // mode and card are the only required keys, and they decide whether an answer carries a status
  // at all.
  if (!mode || !card) return std::nullopt;
  RecStatus status;
  status.mode = parse_mode(*mode);
  status.card = parse_card(*card);
  // Other fields that are missing or not accepted fall back to false or 0, and oldest stays
  // absent.
  status.recording = feature::flag_field(obj, "recording").value_or(false);
  status.free_mb = feature::uint_field(obj, "free_mb", 0, UINT64_MAX).value_or(0);
  status.total_mb = feature::uint_field(obj, "total_mb", 0, UINT64_MAX).value_or(0);
  status.events = feature::uint_field(obj, "events", 0, UINT64_MAX).value_or(0);
  status.format = feature::flag_field(obj, "format").value_or(false);
  status.oldest = feature::uint_field(obj, "oldest", 0, UINT64_MAX);
  return status;
}

std::optional<RecStatus> RecStatus::from_output(std::string_view output) {
  // The program may print progress before its final word: the last status wins.
  std::size_t end = output.size();
  while (true) {
    // end == 0 is tested first so end - 1 cannot wrap. For output "50%\n{...}\n", the first pass
    // yields the empty line after the final newline, and the next yields the status line.
    const std::size_t newline = end == 0 ? std::string_view::npos : output.rfind('\n', end - 1);
    const std::size_t begin = newline == std::string_view::npos ? 0 : newline + 1;
    std::string_view line = output.substr(begin, end - begin);
    // Strips a carriage return so CRLF line endings parse.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = text::trim(line);
    // Only lines starting with a brace are tried as JSON. A line that parses but lacks mode or
    // card is passed over for the line before it.
    if (!line.empty() && line.front() == '{') {
      if (std::optional<Json> obj = json::parse(line); obj && obj->is_object()) {
        if (std::optional<RecStatus> status = from_map(*obj)) {
          // A status read from program output never carries oldest.
          status->oldest.reset();
          return status;
        }
      }
    }
    // The first line has been tried and nothing matched.
    if (newline == std::string_view::npos) return std::nullopt;
    end = newline;
  }
}

Json RecStatus::to_json() const {
  // Every key is written except format and oldest, which appear only when set, mirroring put.
  Json out = Json::object({{"mode", word(mode)},
                           {"card", word(card)},
                           {"recording", recording},
                           {"free_mb", free_mb},
                           {"total_mb", total_mb},
                           {"events", events}});
  if (format) out.add("format", true);
  if (oldest) out.add("oldest", *oldest);
  return out;
}

Result<RecStatus, std::string> RecStatus::from_json(const Json& j) {
  // Absent fields take their default; present ones must be of their type.
  return fields::read_record<RecStatus>(Fields(j, kStatusWords), [](Fields& f) {
    RecStatus status;
    // Unrecognised mode or card words still become Unknown here.
    status.mode = parse_mode(f.text("mode"));
    status.card = parse_card(f.text("card"));
    status.recording = f.given_or("recording", Fields::as_flag, false);
    status.free_mb = f.given_or("free_mb", Fields::as_u64, 0);
    status.total_mb = f.given_or("total_mb", Fields::as_u64, 0);
    status.events = f.given_or("events", Fields::as_u64, 0);
    status.format = f.given_or("format", Fields::as_flag, false);
    status.oldest = f.optional("oldest", Fields::as_u64);
    return status;
  });
}

// ---- Requests ----

device_msg::Cmd RecModeReq::to_cmd(std::string id) const {
  device_msg::Cmd cmd = feature::make_cmd(std::move(id), std::string(kModeCmd));
  // Without set, the command carries no params, and from_cmd reads that back as a request with set
  // empty.
  if (set) cmd.params.emplace("set", device_msg::Value::Text(std::string(word(*set))));
  return cmd;
}

std::optional<RecModeReq> RecModeReq::from_cmd(const device_msg::Cmd& cmd) {
  // The id is checked first, so a bad id fails even a request without set.
  if (!id_usable(cmd.id)) return std::nullopt;
  const device_msg::Value* set = feature::param(cmd, "set");
  if (set == nullptr) return RecModeReq{};
  const std::string* w = set->as_text();
  if (w == nullptr) return std::nullopt;
  // A camera cannot be told to record in a mode it would not know.
  const RecMode mode = parse_mode(*w);
  if (mode == RecMode::Unknown) return std::nullopt;
  return RecModeReq{mode};
}

// The format command takes no params.
device_msg::Cmd RecFormatReq::to_cmd(std::string id) {
  return feature::make_cmd(std::move(id), std::string(kFormatCmd));
}

// ---- Answers ----

std::string RecModeResult::to_json() const { return result_to_json(*this, kModeTag); }
std::string RecFormatResult::to_json() const { return result_to_json(*this, kFormatTag); }

Result<RecModeResult, std::string> RecModeResult::from_map(const Json& obj) {
  return result_from_map<RecModeResult, RecModeErr>(obj, kModeMissingId, parse_mode_err);
}

Result<RecFormatResult, std::string> RecFormatResult::from_map(const Json& obj) {
  return result_from_map<RecFormatResult, RecFormatErr>(obj, kFormatMissingId, parse_format_err);
}

}  // namespace halmo_proto::rec_mode
