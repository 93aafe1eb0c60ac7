// The spreadsheet file of the journal export: named sheets of typed cells
// written as an Office Open XML workbook (SpreadsheetML, transitional) in a
// ZIP container whose entries are stored uncompressed, built in memory in
// one pass.
//
// The writer covers a fixed subset of the format: one fixed style sheet with
// four cell styles (0 plain, 1 bold header, 2 date and time, 3 date), inline
// strings, a frozen header row with an automatic filter over it, fixed page
// margins. Every file starts with the ZIP local-header signature, which the
// native save command demands. Every text is escaped so that each XML part
// stays well-formed whatever it holds, bytes that are not UTF-8 included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "halmo_proto/result.hpp"

namespace halmo_client::xlsx {

// One cell value.
struct Cell {
  // Nothing in a data row; a styled empty cell in the header row.
  struct Empty {
    friend bool operator==(const Empty&, const Empty&) = default;
  };
  // An inline string, bold in the header row.
  struct Text {
    std::string text;
    friend bool operator==(const Text&, const Text&) = default;
  };
  struct Number {
    double value = 0;
    friend bool operator==(const Number&, const Number&) = default;
  };
  // A date serial (see `serial`) shown as day, month, year, hour and minute.
  struct DateTime {
    double serial = 0;
    friend bool operator==(const DateTime&, const DateTime&) = default;
  };
  // A date serial shown as day, month and year.
  struct Date {
    double serial = 0;
    friend bool operator==(const Date&, const Date&) = default;
  };

  std::variant<Empty, Text, Number, DateTime, Date> value;

  // Empty for the empty text, else Text.
  static Cell text(std::string text);
  static Cell text(std::string_view text) { return Cell::text(std::string(text)); }
  static Cell text(const char* text) { return Cell::text(std::string(text)); }
  static Cell number(double value) { return Cell{Number{value}}; }
  static Cell date_time(double serial) { return Cell{DateTime{serial}}; }
  static Cell date(double serial) { return Cell{Date{serial}}; }

  friend bool operator==(const Cell&, const Cell&) = default;
};

// One worksheet. Row i of `rows` is worksheet row i + 2 under the header;
// rows may be shorter or longer than the header.
struct Sheet {
  std::string name;  // as the caller gives it; made acceptable when written
  std::vector<std::pair<std::string, double>> cols;  // header text and width in character units
  std::vector<std::vector<Cell>> rows;
};

// The spreadsheet date serial of a local moment (1900 date system): days
// since 1899-12-30 with the time of day as the fraction. The offset is held
// to -1440..1440 minutes.
double serial(std::int64_t secs, std::int32_t tz_min);

// Column letters of a 0-based index: A .. Z, AA .. ZZ, AAA ...
std::string col_name(std::uint64_t index);

// Appends the text escaped for XML content and attribute values: " & < >
// as entities; tab, line feed and carriage return kept; every other
// character XML 1.0 cannot carry (controls, U+FFFE, U+FFFF) dropped; bytes
// that are not UTF-8 written as U+FFFD, one per ill-formed sequence.
void esc(std::string_view text, std::string& out);

// A sheet name the format accepts: [ ] : * ? / \ dropped, and so are the
// characters below U+0020 and U+FFFE, U+FFFF, which the workbook's XML
// cannot carry as they are; at most 31 characters, white space and then
// apostrophes trimmed from both ends; "Trang <n>" when nothing is left.
std::string sheet_name(std::string_view name, std::uint64_t n);

// Appends the XML of one cell at `ref` (such as "B7"): a header cell when
// `header`.
void cell_xml(std::string_view ref, const Cell& cell, bool header, std::string& out);

// The CRC-32 of ZIP and zlib (reflected polynomial 0xEDB88320), continuing
// from `crc` as zlib's crc32 does: crc32(b, crc32(a)) == crc32(a + b).
std::uint32_t crc32(std::string_view bytes, std::uint32_t crc = 0);

// What the classic ZIP format cannot hold. Sizes and offsets are 32-bit and
// the entry count 16-bit, and their all-ones values mean "see the ZIP64
// record" to readers, so they are refused too; a name length is 16-bit
// with no such meaning, so a name may fill it.
enum class ZipError : std::uint8_t {
  TooManyEntries,  // a 65,535th entry
  NameTooLong,     // an entry name of 65,536 bytes or more
  TooLarge,        // contents, an offset or the directory at 4 GiB - 1 or beyond
};

// A ZIP container of stored entries, every entry dated 1 January 2026 00:00
// with its name marked UTF-8.
class Zip {
 public:
  // Appends one entry; refused (and nothing appended) beyond the format's limits.
  halmo_proto::Result<std::monostate, ZipError> add(std::string_view name, std::string_view contents);
  // The finished file: the entries, the central directory, the end record.
  halmo_proto::Result<std::string, ZipError> finish() &&;

  std::size_t count() const { return count_; }

 private:
  std::string data_;
  std::string central_;
  std::size_t count_ = 0;
};

// The complete workbook file. An empty list gives one empty sheet "Trang 1".
// A sheet whose name is already taken (letter case aside) becomes its first
// 27 characters, a space and its position; should that be taken as well in
// a way the rule cannot leave, the stem is cut shorter. Refused only beyond
// the ZIP format's limits, far past any journal.
halmo_proto::Result<std::string, ZipError> workbook(const std::vector<Sheet>& sheets);

}  // namespace halmo_client::xlsx
