/*
 * The add-camera flow's model catalogue, guide texts and setup-wizard decisions. Four built-in
 * models are kept here, each replaced by its catalog row when the catalog has one, and the catalog
 * adds models of its own; `known()` merges both, and every lookup (by key, by the code at the
 * start of a typed id, by a route's `model=` parameter) searches that merged list. From the model
 * found come the setup methods, the steps, the LED legend, the hints for a typed id and the
 * default camera name. The wizard part compares camera ids through `claim::claim_uid`, turns a
 * setup send's acknowledgement or LAN failure into a sentence with a retry or restart decision,
 * and builds network rows with their frequency bands on top of `wifi::scan_rows`.
 */
#include "halmo_client/addcam.hpp"

#include <array>

#include "halmo_client/catalog.hpp"
#include "halmo_client/claim.hpp"
#include "halmo_client/fmt.hpp"
#include "halmo_client/wifi.hpp"
#include "halmo_proto/text.hpp"

namespace halmo_client::addcam {

namespace text = halmo_proto::text;

namespace {

// `Family::key` indexes this by the numeric value of a built-in kind, so the order must follow the
// Family kinds; a Catalog family never reaches it.
constexpr std::array<std::string_view, 4> kBuiltinKeys = {"m512ra", "m610", "m512pt", "m480kd"};

// Built once on first use and handed out by reference; these are the models as written here,
// before any catalog override.
const std::array<Model, 4>& builtins() {
  static const std::array<Model, 4> kModels = {
      Model{Family::M512ra, "M512RA", "M512RA", "devices/camera-m512ra-v3.webp", "USER_RST", true, 3, true, true,
            CatBand::G24},
      Model{Family::M610, "M610", "M610", "devices/camera-m610-v2.webp", "RESET", true, 5, true, false, CatBand::G5},
      Model{Family::M512pt, "M512PT", "M512PT", "devices/camera-m512pt-v1.webp", "", false, 0, false, true,
            CatBand::None},
      Model{Family::M480kd, "M480KD", "M480KD", "devices/camera-m610-v2.webp", "", false, 0, false, false,
            CatBand::G24},
  };
  return kModels;
}

// Only ASCII a–z change, so the bytes of UTF-8 text pass through untouched.
std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Only the given text is trimmed; the comparison ignores ASCII letter case.
bool key_equals(std::string_view given, std::string_view key) { return text::ascii_iequals(text::trim(given), key); }

// The part after the last "/" of the trimmed id.
std::string_view uid_part(std::string_view id) {
  const std::string_view t = text::trim(id);
  // "x/m610-64f4" gives "m610-64f4"; an id without a slash is returned whole.
  const std::size_t slash = t.rfind('/');
  return slash == std::string_view::npos ? t : t.substr(slash + 1);
}

// Searches the merged list, so catalog models and overridden built-ins are found too; the first
// match wins.
std::optional<Model> known_of_key(std::string_view key) {
  for (auto& m : known())
    if (key_equals(key, m.family.key())) return m;
  return std::nullopt;
}

bool is_hex(char c) { return text::is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::vector<Step> wired_steps() {
  return {
      Step{"Cắm dây mạng vào camera.", Step::Marker::Cable},
      Step{"Cắm điện, chờ đèn xanh lá sáng.", Step::Marker::Light},
      Step{"Quét mã QR trên tem.", std::nullopt},
  };
}

}  // namespace

std::string_view Family::key() const {
  if (kind == Catalog) return catalog_key;
  return kBuiltinKeys[static_cast<std::size_t>(kind)];
}

// A Catalog family first asks the catalog; when that gives nothing, and for every built-in kind,
// the first model of `known()` with an equal family is used.
std::optional<Model> Family::model() const {
  if (kind == Catalog)
    if (auto m = catalog::other_model(*this)) return m;
  for (auto& m : known())
    if (m.family == *this) return m;
  return std::nullopt;
}

std::optional<Family> Family::of_key(std::string_view key) {
  if (auto m = known_of_key(key)) return m->family;
  return std::nullopt;
}

// Unlike `known_of_key`, only the four built-ins as written are searched, never their catalog
// versions.
std::optional<Model> builtin(std::string_view code) {
  for (const auto& m : builtins())
    if (key_equals(code, m.family.key())) return m;
  return std::nullopt;
}

Model current(const Model& model) {
  if (const auto row = catalog::row_of(model.family)) return *row->model;
  return model;
}

// Catalog rows for built-in families are not added a second time, since `current` has already
// swapped them in.
std::vector<Model> known() {
  std::vector<Model> out;
  for (const auto& m : builtins()) out.push_back(current(m));
  for (const auto& row : catalog::rows())
    if (row.model->family.kind == Family::Catalog) out.push_back(*row.model);
  return out;
}

// The first three built-ins always get a tile; the fourth only when a catalog row with a tile
// carries its family, and only the first such row. Catalog-only models follow, and only those
// whose row has a tile.
std::vector<Model> models() {
  std::vector<Model> out;
  for (std::size_t i = 0; i < 3; ++i) out.push_back(current(builtins()[i]));
  const auto all = catalog::rows();
  const Model& fourth = builtins()[3];
  for (const auto& row : all)
    if (row.tile && row.model->family == fourth.family) {
      out.push_back(*row.model);
      break;
    }
  for (const auto& row : all)
    if (row.tile && row.model->family.kind == Family::Catalog) out.push_back(*row.model);
  return out;
}

// The input is trimmed and upper-cased, then tested as starting with each model's code:
// "m610-64f4" starts with "M610". The first match in `known()` order wins.
std::optional<Model> model_of(std::string_view input) {
  const std::string upper = ascii_upper(text::trim(input));
  for (auto& m : known())
    if (std::string_view(upper).starts_with(m.code)) return m;
  return std::nullopt;
}

std::optional<Model> model_of_id(std::string_view camera_id) { return model_of(uid_part(camera_id)); }

// Only the text after the first '?' is read, split at '&', with no percent-decoding. A `model=`
// value that is not a known key is skipped and later parameters are tried: "?model=x&model=m610"
// gives M610.
std::optional<Family> model_of_query(std::string_view route) {
  const std::size_t question = route.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::string_view rest = route.substr(question + 1);
  constexpr std::string_view kParam = "model=";
  while (true) {
    const std::size_t amp = rest.find('&');
    const std::string_view part = rest.substr(0, amp);
    if (part.starts_with(kParam))
      if (auto m = known_of_key(part.substr(kParam.size()))) return m->family;
    if (amp == std::string_view::npos) return std::nullopt;
    rest = rest.substr(amp + 1);
  }
}

// Wired is always listed before Wi-Fi.
std::vector<Method> methods(const Model& model) {
  std::vector<Method> out;
  if (model.lan) out.push_back(Method::Wired);
  if (model.wifi) out.push_back(Method::Wifi);
  return out;
}

// With both methods, Wired is chosen unless the LAN Wi-Fi setup is on; then nothing is chosen.
std::optional<Method> guide_method(const Model& model, bool lan_wifi_setup) {
  const auto ways = methods(model);
  if (ways.size() == 1) return ways.front();
  if (ways.empty() || lan_wifi_setup) return std::nullopt;
  return Method::Wired;
}

// The wired steps are the same for every family. The Wi-Fi steps are written here for M512ra and
// M610; other families take their catalog row's steps, or none without a row.
std::vector<Step> steps(const Family& family, bool wifi) {
  if (!wifi) return wired_steps();
  switch (family.kind) {
    case Family::M512ra:
      return {
          Step{"Cắm điện. Camera mới tự phát WiFi cài đặt sau khoảng 1 phút.", std::nullopt},
          Step{"Camera đã dùng thì giữ nút USER_RST 3 giây.", Step::Marker::Reset},
          Step{"Chờ đèn xanh lá nháy.", Step::Marker::Light},
          Step{"Quét mã QR trên tem.", std::nullopt},
      };
    case Family::M610:
      return {
          Step{"Cắm điện.", std::nullopt},
          Step{"Giữ nút RESET 5 giây tới khi hai đèn chớp.", Step::Marker::Reset},
          Step{"Chờ đèn xanh lá nháy, camera nói «Camera sẵn sàng cài đặt».", Step::Marker::Light},
          Step{"Quét mã QR trên tem.", std::nullopt},
      };
    default:
      if (const auto row = catalog::row_of(family)) return *row->steps;
      return {};
  }
}

// Only the Light steps of M512ra and M610 show an LED. Blinking is decided by the word "nháy" in
// the step's text, so rewording a step changes its LED.
StepLed step_led(const Family& family, const Step& step) {
  const bool own_light = family.kind == Family::M512ra || family.kind == Family::M610;
  if (!own_light || step.marker != Step::Marker::Light) return StepLed::None;
  return step.text.find("nháy") != std::string::npos ? StepLed::Blinking : StepLed::Lit;
}

std::vector<std::pair<Led, std::string>> led_legend(const Family& family) {
  if (family.kind != Family::M512ra && family.kind != Family::M610) return {};
  // The boot and lost-network entries use red on M512ra and blue on M610; the two green entries
  // are the same on both.
  const Led::Colour c = family.kind == Family::M512ra ? Led::Colour::Red : Led::Colour::Blue;
  return {
      {Led{false, c}, "Đang khởi động"},
      {Led{true, Led::Colour::Green}, "Sẵn sàng cài đặt"},
      {Led{false, Led::Colour::Green}, "Chạy bình thường"},
      {Led{true, c}, "Mất mạng"},
  };
}

// A Wi-Fi-only model goes straight to the Wi-Fi page when the LAN Wi-Fi setup is on. An unknown
// family always goes to the guide. The `?model=` key appended here is read back by
// `model_of_query`.
std::string tile_href(const Family& family, bool lan_wifi_setup) {
  const auto model = family.model();
  const bool wifi_only = model && model->wifi && !model->lan;
  std::string out = lan_wifi_setup && wifi_only ? "#/them-thiet-bi/wifi" : "#/them-thiet-bi/huong-dan";
  out += "?model=";
  out += family.key();
  return out;
}

// Gives the hint and whether the id is complete. "m610-64f4" gives ("Camera " + the model's name,
// true); "m610-64" gives the "còn 2 ký tự" hint. A tail with a non-hex byte, or longer than four,
// gives the format sentence.
std::pair<std::string, bool> id_hint(std::string_view typed) {
  const std::string_view uid = uid_part(typed);
  if (uid.empty()) return {"Dạng m610-64f4, in trên tem. Dán được cả chuỗi mã QR.", false};
  const std::size_t dash = uid.find('-');
  const std::optional<Model> model =
      dash == std::string_view::npos ? std::nullopt : known_of_key(uid.substr(0, dash));
  if (!model) return {"Dạng m610-64f4: dòng camera, dấu -, 4 ký tự.", false};
  const std::string_view tail = uid.substr(dash + 1);
  const std::size_t n = text::char_count(tail);
  bool hex = true;
  for (const char c : tail) hex = hex && is_hex(c);
  if (hex && n == 4) return {"Camera " + model->name, true};
  if (hex && n <= 3) return {"Camera " + model->name + ": còn " + std::to_string(4 - n) + " ký tự.", false};
  return {"Camera " + model->name + ": sau dấu - là 4 ký tự 0-9, a-f.", false};
}

// Scans the uid from its end, skipping anything not ASCII alphanumeric, until four characters are
// taken: "m512ra-ab-12" yields "AB12", giving "Camera M512RA AB12" when the model text is
// recognised.
std::string default_name(const std::optional<std::string>& model_text, std::string_view uid) {
  std::string out = "Camera";
  if (model_text)
    if (const auto m = model_of(*model_text)) out += " " + m->name;
  std::string last;
  for (auto it = uid.rbegin(); it != uid.rend() && last.size() < 4; ++it)
    if (text::is_ascii_alnum(*it)) last.insert(last.begin(), *it);
  if (!last.empty()) out += " " + ascii_upper(last);
  return out;
}

// The reported name is kept, trimmed, only when it begins with "halmo" in any letter case;
// otherwise the name is built from the model and uid.
std::string display_name(std::string_view reported, const std::optional<std::string>& model_text,
                         std::string_view uid) {
  const std::string_view t = text::trim(reported);
  if (t.size() >= 5 && text::ascii_iequals(t.substr(0, 5), "halmo")) return std::string(t);
  return default_name(model_text, uid);
}

namespace wizard {

// The band part appears only when some scanned entry's frequency placed it.
std::string NetRow::label() const {
  std::string out = ssid + ", sóng " + text::lower(level_text);
  if (band) {
    out += ", ";
    out += *band == Band::G24 ? "2,4 GHz" : *band == Band::G5 ? "5 GHz" : "2,4 và 5 GHz";
  }
  out += ", ";
  out += secured ? "có mật khẩu" : "Chưa hỗ trợ mạng không mật khẩu";
  return out;
}

// The project is lower-cased first, so the id does not depend on the letter case the camera
// reports.
std::string camera_id(std::string_view project, std::string_view uid) {
  return claim::claim_uid(text::ascii_lower(project), uid);
}

// Only the stored id is trimmed; otherwise the comparison is exact.
bool same_camera(std::string_view device_id, std::string_view project, std::string_view uid) {
  return camera_id(project, uid) == text::trim(device_id);
}

bool seen_on_lan(const std::vector<native::FoundCamera>& found, std::string_view device_id) {
  for (const auto& cam : found)
    if (same_camera(device_id, cam.project, cam.uid)) return true;
  return false;
}

// With an expected id the camera must be that one; without one, being in the account decides.
Hello after_hello(const std::optional<std::string>& expected_id, std::string_view project, std::string_view uid,
                  bool in_account) {
  if (expected_id) return same_camera(*expected_id, project, uid) ? Hello::Continue : Hello::OtherCamera;
  return in_account ? Hello::Continue : Hello::NotInAccount;
}

namespace {

Sent retry(std::string_view sentence) { return Sent{Sent::Kind::Retry, false, std::string(sentence)}; }
Sent restart(std::string_view sentence) { return Sent{Sent::Kind::Restart, false, std::string(sentence)}; }

// Unknown or missing reasons fall back to the generic retry sentence; only "het_khoa" sends the
// user back to the start.
Sent after_ack(const native::SetupAck& ack) {
  if (ack.ok) return Sent{Sent::Kind::Sent, true, std::nullopt};
  const std::string reason = ack.reason.value_or("");
  if (reason == "ssid_sai" || reason == "psk_sai") return retry("Tên hoặc mật khẩu WiFi không hợp lệ.");
  if (reason == "dang_ban") return retry("Camera đang bận. Thử lại sau ít phút.");
  if (reason == "hong_goi") return retry("Camera không đọc được dữ liệu. Thử lại.");
  if (reason == "het_khoa") return restart("Phiên cài đặt đã hết hạn. Làm lại từ đầu.");
  return retry("Cài đặt chưa thành công.");
}

Sent after_lan_error(const native::LanError& error) {
  switch (error.code) {
    case native::LanError::NoSocket:
      return retry("Không gửi được tới camera. Thử lại.");
    case native::LanError::NoAnswer:
      // No answer counts as sent, but unconfirmed and without a message, unlike an accepted
      // acknowledgement.
      return Sent{Sent::Kind::Sent, false, std::nullopt};
    case native::LanError::NotStarted:
      return restart("Chưa nối với WiFi của camera.");
    case native::LanError::Crypto:
      return retry("Không mã hoá được dữ liệu. Thử lại.");
    case native::LanError::BadInput:
      return retry("Thông tin nhập chưa hợp lệ.");
    case native::LanError::NotJoined:
      return restart("Điện thoại đã rời WiFi của camera. Làm lại từ bước đèn nháy.");
  }
  // Reached only for a code outside the listed cases.
  return retry("Cài đặt chưa thành công.");
}

}  // namespace

Sent after_send(const std::variant<native::SetupAck, native::LanError>& result) {
  if (const auto* ack = std::get_if<native::SetupAck>(&result)) return after_ack(*ack);
  return after_lan_error(std::get<native::LanError>(result));
}

std::string waited_text(std::uint32_t seconds) { return "Đã chờ " + fmt::minutes_seconds(seconds); }

// Only models that can join Wi-Fi give a family here.
std::optional<Family> family_of_id(std::string_view camera_id) {
  const auto m = model_of_id(camera_id);
  if (!m || !m->wifi) return std::nullopt;
  return m->family;
}

// A known key whose model lacks Wi-Fi, or has no model, gives nothing.
std::optional<Family> family_of_query(std::string_view route) {
  const auto family = model_of_query(route);
  if (!family) return std::nullopt;
  const auto m = family->model();
  if (!m || !m->wifi) return std::nullopt;
  return family;
}

std::vector<Step> guide_steps(const Family& family) {
  std::vector<Step> out = steps(family, true);
  // Only the last step is tested: it is dropped when its text mentions "QR".
  if (!out.empty() && out.back().text.find("QR") != std::string::npos) out.pop_back();
  return out;
}

std::vector<NetRow> net_rows(const std::vector<halmo_proto::wifi::WifiNet>& nets) {
  std::vector<NetRow> out;
  // Passing no saved networks leaves `scan_rows` to merge entries by SSID and order them. The band
  // is then gathered from every scanned entry of that SSID: 2400–2500 MHz counts as 2.4 GHz and
  // 4900–6000 MHz as 5 GHz, so entries at 2437 and 5180 give Both, and no entry in either range
  // gives no band.
  for (auto& row : halmo_client::wifi::scan_rows(nets, {})) {
    bool g24 = false;
    bool g5 = false;
    for (const auto& n : nets) {
      if (n.ssid != row.ssid) continue;
      g24 = g24 || (n.freq >= 2400 && n.freq <= 2500);
      g5 = g5 || (n.freq >= 4900 && n.freq <= 6000);
    }
    std::optional<Band> band;
    if (g24 && g5)
      band = Band::Both;
    else if (g24)
      band = Band::G24;
    else if (g5)
      band = Band::G5;
    out.push_back(NetRow{std::move(row.ssid), std::move(row.level_text), row.secured, row.level, band});
  }
  return out;
}

}  // namespace wizard

}  // namespace halmo_client::addcam
