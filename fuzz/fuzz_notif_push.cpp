// Push payloads and browser storage are outside input: any bytes may arrive
// as a hidden-alert text, a notification's url, a push link or a push key.
// What reads must keep its promised shape and read back to itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "halmo_client/notif.hpp"
#include "halmo_client/push.hpp"
#include "halmo_proto/base64.hpp"
#include "halmo_proto/text.hpp"

namespace notif = halmo_client::notif;
namespace push = halmo_client::push;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const auto tokens = notif::hidden_decode(text);
  check(tokens.size() <= 200);
  for (const std::string& token : tokens) {
    check(!token.empty() && token.size() <= 120);
    check(token.find('\n') == std::string::npos);
    check(halmo_proto::text::trim(token) == token);
  }
  check(notif::hidden_decode(notif::hidden_encode(tokens)) == tokens);

  if (const auto route = notif::href(text)) {
    check(route->size() >= 2 && route->size() <= 200);
    check(route->starts_with("#/") && text.substr(1) == *route);
  }

  if (const auto luc = push::luc_of(text)) {
    check(*luc > 0);
    check(push::luc_of(push::replay_url(1, *luc)) == luc);
  }
  push::answered_of(text);

  if (const auto minute = push::parse_hhmm(text)) {
    check(*minute < 1440);
    check(push::parse_hhmm(push::hhmm(*minute)) == minute);
  }

  if (const auto bytes = push::b64url_decode(text)) {
    std::string_view body = text;
    while (!body.empty() && body.back() == '=') body.remove_suffix(1);
    check(bytes->size() == body.size() * 6 / 8);
    check(push::b64url_decode(halmo_proto::base64::encode(*bytes)) == bytes);
  }
  return 0;
}
