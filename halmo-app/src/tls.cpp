#include "halmo_app_lib/tls.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <string>

#include "halmo_shell/app.hpp"

namespace halmo_app_lib::tls {

namespace {

// TLS 1.2 up to TLS 1.3, nothing older. (curl's version words are enumerators
// of two unnamed enums in separate bits, combined as plain numbers: g++ 12
// folds an OR of them back into one enum and warns.)
constexpr long kVersions = long{CURL_SSLVERSION_TLSv1_2} + long{CURL_SSLVERSION_MAX_TLSv1_3};
constexpr const char* kTls12Ciphers =
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-ECDSA-CHACHA20-POLY1305:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-CHACHA20-POLY1305";
constexpr const char* kTls13Ciphers = "TLS_AES_256_GCM_SHA384:TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256";
constexpr const char* kGroups = "X25519:P-256:P-384";

[[noreturn]] void setup_failed(std::string_view why) {
  halmo_shell::fatal(std::string(kSetupFailed) + std::string(why));
}

// Gives a new connection's TLS context the client's roots, in place of any
// store of the library's own.
CURLcode on_tls_context(CURL*, void* context, void* roots) {
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(context), static_cast<X509_STORE*>(roots));
  return CURLE_OK;
}

}  // namespace

Roots::~Roots() { X509_STORE_free(store_); }

std::shared_ptr<const Roots> Roots::parse(std::initializer_list<std::string_view> pem_texts) {
  X509_STORE* store = X509_STORE_new();
  if (store == nullptr) setup_failed("out of memory");
  std::shared_ptr<const Roots> roots(new Roots(store));
  for (const std::string_view pem : pem_texts) {
    const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                        &BIO_free);
    if (bio == nullptr) setup_failed("out of memory");
    while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
      const int added = X509_STORE_add_cert(store, cert);
      X509_free(cert);
      if (added != 1) setup_failed("a trusted root does not load");
    }
    // Reading stops at the end of the text with an error of its own.
    ERR_clear_error();
  }
  // As curl sets its own store: chains are built from the roots first, and
  // a trusted certificate ends a chain whether or not it signed itself.
  X509_STORE_set_flags(store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
  return roots;
}

std::shared_ptr<const Roots> Roots::compiled() {
  static const std::shared_ptr<const Roots> roots = parse({compiled_pem()});
  return roots;
}

std::optional<Refusal> configure(CURL* easy, const Roots& roots) {
  const CURLcode versions = curl_easy_setopt(easy, CURLOPT_SSLVERSION, kVersions);
  if (versions != CURLE_OK) return Refusal{versions, true};
  const CURLcode settings[] = {
      // Only the given roots: no bundle or folder of system certificates.
      curl_easy_setopt(easy, CURLOPT_CAINFO, static_cast<char*>(nullptr)),
      curl_easy_setopt(easy, CURLOPT_CAPATH, static_cast<char*>(nullptr)),
      curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, on_tls_context),
      curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, roots.store_),
      curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L),
      curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L),
      curl_easy_setopt(easy, CURLOPT_SSL_CIPHER_LIST, kTls12Ciphers),
      curl_easy_setopt(easy, CURLOPT_TLS13_CIPHERS, kTls13Ciphers),
      curl_easy_setopt(easy, CURLOPT_SSL_EC_CURVES, kGroups),
  };
  for (const CURLcode each : settings) {
    if (each != CURLE_OK) return Refusal{each, false};
  }
  return std::nullopt;
}

CURLcode init_curl_once() {
  static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
  return init;
}

}  // namespace halmo_app_lib::tls
