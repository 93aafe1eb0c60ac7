/*
 * Tests the ws message types ClientMsg and ServerMsg: each must round-trip through to_json and
 * parse. The tests pin the exact JSON text, key order included, and the exact error string each
 * refused text produces, so any change to field names, field order, numeric ranges or error
 * wording shows up here. read_as and error_of wrap ServerMsg::parse so that reading the wrong
 * member or the wrong outcome fails the test instead of throwing.
 */
#include "halmo_proto/ws.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace halmo_proto::ws;
namespace json = halmo_proto::json;
namespace rtc = halmo_proto::rtc;
namespace rec = halmo_proto::rec;
namespace rec_mode = halmo_proto::rec_mode;
using halmo_proto::value::Value;

// Parses text as a ServerMsg and returns its Member alternative. When parsing fails or the message
// holds another alternative, it records a failure and returns a default Member, so the caller's
// later checks run on empty values instead of std::get throwing.
template <typename Member>
Member read_as(const std::string& text) {
  const auto msg = ServerMsg::parse(text);
  // The error text is only asked for when there is one.
  EXPECT_TRUE(msg.ok()) << text << "\n" << (msg.ok() ? "" : msg.error());
  if (!msg.ok() || !std::holds_alternative<Member>(msg.value().v)) {
    ADD_FAILURE() << "not the expected member: " << text;
    return Member{};
  }
  return std::get<Member>(msg.value().v);
}

// Expects the text to be refused and returns the reader's error. An accepted text fails the test
// and yields an empty string, which then also fails each caller's comparison against a non-empty
// message.
std::string error_of(const std::string& text) {
  const auto msg = ServerMsg::parse(text);
  EXPECT_FALSE(msg.ok()) << text;
  return msg.ok() ? "" : msg.error();
}

// A RecStatus with only mode and card set and every other field left at its default. This is what
// a status object holding just those two keys reads as.
rec_mode::RecStatus status(rec_mode::RecMode mode, rec_mode::RecCard card) {
  rec_mode::RecStatus s;
  s.mode = mode;
  s.card = card;
  return s;
}

// The words array lists the ErrorCode members in enum order, so index i must map to the i-th
// member in both directions. For example, "busy" is index 6 and must equal
// static_cast<ErrorCode>(6). A code inserted anywhere but after the last listed one shifts every
// later index.
TEST(WsErrorCode, WordsOutsideTheTableAreUnknown) {
  const char* words[] = {"unauthorized", "not_owner",   "bad_request", "too_many", "internal",     "offline", "busy",
                         "not_camera",   "unsupported", "timeout",     "no_card",  "apply_failed", "private"};
  for (std::size_t i = 0; i < std::size(words); ++i) {
    EXPECT_EQ(parse_error_code(words[i]), static_cast<ErrorCode>(i)) << words[i];
    EXPECT_EQ(word(static_cast<ErrorCode>(i)), words[i]);
  }
  // Case matters and the empty word is no code. Any word outside the table, the word "unknown"
  // included, reads as ErrorCode::Unknown instead of failing.
  for (const char* w : {"", "Busy", "quota", "unknown"}) EXPECT_EQ(parse_error_code(w), ErrorCode::Unknown) << w;
  // A JSON value that is not a string is an error, not Unknown.
  EXPECT_FALSE(error_code_from_json(json::Json(5)).ok());
}

// Each case checks the exact text written, then reads it back and compares it with the original.
// The texts show the writer's rules: t comes first and the fields follow in order. Params keys
// come out sorted, so "a" precedes "op" though given after it. A Float keeps its decimal point
// (2.0), an absent set is left out rather than written as null, and the 32- and 64-bit maxima are
// written in full.
TEST(WsClientMsg, WritesTFirstThenTheFieldsInOrder) {
  // The third member is empty and the fourth false; the offer's JSON then carries only type, sdp
  // and stream.
  rtc::Offer offer{"v=0", rtc::Stream::Main, std::nullopt, false};
  struct Case {
    ClientMsg msg;
    const char* json;
  };
  const Case cases[] = {
      {{ClientMsg::Auth{"tok"}}, R"({"t":"auth","token":"tok"})"},
      {{ClientMsg::Cmd{"r1", -5, "ptz", {{"op", Value::Text("stop")}, {"a", Value::Float(2.0)}}}},
       R"({"t":"cmd","ref":"r1","id":-5,"name":"ptz","params":{"a":2.0,"op":"stop"}})"},
      {{ClientMsg::Cmd{"r1", 5, "status", {}}}, R"({"t":"cmd","ref":"r1","id":5,"name":"status","params":{}})"},
      {{ClientMsg::RtcStart{"r2", 9, rtc::Stream::Main}}, R"({"t":"rtc_start","ref":"r2","id":9,"stream":"main"})"},
      {{ClientMsg::RtcSignal{"s1", offer}},
       R"({"t":"rtc_signal","sid":"s1","signal":{"type":"offer","sdp":"v=0","stream":"main"}})"},
      {{ClientMsg::RtcSignal{"s1", rtc::Bye{rtc::ByeReason::User}}},
       R"({"t":"rtc_signal","sid":"s1","signal":{"type":"bye","reason":"user"}})"},
      {{ClientMsg::RtcStats{"s1", rtc::Path::Relay, 4294967295u}},
       R"({"t":"rtc_stats","sid":"s1","path":"relay","ttff_ms":4294967295})"},
      {{ClientMsg::RecList{"r3", 9, 0, UINT64_MAX}},
       R"({"t":"rec_list","ref":"r3","id":9,"from":0,"to":18446744073709551615})"},
      {{ClientMsg::RecMode{"r4", 9, std::nullopt}}, R"({"t":"rec_mode","ref":"r4","id":9})"},
      {{ClientMsg::RecMode{"r4", 9, rec_mode::RecMode::Off}}, R"({"t":"rec_mode","ref":"r4","id":9,"set":"off"})"},
      {{ClientMsg::RecFormat{"r5", 9}}, R"({"t":"rec_format","ref":"r5","id":9})"},
  };
  // Writing alone is not enough: the read-back must also equal the message, so a field the writer
  // emits but the reader drops fails here.
  for (const auto& c : cases) {
    EXPECT_EQ(c.msg.to_json(), c.json);
    const auto back = ClientMsg::parse(c.json);
    ASSERT_TRUE(back.ok()) << c.json << "\n" << back.error();
    EXPECT_EQ(back.value(), c.msg) << c.json;
  }
}

// A null error marks a text that must be accepted. Unknown keys, any key order, an explicit null
// set and an unknown mode word are all accepted. An unknown tag, a missing or repeated field,
// ttff_ms of 4294967296 (one past the 32-bit maximum), a negative from, an unknown stream word and
// a null params value are refused with the messages listed.
TEST(WsClientMsg, ServerReadsItStrictly) {
  struct Case {
    const char* json;
    const char* error;  // nullptr: read
  };
  const Case cases[] = {
      {R"({"token":"x","t":"auth","extra":{}})", nullptr},
      {R"({"t":"rec_mode","ref":"r","id":1,"set":null})", nullptr},
      {R"({"t":"rec_mode","ref":"r","id":1,"set":"weekly"})", nullptr},
      {R"({"t":"login","token":"x"})",
       "unknown variant `login`, expected one of `auth`, `cmd`, `rtc_start`, `rtc_signal`, `rtc_stats`, "
       "`rec_list`, `rec_mode`, `rec_format`"},
      {R"({"t":"auth"})", "missing field `token` in struct variant ClientMsg::Auth"},
      {R"({"t":"auth","token":"a","token":"b"})", "duplicate field in struct variant ClientMsg::Auth"},
      {R"({"t":"rtc_stats","sid":"s","path":"p2p","ttff_ms":4294967296})",
       "invalid type for `ttff_ms`: expected an unsigned 32-bit integer, in struct variant ClientMsg::RtcStats"},
      {R"({"t":"rtc_start","ref":"r","id":1,"stream":"hd"})",
       "invalid `stream`: unknown variant `hd`, expected `sub` or `main`"},
      {R"({"t":"rec_list","ref":"r","id":1,"from":-1,"to":5})",
       "invalid type for `from`: expected an unsigned 64-bit integer, in struct variant ClientMsg::RecList"},
      {R"({"t":"cmd","ref":"r","id":1,"name":"x","params":{"a":null}})",
       "invalid value in `params`: data did not match any variant of untagged enum Value, in struct variant "
       "ClientMsg::Cmd"},
  };
  for (const auto& c : cases) {
    const auto msg = ClientMsg::parse(c.json);
    if (c.error == nullptr) {
      EXPECT_TRUE(msg.ok()) << c.json << "\n" << msg.error();
    } else {
      ASSERT_FALSE(msg.ok()) << c.json;
      EXPECT_EQ(msg.error(), c.error) << c.json;
    }
  }
  // cases[2] is the "weekly" text; it is accepted, and its set reads as RecMode::Unknown instead
  // of failing.
  EXPECT_EQ(std::get<ClientMsg::RecMode>(ClientMsg::parse(cases[2].json).value().v).set, rec_mode::RecMode::Unknown);
}

// debug prints the token and the "psk" param value only as a placeholder, and an SDP only as its
// byte count (812 here). Other params keep their typed form, such as Text("Nha"), enums print as
// member names, and an absent set prints as none.
TEST(WsClientMsg, DebugFormHidesSecrets) {
  EXPECT_EQ(debug({ClientMsg::Auth{"eyJhbGciOi.secret"}}), "Auth { token: <ẩn> }");
  const std::string cmd =
      debug({ClientMsg::Cmd{"r1", 5, "wifi", {{"psk", Value::Text("hunter22")}, {"ssid", Value::Text("Nha")}}}});
  EXPECT_EQ(cmd, R"(Cmd { ref: "r1", id: 5, name: "wifi", params: {"psk": <ẩn>, "ssid": Text("Nha")} })");
  EXPECT_EQ(debug({ClientMsg::RtcSignal{"s1", rtc::Answer{std::string(812, 'v')}}}),
            R"(RtcSignal { sid: "s1", signal: Answer { sdp: <812 byte> } })");
  EXPECT_EQ(debug({ClientMsg::RtcStats{"s1", rtc::Path::P2p, 640}}),
            R"(RtcStats { sid: "s1", path: P2p, ttff_ms: 640 })");
  EXPECT_EQ(debug({ClientMsg::RecMode{"r", 2, std::nullopt}}), R"(RecMode { ref: "r", id: 2, set: none })");
  EXPECT_EQ(debug({ClientMsg::RecMode{"r", 2, rec_mode::RecMode::All}}), R"(RecMode { ref: "r", id: 2, set: All })");
  EXPECT_EQ(debug({ClientMsg::RecList{"r", 2, 10, 20}}), R"(RecList { ref: "r", id: 2, from: 10, to: 20 })");
  EXPECT_EQ(debug({ClientMsg::RtcStart{"r", 2, rtc::Stream::Sub}}), R"(RtcStart { ref: "r", id: 2, stream: Sub })");
  EXPECT_EQ(debug({ClientMsg::RecFormat{"r", 2}}), R"(RecFormat { ref: "r", id: 2 })");
}

// Each message is written, read back, compared equal, and written again to the identical text, so
// the written form is stable after a read. msgs[0], msgs[12] and msgs[3] also have their exact
// texts pinned below.
TEST(WsServerMsg, EveryMemberRoundTrips) {
  // cam has a last_seen and gone has none; gone's negative id checks that ids are signed.
  DeviceLive cam{7, true, 1700000000, {{"temp", Value::Float(28.5)}, {"on", Value::Bool(true)}}};
  DeviceLive gone{-8, false, std::nullopt, {}};
  rtc::IceServer turn{{"turn:a.example:3478", "stun:b.example"}, "u", "p"};
  rtc::IceServer stun{{"stun:b.example"}, std::nullopt, std::nullopt};
  // Every RecStatus field is set, so a field lost anywhere in the round trip shows as an
  // inequality.
  rec_mode::RecStatus full{rec_mode::RecMode::All, rec_mode::RecCard::Ok, true, 1, 2, 3, true, 4};

  // Every RecList field is filled. The second range is not an event, one what entry is Unknown and
  // the first ai entry is empty, so that each of these cases is written and read.
  ServerMsg::RecList list;
  list.ref = "r";
  list.id = 7;
  list.ranges = {{10, 20, true}, {20, 30, false}};
  list.oldest = 5;
  list.used_mb = 9;
  list.truncated = true;
  list.card = true;
  list.what = {rec::RecWhat::Person, rec::RecWhat::Unknown};
  list.ai = {std::nullopt, rec::RecAi{rec::RecWhat::Pet, 90, rec::Khung{1, 2, 3, 4}, true, 15}};

  const ServerMsg msgs[] = {
      {ServerMsg::Snapshot{{cam, gone}}},
      {ServerMsg::Snapshot{}},
      {ServerMsg::Telemetry{7, 1700000000.25, {{"hum", Value::Int(80)}}}},
      {ServerMsg::Status{7, false, 3.0}},
      {ServerMsg::Objs{7, 65535, {{1, 2, 3, 4, 5, 6, 7}}}},
      {ServerMsg::CmdResult{"r", true, std::nullopt}},
      {ServerMsg::CmdResult{"r", false, "Thiết bị không phản hồi"}},
      {ServerMsg::Error{ErrorCode::TooMany, "chậm lại"}},
      {ServerMsg::RtcReady{"r", "s", {turn, stun}}},
      {ServerMsg::RtcFail{"r", ErrorCode::Private}},
      {ServerMsg::RtcSignal{"s", rtc::Candidate{"candidate:1", "0"}}},
      {ServerMsg::RtcEnd{"s", rtc::ByeReason::LowMem}},
      {list},
      {ServerMsg::RecList{"r", 7, {}, std::nullopt, 0, false, false, {}, {}}},
      {ServerMsg::RecFail{"r", ErrorCode::NoCard}},
      {ServerMsg::RecMode{"r", 7, full}},
      {ServerMsg::RecModeFail{"r", ErrorCode::ApplyFailed, std::nullopt}},
      {ServerMsg::RecModeFail{"r", ErrorCode::Timeout, status(rec_mode::RecMode::Off, rec_mode::RecCard::Ro)}},
  };
  // The third check compares the texts, so a reader that fills defaults the writer would not emit
  // also fails.
  for (const ServerMsg& msg : msgs) {
    const std::string text = msg.to_json();
    const auto back = ServerMsg::parse(text);
    ASSERT_TRUE(back.ok()) << text << "\n" << back.error();
    EXPECT_EQ(back.value(), msg) << text;
    EXPECT_EQ(back.value().to_json(), text);
  }
  // Metrics keys are written sorted ("on" before "temp"), and gone's absent last_seen key is left
  // out entirely.
  EXPECT_EQ(
      msgs[0].to_json(),
      R"({"t":"snapshot","devices":[{"id":7,"online":true,"last_seen":1700000000,"metrics":{"on":true,"temp":28.5}},)"
      R"({"id":-8,"online":false,"metrics":{}}]})");
  // A range is written as [from, to, kind], with true as "event" and false as "cont". An Unknown
  // what entry is written as the empty string and an empty ai entry as null, and the keys inside
  // an ai object are sorted.
  EXPECT_EQ(msgs[12].to_json(),
            R"({"t":"rec_list","ref":"r","id":7,"ranges":[[10,20,"event"],[20,30,"cont"]],"oldest":5,"used_mb":9,)"
            R"("truncated":true,"card":true,"what":["person",""],)"
            R"("ai":[null,{"ai":"pet","anh":true,"diem":90,"khung":[1,2,3,4],"luc":15}]})");
  // ts is a double and keeps its decimal point even when whole, as 3.0.
  EXPECT_EQ(msgs[3].to_json(), R"({"t":"status","id":7,"online":false,"ts":3.0})");
}

// Which fields may be left out. An unknown error code word reads as Unknown, but a missing message
// fails. A CmdResult message may be missing or null, while ok is required. RecList needs only ref,
// id and ranges, and RecModeFail may lack its status.
TEST(WsServerMsg, RequiredAndOptionalFields) {
  const auto error = read_as<ServerMsg::Error>(R"({"t":"error","code":"quota_exceeded","message":"m"})");
  EXPECT_EQ(error.code, ErrorCode::Unknown);
  EXPECT_EQ(error_of(R"({"t":"error","code":"internal"})"),
            "missing field `message` in struct variant ServerMsg::Error");

  EXPECT_FALSE(read_as<ServerMsg::CmdResult>(R"({"t":"cmd_result","ref":"r","ok":true})").message);
  EXPECT_FALSE(read_as<ServerMsg::CmdResult>(R"({"t":"cmd_result","ref":"r","ok":true,"message":null})").message);
  EXPECT_EQ(error_of(R"({"t":"cmd_result","ref":"r","message":"m"})"),
            "missing field `ok` in struct variant ServerMsg::CmdResult");

  const auto list = read_as<ServerMsg::RecList>(R"({"t":"rec_list","ref":"r","id":3,"ranges":[[1,2]]})");
  // The defaults a sparse list reads to: no oldest, zero used_mb, false truncated and card, and
  // empty what and ai. A two-element range reads as not an event.
  EXPECT_EQ(list, (ServerMsg::RecList{"r", 3, {{1, 2, false}}, std::nullopt, 0, false, false, {}, {}}));

  const auto fail = read_as<ServerMsg::RecModeFail>(R"({"t":"rec_mode_fail","ref":"r","code":"offline"})");
  EXPECT_FALSE(fail.status);
  EXPECT_EQ(fail.code, ErrorCode::Offline);
}

// id reaches INT64_MIN, and an integral ts reads as 17.0. A metric that fits reads as Int, while
// 18446744073709551615, too large for Int, reads as Float.
TEST(WsServerMsg, NumbersAndMetrics) {
  const auto t = read_as<ServerMsg::Telemetry>(
      R"({"t":"telemetry","id":-9223372036854775808,"ts":17,"metrics":{"a":1,"b":18446744073709551615,"c":"x"}})");
  EXPECT_EQ(t.id, INT64_MIN);
  EXPECT_EQ(t.ts, 17.0);
  EXPECT_EQ(t.metrics.at("a"), Value::Int(1));
  EXPECT_EQ(t.metrics.at("b"), Value::Float(18446744073709551615.0));

  struct Case {
    const char* json;
    const char* error;
  };
  // The refused texts are null and array metric values, a repeated metric key, a string ts, an id
  // of 9223372036854775808 (one past INT64_MAX), an id written as 1.0, a seq of 65536 (one past
  // UINT16_MAX), a box of three numbers instead of seven, a negative used_mb and a null card.
  const Case cases[] = {
      {R"({"t":"telemetry","id":1,"ts":1.5,"metrics":{"a":null}})",
       "invalid value in `metrics`: data did not match any variant of untagged enum Value, in struct variant "
       "ServerMsg::Telemetry"},
      {R"({"t":"telemetry","id":1,"ts":1.5,"metrics":{"a":[1]}})",
       "invalid value in `metrics`: data did not match any variant of untagged enum Value, in struct variant "
       "ServerMsg::Telemetry"},
      {R"({"t":"telemetry","id":1,"ts":1.5,"metrics":{"a":1,"a":2}})",
       "duplicate key in `metrics`, in struct variant ServerMsg::Telemetry"},
      {R"({"t":"telemetry","id":1,"ts":"now","metrics":{}})",
       "invalid type for `ts`: expected a number, in struct variant ServerMsg::Telemetry"},
      {R"({"t":"telemetry","id":9223372036854775808,"ts":1,"metrics":{}})",
       "invalid type for `id`: expected a signed 64-bit integer, in struct variant ServerMsg::Telemetry"},
      {R"({"t":"status","id":1.0,"online":true,"ts":1})",
       "invalid type for `id`: expected a signed 64-bit integer, in struct variant ServerMsg::Status"},
      {R"({"t":"objs","id":1,"seq":65536,"b":[]})",
       "invalid type for `seq`: expected an unsigned 16-bit integer, in struct variant ServerMsg::Objs"},
      {R"({"t":"objs","id":1,"seq":1,"b":[[1,2,3]]})",
       "invalid type for `b`: expected an array of boxes of seven unsigned 16-bit integers, in struct variant "
       "ServerMsg::Objs"},
      {R"({"t":"rec_list","ref":"r","id":1,"ranges":[],"used_mb":-1})",
       "invalid type for `used_mb`: expected an unsigned 64-bit integer, in struct variant ServerMsg::RecList"},
      {R"({"t":"rec_list","ref":"r","id":1,"ranges":[],"card":null})",
       "invalid type for `card`: expected a boolean, in struct variant ServerMsg::RecList"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.json), c.error) << c.json;
}

// A missing or null last_seen reads as absent, and a negative one is kept. The errors show that a
// device's own errors name struct DeviceLive, that a non-object device gets its own message, and
// that devices must be a present array.
TEST(WsServerMsg, SnapshotDevices) {
  const auto snap = read_as<ServerMsg::Snapshot>(
      R"({"t":"snapshot","devices":[{"id":1,"online":true,"metrics":{}},{"id":2,"online":false,"last_seen":null,"metrics":{"x":1}},{"id":3,"online":true,"last_seen":-4,"metrics":{}}]})");
  ASSERT_EQ(snap.devices.size(), 3u);
  EXPECT_FALSE(snap.devices[0].last_seen);
  EXPECT_FALSE(snap.devices[1].last_seen);
  EXPECT_EQ(snap.devices[2].last_seen, -4);

  struct Case {
    const char* json;
    const char* error;
  };
  const Case cases[] = {
      {R"({"t":"snapshot","devices":[{"id":1,"online":true,"metrics":{}},{"id":2,"metrics":{}}]})",
       "missing field `online` in struct DeviceLive"},
      {R"({"t":"snapshot","devices":[{"id":1,"online":true,"last_seen":1.5,"metrics":{}}]})",
       "invalid type for `last_seen`: expected an integer, in struct DeviceLive"},
      {R"({"t":"snapshot","devices":[{"id":1,"id":1,"online":true,"metrics":{}}]})",
       "duplicate field in struct DeviceLive"},
      {R"({"t":"snapshot","devices":[7]})", "invalid type: expected struct DeviceLive"},
      {R"({"t":"snapshot","devices":{}})",
       "invalid type for `devices`: expected an array of struct DeviceLive, in struct variant ServerMsg::Snapshot"},
      {R"({"t":"snapshot"})", "missing field `devices` in struct variant ServerMsg::Snapshot"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.json), c.error) << c.json;
}

// The tag t may come anywhere, and unknown keys are skipped whatever they hold. A repeated t
// counts as a duplicate field like any other. A code given as a number fails, and text that is not
// a complete JSON object is refused.
TEST(WsServerMsg, TagExtraKeysAndDuplicates) {
  EXPECT_EQ(read_as<ServerMsg::RtcFail>(R"({"code":"busy","ref":"r","t":"rtc_fail","later":[1,{"x":null}]})").code,
            ErrorCode::Busy);
  EXPECT_EQ(error_of(R"({"t":"pong"})"),
            "unknown variant `pong`, expected one of `snapshot`, `telemetry`, `status`, `objs`, `cmd_result`, "
            "`error`, `rtc_ready`, `rtc_fail`, `rtc_signal`, `rtc_end`, `rec_list`, `rec_fail`, `rec_mode`, "
            "`rec_mode_fail`");
  EXPECT_EQ(error_of(R"({"ref":"r"})"), "missing field `t`");
  EXPECT_EQ(error_of(R"({"t":7})"), "invalid type for `t`: expected a string");
  EXPECT_EQ(error_of(R"(["status"])"), "invalid type: expected a message object tagged by `t`");
  EXPECT_EQ(error_of(R"({"t":"rtc_fail","ref":"r","code":"busy","ref":"s"})"),
            "duplicate field in struct variant ServerMsg::RtcFail");
  EXPECT_EQ(error_of(R"({"t":"rtc_fail","t":"rtc_fail","ref":"r","code":"busy"})"),
            "duplicate field in struct variant ServerMsg::RtcFail");
  EXPECT_EQ(error_of(R"({"t":"rtc_fail","ref":"r","code":5})"),
            "invalid type for `code`: expected enum ErrorCode, in struct variant ServerMsg::RtcFail");
  EXPECT_FALSE(ServerMsg::parse(R"({"t":"status",)").ok());
  EXPECT_FALSE(ServerMsg::parse("").ok());
}

// These members go through the rtc readers. An unknown bye reason reads as Unknown rather than
// failing, but urls must be an array, the signal type must be known and a numeric reason fails.
TEST(WsServerMsg, LiveViewMembersUseTheSignallingReaders) {
  const auto ready = read_as<ServerMsg::RtcReady>(
      R"({"t":"rtc_ready","ref":"r","sid":"s","ice_servers":[{"urls":["stun:x"]},{"urls":["turn:y"],"username":"u","credential":"c"}]})");
  ASSERT_EQ(ready.ice_servers.size(), 2u);
  EXPECT_EQ(ready.ice_servers[1].credential, "c");
  const auto end = read_as<ServerMsg::RtcEnd>(R"({"t":"rtc_end","sid":"s","reason":"overheat"})");
  EXPECT_EQ(end.reason, rtc::ByeReason::Unknown);
  const auto signal =
      read_as<ServerMsg::RtcSignal>(R"({"t":"rtc_signal","sid":"s","signal":{"type":"answer","sdp":"v"}})");
  EXPECT_EQ(signal.signal, rtc::Signal(rtc::Answer{"v"}));

  EXPECT_FALSE(ServerMsg::parse(R"({"t":"rtc_ready","ref":"r","sid":"s","ice_servers":[{"urls":"stun:x"}]})").ok());
  EXPECT_FALSE(ServerMsg::parse(R"({"t":"rtc_signal","sid":"s","signal":{"type":"hello"}})").ok());
  EXPECT_FALSE(ServerMsg::parse(R"({"t":"rtc_end","sid":"s","reason":5})").ok());
}

// A range's third element other than "event" reads as not an event, and a what word outside the
// table reads as Unknown. Of the three ai entries only two are kept, and an explicit null oldest
// reads as absent.
TEST(WsServerMsg, RecordingListIsReadAsThePageReadsIt) {
  const auto list = read_as<ServerMsg::RecList>(
      R"({"t":"rec_list","ref":"r","id":1,"ranges":[[1,2,"event"],[3,4,"other"]],"what":["pet","car"],"ai":[null,{"anh":true},null],"oldest":null})");
  EXPECT_EQ(list.ranges, (std::vector<rec::RecRange>{{1, 2, true}, {3, 4, false}}));
  EXPECT_EQ(list.what, (std::vector<rec::RecWhat>{rec::RecWhat::Pet, rec::RecWhat::Unknown}));
  ASSERT_EQ(list.ai.size(), 2u);
  EXPECT_TRUE(list.ai[1] && list.ai[1]->anh);
  EXPECT_FALSE(list.oldest);

  // Detection data never fails the message, whatever its shape.
  EXPECT_TRUE(read_as<ServerMsg::RecList>(R"({"t":"rec_list","ref":"r","id":1,"ranges":[],"ai":"x"})").ai.empty());

  struct Case {
    const char* ranges;
    const char* error;
  };
  // Each range error comes in the reader's own wording: a non-text kind, too few elements, from
  // greater than to, or more than three elements. The last two share a message.
  const Case cases[] = {
      {R"([[5,6,7]])", "loại khoảng ghi phải là chuỗi"},
      {R"([[5]])", "khoảng ghi phải là [số, số, loại]"},
      {R"([[6,5]])", "khoảng ghi sai"},
      {R"([[5,6,"event",1]])", "khoảng ghi sai"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(error_of(std::string(R"({"t":"rec_list","ref":"r","id":1,"ranges":)") + c.ranges + "}"), c.error);
  // Unlike ai, a malformed what entry fails the whole message.
  EXPECT_EQ(error_of(R"({"t":"rec_list","ref":"r","id":1,"ranges":[],"what":["pet",1]})"),
            "invalid type for `what`: expected an array of texts, in struct variant ServerMsg::RecList");
}

// RecMode must carry a status, and a status must carry mode. Inside the status, an unknown mode
// word reads as Unknown and missing fields take their defaults, which status() builds for
// comparison.
TEST(WsServerMsg, RecordingStatusIsRequiredWhereTheMessageSaysSo) {
  const auto mode = read_as<ServerMsg::RecMode>(
      R"({"t":"rec_mode","ref":"r","id":1,"status":{"mode":"weekly","card":"ok","free_mb":5}})");
  EXPECT_EQ(mode.status.mode, rec_mode::RecMode::Unknown);
  EXPECT_EQ(mode.status.free_mb, 5u);
  EXPECT_EQ(error_of(R"({"t":"rec_mode","ref":"r","id":1})"),
            "missing field `status` in struct variant ServerMsg::RecMode");
  EXPECT_EQ(error_of(R"({"t":"rec_mode","ref":"r","id":1,"status":{"card":"ok"}})"),
            "missing field `mode` in struct RecStatus");
  const auto fail = read_as<ServerMsg::RecModeFail>(
      R"({"t":"rec_mode_fail","ref":"r","code":"apply_failed","status":{"mode":"off","card":"none"}})");
  EXPECT_EQ(fail.status, status(rec_mode::RecMode::Off, rec_mode::RecCard::None));
}

}  // namespace
