// Case mapping, cutting and the screens' number reading over any bytes:
// valid text stays valid through every mapping, a cut is a prefix of at most
// the characters asked for, and a typed number that reads is finite and
// reads back from its shown form.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "halmo_client/fmt.hpp"
#include "halmo_proto/text.hpp"

namespace text = halmo_proto::text;
namespace fmt = halmo_client::fmt;

namespace {

void mappings(std::string_view s) {
  const bool valid = text::valid_utf8(s);
  const std::string lowered = text::lower(s);
  const std::string upper_first = text::upper_first(s);
  const std::string lower_first = text::lower_first(s);
  const std::string sentence = fmt::sentence(s);
  if (valid) {
    check(text::valid_utf8(lowered) && text::valid_utf8(upper_first) && text::valid_utf8(lower_first));
    check(text::valid_utf8(sentence));
    check(text::char_count(lowered) >= text::char_count(s));
    check(text::char_count(lowered) <= 3 * text::char_count(s));
  }
  check(text::lower(lowered) == lowered);
  check(sentence.empty() == text::trim(s).empty());
}

void cuts(std::string_view s) {
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{7}, s.size()}) {
    const std::string_view cut = text::first_chars(s, n);
    check(s.substr(0, cut.size()) == cut);
    check(text::char_count(cut) <= n);
    check(cut.size() == s.size() || text::char_count(cut) == n);
  }
}

void typed_number(std::string_view s) {
  const fmt::TypedNumber typed = fmt::parse_decimal(s);
  if (typed.kind != fmt::TypedNumber::Kind::Number) return;
  check(std::isfinite(typed.value));
  const fmt::TypedNumber back = fmt::parse_decimal(fmt::decimal(typed.value));
  check(back.kind == fmt::TypedNumber::Kind::Number);
  check(std::fabs(back.value - typed.value) <= 0.005 + std::fabs(typed.value) * 1e-15);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view s(reinterpret_cast<const char*>(data), size);
  mappings(s);
  cuts(s);
  typed_number(s);
  return 0;
}
