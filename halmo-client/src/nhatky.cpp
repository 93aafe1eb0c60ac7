/*
 * Client-side logic for a house journal. It merges pages of the server's records (control events,
 * configuration versions, manual interventions, harvests) and decides how far back the next
 * request should reach after the server cut a page. It also turns records into day-grouped rows
 * and texts, exports them as a two-sheet spreadsheet, and reads and checks the harvest,
 * intervention and house-profile forms. Times are Unix seconds, and tz is an offset in minutes
 * east of UTC, passed through civil::clamp_offset before use. Event and config keys serve both as
 * row keys and as merge identities. Form readers return either a request or a refusal sentence.
 */
#include "halmo_client/nhatky.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "halmo_client/amp.hpp"
#include "halmo_client/autorule.hpp"
#include "halmo_client/civil.hpp"
#include "halmo_client/dlclip.hpp"
#include "halmo_client/fmt.hpp"
#include "halmo_proto/json.hpp"
#include "halmo_proto/number.hpp"
#include "halmo_proto/overload.hpp"
#include "halmo_proto/text.hpp"
#include "halmo_proto/words.hpp"

namespace halmo_client::nhatky {

// ---- Reading the journal.

namespace {

namespace proto = halmo_proto::nhatky;
namespace text = halmo_proto::text;

std::int64_t clamped(std::int32_t tz) { return civil::clamp_offset(tz); }

// Each record kind's identity for merging: a built text for events and configurations, the server
// id for interventions and harvests.
std::string key_of(const proto::ControlEvent& e) { return event_key(e); }
std::string key_of(const proto::ConfigVersion& c) { return config_key(c); }
std::int64_t key_of(const proto::Intervention& i) { return i.id; }
std::int64_t key_of(const proto::Harvest& h) { return h.id; }

// Appends the page's records whose identity the list did not hold before,
// then sorts stably by `newer_first`.
template <typename T, typename Newer>
void merge_list(std::vector<T>& held, std::vector<T> page, Newer newer_first) {
  using Key = decltype(key_of(held.front()));
  // held.front() sits only inside decltype, which does not evaluate it, so an empty held list is
  // fine. The set holds the keys held before the merge.
  std::unordered_set<Key> seen;
  seen.reserve(held.size());
  for (const T& record : held) seen.insert(key_of(record));
  held.reserve(held.size() + page.size());
  for (T& record : page)
    if (!seen.contains(key_of(record))) held.push_back(std::move(record));
  // Stable, so records with equal sort keys keep held order first, then page order.
  std::stable_sort(held.begin(), held.end(), newer_first);
}

// The oldest time of a list the server cut, nothing for a list it did not.
template <typename T, typename Time>
std::optional<std::int64_t> cut_oldest(const std::vector<T>& list, Time time) {
  // A list shorter than kCutAt counts as complete. A full list's oldest time marks where the
  // server may have stopped.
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
  // Keeps the newest of the lists' cut points: below it, at least one list may be missing records.
  for (const auto& t : oldest)
    if (t && (!edge || *t > *edge)) edge = t;
  if (!edge) return std::nullopt;
  // Saturating add, so a cut point at the int64 maximum cannot overflow.
  return civil::add_sat(*edge, 1);
}

}  // namespace

// Every list ends up newest first. Interventions and harvests break equal times by the larger id
// first.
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

// Drops the manual record with the matching id from whichever list its kind names. An id that is
// not there changes nothing.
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

// Gives the cut edge when it lies below `to`, never going below `from`; otherwise gives `from`.
// Example: from 1000, to 5000, a cut list whose oldest time is 2999 → edge 3000 → 3000. An edge of
// 800 gives 1000.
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
  // Builds "e:ts:uid:point:old:new". An absent old value is written as a 0x01 byte so it differs
  // from an empty old value. Example: ts 100, uid "a", point "do1", no old value, new "1" →
  // "e:100:a:do1:\x01:1".
  std::string key = "e:" + std::to_string(event.ts) + ":" + event.uid + ":" + event.point + ":";
  key += event.old_value ? std::string_view(*event.old_value) : std::string_view("\x01");
  key += ":";
  key += event.new_value;
  return key;
}

std::string config_key(const proto::ConfigVersion& config) {
  std::string key = "c:" + std::to_string(config.ts) + ":" + config.uid + ":" + config.what;
  // Only rule ("luat") bodies go into the key. They are written with keys sorted at every depth,
  // so bodies that differ only in key order count as the same record.
  if (config.what == "luat") {
    key += ":";
    halmo_proto::json::write_to(key, halmo_proto::json::sorted_deep(config.body));
  }
  return key;
}

// The Unix second at which the local day holding t begins.
std::int64_t day_start(std::int64_t t, std::int32_t tz) { return civil::local_day_start(t, clamped(tz)); }

std::optional<std::int64_t> days_of(std::int64_t year, std::int64_t month, std::int64_t day) {
  // Plain range checks first. The round trip below then refuses, for example, day 31 of a 30-day
  // month.
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  const civil::Date date{year, static_cast<int>(month), static_cast<int>(day)};
  const std::int64_t n = civil::day_of(date);
  // A day past the month's end counts on into the next month, and a
  // saturated day number names another date: both fail the round trip.
  if (civil::date_of(n) != date) return std::nullopt;
  return n;
}

// ---- The day view and its texts.

namespace {

// Indexed by civil::weekday, with Sunday first.
constexpr std::string_view kWeekdays[] = {"Chủ nhật", "Thứ Hai", "Thứ Ba", "Thứ Tư", "Thứ Năm", "Thứ Sáu", "Thứ Bảy"};

std::int64_t local_day(std::int64_t t, std::int32_t tz) { return civil::local_day(t, clamped(tz)); }

constexpr std::string_view kJoin = " · ";
constexpr std::string_view kNotSaved = "Không lưu được. Thử lại sau.";
constexpr std::string_view kServerFailed = "Máy chủ đang lỗi. Thử lại sau.";

std::string join_parts(std::initializer_list<std::optional<std::string_view>> parts) {
  std::string out;
  for (const auto& part : parts) {
    // Absent and empty parts are skipped, so no separator is ever doubled or left hanging at
    // either end.
    if (!part || part->empty()) continue;
    if (!out.empty()) out += kJoin;
    out += *part;
  }
  return out;
}

std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains `from` is not
  // replaced again.
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// "bởi {by}" for a present, non-empty name.
std::optional<std::string> by_part(const std::optional<std::string>& by) {
  if (!by || by->empty()) return std::nullopt;
  return "bởi " + *by;
}

// The journal's records name their device by the server's id.
std::string device_text(std::int64_t device) { return std::to_string(device); }

// The usual number syntax: an optional sign (the shared reader takes no
// "+"), digits with an optional point, an optional exponent, or the words
// for infinity and not-a-number.
std::optional<double> read_real(std::string_view s) {
  // Drops one leading '+' unless another sign follows it. "+12" reads as 12, while "+-5" and "++5"
  // go on to parse_real unchanged.
  if (s.size() > 1 && s[0] == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
  return halmo_proto::number::parse_real(s);
}

// "{n} %" with the nearest whole percent, halves away from zero; nothing
// when the value is not finite.
std::optional<std::string> whole_percent(double x) {
  if (!std::isfinite(x)) return std::nullopt;
  // Examples: 49.5 → 50 and -0.5 → -1. The kUnitSpace separator goes between the number and the
  // sign.
  const std::int64_t n = halmo_proto::number::saturate_i64(halmo_proto::number::round_half_away(x));
  return std::to_string(n) + std::string(fmt::kUnitSpace) + "%";
}

// A configuration's texts from its rule log read once: a page holds up to
// thousands of them, and reading the log is a full parse of the body.
std::string config_text_of(const proto::ConfigVersion& config, const std::optional<halmo_proto::auto_::RuleLog>& log) {
  if (log) return autorule::log_text(*log);
  if (config.what == "lich") return "Đổi lịch phát";
  if (config.what == "nguong") return "Đổi ngưỡng dòng";
  return "Đổi cấu hình";
}

std::string config_sub_of(const proto::ConfigVersion& config, const std::optional<halmo_proto::auto_::RuleLog>& log) {
  if (log) return autorule::log_sub(*log);
  const std::optional<std::string> who = by_part(config.by);
  // The device id, plus "bởi" and the author's name when there is one.
  return join(device_text(config.device), who ? std::optional<std::string_view>(*who) : std::nullopt);
}

}  // namespace

// Builds one Row per record, keeps them newest first, then starts a new group whenever the local
// day changes. Because the rows are sorted, each day forms one group. Interventions and harvests
// carry a Manual id so their rows can be removed. Harvests have no clock text, and their time is
// their day value.
std::vector<DayGroup> days(const proto::Journal& journal, std::int64_t now, std::int32_t tz) {
  std::vector<Row> rows;
  rows.reserve(journal.events.size() + journal.configs.size() + journal.interventions.size() +
               journal.harvests.size());
  for (const proto::ControlEvent& e : journal.events)
    rows.push_back(Row{std::nullopt, event_key(e), event_text(e), event_sub(e), clock(e.ts, tz), e.ts});
  for (const proto::ConfigVersion& c : journal.configs) {
    const auto log = rule_log(c);
    rows.push_back(
        Row{std::nullopt, config_key(c), config_text_of(c, log), config_sub_of(c, log), clock(c.ts, tz), c.ts});
  }
  for (const proto::Intervention& i : journal.interventions)
    rows.push_back(Row{Manual{Manual::Intervention{i.id}}, "i:" + std::to_string(i.id), intervention_text(i),
                       intervention_sub(i), clock(i.start, tz), i.start});
  for (const proto::Harvest& h : journal.harvests)
    rows.push_back(Row{Manual{Manual::Harvest{h.id}}, "h:" + std::to_string(h.id), harvest_text(h), harvest_sub(h),
                       std::nullopt, h.day});
  // The stable sort keeps records of equal time in the order events, configurations,
  // interventions, harvests.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.ts > b.ts; });

  std::vector<DayGroup> groups;
  for (Row& row : rows) {
    const std::int64_t d = day_start(row.ts, tz);
    // Compares day starts, so a new group begins exactly when the local day changes.
    if (groups.empty() || groups.back().day != d) groups.push_back(DayGroup{day_label(d, now, tz), {}, d});
    groups.back().rows.push_back(std::move(row));
  }
  return groups;
}

std::string day_label(std::int64_t day, std::int64_t now, std::int32_t tz) {
  // Compares local day numbers, not seconds, so any time today gives "Hôm nay" and any time the
  // day before gives "Hôm qua".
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
  return civil::day_month_year_text(civil::date_of(local_day(t, tz)));
}

std::string clock(std::int64_t t, std::int32_t tz) {
  return civil::clock_text(civil::local_second_of_day(t, clamped(tz)));
}

std::string date_time(std::int64_t t, std::int32_t tz) { return date(t, tz) + " " + clock(t, tz); }

std::string span_text(std::int64_t t, std::int32_t tz) { return "Từ " + date(t, tz) + " tới nay"; }

std::string join(std::optional<std::string_view> a, std::optional<std::string_view> b) { return join_parts({a, b}); }

std::string event_text(const proto::ControlEvent& event) {
  const std::string_view point = event.point;
  const bool has_old = event.old_value.has_value();
  const std::string_view old_value = has_old ? std::string_view(*event.old_value) : std::string_view();
  const std::string_view new_value = event.new_value;
  std::string label;
  // Matches "ch" followed by a single digit and '_', with text after it. "ch1_vol" matches, while
  // "ch12_vol" fails because its first '_' after position 2 is at 4.
  if (point.size() > 3 && point.starts_with("ch") && point.find('_', 2) == 3 && text::is_ascii_digit(point[2])) {
    label = "Kênh ";
    label += point[2];
    const std::string_view what = point.substr(4);
    // The volume change goes through pct. For example, old "40" and new "55.5" are shown as the
    // whole percents 40 and 56.
    if (what == "vol")
      return has_old ? label + " đổi âm lượng " + pct(old_value) + " → " + pct(new_value)
                     : label + " âm lượng " + pct(new_value);
    if (what == "file") return label + (has_old ? " đổi bài sang " : " đang để bài ") + file(new_value);
    // A play value that is not an on or off word falls out of these ifs to the generic "point old
    // → new" text below.
    if (what == "play")
      if (const std::optional<bool> on = on_off(new_value))
        return label + (has_old ? (*on ? " bắt đầu phát" : " dừng phát") : (*on ? " đang phát" : " đang dừng"));
  } else if (point == "relay" || (point.size() == 3 && point.starts_with("do") && text::is_ascii_digit(point[2]))) {
    label = point == "relay" ? std::string("Công tắc") : "Relay " + std::string(1, point[2]);
    if (const std::optional<bool> on = on_off(new_value))
      return label + (has_old ? (*on ? " bật" : " tắt") : (*on ? " đang bật" : " đang tắt"));
  }
  // The generic text for any other point, or any value the branches above could not read.
  std::string out(point);
  out += ' ';
  if (has_old) {
    out += old_value;
    out += " → ";
  }
  out += new_value;
  return out;
}

std::string event_sub(const proto::ControlEvent& event) {
  std::string source;
  // Rule and app sources get a phrase. Any other source leaves the text empty, which join then
  // skips, so only the device id shows.
  if (event.source == "luat") {
    source = "do luật tự động";
  } else if (event.source == "app") {
    const std::optional<std::string> who = by_part(event.by);
    source = who ? *who : std::string("từ app");
  }
  return join(device_text(event.device), source);
}

std::optional<halmo_proto::auto_::RuleLog> rule_log(const proto::ConfigVersion& config) {
  // Only rule configurations carry a rule log. The body is parsed by RuleLog::from_json on every
  // call.
  if (config.what != "luat") return std::nullopt;
  return halmo_proto::auto_::RuleLog::from_json(config.body);
}

std::string config_text(const proto::ConfigVersion& config) { return config_text_of(config, rule_log(config)); }

std::string config_sub(const proto::ConfigVersion& config) { return config_sub_of(config, rule_log(config)); }

std::string intervention_text(const proto::Intervention& intervention) {
  // The kind's label, joined with the trimmed area when it has one.
  return join(proto::intervention_label(intervention.kind), text::trim(intervention.area));
}

std::string intervention_sub(const proto::Intervention& intervention) {
  const std::optional<std::string> who = by_part(intervention.by);
  return join_parts({text::trim(intervention.reason), text::trim(intervention.note),
                     who ? std::optional<std::string_view>(*who) : std::nullopt});
}

std::string harvest_text(const proto::Harvest& harvest) {
  // Example: 12 nests and 1500 g give "Thu hoạch 12 tổ, 1,5 kg". A floor text follows after " · ",
  // and with no amount the head is just "Thu hoạch".
  const std::optional<std::string> nests =
      harvest.nests ? std::optional<std::string>(std::to_string(*harvest.nests) + " tổ") : std::nullopt;
  const std::optional<std::string> kg = harvest.grams ? std::optional<std::string>(kg_text(*harvest.grams)) : std::nullopt;
  // The amount reads as one phrase, its parts split by a comma.
  const std::string amount = replace_all(join(nests, kg), kJoin, ", ");
  const std::string head = amount.empty() ? std::string("Thu hoạch") : "Thu hoạch " + amount;
  return join(head, text::trim(harvest.floor));
}

std::string harvest_sub(const proto::Harvest& harvest) {
  const std::optional<std::string> who = by_part(harvest.by);
  return join(text::trim(harvest.note), who ? std::optional<std::string_view>(*who) : std::nullopt);
}

std::string kg_text(std::int32_t grams) {
  // Three decimals keep every gram; the sign stays the ASCII "-" ("-0,25 kg").
  const double kilograms = static_cast<double>(grams) / 1000.0;
  return halmo_proto::number::comma_decimal(kilograms, {.decimals = 3, .trim_zeros = true}) + " kg";
}

// Text that does not read as a number is shown exactly as stored. A number that is not finite,
// such as infinity, shows fmt::kDash.
std::string pct(std::string_view value) {
  const std::optional<double> x = read_real(text::trim(value));
  if (!x) return std::string(value);
  const std::optional<std::string> whole = whole_percent(*x);
  return whole ? *whole : std::string(fmt::kDash);
}

std::string file(std::string_view value) { return value.empty() ? std::string("âm thử") : std::string(value); }

std::optional<bool> on_off(std::string_view value) {
  // After trimming, only the exact words true, false, 1 and 0 are read. Other spellings give
  // nothing.
  const std::string_view v = text::trim(value);
  if (v == "true" || v == "1") return true;
  if (v == "false" || v == "0") return false;
  return std::nullopt;
}

std::string baseline_text(const proto::Baseline& baseline, std::int32_t tz) {
  // The current reading, then the volume as a whole percent (fmt::kDash when not finite), then the
  // date of the local day the baseline was saved.
  const std::optional<std::string> volume = whole_percent(baseline.vol);
  return amp::ma_text(baseline.ma) + " ở " + (volume ? *volume : std::string(fmt::kDash)) + " · " +
         date(baseline.at, tz);
}

std::optional<std::string> saved_text(const proto::HouseProfileView& view, std::int32_t tz) {
  // A missing or non-positive save time means the profile was never saved, so there is nothing to
  // show.
  if (!view.updated_at || *view.updated_at < 1) return std::nullopt;
  std::string out = "Lưu lần cuối " + date_time(*view.updated_at, tz);
  if (const std::optional<std::string> who = by_part(view.updated_by)) out += " " + *who;
  return out;
}

std::string check_text(std::string_view code) {
  static constexpr halmo_proto::words::Phrase kTexts[] = {
      {"thieu", "Nhập số tổ hoặc khối lượng."},
      {"thoi_gian", "Ngày giờ không đúng. Chọn lại."},
      {"loai_la", "Loại việc này máy chủ không nhận. Chọn loại khác."},
      {"dai_qua", "Có ô chữ dài quá. Viết ngắn lại rồi lưu."},
      {"ngoai_khoang", "Có số nằm ngoài khoảng cho phép. Kiểm tra lại rồi lưu."},
  };
  // A code the server sends that this table does not hold gets the general "not accepted"
  // sentence.
  return std::string(halmo_proto::words::phrase_of(kTexts, code).value_or(
      "Máy chủ không nhận dữ liệu này. Kiểm tra lại rồi lưu."));
}

std::string error_text(std::uint16_t status, std::string_view code, std::string_view message) {
  static constexpr halmo_proto::words::Phrase kTexts[] = {
      {"offline", "Âm ly đang mất kết nối. Thử lại khi có kết nối."},
      {"no_place", "Thiết bị chưa gán nhà. Chọn nơi cho thiết bị ở Cài đặt."},
      {"not_found", "Không tìm thấy dữ liệu này. Tải lại trang."},
      {"not_playing", "Âm ly đang không phát. Bật phát rồi lưu lại."},
      {"unsupported", "Thiết bị này không có mức nền loa."},
  };
  // A network error shows its own message when it has one. A bad request's trimmed message is
  // treated as a check code.
  if (code == "network" && !message.empty()) return std::string(message);
  if (code == "bad_request") return check_text(text::trim(message));
  if (const auto known = halmo_proto::words::phrase_of(kTexts, code)) return std::string(*known);
  // Unknown codes are split only by status: 500 and above is a server failure, anything lower
  // reads as not saved.
  return std::string(status >= 500 ? kServerFailed : kNotSaved);
}

// ---- The export.

namespace {

using xlsx::Cell;

constexpr std::int64_t kSerialOfEpoch = 25569;  // 1970-01-01 in the spreadsheet's day count

// The spreadsheet date of the local day holding t.
Cell local_date(std::int64_t t, std::int32_t tz) {
  // Local day number plus the epoch serial; local day 0 becomes serial 25569. add_sat keeps the
  // sum from overflowing.
  return Cell::date(static_cast<double>(civil::add_sat(local_day(t, tz), kSerialOfEpoch)));
}

// Date and time of t as one spreadsheet serial, computed by xlsx::serial with the same tz.
Cell moment(std::int64_t t, std::int32_t tz) { return Cell::date_time(xlsx::serial(t, tz)); }

Cell trimmed(std::string_view s) { return Cell::text(text::trim(s)); }
Cell trimmed_by(const std::optional<std::string>& by) { return by ? trimmed(std::string_view(*by)) : Cell{}; }

// A stored value a spreadsheet can count with, else its text as it is.
Cell number_or_text(std::string_view value) {
  // Only the trimmed text is tested, but non-numbers keep their original spacing. "inf" reads but
  // is not finite, so it stays text.
  const std::optional<double> x = read_real(text::trim(value));
  if (x && std::isfinite(*x)) return Cell::number(*x);
  return Cell::text(value);
}

std::string_view source_label(std::string_view source) {
  if (source == "app") return "App";
  if (source == "luat") return "Luật tự động";
  // Any source other than app or rules is shown as the device.
  return "Thiết bị";
}

constexpr std::size_t kConfigDetail = 16;  // the 0-based column of "Chi tiết"

struct ExportRow {
  // Sort key: the record's time, or for a harvest its day value.
  std::int64_t at;
  std::uint8_t kind;  // events, configurations, interventions, harvests
  // Cells line up with the columns export_book declares. A shorter row leaves the later columns
  // empty.
  std::vector<Cell> cells;
};

std::string zone_text(std::int32_t tz) {
  // Offset 420 minutes has its own name. Other offsets show the hours of tz / 60, so -300 gives
  // "UTC-5" and 0 gives "UTC+0".
  if (tz == 420) return "Giờ Việt Nam (UTC+7)";
  const std::int32_t hours = tz / 60;
  return std::string("UTC") + (hours < 0 ? "-" : "+") + std::to_string(hours < 0 ? -static_cast<std::int64_t>(hours) : hours);
}

// yyyymmdd of the local day holding t.
std::string compact_date(std::int64_t t, std::int32_t tz) {
  const civil::Date d = civil::date_of(local_day(t, tz));
  // The year is written unpadded, while month and day are padded to two digits, giving yyyymmdd
  // for four-digit years.
  std::string out = std::to_string(d.year);
  text::append_padded(out, d.month, 2);
  text::append_padded(out, d.day, 2);
  return out;
}

}  // namespace

// Unlike the day view, rows here go oldest first, and records at equal times are ordered by kind.
// Controls and configurations fill columns 0–9, the manual records columns 0–15. A configuration's
// sorted JSON body goes into column 16, "Chi tiết". Harvests use a date-only cell and convert
// grams to kilograms.
std::vector<std::vector<Cell>> export_rows(const proto::Journal& journal, std::int32_t tz) {
  std::vector<ExportRow> rows;
  rows.reserve(journal.events.size() + journal.configs.size() + journal.interventions.size() +
               journal.harvests.size());
  for (const proto::ControlEvent& e : journal.events)
    rows.push_back({e.ts, 0,
                    {moment(e.ts, tz), Cell::text("Điều khiển"), Cell::text(event_text(e)),
                     Cell::text(device_text(e.device)), Cell::text(e.uid), Cell::text(e.point),
                     e.old_value ? number_or_text(*e.old_value) : Cell{}, number_or_text(e.new_value),
                     Cell::text(source_label(e.source)), trimmed_by(e.by)}});
  for (const proto::ConfigVersion& c : journal.configs) {
    std::vector<Cell> cells{moment(c.ts, tz), Cell::text("Cấu hình"), Cell::text(config_text(c)),
                            Cell::text(device_text(c.device)), Cell::text(c.uid), Cell::text(c.what), Cell{}, Cell{},
                            Cell::text(c.by ? "App" : "Thiết bị"), trimmed_by(c.by)};
    // Pads the row with empty cells up to column 16, so the body lands under "Chi tiết".
    cells.resize(kConfigDetail);
    cells.push_back(Cell::text(halmo_proto::json::write(halmo_proto::json::sorted_deep(c.body))));
    rows.push_back({c.ts, 1, std::move(cells)});
  }
  for (const proto::Intervention& i : journal.interventions)
    rows.push_back({i.start, 2,
                    {moment(i.start, tz), Cell::text("Việc làm tay"), Cell::text(proto::intervention_label(i.kind)),
                     Cell{}, Cell{}, Cell{}, Cell{}, Cell{}, Cell::text("Người ghi"), trimmed_by(i.by), trimmed(i.area),
                     trimmed(i.reason), trimmed(i.note), Cell{}, Cell{}, i.end ? moment(*i.end, tz) : Cell{}}});
  for (const proto::Harvest& h : journal.harvests)
    rows.push_back({h.day, 3,
                    {local_date(h.day, tz), Cell::text("Thu hoạch"), Cell::text(harvest_text(h)), Cell{}, Cell{},
                     Cell{}, Cell{}, Cell{}, Cell::text("Người ghi"), trimmed_by(h.by), trimmed(h.floor), Cell{},
                     trimmed(h.note), h.nests ? Cell::number(*h.nests) : Cell{},
                     h.grams ? Cell::number(*h.grams / 1000.0) : Cell{}}});
  // Stable, so rows of the same time and kind keep their input order.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const ExportRow& a, const ExportRow& b) { return std::tie(a.at, a.kind) < std::tie(b.at, b.kind); });

  std::vector<std::vector<Cell>> out;
  out.reserve(rows.size());
  for (ExportRow& row : rows) out.push_back(std::move(row.cells));
  return out;
}

halmo_proto::Result<std::string, std::string> export_book(const proto::Journal& journal, std::string_view house,
                                                          std::int64_t from, std::int64_t to, std::int64_t now,
                                                          bool complete, std::int32_t tz) {
  // Two sheets: the journal itself, and a sheet of facts about the export.
  std::vector<xlsx::Sheet> sheets(2);
  xlsx::Sheet& sheet = sheets[0];
  sheet.name = "Nhật ký";
  sheet.cols = {{"Thời điểm", 17},   {"Loại", 13},        {"Nội dung", 38},    {"Thiết bị", 20}, {"Mã thiết bị", 22},
                {"Điểm", 11},        {"Giá trị cũ", 12},  {"Giá trị mới", 12}, {"Nguồn", 10},    {"Người", 24},
                {"Khu / tầng", 14},  {"Lý do", 24},       {"Ghi chú", 30},     {"Số tổ", 8},     {"Khối lượng (kg)", 15},
                {"Kết thúc", 17},    {"Chi tiết", 40}};
  sheet.rows = export_rows(journal, tz);

  const auto count = [](std::size_t n) { return Cell::number(static_cast<double>(n)); };
  xlsx::Sheet& info = sheets[1];
  info.name = "Thông tin";
  info.cols = {{"Mục", 24}, {"Giá trị", 60}};
  info.rows = {
      {Cell::text("Nhà"), Cell::text(house)},
      {Cell::text("Từ ngày"), local_date(from, tz)},
      {Cell::text("Đến ngày"), local_date(civil::sub_sat(to, 1), tz)},
      {Cell::text("Tải lúc"), moment(now, tz)},
      {Cell::text("Múi giờ"), Cell::text(zone_text(tz))},
      {Cell::text("Điều khiển"), count(journal.events.size())},
      {Cell::text("Cấu hình (lịch, ngưỡng)"), count(journal.configs.size())},
      {Cell::text("Việc làm tay"), count(journal.interventions.size())},
      {Cell::text("Thu hoạch"), count(journal.harvests.size())},
  };
  // An incomplete export gets a note telling the reader to choose a shorter range.
  if (!complete)
    info.rows.push_back({Cell::text("Lưu ý"), Cell::text("Chưa đủ: khoảng này nhiều dòng quá, file chỉ có phần mới "
                                                         "nhất. Chọn khoảng ngắn hơn.")});
  info.rows.push_back({Cell::text("Cột Chi tiết"), Cell::text("Lịch phát, ngưỡng dòng: nguyên văn thiết bị báo (JSON).")});

  auto file = xlsx::workbook(sheets);
  // Any workbook failure is reported with the same "not saved" sentence the form errors use.
  if (!file) return halmo_proto::Err(std::string(kNotSaved));
  return std::move(file).value();
}

std::string export_name(std::string_view house, std::int64_t from, std::int64_t to, std::int32_t tz) {
  const std::string cleaned = dlclip::clean_name(house);
  // The cleaned house name follows after " - ", and a name that cleans to nothing gets the default
  // title. The range uses the days of from and to - 1 as yyyymmdd.
  std::string name = cleaned.empty() ? std::string("Nhật ký nhà") : "Nhật ký nhà - " + cleaned;
  name += " - " + compact_date(from, tz) + "-" + compact_date(civil::sub_sat(to, 1), tz) + ".xlsx";
  return name;
}

std::vector<std::pair<std::string, std::string>> baseline_rows(const proto::Baselines& baselines, std::int32_t tz) {
  // Always four rows in this fixed order, each found by its line code. A missing baseline reads
  // "Chưa lưu".
  static constexpr std::pair<std::string_view, std::string_view> kLines[] = {
      {"1l", "Kênh 1, loa trái"}, {"1r", "Kênh 1, loa phải"}, {"2l", "Kênh 2, loa trái"}, {"2r", "Kênh 2, loa phải"}};
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& entry : kLines) {
    const std::string_view line = entry.first;  // clang 14 cannot capture a structured binding
    const auto saved = std::find_if(baselines.lines.begin(), baselines.lines.end(),
                                    [line](const proto::Baseline& b) { return b.line == line; });
    out.emplace_back(entry.second, saved == baselines.lines.end() ? std::string("Chưa lưu") : baseline_text(*saved, tz));
  }
  return out;
}

// ---- Writing to it.

namespace {
namespace entry {

// Each profile field's sentences: when its box does not read, and when its
// value lies out of range.
struct FieldTexts {
  std::string_view unread;
  std::string_view out_of_range;
};
// Indexed by field number 0–9, the same numbers that only_field switches on and that to_profile
// reports. The text fields cannot fail to read, so their first sentence is empty.
constexpr FieldTexts kProfileTexts[] = {
    {"", "Tỉnh dài tối đa 60 ký tự."},
    {"Vĩ độ là số, ví dụ 12,25.", "Vĩ độ từ −90 đến 90."},
    {"Kinh độ là số, ví dụ 109,19.", "Kinh độ từ −180 đến 180."},
    {"Năm xây là số, ví dụ 2018.", "Năm xây từ 1950 đến 2100."},
    {"Số tầng là số nguyên.", "Số tầng từ 1 đến 20."},
    {"Diện tích là số, ví dụ 120.", "Diện tích một sàn từ 1 đến 10 000 m²."},
    {"Số lỗ ra vào là số nguyên.", "Số lỗ ra vào từ 0 đến 50."},
    {"", "Hướng lỗ dài tối đa 60 ký tự."},
    {"Khoảng cách là số mét, ví dụ 500.", "Khoảng cách từ 0 đến 100 000 m."},
    {"", "Ghi chú dài tối đa 500 ký tự."},
};
// Ten fields: to_profile loops over this many and only_field's cases cover them all.
constexpr std::uint8_t kProfileFields = std::size(kProfileTexts);
constexpr std::string_view kProfileWhole = "Có ô chưa đúng. Kiểm tra lại rồi lưu.";
constexpr std::string_view kNotEntered = "Chưa nhập";

// A decimal box into `out`: blank leaves it absent; false when it does not read.
bool read_real(std::string_view typed, std::optional<double>& out) {
  const fmt::TypedNumber n = fmt::parse_decimal(typed);
  if (n.kind == fmt::TypedNumber::Kind::Number) out = n.value;
  // A blank box is accepted and leaves `out` untouched. Only a refusal returns false.
  return n.kind != fmt::TypedNumber::Kind::Refused;
}

bool read_whole(std::string_view typed, std::optional<std::int32_t>& out) {
  const TypedInt n = read_int(typed);
  if (n.kind == TypedInt::Kind::Number) out = n.value;
  return n.kind != TypedInt::Kind::Refused;
}

// A profile holding only field `field` of `p`: each range is checked on its
// own, so the refusal names the field that broke it.
halmo_proto::nhatky::HouseProfile only_field(const halmo_proto::nhatky::HouseProfile& p, std::uint8_t field) {
  halmo_proto::nhatky::HouseProfile one;
  // Field 9 and any higher number fall to the note. loudspeaker_ok is never copied here, so only
  // the whole-profile check in to_profile covers it.
  switch (field) {
    case 0: one.province = p.province; break;
    case 1: one.lat = p.lat; break;
    case 2: one.lon = p.lon; break;
    case 3: one.built_year = p.built_year; break;
    case 4: one.floors = p.floors; break;
    case 5: one.area_m2 = p.area_m2; break;
    case 6: one.entrances = p.entrances; break;
    case 7: one.entrance_dir = p.entrance_dir; break;
    case 8: one.residential_m = p.residential_m; break;
    default: one.note = p.note; break;
  }
  return one;
}

// A display text, "Chưa nhập" when blank.
std::string shown(std::string text) {
  // Blankness is judged after trimming, but the text itself is returned as given. Callers pass
  // already trimmed text.
  return halmo_proto::text::trim(text).empty() ? std::string(kNotEntered) : std::move(text);
}

// A number's text with its unit, "Chưa nhập" when there is none.
std::string shown_with_unit(std::string number, std::string_view unit) {
  // The unit is appended straight after the number, so callers include their own space, as in "
  // m".
  return number.empty() ? std::string(kNotEntered) : std::move(number) + std::string(unit);
}

}  // namespace entry
}  // namespace

std::optional<std::int64_t> num(std::string_view s) {
  // ASCII digits only: no sign, no spaces and no empty text. parse_i64 decides on overflow.
  if (s.empty()) return std::nullopt;
  for (const char c : s)
    if (!halmo_proto::text::is_ascii_digit(c)) return std::nullopt;
  return halmo_proto::text::parse_i64(s);
}

std::optional<std::int64_t> parse_date(std::string_view s, std::int32_t tz) {
  // Reads "year-month-day" after trimming, splitting at the first and second '-', so a negative
  // year fails in num. Local midnight is day × 86400 − tz × 60; with tz 420 it falls 25 200
  // seconds before UTC midnight.
  const auto year_rest = halmo_proto::text::split_once(halmo_proto::text::trim(s), '-');
  if (!year_rest) return std::nullopt;
  const auto month_day = halmo_proto::text::split_once(year_rest->second, '-');
  if (!month_day) return std::nullopt;
  const auto year = num(year_rest->first);
  const auto month = num(month_day->first);
  const auto day = num(month_day->second);
  if (!year || !month || !day) return std::nullopt;
  const auto n = days_of(*year, *month, *day);
  if (!n) return std::nullopt;
  std::int64_t midnight = 0;
  // A year far beyond any calendar still parses; its second does not exist.
  if (__builtin_mul_overflow(*n, civil::kSecondsPerDay, &midnight) ||
      __builtin_sub_overflow(midnight, clamped(tz) * 60, &midnight)) {
    return std::nullopt;
  }
  return midnight;
}

std::optional<std::int64_t> parse_datetime(std::string_view s, std::int32_t tz) {
  // Reads "dateThh:mm" with optional ":ss". A fraction after the seconds is cut off at the point
  // and never read. Example: "…T07:05:09.5" adds 7×3600 + 5×60 + 9 = 25 509 seconds to the local
  // midnight.
  const auto date_time = halmo_proto::text::split_once(halmo_proto::text::trim(s), 'T');
  if (!date_time) return std::nullopt;
  const auto midnight = parse_date(date_time->first, tz);
  if (!midnight) return std::nullopt;
  const auto hours_rest = halmo_proto::text::split_once(date_time->second, ':');
  if (!hours_rest) return std::nullopt;
  std::string_view minutes_text = hours_rest->second;
  std::int64_t seconds = 0;
  if (const auto minutes_rest = halmo_proto::text::split_once(minutes_text, ':')) {
    minutes_text = minutes_rest->first;
    const std::string_view seconds_text = minutes_rest->second;
    // A third colon is refused, and so are seconds above 59. No leap second is accepted.
    if (seconds_text.find(':') != std::string_view::npos) return std::nullopt;
    const auto whole = num(seconds_text.substr(0, seconds_text.find('.')));
    if (!whole || *whole > 59) return std::nullopt;
    seconds = *whole;
  }
  const auto hours = num(hours_rest->first);
  const auto minutes = num(minutes_text);
  if (!hours || !minutes || *hours > 23 || *minutes > 59) return std::nullopt;
  std::int64_t t = 0;
  // The offsets are at most 86 399 seconds, but the sum with a far-out midnight can still
  // overflow, which is refused.
  if (__builtin_add_overflow(*midnight, *hours * 3600 + *minutes * 60 + seconds, &t)) return std::nullopt;
  return t;
}

// Drops spaces, dots, no-break spaces and narrow no-break spaces anywhere as digit group
// separators, so "12.345" reads as 12345 and "1 000 000" as 1000000. Blank text is Empty.
// Unreadable text, or a value beyond the int32 range, is Refused.
TypedInt read_int(std::string_view s) {
  static constexpr std::string_view kSeparators[] = {" ", ".", "\u00A0", "\u202F"};
  std::string kept;
  const std::string_view trimmed = halmo_proto::text::trim(s);
  for (std::size_t i = 0; i < trimmed.size();) {
    bool separator = false;
    for (const std::string_view sep : kSeparators) {
      if (trimmed.substr(i).starts_with(sep)) {
        i += sep.size();
        separator = true;
        break;
      }
    }
    if (!separator) kept += trimmed[i++];
  }
  if (kept.empty()) return TypedInt::empty();
  const auto n = halmo_proto::text::parse_i64(kept);
  if (!n || *n < std::numeric_limits<std::int32_t>::min() || *n > std::numeric_limits<std::int32_t>::max()) {
    return TypedInt::refused();
  }
  return TypedInt::number(static_cast<std::int32_t>(*n));
}

std::string int_input(std::optional<std::int32_t> value) { return value ? std::to_string(*value) : std::string(); }

std::string real_input(std::optional<double> value) {
  // Absent and non-finite values give an empty box. The shortest text of the value gets a comma
  // for its point, so 12.25 gives "12,25".
  if (!value || !std::isfinite(*value)) return {};
  std::string out = halmo_proto::number::plain(halmo_proto::number::shortest(*value));
  for (char& c : out)
    if (c == '.') c = ',';
  return out;
}

std::string date_input(std::int64_t t, std::int32_t tz) {
  const civil::Date date = civil::date_of(local_day(t, tz));
  std::string out;
  // The year alone can be negative or run past four digits.
  text::append_padded(out, date.year, 4);
  out += '-';
  text::append_padded(out, date.month, 2);
  out += '-';
  text::append_padded(out, date.day, 2);
  return out;
}

std::string datetime_input(std::int64_t t, std::int32_t tz) { return date_input(t, tz) + "T" + clock(t, tz); }

HarvestForm HarvestForm::make(std::int64_t now, std::int32_t tz) {
  HarvestForm form;
  // A new form starts with today's local date and every other box blank.
  form.day = date_input(now, tz);
  return form;
}

// Checks run in order, and the first failure's sentence is returned: the date, the date not being
// after today, nests readable, weight readable and in range, the nests range, text lengths, and
// last the request's own check.
halmo_proto::Result<halmo_proto::nhatky::HarvestReq, std::string> HarvestForm::to_req(std::int64_t now,
                                                                                   std::int32_t tz) const {
  using Refusal = halmo_proto::Err<std::string>;
  halmo_proto::nhatky::HarvestReq req;
  const auto harvest_day = parse_date(day, tz);
  if (!harvest_day) return Refusal("Chọn ngày thu.");
  // Compared with the start of today, so a harvest dated today passes and tomorrow is refused.
  if (*harvest_day > day_start(now, tz)) return Refusal("Ngày thu chưa tới. Chọn lại.");
  req.day = *harvest_day;

  const TypedInt typed_nests = read_int(nests);
  if (typed_nests.kind == TypedInt::Kind::Refused) return Refusal("Số tổ là số nguyên.");
  if (typed_nests.kind == TypedInt::Kind::Number) req.nests = typed_nests.value;

  const fmt::TypedNumber weight = fmt::parse_decimal(kg);
  if (weight.kind == fmt::TypedNumber::Kind::Refused) return Refusal("Khối lượng là số kg, ví dụ 1,2.");
  if (weight.kind == fmt::TypedNumber::Kind::Number) {
    if (weight.value < 0 || weight.value > 100000) return Refusal("Khối lượng từ 0 đến 100 000 kg.");
    // Within 0 to 100 000 kg the grams fit a 32-bit integer with room to spare.
    req.grams = static_cast<std::int32_t>(halmo_proto::number::round_half_away(weight.value * 1000));
  }

  if (req.nests && (*req.nests < 0 || *req.nests > halmo_proto::nhatky::kMaxNests)) {
    return Refusal("Số tổ từ 0 đến 1 000 000.");
  }

  req.floor = std::string(halmo_proto::text::trim(floor));
  req.note = std::string(halmo_proto::text::trim(note));
  if (halmo_proto::nhatky::short_ok(req.floor)) return Refusal("Tầng dài tối đa 60 ký tự.");
  if (halmo_proto::nhatky::note_ok(req.note)) return Refusal("Ghi chú dài tối đa 500 ký tự.");

  // The request's own check returns a fault, which is turned into its word and then into the same
  // sentence a server refusal of that word would show.
  if (const auto fault = req.check()) return Refusal(check_text(halmo_proto::nhatky::fault_word(*fault)));
  return req;
}

InterventionForm InterventionForm::make(std::int64_t now, std::int32_t tz) {
  InterventionForm form;
  // A new form starts at the kind "doi_bai" and the current local date and time.
  form.kind = "doi_bai";
  form.start = datetime_input(now, tz);
  return form;
}

halmo_proto::Result<halmo_proto::nhatky::InterventionReq, std::string> InterventionForm::to_req(
    std::int64_t now, std::int32_t tz) const {
  using Refusal = halmo_proto::Err<std::string>;
  halmo_proto::nhatky::InterventionReq req;
  const auto begins = parse_datetime(start, tz);
  if (!begins) return Refusal("Chọn ngày giờ bắt đầu.");
  // A start up to one hour after now is accepted. add_sat keeps the bound from overflowing.
  if (*begins > civil::add_sat(now, 3600)) return Refusal("Giờ bắt đầu chưa tới. Chọn lại.");
  req.start = *begins;
  req.kind = kind;
  req.area = std::string(halmo_proto::text::trim(area));
  req.reason = std::string(halmo_proto::text::trim(reason));
  req.note = std::string(halmo_proto::text::trim(note));
  if (halmo_proto::nhatky::short_ok(req.area)) return Refusal("Khu, tầng dài tối đa 60 ký tự.");
  if (halmo_proto::nhatky::note_ok(req.reason)) return Refusal("Lý do dài tối đa 500 ký tự.");
  if (halmo_proto::nhatky::note_ok(req.note)) return Refusal("Ghi chú dài tối đa 500 ký tự.");

  if (const auto fault = req.check()) return Refusal(check_text(halmo_proto::nhatky::fault_word(*fault)));
  return req;
}

// Turns stored numbers back into box text, with comma decimals for reals. loudspeaker_ok is set
// only when the profile knows it; otherwise the form's default stays.
ProfileForm ProfileForm::from_profile(const halmo_proto::nhatky::HouseProfile& profile) {
  ProfileForm form;
  form.province = profile.province;
  form.lat = real_input(profile.lat);
  form.lon = real_input(profile.lon);
  form.built_year = int_input(profile.built_year);
  form.floors = int_input(profile.floors);
  form.area_m2 = real_input(profile.area_m2);
  form.entrances = int_input(profile.entrances);
  form.entrance_dir = profile.entrance_dir;
  form.residential_m = int_input(profile.residential_m);
  form.note = profile.note;
  if (profile.loudspeaker_ok) form.loudspeaker_ok = *profile.loudspeaker_ok ? kLoudspeakerYes : kLoudspeakerNo;
  return form;
}

// Reads the boxes in field order and reports the first unreadable one by its index. Text fields
// are trimmed. The loudspeaker answer is set only for one of its two constants; any other value
// leaves it absent. Then each field is range-checked alone, so the first field out of range is
// named. A failure of the whole check alone is reported under field 9 with the general sentence.
halmo_proto::Result<halmo_proto::nhatky::HouseProfile, ProfileError> ProfileForm::to_profile() const {
  using Refusal = halmo_proto::Err<ProfileError>;
  const auto unread = [](std::uint8_t field) {
    return Refusal(ProfileError{field, std::string(entry::kProfileTexts[field].unread)});
  };
  halmo_proto::nhatky::HouseProfile p;
  p.province = std::string(halmo_proto::text::trim(province));
  if (!entry::read_real(lat, p.lat)) return unread(1);
  if (!entry::read_real(lon, p.lon)) return unread(2);
  if (!entry::read_whole(built_year, p.built_year)) return unread(3);
  if (!entry::read_whole(floors, p.floors)) return unread(4);
  if (!entry::read_real(area_m2, p.area_m2)) return unread(5);
  if (!entry::read_whole(entrances, p.entrances)) return unread(6);
  p.entrance_dir = std::string(halmo_proto::text::trim(entrance_dir));
  if (!entry::read_whole(residential_m, p.residential_m)) return unread(8);
  p.note = std::string(halmo_proto::text::trim(note));
  if (loudspeaker_ok == kLoudspeakerNo || loudspeaker_ok == kLoudspeakerYes) {
    p.loudspeaker_ok = loudspeaker_ok == kLoudspeakerYes;
  }

  // Fields are checked one at a time so the refusal can name the first field whose own range
  // fails.
  for (std::uint8_t field = 0; field < entry::kProfileFields; ++field) {
    if (entry::only_field(p, field).check()) {
      return Refusal(ProfileError{field, std::string(entry::kProfileTexts[field].out_of_range)});
    }
  }
  if (p.check()) return Refusal(ProfileError{9, std::string(entry::kProfileWhole)});
  return p;
}

std::vector<std::pair<std::string, std::string>> profile_rows(const halmo_proto::nhatky::HouseProfile& profile) {
  const std::string lat = real_input(profile.lat);
  const std::string lon = real_input(profile.lon);
  // Coordinates show only when both latitude and longitude are present; one of them alone reads
  // "Chưa nhập".
  const std::string coordinates = lat.empty() || lon.empty() ? std::string(entry::kNotEntered) : lat + ", " + lon;
  std::string loudspeaker = "Chưa rõ";
  // An unknown loudspeaker answer reads "Chưa rõ" rather than "Chưa nhập".
  if (profile.loudspeaker_ok) loudspeaker = *profile.loudspeaker_ok ? "Có" : "Không";
  return {
      {"Tỉnh", entry::shown(std::string(halmo_proto::text::trim(profile.province)))},
      {"Toạ độ (vĩ độ, kinh độ)", coordinates},
      {"Năm xây", entry::shown(int_input(profile.built_year))},
      {"Số tầng", entry::shown(int_input(profile.floors))},
      {"Diện tích một sàn", entry::shown_with_unit(real_input(profile.area_m2), " m²")},
      {"Số lỗ ra vào", entry::shown(int_input(profile.entrances))},
      {"Hướng lỗ", entry::shown(std::string(halmo_proto::text::trim(profile.entrance_dir)))},
      {"Khoảng cách tới khu dân cư", entry::shown_with_unit(int_input(profile.residential_m), " m")},
      {"Được dùng loa phóng", loudspeaker},
      {"Ghi chú", entry::shown(std::string(halmo_proto::text::trim(profile.note)))},
  };
}

}  // namespace halmo_client::nhatky
