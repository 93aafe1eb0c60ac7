// The TLS set-up of the native side's two HTTPS clients, the page's fetch
// (net) and the updater's (update): TLS 1.2 or 1.3 with a fixed set of
// ciphers and key-exchange groups, the peer and its name checked against one
// store of trusted roots, never a bundle or folder of the system's. The two
// clients differ in everything else (pooling, redirects, limits), never in
// what they trust or how they encrypt.
//
// The program trusts the compiled-in roots alone, and both its clients share
// the one store `Roots::compiled` parses. A test that runs a TLS server on
// loopback hands a client a store of its own, parsed from the compiled-in
// roots and the server's root; the program reads no root from outside.
#pragma once

#include <curl/curl.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>

struct x509_store_st;  // OpenSSL's X509_STORE

namespace halmo_app_lib::tls {

// What ends the process (status 101), then the reason, when the fixed set-up
// cannot be made: it always can.
inline constexpr std::string_view kSetupFailed = "cấu hình client cố định, luôn dựng được: ";

// A setting curl refused: its code, and whether it was the range of TLS
// versions (a TLS library without TLS 1.2 and 1.3).
struct Refusal {
  CURLcode code;
  bool versions;
};

class Roots;

// Gives a handle the TLS set-up: the versions, the ciphers and groups, and
// verification of the peer and its name against `roots` alone. `roots` must
// outlive the handle and every copy made of it. The first setting refused is
// reported.
std::optional<Refusal> configure(CURL* easy, const Roots& roots);

// A store of trusted roots, parsed once: every connection's TLS context
// takes it as it is, where a PEM text handed to curl would be parsed again
// for each connection.
class Roots {
 public:
  // The compiled-in roots, parsed the first time a client asks for them.
  static std::shared_ptr<const Roots> compiled();
  // The certificates of the PEM texts, every one trusted. A certificate that
  // does not load ends the process with status 101.
  static std::shared_ptr<const Roots> parse(std::initializer_list<std::string_view> pem_texts);

  Roots(const Roots&) = delete;
  Roots& operator=(const Roots&) = delete;
  ~Roots();

 private:
  explicit Roots(x509_store_st* store) : store_(store) {}
  friend std::optional<Refusal> configure(CURL* easy, const Roots& roots);

  x509_store_st* store_;
};

// The compiled-in roots as one PEM text, generated at build time.
std::string_view compiled_pem();

// libcurl's global set-up (its TLS library's with it), made once per
// process before the first handle; its outcome, the same on every call.
CURLcode init_curl_once();

}  // namespace halmo_app_lib::tls
