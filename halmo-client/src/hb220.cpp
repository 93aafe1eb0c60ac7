/*
 * Turns an HB220 device's reported metrics into what the client shows: its two digital inputs and
 * outputs, per-output load faults, the RS485 bridge summary, up to eight polled point readings and
 * a one-line tile status. The metric readers below look up one key in the DeviceState's metrics
 * and give nothing when the key is missing or holds another type, so callers can tell "no data"
 * apart from false or zero. Fault reports count only while the device kind is Hb220 and the state
 * is not offline. tile_line checks in this order: seen, online, faults, and then the count of
 * outputs that are on.
 */
#include "halmo_client/hb220.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "halmo_client/fmt.hpp"
#include "halmo_proto/hb220.hpp"
#include "halmo_proto/kind.hpp"
#include "halmo_proto/number.hpp"
#include "halmo_proto/text.hpp"

namespace halmo_client::hb220 {
namespace {

namespace num = halmo_proto::number;
namespace text = halmo_proto::text;
using halmo_proto::value::Value;

// Joins the parts of bridge_line with a middle dot (U+00B7) between spaces.
constexpr std::string_view kSep = " \u00B7 ";
constexpr int kPoints = 8;

// Ports are numbered 1 and 2. Any other number reads as no data or no fault rather than building a
// key for a port the device does not have.
bool valid_port(int n) { return n == 1 || n == 2; }

// A metric read strictly as a bool. A missing key and a value of any other type both give nothing,
// so a text "true" does not count as on.
std::optional<bool> flag(const DeviceState& state, const std::string& key) {
  const Value* v = state.metric(key);
  if (v == nullptr || v->as_bool() == nullptr) return std::nullopt;
  return *v->as_bool();
}

// The view points into the state's stored value, so it is only valid while `state` lives.
std::optional<std::string_view> text_metric(const DeviceState& state, std::string_view key) {
  const Value* v = state.metric(key);
  if (v == nullptr || v->as_text() == nullptr) return std::nullopt;
  return *v->as_text();
}

// The whole part of a count the gateway reports: an integer or real that is
// finite and not negative. Integers are taken exactly.
std::optional<std::uint64_t> whole_count(const DeviceState& state, std::string_view key) {
  const Value* v = state.metric(key);
  if (v == nullptr) return std::nullopt;
  if (const std::int64_t* i = v->as_int()) {
    if (*i < 0) return std::nullopt;
    return static_cast<std::uint64_t>(*i);
  }
  // The check `!(*d < 0)` lets -0.0 through as zero. saturate_u64 takes care of reals too large
  // for the target type.
  if (const double* d = v->as_float(); d != nullptr && std::isfinite(*d) && !(*d < 0)) {
    return num::saturate_u64(*d);
  }
  return std::nullopt;
}

// Bit n-1 set: point n's last read failed. Anything unusable is no failure.
std::uint32_t error_mask(const DeviceState& state) {
  // Reads mb_err as a number and treats a missing or negative value as no failures. Fractions are
  // truncated and anything above the u32 range is pinned to all ones. For example, 5.7 becomes 5,
  // which is binary 101: the reads of points 1 and 3 failed.
  const std::optional<double> x = state.number("mb_err");
  if (!x || *x < 0) return 0;
  return static_cast<std::uint32_t>(std::min(std::trunc(*x), 4294967295.0));
}

// Builds a metric key such as port_key("do", 2, "_fault") → "do2_fault".
std::string port_key(std::string_view prefix, int n, std::string_view suffix = {}) {
  return std::string(prefix) + std::to_string(n) + std::string(suffix);
}

// Gate for every fault check: a stale do*_fault flag on an offline device, or on a device of
// another kind, is never reported.
bool fault_possible(const DeviceState& state) {
  return state.device.kind == halmo_proto::kind::Kind::Hb220 && !state.offline();
}

}  // namespace

std::string input_name(int n) { return "Vào " + std::to_string(n); }

std::string output_name(int n) { return "Ngõ ra " + std::to_string(n); }

std::string output_label(int n, bool sending, bool offline, bool loading, bool load_fault) {
  std::string out = output_name(n);
  if (sending) return out + ", đang gửi lệnh";
  if (offline) return out + ", mất kết nối";
  if (loading) return out + ", đang tải";
  if (load_fault) return out + ", lỗi tải";
  return out;
}

std::optional<bool> input_on(const DeviceState& state, int n) {
  if (!valid_port(n)) return std::nullopt;
  return flag(state, port_key("di", n));
}

std::optional<bool> output_on(const DeviceState& state, int n) {
  if (!valid_port(n)) return std::nullopt;
  return flag(state, port_key("do", n));
}

bool fault(const DeviceState& state, int n) {
  if (!valid_port(n) || !fault_possible(state)) return false;
  // Comparing with true makes a missing or non-bool fault flag count as no fault.
  return flag(state, port_key("do", n, "_fault")) == true;
}

// Port numbers come out in ascending order, and only those whose fault flag is true.
std::vector<int> faults(const DeviceState& state) {
  std::vector<int> out;
  for (int n = 1; n <= 2; ++n) {
    if (fault(state, n)) out.push_back(n);
  }
  return out;
}

bool any_fault(const DeviceState& state) { return fault(state, 1) || fault(state, 2); }

// Lists the faulted ports after one shared prefix. With both outputs faulted this gives "Lỗi tải
// ngõ ra 1, 2". With none it gives nothing.
std::optional<std::string> fault_text(const DeviceState& state) {
  const std::vector<int> found = faults(state);
  if (found.empty()) return std::nullopt;
  std::string out = "Lỗi tải ngõ ra ";
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(found[i]);
  }
  return out;
}

std::optional<Graded> fault_reason(const DeviceState& state) {
  std::optional<std::string> t = fault_text(state);
  if (!t) return std::nullopt;
  return Graded{std::move(*t), Level::Fault};
}

// Both inputs are always listed. A missing input reads as fmt::kNoData, lowercased like the other
// two words.
std::string inputs_spoken(const DeviceState& state) {
  std::string out = "Ngõ vào: ";
  for (int n = 1; n <= 2; ++n) {
    if (n > 1) out += ", ";
    const std::optional<bool> on = input_on(state, n);
    const std::string_view said = !on ? fmt::kNoData : *on ? "Có tín hiệu" : "Không có";
    out += std::to_string(n) + " " + text::lower(said);
  }
  return out;
}

std::string on_text(std::uint64_t count) {
  if (count == 0) return "Tất cả đang tắt";
  return std::to_string(count) + " ngõ ra đang bật";
}

// Only the mode key holding text counts. A number under that key does not mark the device as
// having RS485.
bool has_rs485(const DeviceState& state) { return text_metric(state, halmo_proto::hb220::kModeKey).has_value(); }

// Mode words this function does not recognise are shown exactly as the device sent them.
std::string mode_text(std::string_view word) {
  if (word == "raw") return "Trong suốt";
  if (word == "off") return "Tắt cầu TCP";
  if (word == "modbus_tcp") return "Modbus TCP";
  return std::string(word);
}

// Parts go in a fixed order: mode, the trimmed line text, the client count, then the error count.
// Clients appear only with a mode other than "off", and errors only when there is at least one.
// Example: mode "raw", rs_clients 2, rs_err 0 → "Trong suốt · 2 máy khách".
std::optional<std::string> bridge_line(const DeviceState& state) {
  std::vector<std::string> parts;
  const std::optional<std::string_view> mode = text_metric(state, halmo_proto::hb220::kModeKey);
  if (mode) parts.push_back(mode_text(*mode));
  if (const auto line = text_metric(state, "rs_line")) {
    const std::string_view trimmed = text::trim(*line);
    if (!trimmed.empty()) parts.emplace_back(trimmed);
  }
  if (mode && *mode != "off") {
    if (const auto clients = whole_count(state, "rs_clients")) parts.push_back(std::to_string(*clients) + " máy khách");
  }
  if (const auto errors = whole_count(state, "rs_err"); errors && *errors >= 1) {
    parts.push_back(std::to_string(*errors) + " lỗi từ lúc khởi động");
  }
  if (parts.empty()) return std::nullopt;
  std::string out = parts.front();
  for (std::size_t i = 1; i < parts.size(); ++i) out.append(kSep).append(parts[i]);
  return out;
}

// Walks points 1 to kPoints. A point appears only when its name key holds text, and a blank name
// falls back to "Điểm n". The value is filled only when the point's error bit is clear and its
// value key reads as a number; otherwise row.value keeps its default.
std::vector<MbRow> mb_rows(const DeviceState& state) {
  namespace proto = halmo_proto::hb220;
  const std::uint32_t mask = error_mask(state);
  std::vector<MbRow> rows;
  for (int n = 1; n <= kPoints; ++n) {
    const auto point = static_cast<std::uint8_t>(n);
    const std::optional<std::string_view> name = text_metric(state, proto::name_key(point));
    if (!name) continue;
    MbRow row;
    row.point = point;
    const std::string_view label = text::trim(*name);
    row.label = label.empty() ? "Điểm " + std::to_string(n) : std::string(label);
    const std::string_view unit = text::trim(text_metric(state, proto::unit_key(point)).value_or(""));
    const std::string key = proto::value_key(point);
    // Shift binds tighter than &, so this is (mask >> (n - 1)) & 1, the bit of point n.
    if ((mask >> (n - 1) & 1U) == 0 && state.number(key)) {
      row.value = fmt::value_text(*state.metric(key), unit);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Gives nothing before the device has ever been seen. Offline shows the last-seen status, or
// fmt::kOffline, at Fault level. Faults come before the output count, and outputs of unknown state
// are left out of that count. Example: do1 true with do2 missing gives known 1, on 1 → "1 ngõ ra
// đang bật".
std::optional<Graded> tile_line(const DeviceState& state, double now) {
  if (!state.live.seen) return std::nullopt;
  if (!state.live.online) {
    return Graded{fmt::tile_status(false, state.live.last_seen, now).value_or(std::string(fmt::kOffline)),
                  Level::Fault};
  }
  if (auto reason = fault_reason(state)) return reason;
  std::uint64_t known = 0;
  std::uint64_t on = 0;
  for (int n = 1; n <= 2; ++n) {
    if (const std::optional<bool> o = output_on(state, n)) {
      ++known;
      if (*o) ++on;
    }
  }
  if (known == 0) return Graded{"Chưa có trạng thái", Level::Normal};
  return Graded{on_text(on), Level::Normal};
}

}  // namespace halmo_client::hb220
