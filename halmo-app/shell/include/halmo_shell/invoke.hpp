// One call of a named command by the page, as a back end hands it to the
// application: the name, the arguments (a JSON value, or raw bytes), the
// request headers, who called, and the resolver that answers the page's
// promise exactly once.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "halmo_proto/json.hpp"

namespace halmo_shell {

using halmo_proto::json::Json;
using Bytes = std::vector<std::uint8_t>;

// The arguments: normally a JSON object keyed by argument name; raw bytes
// only when the page passed a byte buffer.
using Body = std::variant<Json, Bytes>;

// Request headers. Names compare without regard to ASCII letter case, as
// HTTP header names do; the first header of a name counts.
class Headers {
 public:
  void add(std::string name, std::string value);
  const std::string* find(std::string_view name) const;
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

// The address of the calling page: the application's own local origin, or
// a remote page with its URL.
struct Origin {
  bool local = true;
  std::string url;

  static Origin local_page() { return Origin{}; }
  static Origin remote(std::string url) { return Origin{false, std::move(url)}; }
};

// Answers a call exactly once, from any thread: the first answer is
// delivered, later ones are dropped. Copies share the one answer.
class Resolver {
 public:
  // Receives the answer: resolved or rejected, with its compact JSON text.
  using Deliver = std::function<void(bool resolved, std::string json)>;

  explicit Resolver(Deliver deliver);

  void resolve(const Json& value) const;
  void reject(const Json& value) const;
  // Rejects with a plain JSON string, the form of the framework's own texts.
  void reject_text(std::string_view text) const;
  // Already-written JSON.
  void resolve_json(std::string json) const;
  void reject_json(std::string json) const;

  bool answered() const;

 private:
  struct Shared {
    explicit Shared(Deliver d) : deliver(std::move(d)) {}
    Deliver deliver;
    std::atomic<bool> answered{false};
  };
  void answer(bool resolved, std::string json) const;

  std::shared_ptr<Shared> shared_;
};

struct Invocation {
  std::string command;
  Body body = Json::object();
  Headers headers;
  std::string window;   // label of the calling window
  std::string webview;  // label of the calling web view
  Origin origin;
  Resolver resolver;
};

// The framework's rejection of a name that no handler takes.
// "Command {} not found"; a "plugin:<plugin>|<command>" name shows only the command.
std::string not_found_text(std::string_view command);

// The framework's rejection of arguments it cannot read: "invalid args
// `<key>` for command `<command>`: <reason>", or, when no one key is at
// fault (an empty `key`), "invalid args for command `<command>`: <reason>".
std::string invalid_args(std::string_view command, std::string_view key, std::string_view reason);

}  // namespace halmo_shell
