// Sharing devices between users: who a device is shared with and how far,
// the invitations a user has not answered yet, the user's own shared
// devices, and the request bodies that invite, change, answer and place a
// share. The e-mail check is the one both ends apply to an invitation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halmo_proto/json.hpp"

namespace halmo_proto::share {

// "xem" (view only), "dieu_khien" (view and control).
enum class ShareLevel : std::uint8_t { View, Control };
std::optional<ShareLevel> parse_level(std::string_view word);
std::string_view level_word(ShareLevel level);

// "cho" (invited, not answered), "nhan" (accepted).
enum class ShareStatus : std::uint8_t { Waiting, Accepted };
std::optional<ShareStatus> parse_status(std::string_view word);
std::string_view status_word(ShareStatus status);

// Trimmed: at most 254 bytes, no white space, an '@' that is not the first
// character, and a '.' somewhere after that first '@'.
bool email_ok(std::string_view text);

// Every record below reads its keys as required, ignores keys it does not
// name, and writes its keys in the order declared.

// One person a device is shared with.
struct ShareItem {
  std::int64_t user_id = 0;
  std::string email;
  ShareLevel level = ShareLevel::View;
  ShareStatus status = ShareStatus::Waiting;
  std::int64_t created = 0;

  static std::optional<ShareItem> from_json(const json::Json& j);
  static std::optional<ShareItem> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const ShareItem&, const ShareItem&) = default;
};

struct ShareList {
  std::vector<ShareItem> items;

  static std::optional<ShareList> from_json(const json::Json& j);
  static std::optional<ShareList> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const ShareList&, const ShareList&) = default;
};

// A device shared with the user, not yet answered.
struct ShareInvite {
  std::int64_t device_id = 0;
  std::string name;
  std::string owner;
  ShareLevel level = ShareLevel::View;
  std::int64_t created = 0;

  static std::optional<ShareInvite> from_json(const json::Json& j);
  static std::optional<ShareInvite> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const ShareInvite&, const ShareInvite&) = default;
};

struct ShareInvites {
  std::vector<ShareInvite> items;

  static std::optional<ShareInvites> from_json(const json::Json& j);
  static std::optional<ShareInvites> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const ShareInvites&, const ShareInvites&) = default;
};

// One of the user's own devices and the addresses it is shared with.
struct ShareOutItem {
  std::int64_t device_id = 0;
  std::vector<std::string> accepted;
  std::vector<std::string> waiting;

  static std::optional<ShareOutItem> from_json(const json::Json& j);
  static std::optional<ShareOutItem> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const ShareOutItem&, const ShareOutItem&) = default;
};

struct ShareOut {
  std::vector<ShareOutItem> items;

  static std::optional<ShareOut> from_json(const json::Json& j);
  static std::optional<ShareOut> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const ShareOut&, const ShareOut&) = default;
};

// Who shared a device with the user; carried on the server's device record.
struct SharedFrom {
  std::string owner;
  ShareLevel level = ShareLevel::View;
  bool notify = false;

  static std::optional<SharedFrom> from_json(const json::Json& j);
  static std::optional<SharedFrom> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const SharedFrom&, const SharedFrom&) = default;
};

// ---- Request bodies the page writes ----

struct ShareInviteReq {
  std::string email;
  ShareLevel level = ShareLevel::View;

  static std::optional<ShareInviteReq> from_json(const json::Json& j);
  static std::optional<ShareInviteReq> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const ShareInviteReq&, const ShareInviteReq&) = default;
};

struct ShareLevelReq {
  ShareLevel level = ShareLevel::View;

  static std::optional<ShareLevelReq> from_json(const json::Json& j);
  static std::optional<ShareLevelReq> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const ShareLevelReq&, const ShareLevelReq&) = default;
};

// Accepting may name the place and room the device goes to.
struct ShareAnswer {
  bool accept = false;
  std::optional<std::int64_t> place_id;
  std::optional<std::int64_t> room_id;

  // "accept" required; the ids absent (or null) for none.
  static std::optional<ShareAnswer> from_json(const json::Json& j);
  static std::optional<ShareAnswer> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const ShareAnswer&, const ShareAnswer&) = default;
};

struct SharePlaceReq {
  std::int64_t place_id = 0;
  std::optional<std::int64_t> room_id;

  // "place_id" required; "room_id" absent (or null) for none.
  static std::optional<SharePlaceReq> from_json(const json::Json& j);
  static std::optional<SharePlaceReq> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const SharePlaceReq&, const SharePlaceReq&) = default;
};

struct ShareNotifyReq {
  bool notify = false;

  static std::optional<ShareNotifyReq> from_json(const json::Json& j);
  static std::optional<ShareNotifyReq> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;
  friend bool operator==(const ShareNotifyReq&, const ShareNotifyReq&) = default;
};

}  // namespace halmo_proto::share
