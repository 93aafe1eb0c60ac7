/*
 * Tests the device-kind catalogue: reading kind words, the fixed point table each kind exposes,
 * camera count points made on demand, the three record filters (history, journal, change log),
 * merging a fresh metric report into stored metrics, and clipping text to a byte limit. Table
 * tests go through expect_table, which checks that point() hands back addresses inside the same
 * array fixed_points() returns, in the same order. Merge tests build Metrics with the metrics
 * helper and read them back with keys, so they check key order as well as content.
 */
#include "halmo_proto/kind.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "halmo_proto/value.hpp"

namespace {

using halmo_proto::kind::Kind;
using halmo_proto::kind::PointDef;
using halmo_proto::kind::PointType;
using halmo_proto::value::Metrics;
using halmo_proto::value::Value;
namespace kind = halmo_proto::kind;

// One-letter aliases keep the table rows below narrow: N marks a Number point, B an OnOff point
// and T a Text point.
constexpr PointType N = PointType::Number;
constexpr PointType B = PointType::OnOff;
constexpr PointType T = PointType::Text;

// One expected table entry; the field order matches the brace initialisers in the table tests.
struct Row {
  const char* key;
  const char* label;
  const char* unit;
  PointType type;
  bool writable;
};

// The ASSERT on size stops the loop before it can index past the end of fixed. Each row is then
// checked twice: by position in fixed_points() and through point() by key.
void expect_table(Kind k, const std::vector<Row>& rows) {
  const auto fixed = kind::fixed_points(k);
  ASSERT_EQ(fixed.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    // Failures inside the loop are tagged with the row's key, so a mismatch in a 35-row table can
    // be found.
    SCOPED_TRACE(r.key);
    EXPECT_EQ(fixed[i].key, r.key);
    const PointDef* def = kind::point(k, r.key);
    ASSERT_NE(def, nullptr);
    // point() must return the address of the i-th fixed entry itself, not an equal copy, so
    // lookups and the table share one array.
    EXPECT_EQ(def, &fixed[i]);
    EXPECT_EQ(def->key, r.key);
    EXPECT_EQ(def->label, r.label);
    EXPECT_EQ(def->unit, r.unit);
    EXPECT_EQ(def->value_type, r.type);
    EXPECT_EQ(def->writable, r.writable);
  }
}

// Only the six exact lowercase words are recognised. A change of case, a trailing space, the empty
// string and an unknown word all give Other rather than an error.
TEST(Kind, ReadsTheSixWordsAndNothingElse) {
  struct Case {
    const char* word;
    Kind kind;
  };
  const Case cases[] = {
      {"th_sensor", Kind::ThSensor}, {"switch", Kind::Switch}, {"camera", Kind::Camera},
      {"amp", Kind::Amp},            {"relay4", Kind::Relay4}, {"hb220", Kind::Hb220},
      {"Camera", Kind::Other},       {"camera ", Kind::Other}, {"", Kind::Other},
      {"siren", Kind::Other},
  };
  for (const Case& c : cases) EXPECT_EQ(kind::parse(c.word), c.kind) << c.word;
}

TEST(Kind, WordsReadBack) {
  const Kind all[] = {Kind::ThSensor, Kind::Switch, Kind::Camera, Kind::Amp, Kind::Relay4, Kind::Hb220, Kind::Other};
  // Every kind's word must parse back to the same kind. For Other this holds because "other" is
  // not one of the six words, so it falls through to Other.
  for (Kind k : all) EXPECT_EQ(kind::parse(kind::word(k)), k) << kind::word(k);
  EXPECT_EQ(kind::word(Kind::Other), "other");
}

TEST(Kind, SensorTable) {
  expect_table(Kind::ThSensor, {
                                   {"temperature", "Nhiệt độ", "°C", N, false},
                                   {"humidity", "Độ ẩm", "%", N, false},
                               });
}

// A switch has one writable on/off point and no unit.
TEST(Kind, SwitchTable) { expect_table(Kind::Switch, {{"relay", "Trạng thái", "", B, true}}); }

TEST(Kind, CameraTable) {
  expect_table(Kind::Camera, {
                                 {"persons", "Người lúc này", "người", N, false},
                                 {"person_s", "Có người", "giây/phút", N, false},
                                 {"motion_s", "Chuyển động", "giây/phút", N, false},
                                 {"light", "Độ sáng ảnh", "", N, false},
                                 {"night", "Ngày / đêm", "", N, false},
                                 {"gain", "Gain", "", N, false},
                                 {"soc_temp", "Nhiệt camera", "°C", N, false},
                                 {"fps_main", "Khung hình", "khung/giây", N, false},
                                 {"fps_sub", "Luồng phụ", "khung/giây", N, false},
                                 {"thermal_level", "Giữ nhiệt", "bậc", N, false},
                                 {"rec_mb_min", "Ghi thẻ", "MB/phút", N, false},
                                 {"rec_gb_day", "Mỗi ngày", "GB/ngày", N, false},
                                 {"rec_saving", "Giảm dung lượng", "%", N, false},
                                 {"det_on", "Nhận diện", "", N, false},
                                 {"det_total", "Tổng vật thấy", "", N, false},
                             });
}

TEST(Kind, AmpTable) {
  expect_table(Kind::Amp, {
                              {"ch1_play", "Amply 1 phát", "", B, true},
                              {"ch2_play", "Amply 2 phát", "", B, true},
                              {"ch1_vol", "Âm lượng amply 1", "%", N, true},
                              {"ch2_vol", "Âm lượng amply 2", "%", N, true},
                              {"ch1_file", "File amply 1", "", T, false},
                              {"ch2_file", "File amply 2", "", T, false},
                              {"ch1l_state", "Trạng thái amply 1 trái", "", T, false},
                              {"ch1r_state", "Trạng thái amply 1 phải", "", T, false},
                              {"ch2l_state", "Trạng thái amply 2 trái", "", T, false},
                              {"ch2r_state", "Trạng thái amply 2 phải", "", T, false},
                              {"ch1l_ma", "Dòng amply 1 trái", "mA", N, false},
                              {"ch1r_ma", "Dòng amply 1 phải", "mA", N, false},
                              {"ch2l_ma", "Dòng amply 2 trái", "mA", N, false},
                              {"ch2r_ma", "Dòng amply 2 phải", "mA", N, false},
                              {"ch1l_gain_pct", "Gain amply 1 trái", "%", N, false},
                              {"ch1r_gain_pct", "Gain amply 1 phải", "%", N, false},
                              {"ch2l_gain_pct", "Gain amply 2 trái", "%", N, false},
                              {"ch2r_gain_pct", "Gain amply 2 phải", "%", N, false},
                              {"ch1_sched_slot", "Khung lịch amply 1", "", N, false},
                              {"ch2_sched_slot", "Khung lịch amply 2", "", N, false},
                          });
}

// The four outputs are writable and the four inputs are read-only; the key order in the table is
// outputs first.
TEST(Kind, RelayBoardTable) {
  expect_table(Kind::Relay4, {
                                 {"do1", "Relay 1", "", B, true},
                                 {"do2", "Relay 2", "", B, true},
                                 {"do3", "Relay 3", "", B, true},
                                 {"do4", "Relay 4", "", B, true},
                                 {"di1", "Ngõ vào 1", "", B, false},
                                 {"di2", "Ngõ vào 2", "", B, false},
                                 {"di3", "Ngõ vào 3", "", B, false},
                                 {"di4", "Ngõ vào 4", "", B, false},
                             });
}

// Hb220 reuses the do1/di1 key names of Relay4 but has its own labels and only two outputs. Its
// mb1..mb8 values, names and units are all read-only.
TEST(Kind, GatewayTable) {
  expect_table(Kind::Hb220, {
                                {"do1", "Ngõ ra 1", "", B, true},
                                {"do2", "Ngõ ra 2", "", B, true},
                                {"di1", "Ngõ vào 1", "", B, false},
                                {"di2", "Ngõ vào 2", "", B, false},
                                {"do1_fault", "Lỗi tải ngõ ra 1", "", B, false},
                                {"do2_fault", "Lỗi tải ngõ ra 2", "", B, false},
                                {"rs_mode", "Cầu RS485", "", T, false},
                                {"rs_line", "Đường RS485", "", T, false},
                                {"rs_err", "Lỗi RS485", "", N, false},
                                {"rs_clients", "Máy khách TCP", "", N, false},
                                {"mb_err", "Điểm đọc hỏng", "", N, false},
                                {"mb1", "Điểm 1", "", N, false},
                                {"mb2", "Điểm 2", "", N, false},
                                {"mb3", "Điểm 3", "", N, false},
                                {"mb4", "Điểm 4", "", N, false},
                                {"mb5", "Điểm 5", "", N, false},
                                {"mb6", "Điểm 6", "", N, false},
                                {"mb7", "Điểm 7", "", N, false},
                                {"mb8", "Điểm 8", "", N, false},
                                {"mb1_name", "Tên điểm 1", "", T, false},
                                {"mb2_name", "Tên điểm 2", "", T, false},
                                {"mb3_name", "Tên điểm 3", "", T, false},
                                {"mb4_name", "Tên điểm 4", "", T, false},
                                {"mb5_name", "Tên điểm 5", "", T, false},
                                {"mb6_name", "Tên điểm 6", "", T, false},
                                {"mb7_name", "Tên điểm 7", "", T, false},
                                {"mb8_name", "Tên điểm 8", "", T, false},
                                {"mb1_unit", "Đơn vị điểm 1", "", T, false},
                                {"mb2_unit", "Đơn vị điểm 2", "", T, false},
                                {"mb3_unit", "Đơn vị điểm 3", "", T, false},
                                {"mb4_unit", "Đơn vị điểm 4", "", T, false},
                                {"mb5_unit", "Đơn vị điểm 5", "", T, false},
                                {"mb6_unit", "Đơn vị điểm 6", "", T, false},
                                {"mb7_unit", "Đơn vị điểm 7", "", T, false},
                                {"mb8_unit", "Đơn vị điểm 8", "", T, false},
                            });
}

// Other has no fixed points, and even a det. key, which the camera resolves on demand, gives null
// here.
TEST(Kind, OtherHasNoPoints) {
  EXPECT_TRUE(kind::fixed_points(Kind::Other).empty());
  EXPECT_EQ(kind::point(Kind::Other, "temperature"), nullptr);
  EXPECT_EQ(kind::point(Kind::Other, "det.person"), nullptr);
}

// Count keys resolve only for Camera. A key from another kind's table gives null, and Hb220 has no
// do3 although Relay4 does.
TEST(Kind, PointsBelongToTheirKind) {
  EXPECT_EQ(kind::point(Kind::Switch, "det.person"), nullptr);
  EXPECT_EQ(kind::point(Kind::ThSensor, "relay"), nullptr);
  EXPECT_EQ(kind::point(Kind::Camera, "Persons"), nullptr);  // exact match
  EXPECT_EQ(kind::point(Kind::Hb220, "do3"), nullptr);
  EXPECT_EQ(kind::point(Kind::Hb220, "do1")->label, "Ngõ ra 1");
  EXPECT_EQ(kind::point(Kind::Relay4, "do1")->label, "Relay 1");
}

// A det.<class> key that is not in the fixed table is built on request: its label is the class
// text, its unit is empty, it is a Number and it is read-only. A second lookup returns the same
// pointer. A class that starts with a space, or an empty class, is not resolved.
TEST(Kind, CameraCountPointsResolveOnDemand) {
  const PointDef* def = kind::point(Kind::Camera, "det.person");
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->key, "det.person");
  EXPECT_EQ(def->label, "Người");
  EXPECT_EQ(def->unit, "");
  EXPECT_EQ(def->value_type, N);
  EXPECT_FALSE(def->writable);
  EXPECT_EQ(kind::point(Kind::Camera, "det.person"), def);  // made once, shared

  const PointDef* other = kind::point(Kind::Camera, "det.Person");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->label, "Person");  // labels match case-sensitively

  EXPECT_EQ(kind::point(Kind::Camera, "det. person"), nullptr);
  EXPECT_EQ(kind::point(Kind::Camera, "det."), nullptr);
}

// History keeps the Number points of the key's own kind. A key outside that kind is refused
// (pressure, or temperature on a camera), and so is a bare "det.". The amplifier is the exception:
// of its Number points only the mA currents are kept, not volume, gain or schedule slot. OnOff and
// Text points are never kept in these cases.
TEST(Kind, HistoryKeepsNumbersWithTheAmplifierException) {
  struct Case {
    Kind kind;
    const char* key;
    bool kept;
  };
  const Case cases[] = {
      {Kind::ThSensor, "temperature", true},  {Kind::ThSensor, "humidity", true},
      {Kind::ThSensor, "pressure", false},    {Kind::Switch, "relay", false},
      {Kind::Camera, "persons", true},        {Kind::Camera, "det_on", true},
      {Kind::Camera, "det_total", true},      {Kind::Camera, "det.dog", true},
      {Kind::Camera, "det.", false},          {Kind::Camera, "temperature", false},
      {Kind::Amp, "ch1_vol", false},          {Kind::Amp, "ch1_sched_slot", false},
      {Kind::Amp, "ch1l_gain_pct", false},    {Kind::Amp, "ch1l_ma", true},
      {Kind::Amp, "ch1r_ma", true},           {Kind::Amp, "ch2l_ma", true},
      {Kind::Amp, "ch2r_ma", true},           {Kind::Relay4, "do1", false},
      {Kind::Relay4, "di1", false},           {Kind::Hb220, "rs_err", true},
      {Kind::Hb220, "rs_clients", true},      {Kind::Hb220, "mb_err", true},
      {Kind::Hb220, "mb1", true},             {Kind::Hb220, "mb8", true},
      {Kind::Hb220, "mb1_name", false},       {Kind::Hb220, "rs_mode", false},
      {Kind::Hb220, "do1", false},            {Kind::Other, "temperature", false},
  };
  for (const Case& c : cases) EXPECT_EQ(kind::keeps_history(c.kind, c.key), c.kept) << c.key;
}

// The journal keeps writable outputs of Switch, Relay4 and Hb220, plus the amplifier's play,
// volume and file points. ch1_file is kept although it is not writable. Fault flags, inputs, keys
// the kind lacks (Hb220 do3) and every camera or sensor key are refused.
TEST(Kind, JournalKeepsWritableOutputsAndAmplifierSettings) {
  struct Case {
    Kind kind;
    const char* key;
    bool kept;
  };
  const Case cases[] = {
      {Kind::Switch, "relay", true},       {Kind::Relay4, "do1", true},        {Kind::Relay4, "do4", true},
      {Kind::Relay4, "di1", false},        {Kind::Hb220, "do1", true},         {Kind::Hb220, "do2", true},
      {Kind::Hb220, "do1_fault", false},   {Kind::Hb220, "di1", false},        {Kind::Hb220, "do3", false},
      {Kind::Amp, "ch1_vol", true},        {Kind::Amp, "ch2_vol", true},       {Kind::Amp, "ch1_file", true},
      {Kind::Amp, "ch2_file", true},       {Kind::Amp, "ch1_play", true},      {Kind::Amp, "ch2_play", true},
      {Kind::Amp, "ch1l_state", false},    {Kind::Amp, "ch1l_ma", false},      {Kind::ThSensor, "temperature", false},
      {Kind::Camera, "det.person", false}, {Kind::Camera, "det_on", false},    {Kind::Other, "relay", false},
  };
  for (const Case& c : cases) EXPECT_EQ(kind::keeps_journal(c.kind, c.key), c.kept) << c.key;
}

// Change logging applies only to Amp, and only to the listed play, per-side state and
// schedule-slot keys. Both channels are covered, but ch3_play is refused, and so are Amp keys the
// journal keeps, such as volume and file.
TEST(Kind, ChangeLogKeepsAmplifierPlayStateAndSlot) {
  for (const char* key : {"ch1_play", "ch2_play", "ch1l_state", "ch1r_state", "ch2l_state", "ch2r_state",
                          "ch1_sched_slot", "ch2_sched_slot"}) {
    EXPECT_TRUE(kind::keeps_changes(Kind::Amp, key)) << key;
    EXPECT_FALSE(kind::keeps_changes(Kind::Other, key)) << key;
  }
  for (const char* key : {"ch1_vol", "ch1_file", "ch1l_ma", "ch3_play"})
    EXPECT_FALSE(kind::keeps_changes(Kind::Amp, key)) << key;
  EXPECT_FALSE(kind::keeps_changes(Kind::Switch, "relay"));
}

// insert_or_assign keeps the last value when a key repeats. The Metrics map iterates in byte order
// of its keys, as the keys() comparisons below rely on.
Metrics metrics(std::initializer_list<std::pair<const char*, Value>> entries) {
  Metrics m;
  for (const auto& [k, v] : entries) m.insert_or_assign(k, v);
  return m;
}

// The keys are returned in the map's iteration order, so comparisons with this list check ordering
// too.
std::vector<std::string> keys(const Metrics& m) {
  std::vector<std::string> out;
  for (const auto& [k, v] : m) out.push_back(k);
  return out;
}

// A report that carries det_on is taken as a full detector report. Stored det.<class> counts and
// det_total that are absent from it are dropped, its own values are added, and keys unrelated to
// detection stay. Here det.dog and det_total go, det.cat and det_on arrive, and temperature stays.
TEST(Kind, MergeDropsCountsTheDetectorNoLongerSees) {
  const Metrics stored = metrics({{"det.dog", Value::Int(2)}, {"det_total", Value::Int(2)},
                                  {"temperature", Value::Float(21.5)}});
  const Metrics fresh = metrics({{"det_on", Value::Int(1)}, {"det.cat", Value::Int(1)}});
  Metrics merged = stored;
  kind::merge_metrics(merged, fresh);
  EXPECT_EQ(merged, metrics({{"det.cat", Value::Int(1)}, {"det_on", Value::Int(1)},
                             {"temperature", Value::Float(21.5)}}));

  // Without "det_on" the report is partial: no count is dropped.
  merged = stored;
  kind::merge_metrics(merged, metrics({{"det.cat", Value::Int(1)}}));
  // Sorted byte order puts "det.cat" before "det_total" because '.' sorts below '_'.
  EXPECT_EQ(keys(merged), (std::vector<std::string>{"det.cat", "det.dog", "det_total", "temperature"}));
}

TEST(Kind, MergeKeepsKeysThatOnlyLookLikeCounts) {
  // "det." alone and a class with a trailing space are not count keys, so a
  // detector report never removes them.
  Metrics merged = metrics({{"det.", Value::Int(1)}, {"det.x ", Value::Int(1)}, {"det.y", Value::Int(1)}});
  kind::merge_metrics(merged, metrics({{"det_on", Value::Bool(true)}}));
  // Because det_on was present, det.y was removed as a real count; the other two survive.
  EXPECT_EQ(keys(merged), (std::vector<std::string>{"det.", "det.x ", "det_on"}));
}

// Both merge rules apply to one report. The stored det.dog goes because det_on is present. The
// stored mb2_name, which the fresh report with gateway points lacks, also goes. mb1 takes the
// fresh value 7.
TEST(Kind, MergeRunsTheGatewayPointMergeLast) {
  Metrics merged = metrics({{"mb1", Value::Int(1)}, {"mb2_name", Value::Text("x")}, {"det.dog", Value::Int(1)}});
  kind::merge_metrics(merged, metrics({{"rs_mode", Value::Text("rtu")}, {"det_on", Value::Int(1)},
                                       {"mb1", Value::Int(7)}}));
  EXPECT_EQ(merged, metrics({{"det_on", Value::Int(1)}, {"mb1", Value::Int(7)}, {"rs_mode", Value::Text("rtu")}}));
}

// The limit is 128 bytes. Text up to that length comes back unchanged; longer text is cut and ends
// with the three-byte UTF-8 ellipsis.
TEST(Kind, ClipTextCutsOnACharacterBoundary) {
  const std::string exact(128, 'a');
  EXPECT_EQ(kind::clip_text(exact), exact);
  EXPECT_EQ(kind::clip_text(""), "");

  const std::string long_ascii(129, 'a');
  // 129 bytes is over the limit, so 125 bytes are kept and the three-byte ellipsis is added,
  // giving exactly 128.
  EXPECT_EQ(kind::clip_text(long_ascii), std::string(125, 'a') + "…");

  // "ă" is two bytes at 125 and 126: dropped whole.
  const std::string split = std::string(125, 'a') + "ăbcd";
  ASSERT_EQ(split.size(), 130u);
  EXPECT_EQ(kind::clip_text(split), std::string(125, 'a') + "…");

  // "…" itself is three bytes at 124..126: the cut falls back to 124.
  const std::string wide = std::string(124, 'a') + "………";
  const std::string clipped = kind::clip_text(wide);
  EXPECT_EQ(clipped, std::string(124, 'a') + "…");
  // The result is 124 + 3 = 127 bytes, one under the limit, because the cut moved back to a
  // character boundary.
  EXPECT_LE(clipped.size(), 128u);
}

}  // namespace
