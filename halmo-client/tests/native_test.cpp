/*
 * Checks the JSON records exchanged with the native side. Each record's from_json reads a parsed
 * value and returns either the record or an error message worded field by field. to_json writes a
 * record back, and parse reads raw text. verdict folds both outcomes into one string, so every
 * case is a single comparison. Requests are read from an object or from a fixed-length array. The
 * hand-written reply writer is held to the generic writer byte for byte. FetchError adds a
 * separate reading of rejection texts that falls back to Network.
 */
#include "halmo_client/native.hpp"

#include <gtest/gtest.h>

#include <string>

#include "halmo_test/json.hpp"

namespace {

namespace json = halmo_proto::json;
using halmo_client::native::FetchError;
using halmo_client::native::FetchReply;
using halmo_client::native::FetchReq;
using halmo_client::native::FoundCamera;
using halmo_client::native::LanError;
using halmo_client::native::SetupAck;
using halmo_client::native::SetupInfo;
using halmo_test::parsed;

// The reader's verdict on one JSON text: the record written back, or the message.
template <typename Record>
std::string verdict(std::string_view text) {
  // Writing the record back, instead of echoing the input, shows what the reader filled in as null
  // and which unknown keys it dropped.
  const auto record = Record::from_json(parsed(text));
  return record ? "ok " + record.value().to_json() : "err " + record.error();
}

TEST(NativeFetchReq, ReadsBothFormsAndSaysWhyItRefuses) {
  // The object form needs method, base and path, and reports the first of them missing in that
  // order. token and body are written as null when absent, but timeout_ms is left out. timeout_ms
  // must be an integer within u32: 4294967295 passes, while −1, 4294967296 and 1.5 fail. Unknown
  // keys such as "x" are ignored and a repeated key is refused. The array form needs exactly six
  // elements in field order. Its elements are read before the length is judged, so a wrong type is
  // reported first, as the three-element case shows.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"method":"GET","base":"https://h","path":"/v1/me"})",
       R"(ok {"method":"GET","base":"https://h","path":"/v1/me","token":null,"body":null})"},
      {R"(["GET","https://h","/v1/me",null,null,null])",
       R"(ok {"method":"GET","base":"https://h","path":"/v1/me","token":null,"body":null})"},
      {R"(["POST","https://h","/v1/x","t","{}",20000])",
       R"(ok {"method":"POST","base":"https://h","path":"/v1/x","token":"t","body":"{}","timeout_ms":20000})"},
      {R"({"timeout_ms":4294967295,"path":"/v1/a","token":null,"x":[1],"base":"b","method":"PUT"})",
       R"(ok {"method":"PUT","base":"b","path":"/v1/a","token":null,"body":null,"timeout_ms":4294967295})"},
      {R"({})", "err missing field `method`"},
      {R"({"path":"/v1/a"})", "err missing field `method`"},
      {R"({"method":"GET","path":"/v1/a"})", "err missing field `base`"},
      {R"({"method":"GET","base":"b"})", "err missing field `path`"},
      {R"({"method":5,"base":"b","path":"/v1/a"})", "err invalid type: integer `5`, expected a string"},
      {R"({"method":null,"base":"b","path":"/v1/a"})", "err invalid type: null, expected a string"},
      {R"({"method":"GET","base":"b","path":"/v1/a","timeout_ms":-1})",
       "err invalid value: integer `-1`, expected u32"},
      {R"({"method":"GET","base":"b","path":"/v1/a","timeout_ms":4294967296})",
       "err invalid value: integer `4294967296`, expected u32"},
      {R"({"method":"GET","base":"b","path":"/v1/a","timeout_ms":1.5})",
       "err invalid type: floating point `1.5`, expected u32"},
      {R"({"method":"GET","base":"b","path":"/v1/a","token":7})", "err invalid type: integer `7`, expected a string"},
      {R"({"method":"GET","method":"PUT","base":"b","path":"/v1/a"})", "err duplicate field `method`"},
      {R"(["GET","https://h","/v1/me",null,null])", "err invalid length 5, expected struct FetchReq with 6 elements"},
      {R"([])", "err invalid length 0, expected struct FetchReq with 6 elements"},
      {R"(["GET","https://h","/v1/me",null,null,null,1])", "err invalid length 7, expected fewer elements in array"},
      {R"(["GET",1,"/v1/me"])", "err invalid type: integer `1`, expected a string"},
      {R"("GET")", R"(err invalid type: string "GET", expected struct FetchReq)"},
      {R"(null)", "err invalid type: null, expected struct FetchReq"},
      {R"(true)", "err invalid type: boolean `true`, expected struct FetchReq"},
      {R"(12)", "err invalid type: integer `12`, expected struct FetchReq"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(verdict<FetchReq>(text), want) << text;
}

// Both input forms must build equal requests, not just requests that write the same JSON.
TEST(NativeFetchReq, ArrayAndObjectReadTheSameRequest) {
  const auto from_object = FetchReq::from_json(parsed(R"({"method":"GET","base":"https://h","path":"/v1/me"})"));
  const auto from_array = FetchReq::from_json(parsed(R"(["GET","https://h","/v1/me",null,null,null])"));
  ASSERT_TRUE(from_object.ok());
  ASSERT_TRUE(from_array.ok());
  EXPECT_EQ(from_object.value(), from_array.value());
}

TEST(NativeFetchReply, WritesEveryKeyAndReadsBack) {
  // to_json writes every key, with absent texts as null. Reading accepts a missing content_type or
  // retry_after but requires body. status must fit u16, and an array is refused as a sequence.
  FetchReply reply;
  reply.status = 404;
  reply.body = "{\"error\":\"không thấy\"}";
  EXPECT_EQ(reply.to_json(), R"({"status":404,"content_type":null,"retry_after":null,"body":"{\"error\":\"không thấy\"}"})");
  reply.content_type = "application/json";
  reply.retry_after = "120";
  EXPECT_EQ(FetchReply::parse(reply.to_json()), reply);

  EXPECT_EQ(verdict<FetchReply>(R"({"status":200,"body":""})"),
            R"(ok {"status":200,"content_type":null,"retry_after":null,"body":""})");
  EXPECT_EQ(verdict<FetchReply>(R"({"status":65536,"body":""})"), "err invalid value: integer `65536`, expected u16");
  EXPECT_EQ(verdict<FetchReply>(R"({"status":200})"), "err missing field `body`");
  EXPECT_EQ(verdict<FetchReply>(R"([200])"), "err invalid type: sequence, expected struct FetchReply");
}

// The reply is written by hand for speed: it must be the record's JSON
// writing, byte for byte, whatever its texts hold.
TEST(NativeFetchReply, WrittenAsTheGenericWriterWritesIt) {
  // The explicit length of 12 keeps the trailing NUL byte, where a plain literal would end the
  // string early.
  const std::string escapes = std::string("\"\\/\b\f\n\r\t\x01\x1F\x7F\0", 12) + "\xE2\x80\xA8 ok";
  // The cases run from an empty reply to one with 100 000 quote characters. They mix control bytes
  // and non-ASCII text, so each escape path and long outputs are compared with
  // halmo_proto::json::write.
  const FetchReply cases[] = {
      {0, std::nullopt, std::nullopt, ""},
      {200, "text/plain; charset=\"utf-8\"", "", escapes},
      {65535, "", "Wed, 21 Oct 2015 07:28:00 GMT", std::string(100'000, '"')},
      {302, std::nullopt, "7", std::string(3000, 'a') + "\xC3\xA0" + escapes},
  };
  for (const auto& reply : cases) {
    const std::string want = halmo_proto::json::write(reply.to_json_value());
    EXPECT_EQ(reply.to_json(), want) << reply.status;
  }
}

TEST(NativeFetchError, WordsInOrderAndTheRejectionRule) {
  // Each variant is written as a bare quoted word.
  EXPECT_EQ(FetchError(FetchError::Rejected).to_json(), R"("rejected")");
  EXPECT_EQ(FetchError(FetchError::Timeout).to_json(), R"("timeout")");
  EXPECT_EQ(FetchError(FetchError::Network).to_json(), R"("network")");
  EXPECT_EQ(FetchError(FetchError::TooLarge).to_json(), R"("too_large")");

  // Reading takes either the bare word or an object whose single key is the word and whose value
  // is null. Any other value, a second key, or a differently capitalised word is refused.
  const std::pair<const char*, const char*> reads[] = {
      {R"("too_large")", R"(ok "too_large")"},
      {R"({"timeout":null})", R"(ok "timeout")"},
      {R"({"timeout":1})", "err invalid type: integer `1`, expected unit variant"},
      {R"({"timeout":null,"network":null})", "err invalid value: map, expected map with a single key"},
      {R"("Timeout")", "err unknown variant `Timeout`, expected one of `rejected`, `timeout`, `network`, `too_large`"},
      {R"(3)", "err invalid type: integer `3`, expected enum FetchError"},
  };
  for (const auto& [text, want] : reads) EXPECT_EQ(verdict<FetchError>(text), want) << text;

  // from_rejection accepts a quoted word with surrounding spaces. Anything else becomes Network,
  // including the single-key object that from_json accepts, an unquoted word, another message and
  // empty text.
  const std::pair<const char*, FetchError> rejections[] = {
      {R"("timeout")", FetchError::Timeout},   {R"( "rejected" )", FetchError::Rejected},
      {R"("too_large")", FetchError::TooLarge}, {"timeout", FetchError::Network},
      {R"({"timeout":null})", FetchError::Network},
      {R"("invalid args `req` for command `api_fetch`: missing field `method`")", FetchError::Network},
      {"", FetchError::Network},
  };
  for (const auto& [text, want] : rejections) EXPECT_EQ(FetchError::from_rejection(text), want) << text;
}

TEST(NativeFoundCamera, WebIsLeftOutWhenAbsent) {
  // web is left out of the output when absent, and a null web reads back as absent. Every other
  // field, fw included, is required.
  FoundCamera camera{"192.168.1.20", "p1", "cam-1", "HZ-C1", "Cổng", "1.4.2", std::nullopt};
  EXPECT_EQ(camera.to_json(),
            R"({"ip":"192.168.1.20","project":"p1","uid":"cam-1","model":"HZ-C1","name":"Cổng","fw":"1.4.2"})");
  EXPECT_EQ(FoundCamera::parse(camera.to_json()), camera);
  camera.web = "/ui";
  EXPECT_EQ(camera.to_json(),
            R"({"ip":"192.168.1.20","project":"p1","uid":"cam-1","model":"HZ-C1","name":"Cổng","fw":"1.4.2","web":"/ui"})");
  EXPECT_EQ(FoundCamera::parse(camera.to_json()), camera);

  EXPECT_EQ(verdict<FoundCamera>(R"({"ip":"a","project":"p","uid":"u","model":"m","name":"n","fw":"f","web":null})"),
            R"(ok {"ip":"a","project":"p","uid":"u","model":"m","name":"n","fw":"f"})");
  EXPECT_EQ(verdict<FoundCamera>(R"({"ip":"a","project":"p","uid":"u","model":"m","name":"n"})"),
            "err missing field `fw`");
  EXPECT_EQ(verdict<FoundCamera>(R"("a")"), R"(err invalid type: string "a", expected struct FoundCamera)");
}

TEST(NativeSetupRecords, WriteBothKeysAndReadBack) {
  // The nested camera is read by FoundCamera's rules, so a missing inner field is reported by its
  // own name, here project.
  const SetupInfo info{FoundCamera{"192.168.100.1", "p", "u", "m", "n", "f", "/w"}};
  EXPECT_EQ(info.to_json(),
            R"({"camera":{"ip":"192.168.100.1","project":"p","uid":"u","model":"m","name":"n","fw":"f","web":"/w"}})");
  EXPECT_EQ(SetupInfo::parse(info.to_json()), info);
  EXPECT_EQ(verdict<SetupInfo>(R"({"camera":{"ip":"a"}})"), "err missing field `project`");
  EXPECT_EQ(verdict<SetupInfo>(R"([])"), "err invalid type: sequence, expected struct SetupInfo");

  // reason is written as null when absent, and a missing reason reads as null. ok must be a JSON
  // boolean, not a string.
  EXPECT_EQ(SetupAck({true, std::nullopt}).to_json(), R"({"ok":true,"reason":null})");
  EXPECT_EQ(SetupAck({false, "hong_goi"}).to_json(), R"({"ok":false,"reason":"hong_goi"})");
  EXPECT_EQ(verdict<SetupAck>(R"({"ok":false})"), R"(ok {"ok":false,"reason":null})");
  EXPECT_EQ(verdict<SetupAck>(R"({"ok":"yes"})"), R"(err invalid type: string "yes", expected a boolean)");
  EXPECT_EQ(verdict<SetupAck>(R"(false)"), "err invalid type: boolean `false`, expected struct SetupAck");
}

TEST(NativeLanError, AnObjectWithOneKindWord) {
  // Each code is written as an object with only a kind key, and that object parses back to the
  // same code. Other keys are ignored on reading, and a bare string is refused, since the kind
  // must sit inside an object.
  const std::pair<LanError::Code, const char*> words[] = {
      {LanError::NoSocket, R"({"kind":"no_socket"})"},     {LanError::NoAnswer, R"({"kind":"no_answer"})"},
      {LanError::NotStarted, R"({"kind":"not_started"})"}, {LanError::Crypto, R"({"kind":"crypto"})"},
      {LanError::BadInput, R"({"kind":"bad_input"})"},     {LanError::NotJoined, R"({"kind":"not_joined"})"},
  };
  for (const auto& [code, text] : words) {
    EXPECT_EQ(LanError(code).to_json(), text);
    EXPECT_EQ(LanError::parse(text), LanError(code)) << text;
  }
  EXPECT_EQ(verdict<LanError>(R"({"kind":"gone"})"),
            "err unknown variant `gone`, expected one of `no_socket`, `no_answer`, `not_started`, `crypto`, "
            "`bad_input`, `not_joined`");
  EXPECT_EQ(verdict<LanError>(R"({})"), "err missing field `kind`");
  // The kind is the variant's word: another type is no word at all.
  EXPECT_EQ(verdict<LanError>(R"({"kind":5})"), "err invalid type: integer `5`, expected variant identifier");
  EXPECT_EQ(verdict<LanError>(R"({"kind":null})"), "err invalid type: null, expected variant identifier");
  EXPECT_EQ(verdict<LanError>(R"({"x":1,"kind":"crypto"})"), R"(ok {"kind":"crypto"})");
  EXPECT_EQ(verdict<LanError>(R"("no_socket")"),
            R"(err invalid type: string "no_socket", expected internally tagged enum LanError)");
}

}  // namespace
