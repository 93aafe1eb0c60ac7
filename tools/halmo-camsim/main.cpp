// halmo-camsim: a camera waiting to be set up, for tests of the
// local-network commands and for trying them by hand (a test tool, not
// shipped). It plays the camera's side of the discovery and set-up
// datagrams on one UDP address:
//
//   "find"   answered "found" with its identity;
//   "hello"  answered "hello" with its identity and a new one-use key, which
//            replaces the key of any earlier hello; a later burst of the
//            same request gets the same key while it is unused;
//   "scan"   answered "nets" with its networks;
//   "wifi"   the sealed credentials are opened with the key of the last
//            hello (which is then used up) and answered "wifi_ack":
//            accepted; refused "het_khoa" when it holds no key, "hong_goi"
//            when the key does not open them. A later burst of a request
//            already answered gets the same answer without a new opening.
//
//   halmo-camsim [--bind <IPv4>:<port>] [--project P] [--uid U] [--model M]
//                [--name N] [--fw F] [--web /PATH] [--nets <JSON array>]
//                [--on <kind>=<action>[,<action>...]]...
//
//   --bind   where it listens, 127.0.0.1:30312 when left out; port 0 lets
//            the system pick one (the "ready" line tells which).
//   --nets   the networks "scan" reports, e.g.
//            '[{"ssid":"Nha yen","rssi":-48,"sec":"wpa","freq":2437}]'.
//   --on     how the requests of one kind ("find", "hello", "scan", "wifi")
//            are answered: the first request gets the first action, the
//            second the second, and the last action holds for all later
//            ones. Without it every request gets "answer".
//
// An action is one reply, or several joined by "&" and sent in turn. A
// reply is a word with modifiers joined by "+":
//   answer            the answer described above
//   ignore            nothing
//   found, hello, nets
//                     a reply of that kind, whatever was asked
//   accept[:R]        "wifi_ack" accepted (with the reason R), opening nothing
//   refuse[:R]        "wifi_ack" refused (with the reason R), opening nothing
//   garbage           bytes that are no JSON
//   truncated         the first half of the answer
//   long              the answer padded to 1450 bytes, over a datagram's limit
//   oversize          the answer padded to 2000 bytes, over a receive buffer
//   +delay:MS         sent MS milliseconds later; requests are still read meanwhile
//   +from:IP          sent from the address IP (a port the system picks)
//   +port             sent from another port of the bound address
//   +nonce            carrying another nonce than the request's
// For example:
//   --on 'find=answer&answer+from:127.0.0.2'  every "find" answered from two addresses
//   --on wifi=ignore,refuse:dang_ban,answer   the first burst unanswered, the
//                                             second refused, the third accepted
//
// Standard output, one line per event, each flushed at once:
//   ready <IP>:<port>
//   <kind> <sender> [key=<cam_pk>]   a request; "key=" when a new key was made
//   hello <sender> again             a later burst of a hello, its key unchanged
//   wifi <sender> opened <{"ssid":…,"psk":…}> | again | unopened
//   unread <sender> <size>           a datagram that is no request
//
// By hand:
//   build/tools/halmo-camsim/halmo-camsim --bind 127.0.0.1:30312 &
//   build/tools/halmo-invoke/halmo-invoke --lan-broadcast 127.0.0.1 --lan-camera 127.0.0.1 <<'EOF'
//   {"cmd":"lan_find","args":{"extra":[]}}
//   {"cmd":"setup_hello"}
//   {"cmd":"setup_scan"}
//   {"cmd":"setup_wifi","args":{"ssid":"Nha yen","psk":"<64 hexadecimal digits>"}}
//   EOF
// It runs until it is stopped (SIGINT or SIGTERM).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "halmo_proto/find.hpp"
#include "halmo_proto/find_crypto.hpp"
#include "halmo_proto/json.hpp"
#include "halmo_proto/result.hpp"
#include "halmo_proto/text.hpp"
#include "halmo_proto/wifi.hpp"

namespace {

namespace find = halmo_proto::find;
namespace json = halmo_proto::json;
using find::FindReply;
using find::FindReq;
using halmo_proto::Err;
using halmo_proto::Result;
using halmo_proto::find_crypto::CamKey;
using Clock = std::chrono::steady_clock;

// ---- Addresses and sockets ----

struct Address {
  in_addr ip{};
  std::uint16_t port = 0;  // host order

  sockaddr_in raw() const {
    sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_addr = ip;
    out.sin_port = htons(port);
    return out;
  }
  static Address of(const sockaddr_in& raw) { return Address{raw.sin_addr, ntohs(raw.sin_port)}; }
  std::string ip_text() const {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &ip, text, sizeof text);
    return text;
  }
  std::string text() const { return ip_text() + ":" + std::to_string(port); }
};

std::optional<in_addr> read_ip(std::string_view text) {
  in_addr ip{};
  if (inet_pton(AF_INET, std::string(text).c_str(), &ip) != 1) return std::nullopt;
  return ip;
}

std::optional<Address> read_address(std::string_view text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto ip = read_ip(text.substr(0, colon));
  const auto port = halmo_proto::text::parse_decimal(text.substr(colon + 1), UINT16_MAX);
  if (!ip || !port) return std::nullopt;
  return Address{*ip, static_cast<std::uint16_t>(*port)};
}

// A UDP socket bound to `at` (reusable, so that a camera on a fixed address
// and one on the wildcard address can share a port); -1 when it cannot be.
int bound_socket(const Address& at) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const sockaddr_in raw = at.raw();
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&raw), sizeof raw) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

Address local_address(int fd) {
  sockaddr_in raw{};
  socklen_t size = sizeof raw;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&raw), &size);
  return Address::of(raw);
}

void say(const std::string& line) { std::cout << line << std::endl; }

// ---- The script ----

struct Reply {
  std::string word;
  std::optional<std::string> value;  // after ':'
  std::chrono::milliseconds delay{0};
  std::optional<in_addr> from;
  bool other_port = false;
  bool other_nonce = false;
};
using Action = std::vector<Reply>;

// The actions for the requests of one kind; the last one holds for the rest.
struct Script {
  std::vector<Action> actions;
  std::size_t next = 0;

  Action take() {
    if (actions.empty()) {
      Reply answer;
      answer.word = "answer";
      return {answer};
    }
    const Action& action = actions[std::min(next, actions.size() - 1)];
    ++next;
    return action;
  }
};

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text = text.substr(at + 1);
  }
}

Result<Reply, std::string> read_reply(std::string_view text) {
  static constexpr std::string_view kWords[] = {"answer", "ignore",  "found",     "hello", "nets",    "accept",
                                                "refuse", "garbage", "truncated", "long",  "oversize"};
  const std::vector<std::string_view> parts = split(text, '+');
  Reply reply;
  const std::size_t colon = parts[0].find(':');
  reply.word = std::string(parts[0].substr(0, colon));
  if (colon != std::string_view::npos) reply.value = std::string(parts[0].substr(colon + 1));
  if (std::find(std::begin(kWords), std::end(kWords), reply.word) == std::end(kWords) ||
      (reply.value && reply.word != "accept" && reply.word != "refuse")) {
    return Err("unknown reply: " + std::string(parts[0]));
  }
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::string_view modifier = parts[i];
    if (modifier == "port") {
      reply.other_port = true;
    } else if (modifier == "nonce") {
      reply.other_nonce = true;
    } else if (modifier.starts_with("delay:")) {
      const auto ms = halmo_proto::text::parse_decimal(modifier.substr(6), 3'600'000);
      if (!ms) return Err("bad delay: " + std::string(modifier));
      reply.delay = std::chrono::milliseconds(*ms);
    } else if (modifier.starts_with("from:")) {
      reply.from = read_ip(modifier.substr(5));
      if (!reply.from) return Err("bad address: " + std::string(modifier));
    } else {
      return Err("unknown modifier: " + std::string(modifier));
    }
  }
  return reply;
}

Result<Script, std::string> read_script(std::string_view text) {
  Script script;
  for (const std::string_view action_text : split(text, ',')) {
    Action action;
    for (const std::string_view reply_text : split(action_text, '&')) {
      auto reply = read_reply(reply_text);
      if (!reply) return Err(reply.error());
      action.push_back(std::move(reply).value());
    }
    script.actions.push_back(std::move(action));
  }
  return script;
}

// ---- The camera ----

struct Pending {
  Clock::time_point due;
  int fd;
  std::string bytes;
  Address to;
};

class Camera {
 public:
  Camera(int fd, Address bound, find::Ident ident, std::vector<halmo_proto::wifi::WifiNet> nets,
         std::map<std::string, Script> scripts)
      : fd_(fd), bound_(bound), ident_(std::move(ident)), nets_(std::move(nets)), scripts_(std::move(scripts)) {}

  [[noreturn]] void run() {
    std::vector<char> buffer(65536);
    for (;;) {
      int wait_ms = -1;
      if (!pending_.empty()) {
        const auto next = std::min_element(pending_.begin(), pending_.end(),
                                           [](const Pending& a, const Pending& b) { return a.due < b.due; });
        wait_ms = static_cast<int>(
            std::max<std::int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(next->due - Clock::now()).count()));
      }
      pollfd watch{fd_, POLLIN, 0};
      if (::poll(&watch, 1, wait_ms) > 0 && (watch.revents & POLLIN) != 0) {
        sockaddr_in raw{};
        socklen_t size = sizeof raw;
        const ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&raw), &size);
        if (n >= 0) on_datagram(std::string_view(buffer.data(), static_cast<std::size_t>(n)), Address::of(raw));
      }
      send_due();
    }
  }

 private:
  void on_datagram(std::string_view bytes, const Address& from) {
    std::optional<FindReq> req = FindReq::parse(bytes);
    if (!req) {
      say("unread " + from.text() + " " + std::to_string(bytes.size()));
      return;
    }
    static constexpr std::string_view kKinds[] = {"find", "hello", "scan", "wifi"};
    const std::string kind(kKinds[req->v.index()]);
    line_ = kind + " " + from.text();
    for (const Reply& reply : scripts_[kind].take()) answer(*req, reply, from);
    // The line first: whoever reads a reply finds its request written.
    say(line_);
    send_due();
  }

  void answer(const FindReq& req, const Reply& reply, const Address& to) {
    if (reply.word == "ignore") return;
    const std::string nonce = reply.other_nonce ? other_nonce(req.nonce) : req.nonce;
    std::string bytes;
    if (reply.word == "garbage") {
      bytes = std::string("\x00\xff{\"v\":1,nonce", 13);
    } else {
      bytes = reply_of(req, reply).to_bytes(nonce);
      if (reply.word == "truncated") bytes.resize(bytes.size() / 2);
      if (reply.word == "long") bytes = padded(bytes, 1450);
      if (reply.word == "oversize") bytes = padded(bytes, 2000);
    }
    send(reply, std::move(bytes), to);
  }

  // The reply a word stands for.
  FindReply reply_of(const FindReq& req, const Reply& reply) {
    std::string_view word = reply.word;
    if (word == "accept" || word == "refuse") return FindReply{FindReply::WifiAck{word == "accept", reply.value}};
    if (word != "found" && word != "hello" && word != "nets") {
      static constexpr std::string_view kAnswers[] = {"found", "hello", "nets", "wifi"};
      word = kAnswers[req.v.index()];
    }
    if (word == "found") return FindReply{FindReply::Found{ident_}};
    if (word == "nets") return FindReply{FindReply::Nets{nets_}};
    if (word == "hello") {
      const bool greeting = std::holds_alternative<FindReq::Hello>(req.v);
      if (greeting && key_ && key_nonce_ == req.nonce) {
        line_ += " again";
        return FindReply{FindReply::Hello{ident_, key_->cam_pk()}};
      }
      auto key = CamKey::generate();
      if (!key) {
        line_ += " no-key";
        return FindReply{FindReply::WifiAck{false, std::string("het_khoa")}};
      }
      line_ += " key=" + key->cam_pk();
      FindReply hello{FindReply::Hello{ident_, key->cam_pk()}};
      key_.emplace(std::move(key).value());
      key_nonce_ = greeting ? std::optional<std::string>(req.nonce) : std::nullopt;
      return hello;
    }
    return FindReply{open_wifi(std::get<FindReq::Wifi>(req.v), req.nonce)};
  }

  FindReply::WifiAck open_wifi(const FindReq::Wifi& sealed, const std::string& nonce) {
    const std::string request = nonce + sealed.app_pk + sealed.iv + sealed.ct;
    if (last_wifi_ && last_wifi_->first == request) {
      line_ += " again";
      return last_wifi_->second;
    }
    FindReply::WifiAck ack{false, std::string("het_khoa")};
    if (key_) {
      auto creds = CamKey::open(std::move(*key_), sealed.app_pk, sealed.iv, sealed.ct);
      if (creds) {
        const json::Json shown = json::Json::object(
            {{"ssid", halmo_proto::text::lossy_utf8(creds->ssid)}, {"psk", halmo_proto::text::lossy_utf8(creds->psk)}});
        line_ += " opened " + json::write(shown);
        ack = FindReply::WifiAck{true, std::nullopt};
      } else {
        ack.reason = "hong_goi";
      }
    }
    key_.reset();
    if (!ack.ok) line_ += " unopened";
    last_wifi_.emplace(request, ack);
    return ack;
  }

  void send(const Reply& reply, std::string bytes, const Address& to) {
    int fd = fd_;
    if (reply.from) {
      fd = socket_at(Address{*reply.from, 0});
    } else if (reply.other_port) {
      fd = socket_at(Address{bound_.ip, 0});
    }
    if (fd < 0) {
      line_ += " (cannot send from there)";
      return;
    }
    pending_.push_back(Pending{Clock::now() + reply.delay, fd, std::move(bytes), to});
  }

  void send_due() {
    const auto now = Clock::now();
    // In the order they were queued, so replies without delay keep theirs.
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->due > now) {
        ++it;
        continue;
      }
      const sockaddr_in raw = it->to.raw();
      ::sendto(it->fd, it->bytes.data(), it->bytes.size(), 0, reinterpret_cast<const sockaddr*>(&raw), sizeof raw);
      it = pending_.erase(it);
    }
  }

  // A socket of its own at `at` (port 0: the system's choice), made once.
  int socket_at(const Address& at) {
    const std::string key = at.text();
    const auto known = others_.find(key);
    if (known != others_.end()) return known->second;
    const int fd = bound_socket(at);
    if (fd >= 0) others_.emplace(key, fd);
    return fd;
  }

  static std::string other_nonce(std::string nonce) {
    nonce[0] = nonce[0] == '0' ? '1' : '0';
    return nonce;
  }

  // The object with a "pad" member inserted first, making it `size` bytes.
  static std::string padded(const std::string& object, std::size_t size) {
    const std::string head = "{\"pad\":\"";
    const std::string tail = "\"," + object.substr(1);
    const std::size_t fill = size > head.size() + tail.size() ? size - head.size() - tail.size() : 0;
    return head + std::string(fill, 'x') + tail;
  }

  const int fd_;
  const Address bound_;
  const find::Ident ident_;
  const std::vector<halmo_proto::wifi::WifiNet> nets_;
  std::map<std::string, Script> scripts_;
  std::optional<CamKey> key_;
  std::optional<std::string> key_nonce_;  // of the hello that made the key
  std::optional<std::pair<std::string, FindReply::WifiAck>> last_wifi_;
  std::deque<Pending> pending_;
  std::map<std::string, int> others_;
  std::string line_;
};

const char* const kUsage =
    "usage: halmo-camsim [--bind <IPv4>:<port>] [--project P] [--uid U] [--model M] [--name N] [--fw F]\n"
    "                    [--web /PATH] [--nets <JSON array>] [--on <kind>=<action>[,<action>...]]...\n";

int refuse(const std::string& why) {
  std::cerr << "halmo-camsim: " << why << "\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Address bind_to{*read_ip("127.0.0.1"), 30312};
  find::Ident ident{"trai-yen", "sim-0001", "HZ-C1", "Camera thử", "1.0.0", std::nullopt};
  std::vector<halmo_proto::wifi::WifiNet> nets = {
      {"Nha yen", -48, halmo_proto::wifi::WifiSec::Wpa, 2437},
      {"Kho", -71, halmo_proto::wifi::WifiSec::Open, 5180},
  };
  std::map<std::string, Script> scripts;

  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (i + 1 == argc) return refuse("missing value: " + std::string(option));
    const std::string_view value = argv[++i];
    if (option == "--bind") {
      const auto address = read_address(value);
      if (!address) return refuse("bad address: " + std::string(value));
      bind_to = *address;
    } else if (option == "--project") {
      ident.project = value;
    } else if (option == "--uid") {
      ident.uid = value;
    } else if (option == "--model") {
      ident.model = value;
    } else if (option == "--name") {
      ident.name = value;
    } else if (option == "--fw") {
      ident.fw = value;
    } else if (option == "--web") {
      ident.web = std::string(value);
    } else if (option == "--nets") {
      const auto list = json::parse(value);
      const json::Array* items = list ? list->as_array() : nullptr;
      if (items == nullptr) return refuse("--nets takes a JSON array");
      nets.clear();
      for (const json::Json& item : *items) {
        auto net = halmo_proto::wifi::WifiNet::from_json(item);
        if (!net) return refuse("bad network: " + net.error());
        nets.push_back(std::move(net).value());
      }
    } else if (option == "--on") {
      const std::size_t equals = value.find('=');
      const std::string kind(value.substr(0, equals));
      if (equals == std::string_view::npos || (kind != "find" && kind != "hello" && kind != "scan" && kind != "wifi")) {
        return refuse("--on takes <kind>=<actions>");
      }
      auto script = read_script(value.substr(equals + 1));
      if (!script) return refuse(script.error());
      scripts[kind] = std::move(script).value();
    } else {
      return refuse("unknown option: " + std::string(option));
    }
  }

  const int fd = bound_socket(bind_to);
  if (fd < 0) {
    std::perror("halmo-camsim: bind");
    return 1;
  }
  const Address bound = local_address(fd);
  say("ready " + bound.text());
  Camera(fd, bound, std::move(ident), std::move(nets), std::move(scripts)).run();
}
