/*
 * Tests the spreadsheet writer from its building blocks up. It covers column letters, date
 * serials, XML escaping, cell markup and sheet names, then the CRC and the stored-entry ZIP
 * container, then whole workbooks. A strict reader, entries, walks the produced container field by
 * field and checks each local header against the central directory and the end record. parts_of
 * uses it to turn a workbook into a map from part name to contents, and the workbook tests compare
 * exact part text or search for fragments, so the output is fixed to the byte.
 */
#include "halmo_client/xlsx.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "halmo_test/text.hpp"

namespace {

namespace xlsx = halmo_client::xlsx;
using xlsx::Cell;
using xlsx::Sheet;

using halmo_test::repeat;

// ---- A reader of the container, strict about every field ----

std::uint64_t le(std::string_view bytes, std::size_t at, std::size_t width) {
  // Reads width bytes starting at at as a little-endian unsigned value, the byte order of every
  // ZIP field. Callers must keep at plus width within bytes, and width at most 8.
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < width; ++i) v |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return v;
}

// One stored entry as read from its local header: the name and the uncompressed bytes.
struct Entry {
  std::string name;
  std::string contents;
};

// The entries in file order; fails the test where a header, the directory
// or the end record is not what a stored, UTF-8-named, 2026-dated entry needs.
std::vector<Entry> entries(std::string_view file) {
  std::vector<Entry> out;
  // The position of each local header, later compared with the offset stored in the matching
  // central record.
  std::vector<std::uint64_t> offsets;
  std::size_t at = 0;
  // Local headers are read until the four bytes at at are no longer the local header signature.
  // That position is then taken as the start of the central directory.
  while (at + 4 <= file.size() && le(file, at, 4) == 0x04034B50u) {
    // Version needed 20, the UTF-8 name flag, method 0 (stored) and a zero time; the date must be
    // the one fixed value.
    EXPECT_EQ(le(file, at + 4, 2), 20u);
    EXPECT_EQ(le(file, at + 6, 2), 0x0800u);
    EXPECT_EQ(le(file, at + 8, 2), 0u);
    EXPECT_EQ(le(file, at + 10, 2), 0u);
    EXPECT_EQ(le(file, at + 12, 2), 0x5C21u);
    // Stored entries have equal compressed and uncompressed sizes, which is what lets the reader
    // skip ahead by size.
    const std::uint64_t size = le(file, at + 18, 4);
    EXPECT_EQ(le(file, at + 22, 4), size);
    const std::uint64_t name_len = le(file, at + 26, 2);
    // The extra field length must be zero, so the contents follow the name directly.
    EXPECT_EQ(le(file, at + 28, 2), 0u);
    Entry entry{std::string(file.substr(at + 30, name_len)), std::string(file.substr(at + 30 + name_len, size))};
    // The CRC is checked against the library's own crc32, which is tested separately against known
    // values.
    EXPECT_EQ(le(file, at + 14, 4), xlsx::crc32(entry.contents)) << entry.name;
    offsets.push_back(at);
    // A 30-byte fixed header plus name plus contents; for example, a.txt holding hello takes 30 +
    // 5 + 5 = 40 bytes.
    at += 30 + name_len + size;
    out.push_back(std::move(entry));
  }
  const std::size_t directory = at;
  // One central record per entry, in the same order as the local headers.
  for (std::size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(le(file, at, 4), 0x02014B50u);
    EXPECT_EQ(le(file, at + 4, 2), 20u);
    EXPECT_EQ(le(file, at + 6, 2), 20u);
    EXPECT_EQ(le(file, at + 8, 2), 0x0800u);
    // This four-byte read covers both the method and the time, and both must be zero.
    EXPECT_EQ(le(file, at + 10, 4), 0u);
    EXPECT_EQ(le(file, at + 14, 2), 0x5C21u);
    EXPECT_EQ(le(file, at + 16, 4), xlsx::crc32(out[i].contents));
    EXPECT_EQ(le(file, at + 20, 4), out[i].contents.size());
    EXPECT_EQ(le(file, at + 24, 4), out[i].contents.size());
    const std::uint64_t name_len = le(file, at + 28, 2);
    // Six 2-byte reads from offset 30: extra length, comment length, disk number, internal
    // attributes and the 4-byte external attributes, all zero.
    for (std::size_t z = 30; z < 42; z += 2) EXPECT_EQ(le(file, at + z, 2), 0u) << z;
    EXPECT_EQ(le(file, at + 42, 4), offsets[i]);
    EXPECT_EQ(file.substr(at + 46, name_len), out[i].name);
    // A 46-byte fixed record plus the name, with no extra field or comment.
    at += 46 + name_len;
  }
  // The end record must be the final 22 bytes, which leaves no room for an archive comment.
  EXPECT_EQ(file.size(), at + 22);
  EXPECT_EQ(le(file, at, 4), 0x06054B50u);
  EXPECT_EQ(le(file, at + 4, 4), 0u);
  // Entries on this disk and in total; both are 16-bit fields.
  EXPECT_EQ(le(file, at + 8, 2), out.size());
  EXPECT_EQ(le(file, at + 10, 2), out.size());
  // The directory size and start offset must match what this walk measured.
  EXPECT_EQ(le(file, at + 12, 4), at - directory);
  EXPECT_EQ(le(file, at + 16, 4), directory);
  EXPECT_EQ(le(file, at + 20, 2), 0u);
  return out;
}

// Builds a workbook and splits it into parts by name. If building fails, the test is marked failed
// and an empty map comes back, so later at() calls throw std::out_of_range rather than read
// anything.
std::map<std::string, std::string> parts_of(const std::vector<Sheet>& sheets) {
  const auto file = xlsx::workbook(sheets);
  EXPECT_TRUE(file.ok());
  std::map<std::string, std::string> parts;
  if (!file.ok()) return parts;
  // The file must start with a local header, not with the directory.
  EXPECT_EQ(file.value().substr(0, 4), "PK\x03\x04");
  for (auto& entry : entries(file.value())) parts[entry.name] = std::move(entry.contents);
  return parts;
}

// Fixed prefixes of the generated XML parts, used to build expected texts.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string kRels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// ---- Values and names ----

TEST(XlsxCells, ColumnLettersAndDateSerials) {
  // Index 0 is A, and letters count in bijective base 26: 25 is Z, 26 is AA, 701 is ZZ (the last
  // two-letter name), 702 is AAA. The largest 64-bit index still yields a name.
  const std::pair<std::uint64_t, const char*> cols[] = {
      {0, "A"}, {25, "Z"}, {26, "AA"}, {27, "AB"}, {701, "ZZ"}, {702, "AAA"}, {16383, "XFD"},
      {std::numeric_limits<std::uint64_t>::max(), "GKGWBYLWRXTLPP"},
  };
  for (const auto& [index, want] : cols) EXPECT_EQ(xlsx::col_name(index), want) << index;

  struct Case {
    std::int64_t secs;
    std::int32_t tz;
    double want;
  };
  // Serials count days. 0 seconds at offset 0 is 25569, and tz minutes add tz/1440 of a day, so
  // 420 gives 25569 + 0.2916…. The offset is held within ±1440, so 2000 acts as one whole day.
  const Case serials[] = {
      {0, 0, 25569},
      {0, 420, 25569 + 420.0 / 1440},
      {0, 2000, 25570},  // held to +1440
      {0, -2000, 25568},
      {0, 1440, 25570},
      {0, -1439, 25569 - 1439.0 / 1440},
      {1767225600, 0, 46023},  // 2026-01-01
      {1767225600 - 7 * 3600, 420, 46023},
  };
  for (const auto& c : serials) EXPECT_DOUBLE_EQ(xlsx::serial(c.secs, c.tz), c.want) << c.secs << " " << c.tz;
  // Even the largest second count with the largest offset gives a finite value.
  EXPECT_TRUE(std::isfinite(xlsx::serial(std::numeric_limits<std::int64_t>::max(), 1440)));
}

TEST(XlsxCells, EscapingKeepsEveryPartWellFormed) {
  // Ampersand, angle brackets and double quote are escaped, apostrophe is not. Tab, LF and CR pass
  // through, other control bytes are dropped, and so are U+FFFE and U+FFFF. Bad UTF-8 becomes
  // U+FFFD: one for a cut sequence, one per byte for an encoded surrogate.
  const std::pair<std::string, std::string> cases[] = {
      {R"(a"b&c<d>e'f)", "a&quot;b&amp;c&lt;d&gt;e'f"},
      {"tab\tlf\ncr\r", "tab\tlf\ncr\r"},
      {std::string("a\x01" "b\x00" "c\x1f" "d", 7), "abcd"},
      {"x\uFFFEy\uFFFFz\uFFFD", "xyz\uFFFD"},
      {"Nhật ký 🐦", "Nhật ký 🐦"},
      {"a\xff" "b", "a\uFFFDb"},
      {"a\xe1\xbb" "<", "a\uFFFD&lt;"},   // a cut sequence, then text that still needs escaping
      {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},  // a surrogate is not UTF-8
      {"", ""},
  };
  for (const auto& [input, want] : cases) {
    // esc appends to out, so the leading '<' checks that existing contents are kept and not
    // escaped.
    std::string out = "<";
    xlsx::esc(input, out);
    EXPECT_EQ(out, "<" + want) << input;
  }
}

TEST(XlsxCells, CellXmlPerVariant) {
  struct Case {
    Cell cell;
    bool header;
    std::string want;
  };
  // Non-finite numbers are written as 0 whatever the variant, including a date in the header row.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // An empty cell writes nothing outside the header row, and a header cell that is empty or has
  // empty text writes a bare styled element (s=1). Text is written inline with spaces preserved.
  // Numbers use the shortest exact decimal form with no exponent. Date-times take style 2 and
  // dates style 3, even in the header.
  const Case cases[] = {
      {Cell{}, false, ""},
      {Cell{}, true, R"(<c r="B7" s="1"/>)"},
      {Cell::text(""), true, R"(<c r="B7" s="1"/>)"},
      {Cell::text("a<b"), false, R"(<c r="B7" t="inlineStr"><is><t xml:space="preserve">a&lt;b</t></is></c>)"},
      {Cell::text(" x "), true, R"(<c r="B7" t="inlineStr" s="1"><is><t xml:space="preserve"> x </t></is></c>)"},
      {Cell{Cell::Text{""}}, false, R"(<c r="B7" t="inlineStr"><is><t xml:space="preserve"></t></is></c>)"},
      {Cell::number(17), false, R"(<c r="B7"><v>17</v></c>)"},
      {Cell::number(0.5), false, R"(<c r="B7"><v>0.5</v></c>)"},
      {Cell::number(-2.25), false, R"(<c r="B7"><v>-2.25</v></c>)"},
      {Cell::number(-0.0), false, R"(<c r="B7"><v>-0</v></c>)"},
      {Cell::number(1e21), false, R"(<c r="B7"><v>1000000000000000000000</v></c>)"},
      {Cell::number(1e-7), false, R"(<c r="B7"><v>0.0000001</v></c>)"},
      {Cell::number(0.1 + 0.2), false, R"(<c r="B7"><v>0.30000000000000004</v></c>)"},
      {Cell::number(nan), false, R"(<c r="B7"><v>0</v></c>)"},
      {Cell::number(-inf), false, R"(<c r="B7"><v>0</v></c>)"},
      {Cell::date_time(46023.5), false, R"(<c r="B7" s="2"><v>46023.5</v></c>)"},
      {Cell::date(46023), false, R"(<c r="B7" s="3"><v>46023</v></c>)"},
      {Cell::date(inf), true, R"(<c r="B7" s="3"><v>0</v></c>)"},
  };
  for (const auto& c : cases) {
    std::string out;
    // The reference is written as given, so B7 appears verbatim.
    xlsx::cell_xml("B7", c.cell, c.header, out);
    EXPECT_EQ(out, c.want) << c.want;
  }
}

TEST(XlsxNames, SheetNamesTheFormatAccepts) {
  // Surrounding whitespace (including U+3000) is trimmed, then leading and trailing apostrophes,
  // keeping any spaces they enclosed. Brackets, colon, star, question mark, both slashes, control
  // characters, U+FFFE and U+FFFF are removed. The result is cut to 31 code points. Bad bytes
  // become U+FFFD, and an empty result falls back to Trang plus the given number.
  const std::pair<std::string, std::string> cases[] = {
      {"Nhật ký", "Nhật ký"},
      {repeat("a", 40), repeat("a", 31)},
      {repeat("ậ", 40), repeat("ậ", 31)},  // characters, not bytes
      {"  'Q1 [2026]'  ", "Q1 2026"},
      {"' Q1 '", " Q1 "},  // the spaces uncovered by the apostrophes stay
      {"a[b]c:d*e?f/g\\h", "abcdefgh"},
      {"[" + repeat("x", 35), repeat("x", 31)},  // dropped characters do not count
      {"", "Trang 5"},
      {"[]:*?/\\", "Trang 5"},
      {" ' ' ", " "},  // the space between the apostrophes stays
      {"\u3000Sổ\u3000", "Sổ"},
      {"a\xffz", "a\uFFFDz"},
      // What the workbook's XML cannot carry in a name goes too.
      {"\x13", "Trang 5"},
      {"a\tb\nc\rd\x01" "e", "abcde"},
      {"\xEF\xBF\xBEx\xEF\xBF\xBF", "x"},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(xlsx::sheet_name(name, 5), want) << name;
}

// ---- The container ----

TEST(XlsxZip, CrcOfKnownInputsAndContinuation) {
  // Standard CRC-32 check values. The second argument continues a running CRC, so splitting the
  // text anywhere gives the CRC of the whole. The splits include 0 and 9, which falls inside the
  // two-byte ý.
  EXPECT_EQ(xlsx::crc32(""), 0u);
  EXPECT_EQ(xlsx::crc32("a"), 0xE8B7BE43u);
  EXPECT_EQ(xlsx::crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(xlsx::crc32("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
  const std::string text = repeat("Nhật ký nhà yến ", 100);
  for (std::size_t cut : {0u, 1u, 7u, 8u, 9u, 100u}) EXPECT_EQ(xlsx::crc32(text.substr(cut), xlsx::crc32(text.substr(0, cut))), xlsx::crc32(text)) << cut;
}

TEST(XlsxZip, EntriesAndTheEndRecord) {
  xlsx::Zip zip;
  ASSERT_TRUE(zip.add("a.txt", "hello").ok());
  ASSERT_TRUE(zip.add("thư mục/trống", "").ok());
  const auto file = std::move(zip).finish();
  ASSERT_TRUE(file.ok());
  const auto read = entries(file.value());
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].name, "a.txt");
  EXPECT_EQ(read[0].contents, "hello");
  EXPECT_EQ(read[1].name, "thư mục/trống");
  // The second local header starts at 40, and its CRC field sits 14 bytes in.
  EXPECT_EQ(le(file.value(), 30 + 5 + 5 + 14, 4), 0u);  // empty contents: CRC 0
  // Two local headers with names and contents (the second name is 18 bytes), two central records
  // of 46 plus the name, and the 22-byte end record.
  EXPECT_EQ(file.value().size(), 30 + 5 + 5 + 30 + 18 + 46 + 5 + 46 + 18 + 22u);

  const auto empty = xlsx::Zip().finish();
  ASSERT_TRUE(empty.ok());
  // With no entries the file is only the end record: its signature and 18 zero bytes.
  EXPECT_EQ(empty.value(), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
}

TEST(XlsxZip, LimitsOfTheClassicFormatAreRefused) {
  xlsx::Zip names;
  // 65534 bytes fits the 16-bit name length.
  EXPECT_TRUE(names.add(std::string(65534, 'n'), "x").ok());
  // A name length has no ZIP64 meaning: all sixteen bits are the name's.
  EXPECT_TRUE(names.add(std::string(65535, 'n'), "x").ok());
  const auto long_name = names.add(std::string(65536, 'n'), "x");
  ASSERT_FALSE(long_name.ok());
  EXPECT_EQ(long_name.error(), xlsx::ZipError::NameTooLong);
  // The refused add left the count at the two accepted entries.
  EXPECT_EQ(names.count(), 2u);

  xlsx::Zip many;
  // Entries are capped at 65534, one below the 16-bit maximum. The archive built so far still
  // finishes after a refusal.
  for (int i = 0; i < 65534; ++i) ASSERT_TRUE(many.add("e", "").ok()) << i;
  const auto one_more = many.add("e", "");
  ASSERT_FALSE(one_more.ok());
  EXPECT_EQ(one_more.error(), xlsx::ZipError::TooManyEntries);
  const auto file = std::move(many).finish();
  ASSERT_TRUE(file.ok());
  // The total entry count sits 12 bytes before the end, at offset 10 of the 22-byte end record.
  EXPECT_EQ(le(file.value(), file.value().size() - 12, 2), 65534u);

  // Five fixed entries and a worksheet per sheet.
  const auto too_many = xlsx::workbook(std::vector<Sheet>(65530));
  ASSERT_FALSE(too_many.ok());
  EXPECT_EQ(too_many.error(), xlsx::ZipError::TooManyEntries);
}

TEST(XlsxZip, NamesOfEverySixteenBitLengthReadBack) {
  // A name of multi-byte letters cut at a character boundary, 65,535 bytes long.
  const std::string folder = "thư mục/";
  std::string longest;
  while (longest.size() + folder.size() <= 65531) longest += folder;
  longest.append(65531 - longest.size(), 'a').append(".txt");
  ASSERT_EQ(longest.size(), 65535u);
  // Each long name sits between two other entries, so a misread name length would shift the third
  // entry and fail its checks.
  for (const std::string& name : {std::string(65534, 'n'), longest}) {
    xlsx::Zip zip;
    ASSERT_TRUE(zip.add("a.txt", "hello").ok());
    ASSERT_TRUE(zip.add(name, "nội dung").ok()) << name.size();
    ASSERT_TRUE(zip.add("z.txt", "").ok());
    const auto file = std::move(zip).finish();
    ASSERT_TRUE(file.ok());
    const auto read = entries(file.value());
    ASSERT_EQ(read.size(), 3u) << name.size();
    // Offset 66 is the second local header's name-length field: 40 bytes of the first entry plus
    // 26.
    EXPECT_EQ(le(file.value(), 30 + 5 + 5 + 26, 2), name.size());
    EXPECT_EQ(read[1].name, name);
    EXPECT_EQ(read[1].contents, "nội dung");
    EXPECT_EQ(read[2].name, "z.txt");
  }
}

// ---- The workbook ----

TEST(XlsxWorkbook, FixedPartsAndTheirSizes) {
  // One sheet gives six parts: content types, package rels, the workbook, its rels, styles and one
  // worksheet. The fixed parts are checked by size and prefix.
  const auto parts = parts_of({Sheet{"Nhật ký", {{"Ngày", 12}}, {}}});
  ASSERT_EQ(parts.size(), 6u);
  EXPECT_EQ(parts.at("_rels/.rels").size(), 296u);
  EXPECT_EQ(parts.at("xl/styles.xml").size(), 1159u);
  const std::string& types = parts.at("[Content_Types].xml");
  // A fixed 536-byte head, one 136-byte Override per worksheet, and the 8-byte closing </Types>.
  EXPECT_EQ(types.size(), 536u + 136u + 8u);
  EXPECT_EQ(types.substr(536),
            "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/></Types>");
  // Compares the fixed opening text that comes before the sheet list.
  EXPECT_EQ(parts.at("xl/workbook.xml").substr(0, 256),
            kDecl + "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRels +
                "\"><bookViews><workbookView/></bookViews><sheets>");
  EXPECT_EQ(parts.at("xl/_rels/workbook.xml.rels").substr(0, 140),
            kDecl + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
  EXPECT_EQ(parts.at("xl/styles.xml").substr(0, kDecl.size()), kDecl);
}

TEST(XlsxWorkbook, AWholeSmallWorkbook) {
  Sheet sheet;
  sheet.name = "Ông's";
  // Widths 2, 500 and NaN come out as 4, 120 and 12, so widths are held between 4 and 120 and NaN
  // takes 12. The empty header becomes a bare styled cell.
  sheet.cols = {{"Ngày", 2}, {"", 500}, {"Số tổ", std::nan("")}};
  // Data starts at row 2 after the header. The NaN number writes 0, the empty cell writes nothing,
  // the extra fourth cell widens the range to column D, and the empty row still writes a row
  // element.
  sheet.rows = {
      {Cell::date_time(46023.25), Cell::text("A&B"), Cell::number(12)},
      {Cell::date(46023), Cell{}, Cell::number(std::nan("")), Cell::text("thêm")},
      {},
  };
  const auto parts = parts_of({sheet});
  // The filter range is A1:D4. In the formula the sheet name is quoted with its apostrophe
  // doubled; in the name attribute it stays as is.
  EXPECT_EQ(parts.at("xl/workbook.xml"),
            kDecl + "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRels +
                "\"><bookViews><workbookView/></bookViews><sheets><sheet name=\"Ông's\" sheetId=\"1\" r:id=\"rId1\"/>"
                "</sheets><definedNames><definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"0\" hidden=\"1\">"
                "'Ông''s'!$A$1:$D$4</definedName></definedNames></workbook>");
  EXPECT_EQ(parts.at("xl/_rels/workbook.xml.rels"),
            kDecl + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                    "<Relationship Id=\"rId1\" Type=\"" + kRels + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                    "<Relationship Id=\"rId2\" Type=\"" + kRels + "/styles\" Target=\"styles.xml\"/>"
                    "</Relationships>");
  // A sheet with headers freezes the first row and adds an autoFilter over the whole dimension.
  EXPECT_EQ(parts.at("xl/worksheets/sheet1.xml"),
            kDecl + "<worksheet xmlns=\"" + kMain + "\" xmlns:r=\"" + kRels +
                "\"><dimension ref=\"A1:D4\"/><sheetViews><sheetView workbookViewId=\"0\">"
                "<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"
                "<selection pane=\"bottomLeft\" activeCell=\"A2\" sqref=\"A2\"/></sheetView></sheetViews>"
                "<sheetFormatPr defaultRowHeight=\"15\"/><cols>"
                "<col min=\"1\" max=\"1\" width=\"4\" customWidth=\"1\"/>"
                "<col min=\"2\" max=\"2\" width=\"120\" customWidth=\"1\"/>"
                "<col min=\"3\" max=\"3\" width=\"12\" customWidth=\"1\"/></cols><sheetData>"
                "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\" s=\"1\"><is><t xml:space=\"preserve\">Ngày</t></is></c>"
                "<c r=\"B1\" s=\"1\"/>"
                "<c r=\"C1\" t=\"inlineStr\" s=\"1\"><is><t xml:space=\"preserve\">Số tổ</t></is></c></row>"
                "<row r=\"2\"><c r=\"A2\" s=\"2\"><v>46023.25</v></c>"
                "<c r=\"B2\" t=\"inlineStr\"><is><t xml:space=\"preserve\">A&amp;B</t></is></c>"
                "<c r=\"C2\"><v>12</v></c></row>"
                "<row r=\"3\"><c r=\"A3\" s=\"3\"><v>46023</v></c><c r=\"C3\"><v>0</v></c>"
                "<c r=\"D3\" t=\"inlineStr\"><is><t xml:space=\"preserve\">thêm</t></is></c></row>"
                "<row r=\"4\"></row></sheetData><autoFilter ref=\"A1:D4\"/>"
                "<pageMargins left=\"0.5\" right=\"0.5\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
                "</worksheet>");
}

TEST(XlsxWorkbook, NoSheetsGiveOneEmptyPage) {
  // With no sheets one page named Trang 1 is made. It has a one-cell dimension, one empty row, and
  // no columns, filter or defined names.
  const auto parts = parts_of({});
  ASSERT_EQ(parts.size(), 6u);
  const std::string& book = parts.at("xl/workbook.xml");
  EXPECT_NE(book.find("<sheet name=\"Trang 1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"), std::string::npos);
  EXPECT_EQ(book.find("definedNames"), std::string::npos);
  // Styles still take the relationship after the single worksheet.
  EXPECT_NE(parts.at("xl/_rels/workbook.xml.rels").find("Id=\"rId2\" Type=\"" + kRels + "/styles\""),
            std::string::npos);
  const std::string& ws = parts.at("xl/worksheets/sheet1.xml");
  EXPECT_NE(ws.find("<dimension ref=\"A1:A1\"/>"), std::string::npos);
  EXPECT_NE(ws.find("<sheetData><row r=\"1\"></row></sheetData><pageMargins"), std::string::npos);
  EXPECT_EQ(ws.find("<cols>"), std::string::npos);
  EXPECT_EQ(ws.find("autoFilter"), std::string::npos);
}

TEST(XlsxWorkbook, RowsWithoutAHeader) {
  // Without headers row 1 is still written empty and data starts at row 2, so the dimension
  // includes row 1. Empty cells are skipped, so row 3 writes only C3.
  const auto parts = parts_of({Sheet{"S", {}, {{Cell::number(1)}, {Cell{}, Cell{}, Cell::number(3)}}}});
  const std::string& ws = parts.at("xl/worksheets/sheet1.xml");
  EXPECT_NE(ws.find("<dimension ref=\"A1:C3\"/>"), std::string::npos);
  EXPECT_NE(ws.find("<sheetData><row r=\"1\"></row><row r=\"2\"><c r=\"A2\"><v>1</v></c></row>"
                    "<row r=\"3\"><c r=\"C3\"><v>3</v></c></row></sheetData>"),
            std::string::npos);
  EXPECT_EQ(ws.find("<cols>"), std::string::npos);
  EXPECT_EQ(ws.find("autoFilter"), std::string::npos);
  EXPECT_EQ(parts.at("xl/workbook.xml").find("definedNames"), std::string::npos);
}

// The final names of sheets given these names, in order.
std::vector<std::string> final_names(const std::vector<std::string>& names) {
  std::vector<Sheet> sheets;
  // Each sheet gets one header so it has a column. The names are then read back from the escaped
  // name attributes in workbook.xml.
  for (const auto& name : names) sheets.push_back(Sheet{name, {{"A", 10}}, {}});
  const auto parts = parts_of(sheets);
  const std::string& book = parts.at("xl/workbook.xml");
  std::vector<std::string> out;
  for (std::size_t at = book.find("<sheet name=\""); at != std::string::npos; at = book.find("<sheet name=\"", at)) {
    // 13 is the length of the text being searched for, so at lands on the first character of the
    // name.
    at += 13;
    out.push_back(book.substr(at, book.find('"', at) - at));
  }
  return out;
}

TEST(XlsxWorkbook, SheetsWithTheSameNameAreRenamed) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> want;
  };
  const std::string a27 = repeat("A", 27);
  // Duplicates are matched ignoring case, Vietnamese letters included. The suffix is the sheet's
  // 1-based position, not a count of clashes, so the third sheet gets 3. A stem is cut to 27
  // characters before the suffix. A suffixed name that already exists is suffixed again, as Data 2
  // 3 shows. Names that clean to nothing fall back to Trang plus the position.
  const Case cases[] = {
      {{"Nhật ký", "NHẬT KÝ", "Nhật ký"}, {"Nhật ký", "NHẬT KÝ 2", "Nhật ký 3"}},
      {{"", "Trang 1", "trang 2"}, {"Trang 1", "Trang 1 2", "trang 2"}},
      {{repeat("b", 40), repeat("B", 35)}, {repeat("b", 31), repeat("B", 27) + " 2"}},
      {{"Data", "Data", "Data 2"}, {"Data", "Data 2", "Data 2 3"}},
      {{"X 2", "X", "X"}, {"X 2", "X", "X 3"}},
      {{"[Q]", "Q"}, {"Q", "Q 2"}},
      // Names that would be written alike are told apart before they are.
      {{"\x01", "\x02"}, {"Trang 1", "Trang 2"}},
      {{"a b", "a\tb", "a\nb"}, {"a b", "ab", "ab 3"}},
      // Cutting the stem to 27 and adding " 3" gives back the name tried: the
      // stem is cut shorter instead of turning for ever.
      {{a27 + " 3", a27, a27}, {a27 + " 3", a27, repeat("A", 26) + " 3"}},
      {{a27 + " 4", repeat("A", 26) + " 4", a27, a27},
       {a27 + " 4", repeat("A", 26) + " 4", a27, repeat("A", 26) + "  4"}},
  };
  for (const auto& c : cases) EXPECT_EQ(final_names(c.names), c.want) << c.names.front();
  // Names in the workbook are escaped like every other text.
  EXPECT_EQ(final_names({"a&b<c>\"d\""}), std::vector<std::string>{"a&amp;b&lt;c&gt;&quot;d&quot;"});
}

TEST(XlsxWorkbook, SeveralSheetsEachWithItsParts) {
  // Three sheets give eight parts.
  const auto parts = parts_of({Sheet{"Một", {{"A", 10}}, {{Cell::number(1)}}}, Sheet{"Hai", {}, {}},
                               Sheet{"Ba", {{"B", 10}, {"C", 10}}, {}}});
  ASSERT_EQ(parts.size(), 8u);
  const std::string& book = parts.at("xl/workbook.xml");
  // Only the first and third sheets have headers, so only they get a filter definition;
  // localSheetId is the zero-based sheet position. The first filter spans A1:A2 because of its one
  // data row.
  EXPECT_NE(book.find("<definedNames><definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"0\" hidden=\"1\">"
                      "'Một'!$A$1:$A$2</definedName><definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"2\" "
                      "hidden=\"1\">'Ba'!$A$1:$B$1</definedName></definedNames>"),
            std::string::npos);
  const std::string& types = parts.at("[Content_Types].xml");
  for (const char* n : {"1", "2", "3"}) {
    EXPECT_NE(types.find(std::string("/xl/worksheets/sheet") + n + ".xml"), std::string::npos) << n;
    EXPECT_TRUE(parts.count(std::string("xl/worksheets/sheet") + n + ".xml")) << n;
  }
  // With three worksheets as rId1 to rId3, styles become rId4.
  EXPECT_NE(parts.at("xl/_rels/workbook.xml.rels").find("Id=\"rId4\" Type=\"" + kRels + "/styles\""),
            std::string::npos);
}

}  // namespace
