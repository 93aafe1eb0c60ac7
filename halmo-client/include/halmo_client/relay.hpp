// The server-relayed live stream, the fallback when no WebRTC session can
// be had: the server forwards one stream of the camera over a websocket to
// every viewer. Whether a camera may use it, the socket's address, and the
// texts of the relayed view.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "halmo_proto/api.hpp"

namespace halmo_client::relay {

// Without a firmware status: yes. While a firmware update runs (a job in a
// state other than "xong", "loi" or "het_gio"): no. Otherwise when the
// capability text holds "relay".
bool use_relay(const std::optional<halmo_proto::api::FirmwareStatus>& status);

// Whether the relayed view stops trying: always when `closed` (the view's
// own verdict when its socket closes); with a server error code, only for
// "private", "not_found", "unsupported" and "no_permission".
bool relay_gave_up(std::optional<std::string_view> code, bool closed);

// The relay socket of a camera: the page's server websocket address, less
// a final "/v1/ws", then "/v1/devices/{id}/relay".
std::string socket_url(std::string_view ws_base, std::int64_t device_id);

// The message for a relay server error code; "Không mở được hình" for
// codes it does not know. Codes compare exactly.
std::string error_text(std::string_view code);

// "{n} người đang xem".
std::string viewers_text(std::uint32_t viewers);

// "{frames/s} hình/s · {kB/s} kB/s", each rounded to a whole number (halves
// away from zero); the empty text for a duration of 0 s or less.
std::string rate_text(std::uint32_t frames, std::uint64_t bytes, double seconds);

}  // namespace halmo_client::relay
