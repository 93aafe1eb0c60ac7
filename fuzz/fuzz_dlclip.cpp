// What the save commands and the download job take from outside: the value
// a save command was rejected with, and the names the page proposes. A
// rejection always reads as one of the words; a name comes out safe (UTF-8,
// none of the refused characters, no white space or dot at either end, at
// most its length), and a clip or spreadsheet name cleaned again stays as it is.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "halmo_client/dlclip.hpp"
#include "halmo_proto/text.hpp"

namespace dlclip = halmo_client::dlclip;
namespace text = halmo_proto::text;

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

void check_safe(std::string_view name, std::string_view ext, std::size_t max_chars) {
  check(text::valid_utf8(name));
  check(name.size() > ext.size() && name.substr(name.size() - ext.size()) == ext);
  const std::string_view stem = name.substr(0, name.size() - ext.size());
  check(text::char_count(stem) <= max_chars);
  check(text::trim(stem) == stem && stem.front() != '.' && stem.back() != '.');
  for (const char c : stem) {
    const auto b = static_cast<unsigned char>(c);
    check(b >= 0x20 && b != 0x7F && std::string_view("\"*/:<>?\\|").find(c) == std::string_view::npos);
  }
  // No C1 control character (U+0080..U+009F) either.
  for (std::size_t i = 0; i + 1 < stem.size(); ++i)
    check(!(stem[i] == '\xC2' && static_cast<unsigned char>(stem[i + 1]) < 0xA0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const dlclip::SaveError error = dlclip::SaveError::from_rejection(input);
  check(dlclip::SaveError::from_rejection(error.to_json()) == error);

  if (const auto clip = dlclip::safe_file_name(input)) {
    check_safe(*clip, ".mp4", 90);
    check(dlclip::safe_file_name(*clip) == clip);
  }
  if (const auto sheet = dlclip::safe_xlsx_name(input)) {
    check_safe(*sheet, ".xlsx", 100);
    check(dlclip::safe_xlsx_name(*sheet) == sheet);
  }
  if (const auto photo = dlclip::safe_photo_name(input)) {
    check_safe(*photo, ".jpg", 90);
  }
  const std::string clean = dlclip::clean_name(input);
  check(clean.empty() || dlclip::clean_name(clean) == clean);
  const std::string named = dlclip::file_name(input, size * 1000003u, static_cast<std::int32_t>(size) - 1500);
  check(dlclip::safe_file_name(named) == named);
  return 0;
}
