/*
 * Checks the detection text helpers against tables of inputs and the exact Vietnamese strings
 * expected. status_text reads a DetState, counts_text orders object counts, model_sub summarises a
 * model, file_problem vets an upload, and error_text maps a server status and code. Each test
 * loops EXPECT_EQ over its Case array and streams the expected text or the input, so a failing row
 * names itself. No state is shared between the tests.
 */
#include "halmo_client/detect.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

namespace detect = halmo_client::detect;
using halmo_proto::detect::Counts;
using halmo_proto::detect::DetModel;
using halmo_proto::detect::DetState;

TEST(DetectTexts, Status) {
  // Fills the four optional fields of a DetState, so each row reads as model, bat, chay, npu_ms.
  const auto state = [](std::optional<std::string> model, std::optional<bool> bat, std::optional<bool> chay,
                        std::optional<std::uint32_t> ms) {
    DetState s;
    s.model = std::move(model);
    s.bat = bat;
    s.chay = chay;
    s.npu_ms = ms;
    return s;
  };
  struct Case {
    DetState state;
    const char* want;
  };
  // A missing model wins over every other field. chay true means running even when bat is unset,
  // and an unset npu_ms drops the timing suffix. bat true with chay false or unset gives the "on
  // but not running" text. bat false or unset with chay not true gives the "off" text, which still
  // names the chosen model.
  const Case cases[] = {
      {state(std::nullopt, true, true, 30), "Chưa chọn model"},
      {state("yolo", true, true, 30), "Đang chạy yolo, 30 ms mỗi khung"},
      {state("yolo", std::nullopt, true, std::nullopt), "Đang chạy yolo"},
      {state("yolo", true, false, 30), "Đã bật, yolo chưa chạy"},
      {state("yolo", true, std::nullopt, std::nullopt), "Đã bật, yolo chưa chạy"},
      {state("yolo", false, false, 30), "Đang tắt. Model chọn sẵn: yolo"},
      {state("yolo", std::nullopt, std::nullopt, std::nullopt), "Đang tắt. Model chọn sẵn: yolo"},
  };
  for (const auto& c : cases) EXPECT_EQ(detect::status_text(c.state), c.want) << c.want;
}

TEST(DetectTexts, CountsMostFirstThenByName) {
  struct Case {
    Counts counts;
    const char* want;
  };
  // Higher counts come first, and equal counts fall back to byte order on the name, so "car" comes
  // before "person" and "Bird" before "bird". Zero counts are left out. A map that is empty, or
  // holds only zeros, gives the placeholder text.
  const Case cases[] = {
      {{{"person", 3}, {"car", 3}, {"dog", 0}}, "car 3, person 3"},
      {{{"bird", 1}, {"Bird", 1}, {"swift", 12}}, "swift 12, Bird 1, bird 1"},  // byte order: capitals first
      {{{"chim yến", 2}, {"zebra", 5}}, "zebra 5, chim yến 2"},
      {{{"dog", 0}}, "Chưa thấy vật nào"},
      {{}, "Chưa thấy vật nào"},
  };
  for (const auto& c : cases) EXPECT_EQ(detect::counts_text(c.counts), c.want) << c.want;
}

TEST(DetectTexts, ModelSub) {
  struct Case {
    DetModel model;
    const char* want;
  };
  // Below 1024 kB the size stays in kB. From 1024 kB it is shown in MB with one decimal after a
  // comma: 1536 / 1024 = 1.5 gives "1,5 MB", and 10342 / 1024 ≈ 10.10 gives "10,1 MB". The ms part
  // appears whenever the optional is set, even at 0.
  const Case cases[] = {
      {{"m", 1023, 80, std::nullopt}, "1023 kB · 80 lớp"},
      {{"m", 1024, 80, std::nullopt}, "1,0 MB · 80 lớp"},
      {{"m", 1536, 1, 42}, "1,5 MB · 1 lớp · 42 ms"},
      {{"m", 0, 0, 0}, "0 kB · 0 lớp · 0 ms"},
      {{"m", 10342, 80, std::nullopt}, "10,1 MB · 80 lớp"},
  };
  for (const auto& c : cases) EXPECT_EQ(detect::model_sub(c.model), c.want) << c.want;
}

TEST(DetectForms, ModelFile) {
  struct Case {
    const char* name;
    std::uint64_t size;
    std::optional<std::string> want;
  };
  // The extension test ignores case ("YOLO.RKNN" passes), and a bare ".rknn" passes. A trailing
  // space, or "rknn" without its dot, fails. Both size bounds are inclusive: 65536 is the smallest
  // size accepted and 33554432 (32 × 1024 × 1024) the largest, and one byte either side gives the
  // too-small or too-large text.
  const Case cases[] = {
      {"YOLO.RKNN", 65536, std::nullopt},
      {"yolo.rknn", 33554432, std::nullopt},
      {".rknn", 100000, std::nullopt},
      {"model.onnx", 100000, "Cần file .rknn"},
      {"model.onnx", 1, "Cần file .rknn"},  // the name before the size
      {"", 100000, "Cần file .rknn"},
      {"rknn", 100000, "Cần file .rknn"},
      {"model.rknn ", 100000, "Cần file .rknn"},
      {"yolo.rknn", 65535, "File nhỏ quá, không phải model"},
      {"yolo.rknn", 33554433, "File lớn quá, camera nhận tối đa 32 MB"},
  };
  for (const auto& c : cases) EXPECT_EQ(detect::file_problem(c.name, c.size), c.want) << c.name << " " << c.size;
}

TEST(DetectErrorText, CodesThenWhetherTheServerAnswered) {
  struct Case {
    std::uint16_t status;
    const char* code;
    const char* want;
  };
  // A known code gets its own text whatever the status, for example offline with 409 or tai_hong
  // with 0. An unknown code falls back by status: a nonzero status means the server answered, and
  // 0 means it could not be reached. Codes match case-sensitively, so "Offline" takes the generic
  // fallback.
  const Case cases[] = {
      {409, "offline", "Camera đang mất kết nối."},
      {0, "tai_hong", "Camera không tải được file từ máy chủ, thử lại."},
      {409, "trung_ten", "Camera đã có model tên này, đặt tên khác."},
      {409, "dang_dung", "Model đang dùng, chọn model khác trước rồi mới xoá."},
      {501, "unsupported", "Camera này chưa có app nhận diện."},
      {400, "gia_tri_sai", "File hoặc tên model không hợp lệ."},
      {409, "device_busy", "Camera đang bận (đang nhận model khác hoặc cập nhật firmware), thử lại sau."},
      {503, "no_public_url", "Máy chủ chưa cho camera tải file."},
      {404, "khong_co_model", "Camera không còn model này."},
      {409, "khong_ghi_duoc", "Camera không ghi được file."},
      {504, "device_timeout", "Camera không trả lời kịp, thử lại sau."},
      {400, "nhan_khong_khop", "Số tên lớp không khớp số lớp của model. Mỗi dòng một tên, hoặc để trống."},
      {400, "ten_khong_hop_le", "Tên model chỉ gồm chữ thường, số, _ hoặc -."},
      {409, "model_khong_chay",
       "Camera không chạy được model này. Cần model YOLOv8 đổi sang .rknn cho chip RV1106."},
      {413, "payload_too_large", "File lớn quá."},
      {500, "khac", "Không làm được, thử lại sau."},
      {0, "khac", "Không kết nối được máy chủ."},
      {0, "", "Không kết nối được máy chủ."},
      {400, "Offline", "Không làm được, thử lại sau."},
  };
  for (const auto& c : cases) EXPECT_EQ(detect::error_text(c.status, c.code), c.want) << c.code;
}

}  // namespace
