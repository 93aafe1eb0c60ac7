/*
 * Builds the text and in-app links of device notifications, and reads those links back. Titles
 * fall back to a label for the device kind, and bodies come from detail::alert_text. The link
 * builders nest so that each one extends the last: device page, then live view, then one query
 * parameter for an answered call or a replay time. answered_of and luc_of parse exactly the
 * queries those builders write, through any_param. The rest converts quiet-hour minutes to and
 * from "H:MM" text and decodes base64url with or without padding.
 */
#include "halmo_client/push.hpp"

#include <cstdint>
#include <limits>
#include <string>

#include "halmo_client/detail.hpp"
#include "halmo_proto/amp.hpp"
#include "halmo_proto/base64.hpp"
#include "halmo_proto/text.hpp"

namespace halmo_client::push {

namespace base64 = halmo_proto::base64;
namespace text = halmo_proto::text;
using halmo_proto::kind::Kind;

namespace {

constexpr std::string_view kDevicePath = "/#/thiet-bi/";
constexpr std::string_view kLive = "/xem";
constexpr std::string_view kAnswered = "tra_loi=1";
constexpr std::string_view kLuc = "luc=";
constexpr std::string_view kPerson = "Camera thấy người";

// Kind::Other and any value outside the listed cases both fall through to the generic label after
// the switch.
std::string_view kind_label(Kind kind) {
  switch (kind) {
    case Kind::ThSensor: return "Cảm biến nhiệt ẩm";
    case Kind::Switch: return "Công tắc";
    case Kind::Camera: return "Camera";
    case Kind::Amp: return "Âm ly";
    case Kind::Relay4: return "Relay 4 kênh";
    case Kind::Hb220: return "Gateway HB220";
    case Kind::Other: break;
  }
  return "Thiết bị khác";
}

// Calls `visit` with each "&"-separated parameter of the text after the
// link's first "?", in order, until it returns true; false without a query.
template <typename Visit>
bool any_param(std::string_view link, Visit visit) {
  // Only the first "?" splits the path from the query; a later "?" stays inside a parameter.
  const std::size_t mark = link.find('?');
  if (mark == std::string_view::npos) return false;
  std::string_view rest = link.substr(mark + 1);
  while (true) {
    const std::size_t amp = rest.find('&');
    // When no "&" is left, substr(0, npos) is the whole rest, so the last parameter is still
    // visited. An input like "a=1&&b" also visits an empty parameter.
    if (visit(rest.substr(0, amp))) return true;
    if (amp == std::string_view::npos) return false;
    rest.remove_prefix(amp + 1);
  }
}

}  // namespace

std::string title(std::string_view device_name, Kind kind) {
  // A name made only of whitespace counts as empty, so the kind label is used.
  const std::string_view name = text::trim(device_name);
  return std::string(name.empty() ? kind_label(kind) : name);
}

std::string body(std::span<const store::DeviceState> devices, const view::Alert& alert, double now) {
  return detail::alert_text(devices, alert, now);
}

std::string person_body(std::optional<std::uint8_t> confidence_percent) {
  std::string out(kPerson);
  // to_string promotes the byte to int, so 87 gives " (87%)" rather than a character.
  if (confidence_percent) out += " (" + std::to_string(*confidence_percent) + "%)";
  return out;
}

std::string device_url(std::int64_t device_id) { return std::string(kDevicePath) + std::to_string(device_id); }

std::string live_url(std::int64_t device_id) { return device_url(device_id) + std::string(kLive); }

// For device 42 this yields "/#/thiet-bi/42/xem?tra_loi=1"; replay_url puts "luc=<t>" in the same
// place.
std::string answer_url(std::int64_t device_id) { return live_url(device_id) + "?" + std::string(kAnswered); }

std::string replay_url(std::int64_t device_id, std::uint64_t t) {
  return live_url(device_id) + "?" + std::string(kLuc) + std::to_string(t);
}

bool answered_of(std::string_view link) {
  // Only an exact parameter counts, so "tra_loi=10" is not an answer.
  return any_param(link, [](std::string_view param) { return param == kAnswered; });
}

std::optional<std::uint64_t> luc_of(std::string_view link) {
  std::optional<std::uint64_t> found;
  any_param(link, [&found](std::string_view param) {
    if (!param.starts_with(kLuc)) return false;
    // An unparsable "luc=" value leaves found empty, and the scan goes on to a later "luc="
    // parameter. The first value that parses stops the scan.
    found = text::parse_decimal(param.substr(kLuc.size()), std::numeric_limits<std::uint64_t>::max());
    return found.has_value();
  });
  // A parsed time of 0 is reported as absent, so replay_url(id, 0) reads back as nullopt.
  if (found == std::uint64_t{0}) return std::nullopt;
  return found;
}

std::string hhmm(std::uint16_t minute) { return halmo_proto::amp::fmt_hhmm(minute); }

std::optional<std::uint16_t> parse_hhmm(std::string_view text) {
  const std::string_view t = text::trim(text);
  const std::size_t colon = t.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view hour_part = t.substr(0, colon);
  const std::string_view minute_part = t.substr(colon + 1);
  // The text is split at the first colon. Hours take one or two digits and minutes exactly two: "
  // 7:05 " gives 425, while "7:5" and "1:02:03" are refused.
  if (hour_part.empty() || hour_part.size() > 2 || minute_part.size() != 2) return std::nullopt;
  // Hour and minute are parsed with upper bounds 23 and 59; if either fails to parse, the result
  // is nullopt.
  const auto hour = text::parse_decimal(hour_part, 23);
  const auto minute = text::parse_decimal(minute_part, 59);
  if (!hour || !minute) return std::nullopt;
  return static_cast<std::uint16_t>(*hour * 60 + *minute);
}

std::string quiet_text(const halmo_proto::push::Quiet& quiet) {
  return hhmm(quiet.from) + "\u2013" + hhmm(quiet.to);
}

// Strips trailing "=" and accepts each character from either the standard or the URL alphabet. An
// empty input gives an empty string.
std::optional<std::string> b64url_decode(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  std::string out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t bits = 0;
  int held = 0;
  for (const char c : text) {
    std::uint8_t v = base64::value_of(c);
    if (v == base64::kNoValue) v = base64::url_value_of(c);
    if (v == base64::kNoValue) return std::nullopt;
    // Each character adds 6 bits. Masking to 24 bits is enough because fewer than 14 bits are ever
    // held. Bits left over at the end (fewer than 8) are dropped: "TWE" is 18 bits and gives two
    // bytes.
    bits = ((bits << 6) | v) & 0xFFFFFF;
    held += 6;
    if (held >= 8) {
      held -= 8;
      out.push_back(static_cast<char>((bits >> held) & 0xFF));
    }
  }
  return out;
}

}  // namespace halmo_client::push
