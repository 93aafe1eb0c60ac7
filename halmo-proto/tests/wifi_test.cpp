/*
 * Tests the Wi-Fi layer end to end. It covers the SSID and key rules and the passphrase-to-key
 * mapping. It covers the refusal words and the strict readers for WifiNet and WifiSaved. It covers
 * WifiCmd from construction through device command and back, down to control-program arguments and
 * a debug view that hides the key. It covers the lenient readers for the WifiState and WifiScan
 * events, and the parsers for the control program's status JSON, status line, escapes and scan
 * table. Small helpers build inputs and flatten results into strings, so each table row compares
 * one value.
 */
#include "halmo_proto/wifi.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "halmo_test/text.hpp"

namespace {

using namespace halmo_proto::wifi;
namespace json = halmo_proto::json;
namespace device_msg = halmo_proto::device_msg;
using halmo_proto::value::Value;

using halmo_test::repeat;

// The SSID limit is 1 to 32 bytes, not characters. Sixteen "é" make 32 bytes and pass. Text must
// be valid UTF-8. C0 controls, DEL, C1 controls and the double quote are refused, while a
// backslash, an apostrophe and U+00A0 pass. check_ssid must agree with ssid_ok: it returns the
// same text on success and SsidSai otherwise.
TEST(Wifi, SsidRuleCountsBytesAndRefusesControls) {
  struct Case {
    std::string ssid;
    bool ok;
  };
  const Case cases[] = {
      {"Nha Yen 1", true},
      {repeat("é", 16), true},           // 32 bytes, 16 characters
      {repeat("é", 16) + "a", false},    // 33 bytes, 17 characters
      {repeat("😀", 8), true},           // four-byte characters, 32 bytes
      {repeat("a", 32), true},
      {repeat("a", 33), false},
      {"", false},
      {"it's \\ ok", true},
      {"say \"hi\"", false},
      {"tab\there", false},
      {std::string("nul\0x", 5), false},
      {"del\x7f", false},
      {"next\xc2\x85line", false},       // U+0085, a C1 control
      {"nbsp\xc2\xa0", true},            // U+00A0 is past the C1 block
      {"bad\xff", false},                // not UTF-8
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ssid_ok(c.ssid), c.ok) << c.ssid;
    const auto checked = check_ssid(c.ssid);
    EXPECT_EQ(checked.ok(), c.ok) << c.ssid;
    if (checked) {
      EXPECT_EQ(*checked, c.ssid);
    } else {
      EXPECT_EQ(checked.error(), WifiRefusal::SsidSai);
    }
  }
}

// A raw key is exactly 64 hex digits, in either letter case. Any other length or any non-hex
// character, even a trailing space, fails.
TEST(Wifi, PskRuleIsSixtyFourHexDigits) {
  const std::pair<std::string, bool> cases[] = {
      {repeat("a", 64), true},
      {repeat("AF09", 16), true},
      {repeat("a", 63), false},
      {repeat("a", 65), false},
      {repeat("a", 63) + "g", false},
      {repeat("a", 63) + " ", false},
      {"", false},
  };
  for (const auto& [psk, ok] : cases) EXPECT_EQ(psk_ok(psk), ok) << psk;
}

// Each derived key is compared with a fixed expected string. It must also pass psk_ok, so the
// result is always 64 hex digits.
TEST(Wifi, WpaPskFollowsThe80211iMapping) {
  struct Case {
    std::string passphrase;
    std::string ssid;
    const char* key;
  };
  const Case cases[] = {
      {"password", "IEEE", "f4283b8e6940bc1d97d04814799eeff98ed1b904ac01079fbff2591de6862e91"},
      {"ThisIsAPassword", "ThisIsASSID", "0dc6e368c20ad8b091d39484626366da2481302443ee8419b473201c1b64a0b6"},
  };
  for (const auto& c : cases) {
    const auto key = wpa_psk(c.passphrase, c.ssid);
    ASSERT_TRUE(key.ok()) << c.passphrase;
    EXPECT_EQ(*key, c.key);
    EXPECT_TRUE(psk_ok(*key));
  }
}

// A passphrase must be 8 to 63 bytes of printable ASCII. Space and '~' are accepted, while tab,
// DEL and any non-ASCII byte are refused. 64 bytes is refused so it cannot be confused with a raw
// key. When both inputs are bad, the SSID check runs first and SsidSai is reported. A successful
// key uses lowercase hex only.
TEST(Wifi, WpaPskRefusesTheSsidFirstThenThePassphrase) {
  struct Case {
    std::string passphrase;
    std::string ssid;
    std::optional<WifiRefusal::Code> refusal;
  };
  const Case cases[] = {
      {"12345678", "Nha", std::nullopt},                  // 8 bytes
      {repeat("~", 63), "Nha", std::nullopt},             // 63 bytes, the top of the range
      {"with space ok", "Nha", std::nullopt},
      {"1234567", "Nha", WifiRefusal::PskSai},            // 7 bytes
      {repeat("a", 64), "Nha", WifiRefusal::PskSai},      // 64 bytes: a raw key is not a passphrase
      {"mật khẩu dài", "Nha", WifiRefusal::PskSai},       // non-ASCII
      {"caf\xc3\xa9""1234", "Nha", WifiRefusal::PskSai},  // "é"
      {"tab\t12345", "Nha", WifiRefusal::PskSai},
      {"del\x7f" "12345", "Nha", WifiRefusal::PskSai},
      {"12345678", "", WifiRefusal::SsidSai},
      {"1234567", "", WifiRefusal::SsidSai},              // both bad: the SSID is told
      {"12345678", repeat("a", 33), WifiRefusal::SsidSai},
  };
  for (const auto& c : cases) {
    const auto key = wpa_psk(c.passphrase, c.ssid);
    if (!c.refusal) {
      ASSERT_TRUE(key.ok()) << c.passphrase;
      EXPECT_TRUE(psk_ok(*key));
      EXPECT_EQ(key->find_first_of("ABCDEF"), std::string::npos) << "lower-case digits";
    } else {
      ASSERT_FALSE(key.ok()) << c.passphrase;
      EXPECT_EQ(key.error(), *c.refusal) << c.passphrase << " / " << c.ssid;
    }
  }
}

// parse and word() must be exact inverses for all eleven codes. Besides the words, only the
// accented phrase "không hỗ trợ" is also read, as KhongHoTro. Other casing, padding, word order,
// unaccented spacing and the empty string give no value.
TEST(Wifi, RefusalWordsReadExactly) {
  const std::pair<const char*, WifiRefusal::Code> words[] = {
      {"ssid_sai", WifiRefusal::SsidSai},     {"psk_sai", WifiRefusal::PskSai},
      {"gia_tri_sai", WifiRefusal::GiaTriSai}, {"khong_co_mang", WifiRefusal::KhongCoMang},
      {"dang_dung", WifiRefusal::DangDung},   {"trung_ten", WifiRefusal::TrungTen},
      {"khong_ho_tro", WifiRefusal::KhongHoTro}, {"dang_ban", WifiRefusal::DangBan},
      {"da_luu", WifiRefusal::DaLuu},         {"ap_hong", WifiRefusal::ApHong},
      {"het_gio", WifiRefusal::HetGio},
  };
  for (const auto& [word, code] : words) {
    EXPECT_EQ(WifiRefusal::parse(word), WifiRefusal(code)) << word;
    EXPECT_EQ(WifiRefusal(code).word(), word);
  }
  EXPECT_EQ(WifiRefusal::parse("không hỗ trợ"), WifiRefusal(WifiRefusal::KhongHoTro));
  for (const char* other : {"SSID_SAI", " ssid_sai", "ssid_sai ", "sai_ssid", "khong ho tro", "Không hỗ trợ", ""})
    EXPECT_FALSE(WifiRefusal::parse(other).has_value()) << other;
}

// An object is read in any key order, and unknown keys such as "x" are ignored. A four-element
// array is read in field order. sec may be a lowercase string or a one-key map whose value is
// null. rssi must fit in int32 and freq in uint32, and floats, duplicate keys and missing fields
// are refused. to_json writes the fields back in the fixed order ssid, rssi, sec, freq.
TEST(Wifi, NetReaderIsStrict) {
  struct Case {
    const char* json;
    const char* read;  // the record written back, or the reader's fault
  };
  const Case cases[] = {
      {R"({"ssid":"Nha","rssi":-40,"sec":"wpa","freq":2412})", R"({"ssid":"Nha","rssi":-40,"sec":"wpa","freq":2412})"},
      {R"({"freq":5180,"x":[1],"sec":"open","rssi":0,"ssid":""})", R"({"ssid":"","rssi":0,"sec":"open","freq":5180})"},
      {R"(["Nha",-2147483648,"open",4294967295])", R"({"ssid":"Nha","rssi":-2147483648,"sec":"open","freq":4294967295})"},
      {R"({"ssid":"a","rssi":-40,"sec":{"wpa":null},"freq":1})", R"({"ssid":"a","rssi":-40,"sec":"wpa","freq":1})"},
      {R"({"ssid":"a","rssi":-40.0,"sec":"wpa","freq":1})", "invalid type: expected an integer"},
      {R"({"ssid":"a","rssi":-40,"sec":"wpa"})", "missing field `freq`"},
      {R"({"ssid":"a","rssi":-40,"sec":"wpa","freq":1,"rssi":-41})", "duplicate field"},
      {R"({"ssid":"a","rssi":2147483648,"sec":"wpa","freq":1})", "invalid value: integer out of range"},
      {R"({"ssid":"a","rssi":1,"sec":"wpa","freq":-1})", "invalid value: integer out of range"},
      {R"({"ssid":"a","rssi":1,"sec":"wpa","freq":4294967296})", "invalid value: integer out of range"},
      {R"({"ssid":1,"rssi":1,"sec":"wpa","freq":1})", "invalid type: expected a string"},
      {R"({"ssid":"a","rssi":1,"sec":"WPA","freq":1})", "unknown variant `WPA`, expected `open` or `wpa`"},
      {R"({"ssid":"a","rssi":1,"sec":{"wpa":1},"freq":1})", "invalid type: expected unit variant"},
      {R"({"ssid":"a","rssi":1,"sec":{"wpa":null,"open":null},"freq":1})",
       "invalid value: expected map with a single key"},
      {R"({"ssid":"a","rssi":1,"sec":true,"freq":1})", "invalid type: expected enum WifiSec"},
      {R"(["a",1,"open"])", "invalid length 3, expected struct WifiNet with 4 elements"},
      {R"(["a",1,"open",1,2])", "invalid length 5, expected fewer elements in array"},
      {R"("a")", "invalid type: expected struct WifiNet"},
  };
  for (const auto& c : cases) {
    const auto j = json::parse(c.json);
    ASSERT_TRUE(j.has_value()) << c.json;
    const auto net = WifiNet::from_json(*j);
    // One comparison covers both outcomes: the record written back on success, or the error text
    // on failure.
    EXPECT_EQ(net ? net->to_json() : net.error(), c.read) << c.json;
  }
}

// WifiSaved follows the same strictness. Both fields are required, active must be a JSON boolean,
// and the array form needs exactly two elements. The output order is ssid then active.
TEST(Wifi, SavedReaderIsStrict) {
  struct Case {
    const char* json;
    const char* read;
  };
  const Case cases[] = {
      {R"({"active":true,"ssid":"Nha"})", R"({"ssid":"Nha","active":true})"},
      {R"(["Nha",false])", R"({"ssid":"Nha","active":false})"},
      {R"({"ssid":"Nha"})", "missing field `active`"},
      {R"({"ssid":"Nha","active":"true"})", "invalid type: expected a boolean"},
      {R"(["Nha"])", "invalid length 1, expected struct WifiSaved with 2 elements"},
      {R"(null)", "invalid type: expected struct WifiSaved"},
  };
  for (const auto& c : cases) {
    const auto j = json::parse(c.json);
    ASSERT_TRUE(j.has_value()) << c.json;
    const auto saved = WifiSaved::from_json(*j);
    EXPECT_EQ(saved ? saved->to_json() : saved.error(), c.read) << c.json;
  }
}

// sorted_deep reorders keys alphabetically, whereas to_json keeps field order. Either way the
// quote in the name is escaped, and parse reads to_json's output back to an equal value.
TEST(Wifi, NetInsideAJsonValueSortsItsKeys) {
  const WifiNet net{"Nhà \"A\"", -71, WifiSec::Wpa, 2437};
  EXPECT_EQ(json::write(json::sorted_deep(net.to_json_value())),
            R"({"freq":2437,"rssi":-71,"sec":"wpa","ssid":"Nhà \"A\""})");
  EXPECT_EQ(WifiNet::parse(net.to_json()), net);
}

// ---- Device commands ----

const std::string kKey = repeat("0123456789abcdef", 4);
// This is the same 64 digits as kKey in capitals, used to show that uppercase keys are accepted
// and kept as given.
const std::string kUpperKey = repeat("0123456789ABCDEF", 4);

// Builds a device command with the fixed id "c1", moving each parameter into the command's params.
device_msg::Cmd cmd_of(std::string name, std::vector<std::pair<std::string, Value>> params) {
  device_msg::Cmd cmd;
  cmd.id = "c1";
  cmd.name = std::move(name);
  for (auto& [k, v] : params) cmd.params.emplace(std::move(k), std::move(v));
  return cmd;
}

// Flattens a result to the command's debug text, or to its refusal word, so table rows compare one
// string.
std::string outcome(const halmo_proto::Result<WifiCmd, WifiRefusal>& r) {
  return r ? debug(*r) : std::string(r.error().word());
}

// The constructors check every name before the key, so edit("A", "", nullopt) reports ssid_sai
// rather than psk_sai. set, add and edit take only a 64-hex key, never a passphrase. An edit that
// keeps the name and has no key would change nothing, so it gives gia_tri_sai. A renamed entry
// without a key gives psk_sai.
TEST(WifiCmd, ConstructorsCheckNamesBeforeKeys) {
  struct Case {
    halmo_proto::Result<WifiCmd, WifiRefusal> got;
    const char* expected;
  };
  const Case cases[] = {
      {WifiCmd::set("Nha", kKey), R"(Set { ssid: "Nha", psk: "<ẩn>" })"},
      {WifiCmd::set("", "short"), "ssid_sai"},
      {WifiCmd::set("Nha", kKey.substr(1)), "psk_sai"},
      {WifiCmd::set("Nha", "passphrase"), "psk_sai"},  // never a passphrase
      {WifiCmd::add("Nha", kUpperKey), R"(Add { ssid: "Nha", psk: "<ẩn>" })"},
      {WifiCmd::add(repeat("a", 33), kKey), "ssid_sai"},
      {WifiCmd::edit("A", "B", kKey), R"(Edit { old: "A", ssid: "B", psk: Some("<ẩn>") })"},
      {WifiCmd::edit("A", "A", kKey), R"(Edit { old: "A", ssid: "A", psk: Some("<ẩn>") })"},  // only the key changes
      {WifiCmd::edit("A", "A", std::nullopt), "gia_tri_sai"},  // nothing would change
      {WifiCmd::edit("A", "B", std::nullopt), "psk_sai"},      // a new name needs a new key
      {WifiCmd::edit("A\"", "B", kKey), "ssid_sai"},
      {WifiCmd::edit("A", "", std::nullopt), "ssid_sai"},
      {WifiCmd::edit("A", "B", "xyz"), "psk_sai"},
      {WifiCmd::forget("Nha"), R"(Forget { ssid: "Nha" })"},
      {WifiCmd::forget("tab\there"), "ssid_sai"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.got), c.expected);
}

// from_cmd matches the command name exactly, and an unknown or uppercase name gives khong_ho_tro.
// It then checks the params. Unexpected keys or values of the wrong kind give gia_tri_sai, and
// this check comes before any missing-field check. Missing names then give ssid_sai, and finally
// the key rules run. Names are not trimmed.
TEST(WifiCmd, CameraReadsCommandsWithEveryCheckRepeated) {
  struct Case {
    const char* what;
    device_msg::Cmd cmd;
    const char* expected;
  };
  const Case cases[] = {
      {"get", cmd_of("wifi_get", {}), "Get"},
      {"scan", cmd_of("wifi_scan", {}), "Scan"},
      {"set", cmd_of("wifi_set", {{"ssid", Value::Text("Nha")}, {"psk", Value::Text(kKey)}}),
       R"(Set { ssid: "Nha", psk: "<ẩn>" })"},
      {"name in upper case", cmd_of("WIFI_GET", {}), "khong_ho_tro"},
      {"unknown name", cmd_of("wifi_reset", {{"x", Value::Bool(true)}}), "khong_ho_tro"},
      {"get with a param", cmd_of("wifi_get", {{"ssid", Value::Text("Nha")}}), "gia_tri_sai"},
      {"foreign key", cmd_of("wifi_set", {{"ssid", Value::Text("Nha")}, {"psk", Value::Text(kKey)}, {"x", Value::Text("")}}),
       "gia_tri_sai"},
      {"key as a number", cmd_of("wifi_set", {{"ssid", Value::Text("Nha")}, {"psk", Value::Int(1)}}), "gia_tri_sai"},
      // A value of the wrong kind is found before the missing name.
      {"no name, bad kind", cmd_of("wifi_set", {{"psk", Value::Bool(true)}}), "gia_tri_sai"},
      {"no name, no key", cmd_of("wifi_set", {}), "ssid_sai"},
      {"no name", cmd_of("wifi_add", {{"psk", Value::Text(kKey)}}), "ssid_sai"},
      {"no key", cmd_of("wifi_add", {{"ssid", Value::Text("Nha")}}), "psk_sai"},
      {"63-digit key", cmd_of("wifi_set", {{"ssid", Value::Text("Nha")}, {"psk", Value::Text(kKey.substr(1))}}),
       "psk_sai"},
      {"edit without key, same name", cmd_of("wifi_edit", {{"old", Value::Text("A")}, {"ssid", Value::Text("A")}}),
       "gia_tri_sai"},
      {"edit without key", cmd_of("wifi_edit", {{"old", Value::Text("A")}, {"ssid", Value::Text("B")}}), "psk_sai"},
      {"edit without old", cmd_of("wifi_edit", {{"ssid", Value::Text("B")}, {"psk", Value::Text(kKey)}}), "ssid_sai"},
      {"edit", cmd_of("wifi_edit", {{"old", Value::Text("A")}, {"ssid", Value::Text("B")}, {"psk", Value::Text(kKey)}}),
       R"(Edit { old: "A", ssid: "B", psk: Some("<ẩn>") })"},
      {"forget with a key", cmd_of("wifi_forget", {{"ssid", Value::Text("A")}, {"psk", Value::Text(kKey)}}),
       "gia_tri_sai"},
      {"forget, name untrimmed", cmd_of("wifi_forget", {{"ssid", Value::Text(" A ")}}), R"(Forget { ssid: " A " })"},
      {"forget without name", cmd_of("wifi_forget", {}), "ssid_sai"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(WifiCmd::from_cmd(c.cmd)), c.expected) << c.what;
}

// to_cmd copies the given id and the command's name, and each name must pass is_wifi_cmd. from_cmd
// must rebuild an equal command, and the uppercase key keeps its case through the trip.
TEST(WifiCmd, CommandsTravelAndComeBackUnchanged) {
  const WifiCmd cmds[] = {
      {WifiCmd::Get{}},
      {WifiCmd::Scan{}},
      {WifiCmd::Set{"Nhà Yến", kUpperKey}},  // the key keeps its letter case
      {WifiCmd::Edit{"A", "B", kKey}},
      {WifiCmd::Edit{"A", "B", std::nullopt}},
      {WifiCmd::Add{"Nha", kKey}},
      {WifiCmd::Forget{"Nha"}},
  };
  for (const WifiCmd& cmd : cmds) {
    const device_msg::Cmd wire = cmd.to_cmd("job-1");
    EXPECT_EQ(wire.id, "job-1");
    EXPECT_EQ(wire.name, cmd.name());
    EXPECT_TRUE(WifiCmd::is_wifi_cmd(wire.name));
    const auto back = WifiCmd::from_cmd(wire);
    // An edit without a key is never accepted: it is the one that does not come back.
    if (const auto* edit = std::get_if<WifiCmd::Edit>(&cmd.v); edit != nullptr && !edit->psk) {
      EXPECT_EQ(outcome(back), "psk_sai");
      EXPECT_EQ(device_msg::to_json(wire), R"({"id":"job-1","name":"wifi_edit","params":{"old":"A","ssid":"B"}})");
    } else {
      EXPECT_EQ(back, cmd) << debug(cmd);
    }
  }
  // params is written as an empty object even when a command has none.
  EXPECT_EQ(device_msg::to_json(WifiCmd{WifiCmd::Get{}}.to_cmd("g")), R"({"id":"g","name":"wifi_get","params":{}})");
  // is_wifi_cmd accepts only exact names, with no prefix match, no case folding and no trailing
  // space.
  for (const char* other : {"WIFI_GET", "wifi", "wifi_get ", "ota", ""}) EXPECT_FALSE(WifiCmd::is_wifi_cmd(other));
}

// ctl_args lists the control program's words, with the key last when there is one; note that Set
// maps to "set-bg". ctl_args_env is the same list without the key. An Edit without a key gives
// identical lists in both forms.
TEST(WifiCmd, ControlProgramArgumentsKeepTheKeyOutOfTheEnvForm) {
  using Args = std::vector<std::string>;
  struct Case {
    WifiCmd cmd;
    Args args;
    Args env_args;
  };
  const Case cases[] = {
      {{WifiCmd::Get{}}, {"get"}, {"get"}},
      {{WifiCmd::Scan{}}, {"scan"}, {"scan"}},
      {{WifiCmd::Set{"N", "K"}}, {"set-bg", "N", "K"}, {"set-bg", "N"}},
      {{WifiCmd::Edit{"A", "B", "K"}}, {"edit", "A", "B", "K"}, {"edit", "A", "B"}},
      {{WifiCmd::Edit{"A", "B", std::nullopt}}, {"edit", "A", "B"}, {"edit", "A", "B"}},
      {{WifiCmd::Add{"N", "K"}}, {"add", "N", "K"}, {"add", "N"}},
      {{WifiCmd::Forget{"N"}}, {"forget", "N"}, {"forget", "N"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.cmd.ctl_args(), c.args) << debug(c.cmd);
    EXPECT_EQ(c.cmd.ctl_args_env(), c.env_args) << debug(c.cmd);
    // What the env form leaves out is exactly the key.
    EXPECT_EQ(c.cmd.key().has_value(), c.args.size() != c.env_args.size()) << debug(c.cmd);
    if (c.cmd.key()) {
      EXPECT_EQ(*c.cmd.key(), c.args.back());
    }
  }
}

// The debug view replaces every key with a fixed marker, so no key digits such as "0123" may
// appear. A missing Edit key shows as None.
TEST(WifiCmd, DebugViewNeverShowsTheKey) {
  const WifiCmd cmds[] = {{WifiCmd::Set{"N", kKey}}, {WifiCmd::Add{"N", kKey}}, {WifiCmd::Edit{"A", "B", kKey}}};
  for (const WifiCmd& cmd : cmds) EXPECT_EQ(debug(cmd).find("0123"), std::string::npos) << debug(cmd);
  EXPECT_EQ(debug(WifiCmd{WifiCmd::Edit{"A", "B", std::nullopt}}), R"(Edit { old: "A", ssid: "B", psk: None })");
}

// ---- State events ----

WifiState state_of(const std::string& json_text) {
  // On a parse failure, an empty object is used, so the table keeps running after the non-fatal
  // EXPECT.
  const auto j = json::parse(json_text);
  EXPECT_TRUE(j.has_value()) << json_text;
  return WifiState::from_map(j ? *j : json::Json::object());
}

// from_map drops a member that breaks its limit instead of refusing the whole state. rssi must be
// an integer from -150 to -1. link must be one of a fixed set of lowercase words. ref and ip must
// be non-empty text, and ssid must be text. result needs a boolean "ok". A failure's unknown or
// non-text reason becomes "other", and a success's empty ip is left out.
TEST(WifiState, MembersOutOfTheirLimitsReadAsAbsent) {
  struct Case {
    const char* members;
    const char* written;  // the state written back, without "t" and "saved"
  };
  const Case cases[] = {
      {R"("rssi":0)", ""},
      {R"("rssi":-151)", ""},
      {R"("rssi":-60.0)", ""},
      {R"("rssi":"-60")", ""},
      {R"("rssi":-150)", R"("rssi":-150,)"},
      {R"("rssi":-1)", R"("rssi":-1,)"},
      {R"("link":"LAN")", ""},
      {R"("link":"ap")", R"("link":"ap",)"},
      {R"("ref":"")", ""},
      {R"("ref":"r1")", R"("ref":"r1",)"},
      {R"("ip":"10.0.0.9")", R"("ip":"10.0.0.9",)"},
      {R"("ssid":1)", ""},
      {R"("result":{"ok":false})", R"("result":{"ok":false,"reason":"other"},)"},
      {R"("result":{"ok":false,"reason":"no_ip"})", R"("result":{"ok":false,"reason":"no_ip"},)"},
      {R"("result":{"ok":false,"reason":"NO_IP"})", R"("result":{"ok":false,"reason":"other"},)"},
      {R"("result":{"ok":false,"reason":5})", R"("result":{"ok":false,"reason":"other"},)"},
      {R"("result":{"ok":"false"})", ""},
      {R"("result":{"ok":true,"ip":""})", R"("result":{"ok":true},)"},
      {R"("result":{"ok":true,"ip":"1.2.3.4"})", R"("result":{"ip":"1.2.3.4","ok":true},)"},
      {R"("result":[true])", ""},
  };
  for (const auto& c : cases) {
    const WifiState s = state_of(std::string("{") + c.members + "}");
    // to_json sorts keys and always writes "saved" and "t". Every member kept in this table sorts
    // before "saved". The only "ssid" case is dropped, and "ssid" would otherwise sort after
    // "saved", so the kept text can be placed right after the brace.
    std::string expected = std::string("{") + c.written + R"("saved":[],"t":"wifi"})";
    EXPECT_EQ(s.to_json(), expected) << c.members;
  }
  // Texts longer than their limits are absent, not cut.
  EXPECT_FALSE(state_of(R"({"ref":")" + repeat("r", 65) + R"("})").ref);
  EXPECT_EQ(state_of(R"({"ssid":")" + repeat("s", 128) + R"("})").ssid, repeat("s", 128));
  EXPECT_FALSE(state_of(R"({"ssid":")" + repeat("s", 129) + R"("})").ssid);
  EXPECT_FALSE(state_of(R"({"ip":")" + repeat("1", 65) + R"("})").ip);
}

// Entries that fail to read as WifiSaved, or whose ssid exceeds 128 bytes, are skipped. Of the
// rest, only the first 32 are kept. Here 40 good entries leave n0 to n31.
TEST(WifiState, SavedListSkipsWhatDoesNotReadAndKeepsThirtyTwo) {
  std::string items;
  for (int i = 0; i < 40; ++i) items += (i ? "," : "") + std::string(R"({"ssid":"n)") + std::to_string(i) + R"(","active":false})";
  WifiState s = state_of(R"({"saved":[)" + items + "]}");
  ASSERT_EQ(s.saved.size(), 32U);
  EXPECT_EQ(s.saved.front().ssid, "n0");
  EXPECT_EQ(s.saved.back().ssid, "n31");

  // Tracing the list: the 129-byte name is skipped, "ok" is kept, the entry without "active" is
  // skipped, 7 is skipped, the two-element array is read, and the 128-byte name is kept. That
  // leaves three entries.
  s = state_of(R"({"saved":[{"ssid":")" + repeat("x", 129) + R"(","active":true},{"ssid":"ok","active":true},)" +
               R"({"ssid":"no active"},7,["pair",false],{"ssid":")" + repeat("y", 128) + R"(","active":false}]})");
  ASSERT_EQ(s.saved.size(), 3U);
  EXPECT_EQ(s.saved[0], (WifiSaved{"ok", true}));
  EXPECT_EQ(s.saved[1], (WifiSaved{"pair", false}));
  EXPECT_EQ(s.saved[2].ssid, repeat("y", 128));

  // A "saved" member that is an object rather than an array gives an empty list.
  EXPECT_TRUE(state_of(R"({"saved":{"ssid":"a","active":true}})").saved.empty());
}

// Keys are sorted at every level, including inside saved entries and the result. from_event must
// read the written text back to an equal state.
TEST(WifiState, WritesEveryMemberInKeyOrder) {
  WifiState s;
  s.ref = "r";
  s.link = WifiLink::Wifi;
  s.ssid = "Nhà";
  s.ip = "10.0.0.2";
  s.rssi = -55;
  s.saved = {{"Nhà", true}, {"Kho", false}};
  s.result = WifiResult{WifiResult::Success{"10.0.0.2"}};
  EXPECT_EQ(s.to_json(),
            R"({"ip":"10.0.0.2","link":"wifi","ref":"r","result":{"ip":"10.0.0.2","ok":true},"rssi":-55,)"
            R"("saved":[{"active":true,"ssid":"Nhà"},{"active":false,"ssid":"Kho"}],"ssid":"Nhà","t":"wifi"})");
  EXPECT_EQ(WifiState::from_event(s.to_json()), s);

  // More than 32 saved networks are written as the first 32.
  WifiState many;
  // 33 entries in memory are written as 32, so a reader sees at most 32 however the list was
  // built.
  for (int i = 0; i < 33; ++i) many.saved.push_back({"n" + std::to_string(i), false});
  const auto back = WifiState::from_event(many.to_json());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->saved.size(), 32U);
}

// The bytes must hold exactly one JSON object, with whitespace allowed around it. Its "t" must
// equal the expected kind exactly. event_map applies the same test for any kind, which is why
// WifiScan refuses a "wifi" event.
TEST(WifiState, EventBytesMustBeOneObjectOfItsKind) {
  const std::string good = R"({"t":"wifi","rssi":-40})";
  struct Case {
    std::string bytes;
    bool reads;
  };
  const Case cases[] = {
      {good, true},
      {" \n" + good + " \t\r\n", true},
      {good + "x", false},
      {good + good, false},
      {R"([{"t":"wifi"}])", false},
      {R"({"t":"wifi_scan"})", false},
      {R"({"t":"WIFI"})", false},
      {R"({"t":1})", false},
      {R"({"rssi":-40})", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WifiState::from_event(c.bytes).has_value(), c.reads) << c.bytes;
    EXPECT_EQ(event_map(c.bytes, "wifi").has_value(), c.reads) << c.bytes;
  }
  EXPECT_FALSE(WifiScan::from_event(good));
}

// WifiScan skips nets that fail the strict reader or have an ssid over 128 bytes, then keeps the
// first 50. Here the 129-byte "z" name and "bad" go, and of n0 to n54 plus "late", only n0 to n49
// stay. cached counts only as a JSON boolean.
TEST(WifiScan, ReadsNetsLenientlyAndWritesThemSorted) {
  std::string nets;
  for (int i = 0; i < 55; ++i)
    nets += R"({"ssid":"n)" + std::to_string(i) + R"(","rssi":-40,"sec":"wpa","freq":2412},)";
  nets += R"({"ssid":"late","rssi":-40,"sec":"wpa","freq":2412})";
  const std::string event = R"({"t":"wifi_scan","cached":1,"ref":"q","nets":[{"ssid":")" + repeat("z", 129) +
                            R"(","rssi":1,"sec":"open","freq":1},{"ssid":"bad"},)" + nets + "]}";
  const auto scan = WifiScan::from_event(event);
  ASSERT_TRUE(scan);
  ASSERT_EQ(scan->nets.size(), 50U);
  EXPECT_EQ(scan->nets.front().ssid, "n0");
  EXPECT_EQ(scan->nets.back().ssid, "n49");
  EXPECT_FALSE(scan->cached);  // only a boolean counts
  EXPECT_EQ(scan->ref, "q");

  const WifiScan small{{{"Nha", -40, WifiSec::Wpa, 2412}}, std::nullopt, true};
  // Keys are sorted at both levels, and ref is left out when it is nullopt.
  EXPECT_EQ(small.to_json(), R"({"cached":true,"nets":[{"freq":2412,"rssi":-40,"sec":"wpa","ssid":"Nha"}],"t":"wifi_scan"})");
  EXPECT_EQ(WifiScan::from_event(small.to_json()), small);
  // A "nets" value that is not an array reads as an empty scan, not a refusal.
  EXPECT_EQ(WifiScan::from_event(R"({"t":"wifi_scan","nets":"none"})"), WifiScan{});
}

// ---- The control program's outputs ----

TEST(WifiCtl, StatusReadsOnlyFromOneLine) {
  // The status must be a single-line JSON object, though whitespace around it is trimmed. A
  // newline inside the object or a tab between members makes parse fail, as do an array and the
  // empty string. A control character inside a string becomes U+FFFD.
  const std::string one_line = R"({"state":"COMPLETED","ssid":"Nha","ip":"10.0.0.5","rssi":-50,"saved":["Nha","Kho"]})";
  ASSERT_TRUE(WifiCtlGet::parse(one_line));
  EXPECT_TRUE(WifiCtlGet::parse("  " + one_line + "\n"));  // white space around it is trimmed
  EXPECT_FALSE(WifiCtlGet::parse("{\n" + one_line.substr(1)));
  EXPECT_FALSE(WifiCtlGet::parse(R"({"state":"COMPLETED",)" "\t" R"("ip":"1"})"));
  EXPECT_FALSE(WifiCtlGet::parse(R"(["COMPLETED"])"));
  EXPECT_FALSE(WifiCtlGet::parse(""));
  // Inside a string a control character stands replaced.
  const auto replaced = WifiCtlGet::parse("{\"ssid\":\"a\x01\"}");
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->ssid, "a\xEF\xBF\xBD");

  // Members of the wrong type, empty ssid and ip, a float rssi and the unrecognised mode "AP" are
  // all dropped, leaving a default WifiCtlGet.
  const auto g = WifiCtlGet::parse(R"({"state":5,"saved":"x","ssid":"","ip":"","rssi":-60.0,"mode":"AP"})");
  ASSERT_TRUE(g);
  EXPECT_EQ(*g, WifiCtlGet{});
}

// In "saved", the empty string, numbers and null are skipped before the cap. The first 32 real
// names are n0 to n31.
TEST(WifiCtl, SavedNamesKeepTheFirstThirtyTwoNonEmpty) {
  std::string names = R"("",1,null,)";
  for (int i = 0; i < 40; ++i) names += (i ? ",\"" : "\"") + std::string("n") + std::to_string(i) + "\"";
  const auto g = WifiCtlGet::parse(R"({"saved":[)" + names + "]}");
  ASSERT_TRUE(g);
  ASSERT_EQ(g->saved.size(), 32U);
  EXPECT_EQ(g->saved.front(), "n0");
  EXPECT_EQ(g->saved.back(), "n31");
}

// to_state sets link to "lan" whenever the device is wired. Otherwise only "COMPLETED", in exactly
// that case, gives "wifi" with ssid, ip and rssi. Mode "ap" gives "ap" and drops those three, and
// any other state gives "none". A saved entry is marked active when its name as written equals the
// decoded current ssid.
TEST(WifiCtl, StateFollowsConnectionModeAndWire) {
  const std::string saved = R"("saved":["Nha","Kho","Nh\\x61"])";
  struct Case {
    std::string status;
    bool wired;
    const char* state;
  };
  const Case cases[] = {
      {R"({"state":"COMPLETED","ssid":"Nha","ip":"10.0.0.5","rssi":-50,)" + saved + "}", false,
       R"({"ip":"10.0.0.5","link":"wifi","ref":"r","rssi":-50,"saved":[{"active":true,"ssid":"Nha"},)"
       R"({"active":false,"ssid":"Kho"},{"active":false,"ssid":"Nh\\x61"}],"ssid":"Nha","t":"wifi"})"},
      // An escaped current name is compared decoded; a saved name is compared as written.
      {R"({"state":"COMPLETED","ssid":"Nh\\x61",)" + saved + "}", false,
       R"({"link":"wifi","ref":"r","saved":[{"active":true,"ssid":"Nha"},)"
       R"({"active":false,"ssid":"Kho"},{"active":false,"ssid":"Nh\\x61"}],"ssid":"Nha","t":"wifi"})"},
      {R"({"state":"COMPLETED","mode":"ap","ssid":"Nha","ip":"1","rssi":-5,)" + saved + "}", false,
       R"({"link":"ap","ref":"r","saved":[{"active":false,"ssid":"Nha"},)"
       R"({"active":false,"ssid":"Kho"},{"active":false,"ssid":"Nh\\x61"}],"t":"wifi"})"},
      {R"({"state":"COMPLETED","mode":"ap","ssid":"Nha","ip":"1","rssi":-5})", true,
       R"({"link":"lan","ref":"r","saved":[],"t":"wifi"})"},
      {R"({"state":"COMPLETED","ssid":"Nha","ip":"1","rssi":-5})", true,
       R"({"ip":"1","link":"lan","ref":"r","rssi":-5,"saved":[],"ssid":"Nha","t":"wifi"})"},
      {R"({"state":"SCANNING","ssid":"Nha","ip":"1"})", false, R"({"link":"none","ref":"r","saved":[],"t":"wifi"})"},
      {R"({"state":"completed","ssid":"Nha"})", false, R"({"link":"none","ref":"r","saved":[],"t":"wifi"})"},
  };
  for (const auto& c : cases) {
    const auto g = WifiCtlGet::parse(c.status);
    ASSERT_TRUE(g) << c.status;
    EXPECT_EQ(g->to_state("r", c.wired).to_json(), c.state) << c.status;
  }
  // With no ref given, the state has no ref.
  EXPECT_FALSE(WifiCtlGet{}.to_state(std::nullopt, false).ref);
}

// Flattens a WifiStatus into "none", "running|<text>", or the result's JSON followed by "|" and
// its text.
std::string status_outcome(std::string_view text) {
  const auto s = WifiStatus::parse(text);
  if (!s) return "none";
  if (const auto* running = std::get_if<WifiStatus::Running>(&s->v)) return "running|" + running->text;
  const auto& done = std::get<WifiStatus::Done>(s->v);
  return json::write(done.result.to_json_value()) + "|" + done.text;
}

// Only text up to the first CR or LF is read. The line must be "RUNNING <text>", "OK <ip|noip>
// <text>" or "FAIL <reason> <text>", with the keyword in capitals and non-empty text after it. An
// IP token over 64 characters is treated as success without an ip. A FAIL reason other than
// no_link or no_net becomes "other", as "timeout" does.
TEST(WifiCtl, StatusLineReadsItsFirstLineOnly) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"OK 10.0.0.7 joined Nha", R"({"ip":"10.0.0.7","ok":true}|joined Nha)"},
      {"OK noip name", R"({"ok":true}|name)"},
      {"OK " + repeat("1", 65) + " x", R"({"ok":true}|x)"},
      {"OK " + repeat("1", 64) + " x", R"({"ip":")" + repeat("1", 64) + R"(","ok":true}|x)"},
      {"FAIL no_link cannot join", R"({"ok":false,"reason":"no_link"}|cannot join)"},
      {"FAIL no_net x", R"({"ok":false,"reason":"no_net"}|x)"},
      {"FAIL timeout x", R"({"ok":false,"reason":"other"}|x)"},
      {"RUNNING joining Nha", "running|joining Nha"},
      {"RUNNING x\r\r\nOK noip y", "running|x"},
      {"OK noip a b\r\nFAIL no_ip c", R"({"ok":true}|a b)"},
      {"RUNNING", "none"},
      {"RUNNING ", "none"},
      {"OK 10.0.0.7", "none"},
      {"OK 10.0.0.7 ", "none"},
      {"OK  text", "none"},  // empty token
      {"ok noip x", "none"},
      {"DONE noip x", "none"},
      {"", "none"},
      {"\nOK noip x", "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(status_outcome(c.text), c.expected) << c.text;
}

TEST(WifiCtl, EscapesDecodeAsTheSupplicantWritesThem) {
  struct Case {
    std::string escaped;
    std::string decoded;
  };
  const Case cases[] = {
      {"\\x41", "A"},
      {"\\x4", "\\x4"},
      {"\\x4g1", "\\x4g1"},
      {"\\q", "\\q"},
      {"end\\", "end\\"},
      {"\\\"\\\\\\e\\n\\r\\t", "\"\\\x1b\n\r\t"},
      {"\\xe1\\xba\\xbf", "ế"},
      {"\\xFF", "\xEF\xBF\xBD"},  // not UTF-8
      {"\\\\x41", "\\x41"},      // an escaped backslash ends its escape
      {"plain", "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_wpa_escapes(c.escaped), c.decoded) << c.escaped;
}

// Flags are matched regardless of case. The WPA2-PSK and SAE forms give Wpa, while WEP, plain ESS
// and empty flags all give Open.
TEST(WifiCtl, FlagsNameTheSecurity) {
  const std::pair<const char*, WifiSec::Code> cases[] = {
      {"[WPA2-PSK-CCMP][ESS]", WifiSec::Wpa}, {"[wpa2-psk-ccmp]", WifiSec::Wpa}, {"[RSN-SAE]", WifiSec::Wpa},
      {"[sae]", WifiSec::Wpa},                {"[ESS]", WifiSec::Open},         {"", WifiSec::Open},
      {"[WEP]", WifiSec::Open},
  };
  for (const auto& [flags, sec] : cases) EXPECT_EQ(WifiSec::from_flags(flags), WifiSec(sec)) << flags;
}

// Builds one scan-table row with tab-separated bssid, frequency, level, flags and ssid, in that
// order.
std::string scan_row(std::string_view ssid, int level, std::string_view bssid = "aa:bb:cc:dd:ee:ff",
                     std::string_view freq = "2412", std::string_view flags = "[WPA2-PSK-CCMP][ESS]") {
  return std::string(bssid) + "\t" + std::string(freq) + "\t" + std::to_string(level) + "\t" + std::string(flags) +
         "\t" + std::string(ssid);
}

// Writes each net as "ssid@rssi ", so the order and signal of a whole result compare as one
// string.
std::string names(const std::vector<WifiNet>& nets) {
  std::string out;
  for (const WifiNet& n : nets) out += n.ssid + "@" + std::to_string(n.rssi) + " ";
  return out;
}

// The header line is skipped and CRLF endings read. A row is dropped if its bssid does not have
// six colon-separated groups, or its frequency is negative or fractional (spaces and a plus sign
// are allowed). It is also dropped if it lacks a field, if a tab in the name adds one, or if the
// decoded name is empty, too long or otherwise unreadable. The kept rows come out strongest first.
TEST(WifiCtl, ScanTableSkipsLinesThatDoNotRead) {
  const std::string table = "bssid / frequency / signal level / flags / ssid\n" +
                            scan_row("good", -40) + "\r\n" +
                            scan_row("four colons", -40, "aa:bb:cc:dd:eeff") + "\n" +
                            scan_row("six colons", -40, "aa:bb:cc:dd:ee:ff:00") + "\n" +
                            scan_row("minus freq", -40, "aa:bb:cc:dd:ee:ff", "-2412") + "\n" +
                            scan_row("real freq", -40, "aa:bb:cc:dd:ee:ff", "2412.0") + "\n" +
                            scan_row("plus freq", -41, "aa:bb:cc:dd:ee:ff", " +2437 ") + "\n" +
                            scan_row(repeat("a", 33), -40) + "\n" +
                            scan_row(repeat("a", 32), -42) + "\n" +
                            scan_row("say \\\"hi\\\"", -40) + "\n" +
                            scan_row("\\x00\\x00", -40) + "\n" +
                            scan_row("", -40) + "\n" +
                            scan_row("bad \\xff", -40) + "\n" +
                            scan_row("tab\tin name", -40) + "\n" +
                            "aa:bb:cc:dd:ee:ff\t2412\t-40\t[ESS]\n" +
                            scan_row("open", -44, "aa:bb:cc:dd:ee:ff", "5180", "[ESS]") + "\n\n";
  const auto nets = parse_scan_results(table);
  EXPECT_EQ(names(nets), "good@-40 plus freq@-41 " + repeat("a", 32) + "@-42 open@-44 ");
  ASSERT_EQ(nets.size(), 4U);
  EXPECT_EQ(nets[0], (WifiNet{"good", -40, WifiSec::Wpa, 2412}));
  EXPECT_EQ(nets[1].freq, 2437U);
  EXPECT_EQ(nets[3], (WifiNet{"open", -44, WifiSec::Open, 5180}));
}

TEST(WifiCtl, ScanTableKeepsTheStrongestOfEachNameAndFiftyInAll) {
  // When a name repeats, only its strongest row is kept.
  EXPECT_EQ(names(parse_scan_results(scan_row("A", -60) + "\n" + scan_row("A", -50))), "A@-50 ");
  const auto tie = parse_scan_results(scan_row("A", -60, "aa:bb:cc:dd:ee:01") + "\n" + scan_row("A", -60, "aa:bb:cc:dd:ee:02", "5180"));
  ASSERT_EQ(tie.size(), 1U);
  EXPECT_EQ(tie[0].freq, 2412U);  // the first line stays
  // Output is sorted by rssi, strongest first, and equal levels are ordered by name, so "a" comes
  // before "b".
  EXPECT_EQ(names(parse_scan_results(scan_row("b", -70) + "\n" + scan_row("c", -30) + "\n" + scan_row("a", -70))),
            "c@-30 a@-70 b@-70 ");

  std::string table;
  // Levels run from -100 for net0 up to -41 for net59. Only the 50 strongest are kept, so net59
  // comes first and net10 last.
  for (int i = 0; i < 60; ++i) table += scan_row("net" + std::to_string(i), -100 + i) + "\n";
  const auto nets = parse_scan_results(table);
  ASSERT_EQ(nets.size(), 50U);
  EXPECT_EQ(nets.front().ssid, "net59");
  EXPECT_EQ(nets.back().ssid, "net10");  // the ten weakest are gone
}

}  // namespace
