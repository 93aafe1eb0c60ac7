/*
 * Produces the Vietnamese labels for the device-sharing screens: error messages from server codes
 * and HTTP status, summary lines for the sharing menu, incoming and outgoing shares, per-person
 * rows, and the owner line of a shared device. Multi-part labels are joined with kSep, a middle
 * dot with a space on each side.
 */
#include "halmo_client/share.hpp"

#include <string>
#include <vector>

#include "halmo_proto/text.hpp"
#include "halmo_proto/words.hpp"

namespace halmo_client::share {

namespace words = halmo_proto::words;

namespace {

constexpr std::string_view kSep = " \u00B7 ";
constexpr std::string_view kNotShared = "Chưa chia sẻ";
constexpr std::string_view kControl = "Điều khiển";
constexpr std::string_view kView = "Xem";
constexpr std::string_view kGone = "Không tìm thấy, có thể chủ camera đã thu hồi.";
constexpr std::string_view kGeneric = "Không làm được, thử lại sau.";

// Server error codes and their messages, checked before the status code.
constexpr words::Phrase kCodeTexts[] = {
    {"du_nguoi", "Camera đã chia sẻ cho đủ 10 người."},
    {"email_sai", "Email không đúng dạng."},
    {"chinh_minh", "Đây là email tài khoản của bạn."},
    {"da_chia_se", "Tài khoản này đã được mời hoặc đã được chia sẻ."},
    {"rate_limited", "Thử mời quá nhiều lần, thử lại sau một giờ."},
    {"khong_du_quyen", "Bạn không có quyền làm việc này với camera được chia sẻ."},
    {"khong_co_tai_khoan", "Chưa có tài khoản Halmo Zezo dùng email này."},
};

std::string waiting_text(std::uint64_t waiting) { return std::to_string(waiting) + " chờ đồng ý"; }

}  // namespace

std::string error_text(std::uint16_t status, std::string_view code, std::string_view message) {
  // Resolution order: a known code, then 404, then the server's message if it is not blank
  // (returned untrimmed), then the generic text.
  if (const auto phrase = words::phrase_of(kCodeTexts, code)) return std::string(*phrase);
  if (status == 404) return std::string(kGone);
  if (!halmo_proto::text::trim(message).empty()) return std::string(message);
  return std::string(kGeneric);
}

std::string manage_sub(std::uint64_t shared_by_me, std::uint64_t shared_with_me, std::uint64_t invitations) {
  std::vector<std::string> parts;
  // Parts appear in this fixed order, and zero counts are left out; if all three are zero, the
  // not-shared text is used.
  if (invitations > 0) parts.push_back(std::to_string(invitations) + " lời mời mới");
  if (shared_by_me > 0) parts.push_back("Chia sẻ " + std::to_string(shared_by_me) + " thiết bị");
  if (shared_with_me > 0) parts.push_back("Được chia sẻ " + std::to_string(shared_with_me));
  if (parts.empty()) return std::string(kNotShared);
  std::string out = parts.front();
  for (std::size_t i = 1; i < parts.size(); ++i) {
    out.append(kSep);
    out.append(parts[i]);
  }
  return out;
}

std::string in_sub(std::string_view owner, bool control) {
  std::string out = "Của ";
  out.append(owner);
  out.append(kSep);
  out.append("Quyền ");
  out.append(control ? kControl : kView);
  return out;
}

std::string out_sub(std::string_view name, std::uint64_t people, std::uint64_t waiting) {
  // With nobody sharing yet, pending invitations are shown as the invited count; otherwise the
  // not-shared text is used.
  if (people == 0) return waiting == 0 ? std::string(kNotShared) : "Đã mời, " + waiting_text(waiting);
  std::string out = "Chia sẻ với ";
  // A single person is shown by name; more people are shown as a count.
  if (people == 1) {
    out.append(name);
  } else {
    out.append(std::to_string(people));
    out.append(" người");
  }
  if (waiting > 0) {
    out.append(kSep);
    out.append(waiting_text(waiting));
  }
  return out;
}

std::string item_sub(bool control, bool accepted) {
  std::string out(control ? kControl : kView);
  if (!accepted) {
    out.append(kSep);
    out.append("Chờ đồng ý");
  }
  return out;
}

std::optional<std::string> from_text(const halmo_proto::api::Device& device) {
  // Only shared devices get an owner line.
  if (!device.shared) return std::nullopt;
  return "Của " + device.shared->owner;
}

}  // namespace halmo_client::share
