#include "halmo_client/nhatky.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "halmo_client/civil.hpp"
#include "halmo_proto/json.hpp"
#include "halmo_proto/overload.hpp"

namespace halmo_client::nhatky {

// ---- Reading the journal.

namespace {

namespace proto = halmo_proto::nhatky;

std::int64_t clamped(std::int32_t tz) { return civil::clamp_offset(tz); }

std::string key_of(const proto::ControlEvent& e) { return event_key(e); }
std::string key_of(const proto::ConfigVersion& c) { return config_key(c); }
std::int64_t key_of(const proto::Intervention& i) { return i.id; }
std::int64_t key_of(const proto::Harvest& h) { return h.id; }

// Appends the page's records whose identity the list did not hold before,
// then sorts stably by `newer_first`.
template <typename T, typename Newer>
void merge_list(std::vector<T>& held, std::vector<T> page, Newer newer_first) {
  using Key = decltype(key_of(held.front()));
  std::unordered_set<Key> seen;
  seen.reserve(held.size());
  for (const T& record : held) seen.insert(key_of(record));
  held.reserve(held.size() + page.size());
  for (T& record : page)
    if (!seen.contains(key_of(record))) held.push_back(std::move(record));
  std::stable_sort(held.begin(), held.end(), newer_first);
}

// The oldest time of a list the server cut, nothing for a list it did not.
template <typename T, typename Time>
std::optional<std::int64_t> cut_oldest(const std::vector<T>& list, Time time) {
  if (list.size() < kCutAt) return std::nullopt;
  std::int64_t oldest = time(list.front());
  for (const T& record : list) oldest = std::min(oldest, time(record));
  return oldest;
}

// One second past the newest of the cut lists' oldest times; nothing when
// the window was not cut or no list shows it.
std::optional<std::int64_t> cut_edge(const proto::Journal& j) {
  if (!j.truncated) return std::nullopt;
  const std::optional<std::int64_t> oldest[] = {
      cut_oldest(j.events, [](const proto::ControlEvent& e) { return e.ts; }),
      cut_oldest(j.configs, [](const proto::ConfigVersion& c) { return c.ts; }),
      cut_oldest(j.interventions, [](const proto::Intervention& i) { return i.start; }),
      cut_oldest(j.harvests, [](const proto::Harvest& h) { return h.day; }),
  };
  std::optional<std::int64_t> edge;
  for (const auto& t : oldest)
    if (t && (!edge || *t > *edge)) edge = t;
  if (!edge) return std::nullopt;
  return civil::add_sat(*edge, 1);
}

}  // namespace

void merge(proto::Journal& journal, proto::Journal page) {
  merge_list(journal.events, std::move(page.events),
             [](const proto::ControlEvent& a, const proto::ControlEvent& b) { return a.ts > b.ts; });
  merge_list(journal.configs, std::move(page.configs),
             [](const proto::ConfigVersion& a, const proto::ConfigVersion& b) { return a.ts > b.ts; });
  merge_list(journal.interventions, std::move(page.interventions),
             [](const proto::Intervention& a, const proto::Intervention& b) {
               return std::tie(a.start, a.id) > std::tie(b.start, b.id);
             });
  merge_list(journal.harvests, std::move(page.harvests), [](const proto::Harvest& a, const proto::Harvest& b) {
    return std::tie(a.day, a.id) > std::tie(b.day, b.id);
  });
}

void remove(proto::Journal& journal, const Manual& what) {
  std::visit(halmo_proto::Overload{
                 [&](const Manual::Intervention& m) {
                   std::erase_if(journal.interventions, [&](const proto::Intervention& i) { return i.id == m.id; });
                 },
                 [&](const Manual::Harvest& m) {
                   std::erase_if(journal.harvests, [&](const proto::Harvest& h) { return h.id == m.id; });
                 },
             },
             what.what);
}

std::int64_t older_to(const proto::Journal& journal, std::int64_t from, std::int64_t to) {
  const std::optional<std::int64_t> edge = cut_edge(journal);
  if (!edge || *edge >= to) return from;
  return std::max(*edge, from);
}

bool older_stuck(const proto::Journal& journal, std::int64_t from, std::int64_t to) {
  if (!journal.truncated) return false;
  const std::optional<std::int64_t> edge = cut_edge(journal);
  // An edge at or below `from` means every cut list reaches past the window.
  return !edge || (*edge >= to && *edge > from);
}

std::string event_key(const proto::ControlEvent& event) {
  std::string key = "e:" + std::to_string(event.ts) + ":" + event.uid + ":" + event.point + ":";
  key += event.old_value ? std::string_view(*event.old_value) : std::string_view("\x01");
  key += ":";
  key += event.new_value;
  return key;
}

std::string config_key(const proto::ConfigVersion& config) {
  std::string key = "c:" + std::to_string(config.ts) + ":" + config.uid + ":" + config.what;
  if (config.what == "luat") {
    key += ":";
    halmo_proto::json::write_to(key, halmo_proto::json::sorted_deep(config.body));
  }
  return key;
}

std::int64_t day_start(std::int64_t t, std::int32_t tz) { return civil::local_day_start(t, clamped(tz)); }

std::optional<std::int64_t> days_of(std::int64_t year, std::int64_t month, std::int64_t day) {
  if (month < 1 || month > 12 || day < 1) return std::nullopt;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  constexpr std::int64_t kLength[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const std::int64_t length = kLength[month - 1] + (month == 2 && leap ? 1 : 0);
  if (day > length) return std::nullopt;
  return civil::day_of(civil::Date{year, static_cast<int>(month), static_cast<int>(day)});
}

// ---- The day view and its texts.

namespace {

constexpr std::string_view kWeekdays[] = {"Chủ nhật", "Thứ Hai", "Thứ Ba", "Thứ Tư", "Thứ Năm", "Thứ Sáu", "Thứ Bảy"};

std::int64_t local_day(std::int64_t t, std::int32_t tz) { return civil::local_day(t, clamped(tz)); }

void two_digits(std::string& out, std::int64_t n) {
  out += static_cast<char>('0' + n / 10 % 10);
  out += static_cast<char>('0' + n % 10);
}

}  // namespace

std::string day_label(std::int64_t day, std::int64_t now, std::int32_t tz) {
  const std::int64_t d = local_day(day, tz);
  const std::int64_t n = local_day(now, tz);
  if (d == n) return "Hôm nay";
  if (d == civil::sub_sat(n, 1)) return "Hôm qua";
  std::string out(kWeekdays[civil::weekday(d)]);
  out += ", ";
  out += date(day, tz);
  return out;
}

std::string date(std::int64_t t, std::int32_t tz) {
  const civil::Date d = civil::date_of(local_day(t, tz));
  std::string out;
  two_digits(out, d.day);
  out += '/';
  two_digits(out, d.month);
  out += '/';
  out += std::to_string(d.year);
  return out;
}

// ---- Writing to it.

}  // namespace halmo_client::nhatky
