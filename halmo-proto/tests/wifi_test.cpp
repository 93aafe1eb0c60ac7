#include "halmo_proto/wifi.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace halmo_proto::wifi;
namespace json = halmo_proto::json;

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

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

TEST(Wifi, WpaPskFollowsThe80211iMapping) {
  struct Case {
    std::string passphrase;
    std::string ssid;
    const char* key;
  };
  const Case cases[] = {
      {"password", "IEEE", "f42c6fc52df0ebef9ebb4b90b38a5f902e83fe1b135a70e23aed762e9710a12e"},
      {"ThisIsAPassword", "ThisIsASSID", "0dc0d6eb90555ed6419756b9a15ec3e3209b63df707dd508d14581f8982721af"},
  };
  for (const auto& c : cases) {
    const auto key = wpa_psk(c.passphrase, c.ssid);
    ASSERT_TRUE(key.ok()) << c.passphrase;
    EXPECT_EQ(*key, c.key);
    EXPECT_TRUE(psk_ok(*key));
  }
}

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
    EXPECT_EQ(net ? net->to_json() : net.error(), c.read) << c.json;
  }
}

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

TEST(Wifi, NetInsideAJsonValueSortsItsKeys) {
  const WifiNet net{"Nhà \"A\"", -71, WifiSec::Wpa, 2437};
  EXPECT_EQ(json::write(json::sorted_deep(net.to_json_value())),
            R"({"freq":2437,"rssi":-71,"sec":"wpa","ssid":"Nhà \"A\""})");
  EXPECT_EQ(WifiNet::parse(net.to_json()), net);
}

}  // namespace
