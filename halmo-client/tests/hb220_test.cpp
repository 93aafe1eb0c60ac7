/*
 * Tests the helpers that read HB220 gateway metrics from a stored DeviceState and turn them into
 * status texts. They cover the two output fault flags, input and output port states with their
 * labels, the RS-485 bridge line, the Modbus point rows and the tile line. The gateway helper
 * builds each state with a last-seen time of 1000 s, so ages in the tile test follow from the now
 * passed in. Metrics of the wrong Value type are treated as absent throughout rather than
 * converted.
 */
#include "halmo_client/hb220.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace hb220 = halmo_client::hb220;
using halmo_client::store::DeviceState;
using halmo_proto::kind::Kind;
using halmo_proto::value::Metrics;
using halmo_proto::value::Value;
using hb220::Graded;
using hb220::Level;
using hb220::MbRow;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
const std::string kNn = "\u202F";

// Defaults describe a seen, online HB220, and each case overrides only what it tests.
DeviceState gateway(Metrics metrics, bool seen = true, bool online = true, Kind kind = Kind::Hb220) {
  DeviceState s;
  s.device.kind = kind;
  s.live.seen = seen;
  s.live.online = online;
  s.live.last_seen = 1000.0;
  s.live.metrics = std::move(metrics);
  return s;
}

// A fault counts only when its flag is Bool true and the device is an HB220. A seen gateway that
// is offline reports no faults, while one never seen still reports them. faults, any_fault,
// fault_text and fault_reason must agree on every row, and the reason is the text graded
// Level::Fault.
TEST(Hb220Faults, OnlyATrueFlagOfAGatewayInReach) {
  struct Case {
    const char* name;
    DeviceState state;
    std::vector<int> faults;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"output 1", gateway({{"do1_fault", Value::Bool(true)}, {"do2_fault", Value::Bool(false)}}), {1},
       "Lỗi tải ngõ ra 1"},
      {"both", gateway({{"do1_fault", Value::Bool(true)}, {"do2_fault", Value::Bool(true)}}), {1, 2},
       "Lỗi tải ngõ ra 1, 2"},
      {"output 2", gateway({{"do2_fault", Value::Bool(true)}}), {2}, "Lỗi tải ngõ ra 2"},
      {"offline keeps its last word", gateway({{"do1_fault", Value::Bool(true)}}, true, false), {}, std::nullopt},
      {"not yet seen", gateway({{"do1_fault", Value::Bool(true)}}, false, false), {1}, "Lỗi tải ngõ ra 1"},
      {"integer 1", gateway({{"do1_fault", Value::Int(1)}}), {}, std::nullopt},
      {"text true", gateway({{"do1_fault", Value::Text("true")}}), {}, std::nullopt},
      {"another kind", gateway({{"do1_fault", Value::Bool(true)}}, true, true, Kind::Relay4), {}, std::nullopt},
      {"no flags", gateway({}), {}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hb220::faults(c.state), c.faults) << c.name;
    EXPECT_EQ(hb220::any_fault(c.state), !c.faults.empty()) << c.name;
    EXPECT_EQ(hb220::fault_text(c.state), c.text) << c.name;
    const auto reason = hb220::fault_reason(c.state);
    EXPECT_EQ(reason.has_value(), c.text.has_value()) << c.name;
    if (reason) {
      EXPECT_EQ(*reason, (Graded{*c.text, Level::Fault})) << c.name;
    }
  }
  const DeviceState s = gateway({{"do1_fault", Value::Bool(true)}});
  // Ports are numbered 1 and 2, so indices 0 and 3 never report a fault.
  EXPECT_FALSE(hb220::fault(s, 0));
  EXPECT_FALSE(hb220::fault(s, 3));
}

// Only Bool metrics give a port state, and only inputs 1 and 2 are spoken, so di3 is ignored. An
// input that is missing or of another type is spoken as having no data.
TEST(Hb220Panel, PortsNamesAndSpokenInputs) {
  const DeviceState s = gateway({{"di1", Value::Bool(true)}, {"di2", Value::Int(0)}, {"do1", Value::Bool(false)},
                                 {"do2", Value::Bool(true)}, {"di3", Value::Bool(true)}});
  EXPECT_EQ(hb220::input_on(s, 1), true);
  EXPECT_EQ(hb220::input_on(s, 2), std::nullopt);  // not a boolean
  EXPECT_EQ(hb220::input_on(s, 3), std::nullopt);  // no such input
  EXPECT_EQ(hb220::output_on(s, 1), false);
  EXPECT_EQ(hb220::output_on(s, 2), true);
  EXPECT_EQ(hb220::output_on(s, 0), std::nullopt);
  EXPECT_EQ(hb220::inputs_spoken(s), "Ngõ vào: 1 có tín hiệu, 2 chưa có dữ liệu");
  EXPECT_EQ(hb220::inputs_spoken(gateway({{"di2", Value::Bool(false)}})), "Ngõ vào: 1 chưa có dữ liệu, 2 không có");

  EXPECT_EQ(hb220::input_name(2), "Vào 2");
  EXPECT_EQ(hb220::output_name(1), "Ngõ ra 1");
  struct Label {
    bool sending, offline, loading, fault;
    std::string want;
  };
  // The first true flag wins, in the order sending, offline, loading, fault, and only that one is
  // appended.
  const Label labels[] = {
      {false, false, false, false, "Ngõ ra 2"},
      {true, true, true, true, "Ngõ ra 2, đang gửi lệnh"},
      {false, true, true, true, "Ngõ ra 2, mất kết nối"},
      {false, false, true, true, "Ngõ ra 2, đang tải"},
      {false, false, false, true, "Ngõ ra 2, lỗi tải"},
  };
  for (const auto& l : labels) EXPECT_EQ(hb220::output_label(2, l.sending, l.offline, l.loading, l.fault), l.want);
  EXPECT_EQ(hb220::on_text(0), "Tất cả đang tắt");
  EXPECT_EQ(hb220::on_text(2), "2 ngõ ra đang bật");
}

// bridge_line joins the mode word, the line settings, the client count and the error count with
// middle dots, skipping any that are missing. The "off" mode stands alone. An unknown mode word is
// shown as it is. Float counts are cut down, so 1.9 clients gives 1, and counts that are negative,
// infinite, below one error or not numeric are dropped. Integer counts print exactly, so 2^53 + 1
// is not rounded through a double.
TEST(Hb220Bridge, BridgeLine) {
  struct Case {
    const char* name;
    Metrics metrics;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"modbus", {{"rs_mode", Value::Text("modbus_tcp")}, {"rs_clients", Value::Int(0)}, {"rs_err", Value::Int(2)}},
       "Modbus TCP \u00B7 0 máy khách \u00B7 2 lỗi từ lúc khởi động"},
      {"bridge off", {{"rs_mode", Value::Text("off")}, {"rs_clients", Value::Int(3)}, {"rs_err", Value::Int(0)}},
       "Tắt cầu TCP"},
      {"raw with line",
       {{"rs_mode", Value::Text("raw")}, {"rs_line", Value::Text("  9600 8N1 ")}, {"rs_clients", Value::Float(1.9)}},
       "Trong suốt \u00B7 9600 8N1 \u00B7 1 máy khách"},
      {"unknown word", {{"rs_mode", Value::Text("spy")}}, "spy"},
      {"line alone", {{"rs_line", Value::Text("19200 8E1")}, {"rs_clients", Value::Int(4)}}, "19200 8E1"},
      {"blank line", {{"rs_line", Value::Text(" \t")}}, std::nullopt},
      {"errors alone", {{"rs_err", Value::Float(1.5)}}, "1 lỗi từ lúc khởi động"},
      {"fewer than one error", {{"rs_err", Value::Float(0.9)}}, std::nullopt},
      {"unusable counts",
       {{"rs_mode", Value::Text("raw")}, {"rs_clients", Value::Int(-1)}, {"rs_err", Value::Float(kInf)}},
       "Trong suốt"},
      {"clients as text", {{"rs_mode", Value::Text("raw")}, {"rs_clients", Value::Text("2")}}, "Trong suốt"},
      {"large integer exact", {{"rs_err", Value::Int(9007199254740993)}}, "9007199254740993 lỗi từ lúc khởi động"},
      {"nothing", {{"rs_mode", Value::Bool(true)}}, std::nullopt},
  };
  for (const auto& c : cases) {
    const DeviceState s = gateway(c.metrics);
    EXPECT_EQ(hb220::bridge_line(s), c.want) << c.name;
  }
  // Any text rs_mode marks RS-485 as present, even an empty one, while a non-text mode does not.
  EXPECT_TRUE(hb220::has_rs485(gateway({{"rs_mode", Value::Text("")}})));
  EXPECT_FALSE(hb220::has_rs485(gateway({{"rs_mode", Value::Int(1)}})));
}

// mb_rows makes a row for each point N whose mbN_name is text. A blank name becomes "Điểm N", and
// a missing or non-text name gives no row. A row shows its value only when the value is a finite
// number and bit N−1 of mb_err is clear. The value is formatted with its trimmed unit, and a
// non-text unit is left off. Here mb_err 5 has bits 0 and 2 set, so points 1 and 3 show no value.
TEST(Hb220Modbus, RowsNamesUnitsAndFailedReads) {
  const DeviceState s = gateway({
      {"mb_err", Value::Int(5)},  // points 1 and 3 failed
      {"mb1", Value::Int(1)},
      {"mb1_name", Value::Text("Áp suất")},
      {"mb2", Value::Float(21.5)},
      {"mb2_name", Value::Text(" Nhiệt độ bể ")},
      {"mb2_unit", Value::Text(" °C ")},
      {"mb3", Value::Int(3)},
      {"mb3_name", Value::Text("x")},
      {"mb4", Value::Float(kNaN)},
      {"mb4_name", Value::Text("   ")},
      {"mb5", Value::Int(50)},  // no name: no row
      {"mb6", Value::Text("7")},
      {"mb6_name", Value::Int(6)},  // a name that is no text: no row
      {"mb7", Value::Int(-7)},
      {"mb7_name", Value::Text("Mức")},
      {"mb7_unit", Value::Int(2)},
      {"mb8", Value::Bool(true)},
      {"mb8_name", Value::Text("Bơm")},
  });
  const std::vector<MbRow> want = {
      {"Áp suất", std::nullopt, 1},
      {"Nhiệt độ bể", "21,5" + kNn + "°C", 2},
      {"x", std::nullopt, 3},
      {"Điểm 4", std::nullopt, 4},
      {"Mức", "-7", 7},
      {"Bơm", std::nullopt, 8},
  };
  EXPECT_EQ(hb220::mb_rows(s), want);

  // mb_err is read as a 32-bit mask. Floats are cut down, so 1.9 becomes 1 and 0.9 becomes 0.
  // Negative, non-finite and text values leave no bit set. Larger values are held at 0xFFFFFFFF,
  // so 1e20 and 2^32 + 1 both mark point 1 as failed.
  struct Mask {
    Value err;
    bool point1_has_value;
  };
  const Mask masks[] = {
      {Value::Int(1), false},         {Value::Float(1.9), false},  {Value::Float(0.9), true},
      {Value::Int(-1), true},         {Value::Float(kNaN), true},  {Value::Float(kInf), true},
      {Value::Float(1e20), false},    {Value::Int(2), true},       {Value::Text("1"), true},
      {Value::Int(4294967297), false},  // held at 32 bits, all set
  };
  for (const auto& m : masks) {
    const DeviceState one = gateway({{"mb_err", m.err}, {"mb1", Value::Int(1)}, {"mb1_name", Value::Text("a")}});
    EXPECT_EQ(hb220::mb_rows(one).at(0).value.has_value(), m.point1_has_value) << halmo_proto::value::debug(m.err);
  }
}

// tile_line gives nothing for a gateway never seen. Offline wins over faults and shows the age:
// now 2000 minus last seen 1000 is 1000 s, which gives 16 minutes, graded Fault. Next comes a
// fault text, then a count of Bool outputs that are on. When no output has a Bool state, the tile
// shows the no-state text instead of "all off".
TEST(Hb220Tile, TileLine) {
  struct Case {
    const char* name;
    DeviceState state;
    std::optional<Graded> want;
  };
  const Case cases[] = {
      {"not seen", gateway({{"do1", Value::Bool(true)}}, false, false), std::nullopt},
      {"offline with a fault", gateway({{"do1_fault", Value::Bool(true)}}, true, false),
       Graded{"Mất kết nối \u00B7 16 phút trước", Level::Fault}},
      {"fault", gateway({{"do2_fault", Value::Bool(true)}, {"do1", Value::Bool(true)}}),
       Graded{"Lỗi tải ngõ ra 2", Level::Fault}},
      {"one on", gateway({{"do1", Value::Bool(true)}, {"do2", Value::Bool(false)}}),
       Graded{"1 ngõ ra đang bật", Level::Normal}},
      {"only do2 off", gateway({{"do2", Value::Bool(false)}}), Graded{"Tất cả đang tắt", Level::Normal}},
      {"no output state", gateway({{"do1", Value::Int(1)}}), Graded{"Chưa có trạng thái", Level::Normal}},
  };
  for (const auto& c : cases) EXPECT_EQ(hb220::tile_line(c.state, 2000), c.want) << c.name;
}

}  // namespace
