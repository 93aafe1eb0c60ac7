/*
 * Turns a camera's reported configuration into display text and builds the patches that change it.
 * night_of maps the reported night word to a Night mode, and night_view combines that mode with
 * the camera's capability list, white-light trigger word and lamp levels into per-lamp rows and
 * flags. will_do then reads those rows back as one summary sentence. The patch_* functions build
 * CameraConfigPatch values holding only the fields a change touches, with white levels passed
 * through snap_level. Network helpers turn link, SSID, RSSI and IP into labelled rows, and
 * error_text maps a failed command's code, status and message to a sentence for the user.
 */
#include "halmo_client/camcfg.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "halmo_client/fmt.hpp"
#include "halmo_proto/lamp.hpp"
#include "halmo_proto/number.hpp"
#include "halmo_proto/text.hpp"
#include "halmo_proto/words.hpp"

namespace halmo_client::camcfg {
namespace {

namespace text = halmo_proto::text;
namespace words = halmo_proto::words;

// Level that white_level returns when the config reports no white level or a zero one; it is
// returned as is, not passed through snap_level.
constexpr std::uint8_t kDefaultWhite = 60;

// The white light's trigger words.
constexpr std::string_view kWhenPerson = "nguoi";
constexpr std::string_view kWhenDark = "toi";

// These three sentences are shared by kCodeTexts and kRefusalTexts, so a top-level code and a
// refusal detail that mean the same thing show identical text.
constexpr std::string_view kNotSupported = "Camera chưa hỗ trợ cài đặt này.";
constexpr std::string_view kUpdating = "Camera đang cập nhật firmware. Thử lại sau vài phút.";
constexpr std::string_view kNotTaken = "Camera không nhận cài đặt này.";

// error_text searches this table before any other rule, so these codes win over the rate-limit,
// refusal and HTTP status checks.
constexpr words::Phrase kCodeTexts[] = {
    {"offline", "Camera mất kết nối."},
    {"not_found", "Máy chủ chưa hỗ trợ cài đặt này."},
    {"unsupported", kNotSupported},
    {"device_busy", kUpdating},
    {"bad_request", kNotTaken},
    {"gui_lenh_hong", "Máy chủ chưa gửi được lệnh. Thử lại sau."},
    {"device_timeout", "Camera không trả lời. Thử lại."},
};

// The camera's detail words of "device_refused" that have their own sentence.
constexpr words::Phrase kRefusalTexts[] = {
    {"khong_ho_tro", kNotSupported},
    {"dang_cap_nhat", kUpdating},
};

// An absent value and a whitespace-only one both count as blank, so such values add no row and no
// text.
bool blank(std::optional<std::string_view> s) { return !s || text::trim(*s).empty(); }

// The view borrows the config's string, so it is only valid while that config lives.
std::optional<std::string_view> view_of(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  return std::string_view(*s);
}

// A lamp level counts as lit only when it is present and nonzero.
bool present_not_zero(std::optional<std::uint8_t> v) { return v && *v != 0; }

// In Auto, a camera without the color capability gets the middle flag set and the row forced on
// whatever the IR level, so ir 0 with no_color true still gives on = true; with color, on follows
// ir != 0.
Lamp ir_row(Night night, bool no_color, std::uint8_t ir) {
  switch (night) {
    case Night::Auto:
      return {"Tự bật khi trời tối, mắt thường không thấy", no_color, ir != 0 || no_color};
    case Night::Mono:
      return {"Bật khi trời tối; cho hình đen trắng rõ", false, ir != 0};
    case Night::Color:
      break;
  }
  return {"Không dùng ở chế độ Luôn màu", true, false};
}

// Color lights white whenever the level is nonzero; Auto with color needs both a nonzero level and
// the person trigger; Auto without color and Mono always give an off row.
Lamp white_row(Night night, bool no_color, bool person, std::uint8_t level) {
  switch (night) {
    case Night::Color:
      return {"Đèn sáng thấy được, rọi thật tại chỗ đặt camera", false, level != 0};
    case Night::Auto:
      if (no_color) return {"Không dùng ở chế độ Tự động", true, false};
      return {"Bật khi có người, thay cho đèn hồng ngoại", false, level != 0 && person};
    case Night::Mono:
      break;
  }
  return {"Không dùng ở chế độ Đen trắng, đèn hồng ngoại là đủ", true, false};
}

// An absent row, one the config did not report, counts as off.
bool row_on(const std::optional<Lamp>& row) { return row && row->on; }

// The mode word sent to the camera; night_of also accepts "day" as Color, but a patch always sends
// "color".
std::string_view night_word(Night night) {
  switch (night) {
    case Night::Auto:
      return "auto";
    case Night::Color:
      return "color";
    case Night::Mono:
      break;
  }
  return "night";
}

}  // namespace

// Each flag is true when api::has_cap finds that word in the capability text; any other words are
// ignored.
Caps Caps::parse(std::string_view caps) {
  const auto has = [caps](std::string_view word) { return api::has_cap(caps, word); };
  Caps c;
  c.cfg = has("cfg");
  c.reboot = has("reboot");
  c.color = has("color");
  c.wifi = has("wifi");
  c.ai = has("ai");
  c.img = has("img");
  c.ptz = has("ptz");
  c.siren = has("siren");
  c.det = has("det");
  c.objs = has("objs");
  c.relay = has("relay");
  return c;
}

// ---- Night settings ----

std::optional<Night> night_of(const api::CameraConfig& config) {
  // Absent and unrecognised words both yield nullopt, so callers cannot tell them apart from this
  // result alone.
  if (!config.night) return std::nullopt;
  const std::string& word = *config.night;
  if (word == "auto") return Night::Auto;
  if (word == "day" || word == "color") return Night::Color;
  if (word == "night") return Night::Mono;
  return std::nullopt;
}

// Known modes get a fixed label; an unrecognised word is shown trimmed as reported; an absent one
// gives an empty string.
std::string night_value(const api::CameraConfig& config) {
  if (!config.night) return {};
  if (const std::optional<Night> night = night_of(config)) {
    switch (*night) {
      case Night::Auto:
        return "Tự động";
      case Night::Color:
        return "Luôn màu";
      case Night::Mono:
        return "Luôn đen trắng";
    }
  }
  return std::string(text::trim(*config.night));
}

// The lamp rows are filled only for levels the config reports, while white_in_color and
// white_by_person read the raw level rather than the row's on flag. Example: Auto, color
// capability, trigger "nguoi", white 40 gives a white row that is on and white_by_person true.
std::optional<NightView> night_view(const api::CameraConfig& config) {
  const std::optional<Night> night = night_of(config);
  if (!night) return std::nullopt;
  NightView v;
  v.night = *night;
  v.no_color = !api::has_cap(config.caps, "color");
  // Comparing an absent optional with the word gives false, so a missing trigger counts as not by
  // person.
  v.person = config.white_when == kWhenPerson;
  if (config.ir) v.ir = ir_row(v.night, v.no_color, *config.ir);
  if (config.white) v.white = white_row(v.night, v.no_color, v.person, *config.white);
  v.white_level = white_level(config.white);
  v.white_on = row_on(v.white);
  const bool lit = present_not_zero(config.white);
  v.white_in_color = v.night == Night::Color && lit;
  v.white_by_person = v.person && lit && (v.night == Night::Color || (v.night == Night::Auto && !v.no_color));
  return v;
}

// The sentence depends only on the mode and the on flags of the two rows; level is printed as a
// percentage and is not checked against the rows.
std::string will_do(const NightView& view, std::uint8_t level) {
  const std::string pct = std::to_string(level);
  const bool white = row_on(view.white);
  const bool ir = row_on(view.ir);
  if (view.night == Night::Color) {
    if (!white) return "Không đèn nào sáng. Ban đêm hình màu sẽ tối.";
    if (view.person)
      return "Ngày: không đèn. Đêm: đèn trắng sáng " + pct + "% khi có người đi qua, không có người thì tắt.";
    return "Ngày: không đèn. Trời tối: đèn trắng sáng suốt đêm ở mức " + pct + "%.";
  }
  // Auto without white falls through to the same IR-only or no-light sentences as Mono.
  if (view.night == Night::Auto && white) {
    if (ir)
      return "Ngày: không đèn. Đêm: đèn hồng ngoại; có người thì đổi sang đèn trắng " + pct + "%, hết người về lại hồng ngoại.";
    return "Ngày: không đèn. Đêm: không đèn; có người thì đèn trắng sáng " + pct + "%.";
  }
  if (ir) return "Ngày: không đèn. Đêm: chỉ đèn hồng ngoại sáng.";
  return "Không đèn nào sáng. Ban đêm hình sẽ rất tối.";
}

// ---- Changes ----

api::CameraConfigPatch patch_mode(Night night, bool keep_white) {
  // Leaving Color clears the white level to 0 unless keep_white is set; switching to Color leaves
  // the white level untouched.
  api::CameraConfigPatch p;
  p.night = std::string(night_word(night));
  if (night != Night::Color && !keep_white) p.white = 0;
  return p;
}

api::CameraConfigPatch patch_when(bool person) {
  api::CameraConfigPatch p;
  p.white_when = std::string(person ? kWhenPerson : kWhenDark);
  return p;
}

api::CameraConfigPatch patch_level(std::uint8_t level) {
  api::CameraConfigPatch p;
  p.white = snap_level(level);
  return p;
}

// Turning white off sends only level 0; turning it on sends the snapped level and, in Auto, also
// the person trigger, because white_row shows Auto's white lamp as on only with that trigger.
api::CameraConfigPatch patch_white(Night night, bool on, std::uint8_t level) {
  api::CameraConfigPatch p;
  if (!on) {
    p.white = 0;
    return p;
  }
  p.white = snap_level(level);
  if (night == Night::Auto) p.white_when = std::string(kWhenPerson);
  return p;
}

// ---- Light levels ----

// The warning lamp's levels follow the same steps.
std::uint8_t snap_level(std::uint8_t level) { return halmo_proto::lamp::snap_level(level); }

// Example: an absent level or 0 gives kDefaultWhite; any other level comes back snapped.
std::uint8_t white_level(std::optional<std::uint8_t> level) {
  return present_not_zero(level) ? snap_level(*level) : kDefaultWhite;
}

// Text is trimmed and parsed as a real; a failed parse, infinity or NaN gives nullopt. The rounded
// value is clamped to 0..255 before the cast, so "-3" becomes 0 and "300" becomes 255, then both
// are snapped.
std::optional<std::uint8_t> level_from_input(std::string_view typed) {
  const std::optional<double> x = halmo_proto::number::parse_real(text::trim(typed));
  if (!x || !std::isfinite(*x)) return std::nullopt;
  const double held = std::clamp(halmo_proto::number::round_half_away(*x), 0.0, 255.0);
  return snap_level(static_cast<std::uint8_t>(held));
}

std::string level_text(std::uint8_t level) { return std::to_string(level) + "%"; }

// ---- Network ----

std::string link_label(std::string_view link) {
  if (link == "ap") return "Đang phát WiFi cài đặt";
  if (link == "wifi") return "WiFi";
  if (link == "none") return "Không có mạng";
  if (link == "lan") return "Dây mạng";
  return std::string(text::trim(link));
}

// Bands by dBm: -55 and above, -67 and above, -75 and above, then the rest; -60 falls in the
// second band.
std::string_view signal_word(std::int32_t rssi) {
  if (rssi >= -55) return "Mạnh";
  if (rssi >= -67) return "Khá";
  if (rssi >= -75) return "Yếu";
  return "Rất yếu";
}

// Uses the same bands as signal_word, so the bar count always matches the word: -60 gives 3 bars.
std::uint8_t signal_bars(std::int32_t rssi) {
  if (rssi >= -55) return 4;
  if (rssi >= -67) return 3;
  if (rssi >= -75) return 2;
  return 1;
}

// A negative RSSI is written with fmt::kMinus and its magnitude; widening to 64 bits before
// negating keeps the most negative int32 from overflowing. Example: -62 gives the word, the
// separator, the minus sign, then "62 dBm".
std::string signal_text(std::int32_t rssi) {
  std::string out(signal_word(rssi));
  out.append(" \u00B7 ");
  if (rssi < 0) {
    out.append(fmt::kMinus);
    out.append(std::to_string(-static_cast<std::int64_t>(rssi)));
  } else {
    out.append(std::to_string(rssi));
  }
  out.append(" dBm");
  return out;
}

// The link row always comes first; SSID and signal rows follow only when the link is exactly
// "wifi"; the IP row comes last when the IP is not blank. Only the signal row carries a bar count.
std::vector<NetRow> net_rows_of(std::optional<std::string_view> link, std::optional<std::string_view> ssid,
                                std::optional<std::int32_t> rssi, std::optional<std::string_view> ip) {
  std::vector<NetRow> rows;
  rows.push_back({"Đang dùng", blank(link) ? "Chưa rõ" : link_label(text::trim(*link)), std::nullopt});
  if (link == "wifi") {
    if (!blank(ssid)) rows.push_back({"Tên WiFi", std::string(text::trim(*ssid)), std::nullopt});
    if (rssi) rows.push_back({"Mức sóng", signal_text(*rssi), signal_bars(*rssi)});
  }
  if (!blank(ip)) rows.push_back({"Địa chỉ IP", std::string(text::trim(*ip)), std::nullopt});
  return rows;
}

std::vector<NetRow> net_rows(const api::CameraConfig& config) {
  return net_rows_of(view_of(config.link), view_of(config.ssid), config.rssi, view_of(config.ip));
}

// An absent link gives an empty string; a non-wifi link gives its label; wifi gives "WiFi",
// followed by the trimmed SSID when one is present.
std::string net_value(const api::CameraConfig& config) {
  if (!config.link) return {};
  if (*config.link != "wifi") return link_label(*config.link);
  if (blank(view_of(config.ssid))) return "WiFi";
  return "WiFi \u00B7 " + std::string(text::trim(*config.ssid));
}

// ---- Failed device commands ----

std::string error_text(std::uint16_t status, std::string_view code, std::string_view message,
                       std::optional<std::uint64_t> retry_after) {
  // Rules are tried in this order: table codes, rate_limited, device_refused, a 5xx status, a
  // blank message, then the message itself as a sentence.
  if (const auto phrase = words::phrase_of(kCodeTexts, code)) return std::string(*phrase);
  if (code == "rate_limited") {
    // A retry time of 0 is treated like an absent one and gets the sentence without a number.
    if (retry_after && *retry_after != 0)
      return "Vừa gửi lệnh rồi. Thử lại sau " + std::to_string(*retry_after) + " giây.";
    return "Vừa gửi lệnh rồi. Đợi một chút rồi thử lại.";
  }
  if (code == "device_refused") {
    // For a refusal the message is looked up as a detail word; any detail not in kRefusalTexts
    // gives the generic not-taken sentence.
    if (const auto phrase = words::phrase_of(kRefusalTexts, message)) return std::string(*phrase);
    return std::string(kNotTaken);
  }
  // A server error status beats the message text, so a 5xx never shows the raw message.
  if (status >= 500) return "Máy chủ đang lỗi. Thử lại sau.";
  if (blank(message)) return "Không gửi được lệnh. Thử lại sau.";
  return fmt::sentence(message);
}

}  // namespace halmo_client::camcfg
