// Stored id lists over any bytes: browser storage is outside input. Reading
// never fails, yields each id once, and writes back to a text that reads as
// the same list; moving and toggling ids keep the list a permutation.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "halmo_client/overview.hpp"

namespace overview = halmo_client::overview;

namespace {

std::multiset<std::int64_t> as_set(const std::vector<std::int64_t>& ids) { return {ids.begin(), ids.end()}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view s(reinterpret_cast<const char*>(data), size);
  const overview::Ids ids = overview::parse_order(s);

  const std::set<std::int64_t> distinct(ids.begin(), ids.end());
  check(distinct.size() == ids.size());
  check(ids.size() <= size / 2 + 1);  // a digit and a comma each
  check(overview::parse_order(overview::order_text(ids)) == ids);

  if (ids.empty()) return 0;
  // The first half as the stored order, every other id as one section.
  const overview::Ids order(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(ids.size() / 2));
  overview::Ids group;
  for (std::size_t i = 0; i < ids.size(); i += 2) group.push_back(ids[i]);
  for (const bool up : {true, false}) {
    const auto moved = overview::move_item(order, group, ids.back(), up);
    if (!moved) continue;
    overview::Ids merged = order;
    for (const std::int64_t id : group) {
      if (std::find(merged.begin(), merged.end(), id) == merged.end()) merged.push_back(id);
    }
    check(as_set(*moved) == as_set(merged));
  }
  const overview::Ids toggled = overview::toggle_id(ids, ids.front());
  check(toggled.size() + 1 == ids.size());
  check(overview::toggle_id(toggled, ids.front()).size() == ids.size());
  return 0;
}
