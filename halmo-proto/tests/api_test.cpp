#include "halmo_proto/api.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace api = halmo_proto::api;
using halmo_proto::kind::Kind;

template <typename Record>
std::optional<std::string> round_trip(std::string_view text) {
  auto r = Record::parse(text);
  if (!r) return std::nullopt;
  return r->to_json();
}

// ---- Places, rooms and devices ----

constexpr std::string_view kDevice =
    R"({"id":7,"uid":"C1","project":"p","kind":"camera","name":"Cổng","place_id":2,"pinned":false,"thresholds":{}})";

// kDevice with one member added before its end.
std::string device_with(std::string_view member) {
  std::string out(kDevice.substr(0, kDevice.size() - 1));
  out += ',';
  out += member;
  out += '}';
  return out;
}

TEST(ApiDevice, ReadsStrictly) {
  struct Case {
    std::string json;
    bool ok;
  };
  const Case cases[] = {
      {std::string(kDevice), true},
      {R"({"id":7,"uid":"C1","project":"p","kind":"camera","name":"Cổng","place_id":2,"pinned":false})", false},
      {device_with(R"("privacy":true)"), true},
      {device_with(R"("privacy":null)"), false},  // a default stands in for absence only
      {device_with(R"("room_id":null,"board":null,"parent":null,"shared":null)"), true},
      {device_with(R"("room_id":"3")"), false},
      {device_with(R"("id":8)"), false},  // a repeated key
      {device_with(R"("x":[1,{"y":null}])"), true},
      {R"({"id":7,"uid":"C1","project":"p","kind":"camera","name":"Cổng","place_id":2,"pinned":false,)"
       R"("thresholds":{"temperature":{"max":30},"temperature":{"min":1}}})",
       false},  // a repeated point key
      {device_with(R"("parent":{"id":1,"uid":"C0","slot":256})"), false},
      {device_with(R"("parent":{"id":1,"uid":"C0","slot":8,"period_s":-1})"), false},
      {device_with(R"("parent":{"id":1,"uid":"C0"})"), false},
      {device_with(R"("shared":{"owner":"An","level":"chu","notify":true})"), false},
      {R"({"id":7.0,"uid":"C1","project":"p","kind":"camera","name":"Cổng","place_id":2,"pinned":false,"thresholds":{}})",
       false},
      {R"({"id":7,"uid":"C1","project":"p","kind":"camera","name":"Cổng","place_id":9223372036854775808,)"
       R"("pinned":false,"thresholds":{}})",
       false},
      {R"({"id":7,"uid":"C1","project":"p","kind":"camera","name":"Cổng","place_id":2,"pinned":false,)"
       R"("thresholds":{"t":{"min":"1"}}})",
       false},
      {"[]", false},
  };
  for (const auto& c : cases) EXPECT_EQ(api::Device::parse(c.json).has_value(), c.ok) << c.json;

  const auto plain = api::Device::parse(kDevice);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->privacy);
  EXPECT_FALSE(plain->room_id);
  EXPECT_EQ(plain->kind, Kind::Camera);
}

TEST(ApiDevice, KindWordsTheSystemDoesNotKnowReadAsTheCatchAll) {
  std::string json(kDevice);
  json.replace(json.find("camera"), 6, "siren");
  const auto d = api::Device::parse(json);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->kind, Kind::Other);
}

// Each case: the text read and written back, or nullptr where the reader refuses it.
struct RoundCase {
  std::optional<std::string> (*round)(std::string_view);
  const char* in;
  const char* out;
};

void expect_rounds(const std::vector<RoundCase>& cases) {
  for (const auto& c : cases) {
    if (c.out == nullptr)
      EXPECT_EQ(c.round(c.in), std::nullopt) << c.in;
    else
      EXPECT_EQ(c.round(c.in), std::optional<std::string>(c.out)) << c.in;
  }
}

TEST(ApiPlaces, WriteInDeclaredOrderLeavingOutEmptyOptionals) {
  expect_rounds({
      {&round_trip<api::Device>,
       R"({"privacy":true,"shared":{"notify":true,"level":"xem","owner":"Bình"},)"
       R"("parent":{"period_s":30,"addr":3,"slot":2,"uid":"C0","id":1},"board":"hb","thresholds":)"
       R"({"temperature":{"max":30.5},"humidity":{"min":40,"max":null}},"pinned":true,"room_id":4,)"
       R"("place_id":2,"name":"Kho","kind":"th_sensor","project":"p","uid":"S1","id":9,"extra":1})",
       R"({"id":9,"uid":"S1","project":"p","kind":"th_sensor","name":"Kho","place_id":2,"room_id":4,"pinned":true,)"
       R"("thresholds":{"humidity":{"min":40.0},"temperature":{"max":30.5}},"board":"hb",)"
       R"("parent":{"id":1,"uid":"C0","slot":2,"addr":3,"period_s":30},)"
       R"("shared":{"owner":"Bình","level":"xem","notify":true},"privacy":true})"},
      {&round_trip<api::Device>,
       R"({"id":1,"uid":"u","project":"p","kind":"x","name":"n","place_id":-1,"pinned":false,"thresholds":{}})",
       R"({"id":1,"uid":"u","project":"p","kind":"other","name":"n","place_id":-1,"pinned":false,)"
       R"("thresholds":{},"privacy":false})"},
      {&round_trip<api::Place>, R"({"name":"Nhà yến","id":3})", R"({"id":3,"name":"Nhà yến","kind":"","rooms":[]})"},
      {&round_trip<api::Place>, R"({"id":3,"name":"N","kind":"yen","rooms":[{"name":"T1","place_id":3,"id":5}]})",
       R"({"id":3,"name":"N","kind":"yen","rooms":[{"id":5,"place_id":3,"name":"T1"}]})"},
      {&round_trip<api::Place>, R"({"id":3,"name":"N","kind":null})", nullptr},
      {&round_trip<api::Place>, R"({"id":3,"name":"N","rooms":null})", nullptr},
      {&round_trip<api::Place>, R"({"id":3,"name":"N","rooms":[{"id":5,"name":"T1"}]})", nullptr},
      {&round_trip<api::Room>, R"({"id":5,"place_id":3,"name":"T1","name":"T2"})", nullptr},
      {&round_trip<api::Threshold>, R"({})", R"({})"},
      {&round_trip<api::Threshold>, R"({"min":-5,"max":1e3})", R"({"min":-5.0,"max":1000.0})"},
  });
}

TEST(ApiPlaces, ListsReadWhole) {
  const auto places = api::parse_list<api::Place>(R"([{"id":1,"name":"A"},{"id":2,"name":"B","kind":"trai"}])");
  ASSERT_TRUE(places);
  ASSERT_EQ(places->size(), 2u);
  EXPECT_EQ((*places)[1].kind, "trai");
  EXPECT_EQ(api::list_to_json(*places),
            R"([{"id":1,"name":"A","kind":"","rooms":[]},{"id":2,"name":"B","kind":"trai","rooms":[]}])");
  EXPECT_FALSE(api::parse_list<api::Place>(R"([{"id":1,"name":"A"},{"id":2}])"));  // one bad element
  EXPECT_FALSE(api::parse_list<api::Place>(R"({"id":1,"name":"A"})"));
  EXPECT_TRUE(api::parse_list<api::Device>("[]"));
}

// ---- History ----

TEST(ApiHistory, PointsHaveExactlyTheirLength) {
  expect_rounds({
      {&round_trip<api::HistoryPoint>, "[1700000000,21.5]", "[1700000000.0,21.5]"},
      {&round_trip<api::HistoryPoint>, "[1700000000]", nullptr},
      {&round_trip<api::HistoryPoint>, "[1,2,3]", nullptr},
      {&round_trip<api::HistoryPoint>, "[1,null]", nullptr},
      {&round_trip<api::HistoryPoint>, R"({"time":1,"value":2})", nullptr},
      {&round_trip<api::HourPoint>, "[3600,20.5,19,22,12]", "[3600.0,20.5,19.0,22.0,12]"},
      {&round_trip<api::HourPoint>, "[3600,20.5,19,22]", nullptr},
      {&round_trip<api::HourPoint>, "[3600,20.5,19,22,12,0]", nullptr},
      {&round_trip<api::HourPoint>, "[3600,20.5,19,22,12.0]", nullptr},     // a count is an integer
      {&round_trip<api::HourPoint>, "[3600,20.5,19,22,-1]", nullptr},
      {&round_trip<api::HourPoint>, "[3600,20.5,19,22,4294967296]", nullptr},
      {&round_trip<api::HourPoint>, "[3600,20.5,19,22,4294967295]", "[3600.0,20.5,19.0,22.0,4294967295]"},
  });
  const auto hours = api::parse_list<api::HourPoint>("[[0,1,1,1,1],[3600,2,1,3,2]]");
  ASSERT_TRUE(hours);
  EXPECT_EQ(hours->back(), (api::HourPoint{3600, 2, 1, 3, 2}));
  EXPECT_FALSE(api::parse_list<api::HourPoint>("[[0,1,1,1,1],[3600,2,1,3]]"));
}

// ---- Account and management ----

TEST(ApiAccount, RecordsReadAndWriteInOrder) {
  expect_rounds({
      {&round_trip<api::LoginReq>, R"({"password":"p","email":"a@b.c"})", R"({"email":"a@b.c","password":"p"})"},
      {&round_trip<api::LoginReq>, R"({"email":"a@b.c"})", nullptr},
      {&round_trip<api::TokenPair>, R"({"expires_in":3600,"refresh_token":"r","access_token":"a"})",
       R"({"access_token":"a","refresh_token":"r","expires_in":3600})"},
      {&round_trip<api::TokenPair>, R"({"access_token":"a","refresh_token":"r","expires_in":-1})", nullptr},
      {&round_trip<api::TokenPair>, R"({"access_token":"a","refresh_token":"r","expires_in":36e2})", nullptr},
      {&round_trip<api::TokenPair>, R"({"access_token":"a","refresh_token":"r","expires_in":18446744073709551615})",
       R"({"access_token":"a","refresh_token":"r","expires_in":18446744073709551615})"},
      {&round_trip<api::RefreshReq>, R"({"refresh_token":"r"})", R"({"refresh_token":"r"})"},
      {&round_trip<api::RefreshReq>, R"({"refresh_token":null})", nullptr},
      {&round_trip<api::ChangePasswordReq>, R"({"new_password":"n","current_password":"c"})",
       R"({"current_password":"c","new_password":"n"})"},
      {&round_trip<api::Me>, R"({"email":"a@b.c","id":4})", R"({"id":4,"email":"a@b.c"})"},
      {&round_trip<api::ClaimReq>, R"({"name":"Cổng","claim_code":"K","uid":"C1"})",
       R"({"uid":"C1","claim_code":"K","name":"Cổng"})"},
      {&round_trip<api::ClaimReq>, R"({"room_id":5,"name":"Cổng","place_id":null,"claim_code":"K","uid":"C1"})",
       R"({"uid":"C1","claim_code":"K","name":"Cổng","room_id":5})"},
      {&round_trip<api::DevicePatch>, "{}", "{}"},
      {&round_trip<api::DevicePatch>, R"({"thresholds":{"t":{}},"pinned":true,"room_id":1,"place_id":2,"name":"x"})",
       R"({"name":"x","place_id":2,"room_id":1,"pinned":true,"thresholds":{"t":{}}})"},
      {&round_trip<api::DevicePatch>, R"({"pinned":1})", nullptr},
      {&round_trip<api::RoomReq>, R"({"name":"T1"})", R"({"name":"T1"})"},
      {&round_trip<api::PlaceReq>, R"({"kind":"yen","name":"N"})", R"({"name":"N","kind":"yen"})"},
      {&round_trip<api::PlaceReq>, R"({"name":"N","kind":null})", R"({"name":"N"})"},
      {&round_trip<api::ApiError>, R"({"message":"Sai mật khẩu","code":"unauthorized"})",
       R"({"code":"unauthorized","message":"Sai mật khẩu"})"},
      {&round_trip<api::ApiError>, R"({"code":"unauthorized"})", nullptr},
  });
}

// ---- Debug views ----

TEST(ApiDebug, SecretsNeverShow) {
  const std::string secret = "s3cr3t-Zq";
  struct Case {
    std::string view;
    std::string expected;
  };
  const Case cases[] = {
      {api::debug(api::LoginReq{"an@halmo.vn", secret}), R"(LoginReq { email: "an@halmo.vn", password: "<ẩn>" })"},
      {api::debug(api::ChangePasswordReq{secret, secret + "2"}),
       R"(ChangePasswordReq { current_password: "<ẩn>", new_password: "<ẩn>" })"},
      {api::debug(api::RefreshReq{secret}), R"(RefreshReq { refresh_token: "<ẩn>" })"},
      {api::debug(api::TokenPair{secret, secret + "r", 3600}),
       R"(TokenPair { access_token: "<ẩn>", refresh_token: "<ẩn>", expires_in: 3600 })"},
      {api::debug(api::ClaimReq{"C1", secret, 3, "Kho \"A\"", std::nullopt}),
       R"(ClaimReq { uid: "C1", claim_code: "<ẩn>", place_id: Some(3), name: "Kho \"A\"", room_id: None })"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.view, c.expected);
    EXPECT_EQ(c.view.find(secret), std::string::npos) << c.view;
  }
}

// ---- Paths ----

TEST(ApiPath, FillsIdsInDecimalAndEncodesTexts) {
  EXPECT_EQ(api::path(api::kDeviceHistory, 7, "det.Chim yến&x", 24),
            "/v1/devices/7/history?point=det.Chim%20y%E1%BA%BFn%26x&hours=24");
  struct Case {
    std::string built;
    const char* expected;
  };
  const std::string key = "temperature";
  const Case cases[] = {
      {api::path(api::kDeviceHistory, 7, key, 24), "/v1/devices/7/history?point=temperature&hours=24"},
      {api::path(api::kDeviceHourHistory, std::int64_t{9007199254740993}, std::string_view("det.person"), 168u),
       "/v1/devices/9007199254740993/history?point=det.person&hours=168&bucket=hour"},
      {api::path(api::kDeviceHistory, 1, "a?b#c/d%e+f=g@h\\i", 1),
       "/v1/devices/1/history?point=a%3Fb%23c%2Fd%25e%2Bf%3Dg%40h%5Ci&hours=1"},
      {api::path(api::kDeviceHistory, 1, "AZaz09-._~", 1), "/v1/devices/1/history?point=AZaz09-._~&hours=1"},
      {api::path(api::kDeviceHistory, 1, std::string("\x00\x7f\xff", 3), 1),
       "/v1/devices/1/history?point=%00%7F%FF&hours=1"},
      {api::path(api::kDeviceHistory, 1, "", 1), "/v1/devices/1/history?point=&hours=1"},
      {api::path(api::kPlace, -1), "/v1/places/-1"},
      {api::path(api::kPersonImage, 3, std::uint64_t{18446744073709551615u}),
       "/v1/devices/3/person/18446744073709551615"},
      {api::path(api::kPersonSnaps, 3, 1700000000, 1700003600), "/v1/devices/3/person?from=1700000000&to=1700003600"},
      {api::path(api::kLogin), "/v1/auth/login"},
      {api::path(api::kRs485Duong, 12), "/v1/devices/12/rs485/duong"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.built, c.expected);
}

// ---- Capabilities ----

TEST(ApiCaps, WordsAreTrimmedAndExact) {
  struct Case {
    const char* caps;
    const char* word;
    bool held;
  };
  const Case cases[] = {
      {"ptz, lens ,wifi_add", "lens", true},
      {"ptz, lens ,wifi_add", "ptz", true},
      {"ptz, lens ,wifi_add", "wifi_add", true},
      {"ptz, lens ,wifi_add", "wifi", false},
      {"ptz, lens ,wifi_add", "", false},
      {"ptz,,lens", "", false},  // an empty piece holds no word
      {"", "", false},
      {"PTZ", "ptz", false},
      {"ptz", "PTZ", false},
      {"\tnight\u00a0", "night", true},  // white space beyond ASCII
      {"ptz lens", "lens", false},        // only commas part the words
      {"lens", " lens", false},
  };
  for (const auto& c : cases) EXPECT_EQ(api::has_cap(c.caps, c.word), c.held) << c.caps << " / " << c.word;
}

}  // namespace
