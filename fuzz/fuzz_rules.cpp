// The two outside texts of the rule screens, over any bytes. The first byte
// picks one. 0: the switched-off alert rules the page kept in browser
// storage, which anything may have written: every rule read is off with a
// finite bound, and what is written back reads back the same. 1: a run-log
// entry from the server's journal: an entry that reads writes, reads back
// the same, and gives both lines of its journal row.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "halmo_client/autorule.hpp"
#include "halmo_client/rules.hpp"
#include "halmo_proto/auto.hpp"

namespace {

void stored_rules(std::string_view text) {
  namespace rules = halmo_client::rules;
  const auto off = rules::parse_off(text);
  for (const rules::Rule& r : off) check(!r.on && std::isfinite(r.bound));
  const std::string written = rules::off_text(off);
  check(rules::parse_off(written) == off);
  check(rules::off_text(rules::parse_off(written)) == written);
}

void run_log(std::string_view text) {
  using halmo_proto::auto_::RuleLog;
  const auto log = RuleLog::parse(text);
  if (!log) return;
  const std::string written = log->to_json();
  const auto again = RuleLog::parse(written);
  check(again.has_value());
  check(again->to_json() == written);
  check(!halmo_client::autorule::log_text(*log).empty());
  check(!halmo_client::autorule::log_sub(*log).empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 2 == 0) {
    stored_rules(text);
  } else {
    run_log(text);
  }
  return 0;
}
