// The image settings pane's message for a failed device command: the few
// codes and camera refusals it words itself, every other failure as the
// generic device-command message (camcfg::error_text).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halmo_client::img {

// Codes compared exactly, the camera's detail word after trimming white
// space: a camera that cannot change its picture from the app ("unsupported",
// or refused with "khong_ho_tro"), a value it does not take ("gia_tri_sai",
// or refused with it), a failure while applying it (refused with "ap_hong").
std::string error_text(std::uint16_t status, std::string_view code, std::string_view message,
                       std::optional<std::uint64_t> retry_after);

}  // namespace halmo_client::img
