/*
 * Checks the recording-list protocol pieces: exact cause and refusal words, detection records
 * (RecAi) with their score and box bounds, the rec_list event read leniently by RecList::from_map
 * and strictly by ranges_from_json and what_from_json, its writing under the 200-range and
 * kMaxEventBytes limits, and the RecListReq window command. The helpers build inputs: read_event
 * parses event text and keeps the test going on failure, while ranges_text and list_of produce
 * long range lists with predictable values. Written JSON is compared byte for byte, so key order
 * and which keys are left out are part of each check.
 */
#include "halmo_proto/rec.hpp"

#include <gtest/gtest.h>

#include <string>

#include "halmo_test/json.hpp"

namespace {

using namespace halmo_proto::rec;
namespace json = halmo_proto::json;
using halmo_test::parsed;
using halmo_proto::device_msg::Cmd;
using halmo_proto::device_msg::Value;

// Parses the text as a map and reads it as a rec_list event. A failed read is reported with the
// text, but the test goes on with an empty RecList, so later expectations fail instead of reading
// a missing value.
RecList read_event(const std::string& text) {
  const auto list = RecList::from_map(parsed(text));
  EXPECT_TRUE(list.ok()) << text;
  return list.ok() ? list.value() : RecList{};
}

// A "ranges" array of `n` elements [10i, 10i+5, kind], with `first` in place
// of the first one when given.
std::string ranges_text(std::size_t n, const std::string& first = "") {
  // Elements are joined with commas. For n = 2 with no first element the result is
  // [[0,5,"event"],[10,15,"event"]]; with first = "[1]" it is [[1],[10,15,"event"]], which places
  // a malformed element at position 0.
  std::string out = "[";
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) out += ",";
    if (i == 0 && !first.empty()) {
      out += first;
      continue;
    }
    out += "[" + std::to_string(10 * i) + "," + std::to_string(10 * i + 5) + ",\"event\"]";
  }
  return out + "]";
}

// Range i spans 1000+10i to 1005+10i and is flagged only at even i, which the writer shows as
// "event" against "cont". So list_of(3) gives [1000,1005,event], [1010,1015,cont],
// [1020,1025,event].
RecList list_of(std::size_t n) {
  RecList list;
  list.id = "c1";
  for (std::size_t i = 0; i < n; ++i) list.ranges.push_back({1000 + 10 * i, 1005 + 10 * i, i % 2 == 0});
  return list;
}

// Matching is exact and case-sensitive, with no trimming, and every other text reads as Unknown.
// Because word(Unknown) is empty and the empty text reads back as Unknown, word followed by
// parse_what returns every member unchanged.
TEST(RecWhat, OnlyTheFourExactWordsHaveAMember) {
  EXPECT_EQ(parse_what("person"), RecWhat::Person);
  EXPECT_EQ(parse_what("pet"), RecWhat::Pet);
  EXPECT_EQ(parse_what("motion"), RecWhat::Motion);
  EXPECT_EQ(parse_what("manual"), RecWhat::Manual);
  for (const char* w : {"", "Person", "PET", " motion", "manual ", "car"})
    EXPECT_EQ(parse_what(w), RecWhat::Unknown) << w;
  for (RecWhat w : {RecWhat::Person, RecWhat::Pet, RecWhat::Motion, RecWhat::Manual, RecWhat::Unknown})
    EXPECT_EQ(parse_what(word(w)), w);
  EXPECT_EQ(word(RecWhat::Unknown), "");
}

// Unlike parse_what, parse_refusal gives no value for an unknown word instead of a fallback
// member. The spelled-out form with diacritics is accepted only in lower case, and it is written
// back as the underscore word.
TEST(RecRefusal, ReadsTheThreeWordsAndTheSpelledOutOne) {
  EXPECT_EQ(parse_refusal("tham_so"), RecRefusal::ThamSo);
  EXPECT_EQ(parse_refusal("dang_ban"), RecRefusal::DangBan);
  EXPECT_EQ(parse_refusal("khong_ho_tro"), RecRefusal::KhongHoTro);
  EXPECT_EQ(parse_refusal("không hỗ trợ"), RecRefusal::KhongHoTro);
  for (const char* w : {"", "Tham_so", "khong ho tro", "loi", "Không hỗ trợ"}) EXPECT_FALSE(parse_refusal(w)) << w;
  EXPECT_EQ(word(RecRefusal::KhongHoTro), "khong_ho_tro");
}

// A score (parse_diem) must be a JSON integer from 0 to 100, so a float such as 50.0 or a numeric
// string is refused. A box (parse_khung) must be exactly four non-negative integers no larger than
// 16384, with the third above the first and the fourth above the second; [5,0,5,10] and [0,9,10,9]
// have zero width or height and fail. Each input is tried with both parsers, so a value valid for
// one is also checked to fail the other.
TEST(RecAi, ScoreAndBoxBounds) {
  struct Case {
    const char* json;
    bool diem;
    bool khung;
  };
  const Case cases[] = {
      {"0", true, false},
      {"100", true, false},
      {"101", false, false},
      {"-1", false, false},
      {"50.0", false, false},
      {"\"50\"", false, false},
      {"[0,0,1,1]", false, true},
      {"[0,0,16384,16384]", false, true},
      {"[0,0,16385,10]", false, false},
      {"[5,0,5,10]", false, false},
      {"[0,9,10,9]", false, false},
      {"[0,0,10]", false, false},
      {"[0,0,10,10,1]", false, false},
      {"[-1,0,10,10]", false, false},
      {"[0.0,0,10,10]", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_diem(parsed(c.json)).has_value(), c.diem) << c.json;
    EXPECT_EQ(parse_khung(parsed(c.json)).has_value(), c.khung) << c.json;
  }
  EXPECT_EQ(parse_khung(parsed("[1,2,3,4]")), (Khung{1, 2, 3, 4}));
}

// A record exists only when a field carries information: ai naming a detected object (person or
// pet), a valid diem or khung, or anh set to true. luc alone, anh false, or ai naming a cause such
// as motion or manual give no record. Invalid fields are dropped one by one, so
// {"ai":"person","diem":101} keeps only ai, and luc is kept only when positive. Anything that is
// not an object gives no record.
TEST(RecAi, ExistsOnlyWhenItSaysSomething) {
  struct Case {
    const char* json;
    const char* written;  // nullptr: no record
  };
  const Case cases[] = {
      // Built as a map: keys in byte order, as inside the event that carries it.
      {R"({"ai":"person","diem":100,"khung":[1,2,3,4],"anh":true,"luc":7})",
       R"({"ai":"person","anh":true,"diem":100,"khung":[1,2,3,4],"luc":7})"},
      {R"({"khung":[1,2,3,4],"diem":9,"anh":true})", R"({"anh":true,"diem":9,"khung":[1,2,3,4]})"},
      {R"({"luc":7,"anh":true,"ai":"pet"})", R"({"ai":"pet","anh":true,"luc":7})"},
      {R"({"luc":7})", nullptr},
      {R"({"anh":false})", nullptr},
      {R"({"ai":"motion"})", nullptr},  // a cause, not a detected object
      {R"({"ai":"manual","anh":"yes"})", nullptr},
      {R"({"diem":101})", nullptr},
      {R"({"ai":"person","diem":101})", R"({"ai":"person"})"},
      {R"({"khung":[0,0,16385,10],"diem":5})", R"({"diem":5})"},
      {R"({"anh":true,"luc":0})", R"({"anh":true})"},
      {R"({"anh":true,"luc":-3})", R"({"anh":true})"},
      {R"([{"anh":true}])", nullptr},
      {"null", nullptr},
  };
  for (const auto& c : cases) {
    const std::optional<RecAi> ai = RecAi::from_json(parsed(c.json));
    if (c.written == nullptr) {
      EXPECT_FALSE(ai) << c.json;
    } else {
      ASSERT_TRUE(ai) << c.json;
      EXPECT_EQ(json::write(ai->to_json()), c.written) << c.json;
    }
  }
}

// Entries that are not records become empty slots, and only the empty slots at the end are
// removed. Here {"luc":5} is no record, so the last two positions are trimmed and the size is 2,
// while the leading null stays to keep alignment with the ranges. ai_list_json writes an empty
// slot as null.
TEST(RecAi, ListDropsAbsentEntriesAtTheEndOnly) {
  const json::Json list = parsed(R"([null,{"anh":true},null,{"luc":5}])");
  const auto ai = parse_ai_list(&list);
  ASSERT_EQ(ai.size(), 2u);
  EXPECT_FALSE(ai[0]);
  EXPECT_TRUE(ai[1] && ai[1]->anh);
  EXPECT_EQ(json::write(ai_list_json(ai)), R"([null,{"anh":true}])");

  const json::Json not_a_list = parsed(R"({"anh":true})");
  EXPECT_TRUE(parse_ai_list(&not_a_list).empty());
  EXPECT_TRUE(parse_ai_list(nullptr).empty());
}

// The lenient reader drops each malformed range instead of failing. [5,5] has no length, four
// elements or a non-text kind are refused, negative or float bounds are refused, and a bare string
// is not a range. Only the exact kind "event" sets the flag, so "motion" reads as false. Causes
// and ai entries are taken from the positions of the kept ranges: a non-text cause, a capitalised
// word or a position past the end of what becomes Unknown.
TEST(RecListServer, DropsMalformedRangesAndKeepsCausesAligned) {
  const RecList list = read_event(
      R"({"t":"rec_list","id":"c1","ranges":[[5,5],[5,6],[5,6,"event",1],[5,6,"cont"],[5,6,"event"],[5,6,7],[-1,6],[5.0,6],[7,8,"motion"],"x",[9,10]],)"
      R"("what":["person","pet","motion",1,"manual","pet","pet","pet","Person"],)"
      R"("ai":[null,{"anh":true},null,{"diem":5},null,null,null,null,{"ai":"pet"}]})");
  const std::vector<RecRange> want = {{5, 6, false}, {5, 6, false}, {5, 6, true}, {7, 8, false}, {9, 10, false}};
  EXPECT_EQ(list.ranges, want);
  // Positions 1, 3, 4, 8, 10 were kept.
  EXPECT_EQ(list.what, (std::vector<RecWhat>{RecWhat::Pet, RecWhat::Unknown, RecWhat::Manual, RecWhat::Unknown,
                                             RecWhat::Unknown}));
  // ai has four entries, not five, because position 10 lies past the end of the ai array and an
  // absent entry at the end is trimmed, as in parse_ai_list.
  ASSERT_EQ(list.ai.size(), 4u);
  EXPECT_TRUE(list.ai[0] && list.ai[0]->anh);
  EXPECT_TRUE(list.ai[1] && list.ai[1]->diem == 5);
  EXPECT_FALSE(list.ai[2]);
  EXPECT_TRUE(list.ai[3] && list.ai[3]->ai == RecWhat::Pet);
  EXPECT_FALSE(list.truncated);
}

// Only the first 200 ranges are examined. With 250 the rest are cut and the list is marked
// truncated, and a given "truncated":true is kept even at exactly 200. With 201 and a malformed
// first range, 199 of the first 200 survive and the list is still truncated because more than 200
// were sent. A non-boolean truncated reads as false.
TEST(RecListServer, ExaminesTheFirst200AndMarksALongerListTruncated) {
  struct Case {
    std::size_t n;
    std::string first;
    const char* truncated_key;
    std::size_t kept;
    bool truncated;
  };
  const Case cases[] = {
      {250, "", "", 200, true},
      {200, "", "", 200, false},
      {200, "", R"("truncated":true,)", 200, true},
      {201, "[1]", "", 199, true},
      {0, "", R"("truncated":"yes",)", 0, false},
  };
  for (const auto& c : cases) {
    const RecList list =
        read_event(R"({"id":"c",)" + std::string(c.truncated_key) + R"("ranges":)" + ranges_text(c.n, c.first) + "}");
    EXPECT_EQ(list.ranges.size(), c.kept) << c.n;
    EXPECT_EQ(list.truncated, c.truncated) << c.n;
  }
}

// Malformed card facts fall back to defaults instead of failing the list: ranges that are not an
// array give no ranges, a negative oldest gives none, a float used_mb gives 0, a non-boolean card
// gives false, and a what that is not an array is ignored. The good case shows that oldest 0 is a
// present value and that used_mb covers the full unsigned 64-bit range.
TEST(RecListServer, CardFactsTakeTheirDefaultsWhenMalformed) {
  const RecList bad = read_event(R"({"id":"c","ranges":{},"oldest":-1,"used_mb":1.5,"card":1,"what":"pet"})");
  EXPECT_TRUE(bad.ranges.empty());
  EXPECT_FALSE(bad.oldest);
  EXPECT_EQ(bad.used_mb, 0u);
  EXPECT_FALSE(bad.card);

  const RecList good = read_event(R"({"id":"c","oldest":0,"used_mb":18446744073709551615,"card":true})");
  EXPECT_EQ(good.oldest, 0u);
  EXPECT_EQ(good.used_mb, UINT64_MAX);
  EXPECT_TRUE(good.card);
}

// id must be a string of 1 to 64 bytes. An empty string, 65 bytes, a number and null all give the
// same error text, as do a missing id and a body that is not an object, while exactly 64 bytes is
// accepted.
TEST(RecListServer, OnlyAnUnusableIdFailsTheList) {
  for (const std::string& id :
       {std::string(R"("")"), "\"" + std::string(65, 'a') + "\"", std::string("12"), std::string("null")}) {
    const auto list = RecList::from_map(parsed(R"({"t":"rec_list","id":)" + id + "}"));
    ASSERT_FALSE(list.ok()) << id;
    EXPECT_EQ(list.error(), "tin rec_list thiếu `id`");
  }
  EXPECT_FALSE(RecList::from_map(parsed(R"({"t":"rec_list"})")).ok());
  EXPECT_FALSE(RecList::from_map(parsed(R"(["id"])")).ok());
  EXPECT_EQ(read_event(R"({"id":")" + std::string(64, 'a') + R"("})").id, std::string(64, 'a'));
}

// card, id, ranges, t, truncated and used_mb are always written; oldest, ai and what appear only
// when set. A what shorter than the ranges is padded with empty words to the ranges' length, but
// ai is written with its own length. In json_from(2) only the third range is left. Its cause is
// Unknown, so what is left out, and ai has no entry at that position, so ai is left out too.
// truncated becomes true because earlier ranges were dropped.
TEST(RecListWrite, KeysInByteOrderWithCardFactsAlwaysWritten) {
  RecList empty;
  empty.id = "c1";
  EXPECT_EQ(empty.to_json(), R"({"card":false,"id":"c1","ranges":[],"t":"rec_list","truncated":false,"used_mb":0})");

  RecList full = list_of(3);
  full.what = {RecWhat::Unknown, RecWhat::Person};  // shorter than the ranges
  full.ai = {std::nullopt, RecAi{RecWhat::Pet, 90, Khung{1, 2, 3, 4}, true, 9}};
  full.oldest = 900;
  full.used_mb = 12;
  full.card = true;
  EXPECT_EQ(full.to_json(),
            R"({"ai":[null,{"ai":"pet","anh":true,"diem":90,"khung":[1,2,3,4],"luc":9}],"card":true,"id":"c1",)"
            R"("oldest":900,"ranges":[[1000,1005,"event"],[1010,1015,"cont"],[1020,1025,"event"]],"t":"rec_list",)"
            R"("truncated":false,"used_mb":12,"what":["","person",""]})");
  // From the second range on: its only cause is left, the detection data too.
  EXPECT_EQ(full.json_from(2), R"({"card":true,"id":"c1","oldest":900,"ranges":[[1020,1025,"event"]],"t":"rec_list",)"
                               R"("truncated":true,"used_mb":12})");

  // What reads back is written back the same way.
  const RecList back = read_event(full.to_json());
  // Reading the written text and writing it again must give identical bytes, which checks that the
  // padding of what and the ai alignment survive a round trip.
  EXPECT_EQ(back.to_json(), full.to_json());
}

// A what made only of unknown words is emptied when read, so the written text has no what key at
// all.
TEST(RecListWrite, OnlyUnknownCausesAreNotWritten) {
  const RecList list = read_event(R"({"id":"c","ranges":[[1,2],[3,4]],"what":["car","Person"]})");
  EXPECT_TRUE(list.what.empty());
  EXPECT_EQ(list.to_json().find("what"), std::string::npos);
}

// With more than 200 ranges the writer keeps the newest 200. From list_of(300), the ranges at
// index 100 through 299 survive and truncated is set. Exactly 200 ranges are written with
// truncated false.
TEST(RecListWrite, KeepsTheNewest200) {
  const RecList list = list_of(300);
  const RecList back = read_event(list.to_json());
  ASSERT_EQ(back.ranges.size(), 200u);
  EXPECT_EQ(back.ranges.front(), list.ranges[100]);
  EXPECT_EQ(back.ranges.back(), list.ranges.back());
  EXPECT_TRUE(back.truncated);
  EXPECT_FALSE(read_event(list_of(200).to_json()).truncated);
}

// Each range here carries a cause and a full detection record, so 200 ranges exceed
// kMaxEventBytes. to_json writes from the earliest start index whose text fits, and the newest
// range stays. The ai entries are cut along with their ranges, so the first kept record's luc
// equals 1700000000 plus the number of dropped ranges.
TEST(RecListWrite, DropsTheOldestRangesUntilTheTextFits) {
  RecList list = list_of(200);
  for (std::size_t i = 0; i < list.ranges.size(); ++i) {
    list.what.push_back(RecWhat::Person);
    list.ai.push_back(RecAi{RecWhat::Person, 99, Khung{1000, 2000, 3000, 4000}, true, 1700000000 + i});
  }
  ASSERT_GT(list.json_from(0).size(), kMaxEventBytes);
  const std::string text = list.to_json();
  EXPECT_LE(text.size(), kMaxEventBytes);
  const RecList back = read_event(text);
  EXPECT_TRUE(back.truncated);
  EXPECT_EQ(back.ranges.back(), list.ranges.back());
  // No more dropped than needed: one more range would not fit.
  const std::size_t first = list.ranges.size() - back.ranges.size();
  // Starting one range earlier must push the text over the limit, which shows that the writer
  // picks the smallest start that fits rather than dropping more.
  EXPECT_GT(list.json_from(first - 1).size(), kMaxEventBytes);
  EXPECT_EQ(back.ai.size(), back.ranges.size());
  EXPECT_EQ(back.ai.front()->luc, 1700000000 + first);
}

// With an id as long as the limit, no start index fits. The writer still produces a text, with an
// empty ranges array and truncated set to true.
TEST(RecListWrite, AnIdTooLongForTheLimitLeavesNoRange) {
  RecList list = list_of(5);
  list.id = std::string(kMaxEventBytes, 'x');
  const std::string text = list.to_json();
  EXPECT_NE(text.find(R"("ranges":[])"), std::string::npos);
  EXPECT_NE(text.find(R"("truncated":true)"), std::string::npos);
}

// RecListReq{from, to} is written as the rec_list command with exactly two Int params. A to of
// UINT64_MAX is stored as INT64_MAX, the largest Int.
TEST(RecListReq, CommandCarriesTheWindowAsInts) {
  const Cmd cmd = RecListReq{100, UINT64_MAX}.to_cmd("c7");
  EXPECT_EQ(cmd.id, "c7");
  EXPECT_EQ(cmd.name, "rec_list");
  ASSERT_EQ(cmd.params.size(), 2u);
  EXPECT_EQ(cmd.params.at("from"), Value::Int(100));
  EXPECT_EQ(cmd.params.at("to"), Value::Int(INT64_MAX));
}

// from_cmd ignores the command's name and any extra params. It requires an id of 1 to 64 bytes,
// from and to as Int values, from not negative, to above from, and a width of at most 2764800. So
// [0, 2764800] passes, while a width of 2764801, an empty or reversed window, a float or a text
// fails, each reported as ThamSo.
TEST(RecListReq, CameraRefusesABadWindowWithThamSo) {
  struct Case {
    std::string id;
    Value from;
    Value to;
    bool ok;
  };
  const Case cases[] = {
      {"c", Value::Int(0), Value::Int(2764800), true},
      {"c", Value::Int(10), Value::Int(10 + 2764801), false},
      {"c", Value::Int(10), Value::Int(10), false},
      {"c", Value::Int(11), Value::Int(10), false},
      {"c", Value::Int(-1), Value::Int(10), false},
      {"c", Value::Float(1.0), Value::Int(10), false},
      {"c", Value::Int(1), Value::Text("10"), false},
      {std::string(64, 'c'), Value::Int(1), Value::Int(2), true},
      {std::string(65, 'c'), Value::Int(1), Value::Int(2), false},
      {"", Value::Int(1), Value::Int(2), false},
  };
  for (const auto& c : cases) {
    Cmd cmd{c.id, "other name", {{"from", c.from}, {"to", c.to}, {"extra", Value::Bool(true)}}};
    const auto req = RecListReq::from_cmd(cmd);
    EXPECT_EQ(req.ok(), c.ok) << c.id.size() << " " << halmo_proto::value::debug(c.from);
    if (!req.ok()) {
      EXPECT_EQ(req.error(), RecRefusal::ThamSo);
    }
  }
  // Without a to param the request is refused, and a request written with to_cmd reads back equal.
  EXPECT_FALSE(RecListReq::from_cmd(Cmd{"c", "rec_list", {{"from", Value::Int(1)}}}).ok());
  EXPECT_EQ(RecListReq::from_cmd(RecListReq{5, 6}.to_cmd("c")).value(), (RecListReq{5, 6}));
}

// ranges_from_json fails the whole page on the first bad element and names the problem. The checks
// cover a wrong shape or a non-integer or negative bound, then a kind that is not text, then too
// many elements or a start not below the end. Two elements are allowed and mean no flag, and any
// kind other than the exact "event" reads as false.
TEST(RecListPage, RangesAreReadStrictlyWithTheirOwnTexts) {
  struct Case {
    const char* json;
    const char* error;  // nullptr: accepted
  };
  const Case cases[] = {
      {R"([[5,6],[5,6,"cont"],[5,6,"event"],[7,8,"other"]])", nullptr},
      {"[]", nullptr},
      {R"([[5]])", "khoảng ghi phải là [số, số, loại]"},
      {R"([[5,"6"]])", "khoảng ghi phải là [số, số, loại]"},
      {R"([[-5,6]])", "khoảng ghi phải là [số, số, loại]"},
      {R"([[5.0,6]])", "khoảng ghi phải là [số, số, loại]"},
      {R"([{"start":5}])", "khoảng ghi phải là [số, số, loại]"},
      {R"([[5,6,7]])", "loại khoảng ghi phải là chuỗi"},
      {R"([[5,6,null]])", "loại khoảng ghi phải là chuỗi"},
      {R"([[5,6,"event",1]])", "khoảng ghi sai"},
      {R"([[5,5]])", "khoảng ghi sai"},
      {R"([[6,5,"cont"]])", "khoảng ghi sai"},
  };
  for (const auto& c : cases) {
    const auto ranges = ranges_from_json(parsed(c.json));
    if (c.error == nullptr) {
      EXPECT_TRUE(ranges.ok()) << c.json;
    } else {
      ASSERT_FALSE(ranges.ok()) << c.json;
      EXPECT_EQ(ranges.error(), c.error) << c.json;
    }
  }
  const auto read = ranges_from_json(parsed(R"([[5,6],[5,6,"event"],[7,8,"Event"]])"));
  EXPECT_EQ(read.value(), (std::vector<RecRange>{{5, 6, false}, {5, 6, true}, {7, 8, false}}));
  // A non-array fails, and unlike the event reader there is no 200-range cap: all 250 ranges are
  // returned.
  EXPECT_FALSE(ranges_from_json(parsed("{}")).ok());
  EXPECT_EQ(ranges_from_json(parsed(ranges_text(250))).value().size(), 250u);
}

// what_from_json keeps unknown words as Unknown entries, so positions stay aligned. Any non-text
// element, or an input that is not an array, gives no list at all.
TEST(RecListPage, CausesMustAllBeTexts) {
  EXPECT_EQ(what_from_json(parsed(R"(["pet","","car"])")),
            (std::vector<RecWhat>{RecWhat::Pet, RecWhat::Unknown, RecWhat::Unknown}));
  EXPECT_FALSE(what_from_json(parsed(R"(["pet",null])")));
  EXPECT_FALSE(what_from_json(parsed(R"("pet")")));
}

}  // namespace
