/*
 * Turns the camera's WiFi lists and replies into rows and Vietnamese messages for the app.
 * scan_rows folds scan results into one row per usable name and marks saved and active ones from
 * the saved list. saved_rows puts the active network first and locks it unless the camera is on
 * cable. pass_error, add_error and hash_pass check input before a request is sent, and hash_pass
 * also derives the key with proto::wpa_psk. set_text, error_text and refusal_text map outcomes and
 * error codes to text, handing codes not handled here to camcfg::error_text.
 */
#include "halmo_client/wifi.hpp"

#include <algorithm>
#include <cstddef>
#include <string>

#include "halmo_client/camcfg.hpp"
#include "halmo_proto/text.hpp"

namespace halmo_client::wifi {
namespace {

namespace proto = halmo_proto::wifi;
namespace text = halmo_proto::text;
using halmo_proto::Err;
using proto::WifiRefusal;
using proto::WifiSec;

constexpr std::string_view kSsidBad = "Tên mạng này camera không nhận (dài quá 32 byte hoặc có dấu nháy kép).";
constexpr std::string_view kPassEmpty = "Nhập mật khẩu WiFi.";
constexpr std::string_view kPassChars = "Mật khẩu chỉ gồm chữ không dấu, số và ký hiệu.";
constexpr std::string_view kPassLength = "Mật khẩu WiFi từ 8 đến 63 ký tự.";
constexpr std::string_view kSsidEmpty = "Nhập tên WiFi.";
constexpr std::string_view kAlreadySaved = "Mạng này đã lưu. Muốn đổi mật khẩu thì bấm Sửa ở mạng đó.";
constexpr std::string_view kInUseNote = "Đây là mạng camera đang dùng. Cắm dây mạng rồi mới xoá được.";
constexpr std::string_view kInUseEdit = "Đây là mạng camera đang dùng. Cắm dây mạng rồi mới sửa được.";
constexpr std::string_view kNothingToEdit = "Không có gì để sửa.";
constexpr std::string_view kNotTaken = "Camera không nhận lệnh này.";
constexpr std::string_view kNoAdd = "Camera này chưa hỗ trợ thêm mạng. Cập nhật firmware camera trước.";
constexpr std::string_view kNoWifi = "Camera này chưa hỗ trợ đổi WiFi từ app.";
constexpr std::string_view kBusy =
    "Camera đang bận (quét, đổi WiFi hoặc cập nhật firmware). Thử lại sau giây lát.";
constexpr std::string_view kUpdating = "Camera đang cập nhật firmware. Thử lại sau vài phút.";

// A name that is blank after trimming, or that proto::ssid_ok rejects, gets no scan row; the test
// reads the name only, never the signal or security.
bool candidate(const WifiNet& net) { return !text::trim(net.ssid).empty() && proto::ssid_ok(net.ssid); }

// Linear search for the first entry whose name matches byte for byte, case included, and nullptr
// when none does. The pointer points into saved and lives only as long as that vector is
// unchanged.
const WifiSaved* saved_of(const std::vector<WifiSaved>& saved, std::string_view ssid) {
  for (const auto& s : saved) {
    if (s.ssid == ssid) return &s;
  }
  return nullptr;
}

std::string_view unsupported_text(WifiAction action) { return action == WifiAction::Add ? kNoAdd : kNoWifi; }

// The camera's refusal word, trimmed, of a "device_refused" failure.
std::string_view refusal_text(WifiAction action, std::string_view message) {
  const std::string_view word = text::trim(message);
  const std::optional<WifiRefusal> refusal = WifiRefusal::parse(word);
  // Only "dang_cap_nhat" has its own text among words the parser does not know; any other unknown
  // word, empty included, gets kNotTaken.
  if (!refusal) return word == "dang_cap_nhat" ? kUpdating : kNotTaken;
  switch (refusal->code) {
    case WifiRefusal::SsidSai:
      return kSsidBad;
    case WifiRefusal::PskSai:
      return kPassLength;
    case WifiRefusal::GiaTriSai:
      // This is the same split by action as error_text's "gia_tri_sai", so a refusal reached
      // either way reads alike.
      return action == WifiAction::Edit ? kNothingToEdit : kNotTaken;
    case WifiRefusal::KhongCoMang:
      return "Camera không còn lưu mạng này. Tải lại trang.";
    case WifiRefusal::DangDung:
      return action == WifiAction::Edit ? kInUseEdit : kInUseNote;
    case WifiRefusal::TrungTen:
      return "Camera đã lưu một mạng khác tên này. Xoá mạng đó trước hoặc chọn tên khác.";
    case WifiRefusal::KhongHoTro:
      return unsupported_text(action);
    case WifiRefusal::DangBan:
      return kBusy;
    case WifiRefusal::DaLuu:
      return kAlreadySaved;
    case WifiRefusal::ApHong:
      return "Camera báo lỗi khi đổi WiFi. Thử lại.";
    case WifiRefusal::HetGio:
      // HetGio leaves the switch for the final return, as does any code value the switch does not
      // list.
      break;
  }
  return "Camera làm quá lâu chưa xong. Thử lại.";
}

}  // namespace

// Joins name, lower-cased signal word, security and status with commas. Active is tested before
// saved, so a row shows at most one of "đang dùng" and "đã lưu".
std::string ScanRow::label() const {
  std::string out = ssid;
  out.append(", sóng ");
  out.append(text::lower(level_text));
  out.append(", ");
  out.append(secured ? "có mật khẩu" : "Chưa hỗ trợ mạng không mật khẩu");
  if (active) {
    out.append(", đang dùng");
  } else if (saved) {
    out.append(", đã lưu");
  }
  return out;
}

std::vector<ScanRow> scan_rows(const std::vector<WifiNet>& nets, const std::vector<WifiSaved>& saved) {
  // The strongest entry of each name, where the name first appeared. Whether
  // an entry is a candidate depends on its name alone, so every entry of a
  // kept name passes through here: the kept signal is the name's highest and
  // one protected entry marks the whole name secured.
  struct Kept {
    const WifiNet* net;
    bool secured;
  };
  std::vector<Kept> kept;
  for (const auto& net : nets) {
    if (!candidate(net)) continue;
    // Only WifiSec::Wpa counts as protected; any other value leaves this entry unprotected.
    const bool wpa = net.sec == WifiSec(WifiSec::Wpa);
    // Linear search over the names kept so far. kept holds pointers into nets, so they are valid
    // only within this call.
    const auto same = std::find_if(kept.begin(), kept.end(), [&](const Kept& k) { return k.net->ssid == net.ssid; });
    if (same == kept.end()) {
      kept.push_back({&net, wpa});
      continue;
    }
    // Example: "Nha" open at -50, then "Nha" WPA at -70, gives one row that is secured and carries
    // the -50 entry's signal. On equal signals the strict comparison below keeps the earlier
    // entry.
    same->secured = same->secured || wpa;
    if (net.rssi > same->net->rssi) same->net = &net;
  }
  // Secured names come first, then stronger signals, so an open name at -40 follows a secured one
  // at -80. The stable sort keeps first-appearance order between equal rows.
  std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
    if (a.secured != b.secured) return a.secured;
    return a.net->rssi > b.net->rssi;
  });
  std::vector<ScanRow> rows;
  rows.reserve(kept.size());
  for (const Kept& k : kept) {
    ScanRow row;
    row.ssid = k.net->ssid;
    row.level_text = std::string(camcfg::signal_word(k.net->rssi));
    row.level = camcfg::signal_bars(k.net->rssi);
    row.secured = k.secured;
    // saved and active are set only here, from an exact-name match, so a name missing from saved
    // keeps ScanRow's starting values for both.
    if (const WifiSaved* s = saved_of(saved, k.net->ssid)) {
      row.saved = true;
      row.active = s->active;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<SavedRow> saved_rows(const api::WifiView& view) {
  // Only the exact value "lan" counts as wired; any other link, empty included, leaves the active
  // row locked.
  const bool wired = view.link == "lan";
  std::vector<SavedRow> rows;
  rows.reserve(view.saved.size());
  for (const auto& s : view.saved) {
    SavedRow row;
    row.ssid = s.ssid;
    row.active = s.active;
    // While the camera reaches the network over this WiFi it cannot drop it, so the row is locked
    // with kInUseNote. On cable, the active network can be removed like any other.
    if (s.active && !wired) {
      row.locked = true;
      row.note = std::string(kInUseNote);
    }
    rows.push_back(std::move(row));
  }
  // The comparator is true only for an active row against an inactive one, so active rows move to
  // the front and the rest keep the camera's order.
  std::stable_sort(rows.begin(), rows.end(), [](const SavedRow& a, const SavedRow& b) { return a.active && !b.active; });
  return rows;
}

// Checks run empty, then characters, then length, so a short password with an accented letter
// reports kPassChars rather than kPassLength.
std::optional<std::string> pass_error(std::string_view password) {
  if (password.empty()) return std::string(kPassEmpty);
  for (const char c : password) {
    const auto b = static_cast<unsigned char>(c);
    // Only printable ASCII passes; every byte of a multibyte UTF-8 character is 0x80 or above and
    // is refused.
    if (b < 0x20 || b > 0x7E) return std::string(kPassChars);
  }
  if (password.size() < proto::kMinPassphraseBytes || password.size() > proto::kMaxPassphraseBytes)
    return std::string(kPassLength);
  return std::nullopt;
}

// Name problems are reported before password ones, and a name already in saved is refused by exact
// match before the password is read. Returns nullopt when everything passes.
std::optional<std::string> add_error(std::string_view ssid, std::string_view password,
                                     const std::vector<WifiSaved>& saved) {
  if (text::trim(ssid).empty()) return std::string(kSsidEmpty);
  if (!proto::ssid_ok(ssid)) return std::string(kSsidBad);
  if (saved_of(saved, ssid) != nullptr) return std::string(kAlreadySaved);
  return pass_error(password);
}

halmo_proto::Result<std::string, std::string> hash_pass(std::string_view password, std::string_view ssid) {
  using Fail = Err<std::string>;
  // pass_error runs again here, so a caller that skipped add_error still gets the same messages
  // before any key is derived.
  if (auto problem = pass_error(password)) return Fail(std::move(*problem));
  auto key = proto::wpa_psk(password, ssid);
  // A wpa_psk failure coded SsidSai shows kSsidBad; any other code shows kPassLength.
  if (!key) return Fail(std::string(key.error().code == WifiRefusal::SsidSai ? kSsidBad : kPassLength));
  return std::move(key).value();
}

// Returns whether the switch succeeded, plus the text to show. The IP is shown trimmed, and only
// when it is present and not blank.
std::pair<bool, std::string> set_text(std::string_view ssid, const api::WifiSetResult& result) {
  if (result.ok) {
    if (result.ip && !text::trim(*result.ip).empty()) {
      return {true, "Đã nối " + std::string(ssid) + ", IP " + std::string(text::trim(*result.ip)) + "."};
    }
    return {true, "Đã nối " + std::string(ssid) + "."};
  }
  // "no_ip" and "no_net" get their own text; any other reason, empty included, is read as a failed
  // join that kept the old network.
  if (result.reason == "no_ip")
    return {false, "Camera vào được " + std::string(ssid) + " nhưng không nhận được địa chỉ IP. Camera giữ mạng cũ."};
  if (result.reason == "no_net") return {false, "Camera không ra được Internet qua " + std::string(ssid) + ", đã quay về mạng cũ."};
  return {false, "Không nối được " + std::string(ssid) + " (sai mật khẩu hoặc sóng yếu). Camera giữ mạng cũ."};
}

std::string wait_text(std::string_view ssid) {
  return "Camera đang thử nối " + std::string(ssid) + "… (tới 2 phút). Nếu đang xem qua WiFi này, camera có thể tạm mất kết nối.";
}

std::string added_text(std::string_view ssid) {
  return "Đã lưu mạng " + std::string(ssid) + ". Camera sẽ tự nối khi ở gần mạng này.";
}

std::string forget_ask(std::string_view ssid) { return "Xoá mạng " + std::string(ssid) + "?"; }

// Codes are tested in this order and the first match wins. "network" and "device_timeout" have
// their own text only for the actions named. For other actions and for any unlisted code, status,
// message and retry_after go to camcfg::error_text. "device_refused" passes the camera's message
// on to refusal_text.
std::string error_text(WifiAction action, std::uint16_t status, std::string_view code, std::string_view message,
                       std::optional<std::uint64_t> retry_after) {
  if (code == "psk_sai") return std::string(kPassLength);
  if (code == "ssid_sai") return std::string(kSsidBad);
  if (code == "gia_tri_sai") return std::string(action == WifiAction::Edit ? kNothingToEdit : kNotTaken);
  if (code == "unsupported") return std::string(unsupported_text(action));
  if (code == "device_busy") return std::string(kBusy);
  if (code == "already_saved") return std::string(kAlreadySaved);
  if (code == "network" && action == WifiAction::Set)
    return "Mất liên lạc với máy chủ trong lúc chờ. Camera vẫn tự nối thử; mở lại trang này sau một phút để xem "
           "camera đang dùng mạng nào.";
  if (code == "device_timeout" && action == WifiAction::Scan) return "Camera quét quá lâu chưa xong. Thử lại.";
  if (code == "device_timeout" && action == WifiAction::Set)
    return "Camera chưa báo kết quả. Mật khẩu sai hoặc mạng mới không ra được Internet thì camera tự quay về mạng "
           "cũ trong khoảng 3 phút. Mở lại trang này sau đó để xem.";
  if (code == "device_refused") return std::string(refusal_text(action, message));
  return camcfg::error_text(status, code, message, retry_after);
}

}  // namespace halmo_client::wifi
