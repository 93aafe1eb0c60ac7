// The program's own self-update as one status line, from the status the
// native updater reports (`update_status`).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "halmo_proto/json.hpp"

namespace halmo_client::appupdate {

// The updater's status. Every key may be absent (empty or zero); "new" and
// "error" may be null.
struct Status {
  std::string version;                     // the version running
  std::string state;                       // "idle", "checking", "downloading", …
  std::optional<std::string> new_version;  // "new": the version found
  std::uint64_t got = 0;                   // bytes downloaded so far
  std::uint64_t total = 0;                 // bytes to download, 0 when unknown
  std::optional<std::string> error;        // the last failure, short

  static std::optional<Status> from_json(const halmo_proto::json::Json& j);
  static std::optional<Status> parse(std::string_view text);
  // All six keys in this order, "new" and "error" null when absent, as the
  // updater writes them.
  halmo_proto::json::Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const Status&, const Status&) = default;
};

struct Line {
  std::string text;
  bool bar = false;
  std::uint8_t pct = 0;                // 0 to 100
  std::optional<std::uint8_t> action;  // 0, 1 or 2: what the page offers next

  friend bool operator==(const Line&, const Line&) = default;
};

// The status line by state; byte counts as megabytes with one decimal
// (rounded to the nearest tenth, halves up) and U+202F before "MB";
// `quitting` words a ready update as installed when the app quits.
Line line(const Status& status, bool quitting);

}  // namespace halmo_client::appupdate
