// The workbook writer over whatever the journal might hold: sheet names,
// header texts and cell texts of any bytes (UTF-8 or not, controls,
// non-characters, markup), numbers of any bit pattern (not-a-number,
// infinities, subnormals), rows of any length. Every file must read back as
// a ZIP whose every entry's CRC-32 matches its contents, every part must be
// well-formed XML in valid UTF-8, and the sheets' final names must differ
// from each other whatever their letter case.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "halmo_client/xlsx.hpp"
#include "halmo_proto/text.hpp"

namespace xlsx = halmo_client::xlsx;
namespace text = halmo_proto::text;

namespace {

// Reads the fuzz input front to back as a stream of choices. Once the input is used up, `byte`
// answers 0 and `piece` answers an empty view, so every loop that `byte` bounds still ends and no
// read runs past the input.
class Script {
 public:
  explicit Script(std::string_view bytes) : bytes_(bytes) {}
  bool done() const { return at_ >= bytes_.size(); }
  std::uint8_t byte() { return done() ? 0 : static_cast<std::uint8_t>(bytes_[at_++]); }
  // The length is one byte taken mod 48, so 0 to 47 bytes, capped by what is left. For example,
  // the byte 100 gives 100 % 48 = 4, and the next four bytes become the text.
  std::string_view piece() {
    const std::size_t n = std::min<std::size_t>(byte() % 48, bytes_.size() - at_);
    const std::string_view out = bytes_.substr(at_, n);
    at_ += n;
    return out;
  }
  // Builds the value from eight bytes, most significant first, as the raw bit pattern of a double.
  // Not-a-number, the infinities and subnormals can therefore all be reached; `memcpy`
  // reinterprets the bits without breaking aliasing rules.
  double real() {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | byte();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// The CRC-32 of ZIP bit by bit, apart from the writer's table-driven one.
std::uint32_t crc_bitwise(std::string_view bytes) {
  // Starts from all ones, uses the reflected polynomial 0xEDB88320 and inverts at the end. This
  // computes the value independently of the writer's table, so a wrong table entry shows up as a
  // mismatch.
  std::uint32_t c = 0xFFFFFFFFu;
  for (const char b : bytes) {
    c ^= static_cast<unsigned char>(b);
    for (int k = 0; k < 8; ++k) c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

// Reads `width` bytes little-endian, so the bytes 50 4B 03 04 give 0x04034B50. The bound check
// comes first, so a truncated header fails the check instead of reading past the file.
std::uint64_t le(std::string_view s, std::size_t at, std::size_t width) {
  check(at + width <= s.size());
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < width; ++i) v |= static_cast<std::uint64_t>(static_cast<unsigned char>(s[at + i])) << (8 * i);
  return v;
}

// Character data or an attribute value: no markup, and every "&" one of the
// writer's four entities.
void check_chars(std::string_view s) {
  // Refuses control bytes below 0x20 other than tab, LF and CR, since XML 1.0 cannot carry them.
  // An apostrophe is still allowed.
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    check(b >= 0x20 || b == '\t' || b == '\n' || b == '\r');
    check(b != '<' && b != '>' && b != '"');
    if (b == '&') {
      const std::string_view rest = s.substr(i);
      check(rest.starts_with("&amp;") || rest.starts_with("&lt;") || rest.starts_with("&gt;") ||
            rest.starts_with("&quot;"));
    }
  }
  // No U+FFFE or U+FFFF either.
  check(s.find("\xEF\xBF\xBE") == std::string_view::npos && s.find("\xEF\xBF\xBF") == std::string_view::npos);
}

// Only ever called on values that passed `check_chars`, so every "&" starts one of the four
// entities and a ";" follows it. Any entity that is not amp, lt or gt is read as a double quote.
std::string unescaped(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] != '&') {
      out.push_back(s[i++]);
      continue;
    }
    const std::size_t semi = s.find(';', i);
    const std::string_view entity = s.substr(i, semi - i + 1);
    out.push_back(entity == "&amp;" ? '&' : entity == "&lt;" ? '<' : entity == "&gt;" ? '>' : '"');
    i = semi + 1;
  }
  return out;
}

// Well-formed XML as this writer writes it: the declaration line, then
// nested elements whose attribute values are double-quoted, every element
// closed in order, one root.
void check_xml(std::string_view part, std::vector<std::string>* sheet_names) {
  check(text::valid_utf8(part));
  const std::string_view decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  check(part.starts_with(decl));
  std::size_t at = decl.size();
  std::vector<std::string_view> open;
  bool rooted = false;
  // Each pass checks the text up to the next "<" and then one tag. Text is allowed only inside an
  // open element, and a closing tag must name the innermost open one.
  while (at < part.size()) {
    const std::size_t lt = part.find('<', at);
    const std::string_view chars = part.substr(at, lt == std::string_view::npos ? part.size() - at : lt - at);
    check(chars.empty() || !open.empty());
    check_chars(chars);
    if (lt == std::string_view::npos) break;
    const std::size_t gt = part.find('>', lt);
    check(gt != std::string_view::npos);
    std::string_view tag = part.substr(lt + 1, gt - lt - 1);
    at = gt + 1;
    if (tag.starts_with("/")) {
      check(!open.empty() && open.back() == tag.substr(1));
      open.pop_back();
      continue;
    }
    const bool empty = tag.ends_with("/");
    // A self-closing tag is never pushed, so it needs no closing tag.
    if (empty) tag.remove_suffix(1);
    const std::size_t name_end = std::min(tag.find(' '), tag.size());
    const std::string_view name = tag.substr(0, name_end);
    check(!name.empty());
    // A second top-level element fails here, because `rooted` is already set once the first one
    // closes.
    check(!open.empty() || !rooted);
    rooted = true;
    // Attributes: ' name="value"' each.
    std::string_view attrs = tag.substr(name_end);
    while (!attrs.empty()) {
      check(attrs.front() == ' ');
      const std::size_t eq = attrs.find("=\"");
      check(eq != std::string_view::npos);
      const std::string_view attr = attrs.substr(1, eq - 1);
      const std::size_t close = attrs.find('"', eq + 2);
      check(close != std::string_view::npos);
      const std::string_view value = attrs.substr(eq + 2, close - eq - 2);
      check_chars(value);
      // Collects the workbook's sheet names, with their entities undone, for the case-blind
      // uniqueness check in `check_file`.
      if (sheet_names != nullptr && name == "sheet" && attr == "name") sheet_names->push_back(unescaped(value));
      attrs.remove_prefix(close + 1);
    }
    if (!empty) open.push_back(name);
  }
  check(open.empty() && rooted);
}

void check_file(std::string_view file, std::size_t sheets) {
  check(file.starts_with("PK\x03\x04"));
  std::size_t at = 0;
  std::size_t entries = 0;
  // Walks the local file headers until a different signature appears, which is where the central
  // directory begins. Header offsets: 14 holds the CRC, 18 the stored size, 26 the name length,
  // and 30 is where the name starts. The contents are checked as XML directly, so each entry must
  // be stored uncompressed.
  while (le(file, at, 4) == 0x04034B50u) {
    const std::uint64_t size = le(file, at + 18, 4);
    const std::uint64_t name_len = le(file, at + 26, 2);
    check(at + 30 + name_len + size <= file.size());
    const std::string_view name = file.substr(at + 30, name_len);
    const std::string_view contents = file.substr(at + 30 + name_len, size);
    check(le(file, at + 14, 4) == crc_bitwise(contents));
    std::vector<std::string> names;
    check_xml(contents, name == "xl/workbook.xml" ? &names : nullptr);
    if (name == "xl/workbook.xml") {
      check(names.size() == sheets);
      std::set<std::string> lowered;
      for (const std::string& n : names) {
        check(!n.empty() && text::char_count(n) <= 31);
        // `insert` answers false for a name already present in lower case, so "Data" and "DATA"
        // fail together.
        check(lowered.insert(text::lower(n)).second);
      }
    }
    at += 30 + name_len + size;
    ++entries;
  }
  // The workbook has five entries besides one per sheet.
  check(entries == sheets + 5);
  // The end-of-central-directory record is taken to be the file's last 22 bytes. Its entry count
  // at offset 10 must match the walk; the directory's size (offset 12) and start (offset 16) must
  // match where the local entries ended.
  const std::size_t end = file.size() - 22;
  check(le(file, end, 4) == 0x06054B50u && le(file, end + 10, 2) == entries);
  check(le(file, end + 16, 4) == at && le(file, end + 12, 4) == end - at);
}

xlsx::Cell cell(Script& script) {
  // Cases 1 and 2 both give text, so text cells come up twice as often as each other kind. Case 0
  // is an empty cell.
  switch (script.byte() % 6) {
    case 0: return xlsx::Cell{};
    case 1:
    case 2: return xlsx::Cell::text(script.piece());
    case 3: return xlsx::Cell::number(script.real());
    case 4: return xlsx::Cell::date_time(script.real());
    default: return xlsx::Cell::date(script.real());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  std::string escaped;
  // `esc` gets the raw input, any bytes at all, and its output must still be valid UTF-8 with no
  // markup.
  xlsx::esc(input, escaped);
  check(text::valid_utf8(escaped));
  check_chars(escaped);

  const std::string name = xlsx::sheet_name(input, size);
  check(text::valid_utf8(name) && !name.empty() && text::char_count(name) <= 31);
  check(name.find_first_of("[]:*?/\\") == std::string::npos);
  for (const char c : name) check(static_cast<unsigned char>(c) >= 0x20);
  check(name.front() != '\'' && name.back() != '\'');

  Script script(input);
  // Zero to four sheets. `check_file` expects at least one, so an empty list must still produce a
  // workbook with one sheet.
  std::vector<xlsx::Sheet> sheets(script.byte() % 5);
  for (xlsx::Sheet& sheet : sheets) {
    sheet.name = std::string(script.piece());
    for (int c = script.byte() % 4; c > 0; --c) sheet.cols.emplace_back(std::string(script.piece()), script.real());
    // Zero to four rows of zero to five cells each, so rows in the same sheet differ in length.
    for (int r = script.byte() % 5; r > 0; --r) {
      std::vector<xlsx::Cell> row;
      for (int k = script.byte() % 6; k > 0; --k) row.push_back(cell(script));
      sheet.rows.push_back(std::move(row));
    }
  }
  const auto file = xlsx::workbook(sheets);
  check(file.ok());
  check_file(file.value(), std::max<std::size_t>(sheets.size(), 1));
  return 0;
}
