/*
 * Converts the app updater's status record to and from JSON and turns it into a one-line display
 * message. from_json reads each key with a default, so an absent key leaves empty text, a zero
 * count or nullopt. to_json_value writes the same keys back, with absent optionals written as
 * null. line() picks the message from the state string and falls back to a generic label for any
 * state it does not know.
 */
#include "halmo_client/appupdate.hpp"

#include <algorithm>

#include "halmo_proto/fields.hpp"
#include "halmo_proto/number.hpp"

namespace halmo_client::appupdate {

namespace fields = halmo_proto::fields;
namespace json = halmo_proto::json;
using fields::Fields;
using halmo_proto::number::u128;

namespace {

constexpr u128 kMiB = 1048576;

// Whole tenths of a megabyte, nearest with halves up; the product cannot wrap.
std::string megabytes(std::uint64_t bytes) {
  // Example: 1,100,000 bytes gives (11,000,000 + 524,288) / 1,048,576 = 10 tenths, shown as "1,0
  // MB", with a comma as the decimal mark and a narrow no-break space before the unit.
  const u128 tenths = (static_cast<u128>(bytes) * 10 + kMiB / 2) / kMiB;
  return std::to_string(static_cast<std::uint64_t>(tenths / 10)) + "," +
         std::to_string(static_cast<unsigned>(tenths % 10)) + "\u202FMB";
}

}  // namespace

std::optional<Status> Status::from_json(const json::Json& j) {
  return fields::read_json<Status>(j, [](Fields& f) {
    Status s;
    s.version = f.given_or("version", Fields::as_text, std::string());
    s.state = f.given_or("state", Fields::as_text, std::string());
    s.new_version = f.opt_text("new");
    s.got = f.given_or("got", Fields::as_u64, 0);
    s.total = f.given_or("total", Fields::as_u64, 0);
    s.error = f.opt_text("error");
    return s;
  });
}

json::Json Status::to_json_value() const {
  return fields::Writer()
      .add("version", json::Json(version))
      .add("state", json::Json(state))
      .add("new", fields::or_null(new_version))
      .add("got", json::Json(got))
      .add("total", json::Json(total))
      .add("error", fields::or_null(error))
      .done();
}

HALMO_RECORD_TEXT_FORMS(Status)

Line line(const Status& status, bool quitting) {
  // When no new version is named, a generic word takes its place in every message below.
  const std::string found = status.new_version.value_or("mới");
  const std::string_view state = status.state;
  if (state == "checking") return Line{"Đang kiểm tra bản mới", false, 0, std::nullopt};
  if (state == "downloading") {
    // A zero total has no percentage to show and would divide by zero in the next step.
    if (status.total == 0) return Line{"Đang tải " + found, false, 0, std::nullopt};
    // got is clamped to total so the percentage stays within 0–100 and fits the uint8; e.g. got 3
    // of total 4 gives 75.
    const u128 pct = static_cast<u128>(std::min(status.got, status.total)) * 100 / status.total;
    return Line{"Đang tải " + found + ": " + megabytes(status.got) + " / " + megabytes(status.total), true,
                static_cast<std::uint8_t>(pct), std::nullopt};
  }
  if (state == "installing") return Line{"Đang cài " + found, false, 0, std::nullopt};
  if (state == "ready")
    return Line{"Bản " + found + " đã tải xong, tự cài " + (quitting ? "khi thoát app" : "khi đóng app"), false, 0,
                1};
  if (state == "wait_wifi") return Line{"Có bản " + found + ", chờ WiFi để tải", false, 0, 2};
  if (state == "up_to_date") return Line{"Đã là bản mới nhất", false, 0, 0};
  if (state == "error")
    return Line{"Chưa kiểm tra được (" + status.error.value_or("lỗi mạng") + "), sẽ thử lại", false, 0, 0};
  return Line{"Tự cập nhật", false, 0, 0};
}

}  // namespace halmo_client::appupdate
