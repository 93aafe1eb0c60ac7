// The shell's one HTTP client for the page's requests to the cloud, shared
// by every fetch and built once at start-up.
#pragma once

#include <chrono>
#include <memory>

namespace halmo_app_lib::net {

class Net {
 public:
  // The client with its default request time-out; plain http to a loopback
  // host passes the address rule only with `allow_loopback_http`.
  static std::shared_ptr<Net> with_timeout(bool allow_loopback_http, std::chrono::milliseconds default_timeout);

  bool allow_loopback_http() const { return allow_loopback_http_; }
  std::chrono::milliseconds default_timeout() const { return default_timeout_; }

 private:
  Net(bool allow_loopback_http, std::chrono::milliseconds default_timeout)
      : allow_loopback_http_(allow_loopback_http), default_timeout_(default_timeout) {}

  bool allow_loopback_http_;
  std::chrono::milliseconds default_timeout_;
};

}  // namespace halmo_app_lib::net
