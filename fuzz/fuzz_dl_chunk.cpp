// The chunk reader of the clip download, in all three forms: raw bytes and a
// JSON array of bytes with their "x-dl-id"/"x-dl-off" headers, and the
// {"id","off","b64"} object. The input picks the form and the header names'
// letter case, then gives the two header values and the body. Whatever it
// accepts holds exactly the bytes sent: the raw body itself, one byte per
// array element, or the one text the Base64 encoding has for them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "halmo_app_lib/dl.hpp"
#include "halmo_proto/base64.hpp"
#include "halmo_proto/json.hpp"

namespace dl = halmo_app_lib::dl;
namespace json = halmo_proto::json;

namespace {

// The next line of `rest`, taken off it.
std::string_view line(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  const std::string_view out = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t mode = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string_view id = line(rest);
  const std::string_view off = line(rest);
  halmo_shell::Headers headers;
  if ((mode & 4) == 0) headers.add((mode & 8) ? "X-Dl-Id" : "x-dl-id", std::string(id));
  if ((mode & 16) == 0) headers.add((mode & 8) ? "X-DL-OFF" : "x-dl-off", std::string(off));

  if (mode % 2 == 0) {
    const halmo_shell::Bytes body(rest.begin(), rest.end());
    const auto chunk = dl::parse_chunk(body, headers);
    if (chunk) check(chunk.value().bytes == body);
    return 0;
  }
  const auto value = json::parse(rest);
  if (!value) return 0;
  const auto chunk = dl::parse_chunk(*value, headers);
  if (!chunk) {
    check(chunk.error() == dl::SaveError::BadArg);
    return 0;
  }
  const auto& bytes = chunk.value().bytes;
  if (const auto* array = value->as_array()) {
    check(array->size() == bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) check((*array)[i].as_u64() == bytes[i]);
  } else {
    check(value->is_object());
    const json::Json* b64 = value->find("b64");
    check(b64 != nullptr && b64->is_string());
    const std::string text(bytes.begin(), bytes.end());
    check(halmo_proto::base64::encode(text) == *b64->as_string());
  }
  return 0;
}
