/*
 * Builds the device list screen. Search text and names are folded to lower-case letters without
 * Vietnamese marks, devices are filtered by name, place and room, and the kept devices are sorted,
 * grouped by place and then split by room. fold and matches use the same folding, so a search
 * typed without accents finds accented names. row_sub reads a device's live state from the store
 * and works through waiting, bridged-offline and tile cases before giving a per-kind running
 * summary.
 */
#include "halmo_client/devices.hpp"

#include <algorithm>
#include <tuple>

#include "halmo_client/amp.hpp"
#include "halmo_client/hb220.hpp"
#include "halmo_client/rs485.hpp"
#include "halmo_client/sensor.hpp"
#include "halmo_proto/kind.hpp"
#include "halmo_proto/text.hpp"

namespace halmo_client::devices {
namespace {

namespace api = halmo_proto::api;
namespace kind = halmo_proto::kind;
namespace text = halmo_proto::text;
using overview::Graded;
using overview::Level;
using store::DeviceState;
using store::Store;

// A place id that has no entry among the store's places gets the shared-device title when it
// equals this value; any other such id gets the other-place title.
constexpr std::int64_t kSharedPlace = -1;

struct Fold {
  std::u32string_view from;
  char to;
};

// Lower-case Vietnamese vowels with every tone and shape mark, plus d with stroke, each mapped to
// its plain ASCII letter. fold lower-cases characters before looking them up, so only lower-case
// forms are needed here.
constexpr Fold kFolds[] = {
    {U"àáạảãâầấậẩẫăằắặẳẵ", 'a'}, {U"èéẹẻẽêềếệểễ", 'e'}, {U"ìíịỉĩ", 'i'},
    {U"òóọỏõôồốộổỗơờớợởỡ", 'o'}, {U"ùúụủũưừứựửữ", 'u'}, {U"ỳýỵỷỹ", 'y'},
    {U"đ", 'd'},
};

// Returns 0 for a character outside the table, and fold then keeps the character unchanged.
char folded_letter(char32_t c) {
  for (const Fold& f : kFolds) {
    if (f.from.find(c) != std::u32string_view::npos) return f.to;
  }
  return 0;
}

// Sets the order of kinds within one place: cameras first, Other last. Relay4 and Hb220 share a
// rank and are then ordered by name.
int kind_rank(kind::Kind k) {
  switch (k) {
    case kind::Kind::Camera: return 0;
    case kind::Kind::ThSensor: return 1;
    case kind::Kind::Switch: return 2;
    case kind::Kind::Relay4:
    case kind::Kind::Hb220: return 3;
    case kind::Kind::Amp: return 4;
    case kind::Kind::Other: break;
  }
  return 5;
}

// Splits on white space and never produces an empty word. A byte that next_char cannot decode is
// added to the current word instead of ending it.
std::vector<std::string> words_of(std::string_view folded) {
  std::vector<std::string> words;
  std::string word;
  std::size_t pos = 0;
  while (pos < folded.size()) {
    const std::size_t start = pos;
    const std::optional<char32_t> c = text::next_char(folded, pos);
    if (!c) {
      word += folded[pos++];
      continue;
    }
    if (text::is_white_space(*c)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word.append(folded.substr(start, pos - start));
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// Uses a plain substring test, so word order does not matter and a word can match inside a longer
// one, e.g. "cam" matches "camera". An empty word list always holds.
bool holds_all(std::string_view hay, const std::vector<std::string>& words) {
  return std::all_of(words.begin(), words.end(),
                     [&](const std::string& w) { return hay.find(w) != std::string_view::npos; });
}

// Linear search; returns null when the id is not among the store's places.
const api::Place* place_of(const Store& store, std::int64_t id) {
  for (const api::Place& p : store.places()) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

}  // namespace

// ASCII bytes only have A–Z lowered. Other characters are decoded, lower-cased (possibly into
// several code points), stripped of combining marks and mapped to a base letter where kFolds has
// one. As a result "Đèn" folds to "den", whether the accent is precomposed or written as a
// separate combining mark.
std::string fold(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (pos < s.size()) {
    const auto byte = static_cast<unsigned char>(s[pos]);
    if (byte < 0x80) {
      out += byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : static_cast<char>(byte);
      ++pos;
      continue;
    }
    const std::optional<char32_t> c = text::next_char(s, pos);
    if (!c) {
      out += s[pos++];  // a malformed byte stays as it is
      continue;
    }
    for (char32_t lower : text::lower_char(*c)) {
      if (text::is_combining_mark(lower)) continue;
      if (const char base = folded_letter(lower)) {
        out += base;
      } else {
        text::append_utf8(out, lower);
      }
    }
  }
  return out;
}

// An empty or white-space-only search matches everything; otherwise every search word must occur
// somewhere in the folded name or extra text. Words never contain white space, so the joining
// space keeps any word from matching across the seam between name and extra.
bool matches(std::string_view search, std::string_view name, std::string_view extra) {
  const std::vector<std::string> words = words_of(fold(search));
  if (words.empty()) return true;
  return holds_all(fold(name) + " " + fold(extra), words);
}

// Filters with the same rule as matches, but over the device name, place name and room name
// together. It then sorts the kept devices, groups neighbouring entries by place, splits each
// group into rooms, and finally puts groups with a known place first, ordered by place id.
std::vector<PlaceGroup> device_list(const Store& store, std::string_view search, double now) {
  const std::vector<std::string> words = words_of(fold(search));
  struct Entry {
    std::int64_t place;
    bool calm;  // no problem: after the devices with one
    int rank;
    std::string name;  // folded
    std::int64_t id;
    const DeviceState* device;
  };
  std::vector<Entry> kept;
  std::string hay;
  for (const DeviceState& d : store.devices()) {
    std::string name = fold(d.device.name);
    // The place and room are looked up only when there is a search, so an unfiltered list costs
    // one fold per device.
    if (!words.empty()) {
      const api::Place* place = place_of(store, d.device.place_id);
      hay = name;
      hay += ' ';
      if (place != nullptr) hay += fold(place->name);
      hay += ' ';
      if (d.device.room_id) hay += fold(rooms::room_name(store.places(), d.device.place_id, d.device.room_id));
      if (!holds_all(hay, words)) continue;
    }
    kept.push_back({d.device.place_id, false, kind_rank(d.device.kind), std::move(name), d.device.id, &d});
  }
  // Problem state is computed only when there are at least two entries to order. The sort key is
  // place, then problem devices before calm ones (false sorts first), kind rank, folded name and
  // finally id.
  if (kept.size() > 1) {
    for (Entry& e : kept) e.calm = !overview::has_problem(*e.device, now);
    std::stable_sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) {
      return std::tie(a.place, a.calm, a.rank, a.name, a.id) < std::tie(b.place, b.calm, b.rank, b.name, b.id);
    });
  }

  std::vector<PlaceGroup> groups;
  // Grouping depends on the sort above putting equal places next to each other. A single kept
  // device skips the sort and still forms one group.
  for (const Entry& e : kept) {
    if (groups.empty() || groups.back().place != e.place) {
      PlaceGroup g;
      g.place = e.place;
      if (const api::Place* p = place_of(store, e.place)) {
        g.title = p->name;
      } else {
        g.title = e.place == kSharedPlace ? "Được chia sẻ" : "Nơi khác";
      }
      groups.push_back(std::move(g));
    }
    groups.back().ids.push_back(e.id);
  }
  for (PlaceGroup& g : groups) {
    std::vector<rooms::DeviceRoom> pairs;
    pairs.reserve(g.ids.size());
    for (std::int64_t id : g.ids) {
      const DeviceState* d = store.device(id);
      // A device id that the store no longer holds is paired with no room.
      pairs.emplace_back(id, d != nullptr ? d->device.room_id : std::nullopt);
    }
    g.rooms = rooms::group_rooms(store.places(), g.place, pairs);
  }
  // Groups with a listed place come before unlisted ones, and each side is ordered by ascending
  // place id. Among unlisted groups, kSharedPlace (-1) therefore comes before any higher id.
  std::stable_sort(groups.begin(), groups.end(), [&](const PlaceGroup& a, const PlaceGroup& b) {
    const bool a_listed = place_of(store, a.place) != nullptr;
    const bool b_listed = place_of(store, b.place) != nullptr;
    if (a_listed != b_listed) return a_listed;
    return a.place < b.place;
  });
  return groups;
}

// Produces one short text per numeric fixed point of the device's kind that currently has a value,
// in the kind's point order. Points without a value are skipped.
std::vector<std::string> running_text(const DeviceState& device) {
  std::vector<std::string> out;
  for (const kind::PointDef& def : kind::fixed_points(device.device.kind)) {
    if (def.value_type != kind::PointType::Number) continue;
    if (const std::optional<double> x = device.number(def.key)) out.push_back(sensor::short_(*x, def.unit));
  }
  return out;
}

// Builds a row's second line. A device with a parent gets a "via" text naming that camera, and
// result() joins status and via at Normal level. The cases are checked in priority order: awaiting
// the first reading, an offline bridged device (camera gone, or never seen), the overview tile
// text for offline devices and for all non-cameras, then the live per-kind summary. A tile text
// above Normal is returned alone, without the via part.
std::optional<Graded> row_sub(const Store& store, const DeviceState& device, double now) {
  std::optional<std::string> via;
  const DeviceState* camera = nullptr;
  if (const auto& parent = device.device.parent) {
    camera = store.device(parent->id);
    // A parent id missing from the store still yields a via text, built with no camera name.
    via = "Qua " + rs485::camera_phrase(camera != nullptr ? std::optional<std::string_view>(camera->device.name)
                                                          : std::nullopt);
  }
  const kind::Kind k = device.device.kind;
  std::optional<std::string> status;
  const auto result = [&]() -> std::optional<Graded> {
    if (status && via) return Graded{*status + " · " + *via, Level::Normal};
    if (status) return Graded{*status, Level::Normal};
    if (via) return Graded{*via, Level::Normal};
    return std::nullopt;
  };

  if (store.awaiting_first(device.device.id)) {
    status = "Đang chờ số đo đầu tiên";
    return result();
  }
  if (via && device.offline()) {
    // The camera is blamed only when it is itself offline and has been seen at least once.
    if (camera != nullptr && camera->offline() && camera->live.last_seen) {
      status = "Camera mất kết nối";
      return result();
    }
    if (!device.live.last_seen) {
      status = "Đang chờ";
      return result();
    }
  }
  if (device.offline() || k != kind::Kind::Camera) {
    // A Normal tile text ends the search with that text as the status. An online device reaches
    // the per-kind summary below only when tile_sub returns nothing, or when it is a camera.
    if (std::optional<Graded> t = overview::tile_sub(device, std::nullopt, now)) {
      if (t->level > Level::Normal) return t;
      status = std::move(t->text);
      return result();
    }
  }
  // ThSensor joins its readings with " · ", so two readings give "a · b". Switch shows a status
  // only when `relay` holds a boolean. Amp, Relay4 and Hb220 keep only the text of their tile line
  // and drop its level.
  if (device.live.seen && device.live.online) {
    std::optional<Graded> line;
    switch (k) {
      case kind::Kind::ThSensor: {
        const std::vector<std::string> parts = running_text(device);
        for (const std::string& p : parts) status = status ? *status + " · " + p : p;
        break;
      }
      case kind::Kind::Switch: {
        const halmo_proto::value::Value* relay = device.metric("relay");
        if (relay != nullptr && relay->as_bool() != nullptr) status = *relay->as_bool() ? "Đang bật" : "Đang tắt";
        break;
      }
      case kind::Kind::Camera:
        status = "Trực tuyến";
        break;
      case kind::Kind::Amp:
        line = amp::tile_line(device, now);
        break;
      case kind::Kind::Relay4:
        line = rs485::tile_line(device, false, now);
        break;
      case kind::Kind::Hb220:
        line = hb220::tile_line(device, now);
        break;
      case kind::Kind::Other:
        break;
    }
    if (line) status = std::move(line->text);
  }
  return result();
}

}  // namespace halmo_client::devices
