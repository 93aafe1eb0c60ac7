/*
 * Wi-Fi settings for a camera: the refusal and security words, the records for a network and a
 * saved network, checks on SSIDs and keys, and the commands that change them. WifiCmd is built
 * through factories that check the SSID and the hex key. Through the kForms table it turns into a
 * generic device_msg::Cmd and back, and it also turns into the argument list of a control program.
 * That program's outputs (a JSON get reply, a one-line status and a tab-separated scan table) are
 * parsed into WifiCtlGet, WifiStatus and lists of WifiNet. WifiCtlGet::to_state turns a reply into
 * a WifiState, which, like WifiScan, is written and read back as a tagged JSON event.
 */
#include "halmo_proto/wifi.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <span>
#include <utility>

#include "halmo_proto/crypto.hpp"
#include "halmo_proto/feature.hpp"
#include "halmo_proto/fields.hpp"
#include "halmo_proto/text.hpp"
#include "halmo_proto/words.hpp"

namespace halmo_proto::wifi {

namespace {

using fields::Fields;
using json::Json;

// The wire words of the refusal codes; the static_assert checks their order at compile time.
constexpr words::Table<WifiRefusal::Code, 11> kRefusalWords{{
    {WifiRefusal::SsidSai, "ssid_sai"},
    {WifiRefusal::PskSai, "psk_sai"},
    {WifiRefusal::GiaTriSai, "gia_tri_sai"},
    {WifiRefusal::KhongCoMang, "khong_co_mang"},
    {WifiRefusal::DangDung, "dang_dung"},
    {WifiRefusal::TrungTen, "trung_ten"},
    {WifiRefusal::KhongHoTro, "khong_ho_tro"},
    {WifiRefusal::DangBan, "dang_ban"},
    {WifiRefusal::DaLuu, "da_luu"},
    {WifiRefusal::ApHong, "ap_hong"},
    {WifiRefusal::HetGio, "het_gio"},
}};
static_assert(words::in_order(kRefusalWords));
// Cameras with an older agent say it with accents.
constexpr std::string_view kKhongHoTroAccented = "không hỗ trợ";

constexpr words::Table<WifiSec::Code, 2> kSecWords{{{WifiSec::Open, "open"}, {WifiSec::Wpa, "wpa"}}};
static_assert(words::in_order(kSecWords));

// Field names in the order of each record's array form. read_record checks an array's length
// against their count.
constexpr std::array<std::string_view, 4> kNetKeys{"ssid", "rssi", "sec", "freq"};
constexpr std::array<std::string_view, 2> kSavedKeys{"ssid", "active"};
constexpr fields::Words kNetWords{.record = "struct WifiNet"};
constexpr fields::Words kSavedWords{.record = "struct WifiSaved"};

// An unknown word fails with a message naming both accepted words.
Result<WifiSec, std::string> sec_word(std::string_view word) {
  if (auto code = words::parse_word(kSecWords, word)) return WifiSec(*code);
  return Err{"unknown variant `" + std::string(word) + "`, expected `open` or `wpa`"};
}

// One record in its object form, or its array form of exactly the record's
// field count; `shape` is told for an array of another length.
template <typename T, std::size_t N, typename ReadFields>
Result<T, std::string> read_record(const Json& j, const std::array<std::string_view, N>& keys, fields::Words words,
                                   std::string_view shape, ReadFields&& read_fields) {
  // Example for WifiNet: an array of 3 reports length 3 with `shape`, and an array of 5 reports
  // length 5 with "fewer elements in array". Objects and other values go straight to
  // fields::read_record.
  if (const json::Array* items = j.as_array(); items != nullptr && items->size() != N) {
    return Err{fields::invalid_length(items->size(), items->size() < N ? shape : "fewer elements in array")};
  }
  return fields::read_record<T>(Fields(j, keys, words), std::forward<ReadFields>(read_fields));
}

// A character the SSID rule refuses: C0 controls, '"', DEL and C1 controls.
bool refused_in_ssid(char32_t c) { return c < 0x20 || c == U'"' || (c >= 0x7f && c <= 0x9f); }

constexpr words::Table<WifiFailReason, 4> kFailWords{{
    {WifiFailReason::NoLink, "no_link"},
    {WifiFailReason::NoIp, "no_ip"},
    {WifiFailReason::NoNet, "no_net"},
    {WifiFailReason::Other, "other"},
}};
static_assert(words::in_order(kFailWords));

// The commands in the order of WifiCmd's variants, with the params each takes.
enum class Form : std::uint8_t { Get, Scan, Set, Edit, Add, Forget };
// One command's wire name and the param names it may carry.
struct CmdForm {
  std::string_view name;
  std::array<std::string_view, 3> params;  // empty words fill the rest
};
constexpr std::array<CmdForm, 6> kForms{{
    {kGetName, {}},
    {kScanName, {}},
    {kSetName, {"ssid", "psk"}},
    {kEditName, {"old", "ssid", "psk"}},
    {kAddName, {"ssid", "psk"}},
    {kForgetName, {"ssid"}},
}};
// Only the count is checked here. form_of, name() and from_cmd also rely on kForms listing the
// commands in the order of WifiCmd::v's alternatives.
static_assert(kForms.size() == std::variant_size_v<decltype(WifiCmd::v)>);

// A linear search by name; the index found is the Form.
std::optional<Form> form_of(std::string_view name) {
  for (std::size_t i = 0; i < kForms.size(); ++i) {
    if (kForms[i].name == name) return static_cast<Form>(i);
  }
  return std::nullopt;
}

// Every param is one the command takes, and Text.
bool params_fit(const device_msg::Cmd& cmd, Form form) {
  const auto& allowed = kForms[static_cast<std::size_t>(form)].params;
  return std::all_of(cmd.params.begin(), cmd.params.end(), [&](const auto& entry) {
    // An empty key would match the empty words that pad `params`, so it is refused first. An
    // unknown key or a non-text value refuses the whole command. Absent params pass here and are
    // checked by the caller.
    const bool known = !entry.first.empty() && std::find(allowed.begin(), allowed.end(), entry.first) != allowed.end();
    return known && entry.second.is_text();
  });
}

// Stands in for a key in debug output.
constexpr std::string_view kHiddenKey = "<ẩn>";
constexpr std::string_view kNoIp = "noip";
// The state that counts as connected in to_state when not in AP mode.
constexpr std::string_view kCompleted = "COMPLETED";

// A string member of 1 to `max` bytes; anything else is absent.
std::optional<std::string> bounded_text(const Json& obj, std::string_view key, std::size_t max) {
  auto s = feature::string_field(obj, key);
  // Empty text, or text over `max` bytes, reads as absent rather than as an error.
  if (!s || s->empty() || s->size() > max) return std::nullopt;
  return s;
}

std::optional<std::int32_t> rssi_field(const Json& obj) {
  // int_field is given -150 and -1 as bounds; anything else reads as absent.
  auto n = feature::int_field(obj, "rssi", -150, -1);
  if (!n) return std::nullopt;
  return static_cast<std::int32_t>(*n);
}

// The elements of an array member that `read` takes and whose "ssid" fits an
// event, the first `max` of them; anything but an array gives none.
template <typename T>
std::vector<T> event_list(const Json& obj, std::string_view key, std::size_t max) {
  std::vector<T> out;
  const Json* j = obj.find(key);
  const json::Array* items = j == nullptr ? nullptr : j->as_array();
  if (items == nullptr) return out;
  for (const Json& item : *items) {
    // Only kept records count toward `max`; rejected ones are skipped and reading goes on.
    if (out.size() == max) break;
    auto record = T::from_json(item);
    // kMaxEventSsidBytes bounds the names carried inside events.
    if (record && record->ssid.size() <= kMaxEventSsidBytes) out.push_back(std::move(record).value());
  }
  return out;
}

// Records as an array of objects with their keys sorted, at most `max`.
template <typename T>
Json sorted_list(const std::vector<T>& items, std::size_t max) {
  json::Array out;
  // Items past `max` are left out, and each record's keys are sorted by json::sorted_deep.
  for (std::size_t i = 0; i < items.size() && i < max; ++i) out.push_back(json::sorted_deep(items[i].to_json_value()));
  return Json(std::move(out));
}

// ---- Control-program helpers ----

// A signed 32-bit decimal number with one optional "+" or "-".
std::optional<std::int32_t> parse_signed32(std::string_view s) {
  bool negative = false;
  if (!s.empty() && s.front() == '-') {
    negative = true;
    s.remove_prefix(1);
    // "-+5" is no number.
    if (!s.empty() && s.front() == '+') return std::nullopt;
  }
  // A '+' with no '-' before it reaches parse_decimal, which drops it. The negative limit is one
  // higher, so -2147483648 parses.
  const auto magnitude = text::parse_decimal(s, negative ? 2147483648ULL : 2147483647ULL);
  if (!magnitude) return std::nullopt;
  // Negating in 64 bits keeps -2147483648 in range before the cast.
  return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(*magnitude) : static_cast<std::int64_t>(*magnitude));
}

// One line of the scan table, or nothing when the line is to be skipped.
std::optional<WifiNet> scan_line(std::string_view line) {
  std::array<std::string_view, 5> field{};
  // The first four tab-separated fields are cut off; the fifth keeps the rest of the line, tabs
  // included.
  for (std::size_t i = 0; i < 4; ++i) {
    auto cut = text::split_once(line, '\t');
    if (!cut) return std::nullopt;
    field[i] = cut->first;
    line = cut->second;
  }
  field[4] = line;
  // The first field must hold exactly five colons. Example:
  // "0:1:2:3:4:5\t2437\t-52\t[WPA2-PSK-CCMP][ESS]\tHome" gives Home at level -52, Wpa, 2437.
  if (std::count(field[0].begin(), field[0].end(), ':') != 5) return std::nullopt;
  // Frequency and level may carry spaces around them, which trim removes.
  const auto freq = text::parse_decimal(text::trim(field[1]), UINT32_MAX);
  const auto level = parse_signed32(text::trim(field[2]));
  if (!freq || !level) return std::nullopt;
  std::string ssid = decode_wpa_escapes(field[4]);
  // A name that was not UTF-8 decodes with U+FFFD in it. The SSID rule also
  // refuses the empty name and the NULs of a hidden network.
  if (ssid.find("\xEF\xBF\xBD") != std::string::npos || !ssid_ok(ssid)) return std::nullopt;
  return WifiNet{std::move(ssid), *level, WifiSec::from_flags(field[3]), static_cast<std::uint32_t>(*freq)};
}

}  // namespace

// ---- Refusals ----

std::string_view WifiRefusal::word() const { return words::word_of(kRefusalWords, code); }

std::optional<WifiRefusal> WifiRefusal::parse(std::string_view word) {
  // The accented spelling is accepted only here; word() always writes the ASCII word.
  if (word == kKhongHoTroAccented) return WifiRefusal(KhongHoTro);
  if (auto code = words::parse_word(kRefusalWords, word)) return WifiRefusal(*code);
  return std::nullopt;
}

// ---- Security ----

std::string_view WifiSec::word() const { return words::word_of(kSecWords, code); }

Result<WifiSec, std::string> WifiSec::from_json(const Json& j) {
  return fields::unit_variant(j, sec_word, "enum WifiSec", false);
}

Json WifiSec::to_json_value() const { return Json(word()); }

WifiSec WifiSec::from_flags(std::string_view flags) {
  // Folding the flags to lower case matches the suite names in any case.
  const std::string folded = text::ascii_lower(flags);
  // This is a substring match. "[WPA2-PSK-CCMP]" folds to text containing "wpa", while flags that
  // name none of the three, such as "[ESS]", give Open.
  for (std::string_view suite : {"wpa", "rsn", "sae"}) {
    if (folded.find(suite) != std::string::npos) return WifiSec(Wpa);
  }
  return WifiSec(Open);
}

// ---- Records ----

Result<WifiNet, std::string> WifiNet::from_json(const Json& j) {
  return read_record<WifiNet>(j, kNetKeys, kNetWords, "struct WifiNet with 4 elements", [](Fields& f) {
    WifiNet net;
    net.ssid = f.text("ssid");
    net.rssi = f.required("rssi", Fields::as_int<std::int32_t>);
    net.sec = f.required("sec", WifiSec::from_json);
    net.freq = f.required("freq", Fields::as_int<std::uint32_t>);
    return net;
  });
}

std::optional<WifiNet> WifiNet::parse(std::string_view text) { return fields::parse_text<WifiNet>(text); }

Json WifiNet::to_json_value() const {
  return Json::object({{"ssid", ssid}, {"rssi", rssi}, {"sec", sec.to_json_value()}, {"freq", freq}});
}

std::string WifiNet::to_json() const { return json::write(to_json_value()); }

Result<WifiSaved, std::string> WifiSaved::from_json(const Json& j) {
  return read_record<WifiSaved>(j, kSavedKeys, kSavedWords, "struct WifiSaved with 2 elements", [](Fields& f) {
    WifiSaved saved;
    saved.ssid = f.text("ssid");
    saved.active = f.flag("active");
    return saved;
  });
}

std::optional<WifiSaved> WifiSaved::parse(std::string_view text) { return fields::parse_text<WifiSaved>(text); }

Json WifiSaved::to_json_value() const { return Json::object({{"ssid", ssid}, {"active", active}}); }

std::string WifiSaved::to_json() const { return json::write(to_json_value()); }

// ---- Checks ----

bool ssid_ok(std::string_view ssid) {
  // The length limit is in bytes, checked before decoding.
  if (ssid.empty() || ssid.size() > kMaxSsidBytes) return false;
  for (std::size_t at = 0; at < ssid.size();) {
    const std::optional<char32_t> c = text::next_char(ssid, at);
    // Malformed UTF-8 fails the same way as a refused character. For example, a name containing a
    // '"' is refused for that quote.
    if (!c || refused_in_ssid(*c)) return false;
  }
  return true;
}

Result<std::string, WifiRefusal> check_ssid(std::string_view ssid) {
  if (!ssid_ok(ssid)) return Err{WifiRefusal(WifiRefusal::SsidSai)};
  return std::string(ssid);
}

bool psk_ok(std::string_view psk) {
  // Exactly kPskDigits hex digits, in either case; unhex is used only to check them.
  return psk.size() == kPskDigits && text::unhex(psk).has_value();
}

Result<std::string, WifiRefusal> wpa_psk(std::string_view passphrase, std::string_view ssid) {
  if (!ssid_ok(ssid)) return Err{WifiRefusal(WifiRefusal::SsidSai)};
  // The length and the byte range below are both checked in bytes, and only printable ASCII from
  // 0x20 to 0x7E is allowed.
  if (passphrase.size() < kMinPassphraseBytes || passphrase.size() > kMaxPassphraseBytes)
    return Err{WifiRefusal(WifiRefusal::PskSai)};
  for (const char c : passphrase) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7e) return Err{WifiRefusal(WifiRefusal::PskSai)};
  }
  std::array<std::uint8_t, kPskBytes> key{};
  // The SSID is the salt, so the same passphrase gives a different key for each network.
  crypto::pbkdf2_hmac_sha1(passphrase, ssid, kPskIterations, key);
  std::string out = text::hex(crypto::view(key));
  // The raw key array is wiped as soon as its hex form is made.
  crypto::wipe(key);
  return out;
}

// ---- Device commands ----

Result<WifiCmd, WifiRefusal> WifiCmd::set(std::string_view ssid, std::string_view psk) {
  // The SSID is checked before the key, so a command that is bad in both is refused as SsidSai.
  if (!ssid_ok(ssid)) return Err{WifiRefusal(WifiRefusal::SsidSai)};
  if (!psk_ok(psk)) return Err{WifiRefusal(WifiRefusal::PskSai)};
  return WifiCmd{Set{std::string(ssid), std::string(psk)}};
}

Result<WifiCmd, WifiRefusal> WifiCmd::add(std::string_view ssid, std::string_view psk) {
  if (!ssid_ok(ssid)) return Err{WifiRefusal(WifiRefusal::SsidSai)};
  if (!psk_ok(psk)) return Err{WifiRefusal(WifiRefusal::PskSai)};
  return WifiCmd{Add{std::string(ssid), std::string(psk)}};
}

Result<WifiCmd, WifiRefusal> WifiCmd::edit(std::string_view old, std::string_view ssid,
                                           std::optional<std::string_view> psk) {
  if (!ssid_ok(old) || !ssid_ok(ssid)) return Err{WifiRefusal(WifiRefusal::SsidSai)};
  // A missing key is refused: as GiaTriSai when the old and new names match, and as PskSai
  // otherwise.
  if (!psk) return Err{WifiRefusal(old == ssid ? WifiRefusal::GiaTriSai : WifiRefusal::PskSai)};
  if (!psk_ok(*psk)) return Err{WifiRefusal(WifiRefusal::PskSai)};
  return WifiCmd{Edit{std::string(old), std::string(ssid), std::string(*psk)}};
}

Result<WifiCmd, WifiRefusal> WifiCmd::forget(std::string_view ssid) {
  if (!ssid_ok(ssid)) return Err{WifiRefusal(WifiRefusal::SsidSai)};
  return WifiCmd{Forget{std::string(ssid)}};
}

// This holds only while kForms follows the order of v's alternatives.
std::string_view WifiCmd::name() const { return kForms[v.index()].name; }

bool WifiCmd::is_wifi_cmd(std::string_view name) { return form_of(name).has_value(); }

device_msg::Cmd WifiCmd::to_cmd(std::string id) const {
  // Get and Scan carry no params. The other forms carry each field under the name kForms lists for
  // it.
  device_msg::Cmd cmd = feature::make_cmd(std::move(id), std::string(name()));
  auto put = [&](std::string_view key, const std::string& value) {
    cmd.params.emplace(std::string(key), value::Value::Text(value));
  };
  if (const auto* set = std::get_if<Set>(&v)) {
    put("ssid", set->ssid);
    put("psk", set->psk);
  } else if (const auto* edit = std::get_if<Edit>(&v)) {
    put("old", edit->old);
    put("ssid", edit->ssid);
    // An edit without a key sends no "psk" param.
    if (edit->psk) put("psk", *edit->psk);
  } else if (const auto* added = std::get_if<Add>(&v)) {
    put("ssid", added->ssid);
    put("psk", added->psk);
  } else if (const auto* forget = std::get_if<Forget>(&v)) {
    put("ssid", forget->ssid);
  }
  return cmd;
}

Result<WifiCmd, WifiRefusal> WifiCmd::from_cmd(const device_msg::Cmd& cmd) {
  const auto form = form_of(cmd.name);
  // An unknown name gives KhongHoTro before any param is looked at.
  if (!form) return Err{WifiRefusal(WifiRefusal::KhongHoTro)};
  // Every param is looked at before any is used.
  if (!params_fit(cmd, *form)) return Err{WifiRefusal(WifiRefusal::GiaTriSai)};

  // Both are read once for the forms that need them; a missing one is nullopt.
  const auto ssid = feature::text_param(cmd, "ssid");
  const auto psk = feature::text_param(cmd, "psk");
  switch (*form) {
    case Form::Get:
      return WifiCmd{Get{}};
    case Form::Scan:
      return WifiCmd{Scan{}};
    case Form::Set:
    case Form::Add:
      if (!ssid) return Err{WifiRefusal(WifiRefusal::SsidSai)};
      if (!psk) return Err{WifiRefusal(WifiRefusal::PskSai)};
      // A missing name is reported before a missing key, and set and add then run their own
      // checks.
      return *form == Form::Set ? set(*ssid, *psk) : add(*ssid, *psk);
    case Form::Edit: {
      const auto old = feature::text_param(cmd, "old");
      if (!old || !ssid) return Err{WifiRefusal(WifiRefusal::SsidSai)};
      // `psk` may be absent here; edit refuses that case with its own code.
      return edit(*old, *ssid, psk);
    }
    case Form::Forget:
      break;
  }
  if (!ssid) return Err{WifiRefusal(WifiRefusal::SsidSai)};
  return forget(*ssid);
}

std::vector<std::string> WifiCmd::ctl_args() const {
  // The key, when there is one, goes last, after the arguments ctl_args_env gives.
  std::vector<std::string> args = ctl_args_env();
  if (auto k = key()) args.emplace_back(*k);
  return args;
}

std::vector<std::string> WifiCmd::ctl_args_env() const {
  // Set uses the "set-bg" action. No form here puts the key among these arguments.
  if (std::holds_alternative<Get>(v)) return {"get"};
  if (std::holds_alternative<Scan>(v)) return {"scan"};
  if (const auto* set = std::get_if<Set>(&v)) return {"set-bg", set->ssid};
  if (const auto* edit = std::get_if<Edit>(&v)) return {"edit", edit->old, edit->ssid};
  if (const auto* added = std::get_if<Add>(&v)) return {"add", added->ssid};
  // Anything not matched above is taken as Forget.
  return {"forget", std::get<Forget>(v).ssid};
}

std::optional<std::string_view> WifiCmd::key() const {
  if (const auto* set = std::get_if<Set>(&v)) return set->psk;
  if (const auto* added = std::get_if<Add>(&v)) return added->psk;
  // Get, Scan, Forget and an edit without a key have none.
  if (const auto* edit = std::get_if<Edit>(&v); edit != nullptr && edit->psk) return *edit->psk;
  return std::nullopt;
}

std::string debug(const WifiCmd& cmd) {
  std::string out;
  // Appends " { key: " for the first field and ", key: " for each one after it, with the value
  // quoted as JSON.
  auto field = [&](std::string_view key, std::string_view value, bool first = false) {
    out += first ? " { " : ", ";
    out += key;
    out += ": ";
    json::quote_to(out, value);
  };
  if (std::holds_alternative<WifiCmd::Get>(cmd.v)) return "Get";
  if (std::holds_alternative<WifiCmd::Scan>(cmd.v)) return "Scan";
  if (const auto* set = std::get_if<WifiCmd::Set>(&cmd.v)) {
    out = "Set";
    field("ssid", set->ssid, true);
    // Keys never appear in this output. Each one prints as the quoted kHiddenKey, and an edit
    // shows Some(...) or None depending on whether it has one.
    field("psk", kHiddenKey);
  } else if (const auto* edit = std::get_if<WifiCmd::Edit>(&cmd.v)) {
    out = "Edit";
    field("old", edit->old, true);
    field("ssid", edit->ssid);
    out += ", psk: ";
    if (edit->psk) {
      out += "Some(";
      json::quote_to(out, kHiddenKey);
      out += ")";
    } else {
      out += "None";
    }
  } else if (const auto* added = std::get_if<WifiCmd::Add>(&cmd.v)) {
    out = "Add";
    field("ssid", added->ssid, true);
    field("psk", kHiddenKey);
  } else {
    out = "Forget";
    field("ssid", std::get<WifiCmd::Forget>(cmd.v).ssid, true);
  }
  out += " }";
  return out;
}

// ---- State events ----

std::string_view word(WifiFailReason reason) { return words::word_of(kFailWords, reason); }

WifiFailReason parse_fail_reason(std::string_view w) {
  // Unknown words read as Other.
  return words::parse_word(kFailWords, w).value_or(WifiFailReason::Other);
}

Json WifiResult::to_json_value() const {
  if (const auto* failure = std::get_if<Failure>(&v))
    return Json::object({{"ok", false}, {"reason", word(failure->reason)}});
  const auto& success = std::get<Success>(v);
  // Keys are written in sorted order, "ip" before "ok". A success without an ip writes only the
  // "ok" member.
  if (success.ip) return Json::object({{"ip", *success.ip}, {"ok", true}});
  return Json::object({{"ok", true}});
}

std::optional<WifiResult> WifiResult::from_map(const Json& obj) {
  const auto ok = feature::flag_field(obj, "ok");
  // Without an "ok" boolean there is no result.
  if (!ok) return std::nullopt;
  // A bad or missing ip gives a success without one, rather than no result.
  if (*ok) return WifiResult{Success{bounded_text(obj, "ip", kMaxEventTextBytes)}};
  const auto reason = feature::string_field(obj, "reason");
  // A missing reason reads as Other.
  return WifiResult{Failure{reason ? parse_fail_reason(*reason) : WifiFailReason::Other}};
}

std::string WifiState::to_json() const {
  feature::StateWriter w(kStateTag);
  w.add_opt("ref", ref);
  if (link) w.add("link", Json(cfg::word(*link)));
  w.add_opt("ssid", ssid).add_opt("ip", ip).add_opt("rssi", rssi);
  // "saved" is always written, as an empty array when there are none; the optional members are
  // written only when set.
  w.add("saved", sorted_list(saved, kMaxSaved));
  if (result) w.add("result", result->to_json_value());
  return w.str();
}

WifiState WifiState::from_map(const Json& obj) {
  WifiState s;
  // Each member is read on its own, so a bad one is left unset without dropping the rest.
  s.saved = event_list<WifiSaved>(obj, "saved", kMaxSaved);
  s.ref = bounded_text(obj, "ref", kMaxEventTextBytes);
  s.link = feature::word_field<WifiLink>(obj, "link", cfg::parse_link);
  s.ssid = bounded_text(obj, "ssid", kMaxEventSsidBytes);
  s.ip = bounded_text(obj, "ip", kMaxEventTextBytes);
  s.rssi = rssi_field(obj);
  // A result that is present but not an object is ignored.
  if (const Json* result = obj.find("result"); result != nullptr && result->is_object())
    s.result = WifiResult::from_map(*result);
  return s;
}

std::optional<WifiState> WifiState::from_event(std::string_view bytes) {
  // event_map checks the bytes against kStateTag before any member is read.
  auto obj = event_map(bytes, kStateTag);
  if (!obj) return std::nullopt;
  return from_map(*obj);
}

std::string WifiScan::to_json() const {
  feature::StateWriter w(kScanTag);
  w.add_opt("ref", ref).add("cached", Json(cached)).add("nets", sorted_list(nets, kMaxScanNets));
  return w.str();
}

WifiScan WifiScan::from_map(const Json& obj) {
  WifiScan s;
  s.nets = event_list<WifiNet>(obj, "nets", kMaxScanNets);
  s.ref = bounded_text(obj, "ref", kMaxEventTextBytes);
  // A missing or non-boolean "cached" reads as false.
  s.cached = feature::flag_field(obj, "cached").value_or(false);
  return s;
}

std::optional<WifiScan> WifiScan::from_event(std::string_view bytes) {
  auto obj = event_map(bytes, kScanTag);
  if (!obj) return std::nullopt;
  return from_map(*obj);
}

std::optional<Json> event_map(std::string_view bytes, std::string_view word) {
  return feature::event_object(bytes, word);
}

// ---- The control program's outputs ----

std::optional<WifiCtlGet> WifiCtlGet::parse(std::string_view output) {
  std::string line;
  // After trimming, each byte below 0x20 becomes U+FFFD, so raw control bytes inside a JSON string
  // do not make the parse fail.
  for (const char c : text::trim(output)) {
    if (static_cast<unsigned char>(c) < 0x20) {
      line += "\xEF\xBF\xBD";
    } else {
      line += c;
    }
  }
  const auto obj = json::parse(line);
  if (!obj || !obj->is_object()) return std::nullopt;

  WifiCtlGet g;
  // A missing state reads as empty text, which to_state treats as not connected.
  g.state = feature::string_field(*obj, "state").value_or(std::string());
  if (const Json* saved = obj->find("saved")) {
    if (const json::Array* names = saved->as_array()) {
      for (const Json& name : *names) {
        // At most kMaxSaved names are kept, and only non-empty strings count.
        if (g.saved.size() == kMaxSaved) break;
        if (const std::string* s = name.as_string(); s != nullptr && !s->empty()) g.saved.push_back(*s);
      }
    }
  }
  // The ssid is run through decode_wpa_escapes; an empty one stays unset.
  if (auto ssid = feature::string_field(*obj, "ssid"); ssid && !ssid->empty()) g.ssid = decode_wpa_escapes(*ssid);
  g.ip = bounded_text(*obj, "ip", kMaxEventTextBytes);
  g.rssi = rssi_field(*obj);
  // AP mode is set only when "mode" is exactly "ap".
  g.ap = feature::string_field(*obj, "mode") == "ap";
  return g;
}

WifiState WifiCtlGet::to_state(std::optional<std::string> ref, bool wired) const {
  const bool connected = !ap && state == kCompleted;
  WifiState s;
  s.ref = std::move(ref);
  // Wired gives Lan even when connected, and in that case ssid, ip and rssi are still filled in
  // below. Otherwise AP mode comes before a finished association.
  s.link = wired ? WifiLink::Lan : ap ? WifiLink::Ap : connected ? WifiLink::Wifi : WifiLink::None;
  if (connected) {
    s.ssid = ssid;
    s.ip = ip;
    s.rssi = rssi;
  }
  s.saved.reserve(saved.size());
  // A saved name is active only when connected and equal to the current ssid.
  for (const std::string& name : saved) s.saved.push_back(WifiSaved{name, connected && ssid && *ssid == name});
  return s;
}

std::optional<WifiStatus> WifiStatus::parse(std::string_view text) {
  // Only the first line counts, and trailing carriage returns are removed from it.
  std::string_view line = text.substr(0, text.find('\n'));
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const auto head = text::split_once(line, ' ');
  if (!head) return std::nullopt;
  const auto [word, rest] = *head;
  if (word == "RUNNING") {
    // RUNNING needs something after its space, which is kept whole.
    if (rest.empty()) return std::nullopt;
    return WifiStatus{Running{std::string(rest)}};
  }
  if (word != "OK" && word != "FAIL") return std::nullopt;
  const auto tail = text::split_once(rest, ' ');
  // OK and FAIL need a non-empty token and message, and the message keeps its spaces. Example:
  // "FAIL no_ip gave up" gives a Failure with NoIp and the message "gave up"; "OK noip done" gives
  // a Success without an ip.
  if (!tail || tail->first.empty() || tail->second.empty()) return std::nullopt;
  const auto [token, said] = *tail;
  WifiResult result;
  if (word == "FAIL") {
    result.v = WifiResult::Failure{parse_fail_reason(token)};
  } else {
    WifiResult::Success success;
    // An ip longer than kMaxEventTextBytes is dropped rather than refused.
    if (token != kNoIp && token.size() <= kMaxEventTextBytes) success.ip = std::string(token);
    result.v = std::move(success);
  }
  return WifiStatus{Done{std::move(result), std::string(said)}};
}

std::vector<WifiNet> parse_scan_results(std::string_view text) {
  // One network per name: a later line replaces it only when strictly stronger.
  std::map<std::string, WifiNet, std::less<>> by_name;
  std::size_t start = 0;
  // `<=` lets the last line run even with no newline after it. A trailing newline leads to one
  // empty line, which scan_line skips.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    if (auto net = scan_line(line)) {
      auto [at, fresh] = by_name.try_emplace(net->ssid, *net);
      // On a tie, the line seen first is kept.
      if (!fresh && net->rssi > at->second.rssi) at->second = std::move(*net);
    }
    start = end + 1;
  }
  std::vector<WifiNet> nets;
  nets.reserve(by_name.size());
  for (auto& entry : by_name) nets.push_back(std::move(entry.second));
  // The map gave them in name order; a stable sort by level keeps it for ties.
  std::stable_sort(nets.begin(), nets.end(), [](const WifiNet& a, const WifiNet& b) { return a.rssi > b.rssi; });
  // The list is cut after sorting, so the strongest networks are the ones kept.
  if (nets.size() > kMaxScanNets) nets.resize(kMaxScanNets);
  return nets;
}

std::string decode_wpa_escapes(std::string_view escaped) {
  std::string bytes;
  bytes.reserve(escaped.size());
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    const char c = escaped[i];
    // A backslash at the very end is kept as it is.
    if (c != '\\' || i + 1 == escaped.size()) {
      bytes += c;
      continue;
    }
    const char next = escaped[i + 1];
    char plain = 0;
    switch (next) {
      case '"': plain = '"'; break;
      case '\\': plain = '\\'; break;
      case 'e': plain = '\x1b'; break;
      case 'n': plain = '\n'; break;
      case 'r': plain = '\r'; break;
      case 't': plain = '\t'; break;
      default: break;
    }
    // \x takes exactly two hex digits, and both must be inside the text: "My\x20Net" gives "My
    // Net".
    const std::optional<std::uint8_t> hex =
        next == 'x' && i + 3 < escaped.size() ? text::hex_byte(escaped[i + 2], escaped[i + 3]) : std::nullopt;
    // `plain` stays 0 for 'x' and for unknown letters, so those go to the hex test or to the
    // plain-backslash case.
    if (plain != 0) {
      bytes += plain;
      ++i;
    } else if (hex) {
      bytes += static_cast<char>(*hex);
      i += 3;
    } else {
      bytes += c;  // a plain backslash; decoding goes on with the byte after it
    }
  }
  // Bytes that do not form UTF-8, whether from \x escapes or raw, become U+FFFD here.
  return text::lossy_utf8(bytes);
}

}  // namespace halmo_proto::wifi
