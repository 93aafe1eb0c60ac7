/*
 * Reads and builds the app route that opens a device sheet, a bang=<id> query on the root path,
 * and formats a device's limit lines for that sheet. Routes may start with any number of '#'
 * characters.
 */
#include "halmo_client/sheet.hpp"

#include "halmo_client/detail.hpp"
#include "halmo_client/rooms.hpp"
#include "halmo_proto/text.hpp"

namespace halmo_client::sheet {
namespace {

constexpr std::string_view kParam = "bang=";

// True for an empty path too, so a bare "?bang=5" counts as the root.
bool only_slashes(std::string_view s) { return s.find_first_not_of('/') == std::string_view::npos; }

}  // namespace

std::string sheet_path(std::int64_t id) { return "/?bang=" + std::to_string(id); }

std::pair<std::string_view, std::optional<std::string_view>> split(std::string_view route) {
  // "#/?bang=5" splits into path "/" and query "bang=5"; a route made only of '#' gives an empty
  // path.
  const std::size_t body = route.find_first_not_of('#');
  route = body == std::string_view::npos ? std::string_view() : route.substr(body);
  const std::size_t q = route.find('?');
  if (q == std::string_view::npos) return {route, std::nullopt};
  return {route.substr(0, q), route.substr(q + 1)};
}

std::optional<std::int64_t> sheet_id(std::string_view route) {
  const auto [path, query] = split(route);
  if (!query || !only_slashes(path)) return std::nullopt;
  std::string_view rest = *query;
  while (true) {
    const std::size_t amp = rest.find('&');
    const std::string_view param = rest.substr(0, amp);
    // The first bang= parameter decides: a malformed or non-positive id gives no id, and later
    // parameters are not checked.
    if (param.starts_with(kParam)) {
      const std::optional<std::int64_t> id = halmo_proto::text::parse_i64(param.substr(kParam.size()));
      if (id && *id > 0) return id;
      return std::nullopt;
    }
    if (amp == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(amp + 1);
  }
}

bool stray_query(std::string_view route) {
  const auto [path, query] = split(route);
  // Marks a root route that has a query but no usable sheet id.
  return query && only_slashes(path) && !sheet_id(route);
}

std::vector<std::string> limit_lines(halmo_proto::kind::Kind kind, const halmo_proto::api::Thresholds* thresholds) {
  constexpr std::string_view kPrefix = "Báo khi ";
  std::vector<std::string> out;
  for (const auto& [label, value] : detail::limit_rows(kind, thresholds)) {
    std::string_view rest = label;
    // Drops the leading "Báo khi " and capitalizes what is left before the value.
    if (rest.starts_with(kPrefix)) rest.remove_prefix(kPrefix.size());
    out.push_back(halmo_proto::text::upper_first(rest) + " " + value);
  }
  return out;
}

}  // namespace halmo_client::sheet
