/*
 * Turns detection boxes into overlay text and CSS, and gives the rate and error texts that go with
 * them. A box is read by fixed element positions: a class id, a confidence, and two corners in
 * ten-thousandths of the frame. The class id maps to a name by its low byte. counts_text
 * summarises the boxes per class with people first. The transfer rate is in kB/s, and a failure
 * text is chosen from a code table or else from whether any status came back.
 */
#include "halmo_client/objs.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "halmo_client/detail.hpp"
#include "halmo_proto/number.hpp"
#include "halmo_proto/text.hpp"
#include "halmo_proto/words.hpp"

namespace halmo_client::objs {
namespace {

namespace number = halmo_proto::number;
namespace words = halmo_proto::words;

// counts_text lists this class ahead of all others.
constexpr std::uint16_t kPerson = 1;

// Box elements.
constexpr std::size_t kClass = 1;
constexpr std::size_t kConfidence = 2;
// Corner coordinates are in ten-thousandths of the frame: 10000 is the full width or height.
constexpr std::size_t kX0 = 3;
constexpr std::size_t kY0 = 4;
constexpr std::size_t kX1 = 5;
constexpr std::size_t kY1 = 6;

struct ClassName {
  std::uint8_t id;
  std::string_view name;
};
constexpr ClassName kClassNames[] = {
    {1, "Người"}, {2, "Xe"}, {3, "Vật"}, {4, "Khuôn mặt"}, {5, "Vật"}, {6, "Thú nuôi"},
};
// Fallback name for class ids missing from the table.
constexpr std::string_view kOtherClass = "Vật";

constexpr std::string_view kNobody = "Không thấy ai";

constexpr words::Phrase kCodeTexts[] = {
    {"unsupported", "Camera chưa hỗ trợ, cần cập nhật firmware"},
    {"private", "Camera đang ở chế độ riêng tư"},
    {"offline", "Camera đang mất kết nối"},
    {"device_timeout", "Camera không trả lời"},
};
constexpr std::string_view kRefused = "Không bật được khung nhận diện";
constexpr std::string_view kNoServer = "Không nối được máy chủ";

// Style data: two decimals and a point.
std::string percent(double x) { return number::fixed(x, 2) + "%"; }

// Ten-thousandths of the frame as percent.
double pct(std::uint16_t ten_thousandths) { return ten_thousandths / 100.0; }

// A reversed edge pair spans nothing.
double span(std::uint16_t from, std::uint16_t to) { return std::max(0.0, pct(to) - pct(from)); }

}  // namespace

std::string_view class_name(std::uint16_t class_id) {
  // Only the low byte is matched, so 0x0102 reads as 2 and gives "Xe".
  const auto low = static_cast<std::uint8_t>(class_id & 0xFF);
  for (const ClassName& c : kClassNames)
    if (c.id == low) return c.name;
  return kOtherClass;
}

std::string box_label(const Box& box) {
  // Class 1 with confidence 87 gives "Người 87%".
  return std::string(class_name(box[kClass])) + " " + std::to_string(box[kConfidence]) + "%";
}

std::string box_style(const Box& box) {
  // x0 = 1250 and x1 = 3750 give left 12.50% and width 25.00%; reversed corners give a width of
  // 0.00%.
  return "left:" + percent(pct(box[kX0])) + ";top:" + percent(pct(box[kY0])) +
         ";width:" + percent(span(box[kX0], box[kX1])) + ";height:" + percent(span(box[kY0], box[kY1]));
}

std::string counts_text(std::span<const Box> boxes) {
  if (boxes.empty()) return std::string(kNobody);
  // Counts by the full class id, so two ids sharing a name appear as separate entries.
  std::vector<std::pair<std::uint16_t, std::size_t>> counts;  // in order of first appearance
  for (const Box& box : boxes) {
    const auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == box[kClass]; });
    if (it == counts.end()) {
      counts.emplace_back(box[kClass], 1);
    } else {
      ++it->second;
    }
  }
  // The key puts the person class first and the rest by ascending id. Classes 2, 1, 2 give "1
  // người, 2 xe".
  std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
    const auto key = [](std::uint16_t id) { return std::pair{id != kPerson, id}; };
    return key(a.first) < key(b.first);
  });
  std::string out;
  for (const auto& [id, n] : counts) {
    if (!out.empty()) out += ", ";
    out += std::to_string(n) + " " + halmo_proto::text::lower(class_name(id));
  }
  return out;
}

std::string rate_text(std::uint64_t bytes, double seconds) {
  // A zero or negative duration gives an empty text instead of dividing by it.
  if (seconds <= 0) return {};
  // 500000 bytes over 2 seconds is 250 before detail::reading formats it.
  return detail::reading(static_cast<double>(bytes) / 1000 / seconds, "") + " kB/s";
}

std::string error_text(std::uint16_t status, std::string_view code) {
  // A known code wins; otherwise a nonzero status means the server answered and refused, and zero
  // means it was not reached.
  if (const auto phrase = words::phrase_of(kCodeTexts, code)) return std::string(*phrase);
  return std::string(status != 0 ? kRefused : kNoServer);
}

}  // namespace halmo_client::objs
