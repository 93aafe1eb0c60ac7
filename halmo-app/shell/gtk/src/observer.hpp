// What the window back end lets an observer see of its windows: page
// requests answered, pages loaded, command calls invoked, answered, dropped
// or refused, web processes that ended. The program has no observer; the
// window test's reporter (report/, a library only the test build of the
// program links) is one, and brings its own scripts and message channel.
#pragma once

#include <webkit2/webkit2.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "halmo_shell/app.hpp"

namespace halmo_shell::gtk {

// Why a command call posted on the page's scheme was refused before it
// reached the dispatcher.
enum class RawRefusal : std::uint8_t { Method, Key, Origin, Page, Command, Body };

// A command call as it goes to the dispatcher.
struct CallSeen {
  std::string_view command;
  std::optional<std::size_t> bytes;  // the length of raw bytes; none for JSON
  std::size_t headers;
  bool local;  // from the local origin
  bool raw;    // posted on the page's scheme, not on the message channel
};

// Every call comes on the main thread.
class Observer {
 public:
  virtual ~Observer() = default;

  // Once the display is open, before any window; a text stops start-up.
  virtual std::optional<std::string> start() = 0;
  // A window's web view and its content before the page loads, for the
  // observer's own settings, scripts and message channels.
  virtual void attach(WebKitWebView* view, WebKitUserContentManager* content) = 0;
  // The window is going: nothing more of its content reaches the observer.
  virtual void detach(WebKitUserContentManager* content) = 0;

  virtual void served(unsigned status, std::string_view uri) = 0;
  virtual void loaded(std::string_view uri) = 0;
  virtual void invoked(const CallSeen& call) = 0;
  virtual void answered(std::string_view command, bool resolved, const std::string& json) = 0;
  // A message on the command channel without the invocation key.
  virtual void dropped_without_key() = 0;
  virtual void refused_raw(RawRefusal why) = 0;
  virtual void web_process_ended(std::string_view window, bool crashed) = 0;
};

// Adds `source` to a window's content, run at the start of every document
// of the `frames` given.
void add_script(WebKitUserContentManager* content, const std::string& source, WebKitUserContentInjectedFrames frames);

// The program's back end with an observer of its windows.
std::unique_ptr<Backend> gtk_backend_observed_by(std::unique_ptr<Observer> observer);

}  // namespace halmo_shell::gtk
