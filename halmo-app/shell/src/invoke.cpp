/*
 * Holds the call-side types: headers looked up without regard to case, a resolver whose copies
 * share one answered flag so that a call is answered at most once, and the texts for unknown
 * commands and bad arguments.
 */
#include "halmo_shell/invoke.hpp"

#include "halmo_proto/text.hpp"

namespace halmo_shell {

namespace json = halmo_proto::json;

void Headers::add(std::string name, std::string value) { entries_.emplace_back(std::move(name), std::move(value)); }

// Names compare case-insensitively in ASCII, and when a header is repeated the first entry wins.
const std::string* Headers::find(std::string_view name) const {
  for (const auto& [key, value] : entries_) {
    if (halmo_proto::text::ascii_iequals(key, name)) return &value;
  }
  return nullptr;
}

Resolver::Resolver(Deliver deliver) : shared_(std::make_shared<Shared>(std::move(deliver))) {}

void Resolver::answer(bool resolved, std::string json) const {
  // exchange lets only the first answer through, across threads; later answers from any copy are
  // dropped without notice.
  if (shared_->answered.exchange(true)) return;
  shared_->deliver(resolved, std::move(json));
}

void Resolver::resolve(const Json& value) const { answer(true, json::write(value)); }
void Resolver::reject(const Json& value) const { answer(false, json::write(value)); }
void Resolver::reject_text(std::string_view text) const { answer(false, json::quote(text)); }
void Resolver::resolve_json(std::string json) const { answer(true, std::move(json)); }
void Resolver::reject_json(std::string json) const { answer(false, std::move(json)); }
bool Resolver::answered() const { return shared_->answered.load(); }

std::string not_found_text(std::string_view command) {
  // A plugin command is named "plugin:<plugin>|<command>"; the text names the command.
  if (command.starts_with("plugin:")) {
    // A plugin name with no '|' is kept whole. For example, "plugin:updater|check" gives "Command
    // check not found".
    if (const std::size_t bar = command.find('|'); bar != std::string_view::npos) command = command.substr(bar + 1);
  }
  std::string out = "Command ";
  out.append(command);
  out.append(" not found");
  return out;
}

std::string invalid_args(std::string_view command, std::string_view key, std::string_view reason) {
  std::string out = "invalid args ";
  // An empty key marks a fault of the whole call, as in "invalid args for command `dl_begin`:
  // expected a map".
  if (!key.empty()) {
    out.push_back('`');
    out.append(key);
    out.append("` ");
  }
  out.append("for command `");
  out.append(command);
  out.append("`: ");
  out.append(reason);
  return out;
}

}  // namespace halmo_shell
