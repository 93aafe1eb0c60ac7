/*
 * Builds the home overview from the store's devices: their section lists and order, a one-line
 * status, tile subtitles and per-place totals. A device's problems come from being offline, from
 * crossing a configured threshold (first_beyond and beyond_reason), and from amplifier or gateway
 * faults. A user's order is comma-separated id text: parse_order reads it and order_text writes it
 * back. rank sorts devices by it, and move_item swaps neighbours within one section while keeping
 * the rest of that order.
 */
#include "halmo_client/overview.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "halmo_client/amp.hpp"
#include "halmo_client/fmt.hpp"
#include "halmo_client/hb220.hpp"
#include "halmo_client/view.hpp"
#include "halmo_proto/number.hpp"

namespace halmo_client::overview {
namespace {

namespace api = halmo_proto::api;
namespace kind = halmo_proto::kind;
namespace text = halmo_proto::text;
using store::DeviceState;
using store::Store;

// tile_sub shows a data age instead of extra text once the last reading is older than this.
constexpr double kStaleAfterSeconds = 300;

// With no place, all devices are returned in store order; the pointers point into the store's
// devices.
std::vector<const DeviceState*> devices_of(const Store& store, std::optional<std::int64_t> place) {
  std::vector<const DeviceState*> out;
  for (const DeviceState& d : store.devices()) {
    if (!place || d.device.place_id == *place) out.push_back(&d);
  }
  return out;
}

// A stable sort, so equal ids keep their store order.
void sort_by_id(std::vector<const DeviceState*>& devices) {
  std::stable_sort(devices.begin(), devices.end(),
                   [](const DeviceState* a, const DeviceState* b) { return a->device.id < b->device.id; });
}

// Relay4 and Hb220 share the boards section; a value outside the listed kinds goes to others.
Ids* section_of(Sections& s, kind::Kind k) {
  switch (k) {
    case kind::Kind::Camera: return &s.cameras;
    case kind::Kind::ThSensor: return &s.sensors;
    case kind::Kind::Switch: return &s.switches;
    case kind::Kind::Amp: return &s.amps;
    case kind::Kind::Relay4:
    case kind::Kind::Hb220: return &s.boards;
    case kind::Kind::Other: return &s.others;
  }
  return &s.others;
}

// An amplifier fault at its own level, else a gateway output fault.
std::optional<Graded> equipment_fault(const DeviceState& device, double now) {
  if (auto f = amp::fault_reason(device, now)) return f;
  return hb220::fault_reason(device);
}

// Linear scan; section lists are searched in full.
bool contains(std::span<const std::int64_t> ids, std::int64_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// A piece of a stored id list: an optional sign and decimal digits within
// the signed 64-bit range, nothing else.
std::optional<std::int64_t> read_id(std::string_view piece) {
  // Accepts one optional sign before the digits: "+5" gives 5, "--5" and " 5" are rejected, and
  // "-9223372036854775808" gives the minimum.
  bool negative = false;
  if (!piece.empty() && (piece.front() == '+' || piece.front() == '-')) {
    negative = piece.front() == '-';
    piece.remove_prefix(1);
  }
  // The unsigned reader takes a sign of its own, which a piece must not repeat.
  if (piece.empty() || !text::is_ascii_digit(piece.front())) return std::nullopt;
  constexpr std::uint64_t kMax = std::numeric_limits<std::int64_t>::max();
  // A negative number may reach one past the positive maximum, which is the magnitude of the
  // signed minimum.
  const std::optional<std::uint64_t> magnitude = text::parse_decimal(piece, negative ? kMax + 1 : kMax);
  if (!magnitude) return std::nullopt;
  if (!negative) return static_cast<std::int64_t>(*magnitude);
  // That magnitude cannot be negated as a signed value, so the minimum is returned directly.
  return *magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(*magnitude);
}

// beyond is true when the problem is a threshold crossing rather than an equipment fault.
struct StatusEntry {
  const DeviceState* device;
  Graded problem;
  bool beyond;
};

}  // namespace

// Returns the first section holding the id, or null when none does.
const Ids* Sections::group_of(std::int64_t id) const {
  for (const Ids* list : {&cameras, &sensors, &switches, &boards, &amps, &others}) {
    if (contains(*list, id)) return list;
  }
  return nullptr;
}

// Offline 2 and gateway faults 1 give "2 mất kết nối, 1 gateway lỗi tải"; all zero gives nullopt.
std::optional<std::string> PlaceSum::problem_text() const {
  std::string out;
  const auto part = [&out](std::uint64_t n, std::string_view what) {
    if (n == 0) return;
    if (!out.empty()) out += ", ";
    out += std::to_string(n) + " " + std::string(what);
  };
  part(offline, "mất kết nối");
  part(beyond, "vượt ngưỡng");
  part(amp_faults, "âm ly lỗi");
  part(gateway_faults, "gateway lỗi tải");
  if (out.empty()) return std::nullopt;
  return out;
}

// Without show_all, only pinned devices are listed and those with a problem come first. With
// show_all, no device is marked as a problem. The order then follows rank (unlisted ids last),
// then id, and each device goes to its kind's section.
Sections overview(const Store& store, std::optional<std::int64_t> place, std::span<const std::int64_t> order,
                  bool show_all, double now) {
  struct Entry {
    const DeviceState* device;
    bool problem;
    std::uint64_t rank;
  };
  std::vector<Entry> entries;
  for (const DeviceState* d : devices_of(store, place)) {
    if (!show_all && !d->device.pinned) continue;
    entries.push_back({d, !show_all && has_problem(*d, now), rank(order, d->device.id)});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    // Problem entries sort before the others.
    if (a.problem != b.problem) return a.problem;
    if (a.rank != b.rank) return a.rank < b.rank;
    return a.device->device.id < b.device->device.id;
  });
  Sections out;
  for (const Entry& e : entries) section_of(out, e.device->device.kind)->push_back(e.device->device.id);
  return out;
}

// Offline devices take precedence. One offline device is named, with how long it has been gone if
// that is at least a minute, and several are counted. Otherwise each device contributes at most
// one threshold crossing or equipment fault, and no entries gives nullopt.
std::optional<StatusLine> status_line(const Store& store, std::optional<std::int64_t> place, double now) {
  std::vector<const DeviceState*> devices = devices_of(store, place);
  sort_by_id(devices);

  std::vector<const DeviceState*> offline;
  for (const DeviceState* d : devices) {
    if (d->offline()) offline.push_back(d);
  }
  if (offline.size() == 1) {
    const DeviceState& d = *offline.front();
    std::string line = d.device.name + " mất kết nối";
    if (d.live.last_seen) {
      if (const auto gone = duration_short(now - *d.live.last_seen)) line += " " + *gone;
    }
    return StatusLine{d.device.id, std::move(line), Level::Fault};
  }
  if (offline.size() > 1) {
    return StatusLine{std::nullopt, std::to_string(offline.size()) + " thiết bị mất kết nối", Level::Fault};
  }

  std::vector<StatusEntry> entries;
  for (const DeviceState* d : devices) {
    std::optional<std::string> beyond = first_beyond(*d);
    std::optional<Graded> fault = equipment_fault(*d, now);
    // A fault outweighs a threshold crossing; a warning does not.
    if (fault && (!beyond || fault->level == Level::Fault)) {
      entries.push_back({d, std::move(*fault), false});
    } else if (beyond) {
      entries.push_back({d, Graded{std::move(*beyond), Level::Warning}, true});
    }
  }
  if (entries.empty()) return std::nullopt;
  if (entries.size() == 1) {
    const StatusEntry& e = entries.front();
    // A threshold text reads on from the name, e.g. "Kho nóng hơn …"; a fault is set apart with a
    // middle dot.
    const std::string_view joint = e.beyond ? " " : " \u00B7 ";
    return StatusLine{e.device->device.id, e.device->device.name + std::string(joint) + lower_first(e.problem.text),
                      e.problem.level};
  }
  const bool all_beyond = std::all_of(entries.begin(), entries.end(), [](const StatusEntry& e) { return e.beyond; });
  // Starts at Warning and rises to the highest level among the entries.
  Level level = Level::Warning;
  for (const StatusEntry& e : entries) level = std::max(level, e.problem.level);
  return StatusLine{std::nullopt,
                    std::to_string(entries.size()) + (all_beyond ? " thiết bị vượt ngưỡng" : " thiết bị có cảnh báo"),
                    level};
}

// Picks the subtitle in this order: offline status at Fault, then the first problem, then a
// stale-data age, then extra text. An amplifier's age is measured from metrics_at and other kinds
// from last_seen. A device never seen skips the age check.
std::optional<Graded> tile_sub(const DeviceState& device, std::optional<std::string_view> extra, double now) {
  const store::Live& live = device.live;
  if (device.offline()) {
    return Graded{fmt::tile_status(false, live.last_seen, now).value_or(std::string(fmt::kOffline)), Level::Fault};
  }
  if (auto problem = first_problem(device, now)) return problem;
  if (live.seen) {
    const std::optional<double> t = device.device.kind == kind::Kind::Amp ? live.metrics_at : live.last_seen;
    if (!t) return Graded{std::string(fmt::kNoData), Level::Normal};
    const double age = now - *t;
    if (std::isfinite(age) && age > kStaleAfterSeconds) return Graded{fmt::age(t, now), Level::Normal};
  }
  if (extra) return Graded{std::string(*extra), Level::Normal};
  return std::nullopt;
}

bool has_problem(const DeviceState& device, double now) {
  // Checks the same sources as the subtitle but only reports whether any is present.
  return device.offline() || view::device_beyond(device) || amp::fault_reason(device, now) ||
         hb220::fault_text(device);
}

std::optional<Graded> first_problem(const DeviceState& device, double now) {
  // A threshold crossing comes before an equipment fault here, unlike status_line, where a
  // Fault-level fault wins.
  if (auto beyond = first_beyond(device)) return Graded{std::move(*beyond), Level::Warning};
  return equipment_fault(device, now);
}

// Only an online device with both a numeric reading and a threshold for a key can cross it. Table
// keys are checked first in table order, then other threshold keys in the thresholds' own order.
std::optional<std::string> first_beyond(const DeviceState& device) {
  if (!device.live.online) return std::nullopt;
  const kind::Kind k = device.device.kind;
  const api::Thresholds& thresholds = device.device.thresholds;
  const auto reason = [&](std::string_view key) -> std::optional<std::string> {
    const std::optional<double> x = device.number(key);
    if (!x) return std::nullopt;
    const auto it = thresholds.find(key);
    if (it == thresholds.end()) return std::nullopt;
    return beyond_reason(k, key, it->second, *x);
  };
  for (const kind::PointDef& def : kind::fixed_points(k)) {
    if (auto r = reason(def.key)) return r;
  }
  // Then the keys the table does not hold. A camera's detection counts are
  // among them although they resolve to a definition: their crossings are
  // alerts like any other, so they are problems the overview can name.
  const auto fixed = kind::fixed_points(k);
  for (const auto& [key, threshold] : thresholds) {
    const bool in_table =
        std::any_of(fixed.begin(), fixed.end(), [&key = key](const kind::PointDef& def) { return def.key == key; });
    if (in_table) continue;
    if (auto r = reason(key)) return r;
  }
  return std::nullopt;
}

// The maximum is tested first, so a value below the minimum counts only when not above the
// maximum. A NaN or infinite reading never crosses. Temperature and humidity get their own
// wording, and other keys use the point's label, or the key itself.
std::optional<std::string> beyond_reason(kind::Kind k, std::string_view key, std::optional<api::Threshold> threshold,
                                         double x) {
  if (!threshold || !std::isfinite(x)) return std::nullopt;
  const bool above = threshold->max && x > *threshold->max;
  const bool below = !above && threshold->min && x < *threshold->min;
  if (!above && !below) return std::nullopt;

  const kind::PointDef* def = kind::point(k, key);
  const std::string_view unit = def != nullptr ? def->unit : std::string_view();
  const std::string_view label = def != nullptr ? def->label : key;
  // The crossed limit is shown with its unit when the point has one.
  std::string limit = fmt::decimal(above ? *threshold->max : *threshold->min);
  if (!unit.empty()) limit.append(fmt::kUnitSpace).append(unit);

  if (key == "temperature") return (above ? "Nóng hơn " : "Lạnh hơn ") + limit;
  if (key == "humidity") return (above ? "Ẩm trên " : "Ẩm dưới ") + limit;
  return std::string(label) + (above ? " trên " : " dưới ") + limit;
}

// A device can add to several counters. An amplifier fault is counted only when the device has no
// threshold crossing, but its level always raises sum.level. Gateway faults are counted on their
// own.
PlaceSum place_sum(const Store& store, std::optional<std::int64_t> place, double now) {
  PlaceSum sum;
  for (const DeviceState* d : devices_of(store, place)) {
    ++sum.total;
    if (d->offline()) ++sum.offline;
    const bool beyond = view::device_beyond(*d);
    if (beyond) ++sum.beyond;
    if (const auto fault = amp::fault_reason(*d, now)) {
      if (!beyond) ++sum.amp_faults;
      sum.level = std::max(sum.level, fault->level);
    }
    if (hb220::any_fault(*d)) ++sum.gateway_faults;
  }
  return sum;
}

// An unknown place id gives nullopt, so the caller falls back to no place.
std::optional<std::int64_t> resolve_place(const Store& store, std::optional<std::int64_t> place) {
  if (!place) return std::nullopt;
  const auto& places = store.places();
  const bool known = std::any_of(places.begin(), places.end(), [&](const api::Place& p) { return p.id == *place; });
  if (!known) return std::nullopt;
  return place;
}

// Unlisted ids rank at the maximum, so they sort after every listed one.
std::uint64_t rank(std::span<const std::int64_t> order, std::int64_t id) {
  const auto it = std::find(order.begin(), order.end(), id);
  if (it == order.end()) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(it - order.begin());
}

// Splits on commas, trims each piece and keeps the first copy of each valid id. " 3, x,5,3" gives
// [3, 5], and empty text gives [].
Ids parse_order(std::string_view text) {
  Ids out;
  std::unordered_set<std::int64_t> taken;
  for (;;) {
    const std::size_t comma = text.find(',');
    const std::optional<std::int64_t> id = read_id(text::trim(text.substr(0, comma)));
    if (id && taken.insert(*id).second) out.push_back(*id);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

// Writes the ids comma-joined with no spaces, the form parse_order reads back.
std::string order_text(std::span<const std::int64_t> ids) {
  std::string out;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) out.push_back(',');
    out += std::to_string(ids[i]);
  }
  return out;
}

// No result when id is not in group or already at the moving edge. The order is merged with the
// group members it lacks, the slots the group holds are found, and the swapped group is written
// back into them. For example, order [5, 9], group [2, 5, 7] and 7 moving up give [2, 9, 7, 5].
std::optional<Ids> move_item(std::span<const std::int64_t> order, std::span<const std::int64_t> group, std::int64_t id,
                             bool up) {
  const auto found = std::find(group.begin(), group.end(), id);
  if (found == group.end()) return std::nullopt;
  const auto i = static_cast<std::size_t>(found - group.begin());
  if (up && i == 0) return std::nullopt;
  const std::size_t j = up ? i - 1 : i + 1;
  if (j >= group.size()) return std::nullopt;

  Ids merged;
  std::unordered_map<std::int64_t, std::size_t> index;
  for (const auto& list : {order, group}) {
    for (const std::int64_t x : list) {
      if (index.try_emplace(x, merged.size()).second) merged.push_back(x);
    }
  }
  std::vector<std::size_t> positions;
  positions.reserve(group.size());
  for (const std::int64_t x : group) positions.push_back(index.at(x));
  std::sort(positions.begin(), positions.end());

  Ids swapped(group.begin(), group.end());
  std::swap(swapped[i], swapped[j]);
  for (std::size_t k = 0; k < swapped.size(); ++k) merged[positions[k]] = swapped[k];
  return merged;
}

// Removes every copy of id; if none was there, appends it once.
Ids toggle_id(std::span<const std::int64_t> ids, std::int64_t id) {
  Ids out;
  out.reserve(ids.size() + 1);
  std::copy_if(ids.begin(), ids.end(), std::back_inserter(out), [id](std::int64_t x) { return x != id; });
  if (out.size() == ids.size()) out.push_back(id);
  return out;
}

std::optional<std::string> duration_short(double seconds) {
  // Returns nothing for non-finite values and anything under a minute; otherwise the value is
  // floored to whole seconds and written in its largest unit.
  if (!std::isfinite(seconds) || seconds < 60) return std::nullopt;
  return fmt::largest_unit(halmo_proto::number::saturate_u64(seconds));
}

}  // namespace halmo_client::overview
