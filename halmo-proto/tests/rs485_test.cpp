/*
 * Checks the RS-485 configuration protocol: the exact words for device types, parities and error
 * codes, the range checks for slots, addresses, periods, line rate and time-out, and the name rule
 * with its cleaning. It also covers whole-configuration checks and the JSON forms read and written
 * for configurations, slot readings and commands. Reading a stored configuration is lenient: bad
 * entries are dropped and their slots reported, and names are cleaned. Reading a command with
 * Rs485Op::from_cmd is strict and reports the first failing field as an Rs485Err. The file ends
 * with the control program's argument lists and with child device ids built from a camera id and a
 * slot.
 */
#include "halmo_proto/rs485.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "halmo_test/text.hpp"

namespace {

using halmo_proto::device_msg::Cmd;
using halmo_proto::device_msg::Metrics;
using halmo_proto::value::Value;
using namespace halmo_proto::rs485;
namespace json = halmo_proto::json;

using Check = std::optional<Rs485Err>;
// A check returns no error when the value passes, so kValid is the empty optional each result is
// compared with.
constexpr Check kValid = std::nullopt;

using halmo_test::repeat;

// Builds a th60_lk device with a period of 60 and the given slot and address. The default name is
// valid, so only slot and address vary unless a name is passed.
Rs485Dev device(std::uint8_t slot, std::uint8_t addr, std::string name = "Cảm biến") {
  return Rs485Dev{slot, DevType::Th60Lk, addr, 60, std::move(name)};
}

// ---- Words ----

TEST(Rs485Words, ExactWordsOnly) {
  // Words are matched exactly, so case changes, missing underscores or surrounding spaces give no
  // value, and parity is a single lower-case letter. For every type, parity and error code,
  // reading back the written word gives the same member.
  EXPECT_EQ(word(DevType::Th60Lk), "th60_lk");
  EXPECT_EQ(word(DevType::Pmx4c4), "pmx_4c4");
  for (DevType t : {DevType::Th60Lk, DevType::Pmx4c4}) EXPECT_EQ(parse_dev_type(word(t)), t);
  for (Parity p : {Parity::NoParity, Parity::Even, Parity::Odd}) EXPECT_EQ(parse_parity(letter(p)), p);
  EXPECT_EQ(letter(Parity::Odd), "o");

  const std::pair<Rs485Err, const char*> errs[] = {
      {Rs485Err::BadSlot, "slot_sai"},     {Rs485Err::BadAddr, "id_sai"},
      {Rs485Err::AddrTaken, "id_trung"},   {Rs485Err::BadPeriod, "chu_ky_sai"},
      {Rs485Err::BadName, "ten_sai"},      {Rs485Err::BadType, "loai_sai"},
      {Rs485Err::BadBaud, "baud_sai"},     {Rs485Err::BadParity, "parity_sai"},
      {Rs485Err::BadTimeout, "timeout_sai"}, {Rs485Err::BadParams, "tham_so_sai"},
  };
  for (const auto& [err, w] : errs) {
    EXPECT_EQ(word(err), w);
    EXPECT_EQ(parse_err(w), err) << w;
  }

  for (const char* w : {"", "TH60_LK", "th60lk", " th60_lk", "pmx_4c4 "}) EXPECT_EQ(parse_dev_type(w), std::nullopt) << w;
  for (const char* w : {"", "N", "E", "none", "n ", "x"}) EXPECT_EQ(parse_parity(w), std::nullopt) << w;
  for (const char* w : {"", "ID_TRUNG", "Slot_sai", "khong_co_", "id_trung "}) EXPECT_EQ(parse_err(w), std::nullopt) << w;
}

// ---- Checks ----

TEST(Rs485Check, EveryBoundAtItsEdge) {
  struct Case {
    const char* what;
    Check got;
    Check want;
  };
  const std::uint64_t kWide = (std::uint64_t{1} << 32) + 9600;  // 9600 if cut to 32 bits
  // The valid ranges are slot 1 to 8, address 1 to 247, period 1 to 3600 and time-out 50 to 2000,
  // and a baud rate must come from the kBauds list, so 1199, 14400 and 115201 fail. Values such as
  // 257 or 2^32 + 9600 are refused instead of wrapping to a valid number. check_line tests the
  // rate before the time-out, so with both wrong, BadBaud wins.
  const Case cases[] = {
      {"slot 0", check_slot(0), Rs485Err::BadSlot},
      {"slot 1", check_slot(1), kValid},
      {"slot 8", check_slot(8), kValid},
      {"slot 9", check_slot(9), Rs485Err::BadSlot},
      {"slot 257", check_slot(257), Rs485Err::BadSlot},  // 1 if cut to 8 bits
      {"addr 0", check_addr(0), Rs485Err::BadAddr},
      {"addr 1", check_addr(1), kValid},
      {"addr 247", check_addr(247), kValid},
      {"addr 248", check_addr(248), Rs485Err::BadAddr},
      {"period 0", check_period(0), Rs485Err::BadPeriod},
      {"period 1", check_period(1), kValid},
      {"period 3600", check_period(3600), kValid},
      {"period 3601", check_period(3601), Rs485Err::BadPeriod},
      {"timeout 49", check_timeout(49), Rs485Err::BadTimeout},
      {"timeout 50", check_timeout(50), kValid},
      {"timeout 2000", check_timeout(2000), kValid},
      {"timeout 2001", check_timeout(2001), Rs485Err::BadTimeout},
      {"baud 0", check_baud(0), Rs485Err::BadBaud},
      {"baud 1199", check_baud(1199), Rs485Err::BadBaud},
      {"baud 14400", check_baud(14400), Rs485Err::BadBaud},
      {"baud 115201", check_baud(115201), Rs485Err::BadBaud},
      {"baud beyond 32 bits", check_baud(kWide), Rs485Err::BadBaud},
      {"line: rate before time-out", check_line(0, 10), Rs485Err::BadBaud},
      {"line: time-out", check_line(9600, 10), Rs485Err::BadTimeout},
      {"line: both valid", check_line(115200, 2000), kValid},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  // Every rate in kBauds must pass, so adding a rate to that list is what makes it accepted.
  for (std::uint32_t rate : kBauds) EXPECT_EQ(check_baud(rate), kValid) << rate;
}

// A name is 1 to 32 bytes of valid UTF-8, counted in bytes, so 16 two-byte or 10 three-byte
// letters fit and one more does not. It may not be blank, and no-break and ideographic spaces
// count as blank. It may not hold control characters (tab, NUL, DEL, C1 such as U+009F), a
// backslash or a double quote. Spaces at the ends, a slash, and a no-break space between letters
// are allowed.
TEST(Rs485Check, NameRule) {
  struct Case {
    const char* what;
    std::string name;
    Check want;
  };
  const Case cases[] = {
      {"32 letters", repeat("a", 32), kValid},
      {"33 letters", repeat("a", 33), Rs485Err::BadName},
      {"16 two-byte letters, 32 bytes", repeat("ă", 16), kValid},
      {"17 two-byte letters, 34 bytes", repeat("ă", 17), Rs485Err::BadName},
      {"ten three-byte letters, 30 bytes", repeat("ệ", 10), kValid},
      {"eleven three-byte letters, 33 bytes", repeat("ệ", 11), Rs485Err::BadName},
      {"empty", "", Rs485Err::BadName},
      {"spaces only", "   ", Rs485Err::BadName},
      {"no-break spaces only", "\u00A0\u3000", Rs485Err::BadName},
      {"spaces at the ends", " Kho 1 ", kValid},
      {"slash", "Nhà/Kho", kValid},
      {"tab", "Nhà\tKho", Rs485Err::BadName},
      {"backslash", "Nhà\\Kho", Rs485Err::BadName},
      {"double quote", "Nhà \"A\"", Rs485Err::BadName},
      {"NUL", std::string("a\0b", 3), Rs485Err::BadName},
      {"DEL", "a\x7f", Rs485Err::BadName},
      {"U+009F", "a\u009F", Rs485Err::BadName},
      {"U+00A0 inside", "a\u00A0b", kValid},
      {"not UTF-8", "a\xff", Rs485Err::BadName},
  };
  for (const auto& c : cases) EXPECT_EQ(check_name(c.name), c.want) << c.what;
}

// sanitize_name first removes forbidden characters and malformed bytes, then keeps the longest
// prefix of at most 32 bytes that ends on a character boundary. If nothing but blanks is left,
// default_name(slot) is used. For example, 31 'a' followed by a two-byte ă would reach byte 33, so
// the result stops after the 31 'a'. In "a\xff\xc3z" the 0xff and the 0xc3 without a continuation
// byte are both removed, giving "az". Every result is checked to pass check_name.
TEST(Rs485Name, SanitizeKeepsAPrefixThatFits) {
  struct Case {
    const char* what;
    std::string text;
    std::uint8_t slot;
    std::string want;
  };
  const Case cases[] = {
      {"forty letters", repeat("b", 40), 1, repeat("b", 32)},
      {"tab and quote only", "\t\"", 3, "Thiết bị 3"},
      {"empty", "", 8, "Thiết bị 8"},
      {"blank after cleaning", " \t \\ ", 2, "Thiết bị 2"},
      {"eleven three-byte letters", repeat("ệ", 11), 1, repeat("ệ", 10)},
      {"two-byte letter across byte 32", repeat("a", 31) + "ăa", 1, repeat("a", 31)},
      {"forbidden characters dropped", "Kho\t\"A\"\\\x7f 1", 1, "KhoA 1"},
      {"dropped characters take no room", repeat("\t", 40) + repeat("c", 32), 1, repeat("c", 32)},
      {"malformed bytes dropped", "a\xff\xc3z", 1, "az"},
      {"ends kept", "  Kho  ", 1, "  Kho  "},
      {"slash kept", "A/B", 1, "A/B"},
  };
  for (const auto& c : cases) {
    const std::string got = sanitize_name(c.text, c.slot);
    EXPECT_EQ(got, c.want) << c.what;
    EXPECT_EQ(check_name(got), kValid) << c.what;
  }
  EXPECT_EQ(default_name(8), "Thiết bị 8");
}

// Rs485Dev::check tests slot, address, period and name in that order and returns the first
// failure, so a device that is wrong everywhere reports BadSlot.
TEST(Rs485Check, DeviceRefusesInFieldOrder) {
  struct Case {
    const char* what;
    Rs485Dev dev;
    Check want;
  };
  const Case cases[] = {
      {"valid", {8, DevType::Pmx4c4, 247, 3600, "Relay"}, kValid},
      {"all bad: slot first", {0, DevType::Th60Lk, 0, 0, ""}, Rs485Err::BadSlot},
      {"addr before period", {1, DevType::Th60Lk, 248, 0, ""}, Rs485Err::BadAddr},
      {"period before name", {1, DevType::Th60Lk, 1, 3601, ""}, Rs485Err::BadPeriod},
      {"name", {1, DevType::Th60Lk, 1, 1, " "}, Rs485Err::BadName},
  };
  for (const auto& c : cases) EXPECT_EQ(c.dev.check(), c.want) << c.what;
}

TEST(Rs485Check, ConfigurationLineThenDevicesInOrder) {
  // The first field is the revision, fixed at 1 here, and the default rate and time-out both pass,
  // so only the cases that change them fail on the line.
  auto cfg = [](std::vector<Rs485Dev> devs, std::uint32_t baud = 9600, std::uint32_t timeout = 500) {
    return Rs485Cfg{1, baud, Parity::Even, timeout, std::move(devs)};
  };
  struct Case {
    const char* what;
    Rs485Cfg cfg;
    Check want;
  };
  // Rs485Cfg::check tests the line first (rate, then time-out) and only then the devices, in list
  // order. For each device its own check comes first, then a slot already used (BadSlot), then an
  // address already used (AddrTaken). So a repeated slot with an empty name reports BadName, and
  // device(3, 0) fails on its address before device(3, 5) can repeat its slot. An empty device
  // list is valid.
  const Case cases[] = {
      {"valid", cfg({device(1, 10), device(2, 11)}), kValid},
      {"no devices", cfg({}), kValid},
      {"bad rate before devices", cfg({device(0, 10)}, 1234, 10), Rs485Err::BadBaud},
      {"bad time-out before devices", cfg({device(0, 10)}, 9600, 10), Rs485Err::BadTimeout},
      {"slot repeated", cfg({device(1, 10), device(1, 11)}), Rs485Err::BadSlot},
      {"address repeated", cfg({device(1, 10), device(2, 10)}), Rs485Err::AddrTaken},
      {"slot and address repeated", cfg({device(1, 10), device(1, 10)}), Rs485Err::BadSlot},
      {"own check before repeats", cfg({device(1, 10), device(1, 10, "")}), Rs485Err::BadName},
      {"first failing device decides", cfg({device(3, 0), device(3, 5)}), Rs485Err::BadAddr},
  };
  for (const auto& c : cases) EXPECT_EQ(c.cfg.check(), c.want) << c.what;
}

// check_dat tests a device to be put into the configuration: its own check first, then its address
// against the devices in other slots. The device already in the same slot is replaced, so keeping
// its address is allowed. dev(slot) returns a pointer into devs, or null when no device has that
// slot.
TEST(Rs485Check, DatMayReplaceASlotKeepingItsAddress) {
  const Rs485Cfg cfg{1, 9600, Parity::NoParity, 500, {device(1, 10), device(2, 20)}};
  EXPECT_EQ(check_dat(cfg, device(2, 20, "Mới")), kValid);
  EXPECT_EQ(check_dat(cfg, device(3, 20)), Rs485Err::AddrTaken);
  EXPECT_EQ(check_dat(cfg, device(3, 30)), kValid);
  EXPECT_EQ(check_dat(cfg, device(9, 20)), Rs485Err::BadSlot);  // own check first
  EXPECT_EQ(cfg.dev(2), &cfg.devs[1]);
  EXPECT_EQ(cfg.dev(3), nullptr);
}

// ---- Configuration JSON ----

std::string cfg_json(std::string_view devs, std::string_view more = "") {
  return std::string(R"({"rev":3,"baud":9600,"parity":"e","timeout_ms":500,"devs":)") + std::string(devs) +
         std::string(more) + "}";
}

// from_json checks the line fields in the order rev, baud, parity, timeout_ms and stops at the
// first problem, giving that field's text. rev must be a non-negative integer, baud an integer
// from the rate list with no wrap past 32 bits, parity one exact lower-case letter, and timeout_ms
// an integer from 50 to 2000. A JSON syntax error gives some other non-empty text.
TEST(Rs485CfgRead, LineFieldsRefuseWithTheirText) {
  struct Case {
    const char* json;
    const char* error;
  };
  const Case cases[] = {
      {R"({})", "thiếu hoặc sai `rev`"},
      {R"({"rev":-1,"baud":9600,"parity":"n","timeout_ms":500})", "thiếu hoặc sai `rev`"},
      {R"({"rev":3.0,"baud":9600,"parity":"n","timeout_ms":500})", "thiếu hoặc sai `rev`"},
      {R"({"rev":"3","baud":9600,"parity":"n","timeout_ms":500})", "thiếu hoặc sai `rev`"},
      {R"({"rev":3})", "baud sai"},
      {R"({"rev":3,"baud":9600.0,"parity":"n","timeout_ms":500})", "baud sai"},
      {R"({"rev":3,"baud":14400,"parity":"n","timeout_ms":500})", "baud sai"},
      {R"({"rev":3,"baud":4294976896,"parity":"n","timeout_ms":500})", "baud sai"},  // 9600 + 2^32
      {R"({"rev":3,"baud":9600,"parity":"N","timeout_ms":500})", "parity sai"},
      {R"({"rev":3,"baud":9600,"parity":"no","timeout_ms":500})", "parity sai"},
      {R"({"rev":3,"baud":9600,"parity":1,"timeout_ms":500})", "parity sai"},
      {R"({"rev":3,"baud":9600,"parity":"o"})", "timeout_ms sai"},
      {R"({"rev":3,"baud":9600,"parity":"o","timeout_ms":2001})", "timeout_ms sai"},
      {R"({"rev":3,"baud":9600,"parity":"o","timeout_ms":49})", "timeout_ms sai"},
      {R"({"rev":3,"baud":9600,"parity":"o","timeout_ms":4294967346})", "timeout_ms sai"},  // 50 + 2^32
      {R"([1])", "không phải đối tượng JSON"},
      {R"("rev")", "không phải đối tượng JSON"},
  };
  for (const auto& c : cases) {
    const auto got = Rs485Cfg::from_json(c.json);
    ASSERT_FALSE(got.ok()) << c.json;
    EXPECT_EQ(got.error(), c.error) << c.json;
  }
  const auto syntax = Rs485Cfg::from_json(R"({"rev":)");
  ASSERT_FALSE(syntax.ok());
  EXPECT_FALSE(syntax.error().empty());
  EXPECT_NE(syntax.error(), "không phải đối tượng JSON");

  // At the edges, rev takes the full unsigned 64-bit range, unknown keys including t are ignored,
  // and a missing devs gives no devices.
  const auto edges = Rs485Cfg::from_json(
      R"({"rev":18446744073709551615,"baud":115200,"parity":"o","timeout_ms":2000,"t":"x","extra":[]})");
  ASSERT_TRUE(edges.ok()) << edges.error();
  EXPECT_EQ(edges->rev, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(edges->baud, 115200U);
  EXPECT_EQ(edges->parity, Parity::Odd);
  EXPECT_EQ(edges->timeout_ms, 2000U);
  EXPECT_TRUE(edges->devs.empty());
}

// Builds one devs entry. name and period are inserted as raw JSON, so a name must be passed with
// its quotes, and a non-text value such as 12 can be given.
std::string entry(int slot, int addr, std::string_view type = "th60_lk", std::string_view name = R"("X")",
                  std::string_view period = "60") {
  return R"({"slot":)" + std::to_string(slot) + R"(,"type":")" + std::string(type) + R"(","addr":)" +
         std::to_string(addr) + R"(,"period_s":)" + std::string(period) + R"(,"name":)" + std::string(name) + "}";
}

// Lists the kept slots in stored order, so a comparison shows both which entries survived and how
// they were ordered.
std::vector<std::uint8_t> slots_of(const Rs485Cfg& cfg) {
  std::vector<std::uint8_t> out;
  for (const auto& d : cfg.devs) out.push_back(d.slot);
  return out;
}

// read_map does not fail on a bad entry. Kept devices are sorted by slot, and the first entry for
// a slot wins; a later entry for a used slot is dropped silently. An entry with a valid slot is
// dropped and its slot reported in skipped_slots if it has a repeated address (slot 5 after slot 1
// here), an unknown or missing type, or a bad period or address. An entry with a slot outside 1 to
// 8, a non-integer slot, or no object at all is dropped with nothing reported. Given skipped_slots
// are merged in only when they are integers from 1 to 8 not already kept: of
// [7,7,0,9,2,-1,"3",3.0] only 7 survives, giving {4, 7}.
TEST(Rs485CfgRead, DropsMalformedEntriesAndReportsTheirSlots) {
  struct Case {
    const char* what;
    std::string json;
    std::vector<std::uint8_t> slots;
    std::vector<std::uint8_t> skipped;
  };
  const Case cases[] = {
      {"sorted, first of a slot wins",
       cfg_json("[" + entry(3, 30) + "," + entry(1, 10) + "," + entry(3, 31) + "]"), {1, 3}, {}},
      {"repeated address skips the later slot",
       cfg_json("[" + entry(3, 30) + "," + entry(1, 10) + "," + entry(3, 31) + "," + entry(5, 10) + "]"),
       {1, 3},
       {5}},
      {"unknown type, given skipped slots",
       cfg_json("[" + entry(4, 40, "th99") + "," + entry(2, 20) + "]", R"(,"skipped_slots":[7,7,0,9,2,-1,"3",3.0])"),
       {2},
       {4, 7}},
      {"period 0", cfg_json("[" + entry(6, 60, "pmx_4c4", R"("R")", "0") + "]"), {}, {6}},
      {"period beyond 32 bits", cfg_json("[" + entry(6, 60, "th60_lk", R"("R")", "4294967356") + "]"), {}, {6}},
      {"address 248", cfg_json("[" + entry(2, 248) + "]"), {}, {2}},
      {"address 256", cfg_json("[" + entry(2, 256) + "]"), {}, {2}},
      {"slot 9 is dropped, not skipped", cfg_json("[" + entry(9, 9) + "]"), {}, {}},
      {"slot 0 is dropped, not skipped", cfg_json("[" + entry(0, 9) + "]"), {}, {}},
      {"slot 265 is not slot 9", cfg_json("[" + entry(265, 9) + "]"), {}, {}},
      {"not an object", cfg_json(R"([1,"x",null,[2]])"), {}, {}},
      {"slot as real", cfg_json(R"([{"slot":2.0,"type":"th60_lk","addr":1,"period_s":1,"name":"a"}])"), {}, {}},
      {"type missing", cfg_json(R"([{"slot":2,"addr":1,"period_s":1,"name":"a"}])"), {}, {2}},
      {"devs not an array", cfg_json(R"({"slot":1})"), {}, {}},
      {"edges accepted", cfg_json("[" + entry(8, 247, "pmx_4c4", R"("a")", "3600") + "," + entry(1, 1) + "]"),
       {1, 8},
       {}},
  };
  for (const auto& c : cases) {
    const auto obj = json::parse(c.json);
    ASSERT_TRUE(obj) << c.what;
    const auto read = Rs485Cfg::read_map(*obj);
    ASSERT_TRUE(read.ok()) << c.what << ": " << read.error();
    EXPECT_EQ(slots_of(read->cfg), c.slots) << c.what;
    EXPECT_EQ(read->skipped_slots, c.skipped) << c.what;
    EXPECT_EQ(read->cfg.check(), kValid) << c.what;  // what is kept is always a valid configuration
  }
}

// Names are cleaned with sanitize_name instead of refused. A non-text name such as 12, a name that
// cleans to nothing, and a missing name all become the slot's default name, and 40 letters are cut
// to 32.
TEST(Rs485CfgRead, NamesAreCleanedNotRefused) {
  const auto cfg = Rs485Cfg::from_json(cfg_json("[" + entry(4, 1, "th60_lk", "12") + "," +
                                                entry(5, 2, "th60_lk", R"("\t\"")") + "," +
                                                entry(6, 3, "th60_lk", "\"" + repeat("x", 40) + "\"") + "," +
                                                R"({"slot":7,"type":"pmx_4c4","addr":4,"period_s":1})" + "]"));
  ASSERT_TRUE(cfg.ok()) << cfg.error();
  ASSERT_EQ(cfg->devs.size(), 4U);
  EXPECT_EQ(cfg->devs[0].name, "Thiết bị 4");
  EXPECT_EQ(cfg->devs[1].name, "Thiết bị 5");
  EXPECT_EQ(cfg->devs[2].name, repeat("x", 32));
  EXPECT_EQ(cfg->devs[3].name, "Thiết bị 7");
}

// Keys are written in byte order and quotes in names are escaped, and to_event_json adds t.
// to_event_json_skipped writes skipped_slots sorted and without repeats, leaving out slots outside
// 1 to 8 and slots that hold a device, so from {8,2,0,9,4,3,3} only [3,8] remain. When nothing
// remains the key is left out and the text equals to_event_json.
TEST(Rs485CfgWrite, KeysInByteOrderAndSkippedSlots) {
  const Rs485Cfg cfg{7, 19200, Parity::Odd, 300,
                     {Rs485Dev{2, DevType::Pmx4c4, 5, 10, "Relay \"1\""}, device(4, 9, "Kho")}};
  const std::string devs =
      R"("devs":[{"addr":5,"name":"Relay \"1\"","period_s":10,"slot":2,"type":"pmx_4c4"},)"
      R"({"addr":9,"name":"Kho","period_s":60,"slot":4,"type":"th60_lk"}])";
  EXPECT_EQ(cfg.to_json(), R"({"baud":19200,)" + devs + R"(,"parity":"o","rev":7,"timeout_ms":300})");
  EXPECT_EQ(cfg.to_event_json(),
            R"({"baud":19200,)" + devs + R"(,"parity":"o","rev":7,"t":"rs485_cfg","timeout_ms":300})");
  EXPECT_EQ(cfg.to_event_json_skipped({8, 2, 0, 9, 4, 3, 3}),
            R"({"baud":19200,)" + devs +
                R"(,"parity":"o","rev":7,"skipped_slots":[3,8],"t":"rs485_cfg","timeout_ms":300})");
  EXPECT_EQ(cfg.to_event_json_skipped({2, 4}), cfg.to_event_json());

  const Rs485Cfg empty{0, 9600, Parity::NoParity, 500, {}};
  EXPECT_EQ(empty.to_event_json_skipped({}),
            R"({"baud":9600,"devs":[],"parity":"n","rev":0,"t":"rs485_cfg","timeout_ms":500})");
  EXPECT_EQ(empty.to_event_json_skipped({5, 3, 3}),
            R"({"baud":9600,"devs":[],"parity":"n","rev":0,"skipped_slots":[3,5],"t":"rs485_cfg","timeout_ms":500})");
}

// read_event requires t to be exactly the text rs485_cfg and then reads the rest through read_map,
// returning the configuration with its skipped slots; from_event returns only the configuration. A
// refusal in either step gives no value. The round trips show that a name with a slash, and the
// edge slots and addresses, survive writing and reading.
TEST(Rs485CfgRead, EventRoundTripAndRefusals) {
  const Rs485Cfg cfg{42, 4800, Parity::Even, 50, {device(1, 1, "Cảm biến / kho"), device(8, 247)}};
  const auto back = Rs485Cfg::read_event(cfg.to_event_json_skipped({5}));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->cfg, cfg);
  EXPECT_EQ(back->skipped_slots, std::vector<std::uint8_t>{5});
  EXPECT_EQ(Rs485Cfg::from_event(cfg.to_event_json()), cfg);
  EXPECT_EQ(Rs485Cfg::from_json(cfg.to_json()).value(), cfg);

  for (const char* bytes : {
           R"({"rev":1,"baud":9600,"parity":"n","timeout_ms":500})",                   // no "t"
           R"({"t":"RS485_CFG","rev":1,"baud":9600,"parity":"n","timeout_ms":500})",   // other word
           R"({"t":1,"rev":1,"baud":9600,"parity":"n","timeout_ms":500})",             // not a string
           R"({"t":"rs485_cfg","rev":1,"baud":9601,"parity":"n","timeout_ms":500})",   // read_map refuses
           R"([{"t":"rs485_cfg"}])", "{", ""}) {
    EXPECT_EQ(Rs485Cfg::read_event(bytes), std::nullopt) << bytes;
    EXPECT_EQ(Rs485Cfg::from_event(bytes), std::nullopt) << bytes;
  }
}

// ---- Readings ----

TEST(Rs485StateRead, SlotEntriesSkippedNeverFatal) {
  const auto state = Rs485State::from_json(
      R"({"ts":5,"rev":2,"devs":[)"
      R"({"slot":3,"ok":true,"temperature":21,"humidity":55.5,"err":7},)"
      R"({"slot":1,"ok":false,"err":"timeout","do":[true,false,true,false],"di":[false,false,false,true]},)"
      R"({"slot":3,"ok":false},)"      // repeated slot: the first is kept
      R"({"slot":2},)"                 // no "ok"
      R"({"slot":4,"ok":"true"},)"     // "ok" not a boolean
      R"({"slot":9,"ok":true},)"       // slot out of range
      R"({"slot":0,"ok":true},)"
      R"({"slot":5.0,"ok":true},)"
      R"(7,)"
      R"({"slot":6,"ok":true,"temperature":"20","humidity":null,"do":[true,false,true],"di":[1,0,0,0]},)"
      R"({"slot":8,"ok":true,"do":[true,false,true,false,true]}]})");
  ASSERT_TRUE(state.ok()) << state.error();
  EXPECT_EQ(state->ts, 5U);
  EXPECT_EQ(state->rev, 2U);
  ASSERT_EQ(state->devs.size(), 4U);

  const SlotState& s3 = state->devs[0];
  EXPECT_EQ(s3.slot, 3);
  EXPECT_TRUE(s3.ok);
  EXPECT_EQ(s3.err, "");
  EXPECT_EQ(s3.temperature, 21.0);
  EXPECT_EQ(s3.humidity, 55.5);

  const SlotState& s1 = state->devs[1];
  EXPECT_EQ(s1.slot, 1);  // input order, not sorted
  EXPECT_FALSE(s1.ok);
  EXPECT_EQ(s1.err, "timeout");
  EXPECT_EQ(s1.outputs, (Four{true, false, true, false}));
  EXPECT_EQ(s1.inputs, (Four{false, false, false, true}));

  const SlotState& s6 = state->devs[2];
  EXPECT_EQ(s6.slot, 6);
  EXPECT_EQ(s6.temperature, std::nullopt);
  EXPECT_EQ(s6.humidity, std::nullopt);
  EXPECT_EQ(s6.outputs, std::nullopt);
  EXPECT_EQ(s6.inputs, std::nullopt);
  EXPECT_EQ(state->devs[3].outputs, std::nullopt);

  // slot(n) returns a pointer to the entry in devs with that slot, or null when there is none.
  EXPECT_EQ(state->slot(1), &state->devs[1]);
  EXPECT_EQ(state->slot(2), nullptr);
}

// ts is checked before rev, and both must be non-negative JSON integers; a body that is not an
// object has its own text. A devs that is not an array gives an empty list, and ts covers the full
// unsigned 64-bit range.
TEST(Rs485StateRead, HeadRefusesWithItsText) {
  struct Case {
    const char* json;
    const char* error;
  };
  const Case cases[] = {
      {R"({"ts":-1,"rev":2})", "thiếu hoặc sai `ts`"},
      {R"({"rev":2})", "thiếu hoặc sai `ts`"},
      {R"({"ts":1.0,"rev":2})", "thiếu hoặc sai `ts`"},
      {R"({"ts":1})", "thiếu hoặc sai `rev`"},
      {R"({"ts":1,"rev":"2"})", "thiếu hoặc sai `rev`"},
      {R"([])", "không phải đối tượng JSON"},
  };
  for (const auto& c : cases) {
    const auto got = Rs485State::from_json(c.json);
    ASSERT_FALSE(got.ok()) << c.json;
    EXPECT_EQ(got.error(), c.error) << c.json;
  }
  const auto ok = Rs485State::from_json(R"({"ts":18446744073709551615,"rev":0,"devs":{}})");
  ASSERT_TRUE(ok.ok());
  EXPECT_TRUE(ok->devs.empty());
}

// Keys are written in byte order at both levels, absent optional fields are left out, and a NaN
// humidity is written as null. Since null reads back as absent, the round trip is checked only
// with finite readings.
TEST(Rs485StateWrite, KeysInByteOrder) {
  EXPECT_EQ(Rs485State{}.to_json(), R"({"devs":[],"rev":0,"ts":0})");

  SlotState full{2, true, "", 21.5, std::nan(""), Four{true, false, false, true}, Four{false, true, false, false}};
  SlotState bare{7, false, "mất kết nối", std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  const Rs485State state{99, 3, {full, bare}};
  EXPECT_EQ(state.to_json(),
            R"({"devs":[{"di":[false,true,false,false],"do":[true,false,false,true],"err":"","humidity":null,)"
            R"("ok":true,"slot":2,"temperature":21.5},{"err":"mất kết nối","ok":false,"slot":7}],"rev":3,"ts":99})");

  full.humidity = 60.0;
  const Rs485State finite{99, 3, {full, bare}};
  EXPECT_EQ(Rs485State::from_json(finite.to_json()).value(), finite);
}

// metrics picks points by device type, not by which fields are set. A Pmx4c4 gives di1 to di4 and
// do1 to do4 from inputs and outputs; a Th60Lk gives humidity and temperature. An absent group
// gives none of its points, and a non-finite reading (NaN or infinity) is left out. The ok flag is
// not consulted, so the failed sensor still reports its humidity.
TEST(Rs485Metrics, PointsOfTheSlotsType) {
  SlotState relay{1, true, "", 20.0, 50.0, Four{true, false, true, false}, Four{false, false, true, true}};
  const Metrics want_relay{{"di1", Value::Bool(false)}, {"di2", Value::Bool(false)}, {"di3", Value::Bool(true)},
                           {"di4", Value::Bool(true)},  {"do1", Value::Bool(true)},  {"do2", Value::Bool(false)},
                           {"do3", Value::Bool(true)},  {"do4", Value::Bool(false)}};
  EXPECT_EQ(relay.metrics(DevType::Pmx4c4), want_relay);  // temperature ignored for a relay board
  EXPECT_EQ(relay.metrics(DevType::Th60Lk),
            (Metrics{{"humidity", Value::Float(50.0)}, {"temperature", Value::Float(20.0)}}));

  relay.inputs.reset();
  EXPECT_EQ(relay.metrics(DevType::Pmx4c4).size(), 4U);
  relay.outputs.reset();
  EXPECT_TRUE(relay.metrics(DevType::Pmx4c4).empty());

  const SlotState sensor{3, false, "x", std::nan(""), 60.0, std::nullopt, std::nullopt};
  EXPECT_EQ(sensor.metrics(DevType::Th60Lk), (Metrics{{"humidity", Value::Float(60.0)}}));
  const SlotState inf{3, true, "", HUGE_VAL, -HUGE_VAL, std::nullopt, std::nullopt};
  EXPECT_TRUE(inf.metrics(DevType::Th60Lk).empty());
}

// ---- Operations ----

TEST(Rs485Op, ToCmdAndBack) {
  struct Case {
    Rs485Op op;
    const char* json;
  };
  const Case cases[] = {
      {{Rs485Op::Dat{Rs485Dev{1, DevType::Th60Lk, 1, 1, "Kho \u00E1/1"}}},
       R"({"id":"c1","name":"rs485_dat","params":{"addr":1,"name":"Kho á/1","period_s":1,"slot":1,"type":"th60_lk"}})"},
      {{Rs485Op::Dat{Rs485Dev{8, DevType::Pmx4c4, 247, 3600, repeat("z", 32)}}},
       R"({"id":"c1","name":"rs485_dat","params":{"addr":247,"name":"zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz","period_s":3600,"slot":8,"type":"pmx_4c4"}})"},
      {{Rs485Op::Xoa{8}}, R"({"id":"c1","name":"rs485_xoa","params":{"slot":8}})"},
      {{Rs485Op::Duong{115200, Parity::Odd, 2000}},
       R"({"id":"c1","name":"rs485_duong","params":{"baud":115200,"parity":"o","timeout_ms":2000}})"},
      {{Rs485Op::Duong{1200, Parity::NoParity, 50}},
       R"({"id":"c1","name":"rs485_duong","params":{"baud":1200,"parity":"n","timeout_ms":50}})"},
  };
  for (const auto& c : cases) {
    const Cmd cmd = c.op.to_cmd("c1");
    EXPECT_EQ(halmo_proto::device_msg::to_json(cmd), c.json);
    const auto back = Rs485Op::from_cmd(cmd);
    ASSERT_TRUE(back.ok()) << c.json << ": " << word(back.error());
    EXPECT_EQ(back.value(), c.op) << c.json;
  }
}

// Builds a command with a fixed id, since from_cmd does not read the id.
Cmd command(std::string name, Metrics params) { return Cmd{"c1", std::move(name), std::move(params)}; }

// Builds the five params a rs485_dat command needs, each value passed separately so a case can
// change its type.
Metrics dat_params(Value slot, Value type, Value addr, Value period, Value name) {
  return {{"slot", std::move(slot)},
          {"type", std::move(type)},
          {"addr", std::move(addr)},
          {"period_s", std::move(period)},
          {"name", std::move(name)}};
}

// from_cmd first requires an exact lower-case command name and no param keys beyond those of that
// operation, and refuses with BadParams before any value is read, even a bad one. Numbers may be
// Int or whole Float, but not text, bool, NaN or negative.
TEST(Rs485Op, FromCmdRefusesInOrder) {
  using V = Value;
  const V good_name = V::Text("Cảm biến");
  struct Case {
    const char* what;
    Cmd cmd;
    Rs485Err want;
  };
  Metrics dat_extra = dat_params(V::Int(2), V::Text("th60_lk"), V::Int(1), V::Int(1), good_name);
  dat_extra.insert_or_assign("ref", V::Text("x"));
  Metrics dat_missing_name = dat_params(V::Int(2), V::Text("th60_lk"), V::Int(1), V::Int(1), good_name);
  dat_missing_name.erase("name");
  // For rs485_dat each value is first read for its type in the order slot, type, addr, period_s,
  // name, and a slot above 255 or an address of 300 is refused during this read. Only then is the
  // device checked in field order, so slot 9 is reported after a bad type and after a non-text
  // name. Names are checked, not cleaned.
  const Case cases[] = {
      {"other name", command("ptz", {{"slot", V::Int(2)}}), Rs485Err::BadParams},
      {"name in capitals", command("RS485_XOA", {{"slot", V::Int(2)}}), Rs485Err::BadParams},
      {"xoa with an extra key", command("rs485_xoa", {{"slot", V::Int(2)}, {"name", V::Text("a")}}),
       Rs485Err::BadParams},
      {"unknown key before bad values", command("rs485_xoa", {{"slot", V::Text("x")}, {"z", V::Int(1)}}),
       Rs485Err::BadParams},
      {"dat with an extra key", command("rs485_dat", dat_extra), Rs485Err::BadParams},

      {"xoa slot 3.5", command("rs485_xoa", {{"slot", V::Float(3.5)}}), Rs485Err::BadSlot},
      {"xoa slot -1", command("rs485_xoa", {{"slot", V::Int(-1)}}), Rs485Err::BadSlot},
      {"xoa slot -1.0", command("rs485_xoa", {{"slot", V::Float(-1.0)}}), Rs485Err::BadSlot},
      {"xoa slot as text", command("rs485_xoa", {{"slot", V::Text("3")}}), Rs485Err::BadSlot},
      {"xoa slot as bool", command("rs485_xoa", {{"slot", V::Bool(true)}}), Rs485Err::BadSlot},
      {"xoa without slot", command("rs485_xoa", {}), Rs485Err::BadSlot},
      {"xoa slot 0", command("rs485_xoa", {{"slot", V::Int(0)}}), Rs485Err::BadSlot},
      {"xoa slot 9", command("rs485_xoa", {{"slot", V::Int(9)}}), Rs485Err::BadSlot},
      {"xoa slot 257", command("rs485_xoa", {{"slot", V::Int(257)}}), Rs485Err::BadSlot},
      {"xoa slot NaN", command("rs485_xoa", {{"slot", V::Float(std::nan(""))}}), Rs485Err::BadSlot},

      {"dat: type read before the slot's range",
       command("rs485_dat", dat_params(V::Int(9), V::Text("th99"), V::Int(1), V::Int(1), good_name)),
       Rs485Err::BadType},
      {"dat: slot above 255 refused at once",
       command("rs485_dat", dat_params(V::Int(256), V::Text("th99"), V::Int(1), V::Int(1), good_name)),
       Rs485Err::BadSlot},
      {"dat: addr 300",
       command("rs485_dat", dat_params(V::Int(2), V::Text("th60_lk"), V::Int(300), V::Int(1), good_name)),
       Rs485Err::BadAddr},
      {"dat: addr 300 before period text",
       command("rs485_dat", dat_params(V::Int(2), V::Text("th60_lk"), V::Int(300), V::Text("1"), good_name)),
       Rs485Err::BadAddr},
      {"dat: period as text",
       command("rs485_dat", dat_params(V::Int(2), V::Text("th60_lk"), V::Int(1), V::Text("1"), V::Int(1))),
       Rs485Err::BadPeriod},
      {"dat: name not text",
       command("rs485_dat", dat_params(V::Int(9), V::Text("th60_lk"), V::Int(248), V::Int(0), V::Int(1))),
       Rs485Err::BadName},
      {"dat: missing name", command("rs485_dat", dat_missing_name), Rs485Err::BadName},
      {"dat: then slot 9",
       command("rs485_dat", dat_params(V::Int(9), V::Text("th60_lk"), V::Int(248), V::Int(0), V::Text(" "))),
       Rs485Err::BadSlot},
      {"dat: then addr 248",
       command("rs485_dat", dat_params(V::Int(8), V::Text("th60_lk"), V::Int(248), V::Int(0), V::Text(" "))),
       Rs485Err::BadAddr},
      {"dat: period 0",
       command("rs485_dat", dat_params(V::Int(2), V::Text("th60_lk"), V::Int(1), V::Int(0), good_name)),
       Rs485Err::BadPeriod},
      {"dat: period 3601",
       command("rs485_dat", dat_params(V::Int(2), V::Text("th60_lk"), V::Int(1), V::Float(3601.0), good_name)),
       Rs485Err::BadPeriod},
      {"dat: name of spaces",
       command("rs485_dat", dat_params(V::Int(2), V::Text("th60_lk"), V::Int(1), V::Int(1), V::Text("   "))),
       Rs485Err::BadName},
      {"dat: name not cleaned",
       command("rs485_dat", dat_params(V::Int(2), V::Text("th60_lk"), V::Int(1), V::Int(1), V::Text("a\tb"))),
       Rs485Err::BadName},
      {"dat: name of 33 bytes",
       command("rs485_dat",
               dat_params(V::Int(2), V::Text("th60_lk"), V::Int(1), V::Int(1), V::Text(repeat("ệ", 11)))),
       Rs485Err::BadName},

      {"duong: parity read before the rate list",
       command("rs485_duong", {{"baud", V::Int(1234)}, {"parity", V::Text("x")}, {"timeout_ms", V::Int(100)}}),
       Rs485Err::BadParity},
      {"duong: time-out read before the rate list",
       command("rs485_duong", {{"baud", V::Int(1234)}, {"parity", V::Text("n")}, {"timeout_ms", V::Int(-1)}}),
       Rs485Err::BadTimeout},
      {"duong: rate list",
       command("rs485_duong", {{"baud", V::Int(1234)}, {"parity", V::Text("n")}, {"timeout_ms", V::Int(100)}}),
       Rs485Err::BadBaud},
      {"duong: timeout 40",
       command("rs485_duong", {{"baud", V::Int(9600)}, {"parity", V::Text("e")}, {"timeout_ms", V::Int(40)}}),
       Rs485Err::BadTimeout},
      {"duong: timeout 2001",
       command("rs485_duong", {{"baud", V::Int(9600)}, {"parity", V::Text("e")}, {"timeout_ms", V::Int(2001)}}),
       Rs485Err::BadTimeout},
      {"duong: baud 2^32",
       command("rs485_duong",
               {{"baud", V::Int(4294967296)}, {"parity", V::Text("e")}, {"timeout_ms", V::Int(100)}}),
       Rs485Err::BadBaud},
      {"duong: baud 2^32 + 9600 as float",
       command("rs485_duong",
               {{"baud", V::Float(4294976896.0)}, {"parity", V::Text("e")}, {"timeout_ms", V::Int(100)}}),
       Rs485Err::BadBaud},
      {"duong: parity in capitals",
       command("rs485_duong", {{"baud", V::Int(9600)}, {"parity", V::Text("E")}, {"timeout_ms", V::Int(100)}}),
       Rs485Err::BadParity},
      {"duong: parity as bool",
       command("rs485_duong", {{"baud", V::Int(9600)}, {"parity", V::Bool(true)}, {"timeout_ms", V::Int(100)}}),
       Rs485Err::BadParity},
      {"duong: no params", command("rs485_duong", {}), Rs485Err::BadBaud},
  };
  // For rs485_duong, baud, parity and timeout_ms are all read before the rate list is consulted.
  // So a missing baud gives BadBaud, and a bad parity or a negative time-out wins over a rate
  // outside the list. A rate of 2^32, given as Int or as float, is refused instead of wrapped.
  for (const auto& c : cases) {
    const auto got = Rs485Op::from_cmd(c.cmd);
    ASSERT_FALSE(got.ok()) << c.what;
    EXPECT_EQ(got.error(), c.want) << c.what << ": got " << word(got.error());
  }
}

// A Float with a whole value is taken as the matching integer for every numeric field of every
// operation, and the command id is ignored.
TEST(Rs485Op, FromCmdTakesWholeFloats) {
  using V = Value;
  EXPECT_EQ(Rs485Op::from_cmd(command("rs485_xoa", {{"slot", V::Float(3.0)}})).value(), (Rs485Op{Rs485Op::Xoa{3}}));
  EXPECT_EQ(Rs485Op::from_cmd(command("rs485_duong", {{"baud", V::Float(57600.0)},
                                                      {"parity", V::Text("e")},
                                                      {"timeout_ms", V::Float(2000.0)}}))
                .value(),
            (Rs485Op{Rs485Op::Duong{57600, Parity::Even, 2000}}));
  EXPECT_EQ(Rs485Op::from_cmd(command("rs485_dat", dat_params(V::Float(8.0), V::Text("pmx_4c4"), V::Float(247.0),
                                                              V::Float(3600.0), V::Text("R"))))
                .value(),
            (Rs485Op{Rs485Op::Dat{Rs485Dev{8, DevType::Pmx4c4, 247, 3600, "R"}}}));
  // The command's id is not looked at.
  EXPECT_TRUE(Rs485Op::from_cmd(Cmd{"", "rs485_xoa", {{"slot", V::Int(1)}}}).ok());
}

// ctl_args turns an operation into the control program's argument list: its word, then numbers in
// decimal, the parity letter and the type word, with the name as one final element. relay_args
// needs a slot from 1 to 8 and an output from 1 to 4, and gives no value otherwise. relay_point
// accepts only the exact keys do1 to do4 and returns the output number.
TEST(Rs485Args, ControlProgramArguments) {
  using Args = std::vector<std::string>;
  EXPECT_EQ(ctl_args(Rs485Op{Rs485Op::Duong{9600, Parity::Odd, 500}}), (Args{"duong", "9600", "o", "500"}));
  EXPECT_EQ(ctl_args(Rs485Op{Rs485Op::Xoa{4}}), (Args{"xoa", "4"}));
  // A name with blanks and shell characters stays one argument, unchanged.
  EXPECT_EQ(ctl_args(Rs485Op{Rs485Op::Dat{Rs485Dev{2, DevType::Pmx4c4, 17, 30, "Kho 1; rm -rf / $(x)"}}}),
            (Args{"dat", "2", "pmx_4c4", "17", "30", "Kho 1; rm -rf / $(x)"}));

  EXPECT_EQ(relay_args(2, 3, true), (Args{"relay", "2", "3", "on"}));
  EXPECT_EQ(relay_args(8, 1, false), (Args{"relay", "8", "1", "off"}));
  EXPECT_EQ(relay_args(1, 4, true), (Args{"relay", "1", "4", "on"}));
  for (auto [slot, output] : {std::pair{0, 1}, {9, 1}, {1, 0}, {1, 5}, {255, 255}}) {
    EXPECT_EQ(relay_args(static_cast<std::uint8_t>(slot), static_cast<std::uint8_t>(output), true), std::nullopt)
        << slot << "," << output;
  }

  for (int n = 1; n <= 4; ++n) EXPECT_EQ(relay_point("do" + std::to_string(n)), n);
  for (const char* key : {"do5", "do0", "do01", "do+1", "di1", "do", "DO1", "do1 ", " do1", "do10", ""}) {
    EXPECT_EQ(relay_point(key), std::nullopt) << key;
  }
}

// ---- Child devices ----

TEST(Rs485ChildUid, BuildAndSplit) {
  EXPECT_EQ(child_uid("cam01", 3), "cam01-rs3");
  EXPECT_EQ(child_uid(repeat("c", 28), 8), repeat("c", 28) + "-rs8");
  EXPECT_EQ(child_uid(repeat("c", 29), 1), std::nullopt);
  for (const char* uid : {"", "cam 01", "cam.01", "cam01/", "camé"}) EXPECT_EQ(child_uid(uid, 1), std::nullopt) << uid;
  EXPECT_EQ(child_uid("cam01", 0), std::nullopt);
  EXPECT_EQ(child_uid("cam01", 9), std::nullopt);

  EXPECT_EQ(parse_child_uid("cam01-rs3"), (ChildUid{"cam01", 3}));
  EXPECT_EQ(parse_child_uid("a-rs1-rs2"), (ChildUid{"a-rs1", 2}));
  EXPECT_EQ(parse_child_uid("-rs-rs2"), (ChildUid{"-rs", 2}));
  EXPECT_EQ(parse_child_uid(repeat("c", 28) + "-rs8"), (ChildUid{repeat("c", 28), 8}));
  for (const char* uid : {"cam01-rs03", "cam01-rs9", "cam01-rs0", "cam01-rs", "-rs3", "cam01.rs3", "cam01-RS3",
                          "cam01-rs+3", "cam01-rs3x", "cam01-rs31", "cam01_rs3", "cam 01-rs3", ""}) {
    EXPECT_EQ(parse_child_uid(uid), std::nullopt) << uid;
  }
  EXPECT_EQ(parse_child_uid(repeat("c", 29) + "-rs8"), std::nullopt);  // 33 characters
}

// For every camera id in the list and every slot from 1 to 8, building then splitting gives the
// pair back. For valid texts, splitting then building gives the same text. Ids that contain "-rs"
// or only dashes show that splitting at the last "-rs" keeps this inverse.
TEST(Rs485ChildUid, InverseOnEveryValidPair) {
  const std::vector<std::string> uids{"a", "-", "_", "-rs", "x-rs1", "cam-rs-rs", "A_b-9", repeat("z", 28),
                                      repeat("-", 28), "rs1", "-rs9"};
  for (const auto& uid : uids) {
    for (std::uint8_t slot = 1; slot <= 8; ++slot) {
      const auto child = child_uid(uid, slot);
      ASSERT_TRUE(child) << uid << " " << int{slot};
      EXPECT_EQ(parse_child_uid(*child), (ChildUid{uid, slot})) << *child;
    }
  }
  for (const char* text : {"cam01-rs3", "a-rs1-rs2", "--rs-rs8"}) {
    const auto parsed = parse_child_uid(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(child_uid(parsed->camera_uid, parsed->slot), text);
  }
}

}  // namespace
