/*
 * Turns the store's devices and live state into dashboard content: per-place cards, the cards
 * covering all places, one row per place, and the spoken form of a card. Each card body is a Top
 * (the device holding the extreme reading of a key), a Tally (count, optional total and text) or
 * Pending while no snapshot has loaded. holder picks the extreme device for a key within a place,
 * and top_body, site_rows and the card builders all go through it. day_delta, day_spark and
 * day_wanted relate current readings to samples from about a day earlier.
 */
#include "halmo_client/summary.hpp"

#include <algorithm>
#include <cmath>

#include "halmo_client/amp.hpp"
#include "halmo_client/fmt.hpp"
#include "halmo_proto/kind.hpp"
#include "halmo_proto/number.hpp"
#include "halmo_proto/text.hpp"

namespace halmo_client::summary {
namespace {

namespace api = halmo_proto::api;
namespace kind = halmo_proto::kind;
namespace number = halmo_proto::number;
using store::DeviceState;
using store::Store;

// Amp metrics older than this many seconds count as stale.
constexpr double kFreshSeconds = 300;
constexpr double kDaySeconds = 86400;
// Samples within 1800 s (30 minutes) either side of now minus one day count as yesterday's.
constexpr double kYesterdayReach = 1800;

// The definition of the point only when the kind declares it numeric, else nullptr.
const kind::PointDef* number_point(kind::Kind k, std::string_view key) {
  const kind::PointDef* def = kind::point(k, key);
  return def != nullptr && def->value_type == kind::PointType::Number ? def : nullptr;
}

// Keeps the store's listing order.
std::vector<const DeviceState*> of_place(const Store& store, std::int64_t place) {
  std::vector<const DeviceState*> out;
  for (const DeviceState& d : store.devices()) {
    if (d.device.place_id == place) out.push_back(&d);
  }
  return out;
}

// Stable sort by id, so devices sharing an id keep their listing order.
std::vector<const DeviceState*> of_kind_by_id(std::span<const DeviceState* const> devices, kind::Kind k) {
  std::vector<const DeviceState*> out;
  for (const DeviceState* d : devices) {
    if (d->device.kind == k) out.push_back(d);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const DeviceState* a, const DeviceState* b) { return a->device.id < b->device.id; });
  return out;
}

// Fault outranks Warning. Any offline device, gateway fault or Fault-level sum gives Fault;
// otherwise any amp fault or nonzero beyond count gives Warning.
Level sum_level(const overview::PlaceSum& s) {
  if (s.offline > 0 || s.gateway_faults > 0 || s.level == Level::Fault) return Level::Fault;
  if (s.amp_faults > 0 || s.beyond > 0) return Level::Warning;
  return Level::Normal;
}

// Falls back to a fixed label when the id names no listed place, kNoPlace included.
std::string place_name(const Store& store, std::int64_t id) {
  for (const api::Place& p : store.places()) {
    if (p.id == id) return p.name;
  }
  return "nơi khác";
}

// Unit symbols are replaced with words for speech; any other unit passes through unchanged.
std::string spoken_unit(std::string_view unit) {
  if (unit == "%") return "phần trăm";
  if (unit == "°C") return "độ C";
  return std::string(unit);
}

// The card exists only if some device of the place declares key as a number. The first such
// device's definition supplies the unit. With no qualifying reading, the card is Pending before
// the first snapshot and absent after it.
std::optional<Body> top_body(const Store& store, std::span<const DeviceState* const> devices, std::int64_t place,
                             std::string_view key, bool highest) {
  const kind::PointDef* def = nullptr;
  for (const DeviceState* d : devices) {
    if ((def = number_point(d->device.kind, key)) != nullptr) break;
  }
  if (def == nullptr) return std::nullopt;
  if (std::optional<Holder> h = holder(store, place, key, highest)) {
    return Top{std::move(*h), std::string(key), std::string(def->unit)};
  }
  if (!store.loaded()) return Pending{};
  return std::nullopt;
}

// A switch counts as on only when online with a boolean relay metric that is true. Names join with
// commas in the given order. total includes offline switches, and the text falls back to a fixed
// phrase when none is on.
Tally switches_tally(std::span<const DeviceState* const> switches) {
  Tally t;
  t.total = switches.size();
  for (const DeviceState* s : switches) {
    const halmo_proto::value::Value* relay = s->metric("relay");
    const bool on = s->live.online && relay != nullptr && std::holds_alternative<bool>(relay->v) &&
                    std::get<bool>(relay->v);
    if (!on) continue;
    if (t.count > 0) t.text += ", ";
    t.text += s->device.name;
    ++t.count;
  }
  if (t.count == 0) t.text = "Đều đang tắt";
  return t;
}

}  // namespace

// Unknown words map to Other.
PlaceKind place_kind(std::string_view word) {
  if (word == "xuong") return PlaceKind::Workshop;
  if (word == "cuahang") return PlaceKind::Shop;
  if (word == "yen") return PlaceKind::SwiftletHouse;
  if (word == "trai") return PlaceKind::Farm;
  return PlaceKind::Other;
}

// Title and card pairs in display order. Only swiftlet houses get LeastHumid and AmpsPlaying, and
// Other falls through to the default set after the switch.
std::vector<std::pair<std::string_view, Card>> cards(PlaceKind kind) {
  switch (kind) {
    case PlaceKind::Workshop:
      return {{"Nóng nhất", Card::Hottest},
              {"Ẩm cao nhất", Card::MostHumid},
              {"Thiết bị đang chạy", Card::SwitchesOn},
              {"Đang cảnh báo", Card::Alerts}};
    case PlaceKind::Shop:
      return {{"Trong cửa hàng", Card::Hottest},
              {"Ẩm cao nhất", Card::MostHumid},
              {"Thiết bị đang bật", Card::SwitchesOn},
              {"Đang cảnh báo", Card::Alerts}};
    case PlaceKind::SwiftletHouse:
      return {{"Ẩm thấp nhất", Card::LeastHumid},
              {"Nóng nhất", Card::Hottest},
              {"Thiết bị đang bật", Card::SwitchesOn},
              {"Âm ly đang phát", Card::AmpsPlaying},
              {"Đang cảnh báo", Card::Alerts}};
    case PlaceKind::Farm:
      return {{"Chuồng nóng nhất", Card::Hottest},
              {"Ẩm cao nhất", Card::MostHumid},
              {"Thiết bị đang chạy", Card::SwitchesOn},
              {"Đang cảnh báo", Card::Alerts}};
    case PlaceKind::Other:
      break;
  }
  return {{"Nóng nhất", Card::Hottest},
          {"Ẩm cao nhất", Card::MostHumid},
          {"Thiết bị đang bật", Card::SwitchesOn},
          {"Đang cảnh báo", Card::Alerts}};
}

// Considers online devices of the place that declare key numeric and report a finite number. A tie
// goes to the lower id, so the listing order does not matter: 31.5 on id 9 and 31.5 on id 4 give
// id 4. best_value is read only after best is set.
std::optional<Holder> holder(const Store& store, std::int64_t place, std::string_view key, bool highest) {
  const DeviceState* best = nullptr;
  double best_value = 0;
  for (const DeviceState& d : store.devices()) {
    if (d.device.place_id != place || !d.live.online || number_point(d.device.kind, key) == nullptr) continue;
    const std::optional<double> x = d.number(key);
    if (!x) continue;
    const bool better = best == nullptr || (highest ? *x > best_value : *x < best_value) ||
                        (*x == best_value && d.device.id < best->device.id);
    if (better) {
      best = &d;
      best_value = *x;
    }
  }
  if (best == nullptr) return std::nullopt;
  Holder h;
  if (auto it = best->device.thresholds.find(key); it != best->device.thresholds.end()) {
    // The limit shown is the max threshold for a highest card and the min for a lowest card, and
    // only when it is finite.
    const std::optional<double> bound = highest ? it->second.max : it->second.min;
    if (bound && std::isfinite(*bound)) h.limit = bound;
  }
  h.name = best->device.name;
  // The default parts stay when the value cannot be formatted.
  if (const halmo_proto::value::Value* v = best->metric(key)) h.parts = fmt::number_parts(*v).value_or(h.parts);
  h.device = best->device.id;
  h.value = best_value;
  h.hot = sensor::point_hot(*best, key);
  return h;
}

// With no place, every device counts as here. Devices with a problem elsewhere are counted with
// their distinct places: three problems across places 2 and 5 read as 3 in 2 other places, while a
// single place is named. The level and the here-text come from place_sum, and the count from
// has_problem.
Body alerts_body(const Store& store, std::optional<std::int64_t> place, double now) {
  const overview::PlaceSum s = overview::place_sum(store, place, now);
  Tally t;
  std::uint64_t elsewhere_count = 0;
  std::vector<std::int64_t> elsewhere_places;
  for (const DeviceState& d : store.devices()) {
    if (!overview::has_problem(d, now)) continue;
    if (!place || d.device.place_id == *place) {
      ++t.count;
    } else {
      ++elsewhere_count;
      if (std::find(elsewhere_places.begin(), elsewhere_places.end(), d.device.place_id) == elsewhere_places.end()) {
        elsewhere_places.push_back(d.device.place_id);
      }
    }
  }
  const std::optional<std::string> here = s.problem_text();
  std::optional<std::string> elsewhere;
  if (elsewhere_places.size() == 1) {
    elsewhere = std::to_string(elsewhere_count) + " ở " + place_name(store, elsewhere_places.front());
  } else if (elsewhere_places.size() > 1) {
    elsewhere = std::to_string(elsewhere_count) + " ở " + std::to_string(elsewhere_places.size()) + " nơi khác";
  }
  if (here && elsewhere) {
    t.text = *here + " · " + *elsewhere;
  } else if (here) {
    t.text = *here;
  } else if (elsewhere) {
    t.text = "Không có ở đây · " + *elsewhere;
  } else {
    t.text = "Không có";
  }
  t.level = sum_level(s);
  return t;
}

// Offline amps are counted and skipped. Amps neither offline nor online are skipped silently.
// Online amps whose metrics are missing or older than kFreshSeconds count as stale, and the rest
// add to the sums.
Body amps_body(std::span<const DeviceState* const> amps, double now) {
  std::uint64_t playing = 0, ok = 0, faulty = 0, reporting = 0, offline = 0, stale = 0;
  Level worst = Level::Normal;
  for (const DeviceState* a : amps) {
    if (a->offline()) {
      ++offline;
      continue;
    }
    if (!a->live.online) continue;
    const std::optional<double> at = a->live.metrics_at;
    // Written as a negated comparison, so a NaN age (for example from a NaN now) counts as fresh.
    const bool fresh = at && !(now - *at > kFreshSeconds);
    if (!fresh) {
      ++stale;
      continue;
    }
    const amp::Summary s = amp::summary(*a);
    playing += s.playing;
    ok += s.ok;
    faulty += s.faulty;
    reporting += s.reporting;
    worst = std::max(worst, s.worst);
  }
  Tally t;
  // total is twice the number of amps.
  t.total = 2 * static_cast<std::uint64_t>(amps.size());
  t.count = playing;
  // The text follows a priority order: faulty lines, then offline amps, then stale-only data, no
  // data, a playing ratio and finally not playing.
  if (faulty > 0) {
    t.text = std::to_string(faulty) + " đường loa lỗi";
    t.level = worst;
  } else if (offline > 0) {
    t.text = std::to_string(offline) + " mất kết nối";
    t.level = Level::Fault;
  } else if (reporting == 0 && stale > 0) {
    t.text = "Số đo cũ";
  } else if (reporting == 0) {
    t.text = "Chưa có dữ liệu";
  } else if (playing > 0) {
    t.text = std::to_string(ok) + "/" + std::to_string(reporting) + " đường loa tốt";
  } else {
    t.text = "Không phát";
  }
  return t;
}

// One card for each entry of cards(kind) that yields a body. Switch, amp and alert cards are left
// out when the place has none of those devices, and Online is never produced here.
std::vector<CardData> place_cards(const Store& store, std::int64_t place, PlaceKind kind, double now) {
  const std::vector<const DeviceState*> devices = of_place(store, place);
  std::vector<CardData> out;
  for (const auto& [title, card] : cards(kind)) {
    std::optional<Body> body;
    switch (card) {
      case Card::Hottest:
        body = top_body(store, devices, place, "temperature", true);
        break;
      case Card::MostHumid:
        body = top_body(store, devices, place, "humidity", true);
        break;
      case Card::LeastHumid:
        body = top_body(store, devices, place, "humidity", false);
        break;
      case Card::SwitchesOn: {
        const auto switches = of_kind_by_id(devices, kind::Kind::Switch);
        if (switches.empty()) break;
        body = store.loaded() ? Body{switches_tally(switches)} : Body{Pending{}};
        break;
      }
      case Card::AmpsPlaying: {
        const auto amps = of_kind_by_id(devices, kind::Kind::Amp);
        if (amps.empty()) break;
        body = store.loaded() ? amps_body(amps, now) : Body{Pending{}};
        break;
      }
      case Card::Alerts:
        if (devices.empty()) break;
        body = store.loaded() ? alerts_body(store, place, now) : Body{Pending{}};
        break;
      case Card::Online:
        break;
    }
    if (body) out.push_back({std::move(*body), std::string(title), card});
  }
  return out;
}

// An empty store gives no cards, and before the first snapshot both cards are Pending.
std::vector<CardData> all_cards(const Store& store, double now) {
  const auto& devices = store.devices();
  if (devices.empty()) return {};
  if (!store.loaded()) {
    return {{Pending{}, "Đang cảnh báo", Card::Alerts}, {Pending{}, "Thiết bị trực tuyến", Card::Online}};
  }
  Tally online;
  online.total = devices.size();
  std::uint64_t offline = 0;
  const DeviceState* lost = nullptr;
  for (const DeviceState& d : devices) {
    if (d.live.online) ++online.count;
    // lost keeps the last offline device, which is named only when exactly one is offline.
    if (d.offline()) {
      ++offline;
      lost = &d;
    }
  }
  if (offline == 1) {
    online.text = lost->device.name + " mất kết nối";
  } else if (offline > 1) {
    online.text = std::to_string(offline) + " thiết bị mất kết nối";
  } else {
    online.text = "Tất cả đang trực tuyến";
  }
  return {{alerts_body(store, std::nullopt, now), "Đang cảnh báo", Card::Alerts},
          {std::move(online), "Thiết bị trực tuyến", Card::Online}};
}

// The threshold and unit are appended only when the holder has a limit.
std::string who(const Holder& h, std::string_view unit) {
  if (!h.limit) return h.name;
  std::string out = h.name + " · ngưỡng " + fmt::decimal(*h.limit);
  if (!unit.empty()) out += std::string(fmt::kUnitSpace) + std::string(unit);
  return out;
}

// Builds the spoken line from the title, then the loading word, the top reading or the tally. For
// a change, only Up and Down add a direction word before its text.
std::string spoken(const CardData& card, const std::optional<Change>& change) {
  std::string out = card.title;
  if (std::holds_alternative<Pending>(card.body)) return out + ", đang tải";
  if (const Top* top = std::get_if<Top>(&card.body)) {
    const Holder& h = top->holder;
    out += ", " + h.parts.first + h.parts.second + " " + spoken_unit(top->unit) + ", " + who(h, top->unit);
    if (h.hot) out += ", đang vượt ngưỡng";
    if (change) {
      out += ", ";
      if (change->first == sensor::Dir::Up) out += "tăng ";
      if (change->first == sensor::Dir::Down) out += "giảm ";
      out += change->second;
    }
    return out;
  }
  // Any body that is neither Pending nor Top is a Tally.
  const Tally& t = std::get<Tally>(card.body);
  out += ", " + std::to_string(t.count);
  if (t.total) out += " trên " + std::to_string(*t.total);
  return out + ", " + halmo_proto::text::lower(t.text);
}

// A NaN or a magnitude under 0.05 reads as flat. For example, d = -1.2 gives Down with the short
// form of 1.2.
std::pair<sensor::Dir, std::string> delta_text(double d, std::string_view unit) {
  if (std::isnan(d) || std::abs(d) < 0.05) return {sensor::Dir::Flat, "như hôm qua"};
  return {d > 0 ? sensor::Dir::Up : sensor::Dir::Down, sensor::short_(std::abs(d), unit) + " so với hôm qua"};
}

// Averages the finite samples near now minus one day and returns current minus that mean, rounded
// to one decimal. With now = 100000 the window is 11800..15400; samples 20 and 22 average 21, and
// current 23.46 gives 2.46 → 24.6 → 25 → 2.5.
std::optional<double> day_delta(std::span<const sensor::Sample> samples, double now, double current) {
  if (!std::isfinite(now) || !std::isfinite(current) || samples.empty()) return std::nullopt;
  const double then = now - kDaySeconds;
  double sum = 0;
  std::size_t count = 0;
  for (const sensor::Sample& s : samples) {
    if (std::isfinite(s.t) && std::isfinite(s.v) && std::abs(s.t - then) <= kYesterdayReach) {
      sum += s.v;
      ++count;
    }
  }
  if (count == 0) return std::nullopt;
  return number::round_half_away((current - sum / static_cast<double>(count)) * 10) / 10;
}

std::vector<std::string> day_spark(std::span<const sensor::Sample> samples, double now, double width,
                                   double height) {
  // Draws over the samples with fixed settings for a one-day span.
  return sensor::spark_span(samples, now, 24, 1800, 5400, width, height);
}

// Distinct (device, key) pairs of the Top cards, in card order. Cards of other body kinds are
// skipped.
std::vector<std::pair<std::int64_t, std::string>> day_wanted(std::span<const CardData> cards) {
  std::vector<std::pair<std::int64_t, std::string>> out;
  for (const CardData& c : cards) {
    const Top* top = std::get_if<Top>(&c.body);
    if (top == nullptr) continue;
    std::pair<std::int64_t, std::string> want{top->holder.device, top->key};
    if (std::find(out.begin(), out.end(), want) == out.end()) out.push_back(std::move(want));
  }
  return out;
}

// One row per place, sorted stably by place id. The status reads no devices, or after load the
// problem text or an all-fine text, or before load just the device count.
std::vector<SiteRow> site_rows(const Store& store, double now) {
  std::vector<SiteRow> rows;
  for (const api::Place& p : store.places()) {
    SiteRow row;
    row.kind = place_kind(p.kind);
    row.name = p.name;
    row.place = p.id;
    const overview::PlaceSum s = overview::place_sum(store, p.id, now);
    if (s.total == 0) {
      row.status = "Chưa có thiết bị";
    } else if (store.loaded()) {
      row.status = s.problem_text().value_or("Mọi thứ đang ổn");
    } else {
      row.status = std::to_string(s.total) + " thiết bị";
    }
    // Swiftlet houses show their lowest humidity; other places show their highest temperature.
    const bool swiftlets = row.kind == PlaceKind::SwiftletHouse;
    const std::string_view key = swiftlets ? "humidity" : "temperature";
    if (std::optional<Holder> h = holder(store, p.id, key, !swiftlets)) {
      // The unit comes from the ThSensor definition whatever kind the holder is, and is empty if
      // that kind lacks the key.
      const kind::PointDef* def = kind::point(kind::Kind::ThSensor, key);
      row.top = std::make_pair(std::move(*h), std::string(def != nullptr ? def->unit : std::string_view()));
    }
    row.level = sum_level(s);
    rows.push_back(std::move(row));
  }
  std::stable_sort(rows.begin(), rows.end(), [](const SiteRow& a, const SiteRow& b) { return a.place < b.place; });
  return rows;
}

}  // namespace halmo_client::summary
