/*
 * Exercises the client's RS485 helpers. It reads the slot and line forms into requests or into a
 * refusal tied to one field, and turns refusal words and server error codes into sentences. It
 * also formats panel texts and reads relay, input and online state from a device's live metrics.
 * The helpers dev and board build the device views and states that several tests share. Each table
 * test prints its case's name or input on failure.
 */
#include "halmo_client/rs485.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace rs485 = halmo_client::rs485;
namespace api = halmo_proto::api;
using halmo_proto::kind::Kind;
using halmo_proto::value::Metrics;
using halmo_proto::value::Value;
using rs485::DevType;
using rs485::DeviceState;
using rs485::Field;
using rs485::Graded;
using rs485::Level;
using rs485::Parity;
using rs485::Rs485Err;

// The name refusal, spelled out byte for byte: the quote and the backslash
// are the two characters it names.
const std::string kBadName =
    "T\xC3\xAAn qu\xC3\xA1 d\xC3\xA0i ho\xE1\xBA\xB7" "c c\xC3\xB3 k\xC3\xBD t\xE1\xBB\xB1 "
    "kh\xC3\xB4ng d\xC3\xB9ng \xC4\x91\xC6\xB0\xE1\xBB\xA3" "c (\x22 hay \x5C).";

// Only slot and addr matter to the form checks; the type defaults to the TH60-LK word, and the
// period and name are fixed.
api::Rs485DevView dev(std::uint8_t slot, std::uint8_t addr, std::string type = "th60_lk") {
  api::Rs485DevView d;
  d.slot = slot;
  d.addr = addr;
  d.type = std::move(type);
  d.period_s = 60;
  d.name = "Thiết bị";
  return d;
}

// Every board is a Relay4 device whose live part comes from the arguments. The default last_seen
// of 1000.0 is the base from which TileLine counts three hours.
DeviceState board(Metrics metrics, bool seen = true, bool online = true, std::optional<double> last_seen = 1000.0) {
  DeviceState s;
  s.device.kind = Kind::Relay4;
  s.live.seen = seen;
  s.live.online = online;
  s.live.last_seen = last_seen;
  s.live.metrics = std::move(metrics);
  return s;
}

TEST(Rs485Form, NumbersAreDigitsOnly) {
  struct Case {
    const char* typed;
    std::optional<std::uint32_t> want;
  };
  // parse_num trims outer spaces and allows leading zeros. It takes only ASCII digits, with no
  // sign, point or inner space, and only up to 4294967295. Blank input gives no number.
  const Case cases[] = {
      {" 42 ", 42},         {"007", 7},
      {"0", 0},             {"4294967295", 4294967295u},
      {"4294967296", {}},   {"99999999999999999999", {}},
      {"+42", {}},          {"-1", {}},
      {"4.2", {}},          {"4 2", {}},
      {"", {}},             {"   ", {}},
      {"٤٢", {}},  // digits of another script are not read
  };
  for (const auto& c : cases) EXPECT_EQ(rs485::parse_num(c.typed), c.want) << c.typed;
}

TEST(Rs485Form, SlotRefusalsInFieldOrder) {
  const std::vector<api::Rs485DevView> devs = {dev(1, 3), dev(5, 9)};
  struct Case {
    const char* name;
    std::uint8_t slot;
    const char* addr;
    const char* dev_name;
    const char* period;
    Field field;
    std::string sentence;
  };
  // check_dat reports the first bad field in the order address, name, period, so a case with a bad
  // address may also carry a bad name or period. Address 256 is refused rather than reduced to a
  // byte. Slot 5 in devs holds address 9, so slot 2 cannot take it. A name is refused when it is
  // blank after trimming, longer than 32 bytes, or holds a backslash, a double quote or a control
  // character.
  const Case cases[] = {
      // The address is looked at before the name.
      {"address 0", 2, "0", "", "x", Field::Addr, "ID Modbus từ 1 đến 247."},
      {"address 248", 2, "248", "Kho", "60", Field::Addr, "ID Modbus từ 1 đến 247."},
      {"address 256 never wraps", 2, "256", "Kho", "60", Field::Addr, "ID Modbus từ 1 đến 247."},
      {"address with a sign", 2, "+7", "Kho", "60", Field::Addr, "ID Modbus từ 1 đến 247."},
      {"address blank", 2, " ", "Kho", "60", Field::Addr, "ID Modbus từ 1 đến 247."},
      {"address of slot 5", 2, "9", "", "60", Field::Addr, "ID này đã có thiết bị khác trên camera."},
      {"name of spaces", 2, "10", "   ", "60", Field::Name, "Nhập tên thiết bị."},
      {"name of 33 bytes", 2, "10", "123456789012345678901234567890123", "60", Field::Name, kBadName},
      {"name with a backslash", 2, "10", "Kho\\1", "60", Field::Name, kBadName},
      {"name with a quote", 2, "10", "Kho \"A\"", "60", Field::Name, kBadName},
      {"name with a control", 2, "10", "Kho\x01", "60", Field::Name, kBadName},
      {"period 0", 2, "10", "Kho", "0", Field::Period, "Chu kỳ đọc từ 1 đến 3600 giây."},
      {"period 3601", 2, "10", "Kho", "3601", Field::Period, "Chu kỳ đọc từ 1 đến 3600 giây."},
      {"period text", 2, "10", "Kho", "1 phút", Field::Period, "Chu kỳ đọc từ 1 đến 3600 giây."},
  };
  for (const auto& c : cases) {
    const auto got = rs485::check_dat(c.slot, DevType::Th60Lk, c.addr, c.dev_name, c.period, std::nullopt, devs);
    ASSERT_FALSE(got.ok()) << c.name;
    EXPECT_EQ(got.error(), (rs485::FieldError{c.field, c.sentence})) << c.name;
  }
}

TEST(Rs485Form, SlotRequestBuilt) {
  const std::vector<api::Rs485DevView> devs = {dev(1, 3), dev(5, 9)};
  struct Case {
    const char* name;
    std::uint8_t slot;
    DevType type;
    const char* addr;
    const char* dev_name;
    const char* period;
    std::optional<std::int64_t> place;
    api::Rs485DatReq want;
  };
  // Every field is trimmed, the type goes out as its lowercase word, and the place passes through
  // as given. Slot 5 may reuse address 9 because the duplicate check skips the device already in
  // that slot. The address 247, the period 3600 and a 32-byte name are the largest accepted.
  const Case cases[] = {
      // A slot's own device may keep its address.
      {"slot 5 keeps its address", 5, DevType::Th60Lk, " 9 ", "  Nhà yến 1 ", " 30 ", 7,
       {5, "th60_lk", 9, 30, "Nhà yến 1", 7}},
      {"highest address and period", 2, DevType::Pmx4c4, "247", "Relay/kho", "3600", std::nullopt,
       {2, "pmx_4c4", 247, 3600, "Relay/kho", std::nullopt}},
      {"32 bytes", 3, DevType::Pmx4c4, "1", "12345678901234567890123456789012", "1", std::nullopt,
       {3, "pmx_4c4", 1, 1, "12345678901234567890123456789012", std::nullopt}},
  };
  for (const auto& c : cases) {
    const auto got = rs485::check_dat(c.slot, c.type, c.addr, c.dev_name, c.period, c.place, devs);
    ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().sentence;
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

TEST(Rs485Form, LineRequest) {
  struct Case {
    const char* baud;
    Parity parity;
    const char* timeout;
    std::optional<api::Rs485DuongReq> want;
    std::string error;
  };
  // Only rates from a fixed list pass, so 9601 is refused. The rate is checked before the timeout,
  // which must be plain digits from 50 to 2000. Each Parity member goes out as a one-letter word.
  const Case cases[] = {
      {"9600", Parity::Odd, "2000", api::Rs485DuongReq{9600, "o", 2000}, ""},
      {" 115200 ", Parity::Even, "50", api::Rs485DuongReq{115200, "e", 50}, ""},
      {"1200", Parity::NoParity, "500", api::Rs485DuongReq{1200, "n", 500}, ""},
      {"9601", Parity::NoParity, "500", std::nullopt, "Chọn một tốc độ trong danh sách."},
      {"", Parity::NoParity, "x", std::nullopt, "Chọn một tốc độ trong danh sách."},  // rate first
      {"9600", Parity::NoParity, "49", std::nullopt, "Thời gian chờ từ 50 đến 2000 ms."},
      {"9600", Parity::NoParity, "2001", std::nullopt, "Thời gian chờ từ 50 đến 2000 ms."},
      {"9600", Parity::NoParity, "5e2", std::nullopt, "Thời gian chờ từ 50 đến 2000 ms."},
  };
  for (const auto& c : cases) {
    const auto got = rs485::check_duong(c.baud, c.parity, c.timeout);
    if (c.want) {
      ASSERT_TRUE(got.ok()) << c.baud << " " << c.timeout;
      EXPECT_EQ(*got, *c.want);
    } else {
      ASSERT_FALSE(got.ok()) << c.baud << " " << c.timeout;
      EXPECT_EQ(got.error(), c.error) << c.baud << " " << c.timeout;
    }
  }
}

// free_slot returns the lowest of slots 1 to 8 not in use, whatever the list order, and nothing
// when all eight are taken.
TEST(Rs485Form, FreeSlot) {
  EXPECT_EQ(rs485::free_slot({dev(1, 1), dev(2, 2), dev(4, 4)}), 3);
  EXPECT_EQ(rs485::free_slot({}), 1);
  EXPECT_EQ(rs485::free_slot({dev(8, 1), dev(2, 2)}), 1);
  std::vector<api::Rs485DevView> full;
  // Slots go in from 8 down to 1, so the last element is slot 1 and pop_back frees it. The uint8_t
  // counter stops the loop when it drops to 0.
  for (std::uint8_t s = 8; s >= 1; --s) full.push_back(dev(s, s));
  EXPECT_EQ(rs485::free_slot(full), std::nullopt);
  full.pop_back();  // slot 1 free again
  EXPECT_EQ(rs485::free_slot(full), 1);
}

TEST(Rs485Refusals, EveryWordHasItsSentence) {
  struct Case {
    const char* word;
    std::string sentence;
  };
  // Each refusal word maps to one sentence. code_text reaches it from the bare word, and
  // cmd_message reaches it from the word with a leading space and a trailing newline, which it
  // trims.
  const Case cases[] = {
      {"slot_sai", "Vị trí trên camera không đúng. Tải lại trang rồi thử lại."},
      {"id_sai", "ID Modbus từ 1 đến 247."},
      {"id_trung", "ID này đã có thiết bị khác trên camera."},
      {"chu_ky_sai", "Chu kỳ đọc từ 1 đến 3600 giây."},
      {"ten_sai", kBadName},
      {"loai_sai", "Camera không biết loại thiết bị này."},
      {"baud_sai", "Chọn một tốc độ trong danh sách."},
      {"parity_sai", "Chọn kiểu chẵn lẻ trong danh sách."},
      {"timeout_sai", "Thời gian chờ từ 50 đến 2000 ms."},
      {"tham_so_sai", "Camera không nhận lệnh này."},
      {"het_gio", "Camera không trả lời kịp. Thử lại."},
      {"loi_script", "Camera báo lỗi khi chạy lệnh RS485."},
      {"khong_ho_tro", "Camera chưa hỗ trợ RS485. Cần cập nhật firmware."},
      {"khong_tra_loi", "Thiết bị không trả lời trên RS485."},
      {"bo_doc_khong_chay", "Bộ đọc RS485 trên camera chưa chạy."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rs485::code_text(std::string_view(c.word)), c.sentence) << c.word;
    EXPECT_EQ(rs485::cmd_message(std::string(" ") + c.word + "\n"), c.sentence) << c.word;
  }
  // Each refusal of the protocol's checks reads back to the sentence of its member.
  for (int i = 0; i <= static_cast<int>(Rs485Err::BadParams); ++i) {
    const auto err = static_cast<Rs485Err>(i);
    EXPECT_EQ(rs485::code_text(halmo_proto::rs485::word(err)), rs485::code_text(err)) << i;
  }
  // Word lookup is exact: another letter case, a leading space or an empty word gives nothing.
  EXPECT_EQ(rs485::code_text(std::string_view("ID_SAI")), std::nullopt);
  EXPECT_EQ(rs485::code_text(std::string_view(" id_sai")), std::nullopt);
  EXPECT_EQ(rs485::code_text(std::string_view("")), std::nullopt);
}

TEST(Rs485Refusals, ErrorTextChain) {
  struct Case {
    std::uint16_t status;
    const char* code;
    const char* message;
    std::string want;
  };
  // error_text tries the code first, and known codes have their own sentences. device_refused
  // reads the trimmed message as a refusal word and falls back to a generic refusal when the
  // message is empty or unknown. A code that is itself a refusal word gets that word's sentence. A
  // code with a leading space matches nothing, so the status decides: this 400 shows the message
  // with a capital and a full stop, while 500 ignores its message.
  const Case cases[] = {
      {409, "offline", "", "Camera mất kết nối."},
      {501, "unsupported", "", "Camera này chưa hỗ trợ RS485. Cần cập nhật firmware."},
      {409, "rs485_child", "", "Thiết bị này nối qua camera. Xoá ở mục Thiết bị RS485 của camera."},
      {404, "not_found", "", "Máy chủ chưa hỗ trợ RS485."},
      {504, "device_timeout", "", "Camera không trả lời."},
      {409, "device_refused", "  id_trung  ", "ID này đã có thiết bị khác trên camera."},
      {409, "device_refused", "khong_tra_loi", "Thiết bị không trả lời trên RS485."},
      {409, "device_refused", "lỗi lạ", "Camera không nhận lệnh này."},
      {409, "device_refused", "", "Camera không nhận lệnh này."},
      {400, "ten_sai", "", kBadName},          // a refusal word as the code
      {400, "bo_doc_khong_chay", "", "Bộ đọc RS485 trên camera chưa chạy."},
      {400, " id_sai", "sai id", "Sai id."},   // codes exact; then the generic chain
      {429, "rate_limited", "", "Vừa gửi lệnh rồi. Đợi một chút rồi thử lại."},
      {502, "gui_lenh_hong", "", "Máy chủ chưa gửi được lệnh. Thử lại sau."},
      {500, "oops", "x", "Máy chủ đang lỗi. Thử lại sau."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rs485::error_text(c.status, c.code, c.message, std::nullopt), c.want) << c.code << " / " << c.message;
  }
  // Given 9 seconds, the rate-limit sentence names them in place of its general ending.
  EXPECT_EQ(rs485::error_text(429, "rate_limited", "", 9), "Vừa gửi lệnh rồi. Thử lại sau 9 giây.");
}

TEST(Rs485Texts, PanelLines) {
  EXPECT_EQ(rs485::type_label("th60_lk"), "Cảm biến nhiệt ẩm TH60-LK");
  EXPECT_EQ(rs485::type_label("pmx_4c4"), "Relay 4 kênh PMX-4C4");
  // Type words match exactly, so an unknown word, upper-case form included, is shown as it came.
  EXPECT_EQ(rs485::type_label("TH60_LK"), "TH60_LK");
  EXPECT_EQ(rs485::type_short("th60_lk"), "TH60-LK");
  EXPECT_EQ(rs485::type_short("pmx_4c4"), "PMX-4C4");
  EXPECT_EQ(rs485::type_short("xyz"), "xyz");
  EXPECT_EQ(rs485::dev_sub(dev(1, 3)), "TH60-LK · ID 3");
  EXPECT_EQ(rs485::dev_sub(dev(1, 200, "la")), "la · ID 200");
  EXPECT_EQ(rs485::id_text(true, 17), "RS485 ID 17");
  EXPECT_EQ(rs485::id_text(false, 17), "RS485");
  EXPECT_EQ(rs485::period_text(60), "60 giây");

  struct Case {
    api::Rs485Line line;
    std::string want;
  };
  // line_text writes 8, the upper-case parity letter and 1 only for the exact words n, e and o.
  // Any other word, upper-case N included, is upper-cased and shown alone, and upper-casing also
  // covers letters beyond ASCII.
  const Case cases[] = {
      {{1, 9600, "n", 500}, "9600 bps · 8N1 · chờ 500 ms"},
      {{1, 115200, "e", 50}, "115200 bps · 8E1 · chờ 50 ms"},
      {{1, 1200, "o", 2000}, "1200 bps · 8O1 · chờ 2000 ms"},
      {{1, 9600, "m", 500}, "9600 bps · M · chờ 500 ms"},  // another word upper-cased
      {{1, 9600, "N", 500}, "9600 bps · N · chờ 500 ms"},  // parity letters are exact
      {{1, 9600, "đ", 500}, "9600 bps · Đ · chờ 500 ms"},
  };
  for (const auto& c : cases) EXPECT_EQ(rs485::line_text(c.line), c.want) << c.line.parity;
}

TEST(Rs485Texts, CameraPhrases) {
  struct Case {
    std::optional<std::string> name;
    std::string phrase;
  };
  // camera_phrase treats a missing or blank name as plain camera and trims the rest. It keeps a
  // name that already starts with the word camera in any letter case, and puts camera before any
  // other name, Cam 3 included. via_text adds its prefix in every case.
  const Case cases[] = {
      {std::nullopt, "camera"},        {"", "camera"},
      {"   ", "camera"},               {" Kho 1 ", "camera Kho 1"},
      {"Camera cổng", "Camera cổng"},  {" CAMERA 2 ", "CAMERA 2"},
      {"camera", "camera"},            {"Cam 3", "camera Cam 3"},
  };
  for (const auto& c : cases) {
    const std::optional<std::string_view> name =
        c.name ? std::optional<std::string_view>(*c.name) : std::nullopt;
    EXPECT_EQ(rs485::camera_phrase(name), c.phrase) << c.phrase;
    EXPECT_EQ(rs485::via_text(name), "Nối qua " + c.phrase) << c.phrase;
  }
  api::ParentLink link;
  link.id = 4;
  link.slot = 2;
  EXPECT_EQ(rs485::via_full("Kho 1", link), "Nối qua camera Kho 1 (RS485)");
  // Once the link has an address, via_full adds it after RS485 inside the brackets.
  link.addr = 12;
  EXPECT_EQ(rs485::via_full("Kho 1", link), "Nối qua camera Kho 1 (RS485, ID 12)");
}

// The three flags after the channel are checked in turn, and the first one set chooses the text:
// sending, then lost connection, then loading.
TEST(Rs485Texts, RelayLabelFirstFlagWins) {
  EXPECT_EQ(rs485::relay_label(2, false, false, false), "Kênh 2");
  EXPECT_EQ(rs485::relay_label(2, true, true, true), "Kênh 2, đang gửi lệnh");
  EXPECT_EQ(rs485::relay_label(2, false, true, true), "Kênh 2, mất kết nối");
  EXPECT_EQ(rs485::relay_label(2, false, false, true), "Kênh 2, đang tải");
}

TEST(Rs485State, InputsAndRelays) {
  const DeviceState s = board({{"do1", Value::Bool(true)},
                               {"do2", Value::Bool(false)},
                               {"do3", Value::Int(1)},  // not a boolean: unknown
                               {"do4", Value::Bool(true)},
                               {"do5", Value::Bool(true)},  // no such relay
                               {"di1", Value::Bool(true)},
                               {"di2", Value::Bool(false)},
                               {"di4", Value::Text("true")}});
  // relay_on reads doN only for channels 1 to 4 and only when the value is a boolean, so do3 with
  // an integer, do5 and channel 0 are all unknown.
  EXPECT_EQ(rs485::relay_on(s, 1), true);
  EXPECT_EQ(rs485::relay_on(s, 2), false);
  EXPECT_EQ(rs485::relay_on(s, 3), std::nullopt);
  EXPECT_EQ(rs485::relay_on(s, 5), std::nullopt);
  EXPECT_EQ(rs485::relay_on(s, 0), std::nullopt);
  EXPECT_EQ(rs485::input_on(s, 1), true);
  // on_count gives relays on and relays known. do1 and do4 are on, do2 is off and do3 is unknown,
  // so the result is 2 of 3.
  EXPECT_EQ(rs485::on_count(s), (std::pair<std::uint32_t, std::uint32_t>{2, 3}));
  // Each of inputs 1 to 4 is spoken. di3 is missing and di4 holds text, so both read as having no
  // data.
  EXPECT_EQ(rs485::inputs_spoken(s),
            "Ngõ vào: 1 có tín hiệu, 2 không có, 3 chưa có dữ liệu, 4 chưa có dữ liệu");
  EXPECT_EQ(rs485::on_text(0), "Tất cả đang tắt");
  EXPECT_EQ(rs485::on_text(3), "3 relay đang bật");
}

// known_online gives nothing for no state or a device never seen. It gives true whenever the
// device is online, even with no time, and false only when the device is offline with a last-seen
// time.
TEST(Rs485State, KnownOnlineAndParent) {
  const DeviceState never = board({}, false, false);
  const DeviceState online = board({}, true, true, std::nullopt);
  const DeviceState lost = board({}, true, false, 500.0);
  const DeviceState silent = board({}, true, false, std::nullopt);
  EXPECT_EQ(rs485::known_online(nullptr), std::nullopt);
  EXPECT_EQ(rs485::known_online(&never), std::nullopt);
  EXPECT_EQ(rs485::known_online(&online), true);
  EXPECT_EQ(rs485::known_online(&lost), false);
  EXPECT_EQ(rs485::known_online(&silent), std::nullopt);

  const auto with_id = [](DeviceState s, std::int64_t id) {
    s.device.id = id;
    return s;
  };
  // Id 2 appears twice, first lost and then online, which shows that parent_off uses the first
  // match.
  const std::vector<DeviceState> states = {with_id(online, 1), with_id(lost, 2), with_id(online, 2),
                                           with_id(silent, 3)};
  const auto child_of = [](std::optional<std::int64_t> parent) {
    api::Device d;
    d.id = 99;
    if (parent) {
      d.parent = api::ParentLink{};
      d.parent->id = *parent;
    }
    return d;
  };
  EXPECT_FALSE(rs485::parent_off(states, child_of(std::nullopt)));
  EXPECT_FALSE(rs485::parent_off(states, child_of(1)));
  EXPECT_TRUE(rs485::parent_off(states, child_of(2)));  // the first state with the id
  // A parent whose online state is unknown does not count as off.
  EXPECT_FALSE(rs485::parent_off(states, child_of(3)));
  EXPECT_FALSE(rs485::parent_off(states, child_of(4)));  // a camera not in the store
}

TEST(Rs485State, BusLine) {
  struct Case {
    std::optional<bool> camera;
    std::optional<bool> answers;
    bool show_id;
    Graded want;
  };
  // A camera known to be lost wins over the device's answer and shows at normal level. A silent
  // device is a fault only when the camera is known to be up, with the id added when show_id is
  // set. An answering device reads as good unless the camera is lost, and every other mix reads as
  // waiting.
  const Case cases[] = {
      {false, true, true, {"Camera mất kết nối", Level::Normal}},
      {false, false, true, {"Camera mất kết nối", Level::Normal}},
      {true, false, true, {"Không trả lời (ID 7)", Level::Fault}},
      {true, false, false, {"Không trả lời", Level::Fault}},
      {true, true, true, {"Tốt", Level::Normal}},
      {std::nullopt, true, true, {"Tốt", Level::Normal}},
      {std::nullopt, false, true, {"Đang chờ", Level::Normal}},
      {true, std::nullopt, true, {"Đang chờ", Level::Normal}},
      {std::nullopt, std::nullopt, true, {"Đang chờ", Level::Normal}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rs485::bus_text(c.camera, c.answers, c.show_id, 7), c.want)
        << c.camera.value_or(2) << "/" << c.answers.value_or(2);
  }
}

TEST(Rs485State, TileLine) {
  // Boards default to last_seen 1000.0, so at this time an offline board is 10800 seconds, or
  // three hours, old.
  const double now = 1000.0 + 3 * 3600;
  struct Case {
    const char* name;
    DeviceState state;
    bool camera_lost;
    std::optional<Graded> want;
  };
  // A board never seen gives no line, even with metrics. camera_lost changes only an offline
  // board's line: the two-on case passes it with an online board and still gets the relay count. A
  // board with only inputs known has no relay state.
  const Case cases[] = {
      {"not seen", board({{"do1", Value::Bool(true)}}, false, false), false, std::nullopt},
      {"camera lost", board({}, true, false), true, Graded{"Camera mất kết nối", Level::Normal}},
      {"offline", board({}, true, false), false, Graded{"Mất kết nối · 3 giờ trước", Level::Fault}},
      {"offline, no time", board({}, true, false, std::nullopt), false, Graded{"Mất kết nối", Level::Fault}},
      {"no relay known", board({{"di1", Value::Bool(true)}}), false, Graded{"Chưa có trạng thái", Level::Normal}},
      {"all off", board({{"do1", Value::Bool(false)}}), false, Graded{"Tất cả đang tắt", Level::Normal}},
      {"two on", board({{"do1", Value::Bool(true)}, {"do3", Value::Bool(true)}}), true,
       Graded{"2 relay đang bật", Level::Normal}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rs485::tile_line(c.state, c.camera_lost, now), c.want) << c.name;
  }
  EXPECT_EQ(rs485::offline_text(board({}), true, now), std::nullopt);  // online: no offline line
}

}  // namespace
