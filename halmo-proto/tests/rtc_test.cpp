/*
 * Tests the signalling layer of the rtc module: the words for streams, paths and bye reasons, the
 * JSON form of each signal, size limits, session ids, envelopes and ICE servers, and the debug
 * text. Most tests write a value and read it back, so the writers and readers must agree on key
 * names and on how absent fields are left out. Envelope reading runs in a fixed order: the byte
 * limit, then JSON reading, then the sid check, then the SDP limit. The tests for that order check
 * which error comes back when several checks would fail.
 */
#include "halmo_proto/rtc.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace halmo_proto::rtc;
namespace json = halmo_proto::json;
using halmo_proto::Result;

// A well-formed session id of 32 lower-case hex digits, used wherever a test needs an envelope
// that passes the sid check.
const std::string kSid = "0123456789abcdef0123456789abcdef";

// An envelope with an answer whose SDP has `sdp_bytes` bytes, padded by an
// ignored key so that the whole text has exactly `total` bytes.
std::string answer_envelope(std::size_t sdp_bytes, std::size_t total, const std::string& sid = kSid) {
  // With the 32-byte sid and `sdp_bytes` of 100, this prefix is 8 + 32 + 25 + 100 + 9 = 174 bytes,
  // so `total` must be at least 176 for the padding length to be meaningful.
  std::string text = R"({"sid":")" + sid + R"(","type":"answer","sdp":")" + std::string(sdp_bytes, 'v') + R"(","pad":")";
  const std::size_t closing = 2;  // "}
  // The padding is sized after the prefix is built, so the returned text is exactly `total` bytes
  // whatever the sid and SDP lengths are.
  text += std::string(total - text.size() - closing, 'p');
  return text + "\"}";
}

TEST(RtcWords, EveryWordReadsBackAsItsMember) {
  for (Stream s : {Stream::Sub, Stream::Main}) EXPECT_EQ(parse_stream(word(s)), s);
  for (Path p : {Path::P2p, Path::Relay}) EXPECT_EQ(parse_path(word(p)), p);
  // Casting each integer from 0 up to Unknown's value reaches every reason declared up to Unknown,
  // and the word is streamed so that a failure names the reason that did not read back.
  for (int i = 0; i <= static_cast<int>(ByeReason::Unknown); ++i) {
    const auto reason = static_cast<ByeReason>(i);
    EXPECT_EQ(parse_bye_reason(word(reason)), reason) << word(reason);
  }
  // Fixed spellings pin the wire words to lower case, with an underscore between the parts of a
  // reason made of two words.
  EXPECT_EQ(word(Stream::Sub), "sub");
  EXPECT_EQ(word(Path::P2p), "p2p");
  EXPECT_EQ(word(ByeReason::NoStream), "no_stream");
  EXPECT_EQ(word(ByeReason::LowMem), "low_mem");
}

// parse_stream and parse_path return an empty optional for any word that is not an exact match,
// while parse_bye_reason always yields a reason and maps empty, mis-cased, padded or unheard-of
// words to Unknown.
TEST(RtcWords, StreamAndPathAreExactWhileByeReasonHasACatchAll) {
  for (const char* w : {"", "Sub", "MAIN", " sub", "third"}) {
    EXPECT_FALSE(parse_stream(w)) << w;
    EXPECT_FALSE(parse_path(w)) << w;
  }
  for (const char* w : {"", "Busy", "busy ", "overheat", "nostream"})
    EXPECT_EQ(parse_bye_reason(w), ByeReason::Unknown) << w;
}

// Absent optionals are left out: rec is omitted when empty and hold when false. An absent
// candidate mid is still written, as null, and UINT64_MAX is written as its full decimal value.
TEST(RtcSignal, WritesKeysInDeclaredOrderLeavingOutWhatIsAbsent) {
  struct Case {
    Signal signal;
    const char* json;
  };
  const Case cases[] = {
      {Offer{"v=0", Stream::Sub, std::nullopt, false}, R"({"type":"offer","sdp":"v=0","stream":"sub"})"},
      {Offer{"v=0", Stream::Main, 7, true}, R"({"type":"offer","sdp":"v=0","stream":"main","rec":7,"hold":true})"},
      {Offer{"", Stream::Sub, UINT64_MAX, false},
       R"({"type":"offer","sdp":"","stream":"sub","rec":18446744073709551615})"},
      {Answer{"v=0\r\n"}, R"({"type":"answer","sdp":"v=0\r\n"})"},
      {Candidate{"candidate:1 1 udp 1 10.0.0.1 5000 typ host", std::nullopt},
       R"({"type":"candidate","candidate":"candidate:1 1 udp 1 10.0.0.1 5000 typ host","mid":null})"},
      {Candidate{"c", "0"}, R"({"type":"candidate","candidate":"c","mid":"0"})"},
      {Bye{ByeReason::LowMem}, R"({"type":"bye","reason":"low_mem"})"},
      {Bye{ByeReason::Unknown}, R"({"type":"bye","reason":"unknown"})"},
  };
  // Each case is both written and read back, so the expected text fixes the key order and also
  // proves that parse_signal accepts exactly what to_json produces.
  for (const auto& c : cases) {
    EXPECT_EQ(to_json(c.signal), c.json);
    EXPECT_EQ(parse_signal(c.json), c.signal) << c.json;
  }
}

// Reading ignores unknown keys and key order, and treats rec null as absent. It rejects duplicate
// keys, hold null, a negative rec, a fractional rec, a quoted rec, and a rec of
// 18446744073709551616, one past the uint64 range. A bye needs a string reason, but any
// unrecognised string becomes Unknown.
TEST(RtcSignal, ReadsStrictly) {
  struct Case {
    const char* json;
    std::optional<Signal> want;
  };
  const Case cases[] = {
      {R"({"type":"offer","sdp":"s","stream":"main","rec":null,"hold":false,"extra":[1]})",
       Offer{"s", Stream::Main, std::nullopt, false}},
      {R"({"sdp":"s","stream":"sub","type":"offer","rec":0})", Offer{"s", Stream::Sub, 0, false}},
      {R"({"type":"candidate","candidate":"c"})", Candidate{"c", std::nullopt}},
      {R"({"type":"bye","reason":"overheated"})", Bye{ByeReason::Unknown}},
      {R"({"type":"bye","reason":""})", Bye{ByeReason::Unknown}},
      {R"({"type":"bye","reason":"private"})", Bye{ByeReason::Private}},
      {R"({"type":"offer","sdp":"s"})", std::nullopt},                               // no stream
      {R"({"type":"offer","sdp":"s","stream":"hd"})", std::nullopt},                 // unknown stream
      {R"({"type":"offer","sdp":"s","stream":"Sub"})", std::nullopt},
      {R"({"type":"offer","stream":"sub"})", std::nullopt},                          // no sdp
      {R"({"type":"offer","sdp":"s","stream":"sub","rec":-1})", std::nullopt},
      {R"({"type":"offer","sdp":"s","stream":"sub","rec":1.0})", std::nullopt},
      {R"({"type":"offer","sdp":"s","stream":"sub","rec":"1"})", std::nullopt},
      {R"({"type":"offer","sdp":"s","stream":"sub","rec":18446744073709551616})", std::nullopt},
      {R"({"type":"offer","sdp":"s","stream":"sub","hold":null})", std::nullopt},
      {R"({"type":"offer","sdp":"s","stream":"sub","hold":1})", std::nullopt},
      {R"({"type":"answer","sdp":null})", std::nullopt},
      {R"({"type":"answer","sdp":"a","sdp":"b"})", std::nullopt},                    // key twice
      {R"({"type":"answer","type":"answer","sdp":"a"})", std::nullopt},
      {R"({"type":"candidate","candidate":"c","mid":0})", std::nullopt},
      {R"({"type":"candidate","mid":"0"})", std::nullopt},
      {R"({"type":"bye"})", std::nullopt},
      {R"({"type":"bye","reason":null})", std::nullopt},
      {R"({"type":"bye","reason":3})", std::nullopt},
      {R"({"type":"hangup","reason":"user"})", std::nullopt},
      {R"({"type":"Offer","sdp":"s","stream":"sub"})", std::nullopt},
      {R"({"sdp":"s"})", std::nullopt},
      {R"({"type":null,"sdp":"s"})", std::nullopt},
      {R"(["answer","s"])", std::nullopt},
      {R"({"type":"answer","sdp":"s"} x)", std::nullopt},
  };
  // The expected value is an optional Signal, so an empty want means the text must be refused.
  for (const auto& c : cases) EXPECT_EQ(parse_signal(c.json), c.want) << c.json;
}

// signal_from_json works on an already-parsed JSON value, so these texts must be valid JSON. The
// lambda dereferences the result of json::parse without checking it.
TEST(RtcSignal, ErrorTextsNameTheCause) {
  const auto error_of = [](const char* text) {
    return signal_from_json(*json::parse(text)).error();
  };
  EXPECT_EQ(error_of(R"({"sdp":"s"})"), "missing field `type`");
  // An unknown type lists all four accepted variants in a fixed order, while the stream error is
  // prefixed with the field name.
  EXPECT_EQ(error_of(R"({"type":"hangup"})"),
            "unknown variant `hangup`, expected one of `offer`, `answer`, `candidate`, `bye`");
  EXPECT_EQ(error_of(R"({"type":"offer","sdp":"s","stream":"hd"})"),
            "`stream`: unknown variant `hd`, expected `sub` or `main`");
  EXPECT_EQ(error_of(R"({"type":"answer"})"), "missing field `sdp`");
  EXPECT_EQ(error_of(R"({"type":"offer","sdp":"s","stream":"sub","hold":"yes"})"),
            "invalid type for `hold`: expected a boolean");
}

// The SDP limit is inclusive: exactly kMaxSdpBytes bytes is accepted and one byte more returns
// kSdpTooLarge, for both offers and answers.
TEST(RtcSignal, SdpLimitCountsBytesAndSparesCandidates) {
  const std::string at_limit(kMaxSdpBytes, 'a');
  const std::string over_limit(kMaxSdpBytes + 1, 'a');
  // Characters of two bytes: 4097 of them are 8194 bytes.
  std::string wide;
  // Only 4097 characters long, yet over the limit, which shows that the limit is counted in UTF-8
  // bytes, not characters.
  for (int i = 0; i < 4097; ++i) wide += "ă";

  EXPECT_EQ(check_size(Offer{at_limit, Stream::Sub, {}, false}), std::nullopt);
  EXPECT_EQ(check_size(Answer{at_limit}), std::nullopt);
  EXPECT_EQ(check_size(Offer{over_limit, Stream::Sub, {}, false}), kSdpTooLarge);
  EXPECT_EQ(check_size(Answer{over_limit}), kSdpTooLarge);
  EXPECT_EQ(check_size(Answer{wide}), kSdpTooLarge);
  // Candidate text and mid have no size check here, even at 100000 bytes each, and neither does a
  // bye.
  EXPECT_EQ(check_size(Candidate{std::string(100000, 'c'), std::string(100000, 'm')}), std::nullopt);
  EXPECT_EQ(check_size(Bye{ByeReason::User}), std::nullopt);
}

// Only the 32-character length and the 0-9/a-f alphabet are checked, so all-zero and all-f ids are
// valid.
TEST(RtcSid, ExactlyThirtyTwoLowerCaseHexDigits) {
  struct Case {
    std::string sid;
    bool ok;
  };
  // The last case is built with an explicit length so that the embedded NUL is kept, giving a
  // 32-byte string whose final byte is not a hex digit.
  const Case cases[] = {
      {kSid, true},
      {std::string(32, 'f'), true},
      {std::string(32, '0'), true},
      {"0123456789Abcdef0123456789abcdef", false},
      {kSid.substr(1), false},
      {kSid + "0", false},
      {"", false},
      {"0123456789abcdeg0123456789abcdef", false},
      {"0123456789abcdef0123456789abcde ", false},
      {std::string("0123456789abcdef0123456789abcde\0", 32), false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_sid(c.sid), c.ok) << c.sid;
}

// An exp of 0 is still written, since only an empty optional omits the key; the signal's own keys
// follow in the same order as to_json.
TEST(RtcEnvelope, WritesSidThenExpThenTheSignalsKeys) {
  EXPECT_EQ(to_bytes(Envelope{kSid, std::nullopt, Answer{"v"}}),
            R"({"sid":")" + kSid + R"(","type":"answer","sdp":"v"})");
  EXPECT_EQ(to_bytes(Envelope{kSid, 1700000000, Offer{"v", Stream::Main, 3, true}}),
            R"({"sid":")" + kSid + R"(","exp":1700000000,"type":"offer","sdp":"v","stream":"main","rec":3,"hold":true})");
  EXPECT_EQ(to_bytes(Envelope{kSid, 0, Candidate{"c", std::nullopt}}),
            R"({"sid":")" + kSid + R"(","exp":0,"type":"candidate","candidate":"c","mid":null})");
  // Nothing is checked on the way out.
  EXPECT_EQ(to_bytes(Envelope{"BAD", std::nullopt, Bye{ByeReason::Hot}}),
            R"({"sid":"BAD","type":"bye","reason":"hot"})");
}

// On invalid UTF-8 in any string field, the whole output becomes empty rather than partial, for
// both the bare signal and the envelope. This includes the sid field.
TEST(RtcWriters, TextThatIsNotUtf8GivesTheEmptyText) {
  // No JSON text can carry such bytes, so no peer could read what came out.
  const Signal signals[] = {
      Offer{"v=0\xff", Stream::Sub, std::nullopt, false},
      Answer{"\xc0\x80"},
      Candidate{"c\xe0\x80", std::nullopt},
      Candidate{"c", "\xff"},
  };
  // debug(s) is used for the failure message, since printing the raw signal would carry the
  // invalid bytes.
  for (const auto& s : signals) {
    EXPECT_EQ(to_json(s), "") << debug(s);
    EXPECT_EQ(to_bytes(Envelope{kSid, std::nullopt, s}), "") << debug(s);
  }
  EXPECT_EQ(to_bytes(Envelope{"\xff", std::nullopt, Bye{ByeReason::Hot}}), "");
  // Valid UTF-8 beyond ASCII is written as it stands.
  EXPECT_EQ(to_json(Candidate{"c", "\xc3\xa1"}), "{\"type\":\"candidate\",\"candidate\":\"c\",\"mid\":\"\xc3\xa1\"}");
}

// The round trip covers an exp of UINT64_MAX, an SDP exactly at its limit, and a candidate with
// quotes that must be escaped and then unescaped.
TEST(RtcEnvelope, ReadsBackWhatItWrites) {
  const Envelope envelopes[] = {
      {kSid, std::nullopt, Offer{"v=0\r\n", Stream::Sub, std::nullopt, false}},
      {kSid, UINT64_MAX, Offer{"v=0", Stream::Main, 12, true}},
      {kSid, 5, Answer{std::string(kMaxSdpBytes, 's')}},
      {kSid, std::nullopt, Candidate{"cand \"quoted\"", "audio"}},
      {kSid, std::nullopt, Candidate{"c", std::nullopt}},
      {kSid, std::nullopt, Bye{ByeReason::Busy}},
  };
  for (const auto& e : envelopes) {
    const Result<Envelope, std::string> back = parse_envelope(to_bytes(e));
    // ASSERT stops this case before value() is taken from a failed result.
    ASSERT_TRUE(back.ok()) << to_bytes(e) << ": " << back.error();
    EXPECT_EQ(back.value(), e) << to_bytes(e);
  }
}

// The envelope limit is inclusive and is applied to the raw text length before any parsing.
// Trailing whitespace is counted, and oversized text is refused even when it is not JSON.
TEST(RtcEnvelope, SizeLimitIsCheckedFirstAndIncludesTheBoundary) {
  const std::string at_limit = answer_envelope(100, kMaxEnvelopeBytes);
  ASSERT_EQ(at_limit.size(), kMaxEnvelopeBytes);
  EXPECT_TRUE(parse_envelope(at_limit).ok());
  EXPECT_TRUE(parse_envelope(answer_envelope(100, kMaxEnvelopeBytes - 1)).ok());
  EXPECT_EQ(parse_envelope(answer_envelope(100, kMaxEnvelopeBytes + 1)).error(), kEnvelopeTooLarge);
  // Not looked at further: neither JSON nor a sid.
  EXPECT_EQ(parse_envelope(std::string(kMaxEnvelopeBytes + 1, '{')).error(), kEnvelopeTooLarge);
  // Trailing blanks count towards the limit too.
  EXPECT_EQ(parse_envelope(answer_envelope(100, kMaxEnvelopeBytes) + " ").error(), kEnvelopeTooLarge);
}

// In the texts that show the order, a JSON or field-shape failure beats a bad sid, and a bad sid
// beats an oversized SDP. A missing sid, a non-string sid, a negative exp or a string exp counts
// as a reading failure rather than kBadSid. An oversized candidate still passes.
TEST(RtcEnvelope, FirstFailureWins) {
  const std::string long_sdp(kMaxSdpBytes + 1, 's');
  const std::string ok_sdp(kMaxSdpBytes, 's');
  const std::string upper_sid = "0123456789ABCDEF0123456789abcdef";
  struct Case {
    std::string text;
    std::optional<std::string_view> error;  // nothing: read; empty view: the JSON reader's own text
  };
  // The first two cases show that an SDP at exactly the limit passes both for answers and for
  // offers.
  const Case cases[] = {
      {R"({"sid":")" + kSid + R"(","type":"answer","sdp":")" + ok_sdp + R"("})", std::nullopt},
      {R"({"sid":")" + kSid + R"(","type":"offer","sdp":")" + ok_sdp + R"(","stream":"sub"})", std::nullopt},
      {R"({"sid":")" + kSid + R"(","type":"answer","sdp":")" + long_sdp + R"("})", kSdpTooLarge},
      {R"({"sid":")" + kSid + R"(","type":"offer","sdp":")" + long_sdp + R"(","stream":"sub"})", kSdpTooLarge},
      {R"({"sid":")" + kSid + R"(","type":"candidate","candidate":")" + long_sdp + R"("})", std::nullopt},
      {R"({"sid":")" + upper_sid + R"(","type":"answer","sdp":")" + long_sdp + R"("})", kBadSid},
      {R"({"sid":")" + kSid.substr(1) + R"(","type":"bye","reason":"user"})", kBadSid},
      {R"({"sid":")" + kSid + R"(0","type":"bye","reason":"user"})", kBadSid},
      // A reading failure comes before both checks.
      {R"({"sid":")" + upper_sid + R"(","type":"answer","sdp":")" + long_sdp + R"(",})", ""},
      {R"({"sid":")" + kSid + R"(","type":"answer","sdp":")" + long_sdp + R"("} x)", ""},
      {R"({"sid":")" + upper_sid + R"(","type":"answer"})", ""},
      {R"([")" + kSid + R"(","answer","s"])", ""},
      {R"({"type":"answer","sdp":"s"})", ""},
      {R"({"sid":5,"type":"answer","sdp":"s"})", ""},
      {R"({"sid":")" + kSid + R"(","sdp":"s"})", ""},
      {R"({"sid":")" + kSid + R"(","sid":")" + kSid + R"(","type":"answer","sdp":"s"})", ""},
      {R"({"sid":")" + kSid + R"(","exp":1,"exp":2,"type":"answer","sdp":"s"})", ""},
      {R"({"sid":")" + kSid + R"(","exp":-1,"type":"answer","sdp":"s"})", ""},
      {R"({"sid":")" + kSid + R"(","exp":"1","type":"answer","sdp":"s"})", ""},
  };
  for (const auto& c : cases) {
    const Result<Envelope, std::string> got = parse_envelope(c.text);
    // Cases can run to several thousand bytes, so only the first 120 are shown in failure
    // messages.
    const std::string shown = c.text.substr(0, 120);
    if (!c.error) {
      EXPECT_TRUE(got.ok()) << shown << ": " << got.error();
      continue;
    }
    ASSERT_FALSE(got.ok()) << shown;
    // For a reading failure only the category is checked: the error must be non-empty and must not
    // be one of the two named errors, whatever text the JSON reader chose.
    if (c.error->empty()) {
      EXPECT_NE(got.error(), kSdpTooLarge) << shown;
      EXPECT_NE(got.error(), kBadSid) << shown;
      EXPECT_FALSE(got.error().empty()) << shown;
    } else {
      EXPECT_EQ(got.error(), *c.error) << shown;
    }
  }
}

// Blanks after the closing brace are allowed, an exp of null is the same as no exp, and the
// unknown key x is ignored.
TEST(RtcEnvelope, BlanksMayFollowTheObjectAndExpNullIsAbsent) {
  const Result<Envelope, std::string> got =
      parse_envelope(R"({"sid":")" + kSid + R"(","exp":null,"type":"bye","reason":"end","x":1})" + " \t\r\n");
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(got.value(), (Envelope{kSid, std::nullopt, Bye{ByeReason::End}}));
}

// The urls field is required and must be an array of strings, though the array may be empty.
// username and credential are optional strings, with null meaning absent. Unknown keys such as ttl
// are ignored, while duplicate keys and a top-level array are refused.
TEST(RtcIceServer, ReadsUrlsAndOptionalCredentials) {
  struct Case {
    const char* json;
    std::optional<IceServer> want;
  };
  const Case cases[] = {
      {R"({"urls":["stun:s.example:3478"]})", IceServer{{"stun:s.example:3478"}, {}, {}}},
      {R"({"urls":[],"username":null,"credential":null,"ttl":60})", IceServer{{}, {}, {}}},
      {R"({"urls":["turn:a","turns:b"],"username":"u","credential":"p"})", IceServer{{"turn:a", "turns:b"}, "u", "p"}},
      {R"({"username":"u"})", std::nullopt},
      {R"({"urls":"stun:a"})", std::nullopt},
      {R"({"urls":null})", std::nullopt},
      {R"({"urls":["stun:a",1]})", std::nullopt},
      {R"({"urls":["stun:a"],"credential":5})", std::nullopt},
      {R"({"urls":["stun:a"],"username":"u","username":"v"})", std::nullopt},
      {R"([["stun:a"]])", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_ice_server(c.json), c.want) << c.json;
}

// In debug text, username and credential are replaced by a fixed placeholder and SDP and candidate
// text by their byte counts. For example, "v=0 secret" shows as <10 byte> and "ăn" as <3 byte>.
// mid and the sid are shown in full, and rec and hold are omitted when absent or false.
TEST(RtcDebug, HidesCredentialsAndSessionMaterial) {
  EXPECT_EQ(debug(IceServer{{"turn:a", "turn:b"}, "alice", "s3cret"}),
            R"(IceServer { urls: ["turn:a", "turn:b"], username: <ẩn>, credential: <ẩn> })");
  EXPECT_EQ(debug(IceServer{{"stun:a"}, {}, {}}), R"(IceServer { urls: ["stun:a"], username: none, credential: none })");
  EXPECT_EQ(debug(Offer{"v=0 secret", Stream::Main, 9, true}), "Offer { sdp: <10 byte>, stream: Main, rec: 9, hold: true }");
  EXPECT_EQ(debug(Offer{"v", Stream::Sub, {}, false}), "Offer { sdp: <1 byte>, stream: Sub }");
  EXPECT_EQ(debug(Answer{"ăn"}), "Answer { sdp: <3 byte> }");
  EXPECT_EQ(debug(Candidate{"candidate:1 10.0.0.7", "0"}), R"(Candidate { candidate: <20 byte>, mid: "0" })");
  EXPECT_EQ(debug(Candidate{"c", {}}), "Candidate { candidate: <1 byte>, mid: none }");
  EXPECT_EQ(debug(Bye{ByeReason::NoStream}), "Bye { reason: NoStream }");
  EXPECT_EQ(debug(Envelope{kSid, 4, Answer{"abc"}}),
            R"(Envelope { sid: ")" + kSid + R"(", exp: 4, signal: Answer { sdp: <3 byte> } })");
  // Enum values print by member name in debug text, unlike the lower-case wire words from word().
  EXPECT_EQ(debug(Stream::Main), "Main");
  EXPECT_EQ(debug(Path::P2p), "P2p");
  EXPECT_EQ(debug(ByeReason::LowMem), "LowMem");
}

}  // namespace
