// The fetch tests' TLS servers on loopback (net_server.mjs under Node, with
// certificates that net_certs.sh makes), run as a child process by the fetch
// tests and by the fetch benchmark.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "halmo_proto/json.hpp"
#include "halmo_proto/result.hpp"

extern char** environ;

namespace net_server {

struct Ports {
  int main = 0;      // HTTP/2 and HTTP/1.1
  int h1 = 0;        // HTTP/1.1 only
  int stranger = 0;  // a certificate from an untrusted root
  int raw = 0;       // fixed answers, most of them not proper HTTP
  int cbc = 0;       // TLS 1.2 with a cipher outside the clients' set only
  int tls11 = 0;     // TLS 1.1 only
};

// The running servers; they end when this is destroyed (their input closes).
class Server {
 public:
  // Makes the certificates in `folder` (created afresh) and starts the
  // servers. `tools` is the folder of net_certs.sh and net_server.mjs.
  static halmo_proto::Result<Server, std::string> start(const std::filesystem::path& folder, const std::string& node,
                                                        const std::string& openssl, const std::string& tools) {
    using halmo_proto::Err;
    namespace fs = std::filesystem;
    Server server;
    server.folder_ = folder;
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string certs = "OPENSSL=" + openssl + " sh " + tools + "/net_certs.sh " + folder.string();
    if (std::system(certs.c_str()) != 0) return Err("cannot make the certificates: " + certs);
    server.root_file_ = (folder / "server-root.pem").string();
    std::ifstream root(server.root_file_, std::ios::binary);
    std::ostringstream pem;
    pem << root.rdbuf();
    server.root_pem_ = pem.str();
    if (server.root_pem_.empty()) return Err("no test root in " + server.root_file_);

    int input[2], output[2];
    if (pipe2(input, O_CLOEXEC) != 0) return Err(std::string("no pipe"));
    if (pipe2(output, O_CLOEXEC) != 0) {
      close(input[0]);
      close(input[1]);
      return Err(std::string("no pipe"));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    const std::string script = tools + "/net_server.mjs";
    const std::string where = folder.string();
    char* argv[] = {const_cast<char*>(node.c_str()), const_cast<char*>(script.c_str()),
                    const_cast<char*>(where.c_str()), nullptr};
    const int spawned = posix_spawn(&server.pid_, node.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    close(output[1]);
    server.input_ = input[1];
    if (spawned != 0) {
      close(output[0]);
      server.pid_ = -1;
      return Err("cannot start " + node);
    }

    std::string line;
    pollfd ready{output[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && poll(&ready, 1, 10'000) == 1) {
      char buffer[256];
      const ssize_t n = read(output[0], buffer, sizeof buffer);
      if (n <= 0) break;
      line.append(buffer, static_cast<std::size_t>(n));
    }
    close(output[0]);
    const auto parsed = halmo_proto::json::parse(line.substr(0, line.find('\n')));
    if (!parsed || !parsed->is_object()) return Err("the test server did not start: " + line);
    const auto port = [&parsed](const char* name) {
      const auto* value = parsed->find(name);
      const auto number = value == nullptr ? std::nullopt : value->as_i64();
      return static_cast<int>(number.value_or(0));
    };
    server.ports_ = Ports{port("main"), port("h1"), port("stranger"), port("raw"), port("cbc"), port("tls11")};
    return server;
  }

  Server(Server&& other) noexcept { *this = std::move(other); }
  Server& operator=(Server&& other) noexcept {
    std::swap(folder_, other.folder_);
    std::swap(root_file_, other.root_file_);
    std::swap(root_pem_, other.root_pem_);
    std::swap(pid_, other.pid_);
    std::swap(input_, other.input_);
    std::swap(ports_, other.ports_);
    return *this;
  }
  ~Server() {
    if (input_ >= 0) close(input_);  // the server ends with its input
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  const Ports& ports() const { return ports_; }
  // The root that issued the servers' certificate (not the stranger's).
  const std::string& root_file() const { return root_file_; }
  const std::string& root_pem() const { return root_pem_; }

 private:
  Server() = default;

  std::filesystem::path folder_;
  std::string root_file_;
  std::string root_pem_;
  pid_t pid_ = -1;
  int input_ = -1;
  Ports ports_;
};

}  // namespace net_server
