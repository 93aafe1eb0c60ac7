// The picture cache's browser-storage readers over any bytes (storage is
// outside input: other pages of the origin and older versions write it): a
// key is read only as written, a record read back is written again to the
// same fields, and every url handed back is a JPEG data URL inside the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "halmo_client/evthumb.hpp"
#include "halmo_client/personsnap.hpp"
#include "halmo_client/thumb.hpp"

namespace evthumb = halmo_client::evthumb;
namespace thumb = halmo_client::thumb;

namespace {

bool inside(std::string_view part, std::string_view whole) {
  return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view s(reinterpret_cast<const char*>(data), size);

  if (const auto k = evthumb::parse_key(s)) check(evthumb::key(k->camera, k->ts) == s);
  if (const auto c = evthumb::cap_dev_of_key(s)) check(evthumb::cap_key(*c) == s);
  if (const auto c = thumb::id_of_key(s)) check(s.starts_with(thumb::kKeyPrefix) && thumb::key(*c).size() <= s.size());
  (void)halmo_client::personsnap::row_key_at(s);

  if (const auto stored = evthumb::read_full(s)) {
    check(evthumb::valid_url(stored->url) && inside(stored->url, s));
    if (stored->meta) {
      const auto again = evthumb::record_with(stored->at, *stored->meta, stored->url);
      check(again.has_value());
      const auto back = evthumb::read_full(*again);
      check(back && back->at == stored->at && back->meta == stored->meta && back->url == stored->url);
    }
  }
  if (const auto still = thumb::decode(s)) {
    check(evthumb::valid_url(still->second) && inside(still->second, s));
    const auto again = thumb::encode(still->first, still->second);
    if (again) check(thumb::decode(*again)->first == still->first);
  }
  if (const auto payload = thumb::jpeg_base64(s)) check(inside(*payload, s) && !payload->empty());
  return 0;
}
