// Cameras on the local network, over UDP port 30312: discovery, which
// sends one "find" request to the limited-broadcast address and to a few
// addresses the page names and lists every camera that answers, and the
// provisioning session with the one camera being set up, which answers at a
// fixed address on its own setup Wi-Fi network ("hello", "scan", "wifi").
//
// Every exchange sends its request in bursts on a schedule (`Timing`) and
// listens on one socket of its own until the schedule's window ends or a
// reply settles it. Replies are read only against the exchange's own nonce;
// a datagram that does not read, from a sender that does not count, or of a
// kind the exchange does not await is ignored and the exchange listens on.
// Each exchange blocks its thread: callers run it on the blocking pool.
//
// The Wi-Fi key handed to `Setup::wifi` travels only sealed for the camera's
// key; it is never written to a log, an error or any printed form.
#pragma once

#include <asio/ip/address_v4.hpp>
#include <asio/ip/udp.hpp>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "halmo_client/native.hpp"
#include "halmo_proto/crypto.hpp"
#include "halmo_proto/result.hpp"
#include "halmo_proto/wifi.hpp"

namespace halmo_app_lib::lan {

using halmo_client::native::FoundCamera;
using halmo_client::native::LanError;
using halmo_client::native::SetupAck;
using halmo_proto::wifi::WifiNet;
using Endpoint = asio::ip::udp::endpoint;

inline constexpr std::uint16_t kPort = 30312;
// The broadcast target and at most seven addresses of the page's.
inline constexpr std::size_t kMaxTargets = 8;
inline constexpr std::size_t kReceiveBufferBytes = 1500;
inline constexpr std::chrono::milliseconds kMinReceiveTimeout{1};
inline constexpr std::chrono::milliseconds kReceiveErrorPause{20};

// The schedule of one exchange: burst k (from 0) is due k × `every` after
// the start, `sends` bursts in all, and the exchange ends `window` after the
// start, on a monotonic clock.
struct Timing {
  std::chrono::milliseconds window;
  std::chrono::milliseconds every;
  std::uint32_t sends;

  friend bool operator==(const Timing&, const Timing&) = default;
};

inline constexpr Timing kFindTiming{std::chrono::seconds(3), std::chrono::milliseconds(500), 3};
inline constexpr Timing kHelloTiming{std::chrono::seconds(3), std::chrono::milliseconds(500), 3};
inline constexpr Timing kScanTiming{std::chrono::seconds(8), std::chrono::seconds(2), 2};
inline constexpr Timing kWifiTiming{std::chrono::seconds(3), std::chrono::milliseconds(500), 3};

// The refusals of a "wifi" request that a new "hello" can cure: the camera
// could not read the sealed credentials, or its setup key has expired.
inline constexpr std::array<std::string_view, 2> kCuredByHello = {"hong_goi", "het_khoa"};

// Where the datagrams go and on what schedules. The program runs on the
// defaults; tests point the addresses at loopback and shorten the schedules.
struct Settings {
  asio::ip::address_v4 broadcast = asio::ip::address_v4::broadcast();  // 255.255.255.255
  std::uint16_t port = kPort;
  asio::ip::address_v4 camera{asio::ip::address_v4::bytes_type{192, 168, 100, 1}};  // the setup address
  Timing find = kFindTiming;
  Timing hello = kHelloTiming;
  Timing scan = kScanTiming;
  Timing wifi = kWifiTiming;
};

// ---- The socket ----

// One received datagram: its size in the buffer and its sender.
struct Datagram {
  std::size_t size = 0;
  Endpoint from;
};

// Why a receive gave no datagram: its time-out ran out (or the socket would
// block), or anything else, a datagram longer than the buffer included.
enum class Miss : std::uint8_t { TimedOut, Failed };

// One IPv4 UDP socket bound to 0.0.0.0 with a port the system picks, closed
// when dropped. The program's are the system's (`system_udp`); tests hand
// in sockets that fail where they are told to.
class Udp {
 public:
  virtual ~Udp() = default;
  virtual bool enable_broadcast() = 0;
  // True when the whole datagram was handed to the system.
  virtual bool send_to(std::string_view bytes, const Endpoint& to) = 0;
  // How long the next receives wait; never zero.
  virtual bool set_receive_timeout(std::chrono::microseconds timeout) = 0;
  virtual halmo_proto::Result<Datagram, Miss> receive(std::span<char> buffer) = 0;
};

// Opens a bound socket; null when it cannot.
using OpenUdp = std::function<std::unique_ptr<Udp>()>;

// The operating system's socket.
std::unique_ptr<Udp> system_udp();

// The socket of one exchange: bound, with broadcast enabled. A socket that
// cannot be bound is "no_socket"; one that refuses broadcast is "no_socket"
// only when a target is an IPv4 address ending in 255, else it serves
// without broadcast.
halmo_proto::Result<std::unique_ptr<Udp>, LanError> socket(std::span<const Endpoint> targets,
                                                           const OpenUdp& open = system_udp);

// ---- The exchange ----

// Called with every datagram received (its bytes and sender) and the number
// of bursts sent so far; true ends the exchange.
using ReplyHandler = std::function<bool(std::string_view datagram, const Endpoint& from, std::uint32_t bursts_sent)>;

enum class Ended : std::uint8_t { WindowOver, ByHandler };

// Sends `request` to every target in list order at each burst and hands
// every datagram to `handler` until the window ends or the handler ends
// the exchange. "no_socket" when the socket cannot be had, when no send of
// the first burst succeeds or when the receive time-out cannot be set;
// later failed sends are skipped. A receive that times out listens again at
// once, any other failed receive after a pause of 20 ms. The socket is
// closed however the exchange ends.
halmo_proto::Result<Ended, LanError> exchange(std::span<const Endpoint> targets, std::string_view request,
                                              const Timing& timing, const ReplyHandler& handler,
                                              const OpenUdp& open = system_udp);

// The 32 bits each exchange draws its nonce from: 4 bytes of `random` read
// little-endian, or `clock_seed` of the current time when the source fails.
std::uint32_t nonce_seed(halmo_proto::crypto::RandomSource random = halmo_proto::crypto::random_bytes);
// The sub-second part of `now` since the Unix epoch in nanoseconds, its four
// bytes in reverse order; 0 before the epoch.
std::uint32_t clock_seed(std::chrono::system_clock::time_point now);

// ---- Arguments ----

// An IPv4 address in dotted-decimal form: four parts 0 to 255, ASCII digits
// only, no sign, no leading zeros.
std::optional<asio::ip::address_v4> parse_ipv4(std::string_view text);

// The discovery targets: the broadcast address, then the addresses of
// `extra` in order (each trimmed of white space, read by `parse_ipv4`, left
// out when unreadable or already listed), at most `kMaxTargets` in all, all
// on the settings' port.
std::vector<Endpoint> default_targets(std::span<const std::string> extra, const Settings& settings = {});

// The value of a given "net": a 64-bit integer, read unsigned first.
using NetValue = std::variant<std::uint64_t, std::int64_t>;

// "net": absent, empty or only white space is not given; otherwise a
// decimal integer from -2^63 to 2^64 - 1 with an optional sign, else
// "bad_input". Whether it was given decides discovery's retry; its value
// is not used.
halmo_proto::Result<std::optional<NetValue>, LanError> parse_net(const std::optional<std::string>& net);
// The same rule, as the provisioning commands apply it.
halmo_proto::Result<std::optional<NetValue>, LanError> setup_net(const std::optional<std::string>& net);

// ---- Discovery ----

// One exchange of a "find" request with a new nonce; every "found" reply
// that carries it adds its camera, with the reply's source address, unless
// a camera of the same "uid" is listed already. Other datagrams are
// ignored. When "net" was given, "no_socket" runs the exchange once more
// with the same request, keeping what the first run listed. Any other
// error drops the list.
halmo_proto::Result<std::vector<FoundCamera>, LanError> discover(std::span<const Endpoint> targets,
                                                                 const Timing& timing, bool net_given,
                                                                 const OpenUdp& open = system_udp);

// ---- Provisioning ----

// The camera greeted by the last successful hello.
struct Session {
  std::string key;  // the camera's public key, 64 hexadecimal characters
  FoundCamera camera;
  Endpoint peer;  // the camera's setup address
};

// The provisioning session slot (one per process, empty at start-up) and
// the LAN service's settings. Each exchange reads only replies of the
// awaited kind, carrying its nonce, from the camera's IP address (any
// port). The session lock is held only to copy or store the session, never
// across network activity; the operation lock serialises `wifi` and is
// always taken before the session lock.
class Setup {
 public:
  explicit Setup(Settings settings = {}, OpenUdp open = system_udp);
  Setup(const Setup&) = delete;
  Setup& operator=(const Setup&) = delete;

  const Settings& settings() const { return settings_; }
  const OpenUdp& open_udp() const { return open_; }
  // The camera's setup address and port.
  Endpoint camera_address() const { return Endpoint(settings_.camera, settings_.port); }

  // Greets the camera and, on its first "hello" reply, stores a new
  // session in place of any other. "no_answer" when the window ends
  // without one; a failure leaves the slot as it was.
  halmo_proto::Result<FoundCamera, LanError> hello(const Endpoint& camera, const Timing& timing);

  // The networks the session's camera sees, in its order (possibly none):
  // its first "nets" reply. "not_started" without a session, "no_answer"
  // when the window ends without a reply. The slot is left as it is.
  halmo_proto::Result<std::vector<WifiNet>, LanError> scan(const Timing& timing);

  // Provisions the session's camera: "bad_input" for an SSID not of 1 to
  // 32 bytes or a key not of 64 hexadecimal characters (before any lock);
  // then, under the operation lock, "not_started" without a session, else
  // one sealed send. An acceptance empties the slot. A refusal for
  // "hong_goi" or "het_khoa" greets the camera again and sends once more,
  // and that answer is final; any other refusal is the answer and the
  // session stays.
  halmo_proto::Result<SetupAck, LanError> wifi(std::string_view ssid, std::string_view psk, const Timing& timing);

  // One sealed send of the credentials to `camera` for its `key`, without
  // any lock: "crypto" when they cannot be sealed (nothing is sent). An
  // acceptance ends the exchange at once and never carries a reason. A
  // refusal ends it while at most one burst is out; later the first
  // refusal is held and a later acceptance still wins. At the end of the
  // window the held refusal, else "no_answer".
  halmo_proto::Result<SetupAck, LanError> send_wifi(const Endpoint& camera, std::string_view key, std::string_view ssid,
                                                    std::string_view psk, const Timing& timing) const;

  // Empties the slot.
  void clear();

 private:
  const Settings settings_;
  const OpenUdp open_;
  std::mutex op_lock_;
  std::mutex session_lock_;
  std::optional<Session> session_;
};

}  // namespace halmo_app_lib::lan
