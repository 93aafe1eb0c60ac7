// Which bottom sheet is open, carried in the page's route as the query
// parameter "bang" of the root route (#/?bang=42), and the threshold lines
// a device's sheet shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "halmo_proto/api.hpp"
#include "halmo_proto/kind.hpp"

namespace halmo_client::sheet {

// "/?bang={id}".
std::string sheet_path(std::int64_t id);
// The route without its leading "#" characters, cut at the first "?" into
// the path and the query; no "?", no query.
std::pair<std::string_view, std::optional<std::string_view>> split(std::string_view route);
// The open sheet: on the root route only, the first parameter that begins
// with "bang=" and holds a positive decimal id; later ones are not read.
std::optional<std::int64_t> sheet_id(std::string_view route);
// The root route carries a query that names no sheet: the page drops it.
bool stray_query(std::string_view route);
// The kind's threshold rows as sentences: "Nóng hơn 30 °C".
std::vector<std::string> limit_lines(halmo_proto::kind::Kind kind, const halmo_proto::api::Thresholds* thresholds);

}  // namespace halmo_client::sheet
