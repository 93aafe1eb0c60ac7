/*
 * Tests the fetch client of halmo_app_lib::net at three levels: pure rules checked without a
 * network (time-out clamping, header lookup, header value checks, the mapping of curl failures,
 * UTF-8 body decoding), real fetches against the loopback TLS servers from net_server.hpp, and the
 * api_fetch and api_warm commands run through the halmo-invoke tool. The NetServer fixture starts
 * the servers once per suite and keeps the server, its ports and its test root in static members
 * that every test reads. Each fetch runs as a coroutine on the task pool, and `run` bridges it
 * back to a blocking future. Many tests ask the server's /v1/count endpoint before and after, so
 * the difference shows whether a request reached the server and whether a new connection was
 * opened.
 */
#include "halmo_app_lib/net.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "halmo_app_lib/tls.hpp"
#include "halmo_app_lib/update.hpp"
#include "halmo_app_testing/roots.hpp"
#include "halmo_proto/json.hpp"
#include "loopback.hpp"
#include "net_server.hpp"

namespace {

namespace fs = std::filesystem;
namespace json = halmo_proto::json;
using namespace std::chrono_literals;
using halmo_app_lib::net::ClientFailure;
using halmo_app_lib::net::FetchError;
using halmo_app_lib::net::FetchReply;
using halmo_app_lib::net::FetchReq;
using halmo_app_lib::net::HeaderField;
using halmo_app_lib::net::Net;
using halmo_app_lib::net::Outcome;
using halmo_app_testing::roots_trusting;
using loopback::closed_port;

// ---- Rules without a server ----

TEST(NetRules, TimeoutIsClampedBetweenTheDefaultAndHundredFiftySeconds) {
  // One clamping case: the requested milliseconds, or none, and the duration request_timeout must
  // return for a 15 s default.
  struct Case {
    std::optional<std::uint32_t> timeout_ms;
    std::chrono::milliseconds want;
  };
  // The default is the lower bound and 150 s the upper one: 14'999 and 0 rise to 15 s, 15'001
  // stays, and 150'001 and the largest uint32 both fall to 150 s without overflowing.
  const Case cases[] = {
      {std::nullopt, 15s}, {0, 15s},       {14'999, 15s},    {15'000, 15s},
      {15'001, 15'001ms},  {150'000, 150s}, {150'001, 150s}, {4'294'967'295u, 150s},
  };
  for (const auto& c : cases) {
    // The streamed value is the requested time-out, with 0 standing for nullopt, so a failing case
    // can be told apart.
    EXPECT_EQ(halmo_app_lib::net::request_timeout(15s, c.timeout_ms), c.want) << c.timeout_ms.value_or(0);
  }
  // A default above 150 s is its own upper bound.
  EXPECT_EQ(halmo_app_lib::net::request_timeout(200s, 160'000), 200s);
  // With a 200 s default both bounds are 200 s, so 160'000 ms is raised to it and the uint32
  // maximum is cut down to it.
  EXPECT_EQ(halmo_app_lib::net::request_timeout(200s, 4'294'967'295u), 200s);
}

TEST(NetRules, HeaderTakesTheFirstPlainValue) {
  // Name matching ignores case and the first matching field decides even when it is empty:
  // "Retry-After" with "" hides the later "7", and "X-Latin" with a byte above 0x7F hides the
  // later "plain".
  const std::vector<HeaderField> headers = {
      {"content-type", "application/json;\tcharset=utf-8"},
      {"Retry-After", ""},
      {"retry-after", "7"},
      {"X-Latin", "caf\xE9"},
      {"x-del", "a\x7F"},
      {"x-nul", std::string("a\0b", 3)},
      {"x-latin", "plain"},  // a later repetition never counts
  };
  struct Case {
    const char* name;
    std::optional<std::string> want;
  };
  // A tab inside a value still counts as plain; DEL, NUL and high bytes make the first match yield
  // nullopt, and an absent name yields nullopt too.
  const Case cases[] = {
      {"Content-Type", "application/json;\tcharset=utf-8"},
      {"retry-after", ""},
      {"RETRY-AFTER", ""},
      {"x-latin", std::nullopt},
      {"x-del", std::nullopt},
      {"x-nul", std::nullopt},
      {"location", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(halmo_app_lib::net::header(headers, c.name), c.want) << c.name;
}

TEST(NetRules, HeaderValuesRefuseControlBytes) {
  // Pairs of a header value and whether header_value_allowed accepts it: tab and bytes above 0x7F
  // pass, while CR, LF, NUL, DEL and other bytes below 0x20 are refused.
  const std::pair<std::string, bool> cases[] = {
      {"Bearer abc.DEF-123_~+/=", true},
      {"Bearer ", true},
      {"Bearer a\tb", true},
      {"Bearer t\xC3\xA9", true},  // bytes above 0x7F travel as they are
      {"Bearer a\nb", false},
      {"Bearer a\rb", false},
      {std::string("Bearer a\0b", 10), false},
      {"Bearer a\x7F", false},
      {"Bearer a\x1F", false},
  };
  for (const auto& [value, allowed] : cases) {
    EXPECT_EQ(halmo_app_lib::net::header_value_allowed(value), allowed) << value;
  }
}

TEST(NetRules, ClientFailuresMapInOrder) {
  struct Case {
    CURLcode code;
    bool connected;
    FetchError want;
  };
  // The same curl code can map two ways: before connecting, malformed URL, unsupported protocol,
  // bad argument and not built in are refusals, and afterwards they are network failures; a
  // time-out is Network before connecting and Timeout after.
  const Case cases[] = {
      {CURLE_URL_MALFORMAT, false, FetchError::Rejected},
      {CURLE_UNSUPPORTED_PROTOCOL, false, FetchError::Rejected},
      {CURLE_BAD_FUNCTION_ARGUMENT, false, FetchError::Rejected},
      {CURLE_NOT_BUILT_IN, false, FetchError::Rejected},
      // Once the request is on its way, the same codes come from the answer:
      // a broken status line, an unknown version, no HTTP at all.
      {CURLE_UNSUPPORTED_PROTOCOL, true, FetchError::Network},
      {CURLE_URL_MALFORMAT, true, FetchError::Network},
      {CURLE_BAD_FUNCTION_ARGUMENT, true, FetchError::Network},
      {CURLE_COULDNT_RESOLVE_HOST, false, FetchError::Network},
      {CURLE_COULDNT_CONNECT, false, FetchError::Network},
      {CURLE_SSL_CONNECT_ERROR, false, FetchError::Network},
      {CURLE_PEER_FAILED_VERIFICATION, false, FetchError::Network},
      {CURLE_OPERATION_TIMEDOUT, false, FetchError::Network},  // the connect time-out
      {CURLE_OPERATION_TIMEDOUT, true, FetchError::Timeout},
      {CURLE_RECV_ERROR, true, FetchError::Network},
      {CURLE_HTTP2_STREAM, true, FetchError::Network},
      {CURLE_PARTIAL_FILE, true, FetchError::Network},
  };
  for (const auto& c : cases) {
    // classify takes the code together with whether the connection was made, so each case builds a
    // ClientFailure from both.
    EXPECT_EQ(halmo_app_lib::net::classify(ClientFailure{c.code, c.connected}), c.want)
        << curl_easy_strerror(c.code) << " connected=" << c.connected;
  }
}

TEST(NetRules, BodyDecodingReplacesEachMaximalInvalidSubpart) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  // Each maximal invalid subpart becomes one U+FFFD. The literals are split where the next
  // character is a hex digit, so "b", "c" and "d" are not swallowed by the preceding \x escape.
  // For F4 90 80 80, F4 may not be followed by 90, so all four bytes are replaced one by one. A
  // valid three-byte sign followed by a cut-off two-byte prefix gives the sign plus one
  // replacement.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"{\"ten\":\"Nh\xC3\xA0 y\xE1\xBA\xBFn\"} \xF0\x9F\x90\xA6", "{\"ten\":\"Nh\xC3\xA0 y\xE1\xBA\xBFn\"} \xF0\x9F\x90\xA6"},
      {"\xEF\xBB\xBFok", "\xEF\xBB\xBFok"},  // a byte-order mark stays
      // The Unicode Standard's own example: a, F1 80 80, E1 80, C2, b, 80, c, 80, BF, d.
      {"a\xF1\x80\x80\xE1\x80\xC2" "b\x80" "c\x80\xBF" "d", "a" + r + r + r + "b" + r + "c" + r + r + "d"},
      {"\xC0\xAF", r + r},              // overlong forms are never a prefix
      {"\xE0\x80\xAF", r + r + r},
      {"\xED\xA0\x80", r + r + r},      // a surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\xF5x", r + "x"},
      {"\xFF\xFE", r + r},
      {"ab\xE2\x82", "ab" + r},         // cut at the end
      {"\xE2\x82\xAC\xE2\x82", "\xE2\x82\xAC" + r},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  // Streaming the input bytes with the failure shows which case went wrong.
  for (const auto& [bytes, want] : cases) EXPECT_EQ(halmo_app_lib::net::decode_body(bytes), want) << bytes;
}

// ---- A real TLS server on loopback ----

struct Counts {
  // -1 in both fields means the count could not be fetched or parsed, which is what `counts`
  // returns on failure.
  std::int64_t connections = -1;
  std::int64_t requests = -1;
};

// A socket that completes TCP connections in its backlog and never says a
// word: the TLS handshake never ends.
class MuteListener {
 public:
  // The address is zeroed, so sin_port is 0 and the kernel picks a free loopback port; getsockname
  // then reads the chosen port back.
  MuteListener() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // The socket is never accepted from: the kernel completes up to 16 TCP handshakes into the
    // backlog, so the client connects but gets no TLS reply.
    listen(fd_, 16);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~MuteListener() { close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Every suite derived from this fixture runs SetUpTestSuite and TearDownTestSuite around its own
// tests, so the servers are started afresh in the same folder for NetFetch and again for
// NetInvoke.
class NetServer : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id in the folder name keeps test processes that run at the same time apart.
    dir_ = fs::path(testing::TempDir()) / ("halmo_net_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    auto started = net_server::Server::start(dir_ / "server", HALMO_NODE, HALMO_OPENSSL, HALMO_NET_TEST_DIR);
    ASSERT_TRUE(started.ok()) << started.error();
    // Server is move-only with a private default constructor, so it is moved out of the Result
    // into the heap; the unique_ptr controls when the child process ends.
    server_ = std::make_unique<net_server::Server>(std::move(started).value());
    ports_ = server_->ports();
    root_file_ = server_->root_file();
    root_pem_ = server_->root_pem();
  }

  static void TearDownTestSuite() {
    // Resetting first closes the server's input, waits for the child to exit and removes its
    // folder, before the suite's folder is deleted.
    server_.reset();
    fs::remove_all(dir_);
  }

  static std::string base(int port) { return "https://127.0.0.1:" + std::to_string(port); }

  static FetchReq get(int port, std::string path) {
    // The three empty fields are the token, the body and the time-out, in that order.
    return FetchReq{"GET", base(port), std::move(path), std::nullopt, std::nullopt, std::nullopt};
  }

  // Runs one fetch on the task pool and waits for it.
  static Outcome run(const Net& net, FetchReq req) {
    // The promise is shared so the coroutine can still set a value after a time-out here has
    // already returned, without touching a dead object.
    auto done = std::make_shared<std::promise<Outcome>>();
    auto answer = done->get_future();
    // A lambda without captures is called at once with its arguments by value, so they live in the
    // coroutine frame and nothing depends on the lambda object after this statement. `net` itself
    // is held by reference and must outlive the fetch.
    halmo_shell::spawn([](const Net& client, FetchReq request,
                          std::shared_ptr<std::promise<Outcome>> out) -> halmo_shell::Task<void> {
      auto fetch = client.fetch(std::move(request));
      out->set_value(co_await std::move(fetch));
    }(net, std::move(req), done));
    // A hung fetch fails the test after a minute instead of blocking the whole suite.
    if (answer.wait_for(60s) != std::future_status::ready) {
      ADD_FAILURE() << "no answer within a minute";
      // ADD_FAILURE already records the failure; returning a Network error lets the caller's own
      // checks continue.
      return halmo_proto::Err(FetchError(FetchError::Network));
    }
    return answer.get();
  }

  static std::string show(const Outcome& outcome) {
    // Produces a readable line for assertion messages: the reply as JSON or the error's word.
    return outcome ? "reply " + outcome->to_json() : "error " + std::string(outcome.error().word());
  }

  // What the server has seen so far, asked over `net`.
  static Counts counts(const Net& net, int port) {
    // The count is asked over the caller's client, so it reuses that client's pooled connection
    // and does not open a new one.
    const Outcome outcome = run(net, get(port, "/v1/count"));
    // Any failure returns the -1 pair, which tests such as the stranger case rely on.
    if (!outcome) return {};
    const auto parsed = json::parse(outcome->body);
    if (!parsed || !parsed->is_object()) return {};
    return Counts{*parsed->find("connections")->as_i64(), *parsed->find("requests")->as_i64()};
  }

  // A client as start-up builds it, that also trusts the test server's root.
  static std::shared_ptr<Net> trusting_client() { return Net::with_timeout(false, 15s, roots_trusting(root_pem_)); }

  // Static inline members so one server and its ports are shared by every test of the suite
  // without extra definitions.
  static inline fs::path dir_;
  static inline std::unique_ptr<net_server::Server> server_;
  static inline std::string root_file_;
  static inline std::string root_pem_;
  static inline net_server::Ports ports_;
};

// A separate name so fetch tests form their own suite with their own server start.
class NetFetch : public NetServer {};

// Every status, including 302 (which is not followed) and 204 (which has no body), is a reply and
// not an error. The table runs over both ports, so HTTP/2 and HTTP/1.1 must agree exactly.
TEST_F(NetFetch, EveryStatusIsAReplyWithItsUsableHeaders) {
  const auto net = trusting_client();
  struct Case {
    const char* path;
    std::uint16_t status;
    std::optional<std::string> content_type;
    std::optional<std::string> retry_after;
    std::string body;
  };
  const Case cases[] = {
      {"/v1/status/200", 200, "text/plain; charset=utf-8", std::nullopt, "status 200"},
      {"/v1/status/404", 404, "text/plain; charset=utf-8", std::nullopt, "status 404"},
      {"/v1/status/500", 500, "text/plain; charset=utf-8", std::nullopt, "status 500"},
      {"/v1/status/302", 302, "text/plain; charset=utf-8", std::nullopt, "status 302"},  // not followed
      {"/v1/status/204", 204, std::nullopt, std::nullopt, ""},
      {"/v1/bytes/7b7d", 200, std::nullopt, std::nullopt, "{}"},
      {"/v1/hdr/latin1", 200, std::nullopt, "", "{}"},
      {"/v1/hdr/two", 200, "application/json;\tcharset=utf-8", "120", "{}"},
      {"/v1/bytes/61f1808062c0ff", 200, std::nullopt, std::nullopt, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  // ports_.main speaks HTTP/2 and ports_.h1 only HTTP/1.1.
  for (const int port : {ports_.main, ports_.h1}) {
    for (const auto& c : cases) {
      const Outcome outcome = run(*net, get(port, c.path));
      ASSERT_TRUE(outcome) << c.path << " " << show(outcome);
      EXPECT_EQ(*outcome, (FetchReply{c.status, c.content_type, c.retry_after, c.body})) << port << c.path;
    }
  }
}

TEST_F(NetFetch, ARequestCarriesOnlyWhatItAsksFor) {
  const auto net = trusting_client();
  struct Case {
    const char* method;
    std::optional<std::string> token;
    std::optional<std::string> body;
    const char* want;  // the server's view of the request over HTTP/2
  };
  // Headers keep a fixed order. A body, even an empty one, adds content-type and content-length;
  // PATCH without a body still gets content-length 0; GET and DELETE get neither. The PUT length
  // is 20 because it counts UTF-8 bytes: "Nhà yến" is 10 bytes but 7 characters, giving 17
  // characters overall.
  const Case cases[] = {
      {"GET", std::nullopt, std::nullopt,
       R"j({"method":"GET","version":"2.0","headers":[["user-agent","HalmoVadu/0.1.0 (Windows)"],["accept","*/*"]],"body":""})j"},
      {"POST", "t0k.en", "",
       R"j({"method":"POST","version":"2.0","headers":[["user-agent","HalmoVadu/0.1.0 (Windows)"],["accept","*/*"],["authorization","Bearer t0k.en"],["content-type","application/json"],["content-length","0"]],"body":""})j"},
      {"PUT", std::nullopt, R"({"ten":"Nhà yến"})",
       R"j({"method":"PUT","version":"2.0","headers":[["user-agent","HalmoVadu/0.1.0 (Windows)"],["accept","*/*"],["content-type","application/json"],["content-length","20"]],"body":"{\"ten\":\"Nhà yến\"}"})j"},
      {"PATCH", std::nullopt, std::nullopt,
       R"j({"method":"PATCH","version":"2.0","headers":[["user-agent","HalmoVadu/0.1.0 (Windows)"],["accept","*/*"],["content-length","0"]],"body":""})j"},
      {"DELETE", std::nullopt, std::nullopt,
       R"j({"method":"DELETE","version":"2.0","headers":[["user-agent","HalmoVadu/0.1.0 (Windows)"],["accept","*/*"]],"body":""})j"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = run(*net, FetchReq{c.method, base(ports_.main), "/v1/echo", c.token, c.body, std::nullopt});
    ASSERT_TRUE(outcome) << c.method << " " << show(outcome);
    EXPECT_EQ(outcome->status, 200);
    EXPECT_EQ(outcome->body, c.want) << c.method;
  }
  // Over HTTP/1.1 the same, with the host header that version needs. An
  // empty token still sends its header: "Bearer " (the server reads the
  // value without its trailing blank, as HTTP/1.1 says; over HTTP/2 a value
  // that ends in a blank is malformed and servers drop it).
  FetchReq empty_token = get(ports_.h1, "/v1/echo?x=1");
  // An empty token, unlike nullopt, still sends the authorization header.
  empty_token.token = "";
  const Outcome h1 = run(*net, std::move(empty_token));
  ASSERT_TRUE(h1) << show(h1);
  // Over HTTP/1.1 the host header comes first and carries the port; the query string is sent and
  // does not change the echoed headers.
  EXPECT_EQ(h1->body, R"({"method":"GET","version":"1.1","headers":[["host","127.0.0.1:)" + std::to_string(ports_.h1) +
                          R"j("],["user-agent","HalmoVadu/0.1.0 (Windows)"],["accept","*/*"],["authorization","Bearer"]],"body":""})j");
}

TEST_F(NetFetch, RefusedRequestsNeverReachTheServer) {
  const auto net = trusting_client();
  const std::string good = base(ports_.main);
  struct Case {
    std::string method, base, path;
    std::optional<std::string> token;
  };
  // Each of these is refused before any connection: a lowercase or unsupported method, a base with
  // a trailing slash or an uppercase or plain-http scheme, "/v1/" alone, dot segments, a fragment,
  // a path outside /v1/, and a token holding a line break, NUL or DEL.
  const Case cases[] = {
      {"get", good, "/v1/echo", std::nullopt},
      {"HEAD", good, "/v1/echo", std::nullopt},
      {"OPTIONS", good, "/v1/echo", std::nullopt},
      {"GET", good + "/", "/v1/echo", std::nullopt},
      {"GET", "HTTPS://127.0.0.1:" + std::to_string(ports_.main), "/v1/echo", std::nullopt},
      {"GET", "http://127.0.0.1:" + std::to_string(ports_.main), "/v1/echo", std::nullopt},
      {"GET", good, "/v1/", std::nullopt},
      {"GET", good, "/v1/../echo", std::nullopt},
      {"GET", good, "/v1/echo#top", std::nullopt},
      {"GET", good, "/v2/echo", std::nullopt},
      {"GET", good, "/v1/echo", "abc\ndef"},
      {"GET", good, "/v1/echo", "abc\r\nX-Injected: 1"},
      {"GET", good, "/v1/echo", std::string("abc\0", 4)},
      {"GET", good, "/v1/echo", "abc\x7F"},
  };
  // Counts taken over the same client around the loop; equal request and connection totals prove
  // that no refused request opened a connection or reached the server.
  const Counts before = counts(*net, ports_.main);
  for (const auto& c : cases) {
    const Outcome outcome = run(*net, FetchReq{c.method, c.base, c.path, c.token, std::nullopt, std::nullopt});
    ASSERT_FALSE(outcome) << c.method << " " << c.base << c.path;
    EXPECT_EQ(outcome.error(), FetchError::Rejected) << c.method << " " << c.base << c.path;
  }
  const Counts after = counts(*net, ports_.main);
  EXPECT_EQ(after.requests, before.requests);
  EXPECT_EQ(after.connections, before.connections);

  // One more byte after "/v1/" is a path.
  const Outcome accepted = run(*net, get(ports_.main, "/v1/x"));
  // "/v1/x" passes the client's rules; the 400 comes from the server, so it is a reply and not a
  // refusal.
  ASSERT_TRUE(accepted) << show(accepted);
  EXPECT_EQ(accepted->status, 400);
}

TEST_F(NetFetch, BodiesAboveOneMebibyteAreTooLarge) {
  const auto net = trusting_client();
  struct Case {
    const char* path;
    bool ok;
  };
  // The limit is 1'048'576 bytes inclusive, checked both for a body whose size is announced and
  // for a streamed one; one byte more, or 50 MB, gives TooLarge.
  const Case cases[] = {
      {"/v1/big/announced/1048576", true},
      {"/v1/big/announced/1048577", false},
      {"/v1/big/announced/50000000", false},
      {"/v1/big/streamed/1048576", true},
      {"/v1/big/streamed/1048577", false},
      {"/v1/big/streamed/50000000", false},
  };
  for (const int port : {ports_.main, ports_.h1}) {
    for (const auto& c : cases) {
      const Outcome outcome = run(*net, get(port, c.path));
      if (c.ok) {
        ASSERT_TRUE(outcome) << port << c.path << " " << show(outcome);
        // An accepted body must arrive whole: exactly 1 MiB of 'a'.
        EXPECT_EQ(outcome->body, std::string(1'048'576, 'a')) << port << c.path;
      } else {
        ASSERT_FALSE(outcome) << port << c.path;
        EXPECT_EQ(outcome.error(), FetchError::TooLarge) << port << c.path;
      }
    }
  }
}

TEST_F(NetFetch, UnreachableOrUntrustedServersAreNetworkFailures) {
  const auto net = trusting_client();
  // Nothing listens on closed_port(), so the connect fails as a network error.
  const Outcome closed = run(*net, get(closed_port(), "/v1/echo"));
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error(), FetchError::Network);

  const Counts before = counts(*net, ports_.stranger);
  const Outcome stranger = run(*net, get(ports_.stranger, "/v1/echo"));
  ASSERT_FALSE(stranger) << show(stranger);
  EXPECT_EQ(stranger.error(), FetchError::Network);
  // The count request to the stranger fails in the handshake too, so `before` keeps Counts'
  // default of -1.
  EXPECT_EQ(before.requests, -1);  // the count itself was refused too

  // The test root is trusted only by a client built with it.
  const auto without_test_root = Net::with_timeout(false, 15s, halmo_app_lib::tls::Roots::compiled());
  const Outcome untrusted = run(*without_test_root, get(ports_.main, "/v1/echo"));
  ASSERT_FALSE(untrusted) << show(untrusted);
  EXPECT_EQ(untrusted.error(), FetchError::Network);

  // Plain http to loopback passes the address rule only when allowed.
  const auto loopback = Net::create(true);
  const Outcome plain = run(*loopback, FetchReq{"GET", "http://127.0.0.1:" + std::to_string(closed_port()), "/v1/echo",
                                                std::nullopt, std::nullopt, std::nullopt});
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error(), FetchError::Network);
}

// The updater's client has redirects and limits of its own, but the fetch's
// TLS set-up: it trusts and refuses the very servers the fetch does.
TEST_F(NetFetch, TheUpdatersClientTrustsAndRefusesTheServersTheFetchDoes) {
  using halmo_app_lib::tls::Roots;
  const auto with_test_root = roots_trusting(root_pem_);
  struct Case {
    const char* what;
    int port;
    std::shared_ptr<const Roots> roots;
    bool ok;
  };
  // Both clients must agree in every case: trusted HTTP/1.1 and HTTP/2 pass, and the compiled
  // roots alone, the untrusted root, the cipher outside the set and TLS 1.1 all fail.
  const Case cases[] = {
      {"HTTP/1.1", ports_.h1, with_test_root, true},
      {"HTTP/2", ports_.main, with_test_root, true},
      {"the compiled-in roots alone", ports_.main, Roots::compiled(), false},
      {"a root nobody trusts", ports_.stranger, with_test_root, false},
      {"a cipher outside the set", ports_.cbc, with_test_root, false},
      {"TLS 1.1", ports_.tls11, with_test_root, false},
  };
  for (const auto& c : cases) {
    // A fresh client per case keeps a pooled connection from one set of roots from serving the
    // next case.
    const Outcome fetched = run(*Net::with_timeout(false, 15s, c.roots), get(c.port, "/v1/echo"));
    EXPECT_EQ(static_cast<bool>(fetched), c.ok) << c.what << ": " << show(fetched);
    if (!fetched) {
      EXPECT_EQ(fetched.error(), FetchError::Network) << c.what;
    }

    const auto updated = halmo_app_lib::update::Http(c.roots).get_manifest(base(c.port) + "/v1/echo");
    EXPECT_EQ(static_cast<bool>(updated), c.ok) << c.what << ": " << (updated ? "" : updated.error().description);
    if (updated) {
      EXPECT_EQ(updated->status, 200) << c.what;
    } else {
      // The updater reports every handshake refusal as an Http failure, while the fetch reports it
      // as Network.
      EXPECT_EQ(updated.error().kind, halmo_app_lib::update::Failure::Kind::Http) << c.what;
    }
  }
}

// An answer that is not HTTP arrives after the request left: the failure
// is the network's, not a refusal of the request.
TEST_F(NetFetch, BrokenAnswersAreNetworkFailures) {
  const auto net = trusting_client();
  const Outcome fine = run(*net, get(ports_.raw, "/v1/raw/ok"));
  ASSERT_TRUE(fine) << show(fine);
  EXPECT_EQ(*fine, (FetchReply{200, std::nullopt, std::nullopt, "{}"}));
  // Each of these raw answers arrives after the request was sent, so it takes the connected branch
  // of classify and becomes Network, not Rejected.
  for (const char* path : {"/v1/raw/status_2x0", "/v1/raw/version_1_2", "/v1/raw/status_099", "/v1/raw/ssh"}) {
    const Outcome outcome = run(*net, get(ports_.raw, path));
    ASSERT_FALSE(outcome) << path << " " << show(outcome);
    EXPECT_EQ(outcome.error(), FetchError::Network) << path;
  }
}

TEST_F(NetFetch, AHandshakeThatNeverEndsFailsAtTheConnectTimeout) {
  const auto net = trusting_client();
  MuteListener mute;
  const auto start = std::chrono::steady_clock::now();
  // The TCP connect succeeds but the handshake stalls, so the connect time-out ends it as Network
  // rather than Timeout.
  const Outcome outcome = run(*net, get(mute.port(), "/v1/echo"));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), FetchError::Network);
  // Between 4.9 s and 8 s: the connect time-out fires, well before the 15 s request time-out.
  EXPECT_GE(elapsed, 4900ms);
  EXPECT_LT(elapsed, 8s);
}

TEST_F(NetFetch, AServerThatNeverAnswersTimesOutAtTheClampedTimeout) {
  const auto net = trusting_client();
  FetchReq req = get(ports_.main, "/v1/silent");
  // 1 ms is below the 15 s default, so request_timeout raises it to 15 s.
  req.timeout_ms = 1;  // clamped up to the 15 s default
  const auto start = std::chrono::steady_clock::now();
  const Outcome outcome = run(*net, std::move(req));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(outcome) << show(outcome);
  EXPECT_EQ(outcome.error(), FetchError::Timeout);
  // At least about 15 s shows the clamp took effect; under 18 s shows the request time-out and not
  // some later bound ended it.
  EXPECT_GE(elapsed, 14900ms);
  EXPECT_LT(elapsed, 18s);
}

TEST_F(NetFetch, RequestsToOneServerShareOneConnection) {
  for (const int port : {ports_.main, ports_.h1}) {
    // A fresh client per port, so the first count opens exactly the one connection under test.
    const auto net = trusting_client();
    const Counts first = counts(*net, port);  // opens the client's connection
    for (int i = 0; i < 3; ++i) {
      const Outcome outcome = run(*net, get(port, "/v1/echo"));
      ASSERT_TRUE(outcome) << show(outcome);
    }
    const Counts later = counts(*net, port);
    EXPECT_EQ(later.connections, first.connections) << port;  // no second TLS handshake
    // The count requests add nothing to the totals they report, so exactly the three fetches
    // appear.
    EXPECT_EQ(later.requests, first.requests + 3) << port;
  }
}

// A program may exit the moment its client is gone: the client's end must
// close its connections and leave nothing of it running, or the exit's
// clean-up of the TLS library races the closing and corrupts the heap.
TEST_F(NetFetch, AClientsEndClosesItsConnectionsBeforeItReturns) {
  const auto roots = roots_trusting(root_pem_);
  // The roots are shared into the client, so their use count shows whether anything in the client
  // still lives.
  auto net = Net::with_timeout(false, 15s, roots);
  const Outcome outcome = run(*net, get(ports_.main, "/v1/echo"));  // leaves a pooled connection
  ASSERT_TRUE(outcome) << show(outcome);
  // Dropping the only reference destroys the client while its pooled connection is still open.
  net.reset();
  EXPECT_EQ(roots.use_count(), 1);  // the engine, its handles and connections are gone
}

TEST_F(NetFetch, FetchesInFlightTogetherShareOneHttp2Connection) {
  const auto net = trusting_client();
  const Counts first = counts(*net, ports_.main);
  std::vector<std::future<Outcome>> answers;
  // Eight threads call `run` at once, so the fetches overlap. If an assertion below returns early,
  // the futures from std::async still wait for their threads in their destructors, so `net`
  // outlives every fetch.
  for (int i = 0; i < 8; ++i) answers.push_back(std::async(std::launch::async, [&] { return run(*net, get(ports_.main, "/v1/echo")); }));
  for (auto& answer : answers) {
    const Outcome outcome = answer.get();
    ASSERT_TRUE(outcome) << show(outcome);
  }
  const Counts later = counts(*net, ports_.main);
  // The same connection total shows that HTTP/2 multiplexed all eight fetches onto the client's
  // one connection.
  EXPECT_EQ(later.connections, first.connections);
  EXPECT_EQ(later.requests, first.requests + 8);
}

TEST_F(NetFetch, WarmingOpensTheConnectionLaterFetchesUse) {
  const auto net = trusting_client();
  auto warm = [&](std::string address) {
    std::promise<std::optional<FetchError>> done;
    auto answer = done.get_future();
    // The promise is moved into the coroutine frame; answer.get() waits without a bound for the
    // warm to finish.
    halmo_shell::spawn([](const Net& client, std::string where,
                          std::promise<std::optional<FetchError>> out) -> halmo_shell::Task<void> {
      auto task = halmo_app_lib::net::warm(client, std::move(where));
      out.set_value(co_await std::move(task));
    }(*net, std::move(address), std::move(done)));
    return answer.get();
  };
  // The count goes over a separate fresh client so that `net` opens no connection before warming.
  const Counts before = counts(*trusting_client(), ports_.main);
  EXPECT_EQ(warm(base(ports_.main)), std::nullopt);  // "/v1/health" answers 503: still warm
  const Counts after = counts(*net, ports_.main);
  // Warming alone opened one new connection and sent one request; the later count over `net`
  // reuses that connection.
  EXPECT_EQ(after.connections, before.connections + 1);
  EXPECT_EQ(after.requests, before.requests + 1);

  EXPECT_EQ(warm(base(closed_port())), FetchError(FetchError::Network));
  // The warm address follows the fetch's base rules: a trailing slash is refused before any
  // connection.
  EXPECT_EQ(warm(base(ports_.main) + "/"), FetchError(FetchError::Rejected));
}

// ---- The commands through halmo-invoke ----

class NetInvoke : public NetServer {
 protected:
  // Feeds `input` to the tool with fresh folders and `options` (by default
  // the test root), adding `environment` (NAME=value words) to its empty
  // environment; the tool must end with `status`.
  static std::vector<std::string> invoke(const std::string& input, const std::string& options = "--ca-file " + root_file_,
                                         int status = 0, const std::string& environment = "") {
    // Each call starts with a new folder, so no cache or home state from an earlier call leaks in.
    const fs::path run = dir_ / "invoke";
    fs::remove_all(run);
    fs::create_directories(run / "home");
    std::ofstream(run / "in") << input;
    // env -i empties the environment, so only HOME, XDG_CACHE_HOME and the given words reach the
    // tool; stderr is dropped and only stdout lines are compared.
    const std::string command = "env -i HOME=" + (run / "home").string() + " XDG_CACHE_HOME=" +
                                (run / "cache").string() + " " + environment + " " + HALMO_INVOKE_TOOL + " " + options + " < " +
                                (run / "in").string() + " > " + (run / "out").string() + " 2> /dev/null";
    // std::system returns a wait status, so WIFEXITED and WEXITSTATUS are needed to read the
    // tool's exit code.
    const int raw = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == status) << command;
    std::vector<std::string> lines;
    std::ifstream out(run / "out");
    for (std::string line; std::getline(out, line);) lines.push_back(line);
    return lines;
  }

  static std::string fetch_line(const std::string& method, int port, const std::string& path,
                                const std::string& extra = "") {
    // `extra` goes right after the path inside the req object, so it must start with a comma, as
    // in the token case.
    return R"({"cmd":"api_fetch","args":{"req":{"method":")" + method + R"(","base":")" + base(port) +
           R"(","path":")" + path + "\"" + extra + "}}}\n";
  }
};

// The seven requests in the final count are the echo, the 404, the bytes, the latin1 header, the
// oversized announced body, the POST and the warm; the h1 fetch does not appear in the main port's
// count, and refused or closed ones never reach any server.
TEST_F(NetInvoke, TheCommandsAnswerAsThePageExpects) {
  const int closed = closed_port();
  // The POST line passes req as a positional array (method, base, path, token, body, time-out);
  // with a null body it gets no content-type, unlike the empty-body POST in the fetch tests.
  const std::string input =
      fetch_line("GET", ports_.main, "/v1/echo") +
      fetch_line("GET", ports_.main, "/v1/status/404") +
      fetch_line("GET", ports_.main, "/v1/bytes/7b2261223ac0a27d") +
      fetch_line("GET", ports_.main, "/v1/hdr/latin1") +
      fetch_line("GET", ports_.main, "/v1/big/announced/1048577") +
      fetch_line("GET", ports_.h1, "/v1/big/streamed/1048577") +
      fetch_line("GET", ports_.main, "/v1/../echo") +
      fetch_line("get", ports_.main, "/v1/echo") +
      fetch_line("GET", ports_.main, "/v1/echo", R"(,"token":"abc\ndef")") +
      fetch_line("GET", closed, "/v1/echo") +
      R"({"cmd":"api_fetch","args":{"req":["POST",")" + base(ports_.main) + R"(","/v1/echo","t",null,null]}})" + "\n" +
      R"({"cmd":"api_warm","args":{"base":")" + base(ports_.main) + "\"}}\n" +
      R"({"cmd":"api_warm","args":{"base":")" + base(closed) + "\"}}\n" +
      fetch_line("GET", ports_.main, "/v1/count");
  // One output line per input line, in order, as "ok" with JSON or "err" with the error word; a
  // successful warm answers "ok null".
  const std::vector<std::string> want = {
      R"j(ok {"status":200,"content_type":"application/json","retry_after":null,"body":"{\"method\":\"GET\",\"version\":\"2.0\",\"headers\":[[\"user-agent\",\"HalmoVadu/0.1.0 (Windows)\"],[\"accept\",\"*/*\"]],\"body\":\"\"}"})j",
      R"(ok {"status":404,"content_type":"text/plain; charset=utf-8","retry_after":null,"body":"status 404"})",
      "ok {\"status\":200,\"content_type\":null,\"retry_after\":null,\"body\":\"{\\\"a\\\":\xEF\xBF\xBD\xEF\xBF\xBD}\"}",
      R"(ok {"status":200,"content_type":null,"retry_after":"","body":"{}"})",
      R"(err "too_large")",
      R"(err "too_large")",
      R"(err "rejected")",
      R"(err "rejected")",
      R"(err "rejected")",
      R"(err "network")",
      R"j(ok {"status":200,"content_type":"application/json","retry_after":null,"body":"{\"method\":\"POST\",\"version\":\"2.0\",\"headers\":[[\"user-agent\",\"HalmoVadu/0.1.0 (Windows)\"],[\"accept\",\"*/*\"],[\"authorization\",\"Bearer t\"],[\"content-length\",\"0\"]],\"body\":\"\"}"})j",
      R"(ok null)",
      R"(err "network")",
      // The suite's own server: everything but the refused requests reached
      // it, over the one connection the tool's client opened.
      R"(ok {"status":200,"content_type":"application/json","retry_after":null,"body":"{\"connections\":1,\"requests\":7}"})",
  };
  EXPECT_EQ(invoke(input), want);
}

TEST_F(NetInvoke, BrokenAnswersRejectWithNetwork) {
  // Through the tool, each broken raw answer becomes the word "network", and a good raw answer
  // still works afterwards on the same port.
  const std::string input = fetch_line("GET", ports_.raw, "/v1/raw/status_2x0") +
                            fetch_line("GET", ports_.raw, "/v1/raw/version_1_2") +
                            fetch_line("GET", ports_.raw, "/v1/raw/status_099") +
                            fetch_line("GET", ports_.raw, "/v1/raw/ssh") +
                            fetch_line("GET", ports_.raw, "/v1/raw/ok");
  const std::vector<std::string> want = {
      R"(err "network")",
      R"(err "network")",
      R"(err "network")",
      R"(err "network")",
      R"(ok {"status":200,"content_type":null,"retry_after":null,"body":"{}"})",
  };
  EXPECT_EQ(invoke(input), want);
}

// The test root comes only from the option: neither the tool without it nor
// the environment's old test setting makes the server trusted.
TEST_F(NetInvoke, TheTestRootIsTrustedOnlyThroughTheOption) {
  const std::string input = fetch_line("GET", ports_.main, "/v1/echo");
  // With no options the tool trusts only its own roots, so the test server's certificate fails.
  EXPECT_EQ(invoke(input, ""), std::vector<std::string>{R"(err "network")"});
  // The environment word is passed but does not add the test root.
  EXPECT_EQ(invoke(input, "", 0, "HALMO_TEST_CA_FILE=" + root_file_), std::vector<std::string>{R"(err "network")"});
  // An option it cannot use stops the tool before anything starts.
  for (const std::string& options : {std::string("--ca-file"), std::string("--ca-file /nonexistent.pem"),
                                     std::string("--trust-all")}) {
    EXPECT_EQ(invoke(input, options, 2), std::vector<std::string>{}) << options;
  }
}

}  // namespace
