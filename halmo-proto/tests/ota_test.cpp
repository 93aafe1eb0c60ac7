#include "halmo_proto/ota.hpp"

#include <gtest/gtest.h>

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

#include "halmo_test/text.hpp"

namespace {

using namespace halmo_proto::ota;
namespace json = halmo_proto::json;
namespace device_msg = halmo_proto::device_msg;
using halmo_proto::value::Value;

using halmo_test::repeat;

TEST(HttpsUrl, AcceptedFormsAndWhatTheyRead) {
  struct Case {
    std::string text;
    std::string host;
    std::uint16_t port;
    std::string path;
  };
  const Case cases[] = {
      {"https://cdn.halmo.vn/m/best.rknn", "cdn.halmo.vn", 443, "/m/best.rknn"},
      {"https://CDN.Halmo.VN/A/B", "cdn.halmo.vn", 443, "/A/B"},  // only the host is folded
      {"https://h:8443/x", "h", 8443, "/x"},
      {"https://h:+8443/x", "h", 8443, "/x"},
      {"https://h:00443", "h", 443, "/"},
      {"https://h:1", "h", 1, "/"},
      {"https://h:65535", "h", 65535, "/"},
      {"https://h", "h", 443, "/"},
      {"https://h/", "h", 443, "/"},
      {"https://h?a=1&b=2", "h", 443, "/?a=1&b=2"},
      {"https://h:444?a", "h", 444, "/?a"},
      {"https://h#frag", "h", 443, "/"},
      {"https://h/p?q#frag/x?y", "h", 443, "/p?q"},
      {"https://h/a:b@c", "h", 443, "/a:b@c"},  // "@" after the authority is path
      {"https://[fe80::1]/x", "fe80::1", 443, "/x"},
      {"https://[FE80::A]:8443", "FE80::A", 8443, "/"},  // a literal is kept as written
      {"https://[::ffff:10.0.0.1]?q", "::ffff:10.0.0.1", 443, "/?q"},
      {"https://10.0.0.1:9/", "10.0.0.1", 9, "/"},
      {"https://" + std::string(253, 'a') + "/x", std::string(253, 'a'), 443, "/x"},
  };
  for (const auto& c : cases) {
    const auto url = parse_https_url(c.text);
    ASSERT_TRUE(url.has_value()) << c.text;
    EXPECT_EQ(*url, (HttpsUrl{c.host, c.port, c.path})) << c.text;
  }
}

TEST(HttpsUrl, RefusesEverythingElse) {
  const std::string refused[] = {
      "",
      "https://",
      "https:///x",
      "https://?q",
      "https://#f",
      "http://h/x",
      "HTTPS://h/x",
      "Https://h/x",
      "https:/h/x",
      " https://h/x",
      "https://h/x ",
      "https://h /x",
      "https://h/a b",
      "https://h/a\tb",
      "https://h/a\nb",
      "https://h/\x7f",
      "https://h/caf\xc3\xa9",
      std::string("https://h/a\0b", 13),
      "https://user@h/x",
      "https://user:pw@h/x",
      "https://@h",
      "https://h@",
      "https://h:",
      "https://h:/x",
      "https://h:+",
      "https://h:0",
      "https://h:+0",
      "https://h:000",
      "https://h:65536",
      "https://h:99999999999999999999999",
      "https://h:-1",
      "https://h:44a",
      "https://h: 443",
      "https://h:443:1",
      "https://h_x/",
      "https://h%41/",
      "https://h!/",
      "https://:443/",
      "https://[]/x",
      "https://[]:443/",
      "https://[::1/x",
      "https://[::1]x/",
      "https://[::1]]/",
      "https://[::1]:",
      "https://[::1]:0",
      "https://[::g]/",
      "https://[fe80::1%25eth0]/",
      "https://[v1.x]/",
      "https://a[::1]/",
      "https://" + std::string(254, 'a') + "/x",
      "https://h/" + std::string(2048 - 10 + 1, 'a'),
  };
  for (const auto& text : refused) EXPECT_FALSE(parse_https_url(text).has_value()) << text;
}

TEST(HttpsUrl, LengthLimitCountsTheWholeText) {
  const std::string prefix = "https://h/";
  const std::string at_limit = prefix + std::string(2048 - prefix.size(), 'a');
  ASSERT_EQ(at_limit.size(), 2048u);
  EXPECT_TRUE(parse_https_url(at_limit).has_value());
  // The fragment is dropped only after the length check.
  EXPECT_FALSE(parse_https_url(at_limit + "#").has_value());
}

TEST(HttpsUrl, DebugViewNamesItsFields) {
  EXPECT_EQ(debug(*parse_https_url("https://H:8443/a?b")), R"(HttpsUrl { host: "h", port: 8443, path: "/a?b" })");
}

// ---- Log form ----

TEST(RedactUrl, ShowsNeitherUserNorQueryNorLongSteps) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"abcdefgh", "<url không hợp lệ, 8 byte>"},
      {"", "<url không hợp lệ, 0 byte>"},
      {"ế", "<url không hợp lệ, 3 byte>"},
      {"https://cdn.halmo.vn/fw/a.bin", "https://cdn.halmo.vn/fw/a.bin"},
      {"https://u:secret@cdn.vn/fw", "https://cdn.vn/fw"},
      {"https://a@b@cdn.vn:8443/fw", "https://cdn.vn:8443/fw"},
      {"https://cdn.vn/" + repeat("a", 15) + "/" + repeat("b", 16), "https://cdn.vn/" + repeat("a", 15) + "/<ẩn>"},
      {"https://cdn.vn/" + repeat("ế", 16) + "/x", "https://cdn.vn/<ẩn>/x"},  // characters, not bytes
      {"https://cdn.vn/x?", "https://cdn.vn/x?<ẩn>"},
      {"https://cdn.vn/x?sig=abc&t=1#frag", "https://cdn.vn/x?<ẩn>"},
      {"https://cdn.vn?token=abc", "https://cdn.vn?<ẩn>"},
      {"https://cdn.vn/x#a?b", "https://cdn.vn/x"},
      {"https://cdn.vn//x/", "https://cdn.vn//x/"},
      {"ftp://h", "ftp://h"},
      {"verylongscheme://h/x", "verylong://h/x"},
      {"https://" + repeat("h", 300) + "/x", "https://" + repeat("h", 260) + "/x"},
      {"https://", "https://"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_url(c.text), c.shown) << c.text;
}

// ---- Versions, jobs and kernels ----

TEST(Version, DottedNumbersOfOneToFourParts) {
  const std::pair<const char*, bool> cases[] = {
      {"1", true},        {"1.2.3.4", true},  {"123456.0", true}, {"0.0", true},
      {"1.2.3.4.5", false}, {"1..2", false},  {"1.", false},      {".1", false},
      {"v1.2", false},    {"1.2 ", false},    {" 1", false},      {"1234567", false},
      {"+1", false},      {"-1", false},      {"1.a", false},     {"", false},
      {"١", false},  // an Arabic-Indic digit is no ASCII digit
  };
  for (const auto& [text, ok] : cases) EXPECT_EQ(is_valid_version(text), ok) << text;
}

TEST(Version, ComparesPartByPartPaddedWithZeros) {
  struct Case {
    const char* a;
    const char* b;
    std::optional<std::strong_ordering> order;
  };
  const Case cases[] = {
      {"2", "10", std::strong_ordering::less},
      {"1.0", "1", std::strong_ordering::equal},
      {"1.2", "1.2.0.0", std::strong_ordering::equal},
      {"1.10", "1.9", std::strong_ordering::greater},
      {"1.2.3", "1.2.4", std::strong_ordering::less},
      {"999999.999999", "1000000", std::nullopt},
      {"1.2.3.4.5", "1", std::nullopt},
      {"1", "x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(compare_versions(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

TEST(Version, JobIdsAndKernels) {
  EXPECT_TRUE(is_valid_job("job-1"));
  EXPECT_TRUE(is_valid_job(repeat("!", 64)));
  EXPECT_FALSE(is_valid_job(repeat("a", 65)));
  EXPECT_FALSE(is_valid_job(""));
  EXPECT_FALSE(is_valid_job("a b"));
  EXPECT_FALSE(is_valid_job("a\x7f"));
  EXPECT_FALSE(is_valid_job("ế"));

  EXPECT_FALSE(kernel_matches("5.10.110", ""));
  EXPECT_FALSE(kernel_matches("", ""));
  EXPECT_TRUE(kernel_matches("5.10.110 #1 SMP", "5.10.110"));
  EXPECT_TRUE(kernel_matches("5.10.110", "5.10.110"));
  EXPECT_FALSE(kernel_matches("5.10", "5.10.110"));
  EXPECT_FALSE(kernel_matches("5.10.110", "5.10.111"));
}

// ---- The update command ----

const std::string kSha = repeat("0123456789abcdef", 4);

device_msg::Cmd ota_cmd(std::string id, std::vector<std::pair<std::string, Value>> params) {
  device_msg::Cmd cmd;
  cmd.id = std::move(id);
  cmd.name = "ota";
  for (auto& [k, v] : params) cmd.params.emplace(std::move(k), std::move(v));
  return cmd;
}

std::vector<std::pair<std::string, Value>> good_params() {
  return {{"url", Value::Text("https://cdn.halmo.vn/fw/1.2.bin")},
          {"size", Value::Int(1024)},
          {"sha256", Value::Text(kSha)},
          {"version", Value::Text("1.2")}};
}

std::vector<std::pair<std::string, Value>> with(std::string key, Value v) {
  auto params = good_params();
  for (auto& [k, value] : params) {
    if (k == key) value = v;
  }
  return params;
}

std::vector<std::pair<std::string, Value>> without(std::string_view key) {
  auto params = good_params();
  std::erase_if(params, [&](const auto& p) { return p.first == key; });
  return params;
}

TEST(OtaParams, CameraReadsTheCommandFirstFaultFirst) {
  struct Case {
    const char* what;
    device_msg::Cmd cmd;
    const char* fault;  // empty: read
  };
  device_msg::Cmd renamed = ota_cmd("j1", good_params());
  renamed.name = "OTA";
  const Case cases[] = {
      {"good", ota_cmd("j1", good_params()), ""},
      {"other name", renamed, "không phải lệnh ota"},
      {"65-byte job", ota_cmd(repeat("j", 65), good_params()), "job sai"},
      {"empty job", ota_cmd("", good_params()), "job sai"},
      {"job with a space", ota_cmd("j 1", good_params()), "job sai"},
      {"size 0", ota_cmd("j1", with("size", Value::Int(0))), "thiếu hoặc sai `size`"},
      {"size negative", ota_cmd("j1", with("size", Value::Int(-5))), "thiếu hoặc sai `size`"},
      {"size as text", ota_cmd("j1", with("size", Value::Text("1024"))), "thiếu hoặc sai `size`"},
      {"size as real", ota_cmd("j1", with("size", Value::Float(1024.0))), "thiếu hoặc sai `size`"},
      {"no size, no url", ota_cmd("j1", without("size")), "thiếu hoặc sai `size`"},
      {"no url", ota_cmd("j1", without("url")), "thiếu hoặc sai `url`"},
      {"sha as number", ota_cmd("j1", with("sha256", Value::Int(1))), "thiếu hoặc sai `sha256`"},
      {"no version", ota_cmd("j1", without("version")), "thiếu hoặc sai `version`"},
      {"http url", ota_cmd("j1", with("url", Value::Text("http://cdn/x"))), "url phải là https tuyệt đối"},
      {"short sha", ota_cmd("j1", with("sha256", Value::Text(kSha.substr(1)))), "sha256 phải là 64 chữ hex"},
      {"sha not hex", ota_cmd("j1", with("sha256", Value::Text(kSha.substr(1) + "g"))), "sha256 phải là 64 chữ hex"},
      {"64 MiB", ota_cmd("j1", with("size", Value::Int(67108864))), ""},
      {"one past 64 MiB", ota_cmd("j1", with("size", Value::Int(67108865))), "size phải trong 1..=64 MB"},
      {"bad version", ota_cmd("j1", with("version", Value::Text("1.2-beta"))), "version phải dạng số chấm"},
      // The url is checked before a digest and a size that are also bad.
      {"all bad", ota_cmd("j1", {{"url", Value::Text("ftp://x")}, {"size", Value::Int(1LL << 40)},
                                 {"sha256", Value::Text("x")}, {"version", Value::Text("")}}),
       "url phải là https tuyệt đối"},
  };
  for (const auto& c : cases) {
    const auto params = OtaParams::from_cmd(c.cmd);
    EXPECT_EQ(params ? std::string() : params.error(), c.fault) << c.what;
  }
}

TEST(OtaParams, DigestComesOutInLowerCaseAndTheCommandRoundTrips) {
  const auto upper = repeat("0123456789ABCDEF", 4);
  const auto params = OtaParams::from_cmd(ota_cmd("j1", with("sha256", Value::Text(upper))));
  ASSERT_TRUE(params);
  EXPECT_EQ(params->sha256, kSha);
  EXPECT_EQ(params->url, "https://cdn.halmo.vn/fw/1.2.bin");  // kept as sent, not rebuilt

  const device_msg::Cmd cmd = params->to_cmd("job-7");
  EXPECT_EQ(device_msg::to_json(cmd), R"({"id":"job-7","name":"ota","params":{"sha256":")" + kSha +
                                          R"(","size":1024,"url":"https://cdn.halmo.vn/fw/1.2.bin","version":"1.2"}})");
  EXPECT_EQ(OtaParams::from_cmd(cmd), *params);
}

TEST(OtaParams, ValidateAndDebugView) {
  OtaParams p{"https://u:pw@cdn.vn/fw/" + repeat("t", 20) + "?sig=1", 9, kSha, "1.2"};
  EXPECT_EQ(p.validate(), std::optional<std::string>("url phải là https tuyệt đối"));  // user information
  EXPECT_EQ(debug(p), R"(OtaParams { url: "https://cdn.vn/fw/<ẩn>?<ẩn>", size: 9, sha256: ")" + kSha +
                          R"(", version: "1.2" })");
  p.url = "https://cdn.vn/fw";
  EXPECT_EQ(p.validate(), std::nullopt);
  p.size = 0;
  EXPECT_EQ(p.validate(), std::optional<std::string>("size phải trong 1..=64 MB"));
}

// ---- Refusals and failures ----

TEST(OtaWords, ReadExactlyAndBackAgain) {
  for (const char* w : {"tai_hong", "sai_sha256", "goi_khong_hop_le", "ghi_hong"}) {
    const auto e = OtaError::parse(w);
    ASSERT_TRUE(e) << w;
    EXPECT_EQ(e->word(), w);
  }
  for (const char* w : {"dang_cap_nhat", "nhiet_cao", "thieu_ram", "thieu_cho", "tham_so", "khong_ho_tro"}) {
    const auto r = OtaRefusal::parse(w);
    ASSERT_TRUE(r) << w;
    EXPECT_EQ(r->word(), w);
  }
  EXPECT_EQ(OtaRefusal::parse("không hỗ trợ"), OtaRefusal(OtaRefusal::KhongHoTro));
  EXPECT_FALSE(OtaError::parse("không hỗ trợ"));
  for (const char* other : {"TAI_HONG", " tai_hong", "tai_hong ", "", "loi"}) EXPECT_FALSE(OtaError::parse(other));
  for (const char* other : {"Tham_so", "tham so", "khong_ho_tro\n", "Không hỗ trợ"})
    EXPECT_FALSE(OtaRefusal::parse(other));
}

// ---- The progress and identity events ----

std::string progress_outcome(const std::string& text) {
  const auto j = json::parse(text);
  if (!j) return "not json";
  const auto p = OtaProgress::from_map(*j);
  return p ? p->to_json() : p.error();
}

TEST(OtaProgress, ReadsMemberByMember) {
  struct Case {
    std::string event;
    std::string read;
  };
  const Case cases[] = {
      {R"({"t":"ota","job":"j","state":"tai","pct":250})", R"({"job":"j","pct":100,"state":"tai","t":"ota"})"},
      {R"({"t":"ota","job":"j","state":"tai","pct":42})", R"({"job":"j","pct":42,"state":"tai","t":"ota"})"},
      {R"({"t":"ota","job":"j","state":"tai","pct":18446744073709551615})",
       R"({"job":"j","pct":100,"state":"tai","t":"ota"})"},
      {R"({"t":"ota","job":"j","state":"tai","pct":99999999999999999999999})",
       R"({"job":"j","pct":100,"state":"tai","t":"ota"})"},
      {R"({"t":"ota","job":"j","state":"tai","pct":50.0})", R"({"job":"j","state":"tai","t":"ota"})"},
      {R"({"t":"ota","job":"j","state":"tai","pct":5e1})", R"({"job":"j","state":"tai","t":"ota"})"},
      {R"({"t":"ota","job":"j","state":"tai","pct":-1})", R"({"job":"j","state":"tai","t":"ota"})"},
      {R"({"t":"ota","job":"j","state":"tai","pct":"50"})", R"({"job":"j","state":"tai","t":"ota"})"},
      {R"({"job":"j","state":"xong"})", R"({"job":"j","state":"unknown","t":"ota"})"},
      {R"({"job":"j","state":"KIEM"})", R"({"job":"j","state":"unknown","t":"ota"})"},
      {R"({"job":"j","state":"khoi_dong_lai"})", R"({"job":"j","state":"khoi_dong_lai","t":"ota"})"},
      {R"({"job":"j","state":"loi","err":"whatever","msg":7})", R"({"err":"whatever","job":"j","state":"loi","t":"ota"})"},
      {R"({"job":"j","state":"loi","err":")" + repeat("e", 513) + R"("})", R"({"job":"j","state":"loi","t":"ota"})"},
      {R"({"t":"ota"})", "tin ota thiếu `job`"},
      {R"({"job":"","state":"tai"})", "tin ota thiếu `job`"},
      {R"({"job":")" + repeat("j", 513) + R"(","state":"tai"})", "tin ota thiếu `job`"},
      {R"({"job":)" + std::string("1") + R"(,"state":"tai"})", "tin ota thiếu `job`"},
      {R"({"job":"j"})", "tin ota thiếu `state`"},
      {R"({"job":"j","state":null})", "tin ota thiếu `state`"},
  };
  for (const auto& c : cases) EXPECT_EQ(progress_outcome(c.event), c.read) << c.event;

  // The reader keeps a long message whole; only the writer cuts it.
  const auto long_msg = OtaProgress::from_map(*json::parse(R"({"job":"j","state":"loi","msg":")" + repeat("m", 300) + R"("})"));
  ASSERT_TRUE(long_msg);
  EXPECT_EQ(long_msg->msg, repeat("m", 300));
}

TEST(OtaProgress, BuildersHoldTheirLimits) {
  EXPECT_EQ(OtaProgress::tai("j", 180).to_json(), R"({"job":"j","pct":100,"state":"tai","t":"ota"})");
  EXPECT_EQ(OtaProgress("j", OtaState::Kiem).to_json(), R"({"job":"j","state":"kiem","t":"ota"})");
  const OtaProgress failed = OtaProgress::loi("j", OtaError::SaiSha256, repeat("ế", 300));
  EXPECT_EQ(failed.to_json(), R"({"err":"sai_sha256","job":"j","msg":")" + repeat("ế", 160) + R"(","state":"loi","t":"ota"})");
  OtaProgress over("j", OtaState::Tai);
  over.pct = 200;
  EXPECT_EQ(over.to_json(), R"({"job":"j","pct":100,"state":"tai","t":"ota"})");
}

TEST(DeviceInfo, TextsReadWhenTheyFit) {
  const auto read = [](const std::string& text) { return DeviceInfo::from_map(*json::parse(text)).to_json(); };
  EXPECT_EQ(read(R"({"t":"info","variant":"","caps":5,"fw":"","board":"rv1106"})"),
            R"({"board":"rv1106","fw":"","t":"info","variant":""})");
  EXPECT_EQ(read(R"({"variant":"pro","caps":"ptz,lens","kernel":")" + repeat("k", 513) + R"(","agent":"2.1"})"),
            R"({"agent":"2.1","caps":"ptz,lens","t":"info","variant":"pro"})");
  EXPECT_EQ(read(R"({"t":"other","build":"b","rootfs_base":"r","ota_last":"ok","ota_job":"j"})"),
            R"({"build":"b","ota_job":"j","ota_last":"ok","rootfs_base":"r","t":"info","variant":""})");
  EXPECT_EQ(read("{}"), R"({"t":"info","variant":""})");
}

// ---- The event envelope ----

std::string event_outcome(std::string_view text) {
  const auto e = DeviceEvent::from_json(text);
  if (!e) return "error: " + e.error();
  return std::to_string(e->v.index()) + " " + e->to_json();
}

TEST(DeviceEvent, UnknownAndMissingKindsAreOther) {
  constexpr std::size_t kOther = 15;
  struct Case {
    std::string text;
    std::string outcome;
  };
  const Case cases[] = {
      {R"({"t":"WIFI","x":1})", R"(15 {"t":"WIFI"})"},
      {R"({"t":" wifi"})", R"(15 {"t":" wifi"})"},
      {R"({"t":"wifi "})", R"(15 {"t":"wifi "})"},
      {R"({"t":1})", "15 {}"},
      {R"({"t":null})", "15 {}"},
      {R"({"x":"wifi"})", "15 {}"},
      {R"({"t":")" + repeat("k", 40) + R"("})", R"(15 {"t":")" + repeat("k", 32) + R"("})"},
      {R"({"t":")" + repeat("ế", 40) + R"("})", R"(15 {"t":")" + repeat("ế", 32) + R"("})"},
  };
  for (const auto& c : cases) EXPECT_EQ(event_outcome(c.text), c.outcome) << c.text;
  EXPECT_EQ(std::get<DeviceEvent::Other>(DeviceEvent::from_json(R"({"t":"WIFI"})")->v).kind, "WIFI");
  EXPECT_EQ(DeviceEvent{DeviceEvent::Other{}}.v.index(), kOther);
}

TEST(DeviceEvent, FailuresAreTexts) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"[1]", "không phải đối tượng JSON"},
      {R"("wifi")", "không phải đối tượng JSON"},
      {"7", "không phải đối tượng JSON"},
      {R"({"t":"ota","state":"tai"})", "tin ota thiếu `job`"},
      {R"({"t":"ota","job":"j"})", "tin ota thiếu `state`"},
      {R"({"t":"rec_list"})", "tin rec_list thiếu `id`"},
      {R"({"t":"rec_mode","id":""})", "tin rec_mode thiếu `id`"},
      {R"({"t":"rec_format","id":5})", "tin rec_format thiếu `id`"},
  };
  for (const auto& c : cases) EXPECT_EQ(event_outcome(c.text), "error: " + c.error) << c.text;

  // Text that is no JSON gives the JSON reader's own words, with where it stopped.
  for (const std::string text : {"", R"({"t":"wifi"} x)", "{\n\"t\":}"}) {
    const auto e = DeviceEvent::from_json(text);
    ASSERT_FALSE(e) << text;
    EXPECT_EQ(e.error(), json::parse_with_error(text).error()) << text;
    EXPECT_NE(e.error().find("line"), std::string::npos) << e.error();
    EXPECT_NE(e.error().find("column"), std::string::npos) << e.error();
  }
  // An identity event with nothing in it still reads.
  EXPECT_EQ(event_outcome(R"({"t":"info"})"), R"(14 {"t":"info","variant":""})");
}

TEST(DeviceEvent, EveryKindReadsBackAsItWasWritten) {
  const std::string events[] = {
      R"({"err":"tai_hong","job":"j1","msg":"hết chỗ","pct":40,"state":"loi","t":"ota"})",
      R"({"ip":"192.168.1.9","ir":30,"link":"wifi","night":"night","ref":"r","rssi":-67,"ssid":"Nhà yến","status_led":true,"t":"cfg","white":0,"white_when":"toi"})",
      R"({"busy":false,"ready":true,"ref":"r1","t":"lens","zoom":350,"zoom_max":2000,"zoom_min":100})",
      R"({"bright":1,"contrast":2,"flip":"v","ref":"r","sat":3,"sharp":4,"t":"img"})",
      R"({"busy":true,"pan":30,"ready":true,"t":"ptz","tilt":70,"track":false})",
      R"({"blink":true,"left":3600,"level":100,"mode":"blink","on":true,"ref":"e1","secs":3600,"t":"lamp"})",
      R"({"ai":[{"ai":"person","anh":true,"diem":88,"khung":[1,2,3,4],"luc":15}],"card":true,"id":"c1","oldest":5,"ranges":[[10,20,"event"],[20,30,"cont"],[30,40,"cont"]],"t":"rec_list","truncated":false,"used_mb":300,"what":["person","","motion"]})",
      R"({"card":"ok","events":4,"free_mb":100,"id":"c1","mode":"events","oldest":77,"recording":true,"t":"rec_mode","total_mb":200})",
      R"({"err":"loi","id":"c2","t":"rec_format"})",
      R"({"ip":"10.0.0.2","link":"wifi","ref":"r","result":{"ok":false,"reason":"no_net"},"rssi":-55,"saved":[{"active":true,"ssid":"Nhà"}],"ssid":"Nhà","t":"wifi"})",
      R"({"cached":true,"nets":[{"freq":2412,"rssi":-40,"sec":"wpa","ssid":"Nha"}],"ref":"s","t":"wifi_scan"})",
      R"({"box":true,"enabled":true,"people":3,"sens":50,"t":"ai","zone":"0,0;1000,0;500,1000","zone_mode":"chan"})",
      R"({"am_luong":80,"dang_phat":false,"dang_tieng":"coi","giay":10,"gio":"22:00-06:00","loa":true,"nghi":60,"t":"siren","tieng":"coi","tu":"hen_gio"})",
      R"({"bat":true,"models":[],"ref":"r","t":"det"})",
      R"({"agent":"2.1","caps":"ptz","fw":"1.2","t":"info","variant":"pro"})",
      R"({"t":"khac"})",
  };
  std::vector<bool> seen(16, false);
  for (const std::string& text : events) {
    const auto first = DeviceEvent::from_json(text);
    ASSERT_TRUE(first) << text << ": " << first.error();
    seen[first->v.index()] = true;
    const std::string written = first->to_json();
    const auto again = DeviceEvent::from_json(written);
    ASSERT_TRUE(again) << written;
    EXPECT_EQ(*again, *first) << text;
    EXPECT_EQ(again->to_json(), written);
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 16) << "one event of every kind";
}

}  // namespace
