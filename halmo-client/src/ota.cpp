/*
 * Drives the firmware update display. It compares version texts to decide whether to offer the
 * available firmware, and turns a job's state into a progress line with a hint and flags. It maps
 * job and request error words to sentences, writes sizes in tenths of MiB with a decimal comma,
 * and spaces out status polls. The states "loi", "xong" and "het_gio" count as finished; all other
 * states count as running. That split decides is_running, viewer_updating and how long show_job
 * keeps a job shown.
 */
#include "halmo_client/ota.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "halmo_client/fmt.hpp"
#include "halmo_proto/number.hpp"
#include "halmo_proto/text.hpp"

namespace halmo_client::ota {

namespace text = halmo_proto::text;
using halmo_proto::number::u128;

namespace {

// Narrow no-break space placed between a number and its unit or percent sign.
constexpr std::string_view kNarrowSpace = "\u202F";
constexpr std::string_view kKeepOldHint = "Camera vẫn chạy bản cũ.";
constexpr std::string_view kPowerHint = "Đừng rút điện.";
constexpr std::string_view kNoAnswer = "Camera không phản hồi. Kiểm tra nguồn và mạng của camera.";
// How long a finished job stays shown after its updated_at, in seconds.
constexpr double kShownAfterEndSecs = 1800;
// Bytes per MiB; size_text divides by it although the text says MB.
constexpr std::uint64_t kMiB = 1048576;

// Failures after which the camera certainly still runs its old firmware.
constexpr std::array<std::string_view, 15> kOldFirmwareErrors = {
    "tham_so",   "tu_choi",   "offline",   "bi_ngat",      "tai_hong",      "ghi_hong",      "cai_hong",
    "nhiet_cao", "thieu_ram", "thieu_cho", "sai_sha256",   "khong_ho_tro",  "dang_cap_nhat", "gui_lenh_hong",
    "goi_khong_hop_le",
};

struct Sentence {
  std::string_view word;
  std::string_view text;
};

// Several error words share a sentence here; words missing from the table fall through to
// error_text's later cases.
constexpr std::array<Sentence, 16> kJobErrors = {{
    {"tu_choi", "Camera từ chối cập nhật. Thử lại sau."},
    {"offline", "Camera mất kết nối. Thử lại khi camera có mạng."},
    {"bi_ngat", "Camera khởi động lại giữa lúc cập nhật. Thử lại."},
    {"tai_hong", "Camera không tải được bản cập nhật. Mạng chậm hoặc mất. Thử lại sau."},
    {"ghi_hong", "Bản cập nhật bị hỏng khi tải. Thử lại sau."},
    {"sai_sha256", "Bản cập nhật bị hỏng khi tải. Thử lại sau."},
    {"goi_khong_hop_le", "Bản cập nhật bị hỏng khi tải. Thử lại sau."},
    {"cai_hong", "Camera không cài được bản mới."},
    {"nhiet_cao", "Camera đang quá nóng. Thử lại khi camera nguội."},
    {"thieu_ram", "Camera đang bận. Thử lại sau."},
    {"thieu_cho", "Camera không đủ chỗ chứa bản cập nhật."},
    {"khong_ho_tro", "Camera này chưa cập nhật được qua app."},
    {"khong_co_tin", kNoAnswer},
    {"chua_len_lai", "Camera chưa lên lại sau 10 phút. Kiểm tra nguồn và mạng của camera."},
    {"dang_cap_nhat", "Camera đang bận cập nhật."},
    {"gui_lenh_hong", "Không gửi được lệnh tới camera. Thử lại sau."},
}};

constexpr std::array<Sentence, 9> kPostErrors = {{
    {"offline", "Camera đang mất kết nối. Thử lại khi camera có mạng."},
    {"not_found", "Không tìm thấy camera trong tài khoản."},
    {"khong_ho_tro", "Thiết bị này không cập nhật được qua app."},
    {"rate_limited", "Bấm nhiều quá. Đợi một chút rồi thử lại."},
    {"dang_cap_nhat", "Camera đang cập nhật."},
    {"gui_lenh_hong", "Máy chủ chưa sẵn sàng cập nhật. Thử lại sau."},
    {"ota_chua_cau_hinh", "Máy chủ chưa sẵn sàng cập nhật. Thử lại sau."},
    {"chua_co_thong_tin", "Camera chưa báo phiên bản. Thử lại sau."},
    {"firmware_khong_hop", "Bản này không cài được trên camera. Mở lại trang để xem bản mới."},
}};

template <std::size_t N>
std::optional<std::string_view> sentence_of(const std::array<Sentence, N>& table, std::string_view word) {
  for (const auto& s : table)
    if (s.word == word) return s.text;
  return std::nullopt;
}

bool finished(std::string_view state) { return state == "loi" || state == "xong" || state == "het_gio"; }

// The parts of a version text; an empty text has none, so it equals "0".
std::vector<std::string_view> version_parts(std::string_view version) {
  // Leading v or V letters are stripped repeatedly, and empty parts are kept, so "v1..2" gives
  // ["1", "", "2"].
  std::string_view v = text::trim(version);
  while (!v.empty() && (v.front() == 'v' || v.front() == 'V')) v.remove_prefix(1);
  std::vector<std::string_view> parts;
  if (v.empty()) return parts;
  while (true) {
    const std::size_t dot = v.find('.');
    parts.push_back(v.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    v.remove_prefix(dot + 1);
  }
}

}  // namespace

// A missing part counts as "0", so "1.2" equals "1.2.0". Parts that both parse as decimals compare
// as numbers ("1.10" is above "1.9"). Otherwise they compare as text, including numbers past the
// 64-bit range and empty parts.
std::strong_ordering cmp_version(std::string_view a, std::string_view b) {
  const auto pa = version_parts(a);
  const auto pb = version_parts(b);
  const std::size_t n = std::max(pa.size(), pb.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::string_view x = i < pa.size() ? pa[i] : "0";
    const std::string_view y = i < pb.size() ? pb[i] : "0";
    const auto nx = text::parse_decimal(x, UINT64_MAX);
    const auto ny = text::parse_decimal(y, UINT64_MAX);
    const std::strong_ordering order = nx && ny ? *nx <=> *ny : x.compare(y) <=> 0;
    if (order != 0) return order;
  }
  return std::strong_ordering::equal;
}

FwRow fw_row(const api::FirmwareStatus& status) {
  FwRow row;
  // A blank current version counts as unknown, so any available firmware is offered.
  if (status.current && status.current->fw && !text::trim(*status.current->fw).empty())
    row.current = status.current->fw;
  if (status.available) {
    const auto& a = *status.available;
    // The offer needs a strictly newer version; an equal or older one yields no offer.
    if (!row.current || cmp_version(a.version, *row.current) > 0) row.offer = std::make_pair(a.id, a.version);
  }
  return row;
}

bool has_update(const api::FirmwareStatus& status) { return fw_row(status).offer.has_value(); }

std::string current_text(const std::optional<std::string>& version) { return version.value_or("Chưa rõ"); }

// Each state maps to fixed texts and flags. A download percentage is capped at 100 and written
// with a narrow space, e.g. 57 -> "Đang tải 57 %". Any unknown state gets the generic running
// line.
JobLine job_line(const api::OtaJobView& job) {
  const std::string_view state = job.state;
  if (state == "cho") return JobLine{"Đang gửi lệnh", std::nullopt, false, 0, true, 0};
  if (state == "tai") {
    if (!job.pct) return JobLine{"Đang tải", std::string(kPowerHint), true, 0, true, 0};
    const std::uint8_t pct = std::min<std::uint8_t>(*job.pct, 100);
    std::string line = "Đang tải " + std::to_string(pct);
    line += kNarrowSpace;
    line += '%';
    return JobLine{std::move(line), std::string(kPowerHint), true, pct, true, 0};
  }
  if (state == "kiem") return JobLine{"Đang kiểm", std::string(kPowerHint), false, 0, true, 0};
  if (state == "khoi_dong_lai")
    return JobLine{"Đang khởi động lại", "Mất hình vài phút. Đừng rút điện.", false, 0, true, 1};
  if (state == "xong") return JobLine{"Đã lên " + job.version, std::nullopt, false, 0, false, 3};
  if (state == "loi" || state == "het_gio") {
    std::optional<std::string> hint;
    // The old-firmware hint appears only for errors listed in kOldFirmwareErrors.
    if (job.err && std::find(kOldFirmwareErrors.begin(), kOldFirmwareErrors.end(), *job.err) !=
                       kOldFirmwareErrors.end())
      hint = std::string(kKeepOldHint);
    return JobLine{error_text(state, job.err), std::move(hint), false, 0, false, 2};
  }
  return JobLine{"Đang cập nhật", std::nullopt, false, 0, true, 0};
}

bool show_job(const api::OtaJobView& job, double now, bool keep) {
  // A job stays shown if kept, still running, or finished at most 1800 seconds ago by its
  // updated_at.
  return keep || !finished(job.state) || now - static_cast<double>(job.updated_at) <= kShownAfterEndSecs;
}

bool is_running(const api::OtaJobView& job) { return !finished(job.state); }

bool viewer_updating(const std::optional<api::FirmwareStatus>& status) {
  return status && status->job && is_running(*status->job);
}

std::string error_text(std::string_view state, const std::optional<std::string>& err) {
  // A known error word wins. Otherwise a timeout gets the no-answer sentence, and anything else
  // gets the generic failure.
  if (err)
    if (const auto s = sentence_of(kJobErrors, *err)) return std::string(*s);
  if (state == "het_gio") return std::string(kNoAnswer);
  return "Cập nhật không thành công. Thử lại sau.";
}

std::string post_error_text(std::uint16_t status, std::string_view code, std::string_view message) {
  // A known code wins first, then a server-side status of 500 or above. The server's message comes
  // next, after fmt::sentence, and a generic sentence applies when that is empty.
  if (const auto s = sentence_of(kPostErrors, code)) return std::string(*s);
  if (status >= 500) return "Máy chủ đang lỗi. Thử lại sau.";
  std::string said = fmt::sentence(message);
  if (said.empty()) return "Không gửi được lệnh. Thử lại sau.";
  return said;
}

std::string size_text(std::uint64_t bytes) {
  // Widens to 128 bits so multiplying by ten cannot overflow.
  const u128 scaled = static_cast<u128>(bytes) * 10;
  std::string out;
  // Anything under a tenth of a MiB (fewer than 104858 bytes) gets the "dưới 0,1" text.
  if (scaled < kMiB) {
    out = "dưới 0,1";
  } else {
    u128 tenths = scaled / kMiB;
    const u128 rest = scaled % kMiB;
    // Rounds half to even. For example, 1000000 bytes gives 10000000 / 1048576 = 9 remainder
    // 562816; twice that exceeds 1048576, so the result is "1,0 MB".
    if (rest * 2 > kMiB || (rest * 2 == kMiB && tenths % 2 == 1)) ++tenths;
    out = std::to_string(static_cast<std::uint64_t>(tenths / 10)) + "," +
          std::to_string(static_cast<unsigned>(tenths % 10));
  }
  out += kNarrowSpace;
  out += "MB";
  return out;
}

std::uint32_t poll_delay_secs(std::uint32_t polls) {
  // Doubling from 3 seconds gives 3, 6, 12, 24 and then 30 from the fourth poll onward. Capping
  // the shift at 8 keeps it from overflowing.
  const std::uint32_t delay = 3u << std::min<std::uint32_t>(polls, 8);
  return std::min<std::uint32_t>(delay, 30);
}

}  // namespace halmo_client::ota
