/*
 * Checks camnum, which reads a camera DeviceState's metric map into tile Readings, and decides
 * which tiles show, their labels, the detection count points and a few summary texts. A Reading is
 * a number with whole and fraction parts, unit, note and warning; a word with note and warning; a
 * fixed message; or empty. The camera builder makes a seen, online camera, so cases vary only in
 * metrics, privacy and board name. Detection points read a process-wide class table from
 * halmo_proto::detcount, so the test that fills that table runs in a child process.
 */
#include "halmo_client/camnum.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "halmo_proto/detcount.hpp"

namespace {

namespace camnum = halmo_client::camnum;
using camnum::Reading;
using halmo_client::store::DeviceState;
using halmo_proto::kind::Kind;
using halmo_proto::value::Metrics;
using halmo_proto::value::Value;

// NaN and infinity check how metric values that are not finite are read.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Sets the kind to Camera with seen and online true, so only metrics, privacy and board differ
// between cases.
DeviceState camera(Metrics metrics, bool privacy = false, std::optional<std::string> board = std::nullopt) {
  DeviceState s;
  s.device.kind = Kind::Camera;
  s.device.privacy = privacy;
  s.device.board = std::move(board);
  s.live.seen = true;
  s.live.online = true;
  s.live.metrics = std::move(metrics);
  return s;
}

// The fraction string carries its own leading comma, such as ",5", and is empty when no fraction
// is shown.
Reading number(std::string whole, std::string frac, std::string unit, std::optional<std::string> note = std::nullopt,
               bool warn = false) {
  return {Reading::Number{std::move(whole), std::move(frac), std::move(unit), std::move(note), warn}};
}
Reading word(std::string w, std::optional<std::string> note = std::nullopt, bool warn = false) {
  return {Reading::Word{std::move(w), std::move(note), warn}};
}
Reading message(std::string_view text) { return {Reading::Message{std::string(text)}}; }
// A default Reading is the empty tile; the two messages take their text from the library
// constants, so the tests do not depend on that wording.
const Reading kEmpty{};
const Reading kNotMeasured = message(camnum::kNotMeasured);
const Reading kPrivate = message(camnum::kPrivate);

struct ReadingCase {
  const char* name;
  DeviceState device;
  std::string key;
  Reading want;
};

void check(const std::vector<ReadingCase>& cases) {
  // The case name and key are streamed so that a failing row can be found among the many cases in
  // one call.
  for (const auto& c : cases) EXPECT_EQ(camnum::reading(c.device, c.key), c.want) << c.name << " / " << c.key;
}

TEST(CamnumReading, PrivacyBrightnessAndNight) {
  // These values cover the four tiles hidden by privacy and the night reading that stays visible.
  const Metrics seen = {{"persons", Value::Int(2)},   {"person_s", Value::Int(30)}, {"motion_s", Value::Int(5)},
                        {"light", Value::Float(80)},  {"night", Value::Int(0)},     {"gain", Value::Float(3.6)}};
  check({
      {"privacy", camera(seen, true), "persons", kPrivate},
      {"privacy", camera(seen, true), "person_s", kPrivate},
      {"privacy", camera(seen, true), "motion_s", kPrivate},
      {"privacy", camera(seen, true), "light", kPrivate},
      {"privacy spares others", camera(seen, true), "night", word("Ngày", "Hình màu")},
      {"privacy without values", camera({}, true), "persons", kPrivate},
      {"persons", camera(seen), "persons", number("2", "", "người")},
      {"person seconds", camera(seen), "person_s", number("30", "", "giây", "trong phút qua")},
      {"night", camera({{"night", Value::Float(0.5)}}), "night", word("Đêm", "Đèn hồng ngoại")},
      {"night unknown", camera({{"night", Value::Bool(true)}}), "night", kEmpty},
      {"day light", camera(seen), "light", word("Đủ sáng", "Ban ngày")},
      {"night light", camera({{"light", Value::Int(900)}, {"night", Value::Int(1)}}), "light",
       word("Tối", "Đêm, hồng ngoại")},
      {"light, night unknown", camera({{"light", Value::Int(5)}}), "light", word("Hơi tối")},
      {"M610 scale", camera({{"light", Value::Int(60)}}, false, "M610-B"), "light", word("Hơi tối")},
      {"no light at night", camera({{"night", Value::Int(1)}}), "light", word("Tối", "Đêm, hồng ngoại")},
      {"no light by day", camera({{"night", Value::Int(0)}}), "light", word("Ngày", "Chưa đo sáng")},
      {"light reported unusable", camera({{"light", Value::Float(kNaN)}, {"persons", Value::Int(1)}}), "light", kEmpty},
      {"light never reported", camera({{"persons", Value::Int(1)}}), "light", kNotMeasured},
      {"no tile metrics", camera({}), "light", kEmpty},
      {"persons missing", camera({{"light", Value::Int(1)}}), "persons", kEmpty},
  });
}

TEST(CamnumReading, FrameRates) {
  // The main stream is marked held, with a warning, from thermal level 3; the sub stream is marked
  // from level 1, with 0.5 rounding up to 1. A thermal value sent as text is ignored.
  check({
      {"whole", camera({{"fps_main", Value::Int(25)}, {"thermal_level", Value::Int(2)}}), "fps_main",
       number("25", "", "khung/giây", "luồng chính")},
      {"held", camera({{"fps_main", Value::Int(25)}, {"thermal_level", Value::Int(3)}}), "fps_main",
       number("25", "", "khung/giây", "Hạ để giữ nhiệt", true)},
      {"sub held at 1", camera({{"fps_sub", Value::Float(10)}, {"thermal_level", Value::Float(0.5)}}), "fps_sub",
       number("10", "", "khung/giây", "Hạ để giữ nhiệt", true)},
      {"sub", camera({{"fps_sub", Value::Float(10)}, {"thermal_level", Value::Text("3")}}), "fps_sub",
       number("10", "", "khung/giây", "luồng phụ")},
      {"a fraction", camera({{"fps_main", Value::Float(12.5)}}), "fps_main",
       number("12", ",5", "khung/giây", "luồng chính")},
      {"too small a fraction", camera({{"fps_main", Value::Float(12.03)}}), "fps_main",
       number("12", "", "khung/giây", "luồng chính")},
      {"idle board", camera({{"fps_main", Value::Int(0)}}, false, "M610"), "fps_main", word("Nghỉ", "Không ai xem")},
      {"idle board, sub", camera({{"fps_sub", Value::Float(0.9)}}, false, "M6101"), "fps_sub",
       word("Nghỉ", "Không ai xem")},
      {"other board", camera({{"fps_main", Value::Int(0)}}, false, "X610"), "fps_main",
       number("0", "", "khung/giây", "luồng chính")},
      {"not reported", camera({{"persons", Value::Int(0)}}), "fps_main", kNotMeasured},
      {"no tile metrics", camera({{"gain", Value::Int(1)}}), "fps_sub", kEmpty},
  });
}

TEST(CamnumReading, TemperatureThermalRecordingAndDetection) {
  check({
      {"cool", camera({{"soc_temp", Value::Float(84.4)}}), "soc_temp", number("84", "", "°C", "Bình thường")},
      {"hot from 84.5", camera({{"soc_temp", Value::Float(84.5)}}), "soc_temp", number("85", "", "°C", "Nóng", true)},
      {"99.4", camera({{"soc_temp", Value::Float(99.4)}}), "soc_temp", number("99", "", "°C", "Nóng", true)},
      {"99.5", camera({{"soc_temp", Value::Float(99.5)}}), "soc_temp", number("100", "", "°C", "Rất nóng", true)},
      {"no soc_temp", camera({}), "soc_temp", kNotMeasured},
      {"text soc_temp", camera({{"soc_temp", Value::Text("50")}}), "soc_temp", kNotMeasured},
      {"thermal 0", camera({{"thermal_level", Value::Float(0.4)}}), "thermal_level",
       word("Chưa cần", "chip chưa nóng")},
      {"thermal -3", camera({{"thermal_level", Value::Int(-3)}}), "thermal_level", word("Chưa cần", "chip chưa nóng")},
      {"thermal 1", camera({{"thermal_level", Value::Float(0.5)}}), "thermal_level",
       word("Bậc 1", "Giảm luồng phụ", true)},
      {"thermal 2", camera({{"thermal_level", Value::Int(2)}}), "thermal_level",
       word("Bậc 2", "Giảm luồng phụ, AI", true)},
      {"thermal 7", camera({{"thermal_level", Value::Int(7)}}), "thermal_level",
       word("Bậc 3", "Giảm cả luồng chính", true)},
      {"no thermal", camera({}), "thermal_level", kNotMeasured},
      {"per minute", camera({{"rec_mb_min", Value::Float(3.25)}}), "rec_mb_min",
       number("3", ",2", "MB/phút", "luồng chính")},
      {"per day", camera({{"rec_gb_day", Value::Int(4)}}), "rec_gb_day", number("4", ",0", "GB/ngày", "ghi cả ngày")},
      {"saving", camera({{"rec_saving", Value::Float(37.5)}}), "rec_saving", number("38", "", "%", "so với ghi cũ")},
      {"no saving", camera({}), "rec_saving", kNotMeasured},
      {"detector off", camera({{"det_on", Value::Float(0.3)}}), "det_on", word("Đang tắt", "Bật ở Cài đặt")},
      {"detector retrying", camera({{"det_on", Value::Int(-1)}}), "det_on",
       word("Chưa chạy", "Đã bật, camera đang thử lại", true)},
      {"detector on", camera({{"det_on", Value::Int(1)}}), "det_on", word("Đang chạy")},
      {"detector on, private", camera({{"det_on", Value::Int(1)}}, true), "det_on", word("Đang chạy", "Đang riêng tư")},
      {"no detector", camera({}), "det_on", kEmpty},
      {"count", camera({{"det.person", Value::Float(2.5)}}), "det.person", number("3", "", "", "trong phút qua")},
      {"total", camera({{"det_total", Value::Int(-4)}}), "det_total", number("-4", "", "", "trong phút qua")},
      {"invalid class", camera({{"det. x", Value::Int(4)}}), "det. x", number("4", "", "")},
      {"gain", camera({{"gain", Value::Float(-2.5)}}), "gain", number("-3", "", "")},
      {"huge", camera({{"gain", Value::Float(1e300)}}), "gain", number("9223372036854775807", "", "")},
      {"other missing", camera({}), "gain", kEmpty},
  });
}

TEST(CamnumTiles, VisibilityFollowsTheReading) {
  // With no tile metric at all, only gain and det_on, every tile point is hidden.
  const DeviceState none = camera({{"gain", Value::Int(1)}, {"det_on", Value::Int(1)}});
  for (const auto& def : camnum::tile_points()) EXPECT_FALSE(camnum::tile_visible(none, def.key)) << def.key;

  const DeviceState some = camera({{"fps_main", Value::Int(20)}});
  struct Case {
    std::string key;
    bool visible;
  };
  // With one tile metric, a tile hides only when its reading is not measured; empty readings such
  // as persons, det_on and night stay visible.
  const Case cases[] = {
      {"persons", true},      // Empty stays visible
      {"soc_temp", false},    // not measured
      {"fps_main", true},     {"fps_sub", false},   {"light", false},
      {"rec_saving", false},  {"det_on", true},     {"night", true},
  };
  for (const auto& c : cases) EXPECT_EQ(camnum::tile_visible(some, c.key), c.visible) << c.key;

  const DeviceState private_camera = camera({{"fps_main", Value::Int(20)}}, true);
  // Private tiles stay visible so that the private message is shown.
  for (const char* key : {"persons", "person_s", "motion_s", "light"}) {
    EXPECT_TRUE(camnum::tile_visible(private_camera, key)) << key;
  }

  DeviceState not_a_camera = some;
  not_a_camera.device.kind = Kind::Switch;
  EXPECT_FALSE(camnum::has_metrics(not_a_camera));
  EXPECT_FALSE(camnum::tile_visible(not_a_camera, "fps_main"));
  // has_metrics is false for any kind other than a camera, and true for a camera holding any tile
  // metric value, even text.
  EXPECT_TRUE(camnum::has_metrics(camera({{"rec_saving", Value::Text("x")}})));  // any value counts
}

TEST(CamnumTiles, PointsAndLabels) {
  std::vector<std::string> keys;
  std::vector<std::string> labels;
  for (const auto& def : camnum::tile_points()) {
    keys.emplace_back(def.key);
    labels.emplace_back(camnum::tile_label(def));
  }
  // tile_points lists eleven keys in this order, and tile_label gives each one its display label.
  const std::vector<std::string> want_keys = {"persons",    "person_s",   "motion_s", "light",
                                              "fps_main",   "fps_sub",    "rec_mb_min", "rec_gb_day",
                                              "rec_saving", "soc_temp",   "thermal_level"};
  const std::vector<std::string> want_labels = {"Người lúc này", "Có người",   "Chuyển động", "Ánh sáng",
                                                "Khung hình",    "Luồng phụ",  "Mỗi phút",    "Mỗi ngày",
                                                "Nhỏ hơn",       "Nhiệt camera", "Giữ nhiệt"};
  EXPECT_EQ(keys, want_keys);
  EXPECT_EQ(labels, want_labels);
  EXPECT_EQ(camnum::label("det_total"), "Tất cả");
  EXPECT_EQ(camnum::label("det_on"), "Trạng thái");
  EXPECT_EQ(camnum::label("night"), "Ngày / đêm");
  // label covers extra keys such as det_total, det_on and night, and returns nothing for keys it
  // does not know, such as gain.
  EXPECT_EQ(camnum::label("gain"), std::nullopt);
  const halmo_proto::kind::PointDef gain{"gain", "Gain", "", halmo_proto::kind::PointType::Number, false};
  // With no label of its own, tile_label falls back to the label stored in the PointDef.
  EXPECT_EQ(camnum::tile_label(gain), "Gain");
}

TEST(CamnumTexts, SplitLightWordNightAndTechnique) {
  struct Split {
    double x;
    bool one;
    std::string whole;
    std::string frac;
  };
  // split keeps one decimal only when asked; 12.96 rounds up to "13" ",0", and −0.25 keeps its
  // sign as "-0". Without a decimal, halves round away from zero. NaN gives "0" and minus infinity
  // the smallest int64.
  const Split splits[] = {
      {12.5, true, "12", ",5"},  {12.25, true, "12", ",2"},  {12.96, true, "13", ",0"},
      {-0.25, true, "-0", ",2"}, {2.5, false, "3", ""},      {-2.5, false, "-3", ""},
      {kNaN, false, "0", ""},    {-kInf, false, "-9223372036854775808", ""},
  };
  for (const auto& s : splits) EXPECT_EQ(camnum::split(s.x, s.one), std::pair(s.whole, s.frac)) << s.x;

  struct Light {
    double lux;
    bool night;
    std::optional<std::string_view> board;
    std::string want;
  };
  // At night the word is always the dark one. By day the default scale reads below 15 as slightly
  // dark, 15 to 250 as enough, and above 250 as very bright. Boards starting "M610" use 70 to 160,
  // while "m610" fails the case-sensitive prefix test.
  const Light lights[] = {
      {1000, true, std::nullopt, "Tối"}, {14.9, false, std::nullopt, "Hơi tối"}, {15, false, std::nullopt, "Đủ sáng"},
      {250, false, "X1", "Đủ sáng"},     {250.5, false, std::nullopt, "Rất sáng"}, {69, false, "M610", "Hơi tối"},
      {70, false, "M610", "Đủ sáng"},    {160, false, "M6102", "Đủ sáng"},       {161, false, "M610", "Rất sáng"},
      {100, false, "m610", "Đủ sáng"},
  };
  for (const auto& l : lights) EXPECT_EQ(camnum::light_word(l.lux, l.night, l.board), l.want) << l.lux;

  EXPECT_EQ(camnum::is_night(camera({{"night", Value::Float(0.49)}})), false);
  EXPECT_EQ(camnum::is_night(camera({{"night", Value::Int(1)}})), true);
  // is_night rounds its value and has no answer for a value that is not finite.
  EXPECT_EQ(camnum::is_night(camera({{"night", Value::Float(kInf)}})), std::nullopt);
  EXPECT_EQ(camnum::mode_text(camera({{"night", Value::Int(1)}})), "Ban đêm, đèn hồng ngoại");
  EXPECT_EQ(camnum::mode_text(camera({{"night", Value::Int(0)}})), "Ban ngày");
  EXPECT_EQ(camnum::mode_text(camera({})), std::nullopt);

  struct Tech {
    DeviceState device;
    std::optional<std::string> want;
  };
  // Gain is rounded to a whole number, 3.6 to 4. Image brightness gets one decimal and is left out
  // at night, and the parts are joined by a middle dot.
  const Tech techs[] = {
      {camera({{"gain", Value::Float(3.6)}}), "Kỹ thuật: gain 4"},
      {camera({{"gain", Value::Int(2)}, {"light", Value::Float(80.25)}}),
       "Kỹ thuật: gain 2 \u00B7 độ sáng ảnh 80,2"},
      {camera({{"gain", Value::Int(2)}, {"light", Value::Int(80)}, {"night", Value::Int(1)}}), "Kỹ thuật: gain 2"},
      {camera({{"light", Value::Int(80)}, {"night", Value::Int(0)}}), "Kỹ thuật: độ sáng ảnh 80,0"},
      {camera({{"light", Value::Int(80)}}, true), std::nullopt},
      {camera({{"gain", Value::Float(kNaN)}}), std::nullopt},
  };
  for (const auto& t : techs) EXPECT_EQ(camnum::tech_text(t.device), t.want);
}

std::vector<std::string> keys_of(const std::vector<halmo_proto::kind::PointDef>& defs) {
  std::vector<std::string> out;
  for (const auto& d : defs) out.emplace_back(d.key);
  return out;
}

TEST(CamnumDetection, CountPointsInRuleOrder) {
  // det_count_points lists det_total first, then valid class keys in the order shown, a zero count
  // included. "det. bad", "det.", det_on and persons are not counts.
  const DeviceState cam = camera({{"det.person", Value::Int(1)},
                                  {"det.car", Value::Int(0)},
                                  {"det_total", Value::Int(1)},
                                  {"det. bad", Value::Int(1)},
                                  {"det.", Value::Int(1)},
                                  {"det_on", Value::Int(1)},
                                  {"persons", Value::Int(1)}});
  using Keys = std::vector<std::string>;
  EXPECT_EQ(keys_of(camnum::det_count_points(cam)), (Keys{"det_total", "det.car", "det.person"}));
  // det_points puts det_on in front of the counts.
  EXPECT_EQ(keys_of(camnum::det_points(cam)), (Keys{"det_on", "det_total", "det.car", "det.person"}));
  const auto points = camnum::det_count_points(cam);
  // The class label and point type come from the shared class table.
  EXPECT_EQ(points[2].label, "Người");
  EXPECT_EQ(points[2].value_type, halmo_proto::kind::PointType::Number);

  const DeviceState no_total = camera({{"det.dog", Value::Text("x")}});
  EXPECT_EQ(keys_of(camnum::det_count_points(no_total)), (Keys{"det.dog"}));  // any value counts
  // Without a det_on value, det_points gives nothing even when counts exist.
  EXPECT_TRUE(camnum::det_points(no_total).empty());                          // without "det_on"

  DeviceState other = cam;
  other.device.kind = Kind::Hb220;
  // Any kind other than a camera gets no detection points.
  EXPECT_TRUE(camnum::det_count_points(other).empty());
  EXPECT_TRUE(camnum::det_points(other).empty());
}

// The class table is process-wide and other tests add classes to it, so a
// full table is tried in a fresh process.
TEST(CamnumDetectionDeathTest, ClassesBeyondAFullTableAreLeftOut) {
  // The threadsafe style runs the child as a fresh copy of the test binary, so it starts with a
  // class table untouched by other tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto run = [] {
    Metrics m = {{"det_total", Value::Int(1)}, {"det.aaa_known", Value::Int(1)}};
    // Exit code 1 marks a run in which det.aaa_known is not already a known class.
    if (halmo_proto::detcount::point("det.aaa_known") == nullptr) std::exit(1);
    // The loop asks for det.fill0, det.fill1 and so on until point returns null, which per the
    // test's name happens once the table is full.
    for (int i = 0; halmo_proto::detcount::point("det.fill" + std::to_string(i)) != nullptr; ++i) {
    }
    // det.zzz_new comes after the table is full and must be left out, while det.fill3 was added
    // during filling and must be listed.
    m.insert_or_assign("det.zzz_new", Value::Int(1));
    m.insert_or_assign("det.fill3", Value::Int(1));
    const auto got = keys_of(camnum::det_count_points(camera(m)));
    const std::vector<std::string> want = {"det_total", "det.aaa_known", "det.fill3"};
    if (got != want) {
      // On a mismatch the keys found are printed to stderr, and exit code 2 tells this failure
      // apart from the setup one.
      for (const auto& k : got) std::fprintf(stderr, "%s\n", k.c_str());
      std::exit(2);
    }
    std::exit(0);
  };
  // The empty pattern accepts any stderr output, so only the exit code decides the result.
  EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
}

}  // namespace
