// The shell's one HTTP client for the page's requests to the cloud, shared
// by every fetch and built once at start-up.
//
// A fetch checks the request (method, the address rule of `addr::api_url`,
// header values) before anything reaches the wire, sends it over HTTPS (TLS
// 1.2 or 1.3 against the compiled-in roots, HTTP/2 when the server offers it,
// no redirects, no proxy, no compression), holds at most 1,048,576 body
// bytes, and answers every HTTP status with a `FetchReply`. Every failure is
// one word: "rejected", "timeout", "network" or "too_large".
//
// All fetches share one connection pool, driven by the client's own network
// thread, so a fetch never holds a task thread while it waits on the
// network and a second request to a server reuses the open connection
// (several at once over one HTTP/2 connection). A fetch that ends while no
// other is running resumes on that thread (its task goes on there until it
// next waits); otherwise it resumes on the task pool.
//
// The TLS set-up and the trusted roots are those of tls.hpp. Tests that run
// a TLS server on loopback make it trusted by building their client with a
// store that holds its root too: a test binary builds `Net` itself, a test
// of the commands starts halmo-invoke with `--ca-file <PEM file>`. The
// program builds its client with the compiled-in roots alone.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halmo_client/native.hpp"
#include "halmo_proto/result.hpp"
#include "halmo_shell/runtime.hpp"

namespace halmo_app_lib::tls {
class Roots;
}  // namespace halmo_app_lib::tls

namespace halmo_app_lib::net {

using halmo_client::native::FetchError;
using halmo_client::native::FetchReply;
using halmo_client::native::FetchReq;
using Outcome = halmo_proto::Result<FetchReply, FetchError>;

// The largest response body a fetch accepts.
inline constexpr std::size_t kMaxBody = 1'048'576;
// The user agent of every request; it does not follow the product version.
inline constexpr std::string_view kUserAgent = "HalmoVadu/0.1.0 (Windows)";
inline constexpr std::chrono::milliseconds kConnectTimeout = std::chrono::seconds(5);
inline constexpr std::chrono::milliseconds kLongestTimeout = std::chrono::seconds(150);

// One response header line as received: the name, and the value without
// the surrounding blanks that HTTP does not count.
struct HeaderField {
  std::string name;
  std::string value;
};
using ResponseHeaders = std::vector<HeaderField>;

class Net {
 public:
  // Builds the client, trusting `roots`. Its fixed settings always build; if
  // the TLS library cannot be set up with them, the process ends with
  // status 101.
  static std::shared_ptr<Net> with_timeout(bool allow_loopback_http, std::chrono::milliseconds default_timeout,
                                           std::shared_ptr<const tls::Roots> roots);
  // The same with the default time-out of 15 s and the compiled-in roots.
  static std::shared_ptr<Net> create(bool allow_loopback_http);

  Net(const Net&) = delete;
  Net& operator=(const Net&) = delete;
  // Fetches still in flight fail with "network". The shell's client lives
  // until the process ends.
  ~Net();

  // One request: a reply for any HTTP status, or the failure's word. A
  // refused method, address or header value is "rejected" and nothing is
  // sent. The client must outlive the fetch.
  halmo_shell::Task<Outcome> fetch(FetchReq req) const;

  bool allow_loopback_http() const { return allow_loopback_http_; }
  std::chrono::milliseconds default_timeout() const { return default_timeout_; }

 private:
  class Client;
  Net(bool allow_loopback_http, std::chrono::milliseconds default_timeout, std::unique_ptr<Client> client);

  bool allow_loopback_http_;
  std::chrono::milliseconds default_timeout_;
  std::unique_ptr<Client> client_;
};

// The work of `api_warm`: a GET of "/v1/health" under `base` with the default
// time-out, so the pool holds an open connection to that server. Any reply
// counts as success (nothing); a failure gives its word.
halmo_shell::Task<std::optional<FetchError>> warm(const Net& net, std::string base);

// A request's time-out: the default when `timeout_ms` is absent or shorter
// (0 too, never an unlimited wait), else `timeout_ms`, at most the longer of
// the default and 150 s.
std::chrono::milliseconds request_timeout(std::chrono::milliseconds default_timeout,
                                          std::optional<std::uint32_t> timeout_ms);

// The first value of the named header (names compare without regard to ASCII
// letter case), unchanged, when every byte of it is visible ASCII or a tab;
// absent when the header is missing or its value holds any other byte.
std::optional<std::string> header(const ResponseHeaders& headers, std::string_view name);

// Whether an HTTP header can carry `value`: no control byte but the tab, no
// DEL. Bytes from 0x80 up pass as they are.
bool header_value_allowed(std::string_view value);

// A failure of the HTTP client: its error code (a CURLcode) and whether the
// connection, TLS handshake included, had been established when it failed,
// that is whether the request was on its way.
struct ClientFailure {
  int code;
  bool connected;
};

// The word of a client failure, checked in this order: a request the client
// cannot build, found before it left, is "rejected"; any other failure
// before the connection was established is "network" (a connect time-out
// too); a time-out after it is "timeout"; anything else, an answer that is
// not HTTP among it, is "network".
FetchError classify(ClientFailure failure);

// The body as text: valid UTF-8 unchanged (the bytes' own buffer), each
// maximal invalid subpart replaced by one U+FFFD. A byte-order mark stays.
std::string decode_body(std::string bytes);

}  // namespace halmo_app_lib::net
