/*
 * Decides whether live view goes through the relay, and builds the relay's socket address and the
 * texts shown around it. use_relay and relay_gave_up are the two decisions: whether to start on
 * the relay, and whether to stop trying it. The rest maps error codes to messages and turns frame
 * and byte counts into a rate line.
 */
#include "halmo_client/relay.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "halmo_proto/number.hpp"
#include "halmo_proto/words.hpp"

namespace halmo_client::relay {
namespace {

namespace api = halmo_proto::api;
namespace number = halmo_proto::number;
namespace words = halmo_proto::words;

// Job states of an update that is over: done, failed, timed out.
constexpr std::array<std::string_view, 3> kJobOver = {"xong", "loi", "het_gio"};

// Codes after which trying again cannot help.
constexpr std::array<std::string_view, 4> kFinalCodes = {"private", "not_found", "unsupported", "no_permission"};

// Looked up by code through words::phrase_of; two of the codes share one message.
constexpr words::Phrase kCodeTexts[] = {
    {"private", "Camera đang ở chế độ riêng tư"},
    {"offline", "Camera đang mất kết nối"},
    {"not_found", "Không có quyền xem camera này"},
    {"no_permission", "Không có quyền xem camera này"},
    {"unsupported", "Camera chưa hỗ trợ, cần cập nhật phần mềm camera"},
    {"camera_gone", "Camera ngừng gửi hình"},
    {"unauthorized", "Phiên đăng nhập hết hạn"},
    {"device_timeout", "Camera không trả lời"},
};
constexpr std::string_view kGeneric = "Không mở được hình";

constexpr std::string_view kWsPath = "/v1/ws";

bool holds(std::span<const std::string_view> words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// Rounded to a whole number, halves away from zero, held to 0..2^64-1.
std::string whole(double x) { return std::to_string(number::saturate_u64(number::round_half_away(x))); }

}  // namespace

bool use_relay(const std::optional<api::FirmwareStatus>& status) {
  // With no firmware status, the relay is tried.
  if (!status) return true;
  // While an update job is in a state not listed as over, the relay is not used.
  if (status->job && !holds(kJobOver, status->job->state)) return false;
  return api::has_cap(status->caps, "relay");
}

bool relay_gave_up(std::optional<std::string_view> code, bool closed) {
  // A closed relay always ends the attempt. Otherwise only a final code ends it, and no code at
  // all means keep trying.
  if (closed) return true;
  return code && holds(kFinalCodes, *code);
}

std::string socket_url(std::string_view ws_base, std::int64_t device_id) {
  // A base ending in "/v1/ws" loses that suffix once before the relay path is added.
  if (ws_base.size() >= kWsPath.size() && ws_base.substr(ws_base.size() - kWsPath.size()) == kWsPath)
    ws_base.remove_suffix(kWsPath.size());
  return std::string(ws_base) + api::path(api::kRelay, device_id);
}

std::string error_text(std::string_view code) {
  if (const auto phrase = words::phrase_of(kCodeTexts, code)) return std::string(*phrase);
  return std::string(kGeneric);
}

std::string viewers_text(std::uint32_t viewers) { return std::to_string(viewers) + " người đang xem"; }

std::string rate_text(std::uint32_t frames, std::uint64_t bytes, double seconds) {
  // Zero or negative seconds give an empty line. 150 frames and 3,000,000 bytes over 5 s give "30
  // hình/s · 600 kB/s", with kB meaning 1000 bytes.
  if (seconds <= 0) return {};
  return whole(frames / seconds) + " hình/s · " + whole(static_cast<double>(bytes) / 1000 / seconds) + " kB/s";
}

}  // namespace halmo_client::relay
