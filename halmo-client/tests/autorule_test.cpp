/*
 * Tests the auto-rule helpers against a small in-memory Store. It covers which devices and points
 * the editor offers, the defaults and requests it builds, and the texts for sentences, hints, rule
 * cards, last-run times and log rows. farm() gives every test the same devices, and rule_of builds
 * the rules they read. Expected texts use a decimal comma and a narrow no-break space before
 * units.
 */
#include "halmo_client/autorule.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "halmo_proto/ws.hpp"

namespace {

namespace autorule = halmo_client::autorule;
namespace api = halmo_proto::api;
namespace ws = halmo_proto::ws;
using autorule::AutoRule;
using autorule::AutoRuleReq;
using autorule::RuleAct;
using autorule::RuleLog;
using autorule::Side;
using autorule::Target;
using halmo_client::store::Store;
using halmo_proto::kind::Kind;
using halmo_proto::value::Metrics;
using halmo_proto::value::Value;

// NaN reading, which default_value treats as zero and hint treats like having no reading.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const std::string kNn = "\u202F";

// One device for store_of; it lands in place 1 with no metrics unless the case says otherwise.
struct Dev {
  std::int64_t id;
  Kind kind;
  const char* name;
  std::int64_t place = 1;
  Metrics metrics = {};
};

// Registers two places, applies a live snapshot at time 1000 that marks every device online with
// its metrics, then sets the device records with kind, name and place.
Store store_of(const std::vector<Dev>& devs) {
  Store s;
  s.set_places({api::Place{1, "Nhà yến", "yen", {}}, api::Place{2, "Trại", "trai", {}}});
  std::vector<ws::DeviceLive> live;
  std::vector<api::Device> records;
  for (const Dev& d : devs) {
    live.push_back({d.id, true, 1000, d.metrics});
    api::Device r;
    r.id = d.id;
    r.kind = d.kind;
    r.name = d.name;
    r.place_id = d.place;
    records.push_back(std::move(r));
  }
  s.apply(ws::ServerMsg{ws::ServerMsg::Snapshot{std::move(live)}}, 1000);
  s.set_devices(std::move(records));
  return s;
}

// A farm with one of everything; ids do not follow the display order.
Store farm() {
  // Camera 12 reports detection counts and camera 13 only "persons", so the tests can show that a
  // camera without counted metrics offers no points.
  return store_of({
      {10, Kind::Relay4, "Bộ relay"},
      {11, Kind::ThSensor, "Kho", 2},
      {12, Kind::Camera, "Cam cửa", 1, {{"det_total", Value::Int(3)}, {"det.person", Value::Int(1)}}},
      {13, Kind::Camera, "Cam sân", 1, {{"persons", Value::Int(1)}}},  // counts nothing
      {14, Kind::Switch, "Quạt"},
      {15, Kind::Hb220, "Cổng"},
      {16, Kind::Amp, "Amply"},
      {17, Kind::ThSensor, "Chuồng"},
  });
}

// Every rule gets id 1; hysteresis and enabled keep AutoRule's defaults unless a test sets them.
AutoRule rule_of(std::int64_t sensor, const char* point, Side side, double value, std::int64_t target,
                 const char* target_point, bool on) {
  AutoRule r;
  r.id = 1;
  r.sensor_id = sensor;
  r.point = point;
  r.side = side;
  r.value = value;
  r.target_id = target;
  r.target_point = target_point;
  r.on = on;
  return r;
}

// Reduces point definitions to their keys so that lists compare directly.
std::vector<std::string> keys_of(const std::vector<halmo_proto::kind::PointDef>& defs) {
  std::vector<std::string> out;
  for (const auto& d : defs) out.emplace_back(d.key);
  return out;
}

// Only 12, 17 and 11 count as sensors, and not in id order. The camera without detection metrics
// is left out, and so is the amplifier, although it has points.
TEST(AutoRuleEditor, SensorsAndTheirPoints) {
  const Store store = farm();
  EXPECT_EQ(autorule::sensor_devices(store), (std::vector<std::int64_t>{12, 17, 11}));

  using Keys = std::vector<std::string>;
  EXPECT_EQ(keys_of(autorule::sensor_points(*store.device(11))), (Keys{"temperature", "humidity"}));
  // A camera's points follow the detection metrics it reports, in that order.
  EXPECT_EQ(keys_of(autorule::sensor_points(*store.device(12))), (Keys{"det_total", "det.person"}));
  EXPECT_TRUE(autorule::sensor_points(*store.device(13)).empty());
  EXPECT_TRUE(autorule::sensor_points(*store.device(14)).empty());
  // The amplifier offers twelve fixed points even though the snapshot gives it no metrics.
  EXPECT_EQ(keys_of(autorule::sensor_points(*store.device(16))),
            (Keys{"ch1_vol", "ch2_vol", "ch1l_ma", "ch1r_ma", "ch2l_ma", "ch2r_ma", "ch1l_gain_pct", "ch1r_gain_pct",
                  "ch2l_gain_pct", "ch2r_gain_pct", "ch1_sched_slot", "ch2_sched_slot"}));
  // A bare DeviceState of an unknown kind yields no points.
  halmo_client::store::DeviceState other;
  other.device.kind = Kind::Other;
  EXPECT_TRUE(autorule::sensor_points(other).empty());
}

TEST(AutoRuleEditor, TargetsAreTheWritableSwitchesInDisplayOrder) {
  // Display order: "Bộ relay" (10), "Cổng" (15), "Quạt" (14); inputs and
  // fault flags are never offered, nor any point of another kind.
  const std::vector<Target> want = {{"do1", 10}, {"do2", 10}, {"do3", 10}, {"do4", 10},
                                    {"do1", 15}, {"do2", 15}, {"relay", 14}};
  EXPECT_EQ(autorule::targets(farm()), want);

  // target_of checks the rule's point against the on/off points of the given kind. An input like
  // di1 still resolves, while an unknown channel or a non-switch point gives nothing.
  EXPECT_EQ(autorule::target_of(rule_of(11, "temperature", Side::Above, 33, 10, "do3", true), Kind::Relay4),
            (Target{"do3", 10}));
  EXPECT_EQ(autorule::target_of(rule_of(11, "temperature", Side::Above, 33, 10, "di1", true), Kind::Relay4),
            (Target{"di1", 10}));  // on/off, though not one a new rule may pick
  EXPECT_EQ(autorule::target_of(rule_of(11, "temperature", Side::Above, 33, 10, "do9", true), Kind::Relay4),
            std::nullopt);
  EXPECT_EQ(autorule::target_of(rule_of(11, "temperature", Side::Above, 33, 16, "ch1_vol", true), Kind::Amp),
            std::nullopt);
}

// Temperature and humidity start at fixed thresholds whatever the reading, and counting points
// start above 0 with hysteresis 0. Any other point starts at its reading rounded, so 12.5 gives
// 13, or at 0 when the reading is NaN.
TEST(AutoRuleEditor, DefaultsForANewRule) {
  struct Case {
    const char* point;
    std::optional<double> reading;
    autorule::Start start;
    double hysteresis;
  };
  const Case cases[] = {
      {"temperature", 20, {Side::Above, 33}, 0.5},
      {"humidity", 20, {Side::Below, 70}, 0.5},
      {"det_total", 7, {Side::Above, 0}, 0},
      {"det.person", 7, {Side::Above, 0}, 0},
      {"mb1", 12.5, {Side::Above, 13}, 0.5},
      {"mb1", kNaN, {Side::Above, 0}, 0.5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(autorule::default_value(c.point, c.reading), c.start) << c.point;
    EXPECT_EQ(autorule::new_hysteresis(c.point), c.hysteresis) << c.point;
  }
}

TEST(AutoRuleRequests, NewAndEditedRules) {
  const Target fan{"relay", 14};
  // The arguments are the rule being edited (if any), sensor, point, side, value, target, on and
  // revert. A new rule comes out enabled, with the point's default hysteresis.
  const AutoRuleReq fresh = autorule::to_req(std::nullopt, 12, "det_total", Side::Above, 2, fan, true, false);
  AutoRuleReq want;
  want.sensor_id = 12;
  want.point = "det_total";
  want.side = Side::Above;
  want.value = 2;
  want.target_id = 14;
  want.target_point = "relay";
  want.on = true;
  want.revert = false;
  want.hysteresis = 0;
  want.enabled = true;
  EXPECT_EQ(fresh, want);
  EXPECT_EQ(autorule::to_req(std::nullopt, 11, "temperature", Side::Above, 33, fan, true, true).hysteresis, 0.5);

  // An edit keeps the rule's own hysteresis and whether it is enabled.
  AutoRule edited = rule_of(11, "temperature", Side::Above, 33, 10, "do1", true);
  edited.hysteresis = 1.5;
  edited.enabled = false;
  const AutoRuleReq req = autorule::to_req(edited, 11, "humidity", Side::Below, 60, fan, false, true);
  EXPECT_EQ(req.hysteresis, 1.5);
  EXPECT_FALSE(req.enabled);
  EXPECT_EQ(req.point, "humidity");
  EXPECT_EQ(req.target_id, 14);

  // Copying slices the AutoRule down to its request fields, which is the form toggled returns.
  AutoRuleReq flipped = edited;
  flipped.enabled = true;
  EXPECT_EQ(autorule::toggled(edited), flipped);
  // Wrapping the toggled request back into an AutoRule with id 1 and toggling again restores the
  // original request.
  EXPECT_EQ(autorule::toggled(autorule::AutoRule{autorule::toggled(edited), 1, std::nullopt, std::nullopt}),
            static_cast<const AutoRuleReq&>(edited));
}

// A 409 with too_many and a 404 with not_found map to fixed texts whatever the message. Any other
// message is trimmed and has its first letter capitalised, even a non-ASCII one. A period is added
// after "ngưỡng trùng" but not after the "!". A blank or whitespace-only message falls back to a
// generic retry text.
TEST(AutoRuleRequests, ErrorTexts) {
  struct Case {
    std::uint16_t status;
    const char* code;
    const char* message;
    const char* text;
  };
  const Case cases[] = {
      {409, "too_many", "limit reached", "Đã đủ 50 luật tự động. Xoá bớt luật cũ rồi tạo lại."},
      {404, "not_found", "no such rule",
       "Không lưu được: máy chủ chưa có luật tự động, hoặc thiết bị không còn trong tài khoản."},
      {409, "conflict", "  ngưỡng trùng ", "Ngưỡng trùng."},
      {400, "bad", "đã có lỗi!", "Đã có lỗi!"},
      {500, "", "", "Không lưu được. Thử lại sau."},  // a blank message never shows nothing
      {409, "too_many", "", "Đã đủ 50 luật tự động. Xoá bớt luật cũ rồi tạo lại."},
      {422, "bad", " \t", "Không lưu được. Thử lại sau."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(autorule::error_text(c.status, c.code, c.message), c.text) << c.status << " " << c.code;
}

TEST(AutoRuleTexts, NamesAndSentences) {
  const Store store = farm();
  // A known kind gives a label and unit; an unknown kind falls back to the raw key and no unit.
  EXPECT_EQ(autorule::label_unit(Kind::ThSensor, "temperature"), (std::pair<std::string, std::string>{"Nhiệt độ", "°C"}));
  EXPECT_EQ(autorule::label_unit(Kind::Other, "temperature"), (std::pair<std::string, std::string>{"temperature", ""}));
  EXPECT_EQ(autorule::with_unit("%", 72.5), "72,5" + kNn + "%");
  // Numbers use a decimal comma, a narrow space only when there is a unit, and a true minus sign.
  EXPECT_EQ(autorule::with_unit("", -3), "\u22123");

  // A multi-output device prefixes the channel label. A single-output device or an unknown channel
  // shows just the device name, and a missing device gets a fixed removed-device text.
  EXPECT_EQ(autorule::target_name(store, 10, "do2"), "Relay 2 · Bộ relay");
  EXPECT_EQ(autorule::target_name(store, 15, "do1"), "Ngõ ra 1 · Cổng");
  EXPECT_EQ(autorule::target_name(store, 15, "do9"), "Cổng");
  EXPECT_EQ(autorule::target_name(store, 14, "relay"), "Quạt");
  EXPECT_EQ(autorule::target_name(store, 99, "relay"), "thiết bị đã gỡ");

  struct Case {
    Kind kind;
    const char* point;
    Side side;
    double threshold;
    bool on;
    std::string text;
  };
  // The comparison words differ for measurements and counts, and an unknown kind puts its raw
  // point key in lowercase inside the sentence.
  const Case cases[] = {
      {Kind::ThSensor, "temperature", Side::Above, 33, true, "Khi nhiệt độ ở Kho cao hơn 33" + kNn + "°C thì bật Quạt."},
      {Kind::ThSensor, "humidity", Side::Below, 62.5, false, "Khi độ ẩm ở Kho thấp hơn 62,5" + kNn + "% thì tắt Quạt."},
      {Kind::Camera, "det_total", Side::Above, 5, true, "Khi số vật nhận diện được ở Kho nhiều hơn 5 thì bật Quạt."},
      {Kind::Camera, "det.person", Side::Below, 1, true, "Khi số người ở Kho ít hơn 1 thì bật Quạt."},
      {Kind::Other, "Áp Suất", Side::Above, 2, true, "Khi áp suất ở Kho cao hơn 2 thì bật Quạt."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(autorule::sentence(c.kind, c.point, c.side, c.threshold, "Kho", c.on, "Quạt"), c.text) << c.point;
}

TEST(AutoRuleTexts, HintsBeforeSaving) {
  const std::string beyond = "Số hiện tại đã vượt mức này, luật sẽ chạy ngay.";
  // A reading past the threshold in the rule's direction warns that the rule runs at once. A
  // reading equal to it is shown as not reached yet, and a missing or NaN reading gives no hint.
  EXPECT_EQ(autorule::hint(Kind::ThSensor, "temperature", Side::Above, 33, 33.5), beyond);
  EXPECT_EQ(autorule::hint(Kind::ThSensor, "temperature", Side::Below, 33, 32), beyond);
  EXPECT_EQ(autorule::hint(Kind::ThSensor, "temperature", Side::Above, 33, 33),
            "Số hiện tại 33" + kNn + "°C, chưa tới mức chạy.");
  EXPECT_EQ(autorule::hint(Kind::ThSensor, "temperature", Side::Above, 33, kNaN), std::nullopt);
  EXPECT_EQ(autorule::hint(Kind::ThSensor, "temperature", Side::Above, 33, std::nullopt), std::nullopt);

  struct Case {
    const char* point;
    Side side;
    double threshold;
    double hysteresis;
    bool on;
    bool revert;
    std::string text;
  };
  // The revert level is the threshold moved back by the hysteresis. Above 33 with 0.5 gives 32,5,
  // below 70 with 2 gives 72, and below 0.1 with 0.2 prints 0,3 despite floating-point error. The
  // revert action is the opposite of on, and without revert the hint says the output is left
  // alone.
  const Case cases[] = {
      {"temperature", Side::Above, 33, 0.5, true, true, "Xuống tới 32,5" + kNn + "°C thì tắt lại."},
      {"humidity", Side::Below, 70, 2, false, true, "Lên tới 72" + kNn + "% thì bật lại."},
      {"temperature", Side::Below, 0.1, 0.2, true, true, "Lên tới 0,3" + kNn + "°C thì tắt lại."},
      {"det_total", Side::Above, 5, 0, true, true, "Xuống tới 5 thì tắt lại."},
      {"temperature", Side::Above, 33, 0.5, true, false, "Hết điều kiện thì để nguyên."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(autorule::revert_hint(Kind::ThSensor, c.point, c.side, c.threshold, c.hysteresis, c.on, c.revert), c.text)
        << c.point << " " << c.threshold;
}

TEST(AutoRuleTexts, RuleCard) {
  const Store store = farm();
  // Cards use the short label, the sensor name and > or <. A missing sensor falls back to its raw
  // key, and a missing sensor or target to the removed-device text.
  EXPECT_EQ(autorule::card_text(store, rule_of(11, "temperature", Side::Above, 33, 10, "do2", true)),
            "Khi Nhiệt độ Kho > 33" + kNn + "°C thì bật Relay 2 · Bộ relay");
  EXPECT_EQ(autorule::card_text(store, rule_of(12, "det_total", Side::Below, 1, 14, "relay", false)),
            "Khi Tổng vật thấy Cam cửa < 1 thì tắt Quạt");
  EXPECT_EQ(autorule::card_text(store, rule_of(98, "temperature", Side::Above, 33, 99, "do2", true)),
            "Khi temperature thiết bị đã gỡ > 33 thì bật thiết bị đã gỡ");
}

TEST(AutoRuleTexts, LastRun) {
  constexpr std::int64_t kMidnight = 1710003600;  // 2024-03-10 00:00 at UTC+7
  constexpr std::int64_t kNow = kMidnight + 20 * 3600;
  struct Case {
    std::optional<autorule::LastRun> last;
    std::int64_t offset;
    const char* text;
  };
  // The offset is in minutes east of UTC, so 420 is UTC+7. A run on the same local day as kNow
  // shows only its time, and an earlier day adds the date. An offset of 2000 prints exactly as
  // offset 0 does. With offset 0, the run one second before kMidnight falls on an earlier UTC day
  // and gets a date.
  const Case cases[] = {
      {std::nullopt, 420, "Chưa chạy"},
      {autorule::LastRun{kMidnight + 14 * 3600 + 5 * 60, true}, 420, "Lần chạy gần nhất: 14:05 bật Quạt"},
      {autorule::LastRun{kMidnight, false}, 420, "Lần chạy gần nhất: 00:00 tắt Quạt"},
      {autorule::LastRun{kMidnight - 1, true}, 420, "Lần chạy gần nhất: 09/03/2024 23:59 bật Quạt"},
      {autorule::LastRun{kMidnight + 14 * 3600 + 5 * 60, true}, 2000, "Lần chạy gần nhất: 07:05 bật Quạt"},
      {autorule::LastRun{kMidnight - 1, true}, 0, "Lần chạy gần nhất: 09/03/2024 16:59 bật Quạt"},
      {autorule::LastRun{kNow - 3600, true}, 0, "Lần chạy gần nhất: 12:00 bật Quạt"},
      {autorule::LastRun{-86400 * 365, true}, 0, "Lần chạy gần nhất: 01/01/1969 00:00 bật Quạt"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(autorule::last_text(c.last, "Quạt", kNow, c.offset), c.text) << (c.last ? c.last->ts : 0);
}

TEST(AutoRuleLogRows, TitleAndSecondLine) {
  RuleLog ran;
  ran.rule = 4;
  ran.act = RuleAct::Ran;
  ran.sensor = "Kho";
  ran.label = "Nhiệt độ";
  ran.unit = "°C";
  ran.value = 35.5;
  ran.side = Side::Above;
  ran.limit = 33;
  ran.target = "Bộ relay";
  ran.channel = "Relay 2";
  ran.on = true;

  RuleLog fail = ran;
  fail.act = RuleAct::Fail;
  RuleLog fail_plain = fail;
  fail_plain.channel.reset();
  fail_plain.value.reset();
  fail_plain.side = Side::Below;
  RuleLog hold = ran;
  hold.act = RuleAct::Hold;
  hold.on = false;
  RuleLog unitless = ran;
  unitless.unit = "";
  unitless.label = "Tổng vật thấy";

  struct Case {
    RuleLog log;
    std::string title;
    std::string sub;
  };
  // The title names the action with channel · target; a failure says it could not switch, and a
  // hold shows the paused action in parentheses. The second line gives label, sensor, value and
  // unit with the limit in parentheses. Without a value it shows the side sign and the limit
  // instead, a hold reports lost connection or no new reading, and an empty unit drops the space.
  const Case cases[] = {
      {ran, "Luật tự động bật Relay 2 · Bộ relay", "Nhiệt độ Kho 35,5" + kNn + "°C (mức 33" + kNn + "°C)"},
      {fail, "Luật tự động không bật được Relay 2 · Bộ relay", "Nhiệt độ Kho 35,5" + kNn + "°C (mức 33" + kNn + "°C)"},
      {fail_plain, "Luật tự động không bật được Bộ relay", "Nhiệt độ Kho < 33" + kNn + "°C"},
      {hold, "Luật tự động tạm dừng (tắt Relay 2 · Bộ relay)", "Kho mất kết nối hoặc không có số đo mới"},
      {unitless, "Luật tự động bật Relay 2 · Bộ relay", "Tổng vật thấy Kho 35,5 (mức 33)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(autorule::log_text(c.log), c.title) << c.title;
    EXPECT_EQ(autorule::log_sub(c.log), c.sub) << c.title;
  }
}

}  // namespace
