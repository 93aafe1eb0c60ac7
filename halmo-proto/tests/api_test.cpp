/*
 * Checks the api layer's JSON records, path builder, capability helpers and conversions to the
 * ptz, lens, wifi and ai command types. Records must parse strictly: repeated keys, wrong JSON
 * types, out-of-range integers and nulls for defaulted members are refused, while unknown members
 * are ignored. Records write back in declared member order, leave out empty optionals and still
 * write defaulted members. Most tests are case tables checked in a loop that prints the input on
 * failure. A refusal is always compared as an empty optional, so one comparison covers both
 * outcomes.
 */
#include "halmo_proto/api.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "halmo_test/text.hpp"

namespace {

namespace api = halmo_proto::api;
namespace ai = halmo_proto::ai;
namespace ptz = halmo_proto::ptz;
namespace lens = halmo_proto::lens;
namespace wifi = halmo_proto::wifi;
using halmo_proto::kind::Kind;

// Parses with Record::parse and writes the result back with to_json, turning a refusal into
// nullopt. This lets one optional string be compared against the expected writing. Its
// instantiations serve both as RoundCase function pointers and as Reader values.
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
  // Relies on kDevice ending in '}': that brace is cut off, a comma and the member are appended,
  // and the brace is restored. For example "privacy":true yields
  // ...,"thresholds":{},"privacy":true}. The member is pasted raw, so passing "id":8 builds a
  // document with a repeated key on purpose.
  std::string out(kDevice.substr(0, kDevice.size() - 1));
  out += ',';
  out += member;
  out += '}';
  return out;
}

// Each case only asks whether parsing succeeds. A document without thresholds is refused, so that
// member is required. privacy may be true but not null, while the optional room_id, board, parent
// and shared accept null. An unknown member with nested content is skipped. A parent needs a slot,
// and slot 256 or a negative period_s is refused. The level word "chu" is refused. id written as
// 7.0 is refused because integers must have no fraction, and 2^63 for place_id overflows a signed
// 64-bit value.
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
  // Only has_value is compared; the JSON text is streamed so a failing case can be identified.
  for (const auto& c : cases) EXPECT_EQ(api::Device::parse(c.json).has_value(), c.ok) << c.json;

  // When absent, privacy reads as false and room_id as empty, and the kind word "camera" maps to
  // Kind::Camera.
  const auto plain = api::Device::parse(kDevice);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->privacy);
  EXPECT_FALSE(plain->room_id);
  EXPECT_EQ(plain->kind, Kind::Camera);
}

TEST(ApiDevice, KindWordsTheSystemDoesNotKnowReadAsTheCatchAll) {
  std::string json(kDevice);
  // In kDevice "camera" occurs only as the kind value, so find locates it and the six characters
  // are replaced with "siren". An unknown kind word is read as Kind::Other rather than refused.
  json.replace(json.find("camera"), 6, "siren");
  const auto d = api::Device::parse(json);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->kind, Kind::Other);
}

// Each case: the text read and written back, or nullptr where the reader refuses it.
struct RoundCase {
  // A plain function pointer, so each round_trip<T> instantiation fits one table. out set to
  // nullptr marks a refusal.
  std::optional<std::string> (*round)(std::string_view);
  const char* in;
  const char* out;
};

// A null out is compared with nullopt and any other out is wrapped in an optional, so both
// outcomes use one EXPECT_EQ.
void expect_rounds(const std::vector<RoundCase>& cases) {
  for (const auto& c : cases) {
    if (c.out == nullptr)
      EXPECT_EQ(c.round(c.in), std::nullopt) << c.in;
    else
      EXPECT_EQ(c.round(c.in), std::optional<std::string>(c.out)) << c.in;
  }
}

// The first device case lists members in reverse order and adds an unknown "extra". The output
// follows declared order and drops "extra". Threshold keys come out sorted, humidity before
// temperature. The null max is left out and 40 is written as 40.0 because threshold values are
// doubles. The second case shows an unknown kind written as "other" and an absent privacy still
// written as false. For Place, absent kind and rooms default to "" and []. Null for them is
// refused, as is a room without place_id, and a repeated room name key is refused too.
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

// parse_list needs a top-level array and refuses the whole list if any element fails, as the
// second element without a name shows. An empty array still gives an engaged, empty list.
// list_to_json writes each element with its defaults filled in.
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
  // A HistoryPoint is a two-element array of time and value, with time written back as a double.
  // An HourPoint has exactly five elements, and its last one is a count that must be an integer
  // within 32-bit unsigned range. So 12.0, -1 and 2^32 are refused, while 4294967295 is accepted
  // and written back unchanged.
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
  // parse_list reads an array of arrays, and the read element compares equal to a HourPoint built
  // from the same five values. In the following case the second point is one element short, so the
  // whole list is refused.
  const auto hours = api::parse_list<api::HourPoint>("[[0,1,1,1,1],[3600,2,1,3,2]]");
  ASSERT_TRUE(hours);
  EXPECT_EQ(hours->back(), (api::HourPoint{3600, 2, 1, 3, 2}));
  EXPECT_FALSE(api::parse_list<api::HourPoint>("[[0,1,1,1,1],[3600,2,1,3]]"));
}

// ---- Account and management ----

TEST(ApiAccount, RecordsReadAndWriteInOrder) {
  // Input members are shuffled and the output follows declared order. LoginReq needs a password
  // and ApiError needs a message. expires_in is an unsigned 64-bit integer: -1 and the exponent
  // form 36e2 are refused, and the unsigned 64-bit maximum round-trips. A null refresh_token is
  // refused. ClaimReq and PlaceReq treat a null optional as absent and leave it out. Every
  // DevicePatch member is optional, so {} round-trips, and pinned must be a JSON boolean rather
  // than 1.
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
  // Every secret field in these views must be replaced by the same fixed mask text while other
  // fields show their values.
  const std::string secret = "s3cr3t-Zq";
  struct Case {
    std::string view;
    std::string expected;
  };
  // ClaimReq is built positionally as uid, claim_code, place_id, name, room_id. Its view shows
  // optionals as Some(...) or None and escapes quotes inside strings.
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
    // Besides the exact text, the secret itself must be absent. The derived secrets with "2" or
    // "r" appended begin with it, so that search catches a leak of any of them.
    EXPECT_EQ(c.view.find(secret), std::string::npos) << c.view;
  }
}

// ---- Paths ----

TEST(ApiPath, FillsIdsInDecimalAndEncodesTexts) {
  // path fills a route constant with its arguments: ids in decimal, texts percent-encoded with
  // uppercase hex. Here a space becomes %20, '&' becomes %26, and each UTF-8 byte of the accented
  // letter becomes its own %XX.
  EXPECT_EQ(api::path(api::kDeviceHistory, 7, "det.Chim yến&x", 24),
            "/v1/devices/7/history?point=det.Chim%20y%E1%BA%BFn%26x&hours=24");
  struct Case {
    std::string built;
    const char* expected;
  };
  const std::string key = "temperature";
  // 9007199254740993 is 2^53+1, which a double cannot hold, so getting it back exactly shows ids
  // are written as integers. The hour route appends bucket=hour after hours.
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
  // has_cap splits the capability text on commas only and trims each piece, including non-ASCII
  // white space such as U+00A0. It then compares case-sensitively with the word. An empty word is
  // never held, even when the text contains an empty piece.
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

// ---- Camera-feature records ----

using halmo_test::repeat;

using Reader = std::function<std::optional<std::string>(std::string_view)>;

TEST(ApiCamera, RecordsReadStrictlyAndWriteInDeclaredOrder) {
  struct Case {
    const char* record;
    Reader read;
    std::string json;
    std::optional<std::string> written;  // nothing: refused
  };
  // PersonSnap drops a null diem or khung on writing. khung must have exactly four elements, diem
  // 256 is refused, and photo is required. The LatestShot source word is case-sensitive.
  // PtzPresets items default to [] but may not be null, and pan 256 is refused. PtzPatrol dwell
  // 65536 is refused, and PtzReq requires op.
  const Case cases[] = {
      {"PersonSnap", round_trip<api::PersonSnap>, R"({"photo":true,"h":2,"w":1,"khung":[1,2,3,4],"diem":90,"at":-5})",
       R"({"at":-5,"diem":90,"khung":[1,2,3,4],"w":1,"h":2,"photo":true})"},
      {"PersonSnap", round_trip<api::PersonSnap>, R"({"at":5,"diem":null,"khung":null,"w":1,"h":2,"photo":false})",
       R"({"at":5,"w":1,"h":2,"photo":false})"},
      {"PersonSnap", round_trip<api::PersonSnap>, R"({"at":5,"khung":[1,2,3],"w":1,"h":2,"photo":false})", std::nullopt},
      {"PersonSnap", round_trip<api::PersonSnap>, R"({"at":5,"diem":256,"w":1,"h":2,"photo":false})", std::nullopt},
      {"PersonSnap", round_trip<api::PersonSnap>, R"({"at":5,"w":1,"h":2})", std::nullopt},
      {"LatestShot", round_trip<api::LatestShot>, R"({"source":"person","at":9,"w":640,"h":360})",
       R"({"at":9,"w":640,"h":360,"source":"person"})"},
      {"LatestShot", round_trip<api::LatestShot>, R"({"source":"Person","at":9,"w":640,"h":360})", std::nullopt},
      {"PtzPresets", round_trip<api::PtzPresets>, R"({})", R"({"items":[]})"},
      {"PtzPresets", round_trip<api::PtzPresets>, R"({"items":null})", std::nullopt},
      {"PtzPresets", round_trip<api::PtzPresets>, R"({"items":[{"tilt":2,"pan":1,"name":"Cửa"}]})",
       R"({"items":[{"name":"Cửa","pan":1,"tilt":2}]})"},
      {"PtzPresets", round_trip<api::PtzPresets>, R"({"items":[{"name":"a","pan":256,"tilt":0}]})", std::nullopt},
      {"PtzPatrol", round_trip<api::PtzPatrol>, R"({"dwell":30,"on":true})", R"({"on":true,"dwell":30})"},
      {"PtzPatrol", round_trip<api::PtzPatrol>, R"({"on":true,"dwell":65536})", std::nullopt},
      {"PtzReq", round_trip<api::PtzReq>, R"({"speed":-3,"dir":"left","op":"move"})",
       R"({"op":"move","dir":"left","speed":-3})"},
      {"PtzReq", round_trip<api::PtzReq>, R"({"dir":"left"})", std::nullopt},
      {"PtzStatus", round_trip<api::PtzStatus>, R"({"ready":true,"pan":3})", R"({"pan":3,"ready":true})"},
      {"LensReq", round_trip<api::LensReq>, R"({"x100":150,"op":"zoom"})", R"({"op":"zoom","x100":150})"},
      {"LensStatus", round_trip<api::LensStatus>, R"({"zoom_max":2000,"zoom":100,"busy":false})",
       R"({"zoom":100,"zoom_max":2000,"busy":false})"},
      {"WifiView", round_trip<api::WifiView>, R"({"supported":true})", R"({"supported":true,"can_add":false,"saved":[]})"},
      {"WifiView", round_trip<api::WifiView>,
       R"({"saved":[{"active":true,"ssid":"Nhà"}],"rssi":-50,"link":"wifi","can_add":true,"supported":true})",
       R"({"supported":true,"can_add":true,"link":"wifi","rssi":-50,"saved":[{"ssid":"Nhà","active":true}]})"},
      {"WifiView", round_trip<api::WifiView>, R"({"supported":true,"can_add":null})", std::nullopt},
      {"WifiView", round_trip<api::WifiView>, R"({"supported":true,"saved":[{"ssid":"a"}]})", std::nullopt},
      {"WifiView", round_trip<api::WifiView>, R"({"supported":true,"rssi":-50,"rssi":-40})", std::nullopt},
      {"WifiScanView", round_trip<api::WifiScanView>, R"({"nets":[{"freq":1,"sec":"open","rssi":-1,"ssid":"x"}]})",
       R"({"cached":false,"nets":[{"ssid":"x","rssi":-1,"sec":"open","freq":1}]})"},
      {"WifiEditReq", round_trip<api::WifiEditReq>, R"({"ssid":"B","old":"A","psk":null})", R"({"old":"A","ssid":"B"})"},
      {"WifiEditReq", round_trip<api::WifiEditReq>, R"({"ssid":"B","psk":"k"})", std::nullopt},
      {"WifiSetReq", round_trip<api::WifiSetReq>, R"({"ssid":"A"})", std::nullopt},
      {"WifiSetResult", round_trip<api::WifiSetResult>, R"({"ok":false,"reason":"no_ip","wifi":{"supported":false}})",
       R"({"ok":false,"reason":"no_ip","wifi":{"supported":false,"can_add":false,"saved":[]}})"},
      {"AiView", round_trip<api::AiView>, R"({"supported":true,"zone":[[0,0],[1000,0],[500,1000]],"zone_mode":"cham","people":70000})",
       R"({"supported":true,"zone":[[0,0],[1000,0],[500,1000]],"zone_mode":"cham","people":70000})"},
      {"AiView", round_trip<api::AiView>, R"({"supported":true,"person":null,"pet":false})",
       R"({"supported":true,"pet":false})"},
      {"AiView", round_trip<api::AiView>, R"({"supported":true,"zone":"0,0;1,1;2,2"})", std::nullopt},
      {"AiView", round_trip<api::AiView>, R"({"supported":true,"zone_mode":"giua"})", std::nullopt},
      {"AiPatch", round_trip<api::AiPatch>, R"({"zone_ve":true,"zone":[]})", R"({"zone":[],"zone_ve":true})"},
      {"CameraConfig", round_trip<api::CameraConfig>, R"({"night":"auto"})", R"({"night":"auto","caps":""})"},
      {"CameraConfig", round_trip<api::CameraConfig>, R"({"caps":null})", std::nullopt},
      {"CameraConfigPatch", round_trip<api::CameraConfigPatch>, R"({"white":5,"ir":200})", R"({"ir":200,"white":5})"},
      {"CameraConfigPatch", round_trip<api::CameraConfigPatch>, R"({"ir":256})", std::nullopt},
      {"FirmwareStatus", round_trip<api::FirmwareStatus>,
       R"({"job":{"id":4,"version":"1.2","state":"tai","pct":40},"current":{"at":7,"fw":"1.1"}})",
       R"({"current":{"fw":"1.1","at":7},"job":{"id":4,"version":"1.2","state":"tai","pct":40,"started_at":0,"updated_at":0},"caps":""})"},
      {"FirmwareStatus", round_trip<api::FirmwareStatus>, R"({"current":{"fw":"1.1"}})", std::nullopt},
      {"FirmwareAvailable", round_trip<api::FirmwareAvailable>,
       R"({"id":1,"version":"1.2","build":"b","notes":"","size":18446744073709551615})",
       R"({"id":1,"version":"1.2","build":"b","notes":"","size":18446744073709551615})"},
      {"FirmwareAvailable", round_trip<api::FirmwareAvailable>, R"({"id":1,"version":"1.2","build":"b","size":1})",
       std::nullopt},
      {"FirmwareUpdateReq", round_trip<api::FirmwareUpdateReq>, R"({"firmware_id":3})", R"({"firmware_id":3})"},
      {"Rs485View", round_trip<api::Rs485View>,
       R"({"supported":true,"online":false,"line":{"rev":2,"baud":9600,"parity":"n","timeout_ms":300},)"
       R"("devs":[{"slot":1,"type":"th60_lk","kind":"th_sensor","addr":3,"period_s":10,"name":"Cảm biến","online":true}]})",
       R"({"supported":true,"online":false,"line":{"rev":2,"baud":9600,"parity":"n","timeout_ms":300},)"
       R"("devs":[{"slot":1,"type":"th60_lk","kind":"th_sensor","addr":3,"period_s":10,"name":"Cảm biến","online":true}]})"},
      {"Rs485View", round_trip<api::Rs485View>, R"({"supported":true,"online":false})", std::nullopt},
      {"Rs485DatReq", round_trip<api::Rs485DatReq>,
       R"({"place_id":4,"name":"R","period_s":5,"addr":2,"type":"pmx_4c4","slot":8})",
       R"({"slot":8,"type":"pmx_4c4","addr":2,"period_s":5,"name":"R","place_id":4})"},
      {"Rs485XoaReq", round_trip<api::Rs485XoaReq>, R"({"slot":-1})", std::nullopt},
      {"Rs485DuongReq", round_trip<api::Rs485DuongReq>, R"({"timeout_ms":100,"parity":"e","baud":19200})",
       R"({"baud":19200,"parity":"e","timeout_ms":100})"},
  };
  // Comparing optionals checks both whether the record was refused and the exact text written
  // back.
  for (const auto& c : cases) EXPECT_EQ(c.read(c.json), c.written) << c.record << " " << c.json;
}

TEST(ApiCamera, PresetChecksStopAtTheFirstBrokenRule) {
  // Wraps a list of presets in PtzPresets and returns the first broken rule's message, or nullopt
  // when every rule holds.
  const auto presets = [](std::vector<api::PtzPreset> items) { return api::PtzPresets{std::move(items)}.check(); };
  const api::PtzPreset ok{"Cổng", 10, 90};
  using Outcome = std::optional<std::string_view>;
  struct Case {
    const char* what;
    Outcome got;
    Outcome expected;
  };
  // Rules are checked in order: count of at most eight, then a name that is not blank after
  // trimming, then a name of at most 24 letters, then pan and tilt within 0 to 100. Names are
  // trimmed before counting, and letters are counted as characters, not bytes, so 24 multi-byte
  // letters pass. The "name before position" case shows a blank name reported ahead of pan 101.
  // PtzPatrol dwell must be 5 to 300 inclusive whether or not patrol is on.
  const Case cases[] = {
      {"none", presets({}), std::nullopt},
      {"eight", presets(std::vector<api::PtzPreset>(8, ok)), std::nullopt},
      // Nine are refused for their count, before the empty name is looked at.
      {"nine", presets({{"", 0, 0}, ok, ok, ok, ok, ok, ok, ok, ok}), "Tối đa 8 vị trí đã lưu"},
      {"blank name", presets({ok, {" \t\u00a0", 0, 0}}), "Tên vị trí không được để trống"},
      {"24 letters", presets({{repeat("ế", 24), 0, 0}}), std::nullopt},
      {"24 letters in blanks", presets({{"  " + repeat("ế", 24) + " ", 0, 0}}), std::nullopt},
      {"25 letters", presets({{repeat("ế", 25), 0, 0}}), "Tên vị trí tối đa 24 ký tự"},
      {"pan 101", presets({{"a", 101, 0}}), "Vị trí phải trong 0–100"},
      {"tilt 255", presets({{"a", 0, 255}}), "Vị trí phải trong 0–100"},
      {"name before position", presets({{"", 101, 0}}), "Tên vị trí không được để trống"},
      {"dwell 4", api::PtzPatrol{true, 4}.check(), "Thời gian dừng mỗi vị trí phải trong 5–300 giây"},
      {"dwell 5", api::PtzPatrol{true, 5}.check(), std::nullopt},
      {"dwell 300", api::PtzPatrol{false, 300}.check(), std::nullopt},
      {"dwell 301", api::PtzPatrol{true, 301}.check(), "Thời gian dừng mỗi vị trí phải trong 5–300 giây"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(ApiCamera, LatestFramePath) {
  // For a Person shot the frame path uses the shot's first member as the id after /person/. A
  // Preview shot ignores it and uses the fixed preview route. Negative numbers are written with
  // their sign.
  EXPECT_EQ((api::LatestShot{99, 1, 1, api::ShotSource::Person}.frame_path(12)), "/v1/devices/12/person/99");
  EXPECT_EQ((api::LatestShot{99, 1, 1, api::ShotSource::Preview}.frame_path(12)), "/v1/devices/12/preview");
  EXPECT_EQ((api::LatestShot{-1, 1, 1, api::ShotSource::Person}.frame_path(-3)), "/v1/devices/-3/person/-1");
}

// PtzReq::of turns an operation into a request and api::op turns it back, so each request must map
// to the same operation. Optional speed or pct is left out when empty, and Zezo is written with
// the op word "vadu".
TEST(ApiCamera, PtzRequestsDescribeOperationsAndBack) {
  using Op = ptz::PtzOp;
  struct Case {
    Op op;
    const char* request;
  };
  const Case cases[] = {
      {{Op::Move{ptz::PtzDir::Left, std::nullopt}}, R"({"op":"move","dir":"left"})"},
      {{Op::Move{ptz::PtzDir::RightDown, 100}}, R"({"op":"move","dir":"right_down","speed":100})"},
      {{Op::Step{ptz::PtzDir::Up, 50}}, R"({"op":"step","dir":"up","pct":50})"},
      {{Op::Step{ptz::PtzDir::Up, std::nullopt}}, R"({"op":"step","dir":"up"})"},
      {{Op::Stop{}}, R"({"op":"stop"})"},
      {{Op::Zezo{}}, R"({"op":"vadu"})"},
      {{Op::Goto{0, 100}}, R"({"op":"goto","pan":0,"tilt":100})"},
      {{Op::Track{false}}, R"({"op":"track","on":false})"},
      {{Op::Calibrate{}}, R"({"op":"calibrate"})"},
  };
  for (const auto& c : cases) {
    const api::PtzReq req = api::PtzReq::of(c.op);
    EXPECT_EQ(req.to_json(), c.request);
    EXPECT_EQ(api::op(req), c.op) << c.request;
  }
  // Status can be turned into a request, but it is kept out of the table because op gives nothing
  // back for a status request.
  EXPECT_EQ(api::PtzReq::of(Op{Op::Status{}}).to_json(), R"({"op":"status"})");
}

TEST(ApiCamera, PtzAndLensRequestsThatAskForNothingOrTooMuch) {
  // Each of these texts parses as a PtzReq record, but api::op gives no operation. The reasons are
  // a status query, a member belonging to another operation, a negative or above-100 value, a
  // wrongly cased direction, a missing required member, an unknown op or an extra member on stop.
  const char* ptz_requests[] = {
      R"({"op":"status"})",
      R"({"op":"move","dir":"left","pan":3})",   // a field of another operation
      R"({"op":"move","dir":"left","speed":-1})",  // negative
      R"({"op":"step","dir":"up","pct":-50})",
      R"({"op":"goto","pan":-1,"tilt":5})",
      R"({"op":"move","dir":"left","speed":101})",
      R"({"op":"move","dir":"Left"})",
      R"({"op":"move"})",
      R"({"op":"goto","pan":5})",
      R"({"op":"track"})",
      R"({"op":"home"})",
      R"({"op":"stop","on":true})",
  };
  for (const char* text : ptz_requests) {
    const auto req = api::PtzReq::parse(text);
    // Asserting that parsing succeeds shows the refusal comes from api::op and not from the record
    // reader.
    ASSERT_TRUE(req) << text;
    EXPECT_FALSE(api::op(*req)) << text;
  }
  struct LensCase {
    const char* request;
    std::optional<lens::LensOp> op;
  };
  // A zoom needs x100 within 100 to 2000 inclusive, while zoom_in takes no x100 and status gives
  // no operation. Op words are case-sensitive.
  const LensCase lens_cases[] = {
      {R"({"op":"status"})", std::nullopt},
      {R"({"op":"zoom","x100":99})", std::nullopt},
      {R"({"op":"zoom","x100":100})", lens::LensOp{lens::LensOp::Zoom{100}}},
      {R"({"op":"zoom","x100":2000})", lens::LensOp{lens::LensOp::Zoom{2000}}},
      {R"({"op":"zoom","x100":2001})", std::nullopt},
      {R"({"op":"zoom"})", std::nullopt},
      {R"({"op":"zoom_in","x100":150})", std::nullopt},
      {R"({"op":"zoom_in"})", lens::LensOp{lens::LensOp::ZoomIn{}}},
      {R"({"op":"focus"})", lens::LensOp{lens::LensOp::Focus{}}},
      {R"({"op":"Focus"})", std::nullopt},
  };
  for (const auto& c : lens_cases) {
    const auto req = api::LensReq::parse(c.request);
    ASSERT_TRUE(req) << c.request;
    EXPECT_EQ(api::op(*req), c.op) << c.request;
  }
}

TEST(ApiCamera, CapabilitiesAreCleanedBeforeTheyAreStored) {
  const std::string w24a = repeat("a", 24), w24b = repeat("b", 24), w24c = repeat("c", 24), w24d = repeat("d", 24),
                    w24e = repeat("e", 24), w24f = repeat("f", 24);
  struct Case {
    std::string caps;
    std::string cleaned;
  };
  // clean_caps keeps only unique words made of characters such as lowercase letters, digits, '-'
  // and '_', and drops the upper-case "PTZ", the repeated "ptz", words with spaces, "ổ" or '.', as
  // well as empty pieces. A 25-letter word is dropped while later words survive, and output is
  // joined with bare commas. Six 24-letter words keep only the first five, and nothing after the
  // sixth is kept.
  const Case cases[] = {
      {"ptz,PTZ,ptz,a b,lens", "ptz,lens"},
      {" ptz , lens ,, wifi_add,", "ptz,lens,wifi_add"},
      {"rs-485,x_1,ổ,a.b", "rs-485,x_1"},
      {repeat("a", 25) + ",lens", "lens"},
      {w24a + "," + w24b + "," + w24c + "," + w24d + "," + w24e + "," + w24f, w24a + "," + w24b + "," + w24c + "," + w24d + "," + w24e},
      // The first word past the limit ends the text, even a short one after it.
      {w24a + "," + w24b + "," + w24c + "," + w24d + "," + w24e + "," + w24f + ",x", w24a + "," + w24b + "," + w24c + "," + w24d + "," + w24e},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(api::clean_caps(c.caps), c.cleaned) << c.caps;
  // Five 24-letter words joined by four commas give 5 × 24 + 4 = 124 characters.
  EXPECT_EQ(api::clean_caps(cases[4].caps).size(), 124U);

  // is_place_kind accepts exactly these words, empty included, without trimming or case folding.
  for (const char* kind : {"", "xuong", "cuahang", "yen", "trai"}) EXPECT_TRUE(api::is_place_kind(kind)) << kind;
  for (const char* kind : {"Yen", "YEN", " yen", "khac", "nha"}) EXPECT_FALSE(api::is_place_kind(kind)) << kind;
}

TEST(ApiCamera, ConfigPatchMustSetSomethingInRange) {
  struct Case {
    const char* patch;
    bool valid;
  };
  // is_valid needs at least one member set, and every member set must be in range. white is 0 or
  // 10 to 100, ir is at most 100, and night and white_when accept only their listed words,
  // case-sensitively. One bad member, such as white 5 next to a good night, makes the whole patch
  // invalid.
  const Case cases[] = {
      {"{}", false},
      {R"({"status_led":false})", true},
      {R"({"white":0})", true},
      {R"({"white":5})", false},
      {R"({"white":9})", false},
      {R"({"white":10})", true},
      {R"({"white":100})", true},
      {R"({"white":101})", false},
      {R"({"ir":100})", true},
      {R"({"ir":101})", false},
      {R"({"night":"auto"})", true},
      {R"({"night":"color"})", true},
      {R"({"night":"Auto"})", false},
      {R"({"white_when":"nguoi"})", true},
      {R"({"white_when":"toi"})", true},
      {R"({"white_when":"sang"})", false},
      {R"({"night":"day","white":5})", false},
  };
  for (const auto& c : cases) {
    const auto patch = api::CameraConfigPatch::parse(c.patch);
    ASSERT_TRUE(patch) << c.patch;
    EXPECT_EQ(patch->is_valid(), c.valid) << c.patch;
  }
}

TEST(ApiCamera, WifiViewsComeFromTheCamerasState) {
  wifi::WifiState state;
  state.link = wifi::WifiLink::Ap;
  state.ssid = "Nhà";
  state.ip = "10.0.0.1";
  state.rssi = -60;
  state.saved = {{"Nhà", true}};
  state.ref = "r";
  // from_state copies link as its word, ssid, ip, rssi and saved into the view, but not ref.
  // can_add starts false whatever the state says.
  const api::WifiView view = api::WifiView::from_state(state, true);
  EXPECT_EQ(view.to_json(),
            R"({"supported":true,"can_add":false,"link":"ap","ssid":"Nhà","ip":"10.0.0.1","rssi":-60,"saved":[{"ssid":"Nhà","active":true}]})");
  // with_caps returns a copy whose can_add is set only when has_cap finds "wifi_add". Each call
  // decides again from its own text, so a later call with empty caps turns it back off.
  EXPECT_TRUE(view.with_caps("ptz, wifi_add ,lens").can_add);
  EXPECT_FALSE(view.with_caps("WIFI_ADD").can_add);
  EXPECT_FALSE(view.with_caps("wifi_add").with_caps("").can_add);
  EXPECT_EQ(api::WifiView::from_state(wifi::WifiState{}, false).to_json(), R"({"supported":false,"can_add":false,"saved":[]})");

  using Result = wifi::WifiResult;
  // A Success becomes ok true, with ip only when one is given. A Failure becomes ok false with its
  // reason word.
  EXPECT_EQ(api::WifiSetResult::from(Result{Result::Success{"10.0.0.9"}}).to_json(), R"({"ok":true,"ip":"10.0.0.9"})");
  EXPECT_EQ(api::WifiSetResult::from(Result{Result::Success{}}).to_json(), R"({"ok":true})");
  EXPECT_EQ(api::WifiSetResult::from(Result{Result::Failure{wifi::WifiFailReason::NoNet}}).to_json(),
            R"({"ok":false,"reason":"no_net"})");
}

TEST(ApiCamera, WifiRequestsBecomeCommandsOrRefusals) {
  // A 64-character key is accepted as a psk, while a psk with spaces is refused with psk_sai. A
  // 33-character ssid is refused with ssid_sai.
  const std::string key = repeat("ab", 32);
  // Shows a command through wifi::debug, which masks the psk, or shows a refusal by its word, so
  // both outcomes compare as one string.
  const auto outcome = [](const halmo_proto::Result<wifi::WifiCmd, wifi::WifiRefusal>& r) {
    return r ? wifi::debug(*r) : std::string(r.error().word());
  };
  struct Case {
    halmo_proto::Result<wifi::WifiCmd, wifi::WifiRefusal> got;
    const char* expected;
  };
  // Changing an ssid in an edit without a psk is refused with psk_sai, and an edit whose old and
  // new ssid are equal with no psk is refused with gia_tri_sai. Forget refuses an empty ssid or
  // one containing quotes.
  const Case cases[] = {
      {api::WifiSetReq{"Nha", key}.to_cmd(), R"(Set { ssid: "Nha", psk: "<ẩn>" })"},
      {api::WifiSetReq{"Nha", "mat khau 123"}.to_cmd(), "psk_sai"},
      {api::WifiSetReq{repeat("a", 33), key}.to_cmd(), "ssid_sai"},
      {api::WifiAddReq{"Nha", key}.to_cmd(), R"(Add { ssid: "Nha", psk: "<ẩn>" })"},
      {api::WifiEditReq{"A", "B", std::nullopt}.to_cmd(), "psk_sai"},
      {api::WifiEditReq{"A", "A", std::nullopt}.to_cmd(), "gia_tri_sai"},
      {api::WifiEditReq{"A", "B", key}.to_cmd(), R"(Edit { old: "A", ssid: "B", psk: Some("<ẩn>") })"},
      {api::WifiForgetReq{"Nha"}.to_cmd(), R"(Forget { ssid: "Nha" })"},
      {api::WifiForgetReq{"say \"hi\""}.to_cmd(), "ssid_sai"},
      {api::WifiForgetReq{""}.to_cmd(), "ssid_sai"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.got), c.expected);

  // The request debug views mask the psk just like the command views and show an absent psk as
  // None.
  EXPECT_EQ(api::debug(api::WifiSetReq{"Nha", key}), R"(WifiSetReq { ssid: "Nha", psk: "<ẩn>" })");
  EXPECT_EQ(api::debug(api::WifiAddReq{"Nha", key}), R"(WifiAddReq { ssid: "Nha", psk: "<ẩn>" })");
  EXPECT_EQ(api::debug(api::WifiEditReq{"A", "B", key}), R"(WifiEditReq { old: "A", ssid: "B", psk: Some("<ẩn>") })");
  EXPECT_EQ(api::debug(api::WifiEditReq{"A", "B", std::nullopt}), R"(WifiEditReq { old: "A", ssid: "B", psk: None })");
}

TEST(ApiCamera, AiViewsAndPatches) {
  ai::AiState state;
  state.enabled = true;
  state.pet = false;
  state.people = 12;
  state.zone_lech = true;
  state.face = true;  // not part of the view
  state.ref = "r";
  // The view writes supported and the copied enabled, pet, zone_lech and people. Other members,
  // such as face, and ref are not written.
  EXPECT_EQ(api::AiView::from_state(state, true).to_json(),
            R"({"supported":true,"enabled":true,"pet":false,"zone_lech":true,"people":12})");

  struct Case {
    const char* patch;
    bool gives;
  };
  // to_set gives a set only when the patch asks for a change and every member is in range. zone_ve
  // false alone is not a change, and enabled together with zone_ve false gives nothing. sens must
  // be 1 to 100. zone is either empty or three to eight points with coordinates no larger than
  // 1000.
  const Case cases[] = {
      {"{}", false},
      {R"({"zone_ve":false})", false},
      {R"({"zone_ve":true})", true},
      {R"({"enabled":true,"zone_ve":false})", false},
      {R"({"sens":0})", false},
      {R"({"sens":1})", true},
      {R"({"sens":100})", true},
      {R"({"sens":101})", false},
      {R"({"zone":[]})", true},
      {R"({"zone":[[0,0],[1,1]]})", false},
      {R"({"zone":[[0,0],[1,1],[2,2]]})", true},
      {R"({"zone":[[0,0],[1,1],[2,2],[3,3],[4,4],[5,5],[6,6],[7,7],[8,8]]})", false},
      {R"({"zone":[[0,0],[1,1],[1001,2]]})", false},
      {R"({"zone_mode":"chan"})", true},
      {R"({"record":false})", true},
  };
  for (const auto& c : cases) {
    const auto patch = api::AiPatch::parse(c.patch);
    ASSERT_TRUE(patch) << c.patch;
    EXPECT_EQ(patch->to_set().has_value(), c.gives) << c.patch;
  }
  ai::AiSet only_ve;
  only_ve.zone_ve = true;
  // A patch holding only zone_ve true gives a set equal to a default AiSet with only zone_ve set.
  EXPECT_EQ(api::AiPatch::parse(R"({"zone_ve":true})")->to_set(), only_ve);
  const auto full = api::AiPatch::parse(
      R"({"enabled":true,"person":true,"pet":false,"sens":40,"box":true,"label":false,"zone":[],"zone_mode":"cham","record":true})");
  ASSERT_TRUE(full);
  // The full patch carries its values across: an empty zone array becomes an empty Zone, and the
  // word "cham" maps to ZoneMode::Touch. zone_ve stays false because the patch does not set it.
  const auto set = full->to_set();
  ASSERT_TRUE(set);
  EXPECT_EQ(set->zone, ai::Zone{});
  EXPECT_EQ(set->sens, 40);
  EXPECT_FALSE(set->zone_ve);
  EXPECT_EQ(set->pet, false);
  EXPECT_EQ(set->zone_mode, ai::ZoneMode::Touch);
  EXPECT_EQ(set->record, true);
}

}  // namespace
