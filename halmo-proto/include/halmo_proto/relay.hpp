// The server-relayed live stream: a camera pushes one video stream up to the
// server, which shares it with every viewer, so any number of viewers cost
// the camera a single upload.
//
// The server tells the camera where to push with the device command "relay";
// the camera checks the address with url_of and sends one relay frame per
// binary websocket message. A viewer opens the server's relay socket, sends
// a ViewerAuth, then reads ViewerMsg texts and relay frames. The push
// address carries the server's push token and the viewer's first message its
// access token: neither ever shows in a debug form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "halmo_proto/device_msg.hpp"

namespace halmo_proto::relay {

inline constexpr std::string_view kCmdName = "relay";
inline constexpr std::string_view kPushPath = "/v1/relay/push/";

// A frame is a flags byte (bit 0: key frame), a 90 kHz time stamp as four
// bytes big-endian, then at least one byte of H.264 in byte-stream form.
inline constexpr std::size_t kFrameHeaderBytes = 5;
inline constexpr std::size_t kMaxFrameBytes = 1048576;  // header included

// ---- The push command ----

// Name "relay", params {"url": Text(url)}. The address is not checked: the
// server chose it.
device_msg::Cmd cmd(std::string id, std::string url);

// The camera's check: a Text "url" beginning "wss://" or "ws://" (exactly,
// lower case), a non-empty host, and "/v1/relay/push/" somewhere after the
// scheme. The whole address, unchanged; nothing on any other shape. The
// command's name and id are not looked at.
std::optional<std::string_view> url_of(const device_msg::Cmd& cmd);

// ---- Relay frames ----

struct Frame {
  bool key = false;
  std::uint32_t ts = 0;
  std::span<const std::uint8_t> data;  // a view into the decoded message
};

// Writes any data length; a frame with no data or over kMaxFrameBytes is
// written as asked and refused by decode.
std::vector<std::uint8_t> encode(bool key, std::uint32_t ts, std::span<const std::uint8_t> data);

// Nothing for fewer than 6 or more than kMaxFrameBytes bytes. Only bit 0 of
// the flags byte counts.
std::optional<Frame> decode(std::span<const std::uint8_t> message);

// ---- The viewer's socket ----

// The viewer's first message: {"token":".."}.
struct ViewerAuth {
  std::string token;

  // The empty text for a token that is not UTF-8, which no JSON text can carry.
  std::string to_json() const;
  // One JSON object with a text "token"; other keys ignored, a repeated key refused.
  static std::optional<ViewerAuth> parse(std::string_view text);
  friend bool operator==(const ViewerAuth&, const ViewerAuth&) = default;
};

// What the server tells a viewer.
struct ViewerMsg {
  struct Ok {  // "ok": accepted
    std::uint32_t viewers = 0;
    friend bool operator==(const Ok&, const Ok&) = default;
  };
  struct Err {  // "err": refused or ended, with the server's code word
    std::string code;
    friend bool operator==(const Err&, const Err&) = default;
  };
  struct Viewers {  // "viewers": the number watching has changed
    std::uint32_t n = 0;
    friend bool operator==(const Viewers&, const Viewers&) = default;
  };

  std::variant<Ok, Err, Viewers> v;

  // {"t":"ok","viewers":3}, {"t":"err","code":".."}, {"t":"viewers","n":2}.
  // The empty text for a code that is not UTF-8.
  std::string to_json() const;
  // One JSON object with "t" one of the three words and its field, other
  // keys ignored; or the array [tag, field]. A repeated key, a wrong type
  // or an unknown tag refuses it.
  static std::optional<ViewerMsg> parse(std::string_view text);
  friend bool operator==(const ViewerMsg&, const ViewerMsg&) = default;
};

// For logs: ViewerAuth { token: <ẩn> }.
std::string debug(const ViewerAuth& auth);

}  // namespace halmo_proto::relay
