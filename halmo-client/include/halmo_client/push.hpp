// Push notifications about a device: their title and body texts, the in-app
// links they open and the reading of such a link back by the camera viewer
// (play-back time, answer request), the quiet-hours times of the settings
// screen, and the server's public push key turned into the bytes a browser
// subscription takes. The push records are the protocol library's
// (halmo_proto/push.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "halmo_client/store.hpp"
#include "halmo_client/view.hpp"
#include "halmo_proto/kind.hpp"
#include "halmo_proto/push.hpp"

namespace halmo_client::push {

// The device name trimmed of white space; a blank name gives the label of
// the device's kind ("Cảm biến nhiệt ẩm", "Công tắc", "Camera", "Âm ly",
// "Relay 4 kênh", "Gateway HB220", "Thiết bị khác").
std::string title(std::string_view device_name, halmo_proto::kind::Kind kind);

// Exactly the alert sentence of the device page (`detail::alert_text`).
std::string body(std::span<const store::DeviceState> devices, const view::Alert& alert, double now);

// "Camera thấy người (87%)", or "Camera thấy người" without a confidence.
std::string person_body(std::optional<std::uint8_t> confidence_percent);

// In-app links relative to the page's address: the device page
// "/#/thiet-bi/{id}", its live view ".../xem", the live view answering a
// call ".../xem?tra_loi=1", and play-back from Unix time t ".../xem?luc={t}".
std::string device_url(std::int64_t device_id);
std::string live_url(std::int64_t device_id);
std::string answer_url(std::int64_t device_id);
std::string replay_url(std::int64_t device_id, std::uint64_t t);

// True when one "&"-separated parameter of the link's query (the text after
// its first "?") is exactly "tra_loi=1".
bool answered_of(std::string_view link);

// The play-back time of a link: the first "luc=" parameter of its query
// whose value reads as an unsigned decimal (an optional "+", digits only,
// no overflow) decides; 0 gives none. Parameters whose value does not read
// are passed over. No query or no such parameter gives none.
std::optional<std::uint64_t> luc_of(std::string_view link);

// "HH:MM" of the minute of the day taken modulo a day.
std::string hhmm(std::uint16_t minute);

// "H:MM" or "HH:MM" with white space around it (each part may carry a
// leading "+"), hour 0 to 23, minute 0 to 59: hour × 60 + minute. Nothing for
// any other form.
std::optional<std::uint16_t> parse_hhmm(std::string_view text);

// "22:00–06:00", with an en dash.
std::string quiet_text(const halmo_proto::push::Quiet& quiet);

// The server's public push key as bytes. Lenient about the form the key
// comes in: trailing "=" are dropped, either Base64 alphabet is read and
// bits left over at the end are let go unchecked. Any other character,
// white space and an inner "=" included, gives none.
std::optional<std::string> b64url_decode(std::string_view text);

}  // namespace halmo_client::push
