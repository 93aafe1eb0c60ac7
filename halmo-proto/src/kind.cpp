/*
 * Names each device kind by a word and gives each kind a fixed table of points, each with a key, a
 * label, a unit, a value type and a writable flag. point() searches that table first, and for
 * cameras it falls back to detcount for keys the table lacks. keeps_history, keeps_journal and
 * keeps_changes decide, point by point, which stores keep a value. Amp uses explicit key lists;
 * the other kinds derive the answer from the table's type and writable flag. merge_metrics folds
 * fresh metrics into stored ones, and clip_text bounds display text to kMaxDisplayBytes.
 */
#include "halmo_proto/kind.hpp"

#include <algorithm>

#include "halmo_proto/detcount.hpp"
#include "halmo_proto/hb220.hpp"
#include "halmo_proto/text.hpp"
#include "halmo_proto/words.hpp"

namespace halmo_proto::kind {
namespace {

// Short aliases keep the table rows below on one line each.
constexpr PointType kNumber = PointType::Number;
constexpr PointType kOnOff = PointType::OnOff;
constexpr PointType kText = PointType::Text;

// Both points are read-only numbers, so keeps_history keeps both and keeps_journal keeps neither.
constexpr PointDef kThSensor[] = {
    {"temperature", "Nhiệt độ", "°C", kNumber, false},
    {"humidity", "Độ ẩm", "%", kNumber, false},
};

constexpr PointDef kSwitch[] = {
    {"relay", "Trạng thái", "", kOnOff, true},
};

// Every row is a read-only number; point() adds detcount's points for keys not listed here.
constexpr PointDef kCamera[] = {
    {"persons", "Người lúc này", "người", kNumber, false},
    {"person_s", "Có người", "giây/phút", kNumber, false},
    {"motion_s", "Chuyển động", "giây/phút", kNumber, false},
    {"light", "Độ sáng ảnh", "", kNumber, false},
    {"night", "Ngày / đêm", "", kNumber, false},
    {"gain", "Gain", "", kNumber, false},
    {"soc_temp", "Nhiệt camera", "°C", kNumber, false},
    {"fps_main", "Khung hình", "khung/giây", kNumber, false},
    {"fps_sub", "Luồng phụ", "khung/giây", kNumber, false},
    {"thermal_level", "Giữ nhiệt", "bậc", kNumber, false},
    {"rec_mb_min", "Ghi thẻ", "MB/phút", kNumber, false},
    {"rec_gb_day", "Mỗi ngày", "GB/ngày", kNumber, false},
    {"rec_saving", "Giảm dung lượng", "%", kNumber, false},
    {"det_on", "Nhận diện", "", kNumber, false},
    {"det_total", "Tổng vật thấy", "", kNumber, false},
};

// Only the play flags and volumes are writable. The history, journal and change decisions for Amp
// come from the key lists below, not from these types.
constexpr PointDef kAmp[] = {
    {"ch1_play", "Amply 1 phát", "", kOnOff, true},
    {"ch2_play", "Amply 2 phát", "", kOnOff, true},
    {"ch1_vol", "Âm lượng amply 1", "%", kNumber, true},
    {"ch2_vol", "Âm lượng amply 2", "%", kNumber, true},
    {"ch1_file", "File amply 1", "", kText, false},
    {"ch2_file", "File amply 2", "", kText, false},
    {"ch1l_state", "Trạng thái amply 1 trái", "", kText, false},
    {"ch1r_state", "Trạng thái amply 1 phải", "", kText, false},
    {"ch2l_state", "Trạng thái amply 2 trái", "", kText, false},
    {"ch2r_state", "Trạng thái amply 2 phải", "", kText, false},
    {"ch1l_ma", "Dòng amply 1 trái", "mA", kNumber, false},
    {"ch1r_ma", "Dòng amply 1 phải", "mA", kNumber, false},
    {"ch2l_ma", "Dòng amply 2 trái", "mA", kNumber, false},
    {"ch2r_ma", "Dòng amply 2 phải", "mA", kNumber, false},
    {"ch1l_gain_pct", "Gain amply 1 trái", "%", kNumber, false},
    {"ch1r_gain_pct", "Gain amply 1 phải", "%", kNumber, false},
    {"ch2l_gain_pct", "Gain amply 2 trái", "%", kNumber, false},
    {"ch2r_gain_pct", "Gain amply 2 phải", "%", kNumber, false},
    {"ch1_sched_slot", "Khung lịch amply 1", "", kNumber, false},
    {"ch2_sched_slot", "Khung lịch amply 2", "", kNumber, false},
};

// Outputs do1..do4 are writable and inputs di1..di4 are not, so only the outputs are journaled.
constexpr PointDef kRelay4[] = {
    {"do1", "Relay 1", "", kOnOff, true},     {"do2", "Relay 2", "", kOnOff, true},
    {"do3", "Relay 3", "", kOnOff, true},     {"do4", "Relay 4", "", kOnOff, true},
    {"di1", "Ngõ vào 1", "", kOnOff, false}, {"di2", "Ngõ vào 2", "", kOnOff, false},
    {"di3", "Ngõ vào 3", "", kOnOff, false}, {"di4", "Ngõ vào 4", "", kOnOff, false},
};

// Only do1 and do2 are writable. Each mbN value has a matching mbN_name and mbN_unit text point.
constexpr PointDef kHb220[] = {
    {"do1", "Ngõ ra 1", "", kOnOff, true},
    {"do2", "Ngõ ra 2", "", kOnOff, true},
    {"di1", "Ngõ vào 1", "", kOnOff, false},
    {"di2", "Ngõ vào 2", "", kOnOff, false},
    {"do1_fault", "Lỗi tải ngõ ra 1", "", kOnOff, false},
    {"do2_fault", "Lỗi tải ngõ ra 2", "", kOnOff, false},
    {"rs_mode", "Cầu RS485", "", kText, false},
    {"rs_line", "Đường RS485", "", kText, false},
    {"rs_err", "Lỗi RS485", "", kNumber, false},
    {"rs_clients", "Máy khách TCP", "", kNumber, false},
    {"mb_err", "Điểm đọc hỏng", "", kNumber, false},
    {"mb1", "Điểm 1", "", kNumber, false},
    {"mb2", "Điểm 2", "", kNumber, false},
    {"mb3", "Điểm 3", "", kNumber, false},
    {"mb4", "Điểm 4", "", kNumber, false},
    {"mb5", "Điểm 5", "", kNumber, false},
    {"mb6", "Điểm 6", "", kNumber, false},
    {"mb7", "Điểm 7", "", kNumber, false},
    {"mb8", "Điểm 8", "", kNumber, false},
    {"mb1_name", "Tên điểm 1", "", kText, false},
    {"mb2_name", "Tên điểm 2", "", kText, false},
    {"mb3_name", "Tên điểm 3", "", kText, false},
    {"mb4_name", "Tên điểm 4", "", kText, false},
    {"mb5_name", "Tên điểm 5", "", kText, false},
    {"mb6_name", "Tên điểm 6", "", kText, false},
    {"mb7_name", "Tên điểm 7", "", kText, false},
    {"mb8_name", "Tên điểm 8", "", kText, false},
    {"mb1_unit", "Đơn vị điểm 1", "", kText, false},
    {"mb2_unit", "Đơn vị điểm 2", "", kText, false},
    {"mb3_unit", "Đơn vị điểm 3", "", kText, false},
    {"mb4_unit", "Đơn vị điểm 4", "", kText, false},
    {"mb5_unit", "Đơn vị điểm 5", "", kText, false},
    {"mb6_unit", "Đơn vị điểm 6", "", kText, false},
    {"mb7_unit", "Đơn vị điểm 7", "", kText, false},
    {"mb8_unit", "Đơn vị điểm 8", "", kText, false},
};

// The catch-all kind reads from any other word and writes as "other".
constexpr words::Table<Kind, 7> kWords{{
    {Kind::ThSensor, "th_sensor"},
    {Kind::Switch, "switch"},
    {Kind::Camera, "camera"},
    {Kind::Amp, "amp"},
    {Kind::Relay4, "relay4"},
    {Kind::Hb220, "hb220"},
    {Kind::Other, "other"},
}};
// Reordering or extending kWords fails to compile unless the table still passes words::in_order.
static_assert(words::in_order(kWords));

// Of Amp's number points, only these four current readings keep history; volumes, gains and
// schedule slots do not.
constexpr std::string_view kAmpHistory[] = {"ch1l_ma", "ch1r_ma", "ch2l_ma", "ch2r_ma"};
constexpr std::string_view kAmpJournal[] = {"ch1_vol", "ch2_vol", "ch1_file", "ch2_file", "ch1_play", "ch2_play"};
constexpr std::string_view kAmpChanges[] = {"ch1_play",   "ch2_play",   "ch1l_state",     "ch1r_state",
                                            "ch2l_state", "ch2r_state", "ch1_sched_slot", "ch2_sched_slot"};

// Linear search, which is enough for the few keys in each list.
template <std::size_t N>
bool contains(const std::string_view (&words)[N], std::string_view key) {
  return std::find(std::begin(words), std::end(words), key) != std::end(words);
}

// Searches only the kind's fixed table, so detcount keys are not found here, and Other finds
// nothing because its table is empty.
const PointDef* fixed_point(Kind kind, std::string_view key) {
  for (const PointDef& def : fixed_points(kind)) {
    if (def.key == key) return &def;
  }
  return nullptr;
}

// size() counts UTF-8 bytes, not one character, so clip_text leaves room for every byte of it.
constexpr std::string_view kEllipsis = "…";

}  // namespace

// Any unknown word, including an empty one, parses as Other, just as "other" does.
Kind parse(std::string_view word) { return words::parse_word(kWords, word).value_or(Kind::Other); }

std::string_view word(Kind kind) { return words::word_of(kWords, kind); }

// The spans point at static arrays, so they stay valid for the whole program.
std::span<const PointDef> fixed_points(Kind kind) {
  switch (kind) {
    case Kind::ThSensor: return kThSensor;
    case Kind::Switch: return kSwitch;
    case Kind::Camera: return kCamera;
    case Kind::Amp: return kAmp;
    case Kind::Relay4: return kRelay4;
    case Kind::Hb220: return kHb220;
    case Kind::Other: break;
  }
  return {};
}

// The fixed table wins, so a camera key found there is never looked up in detcount.
const PointDef* point(Kind kind, std::string_view key) {
  if (const PointDef* def = fixed_point(kind, key)) return def;
  if (kind == Kind::Camera) return detcount::point(key);
  return nullptr;
}

// For other kinds, every Number point keeps history, camera detcount points included; OnOff and
// Text points never do.
bool keeps_history(Kind kind, std::string_view key) {
  if (kind == Kind::Amp) return contains(kAmpHistory, key);
  const PointDef* def = point(kind, key);
  return def != nullptr && def->value_type == PointType::Number;
}

// For example, a Relay4 "do1" is journaled but "di1" is not, and Hb220's "do1_fault" is skipped
// because it is read-only.
bool keeps_journal(Kind kind, std::string_view key) {
  switch (kind) {
    case Kind::Switch:
    case Kind::Relay4:
    case Kind::Hb220: {
      const PointDef* def = fixed_point(kind, key);
      return def != nullptr && def->writable && def->value_type == PointType::OnOff;
    }
    case Kind::Amp: return contains(kAmpJournal, key);
    case Kind::ThSensor:
    case Kind::Camera:
    case Kind::Other: break;
  }
  return false;
}

// Only Amp records changes, and only for its play flags, channel states and schedule slots.
bool keeps_changes(Kind kind, std::string_view key) { return kind == Kind::Amp && contains(kAmpChanges, key); }

// Stale detection keys are erased only when the fresh batch carries detcount::kOnKey, and this
// happens before hb220::merge runs.
void merge_metrics(value::Metrics& stored, const value::Metrics& fresh) {
  if (fresh.find(detcount::kOnKey) != fresh.end()) {
    for (const std::string& key : detcount::stale_keys(stored, fresh)) stored.erase(key);
  }
  hb220::merge(stored, fresh);
}

// Text exactly kMaxDisplayBytes long is returned unchanged. Longer text is cut at the point
// text::floor_char_boundary returns for the limit minus the ellipsis bytes, and the ellipsis is
// appended.
std::string clip_text(std::string_view text) {
  if (text.size() <= kMaxDisplayBytes) return std::string(text);
  const std::size_t cut = text::floor_char_boundary(text, kMaxDisplayBytes - kEllipsis.size());
  std::string out;
  out.reserve(cut + kEllipsis.size());
  out.append(text.substr(0, cut));
  out.append(kEllipsis);
  return out;
}

}  // namespace halmo_proto::kind
