/*
 * Reads an amplifier's live metrics out of a DeviceState and turns them into the texts, levels,
 * dots and meter positions the views show. Metric keys join a channel number or a line key such as
 * "1l" with a suffix, giving names like "ch1_play" or "ch1l_state". State words are looked up in
 * kStates for text, cause and level, and in kSpeakerRows for the speaker card. faults,
 * fault_reason and tile_line judge only metrics no older than kFreshSeconds, while lines, summary
 * and speaker read whatever values are present.
 */
#include "halmo_client/amp.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "halmo_client/fmt.hpp"
#include "halmo_proto/kind.hpp"
#include "halmo_proto/number.hpp"
#include "halmo_proto/text.hpp"

namespace halmo_client::amp {
namespace {

namespace num = halmo_proto::number;
using halmo_proto::value::Value;

// Metrics older than this many seconds are treated as stale.
constexpr double kFreshSeconds = 300;
// A narrow no-break space placed between a number and its unit.
constexpr std::string_view kUnitSpace = "\u202F";
constexpr std::string_view kSep = " \u00B7 ";

struct StateRow {
  std::string_view word;
  std::string_view text;
  std::string_view cause;  // empty for the words that are no fault
  Level level;
};

// Lookups are linear and exact, so a state word must match in case; a word not listed has no cause
// and Normal level.
constexpr StateRow kStates[] = {
    {"OK", "Tốt", "", Level::Normal},
    {"LEARNING", "Đang học chuẩn", "", Level::Normal},
    {"NOT_PLAYING", "Không phát", "", Level::Normal},
    {"DISTORTED", "Méo tiếng", "âm ly clip hoặc tự dao động", Level::Warning},
    {"LOAD_CHANGED", "Tải đổi", "mất nhánh loa, chập, hoặc núm âm ly bị vặn", Level::Warning},
    {"IDLE_NOISE", "Có dòng khi không phát", "ù, tự dao động", Level::Warning},
    {"NO_CURRENT", "Không có dòng", "âm ly chết, đứt dây", Level::Fault},
};

struct LineRow {
  std::string_view key;
  std::string_view label;
  std::string_view short_label;
};

constexpr LineRow kLines[] = {
    {"1l", "Kênh 1, loa trái", "1 trái"},
    {"1r", "Kênh 1, loa phải", "1 phải"},
    {"2l", "Kênh 2, loa trái", "2 trái"},
    {"2r", "Kênh 2, loa phải", "2 phải"},
};

const StateRow* state_row(std::string_view word) {
  for (const auto& row : kStates) {
    if (row.word == word) return &row;
  }
  return nullptr;
}

const LineRow* line_row(std::string_view key) {
  for (const auto& row : kLines) {
    if (row.key == key) return &row;
  }
  return nullptr;
}

// A fault word is one with a cause, here DISTORTED, LOAD_CHANGED, IDLE_NOISE and NO_CURRENT;
// LEARNING, NOT_PLAYING and OK are not.
bool is_fault_word(std::string_view word) {
  const StateRow* row = state_row(word);
  return row != nullptr && !row->cause.empty();
}

Level level_of(std::string_view word) {
  const StateRow* row = state_row(word);
  return row != nullptr ? row->level : Level::Normal;
}

// An unknown line key is shown as the key itself.
std::string label_of(std::string_view line) {
  const LineRow* row = line_row(line);
  return std::string(row != nullptr ? row->label : line);
}

std::string channel_key(int channel, std::string_view suffix) {
  return "ch" + std::to_string(channel) + std::string(suffix);
}

// line_key("1l", "_state") gives "ch1l_state", as channel_key(1, "_play") gives "ch1_play".
std::string line_key(std::string_view line, std::string_view suffix) {
  return "ch" + std::string(line) + std::string(suffix);
}

std::string with_unit(std::string number, std::string_view unit) {
  number.append(kUnitSpace);
  number.append(unit);
  return number;
}

struct SpeakerRow {
  std::string_view word;
  std::string_view title;
  std::string_view note;  // empty for none
};

constexpr SpeakerRow kSpeakerRows[] = {
    {"OK", "Đang phát, bình thường", ""},
    {"LEARNING", "Đang học mức chuẩn", ""},
    {"NOT_PLAYING", "Đang nghỉ", ""},
    {"DISTORTED", "Méo tiếng", "Âm ly quá tải hoặc tự dao động."},
    {"IDLE_NOISE", "Có dòng khi không phát", "Âm ly ù hoặc tự dao động."},
    {"NO_CURRENT", "Không kêu", "Âm ly chết hoặc đứt dây loa."},
};

}  // namespace

std::optional<std::string> text(const DeviceState& state, std::string_view key) {
  const Value* v = state.metric(key);
  // A present but non-text value gives nullopt, as a missing key does.
  if (v == nullptr || !v->is_text()) return std::nullopt;
  return *v->as_text();
}

std::optional<double> number(const DeviceState& state, std::string_view key) { return state.number(key); }

bool playing(const DeviceState& state, int channel) {
  const Value* v = state.metric(channel_key(channel, "_play"));
  // Only a boolean true counts as playing; a missing or non-boolean value does not.
  return v != nullptr && v->as_bool() != nullptr && *v->as_bool();
}

std::optional<double> volume(const DeviceState& state, int channel) {
  return number(state, channel_key(channel, "_vol"));
}

std::optional<std::string> file(const DeviceState& state, int channel) {
  return text(state, channel_key(channel, "_file"));
}

std::optional<std::uint64_t> sched_slot(const DeviceState& state, int channel) {
  const std::optional<double> x = number(state, channel_key(channel, "_sched_slot"));
  // The metric is 1-based and is returned 0-based, so 3 becomes slot index 2; values below 1 give
  // nullopt.
  if (!x || *x < 1) return std::nullopt;
  return num::saturate_u64(*x) - 1;
}

std::optional<std::uint8_t> volume_to_send(double x) {
  // Infinite or NaN input gives nothing. Otherwise 49.5 rounds to 50, -3 ends at 0 and 250 at 100.
  if (!std::isfinite(x)) return std::nullopt;
  const double rounded = std::clamp(num::round_half_away(x), 0.0, 100.0);
  return static_cast<std::uint8_t>(rounded);
}

std::string playing_text(std::uint64_t channels) {
  if (channels == 0) return "Không phát";
  return std::to_string(channels) + " kênh đang phát";
}

std::string state_text(std::string_view word) {
  const StateRow* row = state_row(word);
  return std::string(row != nullptr ? row->text : word);
}

std::string state_long(std::string_view word) {
  const StateRow* row = state_row(word);
  if (row == nullptr || row->cause.empty()) return state_text(word);
  return std::string(row->text) + " (" + std::string(row->cause) + ")";
}

std::string fault_text(std::string_view line, std::string_view word) {
  return label_of(line) + ": " + halmo_proto::text::lower(state_text(word));
}

std::string fault_long(std::string_view line, std::string_view word) {
  const StateRow* row = state_row(word);
  if (row == nullptr || row->cause.empty()) return fault_text(line, word);
  return fault_text(line, word) + " (" + std::string(row->cause) + ")";
}

std::vector<Fault> faults(const DeviceState& state, double now) {
  const auto& live = state.live;
  // Only an online amplifier that has a metrics time can report faults.
  if (state.device.kind != halmo_proto::kind::Kind::Amp || !live.online || !live.metrics_at) return {};
  const double age = now - *live.metrics_at;
  // A non-finite age fails the isfinite test and is judged fresh, as is a metrics time ahead of
  // now.
  if (std::isfinite(age) && age > kFreshSeconds) return {};
  std::vector<Fault> out;
  // Lines are visited in kLineKeys order, so faults come out in that order.
  for (const std::string_view line : kLineKeys) {
    const std::optional<std::string> word = text(state, line_key(line, "_state"));
    if (word && is_fault_word(*word)) out.push_back({std::string(line), *word});
  }
  return out;
}

std::optional<Graded> fault_reason(const DeviceState& state, double now) {
  const std::vector<Fault> found = faults(state, now);
  if (found.empty()) return std::nullopt;
  Level worst = Level::Normal;
  // Uses Level's ordering, so worst is the highest level found.
  for (const Fault& f : found) worst = std::max(worst, level_of(f.word));
  // A single fault names its line; two or more give only their count.
  if (found.size() == 1) return Graded{fault_text(found.front().line, found.front().word), worst};
  return Graded{std::to_string(found.size()) + " đường loa lỗi", worst};
}

std::array<LineView, 4> lines(const DeviceState& state) {
  std::array<LineView, 4> out;
  // Each entry gets its key and label even without data. State, current and gain stay empty when
  // their metrics are missing, and the text then shows kNoData.
  for (std::size_t i = 0; i < kLineKeys.size(); ++i) {
    const std::string_view key = kLineKeys[i];
    LineView& line = out[i];
    line.key = std::string(key);
    line.label = label_of(key);
    line.state = text(state, line_key(key, "_state"));
    line.text = line.state ? state_text(*line.state) : std::string(fmt::kNoData);
    line.level = line.state ? level_of(*line.state) : Level::Normal;
    line.ma = number(state, line_key(key, "_ma"));
    line.gain = number(state, line_key(key, "_gain_pct"));
  }
  return out;
}

std::string dots_spoken(const DeviceState& state) {
  std::string out = "Đường loa: ";
  bool first = true;
  // Joins, with commas, each line's short label and its lowered state text into one spoken
  // sentence.
  for (const LineView& line : lines(state)) {
    if (!first) out.append(", ");
    first = false;
    const LineRow* row = line_row(line.key);
    out.append(row != nullptr ? row->short_label : std::string_view(line.key));
    out.push_back(' ');
    out.append(halmo_proto::text::lower(line.text));
  }
  return out;
}

Dot dot(const LineView& line) {
  switch (line.level) {
    case Level::Warning: return Dot::Warn;
    case Level::Fault: return Dot::Bad;
    // Among Normal-level states only "OK" is a green dot. LEARNING, NOT_PLAYING, unknown words and
    // a missing state all show as idle.
    case Level::Normal: return line.state == "OK" ? Dot::Ok : Dot::Idle;
  }
  // Reached only for a Level value outside the three handled cases.
  return Dot::Bad;
}

Speaker speaker(const LineView& line) {
  Speaker out;
  out.dot = dot(line);
  if (!line.state) {
    out.title = std::string(fmt::kNoData);
    return out;
  }
  const std::string& word = *line.state;
  // LOAD_CHANGED splits on gain against 100. Below is weaker and above is stronger, each with a
  // meter; exactly 100, or no gain, gives the general wording with no meter.
  if (word == "LOAD_CHANGED") {
    if (line.gain && *line.gain < 100) {
      out.title = "Kêu yếu hơn bình thường";
      out.note = "Có thể mất một nhánh loa hoặc núm âm ly bị vặn nhỏ.";
      out.meter = meter_pos(*line.gain);
    } else if (line.gain && *line.gain > 100) {
      out.title = "Kêu mạnh hơn bình thường";
      out.note = "Có thể chập dây loa hoặc núm âm ly bị vặn to.";
      out.meter = meter_pos(*line.gain);
    } else {
      out.title = "Kêu khác bình thường";
      out.note = "Có thể mất nhánh loa, chập dây, hoặc núm âm ly bị vặn.";
    }
    return out;
  }
  const auto* row = std::find_if(std::begin(kSpeakerRows), std::end(kSpeakerRows),
                                 [&](const SpeakerRow& r) { return r.word == word; });
  // A word found in neither table is shown raw as the title.
  if (row == std::end(kSpeakerRows)) {
    out.title = word;
    return out;
  }
  out.title = std::string(row->title);
  if (!row->note.empty()) out.note = std::string(row->note);
  // OK places the meter at the gain's position, or at the middle (50) when there is no gain;
  // NO_CURRENT pins it to the bottom (4).
  if (word == "OK") out.meter = line.gain ? meter_pos(*line.gain) : 50.0;
  if (word == "NO_CURRENT") out.meter = 4.0;
  return out;
}

Summary summary(const DeviceState& state) {
  Summary out;
  for (const LineView& line : lines(state)) {
    if (!line.state) continue;
    // Lines without a state are not counted at all; faulty counts every non-Normal level, warnings
    // included.
    ++out.reporting;
    if (*line.state == "OK") ++out.ok;
    if (line.level != Level::Normal) ++out.faulty;
    out.worst = std::max(out.worst, line.level);
  }
  // Only channels 1 and 2 are counted.
  out.playing = static_cast<std::uint8_t>((playing(state, 1) ? 1 : 0) + (playing(state, 2) ? 1 : 0));
  return out;
}

std::string pct_text(std::optional<double> x) {
  if (!x || !std::isfinite(*x)) return std::string(fmt::kDash);
  return with_unit(std::to_string(num::saturate_i64(num::round_half_away(*x))), "%");
}

std::string ma_text(std::optional<double> x) {
  if (!x || !std::isfinite(*x)) return std::string(fmt::kDash);
  // A speaker current keeps the ASCII "-" ("-3,5 mA").
  if (std::fabs(*x) < 10) return with_unit(num::comma_decimal(*x, {.decimals = 1}), "mA");
  // From 10 mA in size upward the value is rounded half away from zero to a whole number, so 12.5
  // reads 13 and -12.5 reads -13.
  return with_unit(std::to_string(num::saturate_i64(num::round_half_away(*x))), "mA");
}

double meter_pos(double gain) {
  // Maps gain 40 to 0 and gain 160 to 100 on a straight line, so gain 100 sits at 50 and gain 70
  // at 25; the result is then kept within 4 to 96.
  const double pos = ((gain / 100 - 0.4) / 1.2) * 100;
  if (!(pos > 4)) return 4;  // NaN too
  return std::min(pos, 96.0);
}

std::string file_line(const DeviceState& state, int channel) {
  const std::optional<std::string> f = file(state, channel);
  // With no file metric, the test-tone name is shown.
  if (playing(state, channel)) return "Đang phát " + (f ? *f : std::string("âm thử"));
  return "Đã dừng" + std::string(kSep) + (f ? *f : std::string("âm thử"));
}

std::string log_key(const DeviceState& state) {
  using halmo_proto::kind::Kind;
  std::string out;
  // Only points that keeps_changes allows are included, each followed by '|' (missing ones as
  // "?"), with the online flag last; two states with equal keys agree on all of these.
  for (const auto& point : halmo_proto::kind::fixed_points(Kind::Amp)) {
    if (!halmo_proto::kind::keeps_changes(Kind::Amp, point.key)) continue;
    const Value* v = state.metric(point.key);
    out.append(v != nullptr ? halmo_proto::value::display(*v) : std::string("?"));
    out.push_back('|');
  }
  out.append(state.live.online ? "on" : "off");
  return out;
}

std::optional<Graded> tile_line(const DeviceState& state, double now) {
  const auto& live = state.live;
  // A device never seen gets no line.
  if (!live.seen) return std::nullopt;
  if (!live.online) {
    return Graded{fmt::tile_status(false, live.last_seen, now).value_or(std::string(fmt::kOffline)), Level::Fault};
  }
  // Faults are checked before staleness. fault_reason already yields nothing for stale metrics, so
  // a stale tile falls through to showing its age.
  if (auto reason = fault_reason(state, now)) return reason;
  if (!live.metrics_at) return Graded{std::string(fmt::kNoData), Level::Normal};
  const double age = now - *live.metrics_at;
  if (std::isfinite(age) && age > kFreshSeconds) return Graded{fmt::age(live.metrics_at, now), Level::Normal};
  return Graded{playing_text(summary(state).playing), Level::Normal};
}

}  // namespace halmo_client::amp
