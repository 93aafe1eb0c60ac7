// The RS-485 panel of a camera: the form checks that turn what the user
// typed into the requests that set a device slot or the line, the sentences
// for the camera's and the server's refusals, and the texts of the panel,
// of the slot editor and of the tile of a device that hangs on a camera's
// line. The device list's row subtitle uses `camera_phrase` and `tile_line`.
//
// The bounds are the protocol's own checks (halmo_proto/rs485.hpp), so the
// page refuses exactly what the server and the camera would. Pure functions;
// times are real Unix seconds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "halmo_client/overview.hpp"
#include "halmo_client/store.hpp"
#include "halmo_proto/api.hpp"
#include "halmo_proto/result.hpp"
#include "halmo_proto/rs485.hpp"

namespace halmo_client::rs485 {

namespace api = halmo_proto::api;
using halmo_proto::rs485::DevType;
using halmo_proto::rs485::Parity;
using halmo_proto::rs485::Rs485Err;
using overview::Graded;
using overview::Level;
using store::DeviceState;

// The slot editor's fields, to say which one a refusal belongs to.
enum class Field : std::uint8_t { Addr = 0, Name = 1, Period = 2 };

struct FieldError {
  Field field = Field::Addr;
  std::string sentence;
  friend bool operator==(const FieldError&, const FieldError&) = default;
};

// ---- Forms ----

// Trimmed, then ASCII digits only (no sign, no point) within 32 bits.
std::optional<std::uint32_t> parse_num(std::string_view typed);

// The request that puts a device into `slot`. In order, stopping at the
// first fault: the address (1 to 247), the address not used by a device in
// another slot (the slot's own device may keep it), the trimmed name (not
// empty, then the name rule), the polling period (1 to 3600 s).
halmo_proto::Result<api::Rs485DatReq, FieldError> check_dat(std::uint8_t slot, DevType type, std::string_view addr,
                                                            std::string_view name, std::string_view period,
                                                            std::optional<std::int64_t> place_id,
                                                            const std::vector<api::Rs485DevView>& devs);
// The request that sets the line: the rate first, then the time-out.
halmo_proto::Result<api::Rs485DuongReq, std::string> check_duong(std::string_view baud, Parity parity,
                                                                 std::string_view timeout_ms);
// The smallest slot 1 to 8 no configured device uses.
std::optional<std::uint8_t> free_slot(const std::vector<api::Rs485DevView>& devs);

// ---- Refusals ----

// The sentence of a refusal of the protocol's checks.
std::string_view code_text(Rs485Err err);
// The sentence of a refusal word: the protocol's ten, and the camera's and
// the server's further words ("het_gio", "loi_script", "khong_ho_tro",
// "khong_tra_loi", "bo_doc_khong_chay"); nothing for any other word.
std::optional<std::string_view> code_text(std::string_view word);
// The camera's refusal message, trimmed, as a refusal word.
std::optional<std::string_view> cmd_message(std::string_view message);
// The panel's own codes, then the camera's refusal, then a refusal word as
// the code, then the generic device-command message.
std::string error_text(std::uint16_t status, std::string_view code, std::string_view message,
                       std::optional<std::uint64_t> retry_after);

// ---- Panel texts ----

// "Cảm biến nhiệt ẩm TH60-LK" / "Relay 4 kênh PMX-4C4"; another word as it is.
std::string type_label(std::string_view type);
// "TH60-LK" / "PMX-4C4"; another word as it is.
std::string type_short(std::string_view type);
// "TH60-LK · ID 3".
std::string dev_sub(const api::Rs485DevView& dev);
// "RS485 ID {id}", or "RS485" when no id is given.
std::string id_text(bool given, std::uint8_t id);
// "{s} giây".
std::string period_text(std::uint32_t seconds);
// "9600 bps · 8N1 · chờ 500 ms"; a parity word other than "n", "e", "o" is
// shown upper-cased as the frame.
std::string line_text(const api::Rs485Line& line);
// "camera" for no name; a name that begins with "camera" in any case as it
// is; "camera {name}" for any other. Names are trimmed.
std::string camera_phrase(std::optional<std::string_view> name);
// "Nối qua {camera_phrase}".
std::string via_text(std::optional<std::string_view> name);
// "Nối qua … (RS485, ID {addr})", or "… (RS485)" when the link has no address.
std::string via_full(std::optional<std::string_view> name, const api::ParentLink& link);
// "Kênh {n}" with the suffix of the first flag set: ", đang gửi lệnh",
// ", mất kết nối", ", đang tải".
std::string relay_label(std::uint8_t n, bool sending, bool offline, bool loading);

// ---- Device state ----

// Input or relay 1 to 4 ("di{n}", "do{n}") when its metric is a boolean.
std::optional<bool> input_on(const DeviceState& state, std::uint8_t n);
std::optional<bool> relay_on(const DeviceState& state, std::uint8_t n);
// Over relays 1 to 4: (how many are on, how many are known).
std::pair<std::uint32_t, std::uint32_t> on_count(const DeviceState& state);
// "{n} relay đang bật", or "Tất cả đang tắt".
std::string on_text(std::uint32_t count);
// "Ngõ vào: 1 có tín hiệu, 2 không có, 3 chưa có dữ liệu, 4 …".
std::string inputs_spoken(const DeviceState& state);

// Whether a device is known to be online: nothing without a state or before
// it is seen; true when online; false when offline with a last-seen time;
// nothing for an offline device never heard of.
std::optional<bool> known_online(const DeviceState* state);
// The device hangs on a camera known to be offline. The camera is the first
// state with the parent's id.
bool parent_off(const std::vector<DeviceState>& states, const api::Device& device);

// The bus line of a device: the camera offline; not answering (a fault,
// with the id when `show_id`); good; or waiting.
Graded bus_text(std::optional<bool> camera, std::optional<bool> answers, bool show_id, std::uint8_t id);
// For a seen device that is not online: "Camera mất kết nối" (plain) when
// its camera is lost, else the tile's offline status (a fault).
std::optional<Graded> offline_text(const DeviceState& state, bool camera_lost, double now);
// Nothing before the first data; offline as above; else how many relays are
// on, or "Chưa có trạng thái" when none is known.
std::optional<Graded> tile_line(const DeviceState& state, bool camera_lost, double now);

}  // namespace halmo_client::rs485
