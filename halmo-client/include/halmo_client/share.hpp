// Texts of the sharing screens: the message for a refused sharing request
// and the sub-lines of the sharing entries. The sharing records and their
// requests are the protocol library's (halmo_proto/share.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "halmo_proto/api.hpp"

namespace halmo_client::share {

// The code word decides first ("du_nguoi", "email_sai", "chinh_minh",
// "da_chia_se", "rate_limited", "khong_du_quyen", "khong_co_tai_khoan");
// for any other word, status 404 says the share may have been withdrawn,
// else the server's message as received when it is not blank, else a
// generic sentence.
std::string error_text(std::uint16_t status, std::string_view code, std::string_view message);

// "{} lời mời mới", "Chia sẻ {} thiết bị", "Được chia sẻ {}" for the counts
// above zero, in this order, joined by " · "; "Chưa chia sẻ" when all are zero.
std::string manage_sub(std::uint64_t shared_by_me, std::uint64_t shared_with_me, std::uint64_t invitations);

// "Của {owner} · Quyền Điều khiển" or "… · Quyền Xem".
std::string in_sub(std::string_view owner, bool control);

// A device the user shares with `people` accounts (named `name` when there
// is one), `waiting` invitations not yet answered.
std::string out_sub(std::string_view name, std::uint64_t people, std::uint64_t waiting);

// "Điều khiển" or "Xem", then " · Chờ đồng ý" until accepted.
std::string item_sub(bool control, bool accepted);

// "Của {owner}" for a device another user shared with the user; nothing for
// the user's own devices.
std::optional<std::string> from_text(const halmo_proto::api::Device& device);

}  // namespace halmo_client::share
