/*
 * Builds, checks and reads the over-the-air update traffic and the events a camera sends back. An
 * update command travels as OtaParams: to_cmd writes its four params, and from_cmd reads them back
 * and then runs validate, which uses parse_https_url for the url and version_parts for the
 * version. redact_url shortens a url for logs, and debug(OtaParams) prints through it. Camera
 * replies enter through DeviceEvent::from_json, which parses the object once and hands it, by its
 * "t" tag, to the matching reader; each kind's to_json writes it back. The word tables map error,
 * refusal and state codes to their wire words in both directions.
 */
#include "halmo_proto/ota.hpp"

#include <algorithm>
#include <array>
#include <type_traits>
#include <vector>

#include "halmo_proto/feature.hpp"
#include "halmo_proto/text.hpp"
#include "halmo_proto/words.hpp"

namespace halmo_proto::ota {

namespace {

using json::Json;

constexpr std::string_view kScheme = "https://";
// Put in place of every hidden path step and of the whole query in redact_url.
constexpr std::string_view kHidden = "<ẩn>";
// redact_url keeps at most this many characters of the scheme and kRedactedHostChars of the host,
// as text::first_chars counts them.
constexpr std::size_t kRedactedSchemeChars = 8;
constexpr std::size_t kRedactedHostChars = 260;
// A path step with this many characters or more is hidden. For example,
// "/fw/0123456789abcdef/a.bin" becomes "/fw/<ẩn>/a.bin", because the middle step has 16
// characters.
constexpr std::size_t kLongPathStepChars = 16;
// At most four dot-separated parts of at most six digits each. Each part is therefore at most
// 999999, and building it up in a uint64 cannot overflow.
constexpr std::size_t kMaxVersionParts = 4;
constexpr std::size_t kMaxVersionDigits = 6;

// The static_assert stops the build if words::in_order rejects the table's order.
constexpr words::Table<OtaError::Code, 4> kErrorWords{{
    {OtaError::TaiHong, "tai_hong"},
    {OtaError::SaiSha256, "sai_sha256"},
    {OtaError::GoiKhongHopLe, "goi_khong_hop_le"},
    {OtaError::GhiHong, "ghi_hong"},
}};
static_assert(words::in_order(kErrorWords));

// parse accepts one extra spelling for KhongHoTro, but word() only ever writes the plain
// "khong_ho_tro".
constexpr words::Table<OtaRefusal::Code, 6> kRefusalWords{{
    {OtaRefusal::DangCapNhat, "dang_cap_nhat"},
    {OtaRefusal::NhietCao, "nhiet_cao"},
    {OtaRefusal::ThieuRam, "thieu_ram"},
    {OtaRefusal::ThieuCho, "thieu_cho"},
    {OtaRefusal::ThamSo, "tham_so"},
    {OtaRefusal::KhongHoTro, "khong_ho_tro"},
}};
static_assert(words::in_order(kRefusalWords));
// Cameras with an older agent say it with accents.
constexpr std::string_view kKhongHoTroAccented = "không hỗ trợ";

// Unknown has its own word, so word(OtaState::Unknown) writes "unknown".
constexpr words::Table<OtaState, 5> kStateWords{{
    {OtaState::Tai, "tai"},
    {OtaState::Kiem, "kiem"},
    {OtaState::KhoiDongLai, "khoi_dong_lai"},
    {OtaState::Loi, "loi"},
    {OtaState::Unknown, "unknown"},
}};
static_assert(words::in_order(kStateWords));

// The update command's faults.
constexpr std::string_view kNotOta = "không phải lệnh ota";
// These fault texts come back from from_cmd and validate. Each check stops at the first fault, so
// only that one is reported.
constexpr std::string_view kBadJob = "job sai";
constexpr std::string_view kBadUrl = "url phải là https tuyệt đối";
constexpr std::string_view kBadSha = "sha256 phải là 64 chữ hex";
constexpr std::string_view kBadSize = "size phải trong 1..=64 MB";
constexpr std::string_view kBadVersion = "version phải dạng số chấm";

// "thiếu hoặc sai `key`": a param missing or of the wrong kind.
std::string bad_param(std::string_view key) {
  // For example, bad_param("url") gives "thiếu hoặc sai `url`".
  std::string out = "thiếu hoặc sai `";
  out += key;
  out += '`';
  return out;
}

// Both letter cases pass. from_cmd lowercases sha256 before validating, so a stored digest is
// always lowercase.
bool is_hex_digit(char c) { return text::is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// One optional "+", then decimal digits only, 1 to 65535.
std::optional<std::uint16_t> parse_port(std::string_view s) {
  // A zero, or anything parse_decimal refuses or finds above 65535, gives no port, and
  // parse_https_url then fails.
  const auto n = text::parse_decimal(s, UINT16_MAX);
  if (!n || *n == 0) return std::nullopt;
  return static_cast<std::uint16_t>(*n);
}

}  // namespace

std::optional<HttpsUrl> parse_https_url(std::string_view text) {
  // The length cap comes before any scanning, so oversized input costs no further work.
  if (text.size() > kMaxUrlBytes) return std::nullopt;
  for (char c : text) {
    // Only printable ASCII other than space passes. Control bytes and every non-ASCII byte fall
    // outside '!'..'~' whether char is signed or not.
    if (c < '!' || c > '~') return std::nullopt;
  }
  if (text.substr(0, kScheme.size()) != kScheme) return std::nullopt;
  std::string_view rest = text.substr(kScheme.size());
  // The fragment is cut before the authority and path are found, so a '#' never reaches the stored
  // path.
  rest = rest.substr(0, rest.find('#'));

  const std::size_t authority_end = std::min(rest.find_first_of("/?"), rest.size());
  const std::string_view authority = rest.substr(0, authority_end);
  // Userinfo is refused outright, not stripped.
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;

  HttpsUrl url;
  std::optional<std::string_view> port_text;
  // Bracketed literal: only its characters are checked (hex digits, '.', ':'). The host is stored
  // without the brackets and keeps its letter case.
  if (authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view literal = authority.substr(1, close - 1);
    // "[]" is refused. Since front() is '[', close is at least 1, so close - 1 never wraps.
    if (literal.empty()) return std::nullopt;
    for (char c : literal) {
      if (!is_hex_digit(c) && c != '.' && c != ':') return std::nullopt;
    }
    url.host = std::string(literal);
    const std::string_view after = authority.substr(close + 1);
    // After ']', only ":port" may follow. "[::1]x" is refused, and "[::1]:" hands an empty port
    // text to parse_port.
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port_text = after.substr(1);
    }
  } else {
    // The first colon splits off the port. A second colon leaves a colon in the port text, which
    // parse_port refuses.
    const std::size_t colon = authority.find(':');
    const std::string_view host = authority.substr(0, colon);
    if (host.empty() || host.size() > kMaxHostBytes) return std::nullopt;
    for (char c : host) {
      if (!text::is_ascii_alnum(c) && c != '-' && c != '.') return std::nullopt;
    }
    // Names are stored lowercased, so "Cam.Local" and "cam.local" give equal hosts.
    url.host = text::ascii_lower(host);
    if (colon != std::string_view::npos) port_text = authority.substr(colon + 1);
  }
  // With no port text, url.port keeps the value HttpsUrl starts with.
  if (port_text) {
    auto port = parse_port(*port_text);
    if (!port) return std::nullopt;
    url.port = *port;
  }

  const std::string_view path = rest.substr(authority_end);
  if (path.empty()) {
    url.path = "/";
  } else if (path.front() == '?') {
    url.path = "/";
    url.path += path;
  } else {
    url.path = std::string(path);
  }
  return url;
}

// Prints the host and path unredacted, quoted as JSON strings.
std::string debug(const HttpsUrl& url) {
  std::string out = "HttpsUrl { host: ";
  json::quote_to(out, url.host);
  out += ", port: " + std::to_string(url.port) + ", path: ";
  json::quote_to(out, url.path);
  out += " }";
  return out;
}

std::string redact_url(std::string_view text) {
  const std::size_t scheme_end = text.find("://");
  if (scheme_end == std::string_view::npos) return "<url không hợp lệ, " + std::to_string(text.size()) + " byte>";
  const std::string_view scheme = text.substr(0, scheme_end);
  std::string_view rest = text.substr(scheme_end + 3);
  rest = rest.substr(0, rest.find('#'));

  const std::size_t authority_end = std::min(rest.find_first_of("/?"), rest.size());
  std::string_view host = rest.substr(0, authority_end);
  // Everything up to the last '@' in the authority is dropped, so a password containing '@' is
  // still removed. The port stays.
  if (const std::size_t at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  const std::string_view after = rest.substr(authority_end);
  // Whatever follows the first '?' is replaced as a whole.
  const std::size_t query = after.find('?');
  const std::string_view path = after.substr(0, query);

  std::string out(text::first_chars(scheme, kRedactedSchemeChars));
  out += "://";
  out += text::first_chars(host, kRedactedHostChars);
  // Every step, the empty ones between slashes too, keeps its place.
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    // The length npos takes the rest of the path. An empty path still runs once and adds nothing.
    const std::string_view step = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
    out += text::char_count(step) >= kLongPathStepChars ? kHidden : step;
    if (slash == std::string_view::npos) break;
    out += '/';
    start = slash + 1;
  }
  if (query != std::string_view::npos) {
    out += '?';
    out += kHidden;
  }
  return out;
}

// ---- Versions, jobs and kernels ----

namespace {

// The parts of a valid version as numbers; nothing for any other text.
std::optional<std::vector<std::uint64_t>> version_parts(std::string_view version) {
  std::vector<std::uint64_t> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = version.find('.', start);
    const std::string_view part = version.substr(start, dot == std::string_view::npos ? dot : dot - start);
    // An empty part (as in "1..2", ".1" or "1."), a part of seven or more digits, or a fifth part
    // each make the whole version invalid.
    if (part.empty() || part.size() > kMaxVersionDigits || parts.size() == kMaxVersionParts) return std::nullopt;
    std::uint64_t n = 0;
    for (const char c : part) {
      if (!text::is_ascii_digit(c)) return std::nullopt;
      n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    parts.push_back(n);
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

}  // namespace

bool is_valid_version(std::string_view version) { return version_parts(version).has_value(); }

// Gives nothing if either side is invalid. The shorter list is padded with zeros, so "1.2" equals
// "1.2.0", and parts compare as numbers, so "1.10" is after "1.9" and "01" equals "1".
std::optional<std::strong_ordering> compare_versions(std::string_view a, std::string_view b) {
  auto left = version_parts(a);
  auto right = version_parts(b);
  if (!left || !right) return std::nullopt;
  const std::size_t n = std::max(left->size(), right->size());
  left->resize(n, 0);
  right->resize(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    if ((*left)[i] != (*right)[i]) return (*left)[i] <=> (*right)[i];
  }
  return std::strong_ordering::equal;
}

// 1 to kMaxJobBytes bytes of printable ASCII, with no spaces.
bool is_valid_job(std::string_view job) {
  if (job.empty() || job.size() > kMaxJobBytes) return false;
  return std::all_of(job.begin(), job.end(), [](char c) { return c >= '!' && c <= '~'; });
}

// A substring test. "4.9.84-cam" matches "4.9.84", and an empty expected value never matches
// anything.
bool kernel_matches(std::string_view running, std::string_view expected) {
  return !expected.empty() && running.find(expected) != std::string_view::npos;
}

// ---- The update command ----

device_msg::Cmd OtaParams::to_cmd(std::string job) const {
  device_msg::Cmd cmd = feature::make_cmd(std::move(job), std::string(kCmdName));
  cmd.params.emplace("sha256", value::Value::Text(sha256));
  // The size is clamped to INT64_MAX so it fits the signed Int value. Nothing here validates the
  // fields.
  cmd.params.emplace("size", value::Value::Int(static_cast<std::int64_t>(std::min<std::uint64_t>(size, INT64_MAX))));
  cmd.params.emplace("url", value::Value::Text(url));
  cmd.params.emplace("version", value::Value::Text(version));
  return cmd;
}

// Checks run in a fixed order: name, job, size, then url, sha256 and version. The first text param
// that is missing or not text is named in the error, and validate runs last on the filled params.
Result<OtaParams, std::string> OtaParams::from_cmd(const device_msg::Cmd& cmd) {
  if (cmd.name != kCmdName) return Err{std::string(kNotOta)};
  if (!is_valid_job(cmd.id)) return Err{std::string(kBadJob)};
  const auto size = feature::int_param(cmd, "size");
  // A size that is absent, not an integer, zero or negative is reported here, before the text
  // params are looked at.
  if (!size || *size < 1) return Err{bad_param("size")};
  OtaParams p;
  p.size = static_cast<std::uint64_t>(*size);
  const std::array<std::pair<std::string_view, std::string*>, 3> texts{
      {{"url", &p.url}, {"sha256", &p.sha256}, {"version", &p.version}}};
  for (const auto& [key, field] : texts) {
    const auto text = feature::text_param(cmd, key);
    if (!text) return Err{bad_param(key)};
    *field = std::string(*text);
  }
  // Lowercased before validate, so a digest sent in uppercase is accepted and stored lowercase.
  p.sha256 = text::ascii_lower(p.sha256);
  if (auto fault = p.validate()) return Err{std::move(*fault)};
  return p;
}

std::optional<std::string> OtaParams::validate() const {
  if (!parse_https_url(url)) return std::string(kBadUrl);
  if (sha256.size() != kShaDigits || !std::all_of(sha256.begin(), sha256.end(), is_hex_digit))
    return std::string(kBadSha);
  // Checked again here because validate can also be called on params built in code; from_cmd has
  // already refused values below 1.
  if (size < 1 || size > kMaxPackageBytes) return std::string(kBadSize);
  if (!is_valid_version(version)) return std::string(kBadVersion);
  return std::nullopt;
}

std::string debug(const OtaParams& params) {
  std::string out = "OtaParams { url: ";
  // Only the url is redacted; the digest and version are printed as they are.
  json::quote_to(out, redact_url(params.url));
  out += ", size: " + std::to_string(params.size) + ", sha256: ";
  json::quote_to(out, params.sha256);
  out += ", version: ";
  json::quote_to(out, params.version);
  out += " }";
  return out;
}

// ---- Refusals and failures ----

std::string_view OtaError::word() const { return words::word_of(kErrorWords, code); }

std::optional<OtaError> OtaError::parse(std::string_view w) {
  // Only the exact table words are accepted.
  if (auto c = words::parse_word(kErrorWords, w)) return OtaError(*c);
  return std::nullopt;
}

std::string_view OtaRefusal::word() const { return words::word_of(kRefusalWords, code); }

std::optional<OtaRefusal> OtaRefusal::parse(std::string_view w) {
  if (w == kKhongHoTroAccented) return OtaRefusal(KhongHoTro);
  if (auto c = words::parse_word(kRefusalWords, w)) return OtaRefusal(*c);
  return std::nullopt;
}

// ---- The progress and identity events ----

namespace {

// A string member of at most `max` bytes; anything else is absent.
std::optional<std::string> short_text(const Json& obj, std::string_view key, std::size_t max = kMaxEventTextBytes) {
  // A value that is not a string, or longer than max bytes, is treated the same as a missing key.
  auto s = feature::string_field(obj, key);
  if (!s || s->size() > max) return std::nullopt;
  return s;
}

// A percentage written as a non-negative integer, held at 100; an integer
// too large for any width is past 100 all the same.
std::optional<std::uint8_t> pct_field(const Json& obj) {
  const Json* j = obj.find("pct");
  // A non-integer such as 50.5 gives no percentage.
  if (j == nullptr || !j->is_integer()) return std::nullopt;
  // Any value that fits a uint64 is held at kMaxPct, so 250 is read as kMaxPct.
  if (const auto n = j->as_u64()) return static_cast<std::uint8_t>(std::min<std::uint64_t>(*n, kMaxPct));
  // A BigInt beyond uint64 counts as past the maximum only when it is positive. A negative one, or
  // one as_f64 cannot give, is absent.
  if (j->type() == json::Type::BigInt && j->as_f64().value_or(-1) > 0) return kMaxPct;
  return std::nullopt;
}

}  // namespace

std::string_view word(OtaState state) { return words::word_of(kStateWords, state); }

OtaProgress OtaProgress::tai(std::string job, std::uint64_t pct) {
  OtaProgress p(std::move(job), OtaState::Tai);
  // The constructor clamps pct, and to_json clamps it again, because pct can be set after
  // construction.
  p.pct = static_cast<std::uint8_t>(std::min<std::uint64_t>(pct, kMaxPct));
  return p;
}

OtaProgress OtaProgress::loi(std::string job, OtaError err, std::string msg) {
  OtaProgress p(std::move(job), OtaState::Loi);
  // Stores the error's wire word, not its code.
  p.err = std::string(err.word());
  p.msg = std::move(msg);
  return p;
}

std::string OtaProgress::to_json() const {
  feature::StateWriter w(kProgressTag);
  w.add("job", Json(job)).add("state", Json(word(state)));
  if (pct) w.add("pct", Json(std::min(*pct, kMaxPct)));
  w.add_opt("err", err);
  // The message is cut to kMaxWrittenMsgChars characters on output only; the stored msg keeps its
  // length.
  if (msg) w.add("msg", Json(text::first_chars(*msg, kMaxWrittenMsgChars)));
  return w.str();
}

Result<OtaProgress, std::string> OtaProgress::from_map(const Json& obj) {
  auto job = short_text(obj, "job");
  // The job must be present, non-empty, and at most kMaxEventTextBytes bytes.
  if (!job || job->empty()) return Err{std::string(kMissingJob)};
  const auto state = feature::string_field(obj, "state");
  if (!state) return Err{std::string(kMissingState)};
  // "unknown" itself is a word no camera sends; it reads as Unknown either way.
  OtaProgress p(std::move(*job), words::parse_word(kStateWords, *state).value_or(OtaState::Unknown));
  // pct, err and msg are optional. Oversized or ill-typed values are dropped silently instead of
  // failing the event.
  p.pct = pct_field(obj);
  p.err = short_text(obj, "err");
  p.msg = short_text(obj, "msg");
  return p;
}

std::string DeviceInfo::to_json() const {
  feature::StateWriter w(kInfoTag);
  // variant is written even when empty, but caps only when non-empty.
  w.add("variant", Json(variant));
  w.add_opt("board", board).add_opt("fw", fw).add_opt("build", build).add_opt("kernel", kernel);
  w.add_opt("rootfs_base", rootfs_base).add_opt("agent", agent).add_opt("ota_last", ota_last);
  w.add_opt("ota_job", ota_job);
  if (!caps.empty()) w.add("caps", Json(caps));
  return w.str();
}

// Never fails. A missing or oversized variant or caps becomes an empty string, so after a round
// trip an absent value and an empty one look the same.
DeviceInfo DeviceInfo::from_map(const Json& obj) {
  DeviceInfo d;
  d.board = short_text(obj, "board");
  d.fw = short_text(obj, "fw");
  d.build = short_text(obj, "build");
  d.kernel = short_text(obj, "kernel");
  d.rootfs_base = short_text(obj, "rootfs_base");
  d.agent = short_text(obj, "agent");
  d.ota_last = short_text(obj, "ota_last");
  d.variant = short_text(obj, "variant").value_or(std::string());
  d.ota_job = short_text(obj, "ota_job");
  d.caps = short_text(obj, "caps").value_or(std::string());
  return d;
}

// ---- The event envelope ----

namespace {

// A reader that cannot fail, as the envelope's kind.
template <typename State>
Result<DeviceEvent, std::string> state(State s) {
  return DeviceEvent{std::move(s)};
}

// A reader's own error text passed on.
template <typename State>
Result<DeviceEvent, std::string> fallible(Result<State, std::string> r) {
  // The reader's error text is passed on unchanged as the envelope's error.
  if (!r) return Err{r.error()};
  return DeviceEvent{std::move(r).value()};
}

}  // namespace

Result<DeviceEvent, std::string> DeviceEvent::from_json(std::string_view bytes) {
  auto parsed = device_msg::parse_object(bytes);
  // JSON that does not parse, or is not an object, fails with parse_object's own error.
  if (!parsed) return Err{parsed.error()};
  const Json& obj = *parsed;
  const Json* t = obj.find("t");
  const std::string* kind = t == nullptr ? nullptr : t->as_string();
  // A missing or non-string "t" is not an error; the event becomes Other with no kind.
  if (kind == nullptr) return DeviceEvent{Other{}};

  // Only the OtaProgress, RecList, RecModeResult and RecFormatResult readers can fail; the others
  // always yield their kind.
  if (*kind == kProgressTag) return fallible(OtaProgress::from_map(obj));
  if (*kind == cfg::kTag) return state(cfg::CfgState::from_map(obj));
  if (*kind == lens::kTag) return state(lens::LensState::from_map(obj));
  if (*kind == img::kTag) return state(img::ImgState::from_map(obj));
  if (*kind == ptz::kTag) return state(ptz::from_map(obj));
  if (*kind == lamp::kTag) return state(lamp::LampState::from_map(obj));
  if (*kind == rec::kTag) return fallible(rec::RecList::from_map(obj));
  if (*kind == rec_mode::kModeTag) return fallible(rec_mode::RecModeResult::from_map(obj));
  if (*kind == rec_mode::kFormatTag) return fallible(rec_mode::RecFormatResult::from_map(obj));
  if (*kind == wifi::kStateTag) return state(wifi::WifiState::from_map(obj));
  if (*kind == wifi::kScanTag) return state(wifi::WifiScan::from_map(obj));
  if (*kind == ai::kTag) return state(ai::AiState::from_map(obj));
  if (*kind == siren::kTag) return state(siren::SirenState::from_map(obj));
  if (*kind == detect::kTag) return state(detect::DetState::from_map(obj));
  if (*kind == kInfoTag) return state(DeviceInfo::from_map(obj));
  // An unknown tag is kept, cut to kMaxOtherKindChars characters.
  return DeviceEvent{Other{std::string(text::first_chars(*kind, kMaxOtherKindChars))}};
}

std::string DeviceEvent::to_json() const {
  return std::visit(
      [](const auto& payload) -> std::string {
        using T = std::decay_t<decltype(payload)>;
        // PTZ state is written by a free function; every other kind has its own to_json member.
        if constexpr (std::is_same_v<T, ptz::PtzState>) {
          return ptz::to_json(payload);
        } else if constexpr (std::is_same_v<T, Other>) {
          // Other writes just its tag, or "{}" when it has none.
          return payload.kind ? feature::StateWriter(*payload.kind).str() : std::string("{}");
        } else {
          return payload.to_json();
        }
      },
      v);
}

}  // namespace halmo_proto::ota
