/*
 * Reads and writes the detection feature's JSON: the state the camera reports, with its model list
 * and per-name counts, the operations sent to it as commands, uploads, and the refusal words it
 * answers with. An operation is a std::variant, and the active alternative's index picks its op
 * word. to_cmd flattens the JSON form into command params, and from_cmd rebuilds that form,
 * accepting only params the operation would write back itself. State read from a script or a map
 * passes through tidy, which clips texts and bounds list sizes. The helpers at the end check or
 * clean names, digests and labels.
 */
#include "halmo_proto/detect.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <type_traits>

#include "halmo_proto/feature.hpp"
#include "halmo_proto/fields.hpp"
#include "halmo_proto/ota.hpp"
#include "halmo_proto/text.hpp"
#include "halmo_proto/words.hpp"

namespace halmo_proto::detect {

namespace {

using fields::Fields;

// In the order of the variant's alternatives.
constexpr std::array<std::string_view, 4> kOpWords{"use", "rm", "bat", "add"};

// In the order of DetErr.
constexpr words::Table<DetErr, 8> kErrWords{{
    {DetErr::BadName, "ten_khong_hop_le"},
    {DetErr::DuplicateName, "trung_ten"},
    {DetErr::WontRun, "model_khong_chay"},
    {DetErr::LabelMismatch, "nhan_khong_khop"},
    {DetErr::NoSuchModel, "khong_co_model"},
    {DetErr::InUse, "dang_dung"},
    {DetErr::WriteFailed, "khong_ghi_duoc"},
    {DetErr::DownloadFailed, "tai_hong"},
}};
// A table that fails words::in_order stops the build here, so a wrong order never reaches the
// lookups in word and parse_det_err at run time.
static_assert(words::in_order(kErrWords));

// Same text as the LabelMismatch word with a colon after it; label_mismatch reads the two numbers
// that follow.
constexpr std::string_view kMismatchPrefix = "nhan_khong_khop:";

// A whole Float param stands for an integer only below this.
constexpr double kFloatBound = 1e12;

// Passed as the upper limit to parse_decimal, so each number label_mismatch reads fits the
// uint32_t it is cast to.
constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();

// One count that as_int<uint32_t> refuses (negative, real, text or too large) refuses the whole
// map rather than dropping that one entry.
std::optional<Counts> read_counts(const json::Json& j) {
  // A repeated key is ambiguous, so it refuses the counts.
  const json::Object* members = j.as_object();
  if (members == nullptr || j.has_duplicate_keys()) return std::nullopt;
  Counts counts;
  for (const auto& [name, count] : *members) {
    auto n = Fields::as_int<std::uint32_t>(count);
    if (!n) return std::nullopt;
    counts.emplace(name, *n);
  }
  return counts;
}

// Shared by DetAdd::from_json and the add branch of DetOp::from_json, so both read the same five
// fields: size goes through as_u64 and the other four are texts.
DetAdd read_add(Fields& f) {
  DetAdd a;
  a.url = f.text("url");
  a.size = f.required("size", Fields::as_u64);
  a.sha256 = f.text("sha256");
  a.ten = f.text("ten");
  a.nhan = f.text("nhan");
  return a;
}

// Uppercase is not allowed, so name_ok refuses "Cat", while name_from_file lowers letters before
// it tests them.
bool is_name_byte(char c) { return (c >= 'a' && c <= 'z') || text::is_ascii_digit(c) || c == '_' || c == '-'; }

// Trims only the ends, e.g. "__a_b__" gives "a_b"; inner runs are already single underscores in
// name_from_file.
std::string_view strip_underscores(std::string_view s) {
  while (!s.empty() && s.front() == '_') s.remove_prefix(1);
  while (!s.empty() && s.back() == '_') s.remove_suffix(1);
  return s;
}

// Characters a label never keeps: C0 and C1 controls, DEL, and the quote and
// backslash that would need escaping wherever the labels travel on.
bool dropped_from_label(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == '"' || c == '\\'; }

}  // namespace

// ---- Models and state ----

std::optional<DetModel> DetModel::from_json(const json::Json& j) {
  // kb and so_lop fall back to 0 when not given, npu_ms stays empty, and ten must be a text.
  return fields::read_json<DetModel>(j, [](Fields& f) {
    DetModel m;
    m.ten = f.text("ten");
    m.kb = f.given_or("kb", Fields::as_u64, 0);
    m.so_lop = f.given_or("so_lop", Fields::as_int<std::uint32_t>, 0);
    m.npu_ms = f.optional("npu_ms", Fields::as_int<std::uint32_t>);
    return m;
  });
}

// npu_ms is written only when set, so an absent value is a missing key rather than null.
json::Json DetModel::to_json_value() const {
  json::Object o;
  o.emplace_back("kb", json::Json(kb));
  if (npu_ms) o.emplace_back("npu_ms", json::Json(*npu_ms));
  o.emplace_back("so_lop", json::Json(so_lop));
  o.emplace_back("ten", json::Json(ten));
  return json::Json(std::move(o));
}

// Takes a JSON bool, or an unsigned integer where any nonzero value is true (2 gives true, 0
// false); text, reals and negative numbers give nullopt.
std::optional<bool> flag(const json::Json& j) {
  if (auto b = j.as_bool()) return b;
  if (auto n = j.as_u64()) return *n != 0;
  return std::nullopt;
}

std::optional<DetState> DetState::from_json(const json::Json& j) {
  return fields::read_json<DetState>(j, [](Fields& f) {
    DetState s;
    s.ref = f.opt_text("ref");
    s.model = f.opt_text("model");
    // present treats null like absence, so a null bat leaves s.bat unset; a present value that
    // flag cannot read also leaves it unset instead of failing the whole state.
    if (const json::Json* on = f.present("bat")) s.bat = flag(*on);
    if (const json::Json* running = f.present("chay")) s.chay = flag(*running);
    s.npu_ms = f.optional("npu_ms", Fields::as_int<std::uint32_t>);
    s.counts = f.optional("counts", read_counts);
    // A missing models list gives an empty vector; each item is read with DetModel::from_json.
    s.models = f.given_or("models", Fields::as_list(DetModel::from_json), {});
    return s;
  });
}

// The trimmed output must be JSON whose ok reads as the integer 1; anything else, including ok
// true, gives nullopt.
std::optional<DetState> DetState::from_script(std::string_view output) {
  auto parsed = json::parse(text::trim(output));
  if (!parsed) return std::nullopt;
  const json::Json* ok = parsed->find("ok");
  if (ok == nullptr || ok->as_i64() != 1) return std::nullopt;
  auto s = from_json(*parsed);
  if (!s) return std::nullopt;
  // A state read from a script never carries a ref: any ref the script printed is dropped before
  // tidying.
  s->ref.reset();
  return tidy(std::move(*s));
}

// When the full state cannot be read, the result keeps only ref, and only if it is a text, with
// every other field unset.
DetState DetState::from_map(const json::Json& obj) {
  if (auto s = from_json(obj)) return tidy(std::move(*s));
  DetState only_ref;
  only_ref.ref = feature::string_field(obj, "ref");
  return tidy(std::move(only_ref));
}

// Bounds what a state may hold: ref, model and model names are clipped to kClipBytes, a model
// clipped to empty is cleared, models keeps its first kMaxModels, and counts loses entries whose
// names are too long.
DetState DetState::tidy(DetState s) {
  if (s.ref) clip(*s.ref);
  if (s.model) {
    clip(*s.model);
    if (s.model->empty()) s.model.reset();
  }
  if (s.models.size() > kMaxModels) s.models.resize(kMaxModels);
  for (DetModel& m : s.models) clip(m.ten);
  if (s.counts) {
    Counts& counts = *s.counts;
    // Long names are dropped, not clipped, so two long names sharing a prefix cannot land on one
    // key; the loop after this then removes entries from the end until at most kMaxCounts remain
    // in iteration order.
    std::erase_if(counts, [](const auto& entry) { return entry.first.size() > kClipBytes; });
    while (counts.size() > kMaxCounts) counts.erase(std::prev(counts.end()));
  }
  return s;
}

// counts is written only when present, while models is always written, even when empty.
std::string DetState::to_json() const {
  feature::StateWriter w(kTag);
  w.add_opt("ref", ref);
  w.add_opt("bat", bat);
  w.add_opt("chay", chay);
  w.add_opt("model", model);
  w.add_opt("npu_ms", npu_ms);
  if (counts) {
    json::Object o;
    o.reserve(counts->size());
    for (const auto& [name, count] : *counts) o.emplace_back(name, json::Json(count));
    w.add("counts", json::Json(std::move(o)));
  }
  w.add("models", fields::list_value(models));
  return w.str();
}

// ---- Operations ----

std::optional<DetAdd> DetAdd::from_json(const json::Json& j) { return fields::read_json<DetAdd>(j, read_add); }

// All five fields are always written, empty texts included, so this form reads back through
// read_add.
json::Json DetAdd::to_json_value() const {
  return json::Json::object({{"url", json::Json(url)},
                             {"size", json::Json(size)},
                             {"sha256", json::Json(sha256)},
                             {"ten", json::Json(ten)},
                             {"nhan", json::Json(nhan)}});
}

// Indexes kOpWords by the active alternative, so reordering the variant without the array would
// write the wrong op word.
std::string_view op_word(const DetOp& op) { return kOpWords[op.v.index()]; }

// The op text picks the alternative, and only that alternative's fields are read. An unknown op
// calls fail, and the default DetOp returned after it only satisfies the lambda's return type.
std::optional<DetOp> DetOp::from_json(const json::Json& j) {
  return fields::read_json<DetOp>(j, [](Fields& f) -> DetOp {
    const std::string op = f.text("op");
    if (op == "use") return {Use{f.text("ten")}};
    if (op == "rm") return {Rm{f.text("ten")}};
    if (op == "bat") return {Bat{f.flag("bat")}};
    if (op == "add") return {read_add(f)};
    f.fail();
    return {};
  });
}

// Builds one flat object, e.g. {op:"add", url, size, sha256, ten, nhan}: the add fields come from
// DetAdd::to_json_value and are moved over one member at a time.
json::Json DetOp::to_json_value() const {
  json::Json out = json::Json::object({{"op", json::Json(op_word(*this))}});
  std::visit(
      [&out](const auto& o) {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, Use> || std::is_same_v<T, Rm>) {
          out.add("ten", json::Json(o.ten));
        } else if constexpr (std::is_same_v<T, Bat>) {
          out.add("bat", json::Json(o.bat));
        } else {
          json::Json fields = o.to_json_value();
          for (auto& member : fields.mutable_object()) out.add(std::move(member.first), std::move(member.second));
        }
      },
      v);
  return out;
}

std::string DetOp::to_json() const { return json::write(to_json_value()); }

// Each member of the JSON form is tried as bool, then signed integer, then text, so op and ten
// become Text params, bat becomes Bool and size becomes Int.
device_msg::Cmd DetOp::to_cmd(std::string id) const {
  device_msg::Cmd cmd = feature::make_cmd(std::move(id), std::string(kCmdName));
  const json::Json form = to_json_value();
  // The form is always an object here, because to_json_value builds one.
  for (const auto& [key, j] : *form.as_object()) {
    if (auto b = j.as_bool()) {
      cmd.params.insert_or_assign(key, value::Value::Bool(*b));
    } else if (auto i = j.as_i64()) {
      cmd.params.insert_or_assign(key, value::Value::Int(*i));
    } else if (const std::string* s = j.as_string()) {
      cmd.params.insert_or_assign(key, value::Value::Text(*s));
    }
    // A size beyond the signed 64-bit range has no Int form; it is left out,
    // and the camera's reading then refuses the command.
  }
  return cmd;
}

// Bool, Int and Text params map straight across. A Float is kept only when it is whole and in [0,
// kFloatBound), e.g. 1048576.0 becomes 1048576, while 1.5, -1.0 or 1e13 refuse the whole command.
std::optional<DetOp> DetOp::from_cmd(const device_msg::Cmd& cmd) {
  json::Object members;
  members.reserve(cmd.params.size());
  for (const auto& [key, param] : cmd.params) {
    if (const bool* b = param.as_bool()) {
      members.emplace_back(key, json::Json(*b));
    } else if (const std::int64_t* i = param.as_int()) {
      members.emplace_back(key, json::Json(*i));
    } else if (const std::string* s = param.as_text()) {
      members.emplace_back(key, json::Json(*s));
    } else {
      const double d = *param.as_float();
      // NaN fails every comparison and is refused with the rest.
      if (!(d >= 0.0 && d < kFloatBound) || std::trunc(d) != d) return std::nullopt;
      members.emplace_back(key, json::Json(static_cast<std::int64_t>(d)));
    }
  }
  auto op = from_json(json::Json(std::move(members)));
  // Written back, the operation must give every param it came with: any
  // other param is one it does not use.
  if (!op || op->to_cmd(cmd.id).params.size() != cmd.params.size() || !op->is_valid()) return std::nullopt;
  return op;
}

// Use and Rm need a valid name, and Bat is always valid. Add needs a URL that ota::parse_https_url
// accepts, a size in [kMinModelBytes, kMaxModelBytes], a 64-character lowercase hex digest, a
// valid name, and a labels text of at most kMaxLabelsBytes bytes.
bool DetOp::is_valid() const {
  return std::visit(
      [](const auto& o) {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, Use> || std::is_same_v<T, Rm>) {
          return name_ok(o.ten);
        } else if constexpr (std::is_same_v<T, Bat>) {
          return true;
        } else {
          return ota::parse_https_url(o.url).has_value() && o.size >= kMinModelBytes && o.size <= kMaxModelBytes &&
                 sha256_ok(o.sha256) && name_ok(o.ten) && o.nhan.size() <= kMaxLabelsBytes;
        }
      },
      v);
}

// ---- Upload ----

std::optional<DetUpload> DetUpload::from_json(const json::Json& j) {
  // All three fields must be texts; file_b64 is taken as given, with no decoding or size check
  // here.
  return fields::read_json<DetUpload>(j, [](Fields& f) {
    DetUpload u;
    u.ten = f.text("ten");
    u.nhan = f.text("nhan");
    u.file_b64 = f.text("file_b64");
    return u;
  });
}

json::Json DetUpload::to_json_value() const {
  return json::Json::object({{"ten", json::Json(ten)}, {"nhan", json::Json(nhan)}, {"file_b64", json::Json(file_b64)}});
}

std::string DetUpload::to_json() const { return json::write(to_json_value()); }

// ---- Refusals ----

std::string_view word(DetErr err) { return words::word_of(kErrWords, err); }

// Only the text before the first colon names the error, so "nhan_khong_khop:80:91" parses as
// LabelMismatch; with no colon, find gives npos and substr keeps the whole text.
std::optional<DetErr> parse_det_err(std::string_view text) {
  return words::parse_word(kErrWords, text.substr(0, text.find(':')));
}

// "nhan_khong_khop:80:91" gives {80, 91}, and text after a third colon is ignored, so
// "nhan_khong_khop:80:91:x" gives the same. A missing second colon or a number above kU32Max gives
// nullopt.
std::optional<std::pair<std::uint32_t, std::uint32_t>> label_mismatch(std::string_view text) {
  if (!text.starts_with(kMismatchPrefix)) return std::nullopt;
  std::string_view rest = text.substr(kMismatchPrefix.size());
  const std::size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto first = text::parse_decimal(rest.substr(0, colon), kU32Max);
  rest.remove_prefix(colon + 1);
  auto second = text::parse_decimal(rest.substr(0, rest.find(':')), kU32Max);
  if (!first || !second) return std::nullopt;
  return std::pair{static_cast<std::uint32_t>(*first), static_cast<std::uint32_t>(*second)};
}

// ---- Names, digests and labels ----

std::string name_from_file(std::string_view file_name) {
  // Keeps what follows the last slash or backslash, drops a .rknn or .RKNN suffix, lowercases
  // ASCII letters, turns each run of other characters into one underscore, trims underscores and
  // cuts to kMaxNameBytes. For example, "dir/My Cat.rknn" gives "my_cat". The result can be empty,
  // which name_ok refuses.
  std::string_view base = file_name.substr(file_name.find_last_of("/\\") + 1);  // npos + 1 is 0
  if (base.ends_with(".rknn") || base.ends_with(".RKNN")) base.remove_suffix(5);

  std::string name;
  std::size_t pos = 0;
  while (pos < base.size()) {
    // A malformed byte is not ASCII either: it becomes "_" like any other.
    const auto decoded = text::next_char(base, pos);
    if (!decoded) ++pos;
    const char32_t c = decoded.value_or(U'\uFFFD');
    if (c >= 'A' && c <= 'Z') {
      name.push_back(static_cast<char>(c - 'A' + 'a'));
    } else if (c < 0x80 && c != '_' && is_name_byte(static_cast<char>(c))) {
      name.push_back(static_cast<char>(c));
    } else if (name.empty() || name.back() != '_') {
      name.push_back('_');
    }
  }
  std::string_view kept = strip_underscores(name);
  // The cut can end on an underscore, which the loop below trims again, e.g. a cut that leaves
  // "abc_" becomes "abc".
  kept = kept.substr(0, kMaxNameBytes);
  while (!kept.empty() && kept.back() == '_') kept.remove_suffix(1);
  return std::string(kept);
}

// Empty names and names longer than kMaxNameBytes fail; "cat-2_x" passes, "Cat" and "cat.x" fail.
bool name_ok(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameBytes) return false;
  for (char c : name) {
    if (!is_name_byte(c)) return false;
  }
  return true;
}

// Exactly 64 lowercase hex digits are required; uppercase hex fails.
bool sha256_ok(std::string_view digest) {
  if (digest.size() != 64) return false;
  for (char c : digest) {
    if (!text::is_ascii_digit(c) && !(c >= 'a' && c <= 'f')) return false;
  }
  return true;
}

// Backs off to a character boundary at or below kClipBytes, so the clipped text does not end
// inside a multi-byte UTF-8 sequence.
void clip(std::string& text) {
  if (text.size() > kClipBytes) text.resize(text::floor_char_boundary(text, kClipBytes));
}

// Splits on LF and drops a trailing CR, so CRLF text works. It removes characters that
// dropped_from_label matches, turns malformed bytes into U+FFFD, trims, and skips blank lines.
// Each label keeps at most kMaxLabelChars characters, and lines after kMaxLabels kept labels are
// ignored.
std::vector<std::string> clean_labels(std::string_view labels_text) {
  std::vector<std::string> labels;
  std::string_view rest = labels_text;
  while (!rest.empty() && labels.size() < kMaxLabels) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // A last line with no newline takes the rest of the text, which ends the loop.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);

    std::string kept;
    kept.reserve(line.size());
    std::size_t pos = 0;
    while (pos < line.size()) {
      auto c = text::next_char(line, pos);
      if (!c) {
        ++pos;
        c = U'\uFFFD';
      }
      if (!dropped_from_label(*c)) text::append_utf8(kept, *c);
    }
    std::string_view label = text::trim(kept);
    if (label.empty()) continue;
    std::size_t cut = 0;
    // Steps over kMaxLabelChars characters to find the byte cut, so the limit counts code points,
    // not bytes.
    for (std::size_t count = 0; cut < label.size() && count < kMaxLabelChars; ++count) {
      if (!text::next_char(label, cut)) ++cut;  // cannot happen: `kept` is valid UTF-8
    }
    labels.emplace_back(label.substr(0, cut));
  }
  return labels;
}

}  // namespace halmo_proto::detect
