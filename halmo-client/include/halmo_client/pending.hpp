// Device commands sent over the websocket and not answered yet. Each gets a
// reference ("r1", "r2", ...) that the server echoes in its answer; a command
// left unanswered for 18 s fails as the device not answering, and so does
// one started in what is now the future (the local clock went back).
//
// Times are local seconds given by the caller; nothing reads a clock or fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halmo_proto/value.hpp"

namespace halmo_client::pending {

// How long a command may go unanswered.
inline constexpr double kAnswerSecs = 18;
// The message of a command that went unanswered.
inline constexpr std::string_view kNoAnswer = "thiết bị không phản hồi";

struct Entry {
  std::string ref;  // "r" and a decimal number
  std::string key;  // the point the command sets
  halmo_proto::value::Value target;
  std::int64_t device_id = 0;
  double started = 0;  // local seconds
  friend bool operator==(const Entry&, const Entry&) = default;
};

// How a command ended.
struct Outcome {
  std::string key;
  std::optional<std::string> message;
  std::int64_t device_id = 0;
  bool ok = false;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

class Pending {
 public:
  // In the order sent.
  const std::vector<Entry>& entries() const { return entries_; }
  // The number in the last reference handed out; 0 before the first.
  std::uint64_t next_ref() const { return next_ref_; }

  // Records a command sent at `now` and returns its reference; references
  // are never reused for the record's life.
  std::string start(std::int64_t device_id, std::string_view key, halmo_proto::value::Value target, double now);
  // Whether a command for the point waits.
  bool is_pending(std::int64_t device_id, std::string_view key) const;
  // The target of the newest command for the point.
  std::optional<halmo_proto::value::Value> target(std::int64_t device_id, std::string_view key) const;
  // The server answered `ref`: its entry ends with `ok` and `message`.
  // Nothing for a reference that no entry has.
  std::optional<Outcome> finish(std::string_view ref, bool ok, std::optional<std::string> message);
  // The newest command failed with `message` (the socket refused it).
  std::optional<Outcome> fail_latest(std::optional<std::string> message);
  // Fails, in order sent, every command started after `now` or more than
  // 18 s before it, with kNoAnswer.
  std::vector<Outcome> expire(double now);

 private:
  std::vector<Entry> entries_;
  std::uint64_t next_ref_ = 0;
};

}  // namespace halmo_client::pending
