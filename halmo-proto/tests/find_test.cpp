/*
 * Tests for the discovery protocol's JSON datagrams. Requests are parsed with checks on size,
 * version, nonce and fields, and are written with sorted keys and no spaces. Replies are parsed
 * only when they carry the exact nonce of the request they answer. Further tests cover how network
 * lists are read and cut to fit a datagram, a per-second rate limit, and which source addresses
 * count as private. Every written request and reply is checked to parse back to an equal value.
 */
#include "halmo_proto/find.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace halmo_proto::find;
using halmo_proto::wifi::WifiNet;
using halmo_proto::wifi::WifiSec;
using namespace std::chrono_literals;

// Field texts of the lengths a wifi request needs: a 64-digit key and a 24-digit iv. The 34-digit
// ct is 17 bytes, one more than the tag.
const std::string kKey(64, 'a');
const std::string kIv(24, 'b');
const std::string kCt(34, 'c');

// A datagram of exactly `size` bytes: a find request padded by an unread key.
std::string find_request_of_size(std::size_t size) {
  // Padding goes in the unknown key "x", which parsing ignores, so only the size differs; size
  // must be at least the head length plus two.
  const std::string head = R"({"nonce":"0d0c0b0a","t":"find","v":1,"x":")";
  return head + std::string(size - head.size() - 2, 'p') + "\"}";
}

// The limit counts raw bytes, whitespace included: 1400 bytes plus one trailing space is refused,
// while a leading space plus 1399 bytes is accepted.
TEST(Find, DatagramSizeIsCheckedBeforeParsing) {
  EXPECT_TRUE(FindReq::parse(find_request_of_size(1400)).has_value());
  EXPECT_FALSE(FindReq::parse(find_request_of_size(1401)).has_value());
  // Valid JSON all the same: the count alone refuses it.
  EXPECT_FALSE(FindReq::parse(find_request_of_size(1400) + " ").has_value());
  EXPECT_TRUE(FindReq::parse(" " + find_request_of_size(1399)).has_value());
}

// v must be the integer 1; 1.0, 1e0, strings, booleans and null are refused, as are a duplicate
// key, text after the object and a top-level array. obj and FindReq::parse agree on every case.
TEST(Find, VersionMustBeThePlainIntegerOne) {
  const std::pair<const char*, bool> cases[] = {
      {R"({"v":1,"t":"find","nonce":"0d0c0b0a"})", true},
      {R"({"v":1.0,"t":"find","nonce":"0d0c0b0a"})", false},
      {R"({"v":1e0,"t":"find","nonce":"0d0c0b0a"})", false},
      {R"({"v":"1","t":"find","nonce":"0d0c0b0a"})", false},
      {R"({"v":2,"t":"find","nonce":"0d0c0b0a"})", false},
      {R"({"v":true,"t":"find","nonce":"0d0c0b0a"})", false},
      {R"({"v":null,"t":"find","nonce":"0d0c0b0a"})", false},
      {R"({"t":"find","nonce":"0d0c0b0a"})", false},
      {R"({"v":1,"v":1,"t":"find","nonce":"0d0c0b0a"})", false},  // a key twice
      {R"({"v":1,"t":"find","nonce":"0d0c0b0a"} x)", false},
      {R"([1,"find","0d0c0b0a"])", false},
      {"", false},
  };
  for (const auto& [datagram, ok] : cases) {
    EXPECT_EQ(obj(datagram).has_value(), ok) << datagram;
    EXPECT_EQ(FindReq::parse(datagram).has_value(), ok) << datagram;
  }
}

// The nonce must be a string of exactly 8 hex digits and keeps its case. t must be a lower-case
// request kind, and unknown members are ignored.
TEST(Find, CameraReadsRequests) {
  struct Case {
    std::string datagram;
    std::optional<FindReq> req;
  };
  const Case cases[] = {
      {R"({"nonce":"0d0c0b0a","t":"find","v":1})", FindReq{"0d0c0b0a", FindReq::Find{}}},
      {R"({"nonce":"0D0C0B0A","t":"hello","v":1})", FindReq{"0D0C0B0A", FindReq::Hello{}}},  // kept as sent
      {R"({"nonce":"00000000","t":"scan","v":1,"extra":[1,2]})", FindReq{"00000000", FindReq::Scan{}}},
      {R"({"nonce":"0d0c0b0","t":"find","v":1})", std::nullopt},    // 7 digits
      {R"({"nonce":"0d0c0b0a0","t":"find","v":1})", std::nullopt},  // 9 digits
      {R"({"nonce":"0d0c0b0g","t":"find","v":1})", std::nullopt},
      {R"({"nonce":12345678,"t":"find","v":1})", std::nullopt},
      {R"({"t":"find","v":1})", std::nullopt},
      {R"({"nonce":"0d0c0b0a","t":"FIND","v":1})", std::nullopt},
      {R"({"nonce":"0d0c0b0a","t":"found","v":1})", std::nullopt},
      {R"({"nonce":"0d0c0b0a","v":1})", std::nullopt},
      {R"({"nonce":"0d0c0b0a","t":["find"],"v":1})", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(FindReq::parse(c.datagram), c.req) << c.datagram;
}

TEST(Find, CameraChecksSealedCredentialFields) {
  // Writes the members in sorted key order, as to_bytes would.
  auto wifi = [](std::string app_pk, std::string iv, std::string ct) {
    return R"({"app_pk":")" + app_pk + R"(","ct":")" + ct + R"(","iv":")" + iv +
           R"(","nonce":"0d0c0b0a","t":"wifi","v":1})";
  };
  struct Case {
    std::string app_pk, iv, ct;
    bool ok;
  };
  // Upper-case hex is accepted. ct must be even-length hex of at least 34 digits, app_pk exactly
  // 64 digits and iv exactly 24.
  const Case cases[] = {
      {kKey, kIv, kCt, true},
      {std::string(64, 'F'), std::string(24, 'E'), std::string(40, 'D'), true},
      {kKey, kIv, std::string(32, 'c'), false},  // no byte before the tag
      {kKey, kIv, std::string(33, 'c'), false},
      {kKey, kIv, std::string(35, 'c'), false},  // odd
      {kKey, kIv, std::string(33, 'c') + "x", false},
      {std::string(62, 'a'), kIv, kCt, false},
      {std::string(66, 'a'), kIv, kCt, false},
      {std::string(63, 'a') + "z", kIv, kCt, false},
      {kKey, std::string(22, 'b'), kCt, false},
      {kKey, std::string(26, 'b'), kCt, false},
  };
  for (const auto& c : cases) {
    const auto req = FindReq::parse(wifi(c.app_pk, c.iv, c.ct));
    ASSERT_EQ(req.has_value(), c.ok) << c.app_pk << " " << c.iv << " " << c.ct;
    if (req) {
      // Accepted fields are kept verbatim, including their case.
      EXPECT_EQ(req->v, (decltype(req->v)(FindReq::Wifi{c.app_pk, c.iv, c.ct})));
    }
  }
  // A wifi request without ct is refused.
  EXPECT_FALSE(FindReq::parse(R"({"app_pk":")" + kKey + R"(","iv":")" + kIv + R"(","nonce":"0d0c0b0a","t":"wifi","v":1})"))
      << "no ct";
}

TEST(Find, RequestsAreWrittenSortedAndCompact) {
  // The nonce is the value's four bytes lowest first, so 0x0A0B0C0D is written "0d0c0b0a".
  EXPECT_EQ(new_nonce(0x0A0B0C0D), "0d0c0b0a");
  EXPECT_EQ(new_nonce(0), "00000000");
  EXPECT_EQ(new_nonce(0xFFFFFFFF), "ffffffff");
  EXPECT_EQ((FindReq{new_nonce(0x0A0B0C0D), FindReq::Find{}}.to_bytes()), R"({"nonce":"0d0c0b0a","t":"find","v":1})");
  EXPECT_EQ((FindReq{"0d0c0b0a", FindReq::Wifi{"AA", "BB", "CC"}}.to_bytes()),
            R"({"app_pk":"AA","ct":"CC","iv":"BB","nonce":"0d0c0b0a","t":"wifi","v":1})");
  const FindReq reqs[] = {
      {"0d0c0b0a", FindReq::Find{}},
      {"0d0c0b0a", FindReq::Hello{}},
      {"0d0c0b0a", FindReq::Scan{}},
      {"0d0c0b0a", FindReq::Wifi{kKey, kIv, kCt}},
  };
  // Every request kind parses back to an equal value.
  for (const auto& req : reqs) EXPECT_EQ(FindReq::parse(req.to_bytes()), req) << req.to_bytes();
}

// The nonce must match exactly, including case and length; an upper-case echo is refused.
TEST(Find, ReplyMustCarryTheExactNonce) {
  const std::string reply = R"({"nonce":"0d0c0b0a","ok":true,"t":"wifi_ack","v":1})";
  const std::pair<const char*, bool> expected[] = {
      {"0d0c0b0a", true}, {"0D0C0B0A", false}, {"0d0c0b0b", false}, {"0d0c0b0", false}, {"", false}};
  for (const auto& [nonce, ok] : expected) EXPECT_EQ(FindReply::parse(reply, nonce).has_value(), ok) << nonce;
  // A missing nonce is refused, and so is a request kind sent as a reply.
  EXPECT_FALSE(FindReply::parse(R"({"ok":true,"t":"wifi_ack","v":1})", "0d0c0b0a"));
  EXPECT_FALSE(FindReply::parse(R"({"nonce":"0d0c0b0a","ok":true,"t":"find","v":1})", "0d0c0b0a"))
      << "a request kind is no reply";
}

// project and uid are required: project is 1 to 32 ASCII characters, and uid may not contain a
// dot. A bad model, name or fw (not a string, containing a control character, or longer than 64
// characters) is emptied without refusing the reply. web is kept only when it starts with "/".
TEST(Find, FoundRepliesReadTheIdentity) {
  auto found = [](std::string members) {
    return FindReply::parse(R"({"nonce":"n","t":"found","v":1,)" + members + "}", "n");
  };
  struct Case {
    std::string members;
    std::optional<Ident> ident;
  };
  const Case cases[] = {
      {R"("project":"p-1","uid":"cam_7","model":"C2","name":"Cổng","fw":"1.2","web":"/index")",
       Ident{"p-1", "cam_7", "C2", "Cổng", "1.2", "/index"}},
      {R"("project":"p","uid":"u")", Ident{"p", "u", "", "", "", std::nullopt}},
      {R"("project":"p","uid":"u","web":"index")", Ident{"p", "u", "", "", "", std::nullopt}},
      {R"("project":"p","uid":"u","web":"")", Ident{"p", "u", "", "", "", std::nullopt}},
      {R"("project":"p","uid":"u","web":"/")", Ident{"p", "u", "", "", "", "/"}},
      {R"("project":"p","uid":"u","model":5,"name":"a\u0001b","fw":"a\u0085")", Ident{"p", "u", "", "", "", std::nullopt}},
      {R"("project":"p","uid":"u","name":")" + std::string(64, 'n') + "\"",
       Ident{"p", "u", "", std::string(64, 'n'), "", std::nullopt}},
      {R"("project":"p","uid":"u","name":")" + std::string(65, 'n') + "\"", Ident{"p", "u", "", "", "", std::nullopt}},
      {R"("project":"p","uid":"u","name":"tab\there\u007f")", Ident{"p", "u", "", "", "", std::nullopt}},
      {R"("project":")" + std::string(32, 'p') + R"(","uid":"u")", Ident{std::string(32, 'p'), "u", "", "", "", std::nullopt}},
      {R"("project":")" + std::string(33, 'p') + R"(","uid":"u")", std::nullopt},
      {R"("project":"p","uid":"cam.7")", std::nullopt},
      {R"("project":"","uid":"u")", std::nullopt},
      {R"("project":"p")", std::nullopt},
      {R"("project":1,"uid":"u")", std::nullopt},
      {R"("project":"nhà","uid":"u")", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto reply = found(c.members);
    ASSERT_EQ(reply.has_value(), c.ident.has_value()) << c.members;
    if (reply) {
      EXPECT_EQ(reply->v, (decltype(reply->v)(FindReply::Found{*c.ident}))) << c.members;
    }
  }
}

// hello replies need cam_pk as exactly 64 hex digits, kept in the case sent; anything else, or no
// cam_pk, refuses the reply.
TEST(Find, HelloRepliesNeedTheCameraKey) {
  auto hello = [](std::string cam_pk) {
    return FindReply::parse(R"({"nonce":"n","t":"hello","v":1,"project":"p","uid":"u",)" + cam_pk + "}", "n");
  };
  const auto read = hello(R"("cam_pk":")" + std::string(64, 'A') + "\"");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(std::get<FindReply::Hello>(read->v).cam_pk, std::string(64, 'A'));
  for (const std::string& bad : {R"("cam_pk":")" + std::string(62, 'a') + "\"", R"("cam_pk":")" + std::string(63, 'a') + "g\"",
                                std::string(R"("cam_pk":null)"), std::string(R"("x":1)")})
    EXPECT_FALSE(hello(bad).has_value()) << bad;
}

// A network in the compact array form, so thirty fit one datagram.
std::string net_json(int i) { return R"(["n)" + std::to_string(i) + R"(",-)" + std::to_string(i + 1) + R"(,"wpa",1])"; }

TEST(Find, NetsRepliesKeepTheFirst25ThatRead) {
  auto nets = [](const std::string& list) {
    // Keeps the input small enough that the datagram size limit plays no part in what is kept.
    EXPECT_LE(list.size(), 1300u);
    const auto reply = FindReply::parse(R"({"nonce":"n","t":"nets","v":1,"nets":)" + list + "}", "n");
    if (!reply) return std::optional<std::vector<WifiNet>>();
    return std::optional(std::get<FindReply::Nets>(reply->v).nets);
  };
  std::string thirty = "[";
  std::string interleaved = "[";
  for (int i = 0; i < 30; ++i) {
    thirty += (i ? "," : "") + net_json(i);
    // Each good entry is preceded by one with a non-integer second field and by a bare number.
    // Both are skipped and not counted, so the same first 25 good entries come back.
    interleaved += (i ? "," : "") + std::string(R"(["x",1.5,"wpa",1],7,)") + net_json(i);
  }
  thirty += "]";
  interleaved += "]";
  for (const std::string& list : {thirty, interleaved}) {
    const auto read = nets(list);
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->size(), 25u);
    for (std::size_t i = 0; i < 25; ++i) EXPECT_EQ((*read)[i].ssid, "n" + std::to_string(i));
  }
  // An array with no readable entries gives an empty list, but nets that is not an array, or is
  // missing, refuses the reply.
  EXPECT_EQ(nets("[]"), std::vector<WifiNet>());
  EXPECT_EQ(nets(R"([1,"x",{"ssid":"a"}])"), std::vector<WifiNet>());
  EXPECT_FALSE(nets("{}").has_value());
  EXPECT_FALSE(nets("null").has_value());
  EXPECT_FALSE(FindReply::parse(R"({"nonce":"n","t":"nets","v":1})", "n").has_value());
}

// ok must be a JSON boolean. reason is dropped, not fatal, when it is not a string, has a newline
// or runs to 65 characters.
TEST(Find, WifiAckReasonIsOptionalAndNeverFatal) {
  struct Case {
    std::string members;
    std::optional<FindReply::WifiAck> ack;
  };
  const Case cases[] = {
      {R"("ok":true)", FindReply::WifiAck{true, std::nullopt}},
      {R"("ok":false,"reason":"het_khoa")", FindReply::WifiAck{false, "het_khoa"}},
      {R"("ok":false,"reason":5)", FindReply::WifiAck{false, std::nullopt}},
      {R"("ok":false,"reason":"a\nb")", FindReply::WifiAck{false, std::nullopt}},
      {R"("ok":false,"reason":")" + std::string(65, 'r') + "\"", FindReply::WifiAck{false, std::nullopt}},
      {R"("ok":"true")", std::nullopt},
      {R"("ok":1)", std::nullopt},
      {R"("reason":"x")", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto reply = FindReply::parse(R"({"nonce":"n","t":"wifi_ack","v":1,)" + c.members + "}", "n");
    ASSERT_EQ(reply.has_value(), c.ack.has_value()) << c.members;
    if (reply) {
      EXPECT_EQ(std::get<FindReply::WifiAck>(reply->v), *c.ack) << c.members;
    }
  }
}

TEST(Find, RepliesAreWrittenSortedAndReadBack) {
  const Ident ident{"p1", "cam7", "C2", "Cổng", "1.0", "/"};
  // Found writes every ident field, with nonce, t and v placed among them in sorted order.
  EXPECT_EQ(FindReply{FindReply::Found{ident}}.to_bytes("0d0c0b0a"),
            R"({"fw":"1.0","model":"C2","name":"Cổng","nonce":"0d0c0b0a","project":"p1","t":"found","uid":"cam7","v":1,"web":"/"})");
  EXPECT_EQ((FindReply{FindReply::WifiAck{false, "psk_sai"}}.to_bytes("n")),
            R"({"nonce":"n","ok":false,"reason":"psk_sai","t":"wifi_ack","v":1})");
  // Networks are written as objects with sorted keys, even though parsing also reads the array
  // form.
  EXPECT_EQ((FindReply{FindReply::Nets{{WifiNet{"a", -40, WifiSec::Open, 2412}}}}.to_bytes("n")),
            R"({"nets":[{"freq":2412,"rssi":-40,"sec":"open","ssid":"a"}],"nonce":"n","t":"nets","v":1})");
  const FindReply replies[] = {
      {FindReply::Found{Ident{"p1", "cam7", "", "", "", std::nullopt}}},
      {FindReply::Hello{ident, std::string(64, 'e')}},
      {FindReply::Nets{}},
      {FindReply::Nets{{WifiNet{"Nhà \"A\"", -71, WifiSec::Wpa, 5180}}}},
      {FindReply::WifiAck{true, std::nullopt}},
  };
  // to_bytes takes the nonce, and the same nonce must be given to parse it back.
  for (const auto& reply : replies) EXPECT_EQ(FindReply::parse(reply.to_bytes("0d0c0b0a"), "0d0c0b0a"), reply);
}

TEST(Find, CameraCutsNetsToTheLongestPrefixThatFits) {
  std::vector<WifiNet> nets;
  // Each SSID is 32 characters and each rssi has two digits, so every entry writes the same length
  // and the cut point is exact.
  for (int i = 0; i < 30; ++i)
    nets.push_back(WifiNet{std::string(30, 'a') + std::to_string(10 + i), -40 - i, WifiSec::Wpa, 5180});
  const std::string datagram = FindReply{FindReply::Nets{nets}}.to_bytes("0d0c0b0a");
  ASSERT_LE(datagram.size(), kMaxDatagramBytes);
  const auto read = FindReply::parse(datagram, "0d0c0b0a");
  ASSERT_TRUE(read.has_value());
  const auto& kept = std::get<FindReply::Nets>(read->v).nets;
  ASSERT_GT(kept.size(), 0u);
  ASSERT_LT(kept.size(), 25u);
  EXPECT_EQ(kept, std::vector<WifiNet>(nets.begin(), nets.begin() + static_cast<std::ptrdiff_t>(kept.size())));
  // One network more would not fit: every entry here writes the same length.
  const std::string one_more = "," + halmo_proto::json::write(
                                         halmo_proto::json::sorted_deep(nets[kept.size()].to_json_value()));
  EXPECT_GT(datagram.size() + one_more.size(), kMaxDatagramBytes);

  // Short names: 25 of 30, whatever fits.
  std::vector<WifiNet> short_nets(30, WifiNet{"x", -1, WifiSec::Open, 1});
  const auto all = FindReply::parse(FindReply{FindReply::Nets{short_nets}}.to_bytes("n"), "n");
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(std::get<FindReply::Nets>(all->v).nets.size(), 25u);

  // Nothing fits: an empty list still goes out.
  EXPECT_EQ((FindReply{FindReply::Nets{{WifiNet{std::string(1400, 'z'), 0, WifiSec::Open, 0}}}}.to_bytes("n")),
            R"({"nets":[],"nonce":"n","t":"nets","v":1})");
}

TEST(Find, RateLimitCountsPerSecondWindow) {
  const RateLimit::Instant t0{};
  // Here up to three requests pass in each one-second window.
  RateLimit limit{std::nullopt, 3, 0};
  struct Step {
    std::chrono::milliseconds at;
    bool allowed;
  };
  // A window starts at the first allowed request and covers one second. Refusals neither count nor
  // extend it, and a time before the window start is refused without resetting it.
  const Step steps[] = {
      {0ms, true},      {100ms, true},  {999ms, true},
      {999ms, false},   // the fourth in the window
      {999ms, false},   // refusals are not counted, nor do they extend the window
      {1000ms, true},   // one second after the window began: a new one
      {1500ms, true},   {1999ms, true}, {1999ms, false},
      {500ms, false},   // before the window began: the clock went back, the window stays
      {2000ms, true},
  };
  for (const auto& step : steps) EXPECT_EQ(limit.allow(t0 + step.at), step.allowed) << step.at.count();

  // A limit of zero refuses every request at every time.
  RateLimit closed{std::nullopt, 0, 0};
  EXPECT_FALSE(closed.allow(t0));
  EXPECT_FALSE(closed.allow(t0 + 5s));
}

// Private sources are 10/8, 172.16/12, 192.168/16 and 100.64/10. Loopback, link-local, public and
// every IPv6 address are refused, including unique-local and IPv4-mapped ones.
TEST(Find, PrivateSourcesAreTheLocalIpv4Ranges) {
  const std::pair<IpAddr, bool> cases[] = {
      {Ipv4{10, 255, 0, 1}, true},
      {Ipv4{10, 0, 0, 0}, true},
      {Ipv4{172, 16, 0, 1}, true},
      {Ipv4{172, 31, 255, 255}, true},
      {Ipv4{172, 15, 255, 255}, false},
      {Ipv4{172, 32, 0, 1}, false},
      {Ipv4{192, 168, 0, 1}, true},
      {Ipv4{192, 169, 0, 1}, false},
      {Ipv4{100, 64, 0, 1}, true},
      {Ipv4{100, 127, 255, 255}, true},
      {Ipv4{100, 63, 255, 255}, false},
      {Ipv4{100, 128, 0, 0}, false},
      {Ipv4{127, 0, 0, 1}, false},
      {Ipv4{169, 254, 1, 1}, false},
      {Ipv4{8, 8, 8, 8}, false},
      {Ipv6{0xfd, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, false},
      {Ipv6{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 10, 0, 0, 1}, false},  // IPv4-mapped
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(private_src(cases[i].first), cases[i].second) << i;
}

}  // namespace
