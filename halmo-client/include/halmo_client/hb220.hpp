// The gateway panel and tile: two digital inputs, two relay outputs whose
// load is watched for faults, the RS-485 bridge it offers to TCP clients,
// and up to eight Modbus read points it reports with a name and a unit.
// Inputs and outputs are numbered 1 and 2; any other number has no state.
// Whether a gateway has an output fault is decided here, for the overview,
// the place summaries and the device list alike. Pure functions of one
// device's state (and, for the tile, the current time in real seconds).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halmo_client/overview.hpp"
#include "halmo_client/store.hpp"

namespace halmo_client::hb220 {

using overview::Graded;
using overview::Level;
using store::DeviceState;

// One Modbus read point of the panel.
struct MbRow {
  std::string label;                 // the point's trimmed name, or "Điểm {n}"
  std::optional<std::string> value;  // with its unit; absent without a value or when the read failed
  std::uint8_t point = 0;            // 1 to 8
  friend bool operator==(const MbRow&, const MbRow&) = default;
};

// "Vào {n}", "Ngõ ra {n}".
std::string input_name(int n);
std::string output_name(int n);
// "Ngõ ra {n}" with the suffix of the first flag set: ", đang gửi lệnh",
// ", mất kết nối", ", đang tải", ", lỗi tải".
std::string output_label(int n, bool sending, bool offline, bool loading, bool load_fault);

// "di{n}" / "do{n}" when it is a boolean.
std::optional<bool> input_on(const DeviceState& state, int n);
std::optional<bool> output_on(const DeviceState& state, int n);

// An output load fault of a gateway that is not offline: "do{n}_fault" is
// the boolean true (an integer 1 is not). An offline gateway's last word
// on its load is no longer news.
bool fault(const DeviceState& state, int n);
std::vector<int> faults(const DeviceState& state);
bool any_fault(const DeviceState& state);
// "Lỗi tải ngõ ra 1", "Lỗi tải ngõ ra 1, 2"; absent without a fault.
std::optional<std::string> fault_text(const DeviceState& state);
// The fault text as a fault.
std::optional<Graded> fault_reason(const DeviceState& state);

// "Ngõ vào: 1 có tín hiệu, 2 không có" for a screen reader.
std::string inputs_spoken(const DeviceState& state);
// "{n} ngõ ra đang bật", or "Tất cả đang tắt".
std::string on_text(std::uint64_t count);

// "rs_mode" is a text.
bool has_rs485(const DeviceState& state);
// "raw", "off", "modbus_tcp" in words; any other word as it is.
std::string mode_text(std::string_view word);
// Mode, line settings, clients and errors since start-up, joined by U+00B7 between spaces;
// absent when none is known.
std::optional<std::string> bridge_line(const DeviceState& state);
// The points that have a name text, in point order.
std::vector<MbRow> mb_rows(const DeviceState& state);

// Nothing before the first data; offline as a fault; an output fault; else
// how many outputs are on, or "Chưa có trạng thái" when none is known.
std::optional<Graded> tile_line(const DeviceState& state, double now);

}  // namespace halmo_client::hb220
