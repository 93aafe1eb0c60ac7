// A camera's firmware card: whether a newer firmware is offered, the update
// job in one line, how long a finished job stays on screen, the failures of
// a job and of the request that starts one, sizes and versions as shown, and
// the spacing of polls while a job runs. Versions here follow the client's
// lenient rule (`cmp_version`), not the device end's strict one.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "halmo_proto/api.hpp"

namespace halmo_client::ota {

namespace api = halmo_proto::api;

// What the firmware card offers.
struct FwRow {
  std::optional<std::string> current;                     // the running version, when not blank
  std::optional<std::pair<std::int64_t, std::string>> offer;  // firmware id and version

  friend bool operator==(const FwRow&, const FwRow&) = default;
};

// The firmware job as one line.
struct JobLine {
  std::string text;
  std::optional<std::string> hint;  // a fixed second line
  bool bar = false;                 // a progress bar is shown
  std::uint8_t pct = 0;             // the bar, 0 to 100
  bool busy = false;                // the job is still in progress
  std::uint8_t tone = 0;            // 0 in progress, 1 restarting, 2 failed, 3 done

  friend bool operator==(const JobLine&, const JobLine&) = default;
};

// Trimmed, leading "v"/"V" dropped, split on "."; missing parts count as
// "0"; parts that both read as unsigned decimals compare as numbers, others
// as bytes. So "1.2" equals " V1.2.0 " and "1.9" is less than "1.10".
std::strong_ordering cmp_version(std::string_view a, std::string_view b);

// The available firmware is offered when the running version is unknown or
// `cmp_version` finds the available one greater.
FwRow fw_row(const api::FirmwareStatus& status);
bool has_update(const api::FirmwareStatus& status);
// The version, or "Chưa rõ".
std::string current_text(const std::optional<std::string>& version);

JobLine job_line(const api::OtaJobView& job);
// A finished job ("loi", "xong", "het_gio") stays 1800 s after its last
// update, or while `keep` is set; any other job always shows.
bool show_job(const api::OtaJobView& job, double now, bool keep);
// False only for the finished states.
bool is_running(const api::OtaJobView& job);
bool viewer_updating(const std::optional<api::FirmwareStatus>& status);

// A failed job's sentence, by its error word first, then by its state.
std::string error_text(std::string_view state, const std::optional<std::string>& err);
// A refused request to start an update: by the code word, else the
// server's message as a sentence below status 500, else the server's fault.
std::string post_error_text(std::uint16_t status, std::string_view code, std::string_view message);

// Mebibytes with one decimal (ties to even) and U+202F before "MB";
// "dưới 0,1 MB" below a tenth.
std::string size_text(std::uint64_t bytes);
// 3, 6, 12, 24, then 30 seconds.
std::uint32_t poll_delay_secs(std::uint32_t polls);

}  // namespace halmo_client::ota
