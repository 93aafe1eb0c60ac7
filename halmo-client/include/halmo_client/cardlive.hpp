// The live cards of a page that left the screen before the server named
// their session. Their viewers wait here, by the ref of their start
// request, so that when the session id arrives the session is ended at the
// server instead of running unseen. One list serves all the cards of a
// page; an entry older than 30 s is given up.
//
// Times are milliseconds since the Unix epoch, passed in; nothing is sent
// here: the page carries out the actions and stops the ids returned.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halmo_client/rtc.hpp"

namespace halmo_client::cardlive {

// An entry this old or older is stale.
inline constexpr std::uint64_t kStaleMs = 30000;

struct Entry {
  std::string ref;
  rtc::Viewer viewer;
  std::uint64_t added_ms = 0;
};

class Closing {
 public:
  // In the order added.
  const std::vector<Entry>& entries() const { return entries_; }

  // Prunes, then appends.
  void add(std::string ref, rtc::Viewer viewer, std::uint64_t now_ms);

  // A live card went off the screen: its viewer, unless failed already, is
  // fed Hidden and its actions returned. A viewer still without a session
  // id waits here when its start request's ref is known; otherwise it is
  // dropped.
  std::vector<rtc::Action> retire(std::optional<std::string> ref, rtc::Viewer viewer, std::uint64_t now_ms);

  // The server named the session of `ref`: the first entry with it is taken
  // out and its viewer fed Ready, then stale entries are pruned. The id to
  // stop when the viewer asks for it; nothing, and no pruning, when no
  // entry has the ref. The search comes first, so an entry just turned
  // stale is still served.
  std::optional<std::string> ready(std::string_view ref, std::string_view sid, std::uint64_t now_ms);

  // The server refused the start request of `ref`: every entry with it goes.
  // Whether any did.
  bool failed(std::string_view ref);

  // Removes the stale entries, keeping the order of the rest.
  void prune(std::uint64_t now_ms);

  // The server connection is gone: no stop can be sent, so all are dropped.
  void clear() { entries_.clear(); }

 private:
  std::vector<Entry> entries_;
};

}  // namespace halmo_client::cardlive
