/*
 * Pins down the rule helpers: how device threshold tables and remembered switched-off rules merge
 * into one ordered rule list, how set_bound, save_table and toggle_table rewrite a table or refuse
 * a crossing bound, how the off list is stored as JSON text and read back, and the editor's
 * defaults, dial ranges, nudging, phrasing and busy guard. Results are compared as whole values,
 * so every expectation checks each field and the element order exactly. Most tests are case tables
 * whose label is streamed into the failure message, so a failing case names itself.
 */
#include "halmo_client/rules.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "halmo_proto/json.hpp"

namespace {

namespace rules = halmo_client::rules;
namespace api = halmo_proto::api;
using halmo_client::store::DeviceState;
using halmo_client::store::Store;
using halmo_proto::kind::Kind;
using rules::Dial;
using rules::Rule;
using rules::Side;

// Non-finite readings and bounds are fed in through kNaN and kInf to check that the helpers skip
// or drop them.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// The narrow no-break space (U+202F) that the formatters place between a number and its unit.
const std::string kNn = "\u202F";

// Only the device record is filled, and the live state stays default-constructed, so these rule
// tests depend on kind, name, place and threshold table alone.
DeviceState device(std::int64_t id, Kind kind, std::string name, std::int64_t place, api::Thresholds table = {}) {
  DeviceState d;
  d.device.id = id;
  d.device.kind = kind;
  d.device.name = std::move(name);
  d.device.place_id = place;
  d.device.thresholds = std::move(table);
  return d;
}

// Min comes first, then max; nullopt means that side of the point has no bound.
api::Threshold bounds(std::optional<double> min, std::optional<double> max) { return {min, max}; }

// The argument order follows Rule's brace order: device id, point key, bound, side, and whether
// the rule is on.
Rule rule(std::int64_t device, std::string point, double bound, Side side, bool on) {
  return {device, std::move(point), bound, side, on};
}

TEST(RuleList, TablesFlattenAboveFirstAndInDisplayOrder) {
  // Place 2 sorts after place 1 whatever the store order; within a device the
  // kind's table orders the points, and a key the table lacks comes last.
  const std::vector<DeviceState> devices = {
      device(5, Kind::ThSensor, "Kho", 2, {{"temperature", bounds(18, 32)}}),
      device(7, Kind::ThSensor, "B", 1, {{"humidity", bounds(60, std::nullopt)}, {"temperature", bounds(std::nullopt, 30)}}),
      device(3, Kind::Camera, "A", 1, {{"det_total", bounds(std::nullopt, 4)}, {"persons", bounds(std::nullopt, 2)}}),
  };
  // A table's max becomes an Above rule and its min a Below rule, and a point with both gives
  // Above before Below, as device 5's temperature 18–32 shows.
  const std::vector<Rule> want = {
      rule(3, "persons", 2, Side::Above, true),     rule(3, "det_total", 4, Side::Above, true),
      rule(7, "temperature", 30, Side::Above, true), rule(7, "humidity", 60, Side::Below, true),
      rule(5, "temperature", 32, Side::Above, true), rule(5, "temperature", 18, Side::Below, true),
  };
  // With an empty off list, only rules drawn from the live tables appear, and all of them are on.
  EXPECT_EQ(rules::rules(devices, {}), want);
}

// A remembered rule is kept only if its device still exists, its point is a number point the
// device's kind knows, and no live bound has the same device, point and side.
TEST(RuleList, RememberedRulesShowOnlyWhereNothingLiveHidesThem) {
  const std::vector<DeviceState> devices = {
      device(1, Kind::ThSensor, "S", 1, {{"temperature", bounds(std::nullopt, 32)}}),
      device(2, Kind::Switch, "Quạt", 1),
      device(3, Kind::Camera, "Cam", 1),
  };
  const std::vector<Rule> off = {
      rule(1, "temperature", 35, Side::Above, false),  // the server's max wins
      rule(1, "temperature", 15, Side::Below, true),   // listed, switched off
      rule(1, "humidity", 80, Side::Above, false),
      rule(1, "humidity", 85, Side::Above, false),     // the same key again
      rule(9, "temperature", 30, Side::Above, false),  // device gone
      rule(2, "relay", 1, Side::Above, false),         // not a number point
      rule(1, "pressure", 1, Side::Above, false),      // unknown to the kind
      rule(3, "det.bird", 5, Side::Above, false),      // a camera's count is a number point
  };
  // Surviving remembered rules always come back off, even the temperature Below 15 entry that was
  // stored with on set to true. For a repeated key the first entry wins, so humidity keeps 80 and
  // drops 85.
  const std::vector<Rule> want = {
      rule(3, "det.bird", 5, Side::Above, false),
      rule(1, "temperature", 32, Side::Above, true),
      rule(1, "temperature", 15, Side::Below, false),
      rule(1, "humidity", 80, Side::Above, false),
  };
  // The expected order places camera 3's rule ahead of device 1's, even though device 1 comes
  // first in the store.
  EXPECT_EQ(rules::rules(devices, off), want);
}

TEST(ThresholdTable, SetAndClearBounds) {
  const api::Thresholds table = {{"temperature", bounds(25, std::nullopt)}, {"humidity", bounds(std::nullopt, 90)}};
  struct Case {
    const char* what;
    const char* point;
    Side side;
    std::optional<double> value;
    // The want field also covers the no-op cases: the expected table is then the untouched input.
    std::optional<api::Thresholds> want;  // none: refused, naming the point
  };
  // Above writes max and Below writes min. A max equal to the min (25, 25) is allowed, but a max
  // of 20 under a min of 25 is refused. Clearing a point's only bound removes the whole entry, and
  // clearing a bound or point that is not there returns the table as it was.
  const Case cases[] = {
      {"max below min", "temperature", Side::Above, 20, std::nullopt},
      {"max above min", "temperature", Side::Above, 25,
       api::Thresholds{{"temperature", bounds(25, 25)}, {"humidity", bounds(std::nullopt, 90)}}},
      {"only bound cleared", "humidity", Side::Above, std::nullopt, api::Thresholds{{"temperature", bounds(25, std::nullopt)}}},
      {"clearing what is not there", "temperature", Side::Above, std::nullopt, table},
      {"clearing an unknown point", "det_total", Side::Below, std::nullopt, table},
      {"new point", "det_total", Side::Below, 0,
       api::Thresholds{{"temperature", bounds(25, std::nullopt)},
                       {"humidity", bounds(std::nullopt, 90)},
                       {"det_total", bounds(0, std::nullopt)}}},
  };
  for (const Case& c : cases) {
    // TableResult holds either the new table or an error whose point names the key that was
    // refused.
    const rules::TableResult got = rules::set_bound(table, c.point, c.side, c.value);
    if (c.want) {
      ASSERT_TRUE(got.ok()) << c.what;
      EXPECT_EQ(got.value(), *c.want) << c.what;
    } else {
      ASSERT_FALSE(got.ok()) << c.what;
      EXPECT_EQ(got.error().point, c.point) << c.what;
    }
  }
}

// save_table takes the table, the rule being edited (nullopt for a new one), and the new point,
// side and value; when the old rule is on, its bound is cleared before the new one is set.
TEST(ThresholdTable, SavingAndSwitchingARule) {
  const api::Thresholds table = {{"temperature", bounds(std::nullopt, 32)}};
  const Rule above_on = rule(1, "temperature", 32, Side::Above, true);

  // An Above rule edited into a Below one leaves no max behind.
  auto moved = rules::save_table(table, above_on, "temperature", Side::Below, 18);
  ASSERT_TRUE(moved.ok());
  EXPECT_EQ(moved.value(), (api::Thresholds{{"temperature", bounds(18, std::nullopt)}}));

  // A rule that is off holds nothing in the table to clear.
  const api::Thresholds other = {{"temperature", bounds(std::nullopt, 40)}};
  // Because the old rule is off, temperature's max of 40 stays, and only the humidity min of 60 is
  // added.
  auto from_off = rules::save_table(other, rule(1, "temperature", 35, Side::Above, false), "humidity", Side::Below, 60);
  ASSERT_TRUE(from_off.ok());
  EXPECT_EQ(from_off.value(),
            (api::Thresholds{{"humidity", bounds(60, std::nullopt)}, {"temperature", bounds(std::nullopt, 40)}}));

  // A new rule that would cross the other bound is refused whole.
  auto crossed = rules::save_table({{"temperature", bounds(30, std::nullopt)}}, std::nullopt, "temperature",
                                   Side::Above, 20);
  ASSERT_FALSE(crossed.ok());
  EXPECT_EQ(crossed.error().point, "temperature");

  // Off then on again gives the table back.
  auto switched_off = rules::toggle_table(table, above_on);
  ASSERT_TRUE(switched_off.ok());
  EXPECT_TRUE(switched_off.value().empty());
  Rule now_off = above_on;
  now_off.on = false;
  // Toggling an off rule writes its bound back, which rebuilds the original table exactly.
  auto switched_on = rules::toggle_table(switched_off.value(), now_off);
  ASSERT_TRUE(switched_on.ok());
  EXPECT_EQ(switched_on.value(), table);
}

// Remembered rules are keyed by device, point and side, and every stored copy has on set to false.
TEST(RememberedRules, RememberReplacesInPlaceAndForgetRemovesTheKey) {
  const std::vector<Rule> off = {rule(1, "temperature", 35, Side::Above, false),
                                 rule(2, "humidity", 60, Side::Below, false)};
  // Same key: the entry is replaced in its own slot, bound 35 becomes 36, and on is forced to
  // false.
  EXPECT_EQ(rules::remember_off(off, rule(1, "temperature", 36, Side::Above, true)),
            (std::vector<Rule>{rule(1, "temperature", 36, Side::Above, false), off[1]}));
  // A different side is a new key, so the rule is appended at the end.
  EXPECT_EQ(rules::remember_off(off, rule(1, "temperature", 10, Side::Below, true)),
            (std::vector<Rule>{off[0], off[1], rule(1, "temperature", 10, Side::Below, false)}));
  EXPECT_EQ(rules::forget_off(off, {2, "humidity", Side::Below}), (std::vector<Rule>{off[0]}));
  // A key that differs only in side matches nothing, so the list is returned unchanged.
  EXPECT_EQ(rules::forget_off(off, {2, "humidity", Side::Above}), off);
}

// Each rule is written as [device, point, "max" or "min", bound], with Above as "max" and Below as
// "min". A whole bound is written as 3.0, a non-ASCII point keeps its characters, a negative
// device id is kept, and a NaN bound is written as null and then skipped when the text is parsed.
TEST(RememberedRules, StoredTextRoundTripsAndDropsBoundsThatAreNotFinite) {
  const std::vector<Rule> off = {rule(-4, "temperature", 35.5, Side::Above, false),
                                 rule(2, "det.chim yến", 3, Side::Below, false),
                                 rule(3, "humidity", kNaN, Side::Below, false)};
  const std::string text = rules::off_text(off);
  EXPECT_EQ(text, R"([[-4,"temperature","max",35.5],[2,"det.chim yến","min",3.0],[3,"humidity","min",null]])");
  EXPECT_EQ(rules::parse_off(text), (std::vector<Rule>{off[0], off[1]}));
}

TEST(RememberedRules, StoredEntriesThatAreNotExactlyARuleAreSkipped) {
  struct Case {
    const char* text;
    std::size_t rules;
  };
  // parse_off keeps an entry only when it is exactly a four-element array: an integer id that fits
  // a signed 64-bit value, a string point, a lowercase "min" or "max", and a numeric bound, which
  // may be written without a decimal point. Every other entry is skipped on its own, while text
  // that is not a JSON array, including empty text, yields no rules.
  const Case cases[] = {
      {R"([[1,"temperature","max",32],[1.5,"temperature","max",32],[1,"temperature","mid",32]])", 1},
      {R"([[1,"t","min",-2.5],[9223372036854775807,"t","max",0]])", 2},
      {R"([[9223372036854775808,"t","max",1]])", 0},  // beyond signed 64-bit
      {R"([[1,"t","max"],[1,"t","max",1,2],[1,2,"max",1],[1,"t","MAX",1],[1,"t","max","1"]])", 0},
      {R"([[1,"t","max",null],{"device":1,"point":"t","side":"max","bound":1},"x",null])", 0},
      {R"({"a":[1,"t","max",1]})", 0},
      {R"(not json)", 0},
      {R"()", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(rules::parse_off(c.text).size(), c.rules) << c.text;
  // Parsed rules always come back off, and "min" maps to Side::Below.
  for (const Rule& r : rules::parse_off(R"([[1,"t","min",-2.5]])")) EXPECT_EQ(r, rule(1, "t", -2.5, Side::Below, false));
}

TEST(RuleEditor, DefaultsForANewRule) {
  struct Case {
    const char* point;
    std::optional<double> reading;
    rules::Start want;
  };
  // Humidity starts Below 70 and temperature Above 32, whatever the reading. Count points such as
  // det_total and det.* start at 0. Other points start at the reading rounded half away from zero
  // (2.5 to 3, −2.5 to −3), and a missing or non-finite reading gives 0.
  const Case cases[] = {
      {"humidity", 50, {Side::Below, 70}},
      {"temperature", 50, {Side::Above, 32}},
      {"det_total", 7, {Side::Above, 0}},
      {"det.bird", 7, {Side::Above, 0}},
      {"persons", 2.5, {Side::Above, 3}},
      {"mb1", -2.5, {Side::Above, -3}},
      {"mb1", kInf, {Side::Above, 0}},
      {"mb1", std::nullopt, {Side::Above, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(rules::default_rule(c.point, c.reading), c.want) << c.point;
}

TEST(RuleEditor, DialCoversEveryFiniteReadingOnWholeSteps) {
  struct Case {
    const char* point;
    std::vector<double> readings;
    Dial want;
  };
  // Dial is min, max, step. Temperature's 10–45 range is widened outward onto the 0.5 grid to
  // cover readings: 47.3 pushes max to 47.5 and 9.9 pushes min to 9.5, while NaN and infinity are
  // ignored. With no usable reading, an unlisted point gets 0–100 in steps of 1.
  const Case cases[] = {
      {"temperature", {47.3}, {10, 47.5, 0.5}},
      {"temperature", {9.9, kNaN, kInf}, {9.5, 45, 0.5}},
      {"humidity", {}, {30, 100, 1}},
      {"det_total", {12}, {0, 12, 1}},
      {"mb1", {-5.5}, {-6, 11, 1}},
      {"mb1", {}, {0, 100, 1}},
      {"mb1", {0, -kInf}, {0, 100, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(rules::dial(c.point, c.readings), c.want) << c.point;
}

TEST(RuleEditor, NudgeMovesOnTheGridWithinTheDial) {
  const Dial temperature{10, 45, 0.5};
  struct Case {
    double x;
    Dial dial;
    std::int32_t steps;
    double want;
  };
  // The value first snaps to the dial's grid and then moves by the step count: 31.96 snaps to 32,
  // so +1 gives 32.5 and −1 gives 31.5. The result is clamped to the dial, so 44.9 + 3 steps stops
  // at 45 and 11 − 10 steps stops at 10.
  const Case cases[] = {
      {31.96, temperature, 1, 32.5},
      {31.96, temperature, -1, 31.5},
      {44.9, temperature, 3, 45},
      {11, temperature, -10, 10},
      {0.3, {0, 1, 0.1}, 1, 0.4},  // rounded to two decimals, no 0.4000000001
  };
  for (const Case& c : cases) EXPECT_EQ(rules::nudge(c.x, c.dial, c.steps), c.want) << c.x << " by " << c.steps;
}

TEST(RuleTexts, SentencesAboutARule) {
  // Numbers use a decimal comma and U+202F before the unit. A point without a unit gets the bare
  // number, and negatives use the U+2212 minus sign.
  EXPECT_EQ(rules::with_unit(Kind::ThSensor, "temperature", 32.5), "32,5" + kNn + "°C");
  EXPECT_EQ(rules::with_unit(Kind::Camera, "det_total", 3), "3");
  EXPECT_EQ(rules::with_unit(Kind::ThSensor, "pressure", -1), "\u22121");
  EXPECT_EQ(rules::rule_phrase(Kind::ThSensor, "humidity", Side::Below, 60), "Khi độ ẩm thấp hơn 60" + kNn + "%");
  EXPECT_EQ(rules::rule_sentence(Kind::ThSensor, "temperature", Side::Above, 32, "Kho 1"),
            "Khi nhiệt độ cao hơn 32" + kNn + "°C ở Kho 1 thì báo cho tôi.");
  EXPECT_EQ(rules::rule_text(Kind::ThSensor, "temperature", Side::Below, 18),
            "Khi nhiệt độ dưới 18" + kNn + "°C → báo cho tôi");
  // For a kind that does not know the point, the raw key stands in for the point's display name.
  EXPECT_EQ(rules::rule_text(Kind::Other, "pressure", Side::Above, 2), "Khi pressure trên 2 → báo cho tôi");
}

TEST(RuleTexts, StateAndHintAgainstTheReading) {
  struct Case {
    bool on;
    Side side;
    std::optional<double> reading;
    std::optional<rules::Now> now;
    std::optional<std::string> hint;
  };
  const std::string beyond = "Số hiện tại đã vượt mức này, luật sẽ báo ngay.";
  // A rule is beyond its bound strictly: Above fires at 33 but not at 32, and Below 32 fires at
  // 31.5. rule_now yields nothing for an on rule without a finite reading, and gives the off label
  // for any off rule. rule_hint ignores the on flag and yields nothing only when no finite reading
  // exists.
  const Case cases[] = {
      {true, Side::Above, 33, rules::Now{"Đang vượt: 33" + kNn + "°C", true}, beyond},
      {true, Side::Above, 32, rules::Now{"Hiện tại 32" + kNn + "°C", false},
       "Số hiện tại 32" + kNn + "°C, chưa tới mức báo."},
      {true, Side::Below, 31.5, rules::Now{"Đang vượt: 31,5" + kNn + "°C", true}, beyond},
      {true, Side::Above, kNaN, std::nullopt, std::nullopt},
      {true, Side::Above, std::nullopt, std::nullopt, std::nullopt},
      {false, Side::Above, 40, rules::Now{"Đang tắt", false}, beyond},
      {false, Side::Above, std::nullopt, rules::Now{"Đang tắt", false}, std::nullopt},
  };
  for (const Case& c : cases) {
    // to_string is used only to label the failure output.
    const std::string what = c.reading ? std::to_string(*c.reading) : "none";
    EXPECT_EQ(rules::rule_now(Kind::ThSensor, "temperature", c.on, c.side, 32, c.reading), c.now) << what;
    EXPECT_EQ(rules::rule_hint(Kind::ThSensor, "temperature", c.side, 32, c.reading), c.hint) << what;
  }
}

TEST(RuleEditor, DevicesThatCanHaveRules) {
  // Of the kinds listed here, only ThSensor can carry rules.
  for (Kind k : {Kind::ThSensor}) EXPECT_TRUE(rules::rule_kind(k));
  for (Kind k : {Kind::Switch, Kind::Relay4, Kind::Camera, Kind::Amp, Kind::Hb220, Kind::Other})
    EXPECT_FALSE(rules::rule_kind(k)) << static_cast<int>(k);

  Store store;
  store.set_places({api::Place{1, "Nhà yến", "yen", {}}, api::Place{2, "Trại", "trai", {}}});
  store.set_devices({device(4, Kind::ThSensor, "b", 2).device, device(9, Kind::ThSensor, "b", 1).device,
                     device(2, Kind::Relay4, "a", 1).device, device(8, Kind::ThSensor, "b", 1).device,
                     device(6, Kind::ThSensor, "B", 1).device});
  // The relay is dropped and place 1's sensors come before place 4's device in place 2, although
  // the device in place 2 was supplied first. Among the two devices named "b", 8 precedes 9 even
  // though 9 was supplied first.
  EXPECT_EQ(rules::rule_devices(store), (std::vector<std::int64_t>{6, 8, 9, 4}));
}

TEST(RuleEditor, BusyHoldsEachDeviceOnce) {
  // take succeeds only when the id is not already held, and release frees the id so the next take
  // succeeds again.
  rules::Busy busy;
  EXPECT_TRUE(busy.take(7));
  EXPECT_FALSE(busy.take(7));
  EXPECT_TRUE(busy.has(7));
  EXPECT_FALSE(busy.has(8));
  busy.release(7);
  EXPECT_FALSE(busy.has(7));
  EXPECT_TRUE(busy.take(7));
}

}  // namespace
