/*
 * Parses, prints and orders semantic-version strings. parse splits off build metadata at the first
 * '+', then the pre-release at the first '-', and requires exactly three numeric core parts.
 * compare orders by the core, then by the pre-release identifiers, and ignores build metadata.
 */
#include "halmo_shell/config.hpp"

#include <algorithm>

#include "halmo_proto/text.hpp"

namespace halmo_shell {

namespace {

namespace text = halmo_proto::text;

// Accepts only plain decimal digits with no leading zero ("0" alone is allowed) that fit in 64
// bits. The test before each step keeps value*10+digit in range: "18446744073709551615" is
// accepted, "18446744073709551616" is refused.
std::optional<std::uint64_t> read_number(std::string_view s) {
  if (s.empty() || (s.size() > 1 && s.front() == '0')) return std::nullopt;
  if (!std::all_of(s.begin(), s.end(), text::is_ascii_digit)) return std::nullopt;
  std::uint64_t value = 0;
  for (char ch : s) {
    const auto digit = static_cast<std::uint64_t>(ch - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Dot-separated, non-empty identifiers of [0-9A-Za-z-]; numeric ones of a
// pre-release may not have leading zeros.
bool valid_identifiers(std::string_view s, bool numeric_rule) {
  if (s.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = s.find('.', start);
    const std::string_view part = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty()) return false;
    if (!std::all_of(part.begin(), part.end(), [](char ch) { return text::is_ascii_alnum(ch) || ch == '-'; })) {
      return false;
    }
    const bool numeric = std::all_of(part.begin(), part.end(), text::is_ascii_digit);
    // Only pre-release identifiers get the zero rule: "rc.01" is refused as a pre-release, but
    // "001" is accepted as build metadata.
    if (numeric_rule && numeric && part.size() > 1 && part.front() == '0') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

// Keeps empty parts, so "1..2" gives three parts with an empty middle one and "" gives one empty
// part; parse then refuses these through read_number.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

int compare_identifier(std::string_view a, std::string_view b) {
  const bool a_numeric = std::all_of(a.begin(), a.end(), text::is_ascii_digit);
  const bool b_numeric = std::all_of(b.begin(), b.end(), text::is_ascii_digit);
  if (a_numeric != b_numeric) return a_numeric ? -1 : 1;  // numbers sort first
  // Numbers have no leading zeros, so the shorter one is smaller.
  if (a_numeric && a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

std::optional<Version> Version::parse(std::string_view s) {
  Version v;
  // Build metadata is cut first so that a '-' inside it, as in "1.0.0+build-5", is not taken as
  // the start of a pre-release; a '-' inside the pre-release, as in "1.0.0-alpha-1", stays part of
  // it.
  if (const auto plus = s.find('+'); plus != std::string_view::npos) {
    v.build = std::string(s.substr(plus + 1));
    if (!valid_identifiers(v.build, false)) return std::nullopt;
    s = s.substr(0, plus);
  }
  if (const auto dash = s.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(s.substr(dash + 1));
    if (!valid_identifiers(v.pre, true)) return std::nullopt;
    s = s.substr(0, dash);
  }
  const auto parts = split_dots(s);
  if (parts.size() != 3) return std::nullopt;
  const auto major = read_number(parts[0]);
  const auto minor = read_number(parts[1]);
  const auto patch = read_number(parts[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

std::string Version::to_string() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) out += "-" + pre;
  if (!build.empty()) out += "+" + build;
  return out;
}

int compare(const Version& a, const Version& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  // Build metadata never takes part, so "1.0.0+a" and "1.0.0+b" compare equal.
  if (a.pre.empty() || b.pre.empty()) {
    if (a.pre.empty() && b.pre.empty()) return 0;
    return a.pre.empty() ? 1 : -1;  // a release follows its pre-releases
  }
  const auto pa = split_dots(a.pre);
  const auto pb = split_dots(b.pre);
  for (std::size_t i = 0; i < std::min(pa.size(), pb.size()); ++i) {
    if (const int c = compare_identifier(pa[i], pb[i]); c != 0) return c;
  }
  // With all shared identifiers equal, the longer list is greater, so "alpha" < "alpha.1";
  // earlier, "1" < "alpha" because numbers sort first, and "rc.2" < "rc.10" by length.
  if (pa.size() == pb.size()) return 0;
  return pa.size() < pb.size() ? -1 : 1;
}

}  // namespace halmo_shell
