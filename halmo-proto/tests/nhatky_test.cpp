#include "halmo_proto/nhatky.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "halmo_test/text.hpp"

namespace {

using namespace halmo_proto::nhatky;

using halmo_test::repeat;

std::string word_of(std::optional<Fault> f) { return f ? std::string(fault_word(*f)) : "ok"; }

InterventionReq intervention() {
  InterventionReq r;
  r.start = 1700000000;
  r.kind = "phun_suong";
  return r;
}

HarvestReq harvest() {
  HarvestReq r;
  r.day = 1700000000;
  r.nests = 120;
  return r;
}

TEST(NhatkyLabels, ElevenKindsAndTheRestAsTheyAre) {
  EXPECT_EQ(intervention_label("doi_bai"), "Đổi bài phát");
  EXPECT_EQ(intervention_label("rai_phan"), "Rải phân yến");
  EXPECT_EQ(intervention_label("thay_loa"), "Thay, sửa loa");
  EXPECT_EQ(intervention_label("khac"), "Việc khác");
  EXPECT_EQ(intervention_label("Khac"), "Khac");
  EXPECT_EQ(intervention_label(""), "");
  EXPECT_EQ(fault_word(Fault::OutOfRange), "ngoai_khoang");
  EXPECT_EQ(fault_word(Fault::Missing), "thieu");
}

TEST(NhatkyCheck, Intervention) {
  struct Case {
    void (*edit)(InterventionReq&);
    const char* word;
  };
  const Case cases[] = {
      {[](InterventionReq&) {}, "ok"},
      {[](InterventionReq& r) { r.end = r.start; }, "ok"},
      {[](InterventionReq& r) { r.end = r.start - 1; }, "thoi_gian"},
      {[](InterventionReq& r) { r.start = 0; }, "thoi_gian"},
      {[](InterventionReq& r) { r.start = 1; }, "ok"},
      {[](InterventionReq& r) { r.kind = "Khac"; }, "loai_la"},
      {[](InterventionReq& r) { r.kind = ""; r.start = -5; }, "thoi_gian"},
      {[](InterventionReq& r) { r.area = repeat("ầ", 60); }, "ok"},
      {[](InterventionReq& r) { r.area = repeat("ầ", 61); }, "dai_qua"},
      {[](InterventionReq& r) { r.reason = repeat("a", 501); }, "dai_qua"},
      {[](InterventionReq& r) { r.note = repeat("ở", 500); }, "ok"},
      {[](InterventionReq& r) { r.note = repeat("ở", 501); r.kind = "x"; }, "loai_la"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    InterventionReq r = intervention();
    cases[i].edit(r);
    EXPECT_EQ(word_of(r.check()), cases[i].word) << "case " << i;
  }
}

TEST(NhatkyCheck, Harvest) {
  struct Case {
    void (*edit)(HarvestReq&);
    const char* word;
  };
  const Case cases[] = {
      {[](HarvestReq&) {}, "ok"},
      {[](HarvestReq& r) { r.nests = 0; }, "ok"},
      {[](HarvestReq& r) { r.nests.reset(); }, "thieu"},
      {[](HarvestReq& r) { r.nests.reset(); r.grams = 0; }, "ok"},
      {[](HarvestReq& r) { r.grams = 100000000; }, "ok"},
      {[](HarvestReq& r) { r.grams = 100000001; }, "ngoai_khoang"},
      {[](HarvestReq& r) { r.nests = 1000000; }, "ok"},
      {[](HarvestReq& r) { r.nests = 1000001; }, "ngoai_khoang"},
      {[](HarvestReq& r) { r.nests = -1; }, "ngoai_khoang"},
      {[](HarvestReq& r) { r.grams = std::numeric_limits<std::int32_t>::min(); }, "ngoai_khoang"},
      {[](HarvestReq& r) { r.day = 0; r.nests.reset(); }, "thoi_gian"},
      {[](HarvestReq& r) { r.floor = repeat("ầ", 61); r.nests = -1; }, "ngoai_khoang"},
      {[](HarvestReq& r) { r.floor = repeat("ầ", 61); }, "dai_qua"},
      {[](HarvestReq& r) { r.note = repeat("a", 501); }, "dai_qua"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    HarvestReq r = harvest();
    cases[i].edit(r);
    EXPECT_EQ(word_of(r.check()), cases[i].word) << "case " << i;
  }
}

TEST(NhatkyCheck, HouseProfile) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    void (*edit)(HouseProfile&);
    const char* word;
  };
  const Case cases[] = {
      {[](HouseProfile&) {}, "ok"},
      {[](HouseProfile& p) { p.floors = 21; }, "ngoai_khoang"},
      {[](HouseProfile& p) { p.floors = 0; }, "ngoai_khoang"},
      {[](HouseProfile& p) { p.floors = 20; }, "ok"},
      {[](HouseProfile& p) { p.lat = 90.5; }, "ngoai_khoang"},
      {[](HouseProfile& p) { p.lat = -90.0; p.lon = 180.0; }, "ok"},
      {[](HouseProfile& p) { p.lon = -180.01; }, "ngoai_khoang"},
      {[](HouseProfile& p) { p.area_m2 = 0.5; }, "ngoai_khoang"},
      {[](HouseProfile& p) { p.area_m2 = 10000.0; }, "ok"},
      {[](HouseProfile& p) { p.built_year = 1949; }, "ngoai_khoang"},
      {[](HouseProfile& p) { p.built_year = 2100; }, "ok"},
      {[](HouseProfile& p) { p.entrances = 51; }, "ngoai_khoang"},
      {[](HouseProfile& p) { p.entrances = 0; p.residential_m = 0; }, "ok"},
      {[](HouseProfile& p) { p.residential_m = 100001; }, "ngoai_khoang"},
      {[](HouseProfile& p) { p.residential_m = -1; }, "ngoai_khoang"},
      {[](HouseProfile& p) { p.province = repeat("ầ", 61); }, "dai_qua"},
      {[](HouseProfile& p) { p.entrance_dir = repeat("a", 61); }, "dai_qua"},
      {[](HouseProfile& p) { p.note = repeat("a", 501); p.floors = 99; }, "ngoai_khoang"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    HouseProfile p;
    cases[i].edit(p);
    EXPECT_EQ(word_of(p.check()), cases[i].word) << "case " << i;
  }
  for (double bad : {nan, inf, -inf}) {
    HouseProfile p;
    p.lat = bad;
    EXPECT_EQ(p.check(), Fault::OutOfRange);
    p = HouseProfile{};
    p.lon = bad;
    EXPECT_EQ(p.check(), Fault::OutOfRange);
    p = HouseProfile{};
    p.area_m2 = bad;
    EXPECT_EQ(p.check(), Fault::OutOfRange);
  }
}

TEST(NhatkyCheck, ShortAndNoteTexts) {
  EXPECT_EQ(short_ok(repeat("ư", 60)), std::nullopt);
  EXPECT_EQ(short_ok(repeat("ư", 61)), Fault::TooLong);
  EXPECT_EQ(note_ok(repeat("ư", 500)), std::nullopt);
  EXPECT_EQ(note_ok(repeat("ư", 501)), Fault::TooLong);
}

TEST(NhatkyRecords, RequestsWriteInOrderAndReadBack) {
  InterventionReq r = intervention();
  r.end = 1700003600;
  r.area = "Tầng 2";
  EXPECT_EQ(r.to_json(),
            R"({"start":1700000000,"end":1700003600,"kind":"phun_suong","area":"Tầng 2","reason":"","note":""})");
  EXPECT_EQ(InterventionReq::parse(r.to_json()), r);
  EXPECT_EQ(InterventionReq::parse(R"({"kind":"khac","start":5})")->to_json(),
            R"({"start":5,"kind":"khac","area":"","reason":"","note":""})");
  // The reader leaves judging the kind to `check`.
  EXPECT_TRUE(InterventionReq::parse(R"({"kind":"moi","start":5})"));
  EXPECT_FALSE(InterventionReq::parse(R"({"start":5})"));

  HarvestReq h = harvest();
  h.grams = 950;
  EXPECT_EQ(h.to_json(), R"({"day":1700000000,"floor":"","nests":120,"grams":950,"note":""})");
  EXPECT_EQ(HarvestReq::parse(h.to_json()), h);
  EXPECT_EQ(HarvestReq::parse(R"({"day":1,"nests":null})")->to_json(), R"({"day":1,"floor":"","note":""})");
  EXPECT_FALSE(HarvestReq::parse(R"({"day":1,"nests":2147483648})"));
  EXPECT_FALSE(HarvestReq::parse(R"({"nests":1})"));
}

TEST(NhatkyRecords, StoredEntriesAndJournal) {
  const char* intervention_text =
      R"({"id":8,"created":1700000100,"by":"An","start":1700000000,"kind":"don_van","area":"","reason":"Bẩn","note":""})";
  auto i = Intervention::parse(intervention_text);
  ASSERT_TRUE(i);
  EXPECT_EQ(i->to_json(), intervention_text);
  EXPECT_EQ(i->check(), std::nullopt);

  const char* harvest_text = R"({"id":2,"created":3,"day":1699981200,"floor":"1","grams":500,"note":""})";
  auto h = Harvest::parse(harvest_text);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->to_json(), harvest_text);
  EXPECT_FALSE(Harvest::parse(R"({"id":2,"day":1})"));

  const char* event_text =
      R"({"ts":1700000000,"device":42,"uid":"CAM01","point":"do2","old":"Tắt","new":"Bật","source":"luat","by":"An"})";
  auto e = ControlEvent::parse(event_text);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->device, 42);
  EXPECT_EQ(e->to_json(), event_text);
  // The device is named by the server's integer id.
  EXPECT_FALSE(ControlEvent::parse(R"({"ts":1,"device":"Kho","uid":"u","point":"p","new":"1","source":"app"})"));

  auto c = ConfigVersion::parse(R"({"by":null,"body":null,"what":"lich","uid":"AMP1","device":7,"ts":1})");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->to_json(), R"({"ts":1,"device":7,"uid":"AMP1","what":"lich","body":null})");
  EXPECT_FALSE(ConfigVersion::parse(R"({"ts":1,"device":7,"uid":"AMP1","what":"lich"})"));

  auto j = Journal::parse("{}");
  ASSERT_TRUE(j);
  EXPECT_EQ(j->to_json(), R"({"truncated":false,"events":[],"configs":[],"interventions":[],"harvests":[]})");
  const std::string full = std::string(R"({"truncated":true,"events":[)") + event_text +
                           R"(],"configs":[{"ts":1,"device":7,"uid":"A","what":"luat","body":{"rule":1}}],"interventions":[)" +
                           intervention_text + R"(],"harvests":[)" + harvest_text + "]}";
  j = Journal::parse(full);
  ASSERT_TRUE(j);
  EXPECT_EQ(j->to_json(), full);
  EXPECT_FALSE(Journal::parse(R"({"events":[{"ts":1}]})"));
}

TEST(NhatkyRecords, ProfileAndBaselines) {
  auto p = HouseProfile::parse("{}");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->to_json(), R"({"province":"","entrance_dir":"","note":""})");
  const char* full =
      R"({"lat":10.5,"lon":106.0,"province":"Kiên Giang","built_year":2015,"floors":3,"area_m2":240.0,"entrances":2,"entrance_dir":"Đông","residential_m":500,"loudspeaker_ok":true,"note":"x"})";
  p = HouseProfile::parse(full);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->to_json(), full);
  EXPECT_EQ(HouseProfile::parse(R"({"area_m2":240})")->area_m2, 240.0);
  EXPECT_FALSE(HouseProfile::parse(R"({"floors":3.0})"));

  auto v = HouseProfileView::parse(R"({"updated_by":"An","profile":{},"updated_at":9})");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->to_json(), R"({"profile":{"province":"","entrance_dir":"","note":""},"updated_at":9,"updated_by":"An"})");
  EXPECT_FALSE(HouseProfileView::parse(R"({"updated_at":9})"));

  auto b = Baselines::parse(R"({"lines":[{"line":"1l","vol":80,"ma":312.5,"at":1700000000}]})");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->to_json(), R"({"lines":[{"line":"1l","vol":80.0,"ma":312.5,"at":1700000000}]})");
  EXPECT_EQ(Baselines::parse("{}")->lines.size(), 0u);
  EXPECT_FALSE(Baselines::parse(R"({"lines":[{"line":"1l","vol":80,"at":1}]})"));
}

template <typename T>
bool reads(std::string_view text) {
  return T::parse(text).has_value();
}

// Texts that are empty, and lists and flags that are empty or false, when
// absent keep their type when given: null is refused. The optional keys
// ("end", "nests", "grams", "by", "old", the profile's numbers) read null as absent.
TEST(NhatkyRecords, NullRefusedWhereAKeyHasADefault) {
  struct Case {
    bool (*accepts)(std::string_view);
    const char* json;
  };
  const Case refused[] = {
      {&reads<InterventionReq>, R"({"start":5,"kind":"khac","area":null})"},
      {&reads<InterventionReq>, R"({"start":5,"kind":"khac","reason":null})"},
      {&reads<Intervention>, R"({"id":1,"created":2,"start":5,"kind":"khac","note":null})"},
      {&reads<HarvestReq>, R"({"day":1,"nests":1,"floor":null})"},
      {&reads<Harvest>, R"({"id":1,"created":2,"day":1,"nests":1,"note":null})"},
      {&reads<Journal>, R"({"truncated":null})"},
      {&reads<Journal>, R"({"events":null})"},
      {&reads<Journal>, R"({"configs":null})"},
      {&reads<Journal>, R"({"interventions":null})"},
      {&reads<Journal>, R"({"harvests":null})"},
      {&reads<HouseProfile>, R"({"province":null})"},
      {&reads<HouseProfile>, R"({"entrance_dir":null})"},
      {&reads<HouseProfile>, R"({"note":null})"},
      {&reads<Baselines>, R"({"lines":null})"},
  };
  for (const auto& c : refused) EXPECT_FALSE(c.accepts(c.json)) << c.json;

  EXPECT_TRUE(InterventionReq::parse(R"({"start":5,"kind":"khac","end":null})"));
  EXPECT_TRUE(Harvest::parse(R"({"id":1,"created":2,"by":null,"day":1,"nests":null,"grams":3})"));
  EXPECT_TRUE(HouseProfile::parse(
      R"({"lat":null,"lon":null,"built_year":null,"floors":null,"area_m2":null,"entrances":null,"residential_m":null,"loudspeaker_ok":null})"));
}

}  // namespace
