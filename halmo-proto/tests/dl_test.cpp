/*
 * Tests the download messages passed between app and camera. The app sends Ask ("dl") and Stop
 * ("dl_stop"), and the camera answers with Head ("dl_head") and End ("dl_end"). Each message has
 * static constructors such as make, ok, refuse and fail, plus json() to write it. AppMsg::parse
 * and CamMsg::parse each read text into a variant of their own two kinds and return nothing on any
 * fault. Refusal reasons are the Why enum, written with word and read with parse_why.
 */
#include "halmo_proto/dl.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace {

using namespace halmo_proto::dl;

// json() writes keys in a fixed order with "t" first, not sorted. The id and offsets reach the
// full unsigned 32-bit and 64-bit maxima. When a text field cannot be written, json() returns an
// empty string.
TEST(DlWrite, ExactTexts) {
  struct Case {
    std::string written;
    const char* expected;
  };
  const Case cases[] = {
      {Ask::make(3, 100, 160).json(), R"({"t":"dl","id":3,"from":100,"to":160})"},
      {Ask::make(4294967295u, 18446744073709551615ull, 0).json(),
       R"({"t":"dl","id":4294967295,"from":18446744073709551615,"to":0})"},
      {Stop::make(3).json(), R"({"t":"dl_stop","id":3})"},
      {Head::ok(3, 268435456, 10, 11, 1920, 1080, false).json(),
       R"({"t":"dl_head","id":3,"ok":true,"len":268435456,"from":10,"to":11,"w":1920,"h":1080,"audio":false})"},
      {Head::ok(1, 5, 1, 2, 640, 480, true).json(),
       R"({"t":"dl_head","id":1,"ok":true,"len":5,"from":1,"to":2,"w":640,"h":480,"audio":true})"},
      {Head::refuse(9, Why::KhongCo).json(), R"({"t":"dl_head","id":9,"ok":false,"why":"khong_co"})"},
      {End::ok(3, "ab12").json(), R"({"t":"dl_end","id":3,"ok":true,"sha256":"ab12"})"},
      {End::fail(3, Why::DaHuy).json(), R"({"t":"dl_end","id":3,"ok":false,"why":"da_huy"})"},
      {End::ok(3, "\xff").json(), ""},  // not UTF-8: no JSON text can carry it
  };
  for (const auto& c : cases) EXPECT_EQ(c.written, c.expected);
}

// word and parse_why round-trip for every Why value. Any unknown word, including an empty or
// upper-case one, reads as Why::Loi.
TEST(DlWhy, WordsAndCatchAll) {
  for (Why why : {Why::ThamSo, Why::KhongCo, Why::DangBan, Why::QuaLon, Why::DaHuy, Why::Loi})
    EXPECT_EQ(parse_why(word(why)), why) << word(why);
  EXPECT_EQ(parse_why("het_gio"), Why::Loi);
  EXPECT_EQ(parse_why(""), Why::Loi);
  EXPECT_EQ(parse_why("DANG_BAN"), Why::Loi);
}

// A Head with ok true needs len, from and to, with from < to and len at most 268435456 (2^28).
// With ok false, those fields are not checked for range or order, but any field that is present
// must still have its type. The id must fit in an unsigned 32-bit integer and may not be a float.
// A repeated key or trailing text rejects the message, while unknown keys and surrounding white
// space are accepted.
TEST(DlCamMsg, HeadLimits) {
  struct Case {
    const char* json;
    bool ok;
  };
  const Case cases[] = {
      {R"({"t":"dl_head","id":1,"ok":true,"len":268435456,"from":10,"to":11})", true},
      {R"({"t":"dl_head","id":1,"ok":true,"len":268435457,"from":10,"to":11})", false},
      {R"({"t":"dl_head","id":1,"ok":true,"len":0,"from":10,"to":10})", false},  // empty range
      {R"({"t":"dl_head","id":1,"ok":true,"len":5,"from":11,"to":10})", false},  // reversed
      {R"({"t":"dl_head","id":1,"ok":true,"from":10,"to":11})", false},
      {R"({"t":"dl_head","id":1,"ok":true,"len":5,"to":11})", false},
      {R"({"t":"dl_head","id":1,"ok":true,"len":5,"from":10})", false},
      {R"({"t":"dl_head","id":1,"ok":true,"len":5,"from":10,"to":null})", false},
      {R"({"t":"dl_head","id":1,"ok":false})", true},
      {R"({"t":"dl_head","id":1,"ok":false,"len":999999999999})", true},
      {R"({"t":"dl_head","id":1,"ok":false,"from":9,"to":1})", true},
      {R"({"t":"dl_head","id":4294967295,"ok":false})", true},
      {R"({"t":"dl_head","id":4294967296,"ok":false})", false},
      {R"({"t":"dl_head","id":-1,"ok":false})", false},
      {R"({"t":"dl_head","id":1.0,"ok":false})", false},
      {R"({"t":"dl_head","ok":false})", false},
      {R"({"t":"dl_head","id":1})", false},
      {R"({"t":"dl_head","id":1,"ok":null})", false},
      {R"({"t":"dl_head","id":1,"ok":"false"})", false},
      {R"({"t":"dl_head","id":1,"ok":false,"w":4294967296})", false},
      {R"({"t":"dl_head","id":1,"ok":false,"audio":1})", false},
      {R"({"t":"dl_head","id":1,"ok":false,"len":-5})", false},
      {R"({"t":"dl_head","id":1,"ok":false,"len":18446744073709551616})", false},
      {R"({"t":"dl_head","id":1,"ok":false,"id":1})", false},  // repeated key
      {R"({"t":"dl_head","id":1,"ok":false,"extra":[1,{}]})", true},
      {R"( {"t":"dl_head","id":1,"ok":false} )", true},
      {R"({"t":"dl_head","id":1,"ok":false} x)", false},
      {R"({"t":"dl_head","id":1,"ok":false}{})", false},
  };
  for (const auto& c : cases) {
    const auto msg = CamMsg::parse(c.json);
    EXPECT_EQ(msg.has_value() && std::holds_alternative<Head>(msg->v), c.ok) << c.json;
  }
}

// null for an optional field counts as absent, so the second Head equals a default Head with only
// its id set.
TEST(DlCamMsg, HeadFieldsReadBack) {
  const auto msg = CamMsg::parse(R"({"t":"dl_head","id":7,"ok":true,"len":9,"from":1,"to":2,"w":3,"h":4,"audio":true})");
  ASSERT_TRUE(msg);
  EXPECT_EQ(std::get<Head>(msg->v), Head::ok(7, 9, 1, 2, 3, 4, true));

  const auto nulls = CamMsg::parse(R"({"t":"dl_head","id":7,"ok":false,"len":null,"w":null,"audio":null,"why":null})");
  ASSERT_TRUE(nulls);
  Head expected;
  expected.id = 7;
  EXPECT_EQ(std::get<Head>(nulls->v), expected);
}

// "why" is lenient in value but strict in type. Unknown strings become Why::Loi, while a number,
// array or boolean makes the whole message unreadable. null or absence gives no reason.
TEST(DlCamMsg, ReasonIsLenientButTyped) {
  struct Case {
    const char* json;
    bool read;
    std::optional<Why> why;
  };
  const Case cases[] = {
      {R"({"t":"dl_head","id":1,"ok":false,"why":"dang_ban"})", true, Why::DangBan},
      {R"({"t":"dl_head","id":1,"ok":false,"why":"het_gio"})", true, Why::Loi},
      {R"({"t":"dl_head","id":1,"ok":false,"why":""})", true, Why::Loi},
      {R"({"t":"dl_head","id":1,"ok":false,"why":null})", true, std::nullopt},
      {R"({"t":"dl_head","id":1,"ok":false})", true, std::nullopt},
      {R"({"t":"dl_head","id":1,"ok":false,"why":5})", false, std::nullopt},
      {R"({"t":"dl_head","id":1,"ok":false,"why":["loi"]})", false, std::nullopt},
      {R"({"t":"dl_end","id":1,"ok":false,"why":"qua_lon"})", true, Why::QuaLon},
      {R"({"t":"dl_end","id":1,"ok":false,"why":"x"})", true, Why::Loi},
      {R"({"t":"dl_end","id":1,"ok":false,"why":true})", false, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto msg = CamMsg::parse(c.json);
    ASSERT_EQ(msg.has_value(), c.read) << c.json;
    if (!msg) continue;
    // Head and End both have a why member, so one generic lambda reads it from whichever
    // alternative the variant holds.
    const std::optional<Why> why = std::visit([](const auto& m) { return m.why; }, msg->v);
    EXPECT_EQ(why, c.why) << c.json;
  }
}

// An ok End must carry a string sha256. Its content is not checked, so empty or non-hex text is
// accepted and kept exactly as written, spaces and case included. A failed End needs no digest and
// accepts one if given.
TEST(DlCamMsg, EndNeedsDigestOnlyWhenOk) {
  struct Case {
    const char* json;
    bool ok;
  };
  const Case cases[] = {
      {R"({"t":"dl_end","id":1,"ok":true})", false},
      {R"({"t":"dl_end","id":1,"ok":true,"sha256":null})", false},
      {R"({"t":"dl_end","id":1,"ok":true,"sha256":""})", true},  // the digest is the page's to compare
      {R"({"t":"dl_end","id":1,"ok":true,"sha256":"not hex"})", true},
      {R"({"t":"dl_end","id":1,"ok":true,"sha256":5})", false},
      {R"({"t":"dl_end","id":1,"ok":false})", true},
      {R"({"t":"dl_end","id":1,"ok":false,"sha256":"ab"})", true},
      {R"({"t":"dl_end","id":1})", false},
  };
  for (const auto& c : cases) {
    const auto msg = CamMsg::parse(c.json);
    EXPECT_EQ(msg.has_value() && std::holds_alternative<End>(msg->v), c.ok) << c.json;
  }
  const auto end = CamMsg::parse(R"({"t":"dl_end","id":2,"ok":true,"sha256":" AB "})");
  ASSERT_TRUE(end);
  EXPECT_EQ(std::get<End>(end->v), End::ok(2, " AB "));
}

// CamMsg reads only dl_head and dl_end, and AppMsg reads only dl and dl_stop. The "t" tag must be
// an exact lower-case string but may come anywhere in the object. An Ask needs both from and to as
// integers, and from > to is accepted.
TEST(DlMessages, EachReaderTakesOnlyItsOwnKinds) {
  struct Case {
    const char* json;
    bool cam;
    bool app;
  };
  const Case cases[] = {
      {R"({"t":"dl","id":1,"from":50,"to":10})", false, true},  // the camera judges the range
      {R"({"t":"dl","id":1,"from":50})", false, false},
      {R"({"t":"dl","id":1,"to":50})", false, false},
      {R"({"id":1,"from":50,"to":60,"t":"dl"})", false, true},
      {R"({"t":"dl","id":1,"from":50,"to":60,"from":50})", false, false},
      {R"({"t":"dl","id":1,"from":5.0,"to":60})", false, false},
      {R"({"t":"dl_stop","id":3})", false, true},
      {R"({"t":"dl_stop"})", false, false},
      {R"({"t":"dl_head","id":1,"ok":false})", true, false},
      {R"({"t":"dl_end","id":1,"ok":false})", true, false},
      {R"({"t":"thumb","id":1})", false, false},
      {R"({"t":"DL","id":1,"from":1,"to":2})", false, false},
      {R"({"t":5,"id":1})", false, false},
      {R"({"id":1})", false, false},
      {R"(["dl",1,1,2])", false, false},
      {R"("dl")", false, false},
      {"not json", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CamMsg::parse(c.json).has_value(), c.cam) << c.json;
    EXPECT_EQ(AppMsg::parse(c.json).has_value(), c.app) << c.json;
  }
}

// The output of every constructor's json() parses back to an equal message, even at the edge
// values of id and len.
TEST(DlMessages, WrittenMessagesReadBack) {
  const Ask ask = Ask::make(4294967295u, 1700000000, 1700000600);
  EXPECT_EQ(AppMsg::parse(ask.json()), AppMsg{ask});
  EXPECT_EQ(AppMsg::parse(Stop::make(0).json()), AppMsg{Stop::make(0)});
  for (const Head& head : {Head::ok(1, 268435456, 0, 1, 0, 0, true), Head::refuse(2, Why::ThamSo)})
    EXPECT_EQ(CamMsg::parse(head.json()), CamMsg{head}) << head.json();
  for (const End& end : {End::ok(1, "e3b0c442"), End::fail(2, Why::Loi)})
    EXPECT_EQ(CamMsg::parse(end.json()), CamMsg{end}) << end.json();
}

}  // namespace
