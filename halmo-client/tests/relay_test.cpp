/*
 * Checks the relay helpers against case tables: whether a firmware status lets the client open the
 * relay, when a relay attempt counts as given up, how the socket URL is built from a base URL and
 * a device id, and the error, viewer-count and rate texts. Each loop prints the case's name or
 * input on failure.
 */
#include "halmo_client/relay.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace {

namespace relay = halmo_client::relay;
namespace api = halmo_proto::api;

// Builds a status with the given capability list. When a job state is given, it also attaches an
// OTA job with a fixed id and version, so only the caps and the state vary between cases.
api::FirmwareStatus status(std::string caps, std::optional<std::string> job_state) {
  api::FirmwareStatus s;
  s.caps = std::move(caps);
  if (job_state) {
    api::OtaJobView job;
    job.id = 4;
    job.version = "2.1.0";
    job.state = *job_state;
    s.job = job;
  }
  return s;
}

TEST(UseRelay, CapabilityUnlessAnUpdateRuns) {
  struct Case {
    const char* name;
    std::optional<api::FirmwareStatus> status;
    bool use;
  };
  // Capabilities match as whole comma-separated words, with spaces around them ignored and case
  // kept. A missing status means the relay is used. Only the three finished states let a capable
  // camera use it, and an unknown or differently-cased state blocks it like a running update.
  const Case cases[] = {
      {"no status", std::nullopt, true},
      {"no job, capable", status("ptz, relay ,lens", std::nullopt), true},
      {"no job, not capable", status("ptz,lens", std::nullopt), false},
      {"no job, case counts", status("RELAY", std::nullopt), false},
      {"no job, a longer word", status("relay2", std::nullopt), false},
      {"done", status("relay", "xong"), true},
      {"failed", status("relay", "loi"), true},
      {"timed out", status("relay", "het_gio"), true},
      {"finished but not capable", status("", "xong"), false},
      {"downloading", status("relay", "tai"), false},
      {"restarting", status("relay", "khoi_dong_lai"), false},
      {"waiting", status("relay", "cho"), false},
      {"unknown state", status("relay", "XONG"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(relay::use_relay(c.status), c.use) << c.name;
}

TEST(RelayGaveUp, OnlyFinalCodesOrTheViewsOwnVerdict) {
  struct Case {
    std::optional<std::string_view> code;
    bool closed;
    bool gave_up;
  };
  // Both closed cases give up whatever the code. While the view is open, only the exact lowercase
  // codes private, not_found, unsupported and no_permission give up, so offline, camera_gone, a
  // capitalised code or no code keep waiting.
  const Case cases[] = {
      {"offline", false, false},      {std::nullopt, true, true}, {std::nullopt, false, false},
      {"private", false, true},       {"not_found", false, true}, {"unsupported", false, true},
      {"no_permission", false, true}, {"Private", false, false},  {"camera_gone", false, false},
      {"offline", true, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(relay::relay_gave_up(c.code, c.closed), c.gave_up) << c.code.value_or("(none)") << " " << c.closed;
}

TEST(SocketUrl, DropsOnlyAFinalWsPath) {
  struct Case {
    std::string_view base;
    std::string_view url;
  };
  // Only a trailing /v1/ws with matching case is dropped before the device path. Any other base,
  // an empty one included, gets the path appended unchanged, which leaves a double slash after a
  // trailing slash.
  const Case cases[] = {
      {"wss://api.halmo.vn/v1/ws", "wss://api.halmo.vn/v1/devices/42/relay"},
      {"wss://api.halmo.vn/v1/ws/", "wss://api.halmo.vn/v1/ws//v1/devices/42/relay"},
      {"wss://api.halmo.vn", "wss://api.halmo.vn/v1/devices/42/relay"},
      {"/v1/ws", "/v1/devices/42/relay"},
      {"ws://h/V1/WS", "ws://h/V1/WS/v1/devices/42/relay"},
      {"", "/v1/devices/42/relay"},
  };
  for (const Case& c : cases) EXPECT_EQ(relay::socket_url(c.base, 42), c.url) << c.base;
  EXPECT_EQ(relay::socket_url("wss://a/v1/ws", -7), "wss://a/v1/devices/-7/relay");
  EXPECT_EQ(relay::socket_url("wss://a/v1/ws", std::numeric_limits<std::int64_t>::min()),
            "wss://a/v1/devices/-9223372036854775808/relay");
}

TEST(RelayTexts, ErrorsViewersAndRate) {
  struct Case {
    std::string_view code;
    std::string_view text;
  };
  // not_found shares the no-permission text. Codes match case-sensitively, and every other code,
  // the empty one included, gets one generic message.
  const Case cases[] = {
      {"private", "Camera đang ở chế độ riêng tư"},
      {"offline", "Camera đang mất kết nối"},
      {"not_found", "Không có quyền xem camera này"},
      {"no_permission", "Không có quyền xem camera này"},
      {"unsupported", "Camera chưa hỗ trợ, cần cập nhật phần mềm camera"},
      {"camera_gone", "Camera ngừng gửi hình"},
      {"unauthorized", "Phiên đăng nhập hết hạn"},
      {"device_timeout", "Camera không trả lời"},
      {"OFFLINE", "Không mở được hình"},
      {"", "Không mở được hình"},
  };
  for (const Case& c : cases) EXPECT_EQ(relay::error_text(c.code), c.text) << c.code;

  EXPECT_EQ(relay::viewers_text(0), "0 người đang xem");
  EXPECT_EQ(relay::viewers_text(4294967295u), "4294967295 người đang xem");

  struct Rate {
    std::uint32_t frames;
    std::uint64_t bytes;
    double seconds;
    std::string_view text;
  };
  // Here kB is 1000 bytes: 1500000 bytes over 10 s is 150000 B/s, printed as 150 kB/s. A zero or
  // negative duration gives an empty text, and a quotient beyond uint64, such as 1 frame over
  // 1e-300 s, is clamped to its maximum.
  const Rate rates[] = {
      {250, 1500000, 10, "25 hình/s · 150 kB/s"},
      {25, 1500, 10, "3 hình/s · 0 kB/s"},  // 2.5 rounds away from zero; 0.15 down
      {5, 5000, 2, "3 hình/s · 3 kB/s"},    // halves up
      {250, 1500000, 0, ""},
      {250, 1500000, -1, ""},
      {1, std::numeric_limits<std::uint64_t>::max(), 1e-300, "18446744073709551615 hình/s · 18446744073709551615 kB/s"},
  };
  for (const Rate& r : rates) EXPECT_EQ(relay::rate_text(r.frames, r.bytes, r.seconds), r.text) << r.text;
}

}  // namespace
