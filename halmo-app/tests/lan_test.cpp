/*
 * Tests the LAN layer from its parsing rules up to the halmo-invoke tool. It covers address and
 * net parsing, the target list, nonce seeding, the timed request exchange on scripted fake
 * sockets, discovery and provisioning against a camera simulator run as a child process on
 * loopback, and the commands inside a headless App. FakeNet hands out FakeUdp sockets by FakePlan
 * in turn and records each socket's activity in a shared Seen that outlives it, so a test can
 * inspect sends, timeouts and closing after exchange returns. Camsim learns its port from a
 * "ready" line in its output file and later reads logged requests from that file.
 */
#include "halmo_app_lib/lan.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "halmo_app_lib/handlers.hpp"
#include "halmo_proto/find.hpp"
#include "halmo_shell/headless.hpp"

// Passed to posix_spawn so the simulator inherits the test's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace lan = halmo_app_lib::lan;
using namespace std::chrono_literals;
using halmo_proto::find::FindReply;
using halmo_proto::find::FindReq;
using lan::Endpoint;
using lan::FoundCamera;
using lan::LanError;
using lan::SetupAck;
using lan::Timing;
using Clock = std::chrono::steady_clock;

// The port defaults to lan::kPort, which the expectations below show as 30312.
Endpoint at(const char* ip, std::uint16_t port = lan::kPort) { return Endpoint(asio::ip::make_address_v4(ip), port); }

// Formats "a.b.c.d:port", the form every target expectation compares.
std::string text_of(const Endpoint& target) {
  return target.address().to_string() + ":" + std::to_string(target.port());
}

// A 64-digit key of both letter cases.
const std::string kPsk = "00112233445566778899aabbccddeeffFFEEDDCCBBAA99887766554433221100";

// ---- Rules ----

TEST(LanTargets, TheBroadcastTargetThenTheFirstSevenDistinctAddresses) {
  struct Case {
    std::vector<std::string> extra;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {{}, {"255.255.255.255:30312"}},
      {{" 192.168.1.20\t", "192.168.1.20", "camera", "255.255.255.255", "192.168.001.2"},
       {"255.255.255.255:30312", "192.168.1.20:30312"}},
      {{"\u00a010.0.0.1\u3000", "\n10.0.0.2 x"}, {"255.255.255.255:30312", "10.0.0.1:30312"}},
      {{"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5", "10.0.0.6", "10.0.0.7", "10.0.0.8", "10.0.0.9",
        "10.0.0.10"},
       {"255.255.255.255:30312", "10.0.0.1:30312", "10.0.0.2:30312", "10.0.0.3:30312", "10.0.0.4:30312",
        "10.0.0.5:30312", "10.0.0.6:30312", "10.0.0.7:30312"}},
      // Unreadable and repeated texts do not count towards the seven.
      {{"10.0.0.1", "x", "10.0.0.1", "10.0.0.2", "", "10.0.0.3", "10.0.0.4", "10.0.0.5", "10.0.0.6", "10.0.0.7",
        "10.0.0.8"},
       {"255.255.255.255:30312", "10.0.0.1:30312", "10.0.0.2:30312", "10.0.0.3:30312", "10.0.0.4:30312",
        "10.0.0.5:30312", "10.0.0.6:30312", "10.0.0.7:30312"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const Endpoint& target : lan::default_targets(c.extra)) got.push_back(text_of(target));
    EXPECT_EQ(got, c.want) << testing::PrintToString(c.extra);
  }

  lan::Settings loopback;
  loopback.broadcast = asio::ip::make_address_v4("127.0.0.1");
  loopback.port = 4000;
  std::vector<std::string> got;
  for (const Endpoint& target : lan::default_targets(std::vector<std::string>{"127.0.0.1", "127.0.0.2"}, loopback)) {
    got.push_back(text_of(target));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"127.0.0.1:4000", "127.0.0.2:4000"}));
}

TEST(LanTargets, AddressesAreDottedDecimalWithoutLeadingZeros) {
  const std::pair<const char*, bool> cases[] = {
      {"0.0.0.0", true},
      {"255.255.255.255", true},
      {"10.0.0.1", true},
      {"192.168.100.1", true},
      {"", false},
      {"1.2.3", false},
      {"1.2.3.4.5", false},
      {"256.0.0.1", false},
      {"01.2.3.4", false},
      {"1.2.3.04", false},
      {"1.2.3.00", false},
      {"+1.2.3.4", false},
      {"-1.2.3.4", false},
      {"1..3.4", false},
      {"1.2.3.4.", false},
      {".1.2.3", false},
      {"1.2.3.4 ", false},
      {"1.2.3.a", false},
      {"0x1.2.3.4", false},
      {"1000.1.1.1", false},
      {"\u0661.2.3.4", false},  // an Arabic-Indic digit one
  };
  for (const auto& [text, ok] : cases) {
    const auto address = lan::parse_ipv4(text);
    EXPECT_EQ(address.has_value(), ok) << text;
    if (address) {
      EXPECT_EQ(address->to_string(), text);
    }
  }
}

TEST(LanNet, AnIntegerOfEitherSignOrNothing) {
  using lan::NetValue;
  struct Case {
    std::optional<std::string> net;
    std::optional<std::optional<NetValue>> want;  // nothing: "bad_input"
  };
  // An empty inner optional means "no net", which is different from the outer nullopt that marks
  // bad input.
  const std::optional<NetValue> none;
  // Absent or blank text gives no net. A decimal integer, with an optional sign and surrounding
  // blanks, gives a NetValue: uint64 for non-negative values and int64 for negative ones, while
  // "-0" stays signed. A value outside either range, a doubled sign, inner blanks, a fraction or
  // hex gives BadInput.
  const Case cases[] = {
      {std::nullopt, none},
      {"", none},
      {" \t\u00a0", none},
      {"42", NetValue(std::uint64_t{42})},
      {"+42", NetValue(std::uint64_t{42})},
      {" 007 ", NetValue(std::uint64_t{7})},
      {"-3", NetValue(std::int64_t{-3})},
      {"-0", NetValue(std::int64_t{0})},
      {"18446744073709551615", NetValue(std::uint64_t{UINT64_MAX})},
      {"-9223372036854775808", NetValue(std::int64_t{INT64_MIN})},
      {"18446744073709551616", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"4x", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"4 2", std::nullopt},
      {"+-1", std::nullopt},
      {"-+1", std::nullopt},
      {"1.5", std::nullopt},
      {"0x10", std::nullopt},
      {"192.168.1.2", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto read = lan::parse_net(c.net);
    ASSERT_EQ(read.ok(), c.want.has_value()) << c.net.value_or("(absent)");
    if (read) {
      EXPECT_EQ(read.value(), *c.want) << c.net.value_or("(absent)");
    } else {
      EXPECT_EQ(read.error(), LanError::BadInput);
    }
    // setup_net must give the same result as parse_net on every input.
    EXPECT_EQ(lan::setup_net(c.net), read);
  }
}

TEST(LanNonce, FromTheRandomSourceOrElseTheClock) {
  // The source fills bytes 1, 2, 3, 4, and the seed 0x04030201 shows the first four bytes read
  // least significant first.
  EXPECT_EQ(lan::nonce_seed([](std::span<std::uint8_t> out) {
              for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i + 1);
              return true;
            }),
            0x04030201u);
  const auto epoch = std::chrono::system_clock::time_point();
  // clock_seed uses only the sub-second nanoseconds, with their byte order reversed. 0x01020304
  // gives 0x04030201, and 999999999 (0x3B9AC9FF) gives 0xFFC99A3B. Whole seconds add nothing, so 7
  // s gives 0, and a time before the epoch gives 0.
  EXPECT_EQ(lan::clock_seed(epoch + 1234s + std::chrono::nanoseconds(0x01020304)), 0x04030201u);
  EXPECT_EQ(lan::clock_seed(epoch + 7s), 0u);
  EXPECT_EQ(lan::clock_seed(epoch + std::chrono::nanoseconds(999'999'999)), 0xFFC99A3Bu);
  EXPECT_EQ(lan::clock_seed(epoch - 1s + std::chrono::nanoseconds(5)), 0u);
  // A failing source still gives a seed: the clock's, which a few calls
  // apart cannot all repeat.
  const auto failing = [](std::span<std::uint8_t>) { return false; };
  const std::uint32_t first = lan::nonce_seed(failing);
  bool moved = false;
  // Up to 100 tries 1 ms apart, so a clock-based seed has time to change.
  for (int i = 0; i < 100 && !moved; ++i) {
    std::this_thread::sleep_for(1ms);
    moved = lan::nonce_seed(failing) != first;
  }
  EXPECT_TRUE(moved);
}

// ---- The exchange, on sockets that fail where they are told to ----

struct Delivery {
  // The bytes the fake hands to receive, with the sender it reports.
  std::string bytes;
  Endpoint from;
};

// How one fake socket behaves.
struct FakePlan {
  bool opens = true;
  bool broadcast = true;
  // Gets the zero-based index of the send across the socket's life; returning false makes that
  // send_to fail.
  std::function<bool(std::size_t nth_send)> send_ok = [](std::size_t) { return true; };
  int timeouts_allowed = INT_MAX;  // calls of set_receive_timeout that succeed
  bool receive_fails = false;      // with nothing to deliver, fail at once instead of waiting
  // What arrives, made from the first request sent.
  std::function<std::vector<Delivery>(std::string_view request)> replies = {};
};

// What one fake socket saw; outlives it.
struct Seen {
  // Send times are recorded relative to this moment.
  Clock::time_point opened = Clock::now();
  std::vector<std::pair<Clock::duration, std::string>> sends;  // when and to whom
  std::vector<std::string> requests;
  std::vector<std::chrono::microseconds> timeouts;
  int receives = 0;
  bool closed = false;
};

// Replies are queued when the first request is sent. receive copies each queued datagram, cut to
// the buffer size. With nothing queued, it either fails at once or sleeps the last set time-out
// and reports TimedOut, like a blocking socket. set_receive_timeout succeeds while its call count
// is at most timeouts_allowed; with a limit of 1, the first call succeeds and the second fails.
class FakeUdp final : public lan::Udp {
 public:
  FakeUdp(FakePlan plan, std::shared_ptr<Seen> seen) : plan_(std::move(plan)), seen_(std::move(seen)) {}
  ~FakeUdp() override { seen_->closed = true; }

  bool enable_broadcast() override { return plan_.broadcast; }
  bool send_to(std::string_view bytes, const Endpoint& to) override {
    const std::size_t nth = seen_->sends.size();
    seen_->sends.emplace_back(Clock::now() - seen_->opened, text_of(to));
    seen_->requests.emplace_back(bytes);
    if (nth == 0 && plan_.replies) {
      for (auto& delivery : plan_.replies(bytes)) inbox_.push_back(std::move(delivery));
    }
    return plan_.send_ok(nth);
  }
  bool set_receive_timeout(std::chrono::microseconds timeout) override {
    seen_->timeouts.push_back(timeout);
    timeout_ = timeout;
    return static_cast<int>(seen_->timeouts.size()) <= plan_.timeouts_allowed;
  }
  halmo_proto::Result<lan::Datagram, lan::Miss> receive(std::span<char> buffer) override {
    ++seen_->receives;
    if (!inbox_.empty()) {
      Delivery next = std::move(inbox_.front());
      inbox_.pop_front();
      const std::size_t size = std::min(next.bytes.size(), buffer.size());
      std::copy_n(next.bytes.data(), size, buffer.data());
      return lan::Datagram{size, next.from};
    }
    if (plan_.receive_fails) return halmo_proto::Err(lan::Miss::Failed);
    std::this_thread::sleep_for(timeout_);
    return halmo_proto::Err(lan::Miss::TimedOut);
  }

 private:
  FakePlan plan_;
  std::shared_ptr<Seen> seen_;
  std::deque<Delivery> inbox_;
  // Used if receive runs before any time-out has been set.
  std::chrono::microseconds timeout_{1000};
};

// Opens fake sockets by the plans in turn (the last plan for any beyond).
struct FakeNet {
  std::vector<FakePlan> plans;
  std::vector<std::shared_ptr<Seen>> seen = {};

  // The opener captures this, so the FakeNet must outlive every exchange using it. A Seen is
  // recorded even when opening fails, so seen.size() counts attempts. Sockets beyond the plans
  // reuse the last plan.
  lan::OpenUdp opener() {
    return [this]() -> std::unique_ptr<lan::Udp> {
      const FakePlan& plan = plans[std::min(seen.size(), plans.size() - 1)];
      seen.push_back(std::make_shared<Seen>());
      if (!plan.opens) return nullptr;
      return std::make_unique<FakeUdp>(plan, seen.back());
    };
  }
};

// Never ends the exchange, so it runs until the window is over.
const lan::ReplyHandler kListen = [](std::string_view, const Endpoint&, std::uint32_t) { return false; };

TEST(LanExchange, EachBurstGoesToEveryTargetInTurnOnSchedule) {
  FakeNet net{{FakePlan{}}};
  const std::vector<Endpoint> targets = {at("255.255.255.255"), at("10.0.0.9")};
  const auto start = Clock::now();
  // Timing{300ms, 100ms, 3} means a 300 ms window and three bursts 100 ms apart. Bursts at 0, 100
  // and 200 ms over two targets make six sends in target order, and the exchange ends with
  // WindowOver after at least 300 ms.
  const auto ended = lan::exchange(targets, "req", Timing{300ms, 100ms, 3}, kListen, net.opener());
  const auto took = Clock::now() - start;
  ASSERT_TRUE(ended.ok());
  EXPECT_EQ(ended.value(), lan::Ended::WindowOver);
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 600ms);

  ASSERT_EQ(net.seen.size(), 1u);
  const Seen& seen = *net.seen[0];
  EXPECT_TRUE(seen.closed);
  ASSERT_EQ(seen.sends.size(), 6u);
  for (std::size_t i = 0; i < seen.sends.size(); ++i) {
    const auto burst = static_cast<int>(i / 2);
    EXPECT_EQ(seen.sends[i].second, i % 2 == 0 ? "255.255.255.255:30312" : "10.0.0.9:30312") << i;
    EXPECT_GE(seen.sends[i].first, burst * 100ms) << i;
    EXPECT_LT(seen.sends[i].first, burst * 100ms + 90ms) << i;
    EXPECT_EQ(seen.requests[i], "req");
  }
  // Listening waits at most until the next burst or the end, never less
  // than a millisecond.
  for (const auto timeout : seen.timeouts) {
    EXPECT_GE(timeout, 1ms);
    EXPECT_LE(timeout, 200ms);
  }
}

TEST(LanExchange, SocketFaultsEndInNoSocketAndLaterSendFailuresDoNot) {
  struct Case {
    const char* what;
    FakePlan plan;
    std::vector<Endpoint> targets;
    bool no_socket;
    std::size_t sends;  // sends tried
  };
  // NoSocket is expected, without waiting for the window, when the socket cannot open, when
  // broadcast is refused while a target ends in 255, when no send of the first burst succeeds, or
  // when a receive time-out cannot be set. Failed sends in later bursts are tolerated. With one
  // target, the second time-out is set after the second send, which gives a count of two.
  const std::vector<Endpoint> one = {at("192.168.100.1")};
  const std::vector<Endpoint> two = {at("255.255.255.255"), at("10.0.0.9")};
  std::vector<Case> cases;
  cases.push_back({"cannot open", FakePlan{.opens = false}, two, true, 0});
  cases.push_back({"broadcast refused, a target ends in 255", FakePlan{.broadcast = false}, two, true, 0});
  cases.push_back({"broadcast refused, no target ends in 255", FakePlan{.broadcast = false}, one, false, 3});
  cases.push_back(
      {"no send of the first burst", FakePlan{.send_ok = [](std::size_t n) { return n >= 2; }}, two, true, 2});
  cases.push_back(
      {"one send of the first burst", FakePlan{.send_ok = [](std::size_t n) { return n != 0; }}, two, false, 6});
  cases.push_back(
      {"no send of the later bursts", FakePlan{.send_ok = [](std::size_t n) { return n == 0; }}, one, false, 3});
  cases.push_back({"the receive time-out cannot be set", FakePlan{.timeouts_allowed = 0}, one, true, 1});
  cases.push_back({"the second receive time-out cannot be set", FakePlan{.timeouts_allowed = 1}, one, true, 2});

  for (const auto& c : cases) {
    FakeNet net{{c.plan}};
    const auto start = Clock::now();
    const auto ended = lan::exchange(c.targets, "req", Timing{150ms, 50ms, 3}, kListen, net.opener());
    EXPECT_EQ(!ended.ok(), c.no_socket) << c.what;
    if (!ended) {
      EXPECT_EQ(ended.error(), LanError::NoSocket) << c.what;
      EXPECT_LT(Clock::now() - start, 100ms) << c.what;  // at once, not at the end of the window
    }
    ASSERT_EQ(net.seen.size(), 1u) << c.what;
    EXPECT_EQ(net.seen[0]->sends.size(), c.sends) << c.what;
    // Any socket that opened is closed on every path, error or not.
    EXPECT_EQ(net.seen[0]->closed, c.plan.opens) << c.what;
  }
}

// A 200 ms window with receives at most one per 20 ms allows 200/20 + 1 = 11 receives; at least
// three show that listening went on.
TEST(LanExchange, AFailedReceivePausesTwentyMillisecondsBeforeListeningAgain) {
  FakeNet net{{FakePlan{.receive_fails = true}}};
  const auto ended =
      lan::exchange(std::vector<Endpoint>{at("10.0.0.9")}, "req", Timing{200ms, 100ms, 2}, kListen, net.opener());
  ASSERT_TRUE(ended.ok());
  const int receives = net.seen[0]->receives;
  EXPECT_GE(receives, 3);
  EXPECT_LE(receives, 11);  // at most one every 20 ms
}

// All three replies are queued at the first send. The handler gets each datagram, its sender with
// port, and the number of bursts sent so far, here 1. Returning true on "two" ends the exchange
// with ByHandler, so "three" is never seen and the 2 s window is cut short.
TEST(LanExchange, TheHandlerSeesEachDatagramWithItsSenderAndMayEndTheExchange) {
  FakePlan plan;
  plan.replies = [](std::string_view) {
    return std::vector<Delivery>{
        {"one", at("10.0.0.7", 1111)}, {"two", at("10.0.0.8", 2222)}, {"three", at("10.0.0.9")}};
  };
  FakeNet net{{plan}};
  std::vector<std::string> seen;
  const lan::ReplyHandler handler = [&](std::string_view datagram, const Endpoint& from, std::uint32_t bursts) {
    seen.push_back(std::string(datagram) + " " + text_of(from) + " " + std::to_string(bursts));
    return datagram == "two";
  };
  const auto start = Clock::now();
  const auto ended =
      lan::exchange(std::vector<Endpoint>{at("10.0.0.9")}, "req", Timing{2s, 1s, 2}, handler, net.opener());
  ASSERT_TRUE(ended.ok());
  EXPECT_EQ(ended.value(), lan::Ended::ByHandler);
  EXPECT_LT(Clock::now() - start, 500ms);
  EXPECT_EQ(seen, (std::vector<std::string>{"one 10.0.0.7:1111 1", "two 10.0.0.8:2222 1"}));
  EXPECT_TRUE(net.seen[0]->closed);
}

// A "found" reply to the request that was sent.
std::string found_for(std::string_view request, const char* uid) {
  const auto req = FindReq::parse(request);
  EXPECT_TRUE(req.has_value());
  return FindReply{FindReply::Found{{"p", uid, "", "", "", std::nullopt}}}.to_bytes(req ? req->nonce : "");
}

// The first socket allows one time-out, so the exchange fails with NoSocket after cam-a's reply
// has arrived. With the third argument true, discover opens a second socket and resends the
// identical request. Results merge by uid, keeping cam-a's first address 10.0.0.7. With false, the
// error is returned after one socket. With every send failing, two sockets are tried and the
// result is still NoSocket.
TEST(LanDiscover, NoSocketRetriesOnceWithTheSameRequestWhenNetWasGiven) {
  // The first socket lists one camera, then fails; the second lists it again
  // and another.
  FakePlan first{.timeouts_allowed = 1};
  first.replies = [](std::string_view request) {
    return std::vector<Delivery>{{found_for(request, "cam-a"), at("10.0.0.7", 30312)}};
  };
  FakePlan second;
  second.replies = [](std::string_view request) {
    return std::vector<Delivery>{{found_for(request, "cam-a"), at("10.0.0.8", 30312)},
                                 {found_for(request, "cam-b"), at("10.0.0.9", 30312)}};
  };
  const std::vector<Endpoint> targets = {at("255.255.255.255")};
  const Timing timing{100ms, 50ms, 2};

  {
    FakeNet net{{first, second}};
    const auto found = lan::discover(targets, timing, true, net.opener());
    ASSERT_TRUE(found.ok());
    ASSERT_EQ(found->size(), 2u);
    EXPECT_EQ((*found)[0].uid, "cam-a");
    EXPECT_EQ((*found)[0].ip, "10.0.0.7");
    EXPECT_EQ((*found)[1].uid, "cam-b");
    ASSERT_EQ(net.seen.size(), 2u);
    EXPECT_EQ(net.seen[0]->requests.front(), net.seen[1]->requests.front());
  }
  {
    FakeNet net{{first, second}};
    const auto found = lan::discover(targets, timing, false, net.opener());
    ASSERT_FALSE(found.ok());
    EXPECT_EQ(found.error(), LanError::NoSocket);
    EXPECT_EQ(net.seen.size(), 1u);
  }
  {
    FakeNet net{{FakePlan{.send_ok = [](std::size_t) { return false; }}}};
    const auto found = lan::discover(targets, timing, true, net.opener());
    ASSERT_FALSE(found.ok());
    EXPECT_EQ(found.error(), LanError::NoSocket);
    EXPECT_EQ(net.seen.size(), 2u);
  }
}

// ---- A camera simulator on loopback ----

std::string temp_name(std::string_view what) {
  // The pid and the counter keep names apart across concurrent test processes and across calls in
  // one process.
  static std::atomic<int> count{0};
  return (fs::path(testing::TempDir()) /
          ("halmo_lan_" + std::string(what) + "_" + std::to_string(getpid()) + "_" + std::to_string(count++)))
      .string();
}

std::vector<std::string> read_lines(const std::string& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// halmo-camsim as a process, bound to 127.0.0.1 with a port of the
// system's choice unless told otherwise; stopped when dropped.
class Camsim {
 public:
  explicit Camsim(std::vector<std::string> options = {}) : out_(temp_name("camsim")) {
    if (std::find(options.begin(), options.end(), "--bind") == options.end()) {
      options.insert(options.begin(), {"--bind", "127.0.0.1:0"});
    }
    std::vector<char*> argv{const_cast<char*>(HALMO_CAMSIM_TOOL)};
    for (auto& option : options) argv.push_back(option.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int spawned = posix_spawn(&pid_, HALMO_CAMSIM_TOOL, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      ADD_FAILURE() << "cannot start the camera simulator";
      pid_ = -1;
      return;
    }
    for (int i = 0; i < 1000; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      const auto lines = read_lines(out_);
      if (!lines.empty() && lines[0].starts_with("ready ")) {
        port_ = static_cast<std::uint16_t>(std::stoi(lines[0].substr(lines[0].rfind(':') + 1)));
        return;
      }
      std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "the camera simulator did not start";
  }
  Camsim(const Camsim&) = delete;
  Camsim& operator=(const Camsim&) = delete;
  // SIGTERM, then waitpid to reap the child before its output file is removed; a removal error is
  // ignored.
  ~Camsim() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    fs::remove(out_, ignored);
  }

  std::uint16_t port() const { return port_; }

  // The lines of the requests of one kind so far, without the kind word.
  // A later burst of a request already answered (a slow answer crossed it)
  // is left out.
  std::vector<std::string> requests(std::string_view kind) const {
    std::vector<std::string> out;
    for (const std::string& line : read_lines(out_)) {
      // Lines have the form "<kind> <rest>"; those ending " again" are skipped.
      if (line.starts_with(std::string(kind) + " ") && !line.ends_with(" again")) {
        out.push_back(line.substr(kind.size() + 1));
      }
    }
    return out;
  }

 private:
  std::string out_;
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

// The settings that point every exchange at loopback, with short schedules.
lan::Settings loopback(std::uint16_t port, const char* camera = "127.0.0.1") {
  lan::Settings settings;
  settings.broadcast = asio::ip::make_address_v4("127.0.0.1");
  settings.camera = asio::ip::make_address_v4(camera);
  settings.port = port;
  settings.find = Timing{400ms, 100ms, 3};
  settings.hello = Timing{600ms, 200ms, 3};
  settings.scan = Timing{600ms, 300ms, 2};
  settings.wifi = Timing{900ms, 300ms, 3};
  return settings;
}

// The fields the simulator reports by default, without a web path.
FoundCamera sim_camera(const char* ip, const char* uid = "sim-0001") {
  return FoundCamera{ip, "trai-yen", uid, "HZ-C1", "Camera thử", "1.0.0", std::nullopt};
}

TEST(LanDiscoverSim, EachCameraOnceWithTheAddressOfItsFirstReply) {
  // Answers every burst, from its own address and from another.
  Camsim twice({"--on", "find=answer&answer+from:127.0.0.2"});
  // All three simulators share one port on different loopback addresses.
  const std::string port = std::to_string(twice.port());
  // Answers from the second burst on.
  Camsim later(
      {"--bind", "127.0.0.3:" + port, "--uid", "sim-0003", "--web", "/cau-hinh", "--on", "find=ignore,answer"});
  // The first camera's uid again, later, from elsewhere.
  Camsim same_uid({"--bind", "127.0.0.4:" + port, "--on", "find=ignore,ignore,answer"});

  const std::vector<std::string> extra = {" 127.0.0.1 ", "127.0.0.3", "127.0.0.4", "127.0.0.3"};
  lan::Settings settings = loopback(twice.port());
  settings.find = Timing{1500ms, 500ms, 3};  // bursts far enough apart for a loaded machine
  const auto found = lan::discover(lan::default_targets(extra, settings), settings.find, false);
  ASSERT_TRUE(found.ok());
  FoundCamera third = sim_camera("127.0.0.3", "sim-0003");
  third.web = "/cau-hinh";
  EXPECT_EQ(found.value(), (std::vector<FoundCamera>{sim_camera("127.0.0.1"), third}));
  EXPECT_EQ(twice.requests("find").size(), 3u);  // one target each, three bursts
  EXPECT_EQ(later.requests("find").size(), 3u);
}

TEST(LanDiscoverSim, ForeignAndMalformedDatagramsAreIgnored) {
  Camsim good({"--bind", "127.0.0.10:0", "--uid", "cam-good"});
  const std::string port = std::to_string(good.port());
  // The hostile simulator's script answers every find with a set of malformed or other-kind
  // datagrams. None of them is listed, yet all three bursts are still sent to it.
  Camsim hostile({"--bind", "127.0.0.11:" + port, "--uid", "cam-bad", "--on",
                  "find=garbage&truncated&long&oversize&answer+nonce&hello&accept&refuse:x&nets"});
  const lan::Settings settings = loopback(good.port());
  const auto found = lan::discover(std::vector<Endpoint>{at("127.0.0.10", good.port()), at("127.0.0.11", good.port())},
                                   settings.find, false);
  ASSERT_TRUE(found.ok());
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ((*found)[0].uid, "cam-good");
  EXPECT_EQ(hostile.requests("find").size(), 3u);
}

TEST(LanDiscoverSim, NoAnswerIsAnEmptyListAtTheEndOfTheWindow) {
  Camsim silent({"--on", "find=ignore"});
  const lan::Settings settings = loopback(silent.port());
  const auto start = Clock::now();
  // With no reply, the result is an ok empty list, given only once the full window has passed.
  const auto found = lan::discover(lan::default_targets({}, settings), settings.find, true);
  ASSERT_TRUE(found.ok());
  EXPECT_TRUE(found->empty());
  EXPECT_GE(Clock::now() - start, settings.find.window);
}

// ---- Provisioning against the simulator ----

class LanSetup : public testing::Test {
 protected:
  // A session with the simulator, started by one hello.
  static void greet(lan::Setup& setup) {
    // hello needs the camera address and a Timing, and the scan and wifi calls below fail with
    // NotStarted until one succeeds.
    const auto greeted = setup.hello(setup.camera_address(), setup.settings().hello);
    ASSERT_TRUE(greeted.ok());
    EXPECT_EQ(greeted.value(), sim_camera("127.0.0.1"));
  }
};

TEST_F(LanSetup, HelloScanAndWifiDeliverTheCredentialsAndEndTheSession) {
  Camsim sim({"--nets", R"([{"ssid":"Nha yen","rssi":-48,"sec":"wpa","freq":2437}])"});
  lan::Setup setup(loopback(sim.port()));
  // Before any hello, both scan and wifi answer NotStarted without sending.
  EXPECT_EQ(setup.scan(setup.settings().scan).error(), LanError::NotStarted);
  EXPECT_EQ(setup.wifi("Nha yen", kPsk, setup.settings().wifi).error(), LanError::NotStarted);
  greet(setup);

  const auto nets = setup.scan(setup.settings().scan);
  ASSERT_TRUE(nets.ok());
  EXPECT_EQ(nets.value(), (std::vector<lan::WifiNet>{{"Nha yen", -48, halmo_proto::wifi::WifiSec::Wpa, 2437}}));

  // Quotes, a backslash and non-ASCII letters must reach the simulator JSON-escaped; its " opened
  // " log line shows it could read the credentials.
  const std::string ssid = "Nhà \"yến\" 5G\\";
  const auto ack = setup.wifi(ssid, kPsk, setup.settings().wifi);
  ASSERT_TRUE(ack.ok());
  EXPECT_EQ(ack.value(), (SetupAck{true, std::nullopt}));
  const auto wifi = sim.requests("wifi");
  ASSERT_EQ(wifi.size(), 1u);
  EXPECT_TRUE(wifi[0].ends_with(R"( opened {"ssid":"Nhà \"yến\" 5G\\","psk":")" + kPsk + "\"}")) << wifi[0];

  // An accepted provisioning ends the session.
  EXPECT_EQ(setup.scan(setup.settings().scan).error(), LanError::NotStarted);
  EXPECT_EQ(setup.wifi(ssid, kPsk, setup.settings().wifi).error(), LanError::NotStarted);
}

TEST_F(LanSetup, OnlyTheAwaitedKindFromTheCamerasAddressCounts) {
  // Every foreign or malformed reply goes to the first burst; the second
  // burst is answered properly from another port of the camera's address.
  struct Case {
    const char* kind;
    const char* script;
  };
  // In each case the first burst draws only bad replies and the second a proper one. The call must
  // succeed, taking at least about one interval (20 ms slack) but less than the window, which
  // shows the bad replies were skipped rather than taken.
  const Case cases[] = {
      {"hello",
       "hello=garbage&truncated&long&oversize&answer+nonce&answer+from:127.0.0.2&found&nets&accept&refuse,answer+port"},
      {"scan", "scan=garbage&truncated&answer+nonce&answer+from:127.0.0.2&found&hello&accept&refuse:x,answer+port"},
      {"wifi", "wifi=garbage&oversize&answer+nonce&refuse:dang_ban+from:127.0.0.2&found&hello&nets,answer+port"},
  };
  for (const auto& c : cases) {
    Camsim sim({"--on", c.script});
    lan::Setup setup(loopback(sim.port()));
    const std::string kind = c.kind;
    if (kind != "hello") greet(setup);
    const auto start = Clock::now();
    bool answered = false;
    if (kind == "hello") {
      answered = setup.hello(setup.camera_address(), setup.settings().hello).ok();
    } else if (kind == "scan") {
      answered = setup.scan(setup.settings().scan).ok();
    } else {
      const auto ack = setup.wifi("Nha yen", kPsk, setup.settings().wifi);
      answered = ack.ok() && ack->ok;
    }
    const auto took = Clock::now() - start;
    EXPECT_TRUE(answered) << c.kind;
    const Timing timing = kind == "hello"  ? setup.settings().hello
                          : kind == "scan" ? setup.settings().scan
                                           : setup.settings().wifi;
    EXPECT_GE(took, timing.every - 20ms) << c.kind << ": taken from the first burst";
    EXPECT_LT(took, timing.window) << c.kind;
  }
}

TEST_F(LanSetup, WifiAnswersFollowTheCamerasAcknowledgements) {
  struct Case {
    const char* script;            // the camera's answers to "wifi"
    std::optional<SetupAck> want;  // nothing: "no_answer"
    std::size_t hellos;            // the first included
    bool session_after;
    bool at_once;  // within the first burst's interval
  };
  // An acceptance ends the session, while a refusal keeps it. A refusal of het_khoa or hong_goi
  // causes one fresh hello and one resend, so two hellos are logged. Other reasons, including
  // "hong_goi_", are returned at once. A refusal after the second burst is held to the end of the
  // window, and a later acceptance replaces it.
  const Case cases[] = {
      {"wifi=answer", SetupAck{true, std::nullopt}, 1, false, true},
      {"wifi=accept:da_xong", SetupAck{true, std::nullopt}, 1, false, true},
      {"wifi=refuse:dang_ban", SetupAck{false, "dang_ban"}, 1, true, true},
      {"wifi=refuse", SetupAck{false, std::nullopt}, 1, true, true},
      {"wifi=refuse:hong_goi_", SetupAck{false, "hong_goi_"}, 1, true, true},
      {"wifi=refuse:het_khoa,answer", SetupAck{true, std::nullopt}, 2, false, true},
      {"wifi=refuse:hong_goi,answer", SetupAck{true, std::nullopt}, 2, false, true},
      {"wifi=refuse:het_khoa,refuse:hong_goi", SetupAck{false, "hong_goi"}, 2, true, true},
      {"wifi=refuse:hong_goi,refuse:dang_ban", SetupAck{false, "dang_ban"}, 2, true, true},
      // A refusal after the second burst is held; an acceptance still wins.
      {"wifi=ignore,refuse:dang_ban,answer", SetupAck{true, std::nullopt}, 1, false, false},
      {"wifi=ignore,refuse:dang_ban,ignore", SetupAck{false, "dang_ban"}, 1, true, false},
      // A held "het_khoa" is cured like any other: the retry meets silence.
      {"wifi=ignore,refuse:het_khoa,ignore", std::nullopt, 2, true, false},
      {"wifi=ignore", std::nullopt, 1, true, false},
  };
  for (const auto& c : cases) {
    Camsim sim({"--on", c.script});
    lan::Setup setup(loopback(sim.port()));
    greet(setup);
    const auto start = Clock::now();
    const auto ack = setup.wifi("Nha yen", kPsk, setup.settings().wifi);
    const auto took = Clock::now() - start;
    ASSERT_EQ(ack.ok(), c.want.has_value()) << c.script;
    if (ack) {
      EXPECT_EQ(ack.value(), *c.want) << c.script;
    } else {
      EXPECT_EQ(ack.error(), LanError::NoAnswer) << c.script;
    }
    EXPECT_EQ(sim.requests("hello").size(), c.hellos) << c.script;
    const auto wifi = sim.requests("wifi");
    if (c.at_once) {
      // With one hello the answer comes within one interval; with a retry, within two.
      EXPECT_LT(took, (c.hellos == 1 ? 1 : 2) * setup.settings().wifi.every) << c.script;
      EXPECT_EQ(wifi.size(), c.hellos) << c.script;  // one burst per send
    } else {
      EXPECT_GE(took, 2 * setup.settings().wifi.every) << c.script;
    }
    // No wifi request may be logged as "unopened": each was sealed for the key the simulator
    // holds.
    for (const auto& line : wifi) EXPECT_EQ(line.find("unopened"), std::string::npos) << c.script << ": " << line;
    EXPECT_EQ(setup.scan(setup.settings().scan).ok(), c.session_after) << c.script;
  }
}

TEST_F(LanSetup, ASecondHelloRekeysTheSessionAndAFailedOneKeepsIt) {
  // The first two hellos are answered and the third meets silence in all three bursts, which gives
  // five hello lines and NoAnswer. The two answered hellos carry different requests.
  Camsim sim({"--on", "hello=answer,answer,ignore"});
  lan::Settings settings = loopback(sim.port());
  settings.hello = Timing{1500ms, 500ms, 3};  // answers in time on a loaded machine too
  lan::Setup setup(settings);
  greet(setup);
  greet(setup);
  EXPECT_EQ(setup.hello(setup.camera_address(), setup.settings().hello).error(), LanError::NoAnswer);
  // The simulator keeps only the newest key: the credentials open only when
  // sealed for the second camera key, and the failed hello changed nothing.
  const auto ack = setup.wifi("Nha yen", kPsk, setup.settings().wifi);
  ASSERT_TRUE(ack.ok());
  EXPECT_TRUE(ack->ok);
  const auto hellos = sim.requests("hello");
  ASSERT_EQ(hellos.size(), 5u);  // two answered, three bursts unanswered
  EXPECT_NE(hellos[0], hellos[1]);
  const auto wifi = sim.requests("wifi");
  ASSERT_EQ(wifi.size(), 1u);
  EXPECT_NE(wifi[0].find(" opened "), std::string::npos) << wifi[0];
}

TEST_F(LanSetup, BadCredentialsAreRefusedBeforeAnyLockOrDatagram) {
  Camsim sim;
  lan::Setup setup(loopback(sim.port()));
  // Refused input: an empty SSID, a 33-byte SSID, a 63- or 65-digit key, a non-hex digit and an
  // empty key. Each gets BadInput both before and after hello, and nothing reaches the simulator.
  // A 32-byte SSID, the limit itself, is accepted.
  const std::pair<std::string, std::string> bad[] = {
      {"", kPsk},
      {std::string(33, 'a'), kPsk},
      {"Nha yen", kPsk.substr(0, 63)},
      {"Nha yen", kPsk + "0"},
      {"Nha yen", "g" + kPsk.substr(1)},
      {"Nha yen", ""},
  };
  for (const auto& [ssid, psk] : bad)
    EXPECT_EQ(setup.wifi(ssid, psk, setup.settings().wifi).error(), LanError::BadInput) << ssid;
  greet(setup);
  for (const auto& [ssid, psk] : bad)
    EXPECT_EQ(setup.wifi(ssid, psk, setup.settings().wifi).error(), LanError::BadInput) << ssid;
  EXPECT_TRUE(sim.requests("wifi").empty());
  // The limits themselves pass.
  const auto ack = setup.wifi(std::string(32, 'a'), kPsk, setup.settings().wifi);
  ASSERT_TRUE(ack.ok());
  EXPECT_TRUE(ack->ok);
}

TEST_F(LanSetup, CredentialsThatCannotBeSealedSendNothing) {
  Camsim sim;
  lan::Setup setup(loopback(sim.port()));
  // A key of small order: the key agreement refuses it.
  const auto ack =
      setup.send_wifi(setup.camera_address(), std::string(64, '0'), "Nha yen", kPsk, setup.settings().wifi);
  ASSERT_FALSE(ack.ok());
  EXPECT_EQ(ack.error(), LanError::Crypto);
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(sim.requests("wifi").empty());
}

TEST_F(LanSetup, WifiRunsOneAtATimeWhileHelloAndRefusedInputDoNotWait) {
  Camsim sim({"--on", "wifi=ignore"});
  lan::Setup setup(loopback(sim.port()));
  greet(setup);
  const Timing wifi = setup.settings().wifi;
  const auto start = Clock::now();
  // The simulator ignores wifi, so the first call holds its turn for its whole window, and the
  // second, started 100 ms later, must wait for it. Meanwhile, refused input answers within 50 ms
  // and a hello within one interval, while the first call is still running.
  auto first = std::async(std::launch::async, [&] { return setup.wifi("Nha yen", kPsk, wifi); });
  std::this_thread::sleep_for(100ms);
  auto second = std::async(std::launch::async, [&] { return setup.wifi("Nha yen", kPsk, wifi); });
  std::this_thread::sleep_for(50ms);

  auto quick = Clock::now();
  EXPECT_EQ(setup.wifi("", kPsk, wifi).error(), LanError::BadInput);
  EXPECT_LT(Clock::now() - quick, 50ms);
  quick = Clock::now();
  EXPECT_TRUE(setup.hello(setup.camera_address(), setup.settings().hello).ok());
  EXPECT_LT(Clock::now() - quick, setup.settings().hello.every);
  EXPECT_EQ(first.wait_for(0s), std::future_status::timeout);

  EXPECT_EQ(first.get().error(), LanError::NoAnswer);
  EXPECT_EQ(second.get().error(), LanError::NoAnswer);
  // The second waited for the first to end before its own window began.
  EXPECT_GE(Clock::now() - start, 2 * wifi.window);
}

TEST_F(LanSetup, ASocketThatCannotSendAnswersNoSocketAtOnce) {
  // The system refuses to send to port 0.
  lan::Setup setup(loopback(0));
  const auto start = Clock::now();
  EXPECT_EQ(setup.hello(setup.camera_address(), setup.settings().hello).error(), LanError::NoSocket);
  const auto found = lan::discover(lan::default_targets({}, setup.settings()), setup.settings().find, true);
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(found.error(), LanError::NoSocket);
  EXPECT_LT(Clock::now() - start, 200ms);
}

// ---- The commands ----

// Calls as the page of window "main" would, without waiting: the answer
// ("ok <json>" or "err <json>") arrives in the future.
std::future<std::string> call(halmo_shell::App& app, std::string command, std::string_view args) {
  // Shared so the copyable resolver can set it after this function has returned the future.
  auto answer = std::make_shared<std::promise<std::string>>();
  auto done = answer->get_future();
  auto body = halmo_proto::json::parse(args);
  EXPECT_TRUE(body.has_value()) << args;
  app.invoke(halmo_shell::Invocation{std::move(command),
                                     body ? *body : halmo_proto::json::Json(),
                                     {},
                                     "main",
                                     "main",
                                     {},
                                     halmo_shell::Resolver([answer](bool resolved, std::string json) {
                                       answer->set_value((resolved ? "ok " : "err ") + json);
                                     })});
  return done;
}

// An application with the command table and `setup` as its LAN service.
std::unique_ptr<halmo_shell::App> commands_app(std::shared_ptr<lan::Setup> setup) {
  halmo_shell::Builder builder;
  // The Setup is managed as shared state that the LAN commands use.
  builder.manage(std::move(setup));
  builder.invoke_handler(halmo_app_lib::handlers);
  halmo_shell::Context context;
  context.config.identifier = "test.app";
  return std::move(builder.build(std::move(context), std::make_unique<halmo_shell::HeadlessBackend>())).value();
}

TEST(LanCommands, NeitherTheMainThreadNorTheTaskPoolWaitsOnASocket) {
  Camsim silent({"--on", "find=ignore"});
  lan::Settings settings = loopback(silent.port());
  settings.find = Timing{2s, 500ms, 3};
  const auto app = commands_app(std::make_shared<lan::Setup>(settings));

  // More discoveries in flight than the task pool has threads.
  std::vector<std::future<std::string>> finds;
  // At least 2 × max(2, hardware threads) + 2 calls; with 8 hardware threads, that is 18.
  const std::size_t many = 2 * std::max(2u, std::thread::hardware_concurrency()) + 2;
  for (std::size_t i = 0; i < many; ++i) finds.push_back(call(*app, "lan_find", R"({"extra":[]})"));
  std::this_thread::sleep_for(100ms);

  const auto start = Clock::now();
  auto status = call(*app, "update_status", "{}");
  // Ready without waiting: update_status answers on the main thread while the finds are still
  // running.
  ASSERT_EQ(status.wait_for(0s), std::future_status::ready);
  EXPECT_TRUE(status.get().starts_with("ok {\"error\":null"));
  auto refused = call(*app, "lan_find", R"({"extra":[],"net":"4x"})");
  auto not_started = call(*app, "setup_scan", "{}");
  // A refused net and a scan without a session answer within a second, although every find is
  // still in its 2 s window.
  ASSERT_EQ(refused.wait_for(1s), std::future_status::ready);
  ASSERT_EQ(not_started.wait_for(1s), std::future_status::ready);
  EXPECT_LT(Clock::now() - start, 1s);
  EXPECT_EQ(refused.get(), R"(err {"kind":"bad_input"})");
  EXPECT_EQ(not_started.get(), R"(err {"kind":"not_started"})");
  for (auto& find : finds) EXPECT_EQ(find.wait_for(0s), std::future_status::timeout);

  for (auto& find : finds) {
    ASSERT_EQ(find.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(find.get(), "ok []");
  }
}

TEST(LanCommands, AnExchangeThatEndsWithoutAResultAnswersNoSocket) {
  // The exchange dies inside its blocking job: every command still answers.
  const lan::OpenUdp dies = []() -> std::unique_ptr<lan::Udp> { throw std::runtime_error("no descriptors left"); };
  const auto app = commands_app(std::make_shared<lan::Setup>(loopback(1), dies));
  const std::string no_socket = R"(err {"kind":"no_socket"})";
  for (const auto& [command, args] : {std::pair{"lan_find", R"({"extra":[]})"},
                                      std::pair{"lan_find", R"({"extra":["127.0.0.2"],"net":"3"})"},
                                      std::pair{"setup_hello", "{}"}}) {
    auto answer = call(*app, command, args);
    ASSERT_EQ(answer.wait_for(5s), std::future_status::ready) << command;
    EXPECT_EQ(answer.get(), no_socket) << command << " " << args;
  }
}

// ---- End to end: halmo-invoke against the simulator ----

struct Invoked {
  std::vector<std::string> lines;
  std::string stderr_text;
};

// Runs halmo-invoke with `options` and one call per line of `input`, in
// fresh folders.
Invoked invoke(const std::string& options, const std::vector<std::string>& input) {
  const fs::path dir = temp_name("invoke");
  fs::create_directories(dir / "home");
  {
    std::ofstream in(dir / "in");
    for (const auto& line : input) in << line << "\n";
  }
  const std::string command = "env -i HOME=" + (dir / "home").string() + " " + HALMO_INVOKE_TOOL + " " + options +
                              " < " + (dir / "in").string() + " > " + (dir / "out").string() + " 2> " +
                              (dir / "err").string();
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  Invoked run{read_lines((dir / "out").string()), {}};
  std::ifstream err(dir / "err");
  std::ostringstream text;
  text << err.rdbuf();
  run.stderr_text = text.str();
  fs::remove_all(dir);
  return run;
}

// Three times the in-process schedules: two processes under a sanitizer on a
// busy machine can miss a 300 ms burst, and a scripted answer landing in the
// next burst would shift every later step of the script.
std::string loopback_options(std::uint16_t port) {
  // Each --lan-timing gives window and interval in milliseconds, then the burst count. These are
  // three times loopback()'s values: find 400,100,3 becomes 1200,300,3.
  return "--lan-broadcast 127.0.0.1 --lan-camera 127.0.0.1 --lan-port " + std::to_string(port) +
         " --lan-timing find=1200,300,3 --lan-timing hello=1800,600,3 --lan-timing scan=1800,900,2"
         " --lan-timing wifi=2700,900,3";
}

const std::string kSimCamera =
    R"({"ip":"127.0.0.1","project":"trai-yen","uid":"sim-0001","model":"HZ-C1","name":"Camera thử","fw":"1.0.0"})";

TEST(LanInvoke, DiscoveryListsACameraOnceHoweverOftenItAnswers) {
  Camsim sim({"--on", "find=answer&answer+from:127.0.0.2"});
  // The extras repeat the broadcast address, so each call has one target and three bursts, which
  // gives six find lines. The camera answers twice per burst, yet it is listed once in each call.
  const std::vector<std::string> calls = {
      R"({"cmd":"lan_find","args":{"extra":["127.0.0.1"," 127.0.0.1 "]}})",
      R"({"cmd":"lan_find","args":{"extra":[],"net":"42"}})",
  };
  const auto run = invoke(loopback_options(sim.port()), calls);
  EXPECT_EQ(run.lines, (std::vector<std::string>{"ok [" + kSimCamera + "]", "ok [" + kSimCamera + "]"}));
  EXPECT_EQ(sim.requests("find").size(), 6u);
}

TEST(LanInvoke, ProvisioningSealsTheCredentialsForTheLatestHello) {
  Camsim sim;
  const std::string wifi = R"({"cmd":"setup_wifi","args":{"ssid":"Nhà \"yến\" 5G","psk":")" + kPsk + R"(","net":" "}})";
  // scan and wifi before any hello answer not_started. A net of "-7" or a blank net " " is
  // accepted. The scan returns the simulator's two default networks. The accepted wifi ends the
  // session, so the last scan is not_started again.
  const std::vector<std::string> calls = {
      R"({"cmd":"setup_scan"})",
      wifi,
      R"({"cmd":"setup_hello","args":{"net":"-7"}})",
      R"({"cmd":"setup_hello"})",
      R"({"cmd":"setup_scan","args":{"net":null}})",
      wifi,
      R"({"cmd":"setup_scan"})",
  };
  const auto run = invoke(loopback_options(sim.port()), calls);
  EXPECT_EQ(run.lines, (std::vector<std::string>{
                           R"(err {"kind":"not_started"})",
                           R"(err {"kind":"not_started"})",
                           R"(ok {"camera":)" + kSimCamera + "}",
                           R"(ok {"camera":)" + kSimCamera + "}",
                           R"(ok [{"ssid":"Nha yen","rssi":-48,"sec":"wpa","freq":2437},)"
                           R"({"ssid":"Kho","rssi":-71,"sec":"open","freq":5180}])",
                           R"(ok {"ok":true,"reason":null})",
                           R"(err {"kind":"not_started"})",
                       }));
  const auto hellos = sim.requests("hello");
  ASSERT_EQ(hellos.size(), 2u);
  EXPECT_NE(hellos[0], hellos[1]);
  // Opened with the second key, the only one the simulator still holds.
  EXPECT_EQ(sim.requests("wifi").size(), 1u);
  for (const auto& line : sim.requests("wifi")) {
    EXPECT_TRUE(line.ends_with(R"( opened {"ssid":"Nhà \"yến\" 5G","psk":")" + kPsk + "\"}")) << line;
  }
}

TEST(LanInvoke, ExpiredOrUnreadableCredentialsAreRetriedExactlyOnce) {
  // In the first wifi, het_khoa causes a retry that is accepted. In the second, hong_goi is
  // refused again on the retry, and that refusal is returned with the session kept. Four hellos
  // are two greetings plus two retries, and four wifi lines are two sends per call.
  Camsim sim({"--on", "wifi=refuse:het_khoa,answer,refuse:hong_goi,refuse:hong_goi"});
  const std::string wifi = R"({"cmd":"setup_wifi","args":{"ssid":"Nha yen","psk":")" + kPsk + R"("}})";
  const std::vector<std::string> calls = {
      R"({"cmd":"setup_hello"})", wifi, R"({"cmd":"setup_hello"})", wifi, R"({"cmd":"setup_scan"})",
  };
  const auto run = invoke(loopback_options(sim.port()), calls);
  ASSERT_EQ(run.lines.size(), 5u);
  EXPECT_EQ(run.lines[1], R"(ok {"ok":true,"reason":null})");
  EXPECT_EQ(run.lines[3], R"(ok {"ok":false,"reason":"hong_goi"})");
  EXPECT_TRUE(run.lines[4].starts_with("ok [")) << run.lines[4];  // the retry's session stays
  EXPECT_EQ(sim.requests("hello").size(), 4u);
  EXPECT_EQ(sim.requests("wifi").size(), 4u);
}

TEST(LanInvoke, AHeldRefusalLosesToALaterAcceptanceInsideTheWindow) {
  // Each call's first burst goes unanswered and its second is refused; the
  // first call's third burst is accepted, the second call's is not.
  Camsim sim({"--on", "wifi=ignore,refuse:dang_ban,answer,ignore,refuse:dang_ban,ignore"});
  const std::string wifi = R"({"cmd":"setup_wifi","args":{"ssid":"Nha yen","psk":")" + kPsk + R"("}})";
  const std::vector<std::string> calls = {
      R"({"cmd":"setup_hello"})", wifi, R"({"cmd":"setup_hello"})", wifi, R"({"cmd":"setup_scan"})",
  };
  const auto run = invoke(loopback_options(sim.port()), calls);
  ASSERT_EQ(run.lines.size(), 5u);
  EXPECT_EQ(run.lines[1], R"(ok {"ok":true,"reason":null})");
  EXPECT_EQ(run.lines[3], R"(ok {"ok":false,"reason":"dang_ban"})");
  EXPECT_TRUE(run.lines[4].starts_with("ok [")) << run.lines[4];  // a refusal keeps the session
  EXPECT_EQ(sim.requests("wifi").size(), 6u);
}

TEST(LanInvoke, RefusedInputSendsNothingAndTheKeyShowsNowhere) {
  Camsim sim({"--on", "wifi=ignore"});
  auto wifi = [](const std::string& ssid, const std::string& psk, const std::string& more = "") {
    return R"({"cmd":"setup_wifi","args":{"ssid":")" + ssid + R"(","psk":")" + psk + "\"" + more + "}}";
  };
  // Every refused input, including a bad net on setup_wifi, setup_hello, setup_scan and lan_find,
  // answers bad_input and sends nothing. Only the last call's three bursts reach the simulator,
  // and it answers no_answer. The key and its substrings must appear neither in the answers nor on
  // stderr.
  const std::vector<std::string> calls = {
      wifi("Nha yen", kPsk),
      R"({"cmd":"setup_hello"})",
      wifi("", kPsk),
      wifi(std::string(33, 'a'), kPsk),
      wifi("Nha yen", kPsk.substr(0, 63)),
      wifi("Nha yen", "g" + kPsk.substr(1)),
      wifi("Nha yen", kPsk, R"(,"net":"4x")"),
      R"({"cmd":"setup_hello","args":{"net":"+"}})",
      R"({"cmd":"setup_scan","args":{"net":"- 1"}})",
      R"({"cmd":"lan_find","args":{"extra":[],"net":"1 2"}})",
      wifi("Nha yen", kPsk),
  };
  const auto run = invoke(loopback_options(sim.port()), calls);
  const std::string bad = R"(err {"kind":"bad_input"})";
  EXPECT_EQ(run.lines,
            (std::vector<std::string>{R"(err {"kind":"not_started"})", R"(ok {"camera":)" + kSimCamera + "}", bad, bad,
                                      bad, bad, bad, bad, bad, bad, R"(err {"kind":"no_answer"})"}));
  EXPECT_EQ(sim.requests("hello").size(), 1u);
  EXPECT_EQ(sim.requests("find").size(), 0u);
  EXPECT_EQ(sim.requests("wifi").size(), 3u);  // the bursts of the last call alone
  for (const std::string& secret : {kPsk, kPsk.substr(0, 63), kPsk.substr(1)}) {
    for (const auto& line : run.lines) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    EXPECT_EQ(run.stderr_text.find(secret), std::string::npos);
  }
}

TEST(LanInvoke, ASocketThatCannotSendAnswersNoSocket) {
  // Port 0: the system refuses every send.
  const std::vector<std::string> calls = {
      R"({"cmd":"lan_find","args":{"extra":["127.0.0.2"]}})",
      R"({"cmd":"lan_find","args":{"extra":[],"net":"5"}})",
      R"({"cmd":"setup_hello"})",
      R"({"cmd":"setup_scan"})",
  };
  const auto run = invoke(loopback_options(0), calls);
  EXPECT_EQ(run.lines, (std::vector<std::string>{R"(err {"kind":"no_socket"})", R"(err {"kind":"no_socket"})",
                                                 R"(err {"kind":"no_socket"})", R"(err {"kind":"not_started"})"}));
}

}  // namespace
