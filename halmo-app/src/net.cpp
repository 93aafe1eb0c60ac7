#include "halmo_app_lib/net.hpp"

namespace halmo_app_lib::net {

std::shared_ptr<Net> Net::with_timeout(bool allow_loopback_http, std::chrono::milliseconds default_timeout) {
  return std::shared_ptr<Net>(new Net(allow_loopback_http, default_timeout));
}

}  // namespace halmo_app_lib::net
