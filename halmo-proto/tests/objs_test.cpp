#include "halmo_proto/objs.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace halmo_proto::objs;

struct Corners {
  std::uint16_t xa, ya, xb, yb;
};

struct Record {
  std::uint16_t number = 0;
  std::uint8_t kind = 0;
  std::uint8_t confidence = 0;
  Corners corners{};
};

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// A well-formed packet unless the caller spoils it afterwards.
std::vector<std::uint8_t> packet(std::uint16_t scale, const std::vector<Record>& records, std::uint16_t aux16 = 0,
                                 std::uint32_t aux32 = 0) {
  std::vector<std::uint8_t> out = {'Z', 'J', 1, static_cast<std::uint8_t>(records.size())};
  put16(out, aux16);
  put16(out, static_cast<std::uint16_t>(aux32 & 0xFFFF));
  put16(out, static_cast<std::uint16_t>(aux32 >> 16));
  put16(out, scale);
  for (const Record& r : records) {
    put16(out, r.number);
    out.push_back(r.kind);
    out.push_back(r.confidence);
    put16(out, r.corners.xa);
    put16(out, r.corners.ya);
    put16(out, r.corners.xb);
    put16(out, r.corners.yb);
  }
  return out;
}

TEST(ObjsPacket, HeaderChecksAndLengthBoundaries) {
  const std::vector<Record> sixteen(16, Record{});
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool ok;
  };
  std::vector<Case> cases = {
      {"empty", {}, false},
      {"header only, S = 1", packet(1, {}), true},
      {"S = 0", packet(0, {}), false},
      {"sixteen records", packet(100, sixteen), true},
      {"one record", packet(100, {Record{}}), true},
  };
  auto spoiled = [&](const char* what, std::vector<std::uint8_t> bytes, auto&& spoil) {
    spoil(bytes);
    cases.push_back({what, std::move(bytes), false});
  };
  spoiled("11 bytes", packet(1, {}), [](auto& b) { b.pop_back(); });
  spoiled("13 bytes, n = 0", packet(1, {}), [](auto& b) { b.push_back(0); });
  spoiled("magic swapped", packet(1, {}), [](auto& b) { std::swap(b[0], b[1]); });
  spoiled("magic in lower case", packet(1, {}), [](auto& b) { b[0] = 'z'; });
  spoiled("version 2", packet(1, {}), [](auto& b) { b[2] = 2; });
  spoiled("version 0", packet(1, {}), [](auto& b) { b[2] = 0; });
  spoiled("n = 1 without its record", packet(1, {}), [](auto& b) { b[3] = 1; });
  spoiled("n = 255 without its records", packet(1, {}), [](auto& b) { b[3] = 255; });
  spoiled("n = 0 with a record", packet(1, {Record{}}), [](auto& b) { b[3] = 0; });
  spoiled("record one byte short", packet(1, {Record{}}), [](auto& b) { b.pop_back(); });
  spoiled("record one byte long", packet(1, {Record{}}), [](auto& b) { b.push_back(0); });
  spoiled("n = 17 with 216 bytes", packet(1, std::vector<Record>(17, Record{})), [](auto&) {});
  spoiled("n = 16, S = 0", packet(0, sixteen), [](auto&) {});

  for (const auto& c : cases) {
    const std::optional<Packet> got = parse_packet(c.bytes);
    EXPECT_EQ(got.has_value(), c.ok) << c.what;
    if (got) {
      EXPECT_EQ(got->boxes.size(), c.bytes[3]) << c.what;
    }
  }
}

TEST(ObjsPacket, RescalesCoordinatesRoundingDownAndClampingBeyondTheScale) {
  struct Case {
    std::uint16_t scale;
    std::uint16_t coordinate;
    std::uint16_t want;
  };
  const Case cases[] = {
      {3, 0, 0},         {3, 1, 3333},         {3, 2, 6666},        {3, 3, 10000},
      {3, 4, 10000},     {3, 65535, 10000},    {1, 1, 10000},       {10000, 1234, 1234},
      {65535, 65535, 10000}, {65535, 65534, 9999}, {65535, 1, 0},   {20000, 1, 0},
  };
  for (const auto& c : cases) {
    const Corners same{c.coordinate, c.coordinate, c.coordinate, c.coordinate};
    const std::optional<Packet> got = parse_packet(packet(c.scale, {Record{0, 0, 0, same}}));
    ASSERT_TRUE(got) << c.scale << " " << c.coordinate;
    const Box& box = got->boxes.at(0);
    for (std::size_t i = 3; i <= 6; ++i)
      EXPECT_EQ(box[i], c.want) << "S " << c.scale << ", c " << c.coordinate << ", position " << i;
  }
}

TEST(ObjsPacket, OrdersCornersAndCarriesTheRest) {
  const std::optional<Packet> got =
      parse_packet(packet(1000,
                          {Record{0xBEEF, 255, 255, {900, 800, 100, 200}}, Record{7, 3, 100, {100, 900, 900, 100}},
                           Record{0, 0, 101, {5, 5, 5, 5}}},
                          0x1234, 0xA1B2C3D4));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->aux16, 0x1234);
  EXPECT_EQ(got->aux32, 0xA1B2C3D4u);
  ASSERT_EQ(got->boxes.size(), 3u);
  EXPECT_EQ(got->boxes[0], (Box{0xBEEF, 255, 100, 1000, 2000, 9000, 8000}));
  EXPECT_EQ(got->boxes[1], (Box{7, 3, 100, 1000, 1000, 9000, 9000}));
  EXPECT_EQ(got->boxes[2], (Box{0, 0, 100, 50, 50, 50, 50}));
  // Its boxes can be reported as they are.
  const ObjsEvent event = new_event(1, got->boxes);
  EXPECT_EQ(parse_event(to_json(event)), event);
}

TEST(ObjsEvent, WritesKeysInDeclaredOrder) {
  EXPECT_EQ(to_json(new_event(7, {Box{0, 1, 87, 1200, 900, 3400, 8800}})),
            R"({"t":"objs","seq":7,"b":[[0,1,87,1200,900,3400,8800]]})");
  EXPECT_EQ(to_json(new_event(65535, {})), R"({"t":"objs","seq":65535,"b":[]})");
  // Written as it stands, even out of bounds.
  ObjsEvent odd = new_event(0, {Box{65535, 65535, 65535, 65535, 65535, 0, 0}});
  odd.t = "OBJS";
  EXPECT_EQ(to_json(odd), R"({"t":"OBJS","seq":0,"b":[[65535,65535,65535,65535,65535,0,0]]})");
  odd.t = "\xff";
  EXPECT_EQ(to_json(odd), "");
}

TEST(ObjsEvent, ReadsStrictlyAndChecksTheBounds) {
  const std::string box = "[0,0,0,0,0,1,1]";
  std::string sixteen = box;
  for (int i = 1; i < 16; ++i) sixteen += "," + box;
  struct Case {
    std::string json;
    bool ok;
  };
  const Case cases[] = {
      {R"({"t":"objs","seq":0,"b":[]})", true},
      {R"( {"b":[],"extra":{"x":1},"seq":65535,"t":"objs"} )", true},
      {R"(["objs",3,[[1,2,3,4,5,6,7]]])", true},
      {R"({"t":"objs","seq":0,"b":[)" + sixteen + "]}", true},
      {R"({"t":"objs","seq":0,"b":[)" + sixteen + "," + box + "]}", false},
      {R"({"t":"objs","seq":0,"b":[[0,0,100,10,10,10,10]]})", true},
      {R"({"t":"objs","seq":0,"b":[[65535,65535,0,0,0,10000,10000]]})", true},
      {R"({"t":"objs","seq":0,"b":[[0,0,101,0,0,1,1]]})", false},
      {R"({"t":"objs","seq":0,"b":[[0,0,0,5,0,4,1]]})", false},        // x1 above x2
      {R"({"t":"objs","seq":0,"b":[[0,0,0,0,5,1,4]]})", false},        // y1 above y2
      {R"({"t":"objs","seq":0,"b":[[0,0,0,0,0,10001,10001]]})", false},
      {R"({"t":"objs","seq":0,"b":[[0,0,0,0,0,10001,1]]})", false},
      {R"({"t":"objs","seq":0,"b":[[0,0,0,0,0,1,10001]]})", false},
      {R"({"t":"objs","seq":0,"b":[[70000,0,0,0,0,1,1]]})", false},
      {R"({"t":"objs","seq":0,"b":[[0,0,0,0,0,1]]})", false},
      {R"({"t":"objs","seq":0,"b":[[0,0,0,0,0,1,1,0]]})", false},
      {R"({"t":"objs","seq":0,"b":[[0,0,0,0,0,1,1.0]]})", false},
      {R"({"t":"objs","seq":0,"b":[[-1,0,0,0,0,1,1]]})", false},
      {R"({"t":"objs","seq":0,"b":[[0,0,0,0,0,1,"1"]]})", false},
      {R"({"t":"objs","seq":0,"b":[[0,0,0,0,0,1,1],null]})", false},
      {R"({"t":"objs","seq":0,"b":null})", false},
      {R"({"t":"OBJS","seq":0,"b":[]})", false},
      {R"({"t":"objs ","seq":0,"b":[]})", false},
      {R"({"t":5,"seq":0,"b":[]})", false},
      {R"({"t":"objs","seq":65536,"b":[]})", false},
      {R"({"t":"objs","seq":-1,"b":[]})", false},
      {R"({"t":"objs","seq":1.5,"b":[]})", false},
      {R"({"t":"objs","seq":1.0,"b":[]})", false},
      {R"({"t":"objs","b":[]})", false},
      {R"({"t":"objs","seq":0})", false},
      {R"({"seq":0,"b":[]})", false},
      {R"({"t":"objs","seq":0,"seq":1,"b":[]})", false},
      {R"({"t":"objs","seq":0,"b":[],"x":1,"x":2})", false},
      {R"(["objs",3])", false},
      {R"(["objs",3,[],4])", false},
      {R"({"t":"objs","seq":0,"b":[]} x)", false},
      {R"({"t":"objs","seq":0,"b":[]}{})", false},
      {"", false},
      {"\"objs\"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_event(c.json).has_value(), c.ok) << c.json;
}

TEST(ObjsEvent, ReadsBackWhatItWrites) {
  const ObjsEvent event = new_event(9, {Box{1, 2, 3, 4, 5, 6, 7}, Box{65535, 65535, 100, 0, 0, 10000, 10000}});
  EXPECT_EQ(parse_event(to_json(event)), event);
}

TEST(ObjsRate, TopLevelIntegerBelow256) {
  struct Case {
    const char* json;
    std::optional<std::uint8_t> want;
  };
  const Case cases[] = {
      {R"({"luong_so":5})", 5},
      {R"({"luong_so":0})", 0},
      {R"({"luong_so":255,"khac":[1]})", 255},
      {R"( {"luong_so":1} )", 1},
      {R"({"luong_so":256})", std::nullopt},
      {R"({"luong_so":-1})", std::nullopt},
      {R"({"luong_so":5.0})", std::nullopt},
      {R"({"luong_so":"5"})", std::nullopt},
      {R"({"luong_so":null})", std::nullopt},
      {R"({"luong_so":true})", std::nullopt},
      {R"({"khac":5})", std::nullopt},
      {R"({"ai":{"luong_so":5}})", std::nullopt},
      {R"({"luong_so":5,"luong_so":6})", std::nullopt},
      {"[5]", std::nullopt},
      {"5", std::nullopt},
      {"luong_so=5", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(hz_of_ai_json(c.json), c.want) << c.json;
}

TEST(ObjsCmd, AsksForBoxesWithoutParams) {
  const halmo_proto::device_msg::Cmd c = cmd("a1");
  EXPECT_EQ(c.id, "a1");
  EXPECT_EQ(c.name, "objs");
  EXPECT_TRUE(c.params.empty());
  EXPECT_EQ(halmo_proto::device_msg::to_json(c), R"({"id":"a1","name":"objs","params":{}})");
}

TEST(ObjsWatch, ReadsSecondsAsObjectOrOneElementArray) {
  struct Case {
    const char* json;
    std::optional<std::uint64_t> want;
  };
  const Case cases[] = {
      {R"({"secs":60})", 60},
      {R"( {"secs":0,"other":"x"} )", 0},
      {R"({"secs":18446744073709551615})", UINT64_MAX},
      {"[30]", 30},
      {R"({"secs":18446744073709551616})", std::nullopt},
      {R"({"secs":-1})", std::nullopt},
      {R"({"secs":1.0})", std::nullopt},
      {R"({"secs":"60"})", std::nullopt},
      {R"({"secs":null})", std::nullopt},
      {R"({"secs":1,"secs":1})", std::nullopt},
      {R"({})", std::nullopt},
      {"[]", std::nullopt},
      {"[1,2]", std::nullopt},
      {"60", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<ObjsWatch> got = parse_watch(c.json);
    EXPECT_EQ(got.has_value(), c.want.has_value()) << c.json;
    if (got && c.want) {
      EXPECT_EQ(got->secs, *c.want) << c.json;
    }
  }
}

}  // namespace
