// Writes a sample workbook for the outside readers (Python's zipfile and XML
// parser, unzip, a spreadsheet program) to the path given: a journal-like
// sheet of 17 columns whose first data row holds the awkward values the
// checking script looks for, an information sheet, and sheets whose names
// collide, need cleaning or hold an apostrophe.
//
// With --long-name it writes a bare container instead, for the readers'
// view of the largest name the 16-bit length holds: "a.txt", then an entry
// whose name is "thư mục/" repeated, padded with "a" and ending in ".txt",
// 65,535 bytes in all, holding every byte value twice, then an empty
// "z.txt". check_long_name.py builds the same name and contents.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "halmo_client/xlsx.hpp"

namespace {

namespace xlsx = halmo_client::xlsx;
using xlsx::Cell;
using xlsx::Sheet;

constexpr std::int32_t kTz = 420;
constexpr std::int64_t kFirst = 1767225600;  // 2026-01-01 00:00 UTC

Sheet journal() {
  Sheet sheet;
  sheet.name = "Nhật ký";
  sheet.cols = {{"Thời điểm", 17}, {"Loại", 13},       {"Nội dung", 38},       {"Thiết bị", 20}, {"Mã thiết bị", 22},
                {"Điểm", 11},      {"Giá trị cũ", 12}, {"Giá trị mới", 12},    {"Nguồn", 10},    {"Người", 24},
                {"Khu / tầng", 14}, {"Lý do", 24},     {"Ghi chú", 30},        {"Số tổ", 8},     {"Khối lượng (kg)", 15},
                {"Kết thúc", 17},  {"Chi tiết", 40}};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Row 2: what the checking script reads back cell by cell.
  sheet.rows.push_back({
      Cell::date_time(xlsx::serial(kFirst, kTz)),
      Cell::text("a&b <c> \"d\" 'e'"),
      Cell::text("tab\there\nline\x01" "gone\xEF\xBF\xBF" "gone\xFF" "bad"),
      Cell::text("Cổng 🐦"),
      Cell{},
      Cell::number(nan),
      Cell::number(-inf),
      Cell::number(1e21),
      Cell::number(-0.0),
      Cell::number(0.1),
      Cell::date(46023),
      Cell::text(""),
      Cell::number(12.5),
      Cell::text("   spaces kept   "),
      Cell::number(1.5),
      Cell{},
      Cell::text(R"({"a":[1,2],"b":"x"})"),
      Cell::text("beyond the header"),
  });
  // Then rows of every kind's length, as the journal export writes them.
  for (int i = 0; i < 400; ++i) {
    const std::int64_t ts = kFirst + i * 3600;
    std::vector<Cell> row{Cell::date_time(xlsx::serial(ts, kTz)), Cell::text("Điều khiển"),
                          Cell::text("Bật loa kênh " + std::to_string(i % 2 + 1)), Cell::text("Ampli tầng 3"),
                          Cell::text("amp-" + std::to_string(i % 7)), Cell::text("ch1_play"), Cell::number(i % 2),
                          Cell::number((i + 1) % 2), Cell::text("Luật tự động"), Cell::text("Chú Ba")};
    if (i % 4 == 1) row.resize(17);
    if (i % 4 == 2) {
      row.resize(16);
      row[12] = Cell::text("Phun sương tầng 2 & 3");
      row[15] = Cell::date_time(xlsx::serial(ts + 1800, kTz));
    }
    if (i % 4 == 3) {
      row.resize(15);
      row[0] = Cell::date(std::floor(xlsx::serial(ts, kTz)));
      row[13] = Cell::number(i);
      row[14] = Cell::number(i / 1000.0);
    }
    sheet.rows.push_back(std::move(row));
  }
  return sheet;
}

Sheet info() {
  return Sheet{"Thông tin",
               {{"Mục", 24}, {"Giá trị", 60}},
               {{Cell::text("Nhà"), Cell::text("Nhà A")},
                {Cell::text("Từ ngày"), Cell::date(46023)},
                {Cell::text("Múi giờ"), Cell::text("Giờ Việt Nam (UTC+7)")},
                {Cell::text("Điều khiển"), Cell::number(400)}}};
}

halmo_proto::Result<std::string, xlsx::ZipError> sample_workbook() {
  std::vector<Sheet> sheets{journal(), info()};
  sheets.push_back(Sheet{"NHẬT KÝ", {{"A", 10}}, {{Cell::number(1)}}});  // becomes "NHẬT KÝ 3"
  sheets.push_back(Sheet{"[]:*?/\\", {}, {{Cell{}, Cell::text("no header")}}});  // becomes "Trang 4"
  sheets.push_back(Sheet{"Ông's", {{"", 500}}, {}});
  return xlsx::workbook(sheets);
}

constexpr std::size_t kLongestName = 65535;

halmo_proto::Result<std::string, xlsx::ZipError> long_name_container() {
  const std::string folder = "thư mục/";
  std::string name;
  while (name.size() + folder.size() + 4 <= kLongestName) name += folder;
  name.append(kLongestName - 4 - name.size(), 'a').append(".txt");
  std::string contents;
  for (int round = 0; round < 2; ++round)
    for (int b = 0; b < 256; ++b) contents.push_back(static_cast<char>(b));
  const std::pair<std::string_view, std::string_view> entries[] = {{"a.txt", "hello"}, {name, contents}, {"z.txt", ""}};
  xlsx::Zip zip;
  for (const auto& [entry, bytes] : entries) {
    if (auto added = zip.add(entry, bytes); !added) return halmo_proto::Err(added.error());
  }
  return std::move(zip).finish();
}

}  // namespace

int main(int argc, char** argv) {
  const bool long_name = argc == 3 && std::string_view(argv[1]) == "--long-name";
  if (argc != 2 && !long_name) {
    std::fprintf(stderr, "usage: xlsx_sample [--long-name] FILE\n");
    return 2;
  }
  const auto file = long_name ? long_name_container() : sample_workbook();
  if (!file) {
    std::fprintf(stderr, "refused: %d\n", static_cast<int>(file.error()));
    return 1;
  }
  std::ofstream out(argv[argc - 1], std::ios::binary);
  out.write(file.value().data(), static_cast<std::streamsize>(file.value().size()));
  return out.good() ? 0 : 1;
}
