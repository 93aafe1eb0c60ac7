#include "halmo_client/nhatky.hpp"

namespace halmo_client::nhatky {

// ---- Reading the journal.

// ---- Writing to it.

}  // namespace halmo_client::nhatky

#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

#include "halmo_client/civil.hpp"
#include "halmo_client/fmt.hpp"
#include "halmo_proto/number.hpp"
#include "halmo_proto/text.hpp"
#include "halmo_proto/words.hpp"

namespace halmo_client::nhatky {

// The forms' helpers live apart, so they never meet the reading half's names.
namespace {
namespace entry {

namespace words = halmo_proto::words;
using halmo_proto::nhatky::Fault;

// What the server's refusal words say to the user; the forms run the same
// checks before sending, so a refusal reads the same either way.
constexpr words::Phrase kCheckTexts[] = {
    {"thieu", "Nhập số tổ hoặc khối lượng."},
    {"thoi_gian", "Ngày giờ không đúng. Chọn lại."},
    {"loai_la", "Loại việc này máy chủ không nhận. Chọn loại khác."},
    {"dai_qua", "Có ô chữ dài quá. Viết ngắn lại rồi lưu."},
    {"ngoai_khoang", "Có số nằm ngoài khoảng cho phép. Kiểm tra lại rồi lưu."},
};
constexpr std::string_view kCheckOther = "Máy chủ không nhận dữ liệu này. Kiểm tra lại rồi lưu.";

std::string fault_text(Fault fault) {
  return std::string(words::phrase_of(kCheckTexts, halmo_proto::nhatky::fault_word(fault)).value_or(kCheckOther));
}

// The day number of a calendar date; nothing for a month or day outside the
// calendar, or a year whose day number leaves the 64-bit range.
std::optional<std::int64_t> day_number(std::int64_t year, std::int64_t month, std::int64_t day) {
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  const civil::Date date{year, static_cast<int>(month), static_cast<int>(day)};
  const std::int64_t n = civil::day_of(date);
  // A day past the month's end counts on into the next month, and a
  // saturated day number names another date: both fail the round trip.
  if (civil::date_of(n) != date) return std::nullopt;
  return n;
}

// The text up to the first `sep`, and the rest after it; nothing without one.
std::optional<std::pair<std::string_view, std::string_view>> split_at(std::string_view s, char sep) {
  const std::size_t at = s.find(sep);
  if (at == std::string_view::npos) return std::nullopt;
  return std::pair{s.substr(0, at), s.substr(at + 1)};
}

// At least `width` characters, zeros after a "-" that counts among them, as
// "{:04}" and "{:02}" write.
void append_padded(std::string& out, std::int64_t n, std::size_t width) {
  if (n < 0) {
    out += '-';
    width = width > 0 ? width - 1 : 0;
  }
  // The magnitude through unsigned arithmetic: the smallest i64 has no positive.
  const std::uint64_t magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  const std::string digits = std::to_string(magnitude);
  if (digits.size() < width) out.append(width - digits.size(), '0');
  out += digits;
}

std::int64_t today_start(std::int64_t now, std::int32_t tz) {
  return civil::local_day_start(now, civil::clamp_offset(tz));
}

// Each profile field's sentences: when its box does not read, and when its
// value lies out of range.
struct FieldTexts {
  std::string_view unread;
  std::string_view out_of_range;
};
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
constexpr std::uint8_t kProfileFields = std::size(kProfileTexts);
constexpr std::string_view kProfileWhole = "Có ô chưa đúng. Kiểm tra lại rồi lưu.";
constexpr std::string_view kNotEntered = "Chưa nhập";

// A decimal box into `out`: blank leaves it absent; false when it does not read.
bool read_real(std::string_view typed, std::optional<double>& out) {
  const fmt::TypedNumber n = fmt::parse_decimal(typed);
  if (n.kind == fmt::TypedNumber::Kind::Number) out = n.value;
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
  return halmo_proto::text::trim(text).empty() ? std::string(kNotEntered) : std::move(text);
}

// A number's text with its unit, "Chưa nhập" when there is none.
std::string shown_with_unit(std::string number, std::string_view unit) {
  return number.empty() ? std::string(kNotEntered) : std::move(number) + std::string(unit);
}

}  // namespace entry
}  // namespace

std::optional<std::int64_t> num(std::string_view s) {
  if (s.empty()) return std::nullopt;
  for (const char c : s)
    if (!halmo_proto::text::is_ascii_digit(c)) return std::nullopt;
  return halmo_proto::text::parse_i64(s);
}

std::optional<std::int64_t> parse_date(std::string_view s, std::int32_t tz) {
  const auto year_rest = entry::split_at(halmo_proto::text::trim(s), '-');
  if (!year_rest) return std::nullopt;
  const auto month_day = entry::split_at(year_rest->second, '-');
  if (!month_day) return std::nullopt;
  const auto year = num(year_rest->first);
  const auto month = num(month_day->first);
  const auto day = num(month_day->second);
  if (!year || !month || !day) return std::nullopt;
  const auto n = entry::day_number(*year, *month, *day);
  if (!n) return std::nullopt;
  std::int64_t midnight = 0;
  // A year far beyond any calendar still parses; its second does not exist.
  if (__builtin_mul_overflow(*n, civil::kSecondsPerDay, &midnight) ||
      __builtin_sub_overflow(midnight, civil::clamp_offset(tz) * 60, &midnight)) {
    return std::nullopt;
  }
  return midnight;
}

std::optional<std::int64_t> parse_datetime(std::string_view s, std::int32_t tz) {
  const auto date_time = entry::split_at(halmo_proto::text::trim(s), 'T');
  if (!date_time) return std::nullopt;
  const auto midnight = parse_date(date_time->first, tz);
  if (!midnight) return std::nullopt;
  const auto hours_rest = entry::split_at(date_time->second, ':');
  if (!hours_rest) return std::nullopt;
  std::string_view minutes_text = hours_rest->second;
  std::int64_t seconds = 0;
  if (const auto minutes_rest = entry::split_at(minutes_text, ':')) {
    minutes_text = minutes_rest->first;
    const std::string_view seconds_text = minutes_rest->second;
    if (seconds_text.find(':') != std::string_view::npos) return std::nullopt;
    const auto whole = num(seconds_text.substr(0, seconds_text.find('.')));
    if (!whole || *whole > 59) return std::nullopt;
    seconds = *whole;
  }
  const auto hours = num(hours_rest->first);
  const auto minutes = num(minutes_text);
  if (!hours || !minutes || *hours > 23 || *minutes > 59) return std::nullopt;
  std::int64_t t = 0;
  if (__builtin_add_overflow(*midnight, *hours * 3600 + *minutes * 60 + seconds, &t)) return std::nullopt;
  return t;
}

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
  if (!value || !std::isfinite(*value)) return {};
  std::string out = halmo_proto::number::plain(halmo_proto::number::shortest(*value));
  for (char& c : out)
    if (c == '.') c = ',';
  return out;
}

std::string date_input(std::int64_t t, std::int32_t tz) {
  const civil::Date date = civil::date_of(civil::local_day(t, civil::clamp_offset(tz)));
  std::string out;
  entry::append_padded(out, date.year, 4);
  out += '-';
  entry::append_padded(out, date.month, 2);
  out += '-';
  entry::append_padded(out, date.day, 2);
  return out;
}

std::string datetime_input(std::int64_t t, std::int32_t tz) {
  const std::int64_t second = civil::local_second_of_day(t, civil::clamp_offset(tz));
  std::string out = date_input(t, tz);
  out += 'T';
  entry::append_padded(out, second / 3600, 2);
  out += ':';
  entry::append_padded(out, second / 60 % 60, 2);
  return out;
}

HarvestForm HarvestForm::make(std::int64_t now, std::int32_t tz) {
  HarvestForm form;
  form.day = date_input(now, tz);
  return form;
}

halmo_proto::Result<halmo_proto::nhatky::HarvestReq, std::string> HarvestForm::to_req(std::int64_t now,
                                                                                   std::int32_t tz) const {
  using Refusal = halmo_proto::Err<std::string>;
  halmo_proto::nhatky::HarvestReq req;
  const auto harvest_day = parse_date(day, tz);
  if (!harvest_day) return Refusal("Chọn ngày thu.");
  if (*harvest_day > entry::today_start(now, tz)) return Refusal("Ngày thu chưa tới. Chọn lại.");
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

  // Read as unsigned, a negative count lies beyond the top as well.
  constexpr auto kMaxNests = static_cast<std::uint32_t>(halmo_proto::nhatky::kMaxNests);
  if (req.nests && static_cast<std::uint32_t>(*req.nests) > kMaxNests) {
    return Refusal("Số tổ từ 0 đến 1 000 000.");
  }

  req.floor = std::string(halmo_proto::text::trim(floor));
  req.note = std::string(halmo_proto::text::trim(note));
  if (halmo_proto::nhatky::short_ok(req.floor)) return Refusal("Tầng dài tối đa 60 ký tự.");
  if (halmo_proto::nhatky::note_ok(req.note)) return Refusal("Ghi chú dài tối đa 500 ký tự.");

  if (const auto fault = req.check()) return Refusal(entry::fault_text(*fault));
  return req;
}

InterventionForm InterventionForm::make(std::int64_t now, std::int32_t tz) {
  InterventionForm form;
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
  if (*begins > civil::add_sat(now, 3600)) return Refusal("Giờ bắt đầu chưa tới. Chọn lại.");
  req.start = *begins;
  req.kind = kind;
  req.area = std::string(halmo_proto::text::trim(area));
  req.reason = std::string(halmo_proto::text::trim(reason));
  req.note = std::string(halmo_proto::text::trim(note));
  if (halmo_proto::nhatky::short_ok(req.area)) return Refusal("Khu, tầng dài tối đa 60 ký tự.");
  if (halmo_proto::nhatky::note_ok(req.reason)) return Refusal("Lý do dài tối đa 500 ký tự.");
  if (halmo_proto::nhatky::note_ok(req.note)) return Refusal("Ghi chú dài tối đa 500 ký tự.");

  if (const auto fault = req.check()) return Refusal(entry::fault_text(*fault));
  return req;
}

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
  const std::string coordinates = lat.empty() || lon.empty() ? std::string(entry::kNotEntered) : lat + ", " + lon;
  std::string loudspeaker = "Chưa rõ";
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
