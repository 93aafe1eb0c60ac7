/*
 * Builds an .xlsx workbook as an uncompressed ZIP held in memory. workbook names every sheet and
 * writes the content types, workbook and relationship parts. It then adds five fixed parts and one
 * worksheet part per sheet to a Zip, whose finish appends the central directory and end record.
 * worksheet renders the header and data rows through cell_xml, which escapes text with esc and
 * names the cell styles in kStyles by position. Every add call must come before finish, which
 * consumes the Zip.
 */
#include "halmo_client/xlsx.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_set>

#include "halmo_client/civil.hpp"
#include "halmo_proto/number.hpp"
#include "halmo_proto/text.hpp"

namespace halmo_client::xlsx {

namespace text = halmo_proto::text;
namespace number = halmo_proto::number;
using halmo_proto::Err;

namespace {

// ---- Fixed parts ----

#define HALMO_XML_DECL "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
#define HALMO_NS_MAIN "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
#define HALMO_NS_DOC_RELS "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
#define HALMO_NS_PKG_RELS "http://schemas.openxmlformats.org/package/2006/relationships"
#define HALMO_NS_TYPES "http://schemas.openxmlformats.org/package/2006/content-types"

// Left open: workbook appends one Override per worksheet part, then the closing </Types>.
constexpr std::string_view kContentTypesHead =
    HALMO_XML_DECL "<Types xmlns=\"" HALMO_NS_TYPES "\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";

constexpr std::string_view kPackageRels =
    HALMO_XML_DECL "<Relationships xmlns=\"" HALMO_NS_PKG_RELS "\">"
    "<Relationship Id=\"rId1\" Type=\"" HALMO_NS_DOC_RELS "/officeDocument\" Target=\"xl/workbook.xml\"/>"
    "</Relationships>";

// Left open inside <sheets>; workbook adds the sheet elements, any definedNames and the closing
// tags.
constexpr std::string_view kWorkbookHead =
    HALMO_XML_DECL "<workbook xmlns=\"" HALMO_NS_MAIN "\" xmlns:r=\"" HALMO_NS_DOC_RELS "\">"
    "<bookViews><workbookView/></bookViews><sheets>";

// Worksheet n gets relationship rId n, and the styles part gets the id after the last sheet.
constexpr std::string_view kWorkbookRelsHead = HALMO_XML_DECL "<Relationships xmlns=\"" HALMO_NS_PKG_RELS "\">";

// cellXfs positions are what cell_xml's s attribute names: 0 is plain, 1 is bold for headers, 2
// uses format 164 for date-times and 3 uses format 165 for dates. Reordering these xf elements
// changes how every such cell looks.
constexpr std::string_view kStyles =
    HALMO_XML_DECL "<styleSheet xmlns=\"" HALMO_NS_MAIN "\">"
    "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy hh:mm\"/>"
    "<numFmt numFmtId=\"165\" formatCode=\"dd/mm/yyyy\"/></numFmts>"
    "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
    "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"4\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
    "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";

constexpr std::string_view kWorksheetHead =
    HALMO_XML_DECL "<worksheet xmlns=\"" HALMO_NS_MAIN "\" xmlns:r=\"" HALMO_NS_DOC_RELS "\">";

// Freezes row 1 so the header stays in view while scrolling, with A2 selected.
constexpr std::string_view kSheetViews =
    "<sheetViews><sheetView workbookViewId=\"0\">"
    "<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"
    "<selection pane=\"bottomLeft\" activeCell=\"A2\" sqref=\"A2\"/></sheetView></sheetViews>"
    "<sheetFormatPr defaultRowHeight=\"15\"/>";

constexpr std::string_view kPageMargins =
    "<pageMargins left=\"0.5\" right=\"0.5\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>";

constexpr std::string_view kWorksheetType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
constexpr std::string_view kWorksheetRel = HALMO_NS_DOC_RELS "/worksheet";
constexpr std::string_view kStylesRel = HALMO_NS_DOC_RELS "/styles";

#undef HALMO_XML_DECL
#undef HALMO_NS_MAIN
#undef HALMO_NS_DOC_RELS
#undef HALMO_NS_PKG_RELS
#undef HALMO_NS_TYPES

// Spreadsheet programs read these parts as they stand; their sizes pin them.
static_assert(kContentTypesHead.size() == 536);
static_assert(kPackageRels.size() == 296);
static_assert(kWorkbookHead.size() == 256);
static_assert(kWorkbookRelsHead.size() == 140);
static_assert(kStyles.size() == 1159);

// ---- CRC-32, eight bytes a step ----

using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

// t[0] is the byte-at-a-time table for the reflected CRC-32 polynomial used by ZIP. Each later
// table t[s] advances t[s-1] by one more zero byte, so t[s][i] is the remainder of byte i followed
// by s zero bytes. crc32 uses these tables to fold eight input bytes with eight lookups.
constexpr CrcTables make_crc_tables() {
  CrcTables t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][i] = c;
  }
  for (std::size_t i = 0; i < 256; ++i)
    for (std::size_t s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFFu];
  return t;
}

constexpr CrcTables kCrc = make_crc_tables();
// Checks two entries of the standard table at compile time, so a wrong table fails the build
// instead of writing bad checksums.
static_assert(kCrc[0][1] == 0x77073096u && kCrc[0][255] == 0x2D02EF8Du);

// Reads four bytes least significant first, whatever the host's byte order, and needs no
// alignment.
std::uint32_t le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// ---- ZIP ----

constexpr std::uint16_t kVersion = 20;
// General-purpose flag bit 11: entry names are UTF-8.
constexpr std::uint16_t kUtf8Name = 0x0800;
constexpr std::uint16_t kDate = 0x5C21;  // 2026-01-01; the time is 00:00
// Readers take an all-ones entry count, size or offset as "see the ZIP64
// record", so those stop one short. A name length has no such meaning and
// keeps all sixteen bits.
constexpr std::uint64_t kMaxEntries = 0xFFFE;
constexpr std::uint64_t kMaxNameBytes = 0xFFFF;
constexpr std::uint64_t kMax32 = 0xFFFFFFFE;

// Writes the low sixteen bits, low byte first, and drops any higher bits, so callers check ranges
// before writing.
void put16(std::string& out, std::uint64_t v) {
  out.push_back(static_cast<char>(v & 0xFFu));
  out.push_back(static_cast<char>((v >> 8) & 0xFFu));
}

void put32(std::string& out, std::uint64_t v) {
  put16(out, v & 0xFFFFu);
  put16(out, (v >> 16) & 0xFFFFu);
}

// ---- Cells ----

void append_number(double value, std::string& out) {
  // NaN and infinities have no form in a number cell, so they are written as 0.
  if (!std::isfinite(value)) {
    out.push_back('0');
    return;
  }
  out.append(number::plain(number::shortest(value)));
}

// Non-finite widths become 12; others are held between 4 and 120, so 2 gives 4 and 300 gives 120.
double clamped_width(double width) {
  if (!std::isfinite(width)) return 12;
  return width < 4 ? 4 : width > 120 ? 120 : width;
}

// The characters the format refuses in a sheet name, and those a name cannot
// keep on its way through the workbook's XML: controls, which `esc` drops
// (a name of nothing else would be written empty, and two names differing
// only in them alike), and tab, line feed and carriage return, which XML
// readers turn into spaces inside an attribute value (making "a\tb" the
// same sheet as "a b").
bool drops_from_sheet_name(char32_t c) {
  // 0xFFFE and 0xFFFF are the noncharacters esc drops. The brackets, colon, asterisk, question
  // mark and both slashes are the ones the format forbids.
  return c < 0x20 || c == 0xFFFE || c == 0xFFFF || c == U'[' || c == U']' || c == U':' || c == U'*' ||
         c == U'?' || c == U'/' || c == U'\\';
}

constexpr std::size_t kSheetNameChars = 31;
// Leaves room within the 31 for a space and a short number: a taken 31-character name at sheet 5
// becomes its first 27 characters plus " 5", 29 in all.
constexpr std::size_t kRenameStemChars = 27;

// The final name of sheet n given the lower-cased final names of the sheets
// before it. A taken name becomes its first 27 characters, a space and n,
// until it is free. Where that gives a name already tried (a name long
// enough that the cut and the suffix reproduce it) the rule would turn for
// ever; the stem is then cut one character shorter, and shorter again,
// until a name not yet tried comes out.
std::string free_sheet_name(std::string candidate, std::uint64_t n, const std::unordered_set<std::string>& taken) {
  // The raw candidates already rejected for this sheet, used to spot a cut that reproduces one of
  // them.
  std::unordered_set<std::string> tried;
  const std::string suffix = " " + std::to_string(n);
  while (taken.count(text::lower(candidate)) != 0) {
    tried.insert(candidate);
    std::optional<std::string> next;
    // stem takes 27, 26, down to 0 in turn. sheet_name cleans each result and cuts it back to 31
    // characters, so a long suffix can still be shortened.
    for (std::size_t stem = kRenameStemChars + 1; stem-- > 0 && !next;) {
      std::string cut = sheet_name(std::string(text::first_chars(candidate, stem)) + suffix, n);
      if (tried.count(cut) == 0) next = std::move(cut);
    }
    if (!next) {
      // Every cut was tried already: count on after n until a name is free,
      // which one of the next n names is.
      for (std::uint64_t m = 2;; ++m) {
        // Tries "n 2", "n 3" and so on, each checked only against taken.
        std::string counted = sheet_name(std::to_string(n) + " " + std::to_string(m), n);
        if (taken.count(text::lower(counted)) == 0) return counted;
      }
    }
    candidate = std::move(*next);
  }
  return candidate;
}

// The dimension's right column and bottom row of a sheet.
struct Extent {
  std::size_t width = 0;  // the header's columns or the longest row's cells
  // Column letters of the widest column, or "A" when the sheet has no columns.
  std::string last_col;
  // The bottom row is the data row count plus one, since row 1 is the header.
  std::string last_row;
};

// Example: three header columns and ten rows, the longest with four cells, give width 4, "D" and
// "11", so the range A1:D11.
Extent extent_of(const Sheet& sheet) {
  std::size_t width = sheet.cols.size();
  for (const auto& row : sheet.rows) width = row.size() > width ? row.size() : width;
  return Extent{width, width == 0 ? std::string("A") : col_name(width - 1), std::to_string(sheet.rows.size() + 1)};
}

// Elements are written in the order the worksheet schema requires: dimension, sheet views, format,
// cols, sheetData, autoFilter, page margins. Moving one can make readers reject the sheet.
std::string worksheet(const Sheet& sheet, const Extent& extent) {
  std::string out;
  // The reserve is only an estimate; the string grows past it when rows are long.
  out.reserve(sheet.rows.size() * 200 + 256);
  out.append(kWorksheetHead);
  out.append("<dimension ref=\"A1:").append(extent.last_col).append(extent.last_row).append("\"/>");
  out.append(kSheetViews);
  // Column letters, made once per sheet rather than once per cell.
  std::vector<std::string> letters;
  letters.reserve(extent.width);
  for (std::size_t i = 0; i < extent.width; ++i) letters.push_back(col_name(i));

  if (!sheet.cols.empty()) {
    out.append("<cols>");
    // Writes one col element per header column, 1-based, with the width clamped.
    for (std::size_t i = 1; i <= sheet.cols.size(); ++i) {
      const std::string at = std::to_string(i);
      out.append("<col min=\"").append(at).append("\" max=\"").append(at).append("\" width=\"");
      append_number(clamped_width(sheet.cols[i - 1].second), out);
      out.append("\" customWidth=\"1\"/>");
    }
    out.append("</cols>");
  }

  // Row 1 is written even with no header columns, in which case it is an empty row.
  out.append("<sheetData><row r=\"1\">");
  std::string ref;
  for (std::size_t i = 0; i < sheet.cols.size(); ++i) {
    ref.assign(letters[i]).push_back('1');
    // Cell::text turns an empty header into Empty, which cell_xml writes as a bold cell with no
    // value.
    cell_xml(ref, Cell::text(sheet.cols[i].first), true, out);
  }
  out.append("</row>");
  for (std::size_t j = 0; j < sheet.rows.size(); ++j) {
    const std::string r = std::to_string(j + 2);
    out.append("<row r=\"").append(r).append("\">");
    const auto& row = sheet.rows[j];
    for (std::size_t k = 0; k < row.size(); ++k) {
      // Empty cells are left out. The references keep each cell's own column, so later cells stay
      // in place.
      if (std::holds_alternative<Cell::Empty>(row[k].value)) continue;
      ref.assign(letters[k]).append(r);
      cell_xml(ref, row[k], false, out);
    }
    out.append("</row>");
  }
  out.append("</sheetData>");
  // The filter covers the header and every data row; workbook writes the matching hidden defined
  // name for the same sheets.
  if (!sheet.cols.empty())
    out.append("<autoFilter ref=\"A1:").append(extent.last_col).append(extent.last_row).append("\"/>");
  out.append(kPageMargins);
  out.append("</worksheet>");
  return out;
}

}  // namespace

// ---- Cells and names ----

Cell Cell::text(std::string text) {
  // An empty string becomes Empty, so no blank text cell is written for it.
  if (text.empty()) return Cell{Empty{}};
  return Cell{Text{std::move(text)}};
}

// Days since the 1900-based spreadsheet epoch, where 25569 is 1970-01-01. The offset in minutes is
// clamped and added with saturation. For example, secs 0 with tz_min 420 gives 25200 s, which is
// 25569.2916….
double serial(std::int64_t secs, std::int32_t tz_min) {
  const std::int64_t local = civil::add_sat(secs, civil::clamp_offset(tz_min) * 60);
  return static_cast<double>(local) / 86400.0 + 25569.0;
}

// Bijective base 26, built from the last letter backwards: 0 is A and 25 is Z. For 26, the first
// letter is 'A', then 26/26-1 = 0 gives another 'A', so AA; 27 gives AB.
std::string col_name(std::uint64_t index) {
  std::string letters;
  while (true) {
    letters.push_back(static_cast<char>('A' + index % 26));
    if (index < 26) break;
    index = index / 26 - 1;
  }
  return std::string(letters.rbegin(), letters.rend());
}

// Copies runs of unchanged bytes with a single append and writes separately only where a byte is
// replaced or dropped.
void esc(std::string_view text, std::string& out) {
  std::size_t run = 0;  // the first byte not yet copied
  std::size_t i = 0;
  const auto flush = [&](std::size_t end) { out.append(text.substr(run, end - run)); };
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x80) {
      std::size_t next = i;
      const std::optional<char32_t> c = text::next_char(text, next);
      if (!c) {
        // Not UTF-8 from here on: the rest goes through as read with
        // replacement characters, which is UTF-8.
        flush(i);
        esc(text::lossy_utf8(text.substr(i)), out);
        return;
      }
      // Noncharacters are not allowed in XML; flushing, then starting the next run after them,
      // drops them.
      if (*c == 0xFFFE || *c == 0xFFFF) {
        flush(i);
        run = next;
      }
      i = next;
      continue;
    }
    // Printable ASCII other than the four markup characters stays in the current run.
    if (b >= 0x20 && b != '"' && b != '&' && b != '<' && b != '>') {
      ++i;
      continue;
    }
    flush(i);
    switch (b) {
      case '"': out.append("&quot;"); break;
      case '&': out.append("&amp;"); break;
      case '<': out.append("&lt;"); break;
      case '>': out.append("&gt;"); break;
      case '\t':
      case '\n':
      // Tab, line feed and carriage return are legal XML and are kept. Inside an attribute a
      // reader turns them into spaces, which drops_from_sheet_name accounts for.
      case '\r': out.push_back(static_cast<char>(b)); break;
      default: break;  // a control character XML cannot carry
    }
    run = ++i;
  }
  flush(i);
}

// Decodes lossily so every byte yields a character, then keeps at most 31 characters that are not
// dropped. It then trims spaces and strips apostrophes at both ends, where the format forbids
// them. Cutting comes before trimming, so the result can be shorter than 31. Example: "'a:b'"
// gives "ab"; a name left empty becomes "Trang " followed by n.
std::string sheet_name(std::string_view name, std::uint64_t n) {
  const std::string source = text::lossy_utf8(name);
  std::string kept;
  kept.reserve(source.size());
  std::size_t count = 0;
  std::size_t pos = 0;
  while (pos < source.size() && count < kSheetNameChars) {
    const std::size_t at = pos;
    const std::optional<char32_t> c = text::next_char(source, pos);
    if (!c) {  // cannot happen after lossy_utf8; keeps the walk moving
      ++pos;
      continue;
    }
    if (drops_from_sheet_name(*c)) continue;
    kept.append(source, at, pos - at);
    ++count;
  }
  std::string_view trimmed = text::trim(kept);
  while (!trimmed.empty() && trimmed.front() == '\'') trimmed.remove_prefix(1);
  while (!trimmed.empty() && trimmed.back() == '\'') trimmed.remove_suffix(1);
  if (trimmed.empty()) return "Trang " + std::to_string(n);
  return std::string(trimmed);
}

// Text goes in as an inline string with xml:space="preserve", so leading and trailing spaces
// survive. Numbers and dates ignore header. An Empty cell becomes a bold empty cell in a header
// and writes nothing otherwise.
void cell_xml(std::string_view ref, const Cell& cell, bool header, std::string& out) {
  const auto open = [&](std::string_view rest) { out.append("<c r=\"").append(ref).append("\"").append(rest); };
  const auto number_cell = [&](std::string_view style, double v) {
    open(style);
    out.append("><v>");
    append_number(v, out);
    out.append("</v></c>");
  };
  if (const auto* t = std::get_if<Cell::Text>(&cell.value)) {
    open(header ? " t=\"inlineStr\" s=\"1\"><is><t xml:space=\"preserve\">"
                : " t=\"inlineStr\"><is><t xml:space=\"preserve\">");
    esc(t->text, out);
    out.append("</t></is></c>");
  } else if (const auto* v = std::get_if<Cell::Number>(&cell.value)) {
    number_cell("", v->value);
  } else if (const auto* dt = std::get_if<Cell::DateTime>(&cell.value)) {
    number_cell(" s=\"2\"", dt->serial);
  } else if (const auto* d = std::get_if<Cell::Date>(&cell.value)) {
    number_cell(" s=\"3\"", d->serial);
  } else if (header) {
    open(" s=\"1\"/>");
  }
}

std::uint32_t crc32(std::string_view bytes, std::uint32_t crc) {
  // Inverting on entry and exit lets a caller pass an earlier result as crc to continue over more
  // bytes.
  std::uint32_t c = ~crc;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  while (n >= 8) {
    // The first four bytes are XORed with the running value. The earliest byte is furthest from
    // the end of the block, so it takes kCrc[7], and the last byte takes kCrc[0].
    const std::uint32_t lo = c ^ le32(p);
    const std::uint32_t hi = le32(p + 4);
    c = kCrc[7][lo & 0xFFu] ^ kCrc[6][(lo >> 8) & 0xFFu] ^ kCrc[5][(lo >> 16) & 0xFFu] ^ kCrc[4][lo >> 24] ^
        kCrc[3][hi & 0xFFu] ^ kCrc[2][(hi >> 8) & 0xFFu] ^ kCrc[1][(hi >> 16) & 0xFFu] ^ kCrc[0][hi >> 24];
    p += 8;
    n -= 8;
  }
  // When fewer than eight bytes are left, they go one at a time through the plain table.
  for (; n > 0; --n, ++p) c = kCrc[0][(c ^ *p) & 0xFFu] ^ (c >> 8);
  return ~c;
}

// ---- ZIP ----

halmo_proto::Result<std::monostate, ZipError> Zip::add(std::string_view name, std::string_view contents) {
  // Every check comes before anything is written, so a refused entry leaves the Zip as it was.
  // offset is where this entry's local header starts, and the central record points to it.
  if (count_ >= kMaxEntries) return Err(ZipError::TooManyEntries);
  if (name.size() > kMaxNameBytes) return Err(ZipError::NameTooLong);
  const std::uint64_t offset = data_.size();
  if (contents.size() > kMax32 || offset > kMax32) return Err(ZipError::TooLarge);
  const std::uint32_t crc = crc32(contents);

  // The local header has 30 fixed bytes before the name.
  data_.reserve(data_.size() + 30 + name.size() + contents.size());
  put32(data_, 0x04034B50u);
  put16(data_, kVersion);
  put16(data_, kUtf8Name);
  // Method 0 means stored uncompressed, which is why the compressed and uncompressed sizes below
  // are the same value.
  put16(data_, 0);  // stored
  put16(data_, 0);  // 00:00:00
  put16(data_, kDate);
  put32(data_, crc);
  put32(data_, contents.size());
  put32(data_, contents.size());
  put16(data_, name.size());
  put16(data_, 0);  // no extra field
  data_.append(name);
  data_.append(contents);

  // Each central record waits in central_ until finish places the directory after all the entry
  // data.
  put32(central_, 0x02014B50u);
  put16(central_, kVersion);  // made by
  put16(central_, kVersion);  // needed to extract
  put16(central_, kUtf8Name);
  put16(central_, 0);
  put16(central_, 0);
  put16(central_, kDate);
  put32(central_, crc);
  put32(central_, contents.size());
  put32(central_, contents.size());
  put16(central_, name.size());
  put16(central_, 0);  // extra field
  put16(central_, 0);  // comment
  put16(central_, 0);  // disk
  put16(central_, 0);  // internal attributes
  put32(central_, 0);  // external attributes
  put32(central_, offset);
  central_.append(name);
  ++count_;
  return std::monostate{};
}

halmo_proto::Result<std::string, ZipError> Zip::finish() && {
  // add checks only where an entry starts, so the total data size is checked again here, along
  // with the directory's size.
  if (data_.size() > kMax32 || central_.size() > kMax32) return Err(ZipError::TooLarge);
  const std::uint64_t directory_at = data_.size();
  const std::uint64_t directory_size = central_.size();
  // Moving data_ out is why finish takes an rvalue Zip. The directory follows directly, and the
  // 22-byte end record comes last.
  std::string out = std::move(data_);
  out.reserve(out.size() + central_.size() + 22);
  out.append(central_);
  put32(out, 0x06054B50u);
  put16(out, 0);  // this disk
  put16(out, 0);  // the disk the directory starts on
  // Entries on this disk and entries in all are the same on a single disk; count_ is at most
  // 0xFFFE.
  put16(out, count_);
  put16(out, count_);
  put32(out, directory_size);
  put32(out, directory_at);
  put16(out, 0);  // no comment
  return out;
}

// ---- The workbook ----

halmo_proto::Result<std::string, ZipError> workbook(const std::vector<Sheet>& given) {
  // An empty list writes one unnamed sheet, which sheet_name turns into "Trang 1", so the workbook
  // still has a sheet.
  static const std::vector<Sheet> kOneEmpty{Sheet{}};
  const std::vector<Sheet>& sheets = given.empty() ? kOneEmpty : given;
  const std::size_t count = sheets.size();
  // Every sheet is an entry after the five fixed ones.
  if (count > kMaxEntries - 5) return Err(ZipError::TooManyEntries);

  std::string types(kContentTypesHead);
  std::string book(kWorkbookHead);
  std::string rels(kWorkbookRelsHead);
  std::string defined;
  std::vector<Extent> extents;
  extents.reserve(count);
  std::unordered_set<std::string> taken;  // final names so far, lower-cased

  for (std::size_t i = 0; i < count; ++i) {
    const Sheet& sheet = sheets[i];
    const std::string n = std::to_string(i + 1);
    types.append("<Override PartName=\"/xl/worksheets/sheet").append(n).append(".xml\" ContentType=\"");
    types.append(kWorksheetType).append("\"/>");

    // The name is cleaned first, then compared case-insensitively with the final names of earlier
    // sheets.
    const std::string name = free_sheet_name(sheet_name(sheet.name, i + 1), i + 1, taken);
    book.append("<sheet name=\"");
    esc(name, book);
    // sheetId and r:id both use i+1, which the relationship written below must match.
    book.append("\" sheetId=\"").append(n).append("\" r:id=\"rId").append(n).append("\"/>");

    rels.append("<Relationship Id=\"rId").append(n);
    rels.append("\" Type=\"").append(kWorksheetRel).append("\" Target=\"worksheets/sheet").append(n).append(".xml\"/>");

    extents.push_back(extent_of(sheet));
    // Only sheets with a header have an autoFilter, and each one gets this hidden name with a
    // zero-based localSheetId. Apostrophes inside the name are doubled, so Kho'A gives
    // 'Kho''A'!$A$1:$D$11.
    if (!sheet.cols.empty()) {
      std::string quoted;
      for (const char c : name) {
        quoted.push_back(c);
        if (c == '\'') quoted.push_back('\'');
      }
      defined.append("<definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"").append(std::to_string(i));
      defined.append("\" hidden=\"1\">'");
      esc(quoted, defined);
      defined.append("'!$A$1:$").append(extents.back().last_col).append("$").append(extents.back().last_row);
      defined.append("</definedName>");
    }
    // Added only after this sheet's name is final, so it is compared with later sheets only.
    taken.insert(text::lower(name));
  }

  types.append("</Types>");
  book.append("</sheets>");
  if (!defined.empty()) book.append("<definedNames>").append(defined).append("</definedNames>");
  book.append("</workbook>");
  // The styles id comes after the last sheet's id, so the two never clash.
  rels.append("<Relationship Id=\"rId").append(std::to_string(count + 1));
  rels.append("\" Type=\"").append(kStylesRel).append("\" Target=\"styles.xml\"/></Relationships>");

  Zip zip;
  // Content types go first, and the five fixed parts come before every worksheet, matching the
  // five entries reserved above.
  const std::pair<std::string_view, std::string_view> fixed[] = {
      {"[Content_Types].xml", types},
      {"_rels/.rels", kPackageRels},
      {"xl/workbook.xml", book},
      {"xl/_rels/workbook.xml.rels", rels},
      {"xl/styles.xml", kStyles},
  };
  for (const auto& [entry, contents] : fixed) {
    if (auto added = zip.add(entry, contents); !added) return Err(added.error());
  }
  for (std::size_t i = 0; i < count; ++i) {
    // Each worksheet is built, added and dropped before the next, so only one sheet's XML is held
    // at a time besides the ZIP.
    const std::string part = worksheet(sheets[i], extents[i]);
    if (auto added = zip.add("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml", part); !added)
      return Err(added.error());
  }
  return std::move(zip).finish();
}

}  // namespace halmo_client::xlsx
