#include "halmo_proto/thumb.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace halmo_proto::thumb;
namespace rec = halmo_proto::rec;

TEST(ThumbWrite, ExactTexts) {
  struct Case {
    std::string written;
    const char* expected;
  };
  Head detected = Head::ok(4, "jpeg", 640, 360, 1048576);
  detected.ai = rec::RecWhat::Pet;
  detected.diem = 0;
  detected.khung = rec::Khung{0, 0, 16384, 16384};
  const Case cases[] = {
      {Ask::make(1, 1700000000).json(), R"({"t":"thumb","id":1,"ts":1700000000})"},
      {Ask::jpeg(2, 5).json(), R"({"t":"thumb","id":2,"ts":5,"jpeg":true})"},
      {Ask::full(3, 5).json(), R"({"t":"thumb","id":3,"ts":5,"jpeg":true,"full":true})"},
      {Head::refuse(7, Why::DangBan).json(), R"({"t":"thumb","id":7,"ok":false,"why":"dang_ban"})"},
      {Head::ok(4, "h264", 1, 2, 3).json(), R"({"t":"thumb","id":4,"ok":true,"codec":"h264","w":1,"h":2,"len":3})"},
      {detected.json(),
       R"({"t":"thumb","id":4,"ok":true,"codec":"jpeg","w":640,"h":360,"len":1048576,"ai":"pet","diem":0,"khung":[0,0,16384,16384]})"},
      {Head::ok(4, "\xe0\x80", 1, 2, 3).json(), ""},  // not UTF-8: no JSON text can carry it
  };
  for (const auto& c : cases) EXPECT_EQ(c.written, c.expected);
}

TEST(ThumbAsk, Read) {
  struct Case {
    const char* json;
    std::optional<Ask> ask;
  };
  const Case cases[] = {
      {R"({"t":"thumb","id":1,"ts":5})", Ask::make(1, 5)},
      {R"({"ts":5,"id":1,"t":"thumb","jpeg":true,"x":null})", Ask::jpeg(1, 5)},
      {R"({"t":"thumb","id":1,"ts":5,"jpeg":true,"full":true})", Ask::full(1, 5)},
      {R"({"t":"thumb","id":1,"ts":5,"jpeg":false,"full":true})", Ask{1, 5, false, true}},
      {R"({"t":"thumb","id":4294967295,"ts":18446744073709551615})", Ask::make(4294967295u, 18446744073709551615ull)},
      {R"({"t":"thumb","id":4294967296,"ts":5})", std::nullopt},
      {R"({"t":"thumb","id":1,"ts":-5})", std::nullopt},
      {R"({"t":"thumb","id":1,"ts":5.0})", std::nullopt},
      {R"({"t":"thumb","id":1})", std::nullopt},
      {R"({"t":"thumb","ts":5})", std::nullopt},
      {R"({"id":1,"ts":5})", std::nullopt},
      {R"({"t":"Thumb","id":1,"ts":5})", std::nullopt},
      {R"({"t":"thumb","id":1,"ts":5,"jpeg":1})", std::nullopt},
      {R"({"t":"thumb","id":1,"ts":5,"full":null})", std::nullopt},
      {R"({"t":"thumb","id":1,"ts":5,"ts":5})", std::nullopt},
      {R"({"t":"thumb","id":1,"ts":5} [])", std::nullopt},
      {R"(["thumb",1,5])", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Ask::parse(c.json), c.ask) << c.json;
  for (const Ask& ask : {Ask::make(9, 1), Ask::jpeg(9, 2), Ask::full(9, 3)}) EXPECT_EQ(Ask::parse(ask.json()), ask);
}

TEST(ThumbHead, OkNeedsCodecAndLength) {
  struct Case {
    const char* json;
    bool ok;
  };
  const Case cases[] = {
      {R"({"t":"thumb","id":1,"ok":true,"codec":"jpeg","len":1048576})", true},
      {R"({"t":"thumb","id":1,"ok":true,"codec":"jpeg","len":1048577})", false},
      {R"({"t":"thumb","id":1,"ok":true,"len":5})", false},
      {R"({"t":"thumb","id":1,"ok":true,"codec":"jpeg"})", false},
      {R"({"t":"thumb","id":1,"ok":true,"codec":null,"len":5})", false},
      {R"({"t":"thumb","id":1,"ok":true,"codec":"jpeg","len":0})", true},
      {R"({"t":"thumb","id":1,"ok":false})", true},
      {R"({"t":"thumb","id":1,"ok":false,"len":5000000})", true},
      {R"({"t":"thumb","id":1,"ok":false,"len":4294967296})", false},  // too wide for its field
      {R"({"t":"thumb","id":1,"ok":false,"w":-1})", false},
      {R"({"t":"thumb","id":1,"ok":false,"codec":5})", false},
      {R"({"t":"thumb","id":1,"ok":false,"id":1})", false},
      {R"({"t":"thumb","id":1})", false},
      {R"({"t":"thumb","ok":false})", false},
      {R"({"t":"Thumb","id":1,"ok":false})", false},
      {R"({"t":"dl_head","id":1,"ok":false})", false},
      {"not json", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Head::parse(c.json).has_value(), c.ok) << c.json;
}

TEST(ThumbHead, ReasonIsLenientButTyped) {
  struct Case {
    const char* json;
    bool read;
    std::optional<Why> why;
  };
  const Case cases[] = {
      {R"({"t":"thumb","id":1,"ok":false,"why":"khong_co"})", true, Why::KhongCo},
      {R"({"t":"thumb","id":1,"ok":false,"why":"dang_ban"})", true, Why::DangBan},
      {R"({"t":"thumb","id":1,"ok":false,"why":"qua_lon"})", true, Why::Loi},
      {R"({"t":"thumb","id":1,"ok":false,"why":""})", true, Why::Loi},
      {R"({"t":"thumb","id":1,"ok":false,"why":null})", true, std::nullopt},
      {R"({"t":"thumb","id":1,"ok":false,"why":3})", false, std::nullopt},
      {R"({"t":"thumb","id":1,"ok":false,"why":false})", false, std::nullopt},
      {R"({"t":"thumb","id":1,"ok":false,"why":{}})", false, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto head = Head::parse(c.json);
    ASSERT_EQ(head.has_value(), c.read) << c.json;
    if (head) {
      EXPECT_EQ(head->why, c.why) << c.json;
    }
  }
}

TEST(ThumbHead, DetectionDataThatDoesNotFitIsLeftOut) {
  struct Case {
    const char* extra;
    std::optional<rec::RecWhat> ai;
    std::optional<std::uint8_t> diem;
    std::optional<rec::Khung> khung;
  };
  const Case cases[] = {
      {R"("ai":"person","diem":100,"khung":[0,0,16384,16384])", rec::RecWhat::Person, 100, rec::Khung{0, 0, 16384, 16384}},
      {R"("ai":"pet","diem":0,"khung":[1,2,3,4])", rec::RecWhat::Pet, 0, rec::Khung{1, 2, 3, 4}},
      {R"("ai":"motion")", std::nullopt, std::nullopt, std::nullopt},
      {R"("ai":"manual")", std::nullopt, std::nullopt, std::nullopt},
      {R"("ai":"Person")", std::nullopt, std::nullopt, std::nullopt},
      {R"("ai":"")", std::nullopt, std::nullopt, std::nullopt},
      {R"("ai":1,"diem":"5","khung":"x")", std::nullopt, std::nullopt, std::nullopt},
      {R"("ai":null,"diem":null,"khung":null)", std::nullopt, std::nullopt, std::nullopt},
      {R"("diem":101)", std::nullopt, std::nullopt, std::nullopt},
      {R"("diem":50.5)", std::nullopt, std::nullopt, std::nullopt},
      {R"("diem":50.0)", std::nullopt, std::nullopt, std::nullopt},
      {R"("diem":-1)", std::nullopt, std::nullopt, std::nullopt},
      {R"("khung":[10,10,10,20])", std::nullopt, std::nullopt, std::nullopt},
      {R"("khung":[0,0,16385,10])", std::nullopt, std::nullopt, std::nullopt},
      {R"("khung":[0,0,10])", std::nullopt, std::nullopt, std::nullopt},
      {R"("khung":[0,0,10,10,10])", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::string json = std::string(R"({"t":"thumb","id":1,"ok":true,"codec":"jpeg","len":9,)") + c.extra + "}";
    const auto head = Head::parse(json);
    ASSERT_TRUE(head) << json;
    EXPECT_EQ(head->ai, c.ai) << json;
    EXPECT_EQ(head->diem, c.diem) << json;
    EXPECT_EQ(head->khung, c.khung) << json;
  }
  // Given twice, even detection data refuses the head.
  EXPECT_FALSE(Head::parse(R"({"t":"thumb","id":1,"ok":false,"ai":"pet","ai":"pet"})"));
}

TEST(ThumbHead, BuiltFromRecordedDetectionData) {
  rec::RecAi data;
  data.ai = rec::RecWhat::Person;
  data.diem = 87;
  data.khung = rec::Khung{10, 20, 30, 40};
  data.anh = true;
  data.luc = 99;
  Head expected = Head::ok(5, "jpeg", 640, 480, 1000);
  expected.ai = rec::RecWhat::Person;
  expected.diem = 87;
  expected.khung = rec::Khung{10, 20, 30, 40};
  EXPECT_EQ(Head::ok_jpeg(5, 640, 480, 1000, data), expected);

  rec::RecAi unfit;
  unfit.ai = rec::RecWhat::Motion;
  unfit.diem = 120;
  unfit.khung = rec::Khung{0, 0, 16385, 10};
  EXPECT_EQ(Head::ok_jpeg(5, 640, 480, 1000, unfit), Head::ok(5, "jpeg", 640, 480, 1000));
  unfit.khung = rec::Khung{5, 0, 5, 10};  // empty
  unfit.ai = rec::RecWhat::Unknown;
  EXPECT_EQ(Head::ok_jpeg(5, 640, 480, 1000, unfit), Head::ok(5, "jpeg", 640, 480, 1000));
  EXPECT_EQ(Head::ok_jpeg(5, 640, 480, 1000, std::nullopt), Head::ok(5, "jpeg", 640, 480, 1000));
}

TEST(ThumbHead, WrittenHeadsReadBack) {
  rec::RecAi data;
  data.ai = rec::RecWhat::Pet;
  data.diem = 12;
  data.khung = rec::Khung{1, 1, 2, 2};
  for (const Head& head : {Head::ok_jpeg(1, 2, 3, 4, data), Head::ok(8, "h265", 0, 0, 0), Head::refuse(2, Why::KhongCo)})
    EXPECT_EQ(Head::parse(head.json()), head) << head.json();

  // A kind other than person or pet written by someone else reads back as none.
  Head motion = Head::ok(1, "jpeg", 2, 3, 4);
  motion.ai = rec::RecWhat::Motion;
  const auto back = Head::parse(motion.json());
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->ai);
  motion.ai = rec::RecWhat::Manual;
  EXPECT_EQ(Head::parse(motion.json()), Head::ok(1, "jpeg", 2, 3, 4));
}

}  // namespace
