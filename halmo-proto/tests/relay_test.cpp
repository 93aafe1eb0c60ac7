/*
 * Checks the relay protocol: the relay command that carries a push address and the check url_of
 * applies to it, the binary media frame written by encode and read by decode, and the JSON
 * messages exchanged with a viewer (ViewerMsg and ViewerAuth). The with_url helper builds a relay
 * command whose only param is the given url value, so each case changes just that value. Written
 * text is compared byte for byte, and the parse cases list both accepted inputs and the exact
 * inputs refused.
 */
#include "halmo_proto/relay.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace halmo_proto::relay;
using halmo_proto::device_msg::Cmd;
using halmo_proto::value::Value;

Cmd with_url(Value url) {
  Cmd c;
  c.id = "c1";
  c.name = "relay";
  c.params.emplace("url", std::move(url));
  return c;
}

// cmd puts the address into the url param as given, with no shape check; only url_of checks the
// shape.
TEST(RelayCmd, CarriesTheAddressUnchecked) {
  const Cmd c = cmd("c7", "ftp://not-checked");
  EXPECT_EQ(c.id, "c7");
  EXPECT_EQ(c.name, "relay");
  ASSERT_EQ(c.params.size(), 1u);
  EXPECT_EQ(c.params.at("url"), Value::Text("ftp://not-checked"));
  EXPECT_EQ(halmo_proto::device_msg::to_json(c), R"({"id":"c7","name":"relay","params":{"url":"ftp://not-checked"}})");
}

// url_of accepts only a lowercase ws or wss scheme, a non-empty host (a port is allowed) and a
// lowercase /v1/relay/push/ path piece. That piece may follow a longer prefix and be followed by a
// token and a query. An upper-case scheme, another scheme, a missing host, or a misspelt or
// capitalised path piece is refused. On success the text is returned unchanged.
TEST(RelayCmd, PushAddressShape) {
  struct Case {
    const char* url;
    bool ok;
  };
  const Case cases[] = {
      {"wss://relay.example.vn/v1/relay/push/tok123", true},
      {"ws://relay.example.vn/v1/relay/push/tok123", true},
      {"wss://relay.example.vn/v1/relay/push/", true},  // the token is the server's to check
      {"wss://relay.example.vn/api/v1/relay/push/tok", true},
      {"wss://h:8443/v1/relay/push/tok?x=1", true},
      {"WSS://relay.example.vn/v1/relay/push/tok", false},
      {"Ws://relay.example.vn/v1/relay/push/tok", false},
      {"https://relay.example.vn/v1/relay/push/tok", false},
      {"wss:///v1/relay/push/tok", false},  // no host
      {"ws:///v1/relay/push/tok", false},
      {"wss://relay.example.vn/v1/relay/pushh", false},
      {"wss://relay.example.vn/v1/relay/pus/tok", false},
      {"wss://relay.example.vn/V1/relay/push/tok", false},
      {"ws://", false},
      {"wss://", false},
      {"wss:/", false},
      {"", false},
  };
  for (const auto& c : cases) {
    const Cmd command = with_url(Value::Text(c.url));
    const auto url = url_of(command);
    EXPECT_EQ(url.has_value(), c.ok) << c.url;
    if (url) {
      EXPECT_EQ(*url, c.url);
    }
  }
}

// The url param must be text and must have that exact key, so a similar key such as uri gives
// nothing.
TEST(RelayCmd, UrlMustBeText) {
  EXPECT_FALSE(url_of(with_url(Value::Int(5))));
  EXPECT_FALSE(url_of(with_url(Value::Bool(true))));
  Cmd none;
  none.name = "relay";
  none.params.emplace("uri", Value::Text("wss://h/v1/relay/push/t"));
  EXPECT_FALSE(url_of(none));
  // The name is not looked at.
  Cmd other = cmd("x", "wss://h/v1/relay/push/t");
  other.name = "ptz";
  EXPECT_EQ(url_of(other), "wss://h/v1/relay/push/t");
}

// debug replaces the token part of the push address with the marker, so the token text does not
// appear in debug output.
TEST(RelayCmd, PushTokenNeverShows) {
  const std::string shown = halmo_proto::device_msg::debug(cmd("c1", "wss://h/v1/relay/push/secret-token"));
  EXPECT_EQ(shown.find("secret-token"), std::string::npos) << shown;
  EXPECT_NE(shown.find("<ẩn>"), std::string::npos) << shown;
}

// A frame is one flag byte whose bit 0 is the key flag, then a 4-byte big-endian timestamp, then
// the payload. For example, 16909060 is 0x01020304 and is written as 01 02 03 04. decode returns
// data as a view into the input, so the input vector must outlive the decoded frame. An empty
// payload gives a 5-byte frame.
TEST(RelayFrame, EncodeAndDecode) {
  const std::vector<std::uint8_t> data = {0xAA};
  const std::vector<std::uint8_t> frame = encode(true, 16909060, data);
  EXPECT_EQ(frame, (std::vector<std::uint8_t>{0x01, 0x01, 0x02, 0x03, 0x04, 0xAA}));
  const auto read = decode(frame);
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->key);
  EXPECT_EQ(read->ts, 16909060u);
  ASSERT_EQ(read->data.size(), 1u);
  EXPECT_EQ(read->data[0], 0xAA);
  EXPECT_EQ(read->data.data(), frame.data() + 5);  // a view, not a copy

  EXPECT_EQ(encode(false, 0xFFFFFFFF, {}), (std::vector<std::uint8_t>{0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
}

// decode needs at least 6 bytes (the 5-byte head plus one payload byte) and at most 1048576 in
// all. Only bit 0 of the flag byte is read, so 0xFE gives no key and 0x03 gives key. encode
// applies no limit: a 1048572-byte payload makes a 1048577-byte frame that decode refuses, while
// 1048571 gives exactly 1048576 and is accepted.
TEST(RelayFrame, LengthBoundsAndFlagBit) {
  struct Case {
    std::size_t size;
    std::uint8_t flags;
    bool ok;
    bool key;
  };
  const Case cases[] = {
      {0, 0, false, false},       {5, 1, false, false},   {6, 1, true, true},
      {6, 0xFE, true, false},     {6, 0x03, true, true},  {1048576, 0, true, false},
      {1048577, 1, false, false},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> bytes(c.size, 0x5A);
    if (!bytes.empty()) bytes[0] = c.flags;
    const auto frame = decode(bytes);
    ASSERT_EQ(frame.has_value(), c.ok) << c.size;
    if (!frame) continue;
    EXPECT_EQ(frame->key, c.key) << int(c.flags);
    EXPECT_EQ(frame->data.size(), c.size - 5);
  }
  // Written as asked, refused when read.
  EXPECT_FALSE(decode(encode(true, 1, std::vector<std::uint8_t>(1048572))));
  EXPECT_TRUE(decode(encode(true, 1, std::vector<std::uint8_t>(1048571))));
}

// Each message kind writes t first and then its one field, and a viewer count up to the 32-bit
// maximum is written in full. A code or token that is not valid UTF-8, such as a lone 0xff byte or
// the overlong two-byte NUL, makes to_json return an empty string instead of a message.
TEST(RelayViewer, MessagesWritten) {
  EXPECT_EQ((ViewerMsg{ViewerMsg::Ok{3}}).to_json(), R"({"t":"ok","viewers":3})");
  EXPECT_EQ((ViewerMsg{ViewerMsg::Err{"offline"}}).to_json(), R"({"t":"err","code":"offline"})");
  EXPECT_EQ((ViewerMsg{ViewerMsg::Viewers{2}}).to_json(), R"({"t":"viewers","n":2})");
  EXPECT_EQ((ViewerMsg{ViewerMsg::Viewers{4294967295u}}).to_json(), R"({"t":"viewers","n":4294967295})");
  EXPECT_EQ((ViewerMsg{ViewerMsg::Err{"\xff"}}).to_json(), "");
  EXPECT_EQ((ViewerAuth{"abc\"d"}).to_json(), R"({"token":"abc\"d"})");
  EXPECT_EQ((ViewerAuth{"\xc0\x80"}).to_json(), "");
}

// The object form needs t spelled exactly in lower case and that kind's one field with the right
// type. viewers and n must be non-negative integers within 32 bits, and code must be text, the
// empty text included. Extra keys are ignored, but any repeated key refuses the message even with
// the same value. The array form must be exactly [kind, value]. Surrounding spaces are allowed,
// but trailing text after the value is refused.
TEST(RelayViewer, MessagesRead) {
  struct Case {
    const char* json;
    std::optional<ViewerMsg> msg;
  };
  const Case cases[] = {
      {R"({"t":"ok","viewers":1})", ViewerMsg{ViewerMsg::Ok{1}}},
      {R"({"t":"ok","viewers":1,"extra":true})", ViewerMsg{ViewerMsg::Ok{1}}},
      {R"({"viewers":1,"t":"ok"})", ViewerMsg{ViewerMsg::Ok{1}}},
      {R"({"t":"ok"})", std::nullopt},
      {R"({"t":"ok","viewers":null})", std::nullopt},
      {R"({"t":"ok","viewers":4294967296})", std::nullopt},
      {R"({"t":"OK","viewers":1})", std::nullopt},
      {R"({"t":"ok","viewers":1,"viewers":1})", std::nullopt},
      {R"({"t":"ok","viewers":1,"t":"ok"})", std::nullopt},
      {R"({"t":"viewers","n":2})", ViewerMsg{ViewerMsg::Viewers{2}}},
      {R"({"t":"viewers","n":-1})", std::nullopt},
      {R"({"t":"viewers","n":2.0})", std::nullopt},
      {R"({"t":"viewers","viewers":2})", std::nullopt},
      {R"({"t":"err","code":"offline"})", ViewerMsg{ViewerMsg::Err{"offline"}}},
      {R"({"t":"err","code":""})", ViewerMsg{ViewerMsg::Err{""}}},
      {R"({"t":"err","code":5})", std::nullopt},
      {R"({"t":"err"})", std::nullopt},
      {R"({"code":"x"})", std::nullopt},
      {R"(["ok",3])", ViewerMsg{ViewerMsg::Ok{3}}},
      {R"(["err","offline"])", ViewerMsg{ViewerMsg::Err{"offline"}}},
      {R"(["viewers",2])", ViewerMsg{ViewerMsg::Viewers{2}}},
      {R"(["ok"])", std::nullopt},
      {R"(["ok",3,4])", std::nullopt},
      {R"(["ok","3"])", std::nullopt},
      {R"([3,"ok"])", std::nullopt},
      {R"(["nope",3])", std::nullopt},
      {R"( {"t":"ok","viewers":1} )", ViewerMsg{ViewerMsg::Ok{1}}},
      {R"({"t":"ok","viewers":1} {})", std::nullopt},
      {"\"ok\"", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ViewerMsg::parse(c.json), c.msg) << c.json;
}

// A token must be text and may be empty. Extra keys are ignored, while repeated keys and an array
// are refused. debug shows the marker instead of the token.
TEST(RelayViewer, AuthReadAndHidden) {
  struct Case {
    const char* json;
    std::optional<ViewerAuth> auth;
  };
  const Case cases[] = {
      {R"({"token":"abc"})", ViewerAuth{"abc"}},
      {R"({"token":"","x":1})", ViewerAuth{""}},
      {R"({"token":null})", std::nullopt},
      {R"({"token":5})", std::nullopt},
      {R"({"token":"a","token":"a"})", std::nullopt},
      {R"({})", std::nullopt},
      {R"(["abc"])", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ViewerAuth::parse(c.json), c.auth) << c.json;

  EXPECT_EQ(debug(ViewerAuth{"very-secret"}), "ViewerAuth { token: <ẩn> }");
}

}  // namespace
