// What users type into the camera settings panes, and the corners they drag
// in the zone editor, over any bytes: a typed number that reads lies in its
// field's range and reads back from its own digits, a form that passes
// builds a request the protocol's own checks accept, and a zone that passes
// the save check is one the camera takes; the scanned networks give one row
// per name, protected ones first.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "halmo_client/ai.hpp"
#include "halmo_client/camcfg.hpp"
#include "halmo_client/detect.hpp"
#include "halmo_client/rs485.hpp"
#include "halmo_client/wifi.hpp"
#include "halmo_client/zone.hpp"
#include "halmo_proto/rs485.hpp"
#include "halmo_proto/text.hpp"
#include "halmo_proto/wifi.hpp"

namespace text = halmo_proto::text;
namespace camcfg = halmo_client::camcfg;
namespace rs485 = halmo_client::rs485;
namespace wifi = halmo_client::wifi;
namespace zone = halmo_client::zone;

namespace {

// The text split at its first two line feeds, for the forms of several fields.
std::vector<std::string_view> fields(std::string_view s) {
  // At most three views come back; the third keeps the remainder, later line feeds included. For
  // example, "a\nb" gives {"a", "b", ""}.
  std::vector<std::string_view> out;
  for (int i = 0; i < 2; ++i) {
    const std::size_t nl = s.find('\n');
    if (nl == std::string_view::npos) break;
    out.push_back(s.substr(0, nl));
    s.remove_prefix(nl + 1);
  }
  out.push_back(s);
  while (out.size() < 3) out.emplace_back();
  return out;
}

void numbers(std::string_view s) {
  // An accepted number, written in decimal, equals the trimmed text with its leading zeros
  // dropped; the loop keeps one digit, so " 007 " compares as "7" and "000" as "0".
  if (const auto n = rs485::parse_num(s)) {
    std::string_view digits = text::trim(s);
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    check(std::to_string(*n) == digits);
  }
  // Levels are whole tens from 10 to 100.
  if (const auto level = camcfg::level_from_input(s)) check(*level >= 10 && *level <= 100 && *level % 10 == 0);
  if (const auto sens = halmo_client::ai::sens_from_input(s)) check(*sens >= 1 && *sens <= 100);
}

void forms(std::string_view s) {
  const std::vector<std::string_view> f = fields(s);
  const std::vector<halmo_proto::api::Rs485DevView> devs = {{}, {}};
  // The three fields fill check_dat's three text boxes, with the remaining arguments fixed; two
  // default device views stand as the existing list.
  const auto dat = rs485::check_dat(3, rs485::DevType::Pmx4c4, f[0], f[1], f[2], std::nullopt, devs);
  // On success every part passes the protocol's own address, name and period checks, and the name
  // carries no surrounding blanks; a refusal must carry a sentence.
  if (dat.ok()) {
    check(!halmo_proto::rs485::check_addr(dat->addr));
    check(!halmo_proto::rs485::check_name(dat->name));
    check(!halmo_proto::rs485::check_period(dat->period_s));
    check(text::trim(dat->name) == dat->name);
  } else {
    check(!dat.error().sentence.empty());
  }
  const auto duong = rs485::check_duong(f[0], rs485::Parity::Even, f[1]);
  if (duong.ok()) check(!halmo_proto::rs485::check_line(duong->baud, duong->timeout_ms));

  // The third field is remembered as one saved network, so add_error is exercised against a
  // duplicate name.
  const std::vector<halmo_proto::wifi::WifiSaved> saved = {{std::string(f[2]), true}};
  // An accepted password is 8 to 63 bytes long.
  if (!wifi::pass_error(f[1])) {
    check(f[1].size() >= 8 && f[1].size() <= 63);
  }
  // An accepted new network has a valid name, differs from the saved one and has an accepted
  // password.
  if (!wifi::add_error(f[0], f[1], saved)) {
    check(halmo_proto::wifi::ssid_ok(f[0]) && f[0] != f[2] && !wifi::pass_error(f[1]));
  }
  (void)halmo_client::detect::file_problem(s, s.size() * 4096);
}

void corners(std::string_view s) {
  zone::Corners z;
  std::size_t at = 0;
  // Four bytes per corner, at most 12 corners; a tail shorter than four bytes is ignored.
  while (at + 4 <= s.size() && z.size() < 12) {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    // The bytes are copied in the host's byte order.
    std::memcpy(&x, s.data() + at, 2);
    std::memcpy(&y, s.data() + at + 2, 2);
    // Mostly inside the frame, sometimes anywhere.
    if ((x & 0x8000) == 0) x = static_cast<std::uint16_t>(x % 1001);
    if ((y & 0x8000) == 0) y = static_cast<std::uint16_t>(y % 1001);
    z.push_back({x, y});
    at += 4;
  }
  // A saved zone is either empty or the unchanged input of 3 to 8 corners that does not cross
  // itself and has area2 of at least 20000.
  const auto saved = zone::check(z);
  if (saved.ok()) {
    const zone::Corners& out = *saved;
    check(out.empty() || (out.size() >= 3 && out.size() <= 8 && !zone::self_crossing(out) &&
                          zone::area2(out) >= 20000));
    check(out.empty() || out == z);
  }
  check(zone::mids(z).size() == z.size());
  zone::Corners grown = z;
  // The position comes from the first corner's x modulo the count, or 0 for no corners; a
  // successful insert adds one corner and returns an index inside the grown list.
  if (const auto i = zone::insert_mid(grown, z.empty() ? 0 : z[0].x % z.size())) {
    check(grown.size() == z.size() + 1 && *i < grown.size());
  }
  zone::Corners shrunk = z;
  // A removal succeeds only when at least three corners remain.
  if (zone::remove(shrunk, z.empty() ? 0 : z[0].y % z.size())) check(shrunk.size() + 1 == z.size() && shrunk.size() >= 3);
  if (!z.empty()) {
    (void)zone::box_inside(z, z[0].x, z[0].y, z.back().x, z.back().y);
    // Casting to int16 turns values above 32767 negative, so nudge also sees negative offsets; its
    // result must still lie within 0..1000.
    const zone::Corner moved = zone::nudge(z[0], static_cast<std::int16_t>(z.back().x), static_cast<std::int16_t>(z.back().y));
    check(moved.x <= 1000 && moved.y <= 1000);
  }
  (void)zone::svg_points(z);
  (void)zone::outside_path(z);
  (void)zone::add_aria(s.size(), z.size());

  // The first 16 bytes read as two doubles, which may be NaN, infinite or huge; clamp_frac must
  // still land within 0..1000.
  if (s.size() >= 16) {
    double fx = 0;
    double fy = 0;
    std::memcpy(&fx, s.data(), 8);
    std::memcpy(&fy, s.data() + 8, 8);
    const zone::Corner c = zone::clamp_frac(fx, fy);
    check(c.x <= 1000 && c.y <= 1000);
  }
}

// Networks in range from the bytes: each line "<rssi byte><sec byte><ssid>".
void scan(std::string_view s) {
  std::vector<halmo_proto::wifi::WifiNet> nets;
  std::vector<halmo_proto::wifi::WifiSaved> saved;
  // Capped at 64 networks; lines under two bytes are skipped.
  while (!s.empty() && nets.size() < 64) {
    const std::size_t nl = s.find('\n');
    const std::string_view line = s.substr(0, nl);
    // A last line without a line feed takes the rest of the text.
    s.remove_prefix(nl == std::string_view::npos ? s.size() : nl + 1);
    if (line.size() < 2) continue;
    halmo_proto::wifi::WifiNet net;
    // The first byte gives a signal strength from 0 down to -255.
    net.rssi = -static_cast<std::int32_t>(static_cast<std::uint8_t>(line[0]));
    // Bit 0 of the second byte marks the network protected, bit 1 lists it as saved, and bit 2
    // sets the saved entry's flag.
    net.sec = (line[1] & 1) != 0 ? halmo_proto::wifi::WifiSec(halmo_proto::wifi::WifiSec::Wpa)
                                  : halmo_proto::wifi::WifiSec(halmo_proto::wifi::WifiSec::Open);
    net.ssid = std::string(line.substr(2));
    if ((line[1] & 2) != 0) saved.push_back({net.ssid, (line[1] & 4) != 0});
    nets.push_back(std::move(net));
  }
  const std::vector<wifi::ScanRow> rows = wifi::scan_rows(nets, saved);
  // Each row has a level from 1 to 4 and a valid name, protected rows come before open ones, and
  // no name repeats; the pairwise scan stays small with at most 64 inputs.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    check(rows[i].level >= 1 && rows[i].level <= 4 && halmo_proto::wifi::ssid_ok(rows[i].ssid));
    if (i > 0) check(rows[i - 1].secured || !rows[i].secured);  // secured rows first
    for (std::size_t k = 0; k < i; ++k) check(rows[k].ssid != rows[i].ssid);
    (void)rows[i].label();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the pane; the rest is the typed input.
  const std::string_view s(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      numbers(s);
      break;
    case 1:
      forms(s);
      break;
    case 2:
      scan(s);
      break;
    default:
      corners(s);
      break;
  }
  return 0;
}
