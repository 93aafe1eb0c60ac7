/*
 * Validates a camera's RS-485 device and bus forms, turns refusal words from the panel, server and
 * camera into user sentences, and builds the panel's RS-485 texts. The check functions parse
 * numbers with parse_num and run the halmo_proto::rs485 checks. Each returns either a request
 * ready to send or the first failing field with its sentence. error_text tries the panel codes,
 * then a device refusal's message, then refusal words, and last the camcfg text. State texts read
 * the boolean metrics di1 to di4 and do1 to do4 of a DeviceState and combine them with what
 * known_online can tell.
 */
#include "halmo_client/rs485.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "halmo_client/camcfg.hpp"
#include "halmo_client/fmt.hpp"
#include "halmo_proto/text.hpp"
#include "halmo_proto/words.hpp"

namespace halmo_client::rs485 {
namespace {

namespace proto = halmo_proto::rs485;
namespace text = halmo_proto::text;
namespace words = halmo_proto::words;
using halmo_proto::Err;
using halmo_proto::value::Value;

// Separator between parts of one line in dev_sub and line_text: a middle dot with a space on each
// side.
constexpr std::string_view kSep = " \u00B7 ";

// The name refusal names the two characters a name may not hold.
constexpr std::string_view kBadName =
    "Tên quá dài hoặc có ký tự không dùng được (\" hay \\).";

constexpr words::Table<Rs485Err, 10> kErrTexts{{
    {Rs485Err::BadSlot, "Vị trí trên camera không đúng. Tải lại trang rồi thử lại."},
    {Rs485Err::BadAddr, "ID Modbus từ 1 đến 247."},
    {Rs485Err::AddrTaken, "ID này đã có thiết bị khác trên camera."},
    {Rs485Err::BadPeriod, "Chu kỳ đọc từ 1 đến 3600 giây."},
    {Rs485Err::BadName, kBadName},
    {Rs485Err::BadType, "Camera không biết loại thiết bị này."},
    {Rs485Err::BadBaud, "Chọn một tốc độ trong danh sách."},
    {Rs485Err::BadParity, "Chọn kiểu chẵn lẻ trong danh sách."},
    {Rs485Err::BadTimeout, "Thời gian chờ từ 50 đến 2000 ms."},
    {Rs485Err::BadParams, "Camera không nhận lệnh này."},
}};
// Compilation stops if words::in_order rejects the table, so a new code must go where it expects.
static_assert(words::in_order(kErrTexts));

// Words the camera's RS-485 program and the server send beside the checks' own.
constexpr words::Phrase kMoreTexts[] = {
    {"het_gio", "Camera không trả lời kịp. Thử lại."},
    {"loi_script", "Camera báo lỗi khi chạy lệnh RS485."},
    {"khong_ho_tro", "Camera chưa hỗ trợ RS485. Cần cập nhật firmware."},
    {"khong_tra_loi", "Thiết bị không trả lời trên RS485."},
    {"bo_doc_khong_chay", "Bộ đọc RS485 trên camera chưa chạy."},
};

// The panel's own codes, before any refusal word.
constexpr words::Phrase kCodeTexts[] = {
    {"offline", "Camera mất kết nối."},
    {"unsupported", "Camera này chưa hỗ trợ RS485. Cần cập nhật firmware."},
    {"rs485_child", "Thiết bị này nối qua camera. Xoá ở mục Thiết bị RS485 của camera."},
    {"not_found", "Máy chủ chưa hỗ trợ RS485."},
    {"device_timeout", "Camera không trả lời."},
};

constexpr std::string_view kEmptyName = "Nhập tên thiết bị.";
constexpr std::string_view kNoState = "Chưa có trạng thái";
constexpr std::string_view kCameraLost = "Camera mất kết nối";
constexpr std::uint8_t kPorts = 4;  // inputs and relays of a relay board

// Reads the metric named prefix plus n, e.g. "do3" for relay 3. A port outside 1 to kPorts, a
// missing metric or one that isn't a boolean all give nullopt, so callers can tell unknown from
// off.
std::optional<bool> flag(const DeviceState& state, std::string_view prefix, std::uint8_t n) {
  if (n < 1 || n > kPorts) return std::nullopt;
  const Value* v = state.metric(std::string(prefix) + std::to_string(n));
  if (v == nullptr || v->as_bool() == nullptr) return std::nullopt;
  return *v->as_bool();
}

FieldError field_error(Field field, std::string_view sentence) { return {field, std::string(sentence)}; }

}  // namespace

// ---- Forms ----

std::optional<std::uint32_t> parse_num(std::string_view typed) {
  // Only ASCII digits after trimming pass, so "+5", "-1", "1.5" and "1e3" all give nullopt.
  const std::string_view s = text::trim(typed);
  if (s.empty()) return std::nullopt;
  for (const char c : s) {
    if (!text::is_ascii_digit(c)) return std::nullopt;
  }
  // The uint32 maximum is the bound, and when parse_decimal yields nothing the text counts as no
  // number.
  const auto n = text::parse_decimal(s, std::numeric_limits<std::uint32_t>::max());
  if (!n) return std::nullopt;
  return static_cast<std::uint32_t>(*n);
}

// Checks run address, name and period in that order and stop at the first failure, returning it
// with its field so the form can mark it. A text that is no number gets the same sentence as an
// out-of-range one.
halmo_proto::Result<api::Rs485DatReq, FieldError> check_dat(std::uint8_t slot, DevType type, std::string_view addr,
                                                            std::string_view name, std::string_view period,
                                                            std::optional<std::int64_t> place_id,
                                                            const std::vector<api::Rs485DevView>& devs) {
  using Fail = Err<FieldError>;
  const std::optional<std::uint32_t> address = parse_num(addr);
  if (!address) return Fail(field_error(Field::Addr, code_text(Rs485Err::BadAddr)));
  if (const auto err = proto::check_addr(*address)) return Fail(field_error(Field::Addr, code_text(*err)));
  // The device already in this slot is skipped, so saving an edit with its own address passes.
  // E.g. slot 2 keeping ID 5 passes, while slot 3 asking for 5 is refused as taken.
  for (const auto& dev : devs) {
    if (dev.slot != slot && dev.addr == *address)
      return Fail(field_error(Field::Addr, code_text(Rs485Err::AddrTaken)));
  }
  // The name is checked and stored trimmed, so an all-space name counts as empty.
  const std::string_view trimmed = text::trim(name);
  if (trimmed.empty()) return Fail(field_error(Field::Name, kEmptyName));
  if (const auto err = proto::check_name(trimmed)) return Fail(field_error(Field::Name, code_text(*err)));
  const std::optional<std::uint32_t> seconds = parse_num(period);
  if (!seconds) return Fail(field_error(Field::Period, code_text(Rs485Err::BadPeriod)));
  if (const auto err = proto::check_period(*seconds)) return Fail(field_error(Field::Period, code_text(*err)));

  api::Rs485DatReq req;
  req.slot = slot;
  req.type = std::string(proto::word(type));
  req.addr = static_cast<std::uint8_t>(*address);  // 1 to 247 once checked
  req.period_s = *seconds;
  req.name = std::string(trimmed);
  req.place_id = place_id;
  return req;
}

// Same pattern for the bus settings, baud rate before timeout, but a failure is a bare sentence
// rather than a FieldError.
halmo_proto::Result<api::Rs485DuongReq, std::string> check_duong(std::string_view baud, Parity parity,
                                                                 std::string_view timeout_ms) {
  using Fail = Err<std::string>;
  const std::optional<std::uint32_t> rate = parse_num(baud);
  if (!rate) return Fail(std::string(code_text(Rs485Err::BadBaud)));
  if (const auto err = proto::check_baud(*rate)) return Fail(std::string(code_text(*err)));
  const std::optional<std::uint32_t> wait = parse_num(timeout_ms);
  if (!wait) return Fail(std::string(code_text(Rs485Err::BadTimeout)));
  if (const auto err = proto::check_timeout(*wait)) return Fail(std::string(code_text(*err)));

  api::Rs485DuongReq req;
  req.baud = *rate;
  req.parity = std::string(proto::letter(parity));
  req.timeout_ms = *wait;
  return req;
}

// Lowest slot from kMinSlot to kMaxSlot that no device holds, or nullopt when all are taken.
std::optional<std::uint8_t> free_slot(const std::vector<api::Rs485DevView>& devs) {
  for (std::uint8_t slot = proto::kMinSlot; slot <= proto::kMaxSlot; ++slot) {
    bool used = false;
    for (const auto& dev : devs) used = used || dev.slot == slot;
    if (!used) return slot;
  }
  return std::nullopt;
}

// ---- Refusals ----

std::string_view code_text(Rs485Err err) { return words::word_of(kErrTexts, err); }

std::optional<std::string_view> code_text(std::string_view word) {
  // Words the shared parser knows as refusal codes win; then the extra words of the camera program
  // and server are tried, and an unknown word gives nullopt.
  if (const std::optional<Rs485Err> err = proto::parse_err(word)) return code_text(*err);
  return words::phrase_of(kMoreTexts, word);
}

std::optional<std::string_view> cmd_message(std::string_view message) { return code_text(text::trim(message)); }

std::string error_text(std::uint16_t status, std::string_view code, std::string_view message,
                       std::optional<std::uint64_t> retry_after) {
  // Order matters: panel codes come first. device_refused then reads the camera's own word from
  // the message, falling back to the BadParams sentence. Next the code itself is read as a refusal
  // word, and only then does the general camera-config text take status, message and retry time.
  if (const auto phrase = words::phrase_of(kCodeTexts, code)) return std::string(*phrase);
  if (code == "device_refused") return std::string(cmd_message(message).value_or(code_text(Rs485Err::BadParams)));
  if (const auto sentence = code_text(code)) return std::string(*sentence);
  return camcfg::error_text(status, code, message, retry_after);
}

// ---- Panel texts ----

std::string type_label(std::string_view type) {
  // A type the parser doesn't know is shown exactly as received; type_short falls back the same
  // way.
  if (const auto t = proto::parse_dev_type(type)) {
    switch (*t) {
      case DevType::Th60Lk:
        return "Cảm biến nhiệt ẩm TH60-LK";
      case DevType::Pmx4c4:
        return "Relay 4 kênh PMX-4C4";
    }
  }
  return std::string(type);
}

std::string type_short(std::string_view type) {
  if (const auto t = proto::parse_dev_type(type)) {
    switch (*t) {
      case DevType::Th60Lk:
        return "TH60-LK";
      case DevType::Pmx4c4:
        return "PMX-4C4";
    }
  }
  return std::string(type);
}

std::string dev_sub(const api::Rs485DevView& dev) {
  // E.g. a PMX-4C4 at address 12 reads "PMX-4C4 · ID 12".
  return type_short(dev.type) + std::string(kSep) + "ID " + std::to_string(dev.addr);
}

std::string id_text(bool given, std::uint8_t id) { return given ? "RS485 ID " + std::to_string(id) : "RS485"; }

std::string period_text(std::uint32_t seconds) { return fmt::count_text(seconds, fmt::TimeUnit::Second); }

std::string line_text(const api::Rs485Line& line) {
  std::string frame;
  if (const auto parity = proto::parse_parity(line.parity)) {
    switch (*parity) {
      case Parity::NoParity:
        frame = "8N1";
        break;
      case Parity::Even:
        frame = "8E1";
        break;
      case Parity::Odd:
        frame = "8O1";
        break;
    }
  } else {
    // A parity the parser doesn't know is shown uppercased as received instead of as a frame such
    // as 8E1.
    frame = text::upper(line.parity);
  }
  // E.g. 9600 baud, even parity and 500 ms give "9600 bps · 8E1 · chờ 500 ms".
  std::string out = std::to_string(line.baud) + " bps";
  out.append(kSep);
  out.append(frame);
  out.append(kSep);
  out.append("chờ " + std::to_string(line.timeout_ms) + " ms");
  return out;
}

// An absent or blank name gives the bare word. A name already starting with "camera" in any case
// is kept, so "Camera Gate" is not doubled while "Gate" becomes "camera Gate".
std::string camera_phrase(std::optional<std::string_view> name) {
  const std::string_view trimmed = name ? text::trim(*name) : std::string_view{};
  if (trimmed.empty()) return "camera";
  if (text::lower(trimmed).starts_with("camera")) return std::string(trimmed);
  return "camera " + std::string(trimmed);
}

std::string via_text(std::optional<std::string_view> name) { return "Nối qua " + camera_phrase(name); }

std::string via_full(std::optional<std::string_view> name, const api::ParentLink& link) {
  std::string out = via_text(name);
  if (link.addr) return out + " (RS485, ID " + std::to_string(*link.addr) + ")";
  return out + " (RS485)";
}

// At most one state is added, by priority: sending, then offline, then loading.
std::string relay_label(std::uint8_t n, bool sending, bool offline, bool loading) {
  std::string out = "Kênh " + std::to_string(n);
  if (sending) return out + ", đang gửi lệnh";
  if (offline) return out + ", mất kết nối";
  if (loading) return out + ", đang tải";
  return out;
}

// ---- Device state ----

std::optional<bool> input_on(const DeviceState& state, std::uint8_t n) { return flag(state, "di", n); }

std::optional<bool> relay_on(const DeviceState& state, std::uint8_t n) { return flag(state, "do", n); }

// First counts relays that are on, second counts relays reporting any state; e.g. do1 true, do2
// false and do3 missing give {1, 2}.
std::pair<std::uint32_t, std::uint32_t> on_count(const DeviceState& state) {
  std::pair<std::uint32_t, std::uint32_t> count{0, 0};
  for (std::uint8_t n = 1; n <= kPorts; ++n) {
    if (const auto on = relay_on(state, n)) {
      ++count.second;
      if (*on) ++count.first;
    }
  }
  return count;
}

std::string on_text(std::uint32_t count) {
  if (count == 0) return "Tất cả đang tắt";
  return std::to_string(count) + " relay đang bật";
}

std::string inputs_spoken(const DeviceState& state) {
  std::string out = "Ngõ vào: ";
  for (std::uint8_t n = 1; n <= kPorts; ++n) {
    if (n > 1) out.append(", ");
    const std::optional<bool> on = input_on(state, n);
    // An input without a boolean metric reads as the no-data text rather than as off.
    const std::string_view word = !on ? fmt::kNoData : *on ? "Có tín hiệu" : "Không có";
    out.append(std::to_string(n) + " " + text::lower(word));
  }
  return out;
}

// Gives nullopt when the device was never seen, or is offline with no last-seen time. Gives true
// when online, and false only when offline with a known last-seen time.
std::optional<bool> known_online(const DeviceState* state) {
  if (state == nullptr || !state->live.seen) return std::nullopt;
  if (state->live.online) return true;
  if (state->live.last_seen) return false;
  return std::nullopt;
}

// True only when the parent's state is in the list and known offline; no parent, an absent parent
// or an unknown status give false. The first state matching the parent id decides.
bool parent_off(const std::vector<DeviceState>& states, const api::Device& device) {
  if (!device.parent) return false;
  for (const auto& state : states) {
    if (state.device.id == device.parent->id) return known_online(&state) == false;
  }
  return false;
}

// A lost camera grades Normal, so the device isn't blamed for it. Only a camera known online whose
// device doesn't answer is a Fault, with the ID added when show_id is set. Other mixes, such as an
// unknown camera, read as waiting.
Graded bus_text(std::optional<bool> camera, std::optional<bool> answers, bool show_id, std::uint8_t id) {
  if (camera == false) return {std::string(kCameraLost), Level::Normal};
  if (camera == true && answers == false) {
    std::string out = "Không trả lời";
    if (show_id) out += " (ID " + std::to_string(id) + ")";
    return {out, Level::Fault};
  }
  if (answers == true) return {"Tốt", Level::Normal};
  return {"Đang chờ", Level::Normal};
}

std::optional<Graded> offline_text(const DeviceState& state, bool camera_lost, double now) {
  if (!state.offline()) return std::nullopt;
  if (camera_lost) return Graded{std::string(kCameraLost), Level::Normal};
  // When tile_status gives nothing, the plain offline text is used.
  return Graded{fmt::tile_status(false, state.live.last_seen, now).value_or(std::string(fmt::kOffline)), Level::Fault};
}

// An unseen device gets no line. offline_text returns nullopt when state.offline() is false, so
// that case gets none too.
std::optional<Graded> tile_line(const DeviceState& state, bool camera_lost, double now) {
  if (!state.live.seen) return std::nullopt;
  if (!state.live.online) return offline_text(state, camera_lost, now);
  const auto [on, known] = on_count(state);
  if (known == 0) return Graded{std::string(kNoState), Level::Normal};
  return Graded{on_text(on), Level::Normal};
}

}  // namespace halmo_client::rs485
