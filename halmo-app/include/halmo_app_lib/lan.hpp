// Cameras on the local network: the provisioning session with the one
// camera being set up, kept for the life of the process.
#pragma once

#include <asio/ip/udp.hpp>
#include <mutex>
#include <optional>
#include <string>

#include "halmo_client/native.hpp"

namespace halmo_app_lib::lan {

// The camera greeted by the last successful hello.
struct Session {
  std::string key;                      // the camera's public key, 64 hexadecimal characters
  halmo_client::native::FoundCamera camera;
  asio::ip::udp::endpoint peer;         // the camera's fixed setup address
};

// Starts with no session. The session lock guards the slot and is held only
// briefly; the operation lock serialises Wi-Fi provisioning and is taken
// first.
struct Setup {
  std::mutex session_lock;
  std::optional<Session> session;
  std::mutex op_lock;
};

}  // namespace halmo_app_lib::lan
