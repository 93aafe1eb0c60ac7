/*
 * Runs the UDP discovery and Wi-Fi provisioning exchanges with cameras on the local network. Every
 * exchange goes through exchange(), which opens a socket through the given OpenUdp, sends the
 * request in timed bursts and hands each datagram to a handler until the handler stops or the
 * window ends. discover() collects each distinct camera that answers a Find request. Setup greets
 * one camera with hello and stores a session of its key and endpoint, which scan and wifi read
 * under session_lock_. wifi seals the credentials with the session key, greets again and retries
 * once when the rejection reason is in kCuredByHello, and clears the session after an accepted
 * attempt.
 */
#include "halmo_app_lib/lan.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>

#include "halmo_proto/find.hpp"
#include "halmo_proto/find_crypto.hpp"
#include "halmo_proto/text.hpp"

namespace halmo_app_lib::lan {

namespace {

using halmo_proto::Err;
using halmo_proto::Result;
using halmo_proto::find::FindReply;
using halmo_proto::find::FindReq;
using Clock = std::chrono::steady_clock;

// ---- The system's socket ----

class SystemUdp final : public Udp {
 public:
  // Owns fd: the destructor closes it and copying is deleted, so each descriptor is closed exactly
  // once.
  explicit SystemUdp(int fd) : fd_(fd) {}
  SystemUdp(const SystemUdp&) = delete;
  SystemUdp& operator=(const SystemUdp&) = delete;
  ~SystemUdp() override { ::close(fd_); }

  bool enable_broadcast() override {
    const int on = 1;
    // Sending to a broadcast address such as x.x.x.255 needs SO_BROADCAST. A false return here
    // matters only when socket() sees such a target.
    return ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0;
  }

  bool send_to(std::string_view bytes, const Endpoint& to) override {
    // MSG_NOSIGNAL keeps a send error from raising SIGPIPE. A short send counts as a failure, like
    // an error.
    const ssize_t sent =
        ::sendto(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL, to.data(), static_cast<socklen_t>(to.size()));
    return sent >= 0 && static_cast<std::size_t>(sent) == bytes.size();
  }

  bool set_receive_timeout(std::chrono::microseconds timeout) override {
    // A zero SO_RCVTIMEO means wait forever, so the timeout is floored at 1 µs. For example,
    // 2'500'000 µs becomes tv_sec 2 and tv_usec 500'000.
    const auto micros = std::max<std::int64_t>(timeout.count(), 1);
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(micros / 1'000'000);
    tv.tv_usec = static_cast<suseconds_t>(micros % 1'000'000);
    return ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
  }

  Result<Datagram, Miss> receive(std::span<char> buffer) override {
    Datagram got;
    iovec part{buffer.data(), buffer.size()};
    msghdr message{};
    message.msg_name = got.from.data();
    // The kernel may write at most from's capacity of address bytes and reports the real length
    // back in msg_namelen.
    message.msg_namelen = static_cast<socklen_t>(got.from.capacity());
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    const ssize_t n = ::recvmsg(fd_, &message, 0);
    // A receive timeout surfaces as EAGAIN or EWOULDBLOCK and becomes TimedOut. Every other error
    // is Failed, and exchange answers that with a pause.
    if (n < 0) return Err(errno == EAGAIN || errno == EWOULDBLOCK ? Miss::TimedOut : Miss::Failed);
    // A datagram cut to the buffer is not the datagram that was sent.
    if ((message.msg_flags & MSG_TRUNC) != 0 || message.msg_namelen > got.from.capacity()) return Err(Miss::Failed);
    // Shrinks the endpoint to the address length the kernel reported.
    got.from.resize(message.msg_namelen);
    got.size = static_cast<std::size_t>(n);
    return got;
  }

 private:
  int fd_;
};

// ---- Nonces and requests ----

// A request datagram and the nonce its replies must carry.
struct Request {
  std::string nonce;
  std::string bytes;
};

template <typename Kind>
Request request_of(Kind kind) {
  // Each request gets a fresh nonce from a new seed, so replies to an earlier request's nonce are
  // not matched.
  FindReq req{halmo_proto::find::new_nonce(nonce_seed()), std::move(kind)};
  std::string bytes = req.to_bytes();
  return Request{std::move(req.nonce), std::move(bytes)};
}

// The reply of the awaited kind in a datagram from the camera's IP address
// (any port) that carries the nonce; nothing otherwise.
template <typename Kind>
std::optional<Kind> from_camera(std::string_view datagram, const Endpoint& from, const Endpoint& camera,
                                std::string_view nonce) {
  // Only the address is compared: a reply from any port of the camera's IP passes this check.
  if (from.address() != camera.address()) return std::nullopt;
  std::optional<FindReply> reply = FindReply::parse(datagram, nonce);
  if (!reply) return std::nullopt;
  // A valid reply of another kind, such as a Nets reply while a Hello is awaited, is dropped.
  Kind* kind = std::get_if<Kind>(&reply->v);
  if (kind == nullptr) return std::nullopt;
  return std::move(*kind);
}

FoundCamera camera_of(std::string ip, halmo_proto::find::Ident ident) {
  return FoundCamera{std::move(ip),         std::move(ident.project), std::move(ident.uid), std::move(ident.model),
                     std::move(ident.name), std::move(ident.fw),      std::move(ident.web)};
}

bool ends_in_255(const Endpoint& target) {
  const asio::ip::address address = target.address();
  return address.is_v4() && address.to_v4().to_bytes()[3] == 255;
}

bool cured_by_hello(const std::optional<std::string>& reason) {
  // An absent reason never counts as cured by a new hello.
  return reason && std::find(kCuredByHello.begin(), kCuredByHello.end(), *reason) != kCuredByHello.end();
}

// A signed or unsigned 64-bit decimal integer, as "net" is read.
std::optional<NetValue> read_integer(std::string_view text) {
  // The unsigned reading is tried first, so "18446744073709551615" is accepted. Any other text
  // gets a second chance only with a leading '-'.
  if (const auto value = halmo_proto::text::parse_decimal(text, UINT64_MAX)) return NetValue(*value);
  if (!text.starts_with('-')) return std::nullopt;
  const std::string_view digits = text.substr(1);
  // "-+5" is refused here, so a second sign after the minus never gets through.
  if (digits.starts_with('+')) return std::nullopt;
  constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
  // For example, "-5" gives magnitude 5, and ~5+1 wraps to 2^64-5, which casts to -5.
  // "-9223372036854775808" gives 2^63 and casts to INT64_MIN, while one more in magnitude exceeds
  // the limit and is refused.
  const auto magnitude = halmo_proto::text::parse_decimal(digits, kMinMagnitude);
  if (!magnitude) return std::nullopt;
  // Two's complement: the magnitude's negation fits, -2^63 included.
  return NetValue(static_cast<std::int64_t>(~*magnitude + 1));
}

}  // namespace

// ---- The socket ----

std::unique_ptr<Udp> system_udp() {
  // SOCK_CLOEXEC keeps the descriptor from leaking into child processes.
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  // The fd is wrapped before bind, so a failed bind closes it through the destructor when udp goes
  // out of scope.
  auto udp = std::make_unique<SystemUdp>(fd);
  const Endpoint any(asio::ip::address_v4::any(), 0);
  // Binding to any address on port 0 lets the system choose the local port that replies come back
  // to.
  if (::bind(fd, any.data(), static_cast<socklen_t>(any.size())) != 0) return nullptr;
  return udp;
}

Result<std::unique_ptr<Udp>, LanError> socket(std::span<const Endpoint> targets, const OpenUdp& open) {
  std::unique_ptr<Udp> udp = open();
  if (!udp) return Err(LanError(LanError::NoSocket));
  // Broadcast support is required only when some target ends in .255. Otherwise the socket is used
  // without it.
  if (!udp->enable_broadcast() && std::any_of(targets.begin(), targets.end(), ends_in_255)) {
    return Err(LanError(LanError::NoSocket));
  }
  return udp;
}

// ---- The exchange ----

Result<Ended, LanError> exchange(std::span<const Endpoint> targets, std::string_view request, const Timing& timing,
                                 const ReplyHandler& handler, const OpenUdp& open) {
  auto opened = socket(targets, open);
  if (!opened) return Err(opened.error());
  const std::unique_ptr<Udp> udp = std::move(opened).value();
  // A datagram longer than kReceiveBufferBytes arrives truncated, and receive reports it as
  // Failed.
  std::array<char, kReceiveBufferBytes> buffer;

  const Clock::time_point start = Clock::now();
  std::uint32_t bursts = 0;
  for (;;) {
    const Clock::duration elapsed = Clock::now() - start;
    // The window is measured from after the socket opens and checked at the start of every pass,
    // so the loop always ends by returning.
    if (elapsed >= timing.window) return Ended::WindowOver;

    // Burst k is due at k × every. With sends 3 and every 500 ms, bursts go out at 0, 500 and 1000
    // ms, and only receiving follows until the window ends.
    if (bursts < timing.sends && elapsed >= bursts * timing.every) {
      std::size_t delivered = 0;
      for (const Endpoint& target : targets) {
        if (udp->send_to(request, target)) ++delivered;
      }
      ++bursts;
      // Only a first burst that reached no target fails the exchange. Failed sends in later bursts
      // are ignored.
      if (bursts == 1 && delivered == 0) return Err(LanError(LanError::NoSocket));
      // Loops back at once, so a burst that is already overdue goes out before any receive.
      continue;
    }

    // The receive waits until the next burst is due, or until the window ends once every burst is
    // sent.
    const Clock::duration deadline =
        bursts < timing.sends ? std::min<Clock::duration>(timing.window, bursts * timing.every) : timing.window;
    // Rounding up avoids waking just before the deadline. The floor kMinReceiveTimeout keeps the
    // wait from reaching zero when the deadline has just passed.
    const auto timeout = std::max<std::chrono::microseconds>(
        std::chrono::ceil<std::chrono::microseconds>(deadline - elapsed), kMinReceiveTimeout);
    if (!udp->set_receive_timeout(timeout)) return Err(LanError(LanError::NoSocket));

    const auto got = udp->receive(buffer);
    if (got) {
      // The handler learns how many bursts have gone out so far. A true return ends the exchange
      // early.
      if (handler(std::string_view(buffer.data(), got->size), got->from, bursts)) return Ended::ByHandler;
    } else if (got.error() == Miss::Failed) {
      // A persistent receive error would otherwise spin the loop. Timeouts simply loop back to the
      // window and burst checks.
      std::this_thread::sleep_for(kReceiveErrorPause);
    }
  }
}

std::uint32_t nonce_seed(halmo_proto::crypto::RandomSource random) {
  std::array<std::uint8_t, 4> bytes{};
  // When the random source fails, the seed comes from the wall clock instead.
  if (!random(bytes)) return clock_seed(std::chrono::system_clock::now());
  // Little-endian assembly: bytes 01 02 03 04 give 0x04030201.
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::uint32_t clock_seed(std::chrono::system_clock::time_point now) {
  const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch());
  // A clock before the epoch gives seed 0.
  if (since_epoch.count() < 0) return 0;
  const auto nanos = static_cast<std::uint32_t>(since_epoch.count() % 1'000'000'000);
  // Keeps only the nanoseconds within the current second, then reverses their byte order. For
  // example, 0x12345678 becomes 0x78563412.
  return (nanos >> 24) | ((nanos >> 8) & 0xff00) | ((nanos << 8) & 0xff0000) | (nanos << 24);
}

// ---- Arguments ----

std::optional<asio::ip::address_v4> parse_ipv4(std::string_view text) {
  asio::ip::address_v4::bytes_type bytes{};
  std::size_t part = 0;
  std::size_t at = 0;
  for (;;) {
    // find returns npos when no dot is left, and the min clamps it to the text's end, so the last
    // part runs to the end.
    const std::size_t dot = std::min(text.find('.', at), text.size());
    const std::string_view digits = text.substr(at, dot - at);
    // Each part must be one to three ASCII digits with no leading zero: "010" and "" are refused,
    // while "0" is allowed.
    const bool plain = !digits.empty() && digits.size() <= 3 &&
                       std::all_of(digits.begin(), digits.end(), halmo_proto::text::is_ascii_digit) &&
                       (digits.size() == 1 || digits.front() != '0');
    // A fifth part is refused before it is parsed, so "1.2.3.4.5" fails.
    if (!plain || part == bytes.size()) return std::nullopt;
    // The limit of 255 refuses parts such as "256".
    const auto value = halmo_proto::text::parse_decimal(digits, 255);
    if (!value) return std::nullopt;
    bytes[part++] = static_cast<unsigned char>(*value);
    if (dot == text.size()) break;
    at = dot + 1;
  }
  // Fewer than four parts, as in "1.2.3", is refused.
  if (part != bytes.size()) return std::nullopt;
  return asio::ip::address_v4(bytes);
}

std::vector<Endpoint> default_targets(std::span<const std::string> extra, const Settings& settings) {
  // The broadcast endpoint always comes first, even when extra is empty.
  std::vector<Endpoint> targets{Endpoint(settings.broadcast, settings.port)};
  for (const std::string& text : extra) {
    // The cap counts the broadcast target, so at most kMaxTargets - 1 extra addresses are kept.
    if (targets.size() >= kMaxTargets) break;
    // Entries are trimmed first, and entries that are not plain IPv4 addresses are skipped without
    // an error.
    const auto address = parse_ipv4(halmo_proto::text::trim(text));
    if (!address) continue;
    const Endpoint target(*address, settings.port);
    // Duplicates are dropped, including an extra address equal to the broadcast endpoint.
    if (std::find(targets.begin(), targets.end(), target) == targets.end()) targets.push_back(target);
  }
  return targets;
}

Result<std::optional<NetValue>, LanError> parse_net(const std::optional<std::string>& net) {
  // An absent or blank "net" means no value given, not an error.
  if (!net) return std::optional<NetValue>();
  const std::string_view text = halmo_proto::text::trim(*net);
  if (text.empty()) return std::optional<NetValue>();
  const auto value = read_integer(text);
  if (!value) return Err(LanError(LanError::BadInput));
  return std::optional<NetValue>(*value);
}

Result<std::optional<NetValue>, LanError> setup_net(const std::optional<std::string>& net) { return parse_net(net); }

// ---- Discovery ----

Result<std::vector<FoundCamera>, LanError> discover(std::span<const Endpoint> targets, const Timing& timing,
                                                    bool net_given, const OpenUdp& open) {
  // Both attempts share this nonce, and the found list keeps what the first attempt gathered.
  const Request find = request_of(FindReq::Find{});
  std::vector<FoundCamera> found;
  // The handler never returns true, so discovery always runs for the whole window. Cameras are
  // de-duplicated by uid, keeping the address of the first reply.
  const ReplyHandler take = [&](std::string_view datagram, const Endpoint& from, std::uint32_t) {
    std::optional<FindReply> reply = FindReply::parse(datagram, find.nonce);
    auto* camera = reply ? std::get_if<FindReply::Found>(&reply->v) : nullptr;
    if (camera == nullptr) return false;
    const auto listed = std::find_if(found.begin(), found.end(),
                                     [&](const FoundCamera& entry) { return entry.uid == camera->ident.uid; });
    if (listed == found.end()) found.push_back(camera_of(from.address().to_string(), std::move(camera->ident)));
    return false;
  };

  auto ended = exchange(targets, find.bytes, timing, take, open);
  // The retry happens only on NoSocket and only when "net" was given. Every other failure is
  // returned straight away.
  if (!ended && ended.error() == LanError::NoSocket && net_given) {
    ended = exchange(targets, find.bytes, timing, take, open);
  }
  if (!ended) return Err(ended.error());
  return found;
}

// ---- Provisioning ----

Setup::Setup(Settings settings, OpenUdp open) : settings_(std::move(settings)), open_(std::move(open)) {}

Result<FoundCamera, LanError> Setup::hello(const Endpoint& camera, const Timing& timing) {
  const Request hello = request_of(FindReq::Hello{});
  std::optional<FindReply::Hello> greeted;
  // Stops at the first valid Hello from the camera's address. Any other datagram resets greeted to
  // empty and keeps listening.
  const ReplyHandler take = [&](std::string_view datagram, const Endpoint& from, std::uint32_t) {
    greeted = from_camera<FindReply::Hello>(datagram, from, camera, hello.nonce);
    return greeted.has_value();
  };
  // The hello goes only to this one endpoint, never to the broadcast address.
  const std::array<Endpoint, 1> targets{camera};
  const auto ended = exchange(targets, hello.bytes, timing, take, open_);
  if (!ended) return Err(ended.error());
  // A window that ends without a valid Hello becomes NoAnswer.
  if (!greeted) return Err(LanError(LanError::NoAnswer));

  FoundCamera found = camera_of(camera.address().to_string(), std::move(greeted->ident));
  // The greeting's key, the found camera and its endpoint replace any earlier session. The lock
  // orders this write against scan, wifi and clear.
  Session session{std::move(greeted->cam_pk), found, camera};
  {
    const std::lock_guard lock(session_lock_);
    session_ = std::move(session);
  }
  return found;
}

Result<std::vector<WifiNet>, LanError> Setup::scan(const Timing& timing) {
  Endpoint peer;
  {
    const std::lock_guard lock(session_lock_);
    // A scan needs an earlier successful hello.
    if (!session_) return Err(LanError(LanError::NotStarted));
    // The peer is copied so the lock is not held during the exchange.
    peer = session_->peer;
  }
  const Request scan = request_of(FindReq::Scan{});
  std::optional<FindReply::Nets> nets;
  const ReplyHandler take = [&](std::string_view datagram, const Endpoint& from, std::uint32_t) {
    nets = from_camera<FindReply::Nets>(datagram, from, peer, scan.nonce);
    return nets.has_value();
  };
  const std::array<Endpoint, 1> targets{peer};
  const auto ended = exchange(targets, scan.bytes, timing, take, open_);
  if (!ended) return Err(ended.error());
  if (!nets) return Err(LanError(LanError::NoAnswer));
  return std::move(nets->nets);
}

Result<SetupAck, LanError> Setup::send_wifi(const Endpoint& camera, std::string_view key, std::string_view ssid,
                                            std::string_view psk, const Timing& timing) const {
  // A sealing failure becomes Crypto before any datagram is sent.
  auto sealed = halmo_proto::find_crypto::seal_wifi(key, ssid, psk);
  if (!sealed) return Err(LanError(LanError::Crypto));
  const Request wifi = request_of(FindReq::Wifi{sealed->app_pk, sealed->iv, sealed->ct});

  std::optional<SetupAck> accepted;
  std::optional<SetupAck> held;
  // An acceptance ends the exchange at once, and acceptance wins over any rejection seen before.
  const ReplyHandler take = [&](std::string_view datagram, const Endpoint& from, std::uint32_t bursts_sent) {
    auto ack = from_camera<FindReply::WifiAck>(datagram, from, camera, wifi.nonce);
    if (!ack) return false;
    if (ack->ok) {
      accepted = SetupAck{true, std::nullopt};
      return true;
    }
    // Only the first rejection's reason is kept. A rejection that arrives while only one burst has
    // gone out ends the exchange.
    if (!held) held = SetupAck{false, std::move(ack->reason)};
    // Later bursts may still draw an acceptance for an earlier one.
    return bursts_sent <= 1;
  };
  const std::array<Endpoint, 1> targets{camera};
  const auto ended = exchange(targets, wifi.bytes, timing, take, open_);
  if (!ended) return Err(ended.error());
  if (accepted) return *accepted;
  if (held) return *held;
  return Err(LanError(LanError::NoAnswer));
}

Result<SetupAck, LanError> Setup::wifi(std::string_view ssid, std::string_view psk, const Timing& timing) {
  // Inputs are checked before any lock or datagram: the SSID must be 1 to kMaxSsidBytes bytes and
  // the PSK must pass psk_ok.
  if (ssid.empty() || ssid.size() > halmo_proto::wifi::kMaxSsidBytes || !halmo_proto::wifi::psk_ok(psk)) {
    return Err(LanError(LanError::BadInput));
  }
  // op_lock_ is held for the whole call, including the retry, so two wifi operations never
  // interleave.
  const std::lock_guard operation(op_lock_);

  std::string key;
  Endpoint peer;
  {
    const std::lock_guard lock(session_lock_);
    if (!session_) return Err(LanError(LanError::NotStarted));
    // The key and peer are copied under the lock, and both exchanges run without it.
    key = session_->key;
    peer = session_->peer;
  }
  const auto ack = send_wifi(peer, key, ssid, psk, timing);
  if (!ack) return ack;
  if (ack->ok) {
    // After an accepted Wi-Fi request the session is dropped, so a later wifi or scan needs a new
    // hello.
    clear();
    return ack;
  }
  if (!cured_by_hello(ack->reason)) return ack;

  // A new hello to the same peer replaces the session and its key, and its failure is returned as
  // it stands.
  const auto greeted = hello(peer, timing);
  if (!greeted) return Err(greeted.error());
  {
    const std::lock_guard lock(session_lock_);
    // The session is checked again, because clear() may have run since hello stored it.
    if (!session_) return Err(LanError(LanError::NotStarted));
    key = session_->key;
  }
  const auto again = send_wifi(peer, key, ssid, psk, timing);
  // Only one retry is made, and its answer is returned whatever it is; the session is cleared only
  // on acceptance.
  if (again && again->ok) clear();
  return again;
}

void Setup::clear() {
  const std::lock_guard lock(session_lock_);
  // Runs under session_lock_, so it orders with hello, scan and wifi.
  session_.reset();
}

}  // namespace halmo_app_lib::lan
