// What users type into the journal's forms, over any bytes and any clock and
// offset: a date or date-time that reads names a local midnight or a time
// that the box's own writer gives back; a whole number that reads is written
// back to itself; a form that passes builds a record the record's own check
// accepts, within the form's limits; a profile that passes comes back the
// same through its boxes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "halmo_client/civil.hpp"
#include "halmo_client/fmt.hpp"
#include "halmo_client/nhatky.hpp"

namespace civil = halmo_client::civil;
namespace nhatky = halmo_client::nhatky;

namespace {

// The text split at line feeds into `count` boxes; missing ones are empty.
std::vector<std::string> boxes(std::string_view s, std::size_t count) {
  std::vector<std::string> out;
  while (out.size() + 1 < count) {
    const std::size_t nl = s.find('\n');
    if (nl == std::string_view::npos) break;
    out.emplace_back(s.substr(0, nl));
    s.remove_prefix(nl + 1);
  }
  out.emplace_back(s);
  out.resize(count);
  return out;
}

void parsers(std::string_view s, std::int64_t now, std::int32_t tz) {
  const std::int64_t offset = civil::clamp_offset(tz);
  if (const auto t = nhatky::parse_date(s, tz)) {
    check(civil::local_second_of_day(*t, offset) == 0);
    check(nhatky::parse_date(nhatky::date_input(*t, tz), tz) == t);
  }
  if (const auto t = nhatky::parse_datetime(s, tz)) {
    const std::int64_t minute = *t - civil::floor_mod(*t, 60);
    check(nhatky::parse_datetime(nhatky::datetime_input(*t, tz), tz) == minute);
  }
  if (const auto n = nhatky::num(s)) check(*n >= 0 && s.size() >= std::to_string(*n).size());

  const nhatky::TypedInt typed = nhatky::read_int(s);
  if (typed.kind == nhatky::TypedInt::Kind::Number) {
    check(nhatky::read_int(nhatky::int_input(typed.value)) == typed);
  }
  const auto real = halmo_client::fmt::parse_decimal(s);
  if (real.kind == halmo_client::fmt::TypedNumber::Kind::Number) {
    const auto back = halmo_client::fmt::parse_decimal(nhatky::real_input(real.value));
    check(back.kind == real.kind && back.value == real.value);
  }

  // The boxes a form starts with read back as the time they show.
  const std::string today = nhatky::date_input(now, tz);
  if (const auto t = nhatky::parse_date(today, tz)) check(*t == civil::local_day_start(now, offset));
}

void forms(std::string_view s, std::int64_t now, std::int32_t tz) {
  const std::vector<std::string> b = boxes(s, 11);

  const nhatky::HarvestForm harvest{b[0], b[1], b[2], b[3], b[4]};
  if (const auto req = harvest.to_req(now, tz)) {
    check(!req->check());
    check(req->day <= civil::local_day_start(now, civil::clamp_offset(tz)));
    check(!req->grams || (*req->grams >= 0 && *req->grams <= 100000000));
    check(!req->nests || (*req->nests >= 0 && *req->nests <= 1000000));
  } else {
    check(!req.error().empty());
  }

  const nhatky::InterventionForm work{b[0], b[1], b[2], b[3], b[4]};
  if (const auto req = work.to_req(now, tz)) {
    check(!req->check() && !req->end);
    check(req->start <= civil::add_sat(now, 3600));
  } else {
    check(!req.error().empty());
  }

  nhatky::ProfileForm profile{b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9]};
  profile.loudspeaker_ok = b[10].empty() ? 2 : static_cast<std::uint8_t>(b[10][0]);
  if (const auto p = profile.to_profile()) {
    check(!p->check());
    const auto back = nhatky::ProfileForm::from_profile(*p).to_profile();
    check(back && *back == *p);
    check(nhatky::profile_rows(*p).size() == 10);
  } else {
    check(p.error().field <= 9 && !p.error().message.empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::int16_t tz = 0;
  std::int64_t now = 0;
  if (size < sizeof tz + sizeof now) return 0;
  std::memcpy(&tz, data, sizeof tz);
  std::memcpy(&now, data + sizeof tz, sizeof now);
  const std::string_view s(reinterpret_cast<const char*>(data) + sizeof tz + sizeof now,
                           size - sizeof tz - sizeof now);
  parsers(s, now, tz);
  forms(s, now, tz);
  return 0;
}
