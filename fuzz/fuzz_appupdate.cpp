// The updater's status as the page reads it: whatever reads is written and
// read back unchanged, and its status line never fails, whatever the counts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.hpp"
#include "halmo_client/appupdate.hpp"

namespace appupdate = halmo_client::appupdate;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto status = appupdate::Status::parse(text);
  if (!status) return 0;
  const auto again = appupdate::Status::parse(status->to_json());
  check(again == status);
  for (const bool quitting : {false, true}) {
    const auto line = appupdate::line(*status, quitting);
    check(line.pct <= 100 && !line.text.empty());
  }
  return 0;
}
