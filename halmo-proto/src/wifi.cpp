#include "halmo_proto/wifi.hpp"

#include <array>
#include <span>

#include "halmo_proto/crypto.hpp"
#include "halmo_proto/fields.hpp"
#include "halmo_proto/text.hpp"
#include "halmo_proto/words.hpp"

namespace halmo_proto::wifi {

namespace {

using fields::Fields;
using json::Json;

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

constexpr std::array<std::string_view, 4> kNetKeys{"ssid", "rssi", "sec", "freq"};
constexpr std::array<std::string_view, 2> kSavedKeys{"ssid", "active"};
constexpr fields::Words kNetWords{.record = "struct WifiNet"};
constexpr fields::Words kSavedWords{.record = "struct WifiSaved"};

Result<WifiSec, std::string> sec_word(std::string_view word) {
  if (auto code = words::parse_word(kSecWords, word)) return WifiSec(*code);
  return Err{"unknown variant `" + std::string(word) + "`, expected `open` or `wpa`"};
}

// One record in its object form, or its array form of exactly the record's
// field count; `shape` is told for an array of another length.
template <typename T, std::size_t N, typename ReadFields>
Result<T, std::string> read_record(const Json& j, const std::array<std::string_view, N>& keys, fields::Words words,
                                   std::string_view shape, ReadFields&& read_fields) {
  if (const json::Array* items = j.as_array(); items != nullptr && items->size() != N) {
    return Err{fields::invalid_length(items->size(), items->size() < N ? shape : "fewer elements in array")};
  }
  return fields::read_record<T>(Fields(j, keys, words), std::forward<ReadFields>(read_fields));
}

// A character the SSID rule refuses: C0 controls, '"', DEL and C1 controls.
bool refused_in_ssid(char32_t c) { return c < 0x20 || c == U'"' || (c >= 0x7f && c <= 0x9f); }

}  // namespace

// ---- Refusals ----

std::string_view WifiRefusal::word() const { return words::word_of(kRefusalWords, code); }

std::optional<WifiRefusal> WifiRefusal::parse(std::string_view word) {
  if (word == kKhongHoTroAccented) return WifiRefusal(KhongHoTro);
  if (auto code = words::parse_word(kRefusalWords, word)) return WifiRefusal(*code);
  return std::nullopt;
}

// ---- Security ----

std::string_view WifiSec::word() const { return words::word_of(kSecWords, code); }

Result<WifiSec, std::string> WifiSec::from_json(const Json& j) {
  if (const std::string* word = j.as_string()) return sec_word(*word);
  if (const json::Object* members = j.as_object()) {
    if (members->size() != 1) return Err{std::string("invalid value: expected map with a single key")};
    const auto& [word, unit] = members->front();
    auto sec = sec_word(word);
    if (sec && !unit.is_null()) return Err{fields::invalid_type("unit variant")};
    return sec;
  }
  return Err{fields::invalid_type("enum WifiSec")};
}

Json WifiSec::to_json_value() const { return Json(word()); }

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

std::optional<WifiNet> WifiNet::parse(std::string_view text) {
  auto j = json::parse(text);
  if (!j) return std::nullopt;
  return ok_or_none(from_json(*j));
}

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

std::optional<WifiSaved> WifiSaved::parse(std::string_view text) {
  auto j = json::parse(text);
  if (!j) return std::nullopt;
  return ok_or_none(from_json(*j));
}

Json WifiSaved::to_json_value() const { return Json::object({{"ssid", ssid}, {"active", active}}); }

std::string WifiSaved::to_json() const { return json::write(to_json_value()); }

// ---- Checks ----

bool ssid_ok(std::string_view ssid) {
  if (ssid.empty() || ssid.size() > kMaxSsidBytes) return false;
  for (std::size_t at = 0; at < ssid.size();) {
    const std::optional<char32_t> c = text::next_char(ssid, at);
    if (!c || refused_in_ssid(*c)) return false;
  }
  return true;
}

Result<std::string, WifiRefusal> check_ssid(std::string_view ssid) {
  if (!ssid_ok(ssid)) return Err{WifiRefusal(WifiRefusal::SsidSai)};
  return std::string(ssid);
}

bool psk_ok(std::string_view psk) {
  return psk.size() == kPskDigits && text::unhex(psk).has_value();
}

Result<std::string, WifiRefusal> wpa_psk(std::string_view passphrase, std::string_view ssid) {
  if (!ssid_ok(ssid)) return Err{WifiRefusal(WifiRefusal::SsidSai)};
  if (passphrase.size() < kMinPassphraseBytes || passphrase.size() > kMaxPassphraseBytes)
    return Err{WifiRefusal(WifiRefusal::PskSai)};
  for (const char c : passphrase) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7e) return Err{WifiRefusal(WifiRefusal::PskSai)};
  }
  std::array<std::uint8_t, kPskBytes> key{};
  crypto::pbkdf2_hmac_sha1(passphrase, ssid, kPskIterations, key);
  std::string out = text::hex(crypto::view(key));
  crypto::wipe(key);
  return out;
}

}  // namespace halmo_proto::wifi
