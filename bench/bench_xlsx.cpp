// The journal export's workbook at its largest: a sheet of 10,000 rows in
// the journal's 17 columns (times, texts, numbers and dates, rows of 10, 15,
// 16 and 17 cells as its four kinds of record give them) beside the
// information sheet. It must be written in under 0.5 s.
//
// Beside it, in the same run, the floor of any writer of a stored ZIP of the
// same size: one copy of the file's bytes and zlib's CRC-32 over them, the
// only passes over the contents that such a container cannot do without.
// The ratio says what building the XML text costs on top of that.
//
// Then the whole journal export at the same size: a journal of 10,000
// records (events, configurations, interventions and harvests in turn) made
// into its rows, texts and both sheets by `export_book`, beside the same
// floor over the file it writes; the same 0.5 s budget.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "halmo_client/nhatky.hpp"
#include "halmo_client/xlsx.hpp"
#include "halmo_proto/json.hpp"

namespace {

namespace xlsx = halmo_client::xlsx;
namespace nhatky = halmo_client::nhatky;
namespace proto = halmo_proto::nhatky;
using xlsx::Cell;
using xlsx::Sheet;

constexpr int kRows = 10000;
constexpr std::int32_t kTz = 420;
constexpr std::int64_t kFirst = 1767225600;  // 2026-01-01 00:00 UTC

std::vector<Cell> journal_row(int i) {
  const std::int64_t ts = kFirst + static_cast<std::int64_t>(i) * 317;
  const std::string device = "Ampli tầng " + std::to_string(i % 5 + 1);
  switch (i % 4) {
    case 0:  // a control event
      return {Cell::date_time(xlsx::serial(ts, kTz)), Cell::text("Điều khiển"),
              Cell::text("Bật loa kênh " + std::to_string(i % 2 + 1)), Cell::text(device),
              Cell::text("HZ-AMP-" + std::to_string(100000 + i % 37)), Cell::text("ch1_play"),
              Cell::number(i % 2), Cell::number(23.5 + i % 10), Cell::text("Luật tự động"),
              Cell::text(i % 3 == 0 ? "" : "Chú Ba")};
    case 1: {  // a configuration version
      std::vector<Cell> row{Cell::date_time(xlsx::serial(ts, kTz)), Cell::text("Cấu hình"),
                            Cell::text("Đổi lịch phát kênh 1"), Cell::text(device),
                            Cell::text("HZ-AMP-" + std::to_string(100000 + i % 37)), Cell::text("schedule"),
                            Cell{}, Cell{}, Cell::text("App"), Cell::text("Anh Tư")};
      row.resize(16);
      row.push_back(Cell::text(R"({"ch":1,"slots":[{"end":420,"file":"goi_chim_1.mp3","start":300,"vol":80}]})"));
      return row;
    }
    case 2: {  // an intervention
      std::vector<Cell> row{Cell::date_time(xlsx::serial(ts, kTz)), Cell::text("Việc làm tay"),
                            Cell::text("Phun sương"), Cell{}, Cell{}, Cell{}, Cell{}, Cell{},
                            Cell::text("Người ghi"), Cell::text("Cô Năm"), Cell::text("Tầng 2 & 3"),
                            Cell::text("Độ ẩm thấp <60%"), Cell::text("Phun 15 phút, kiểm tra lại vòi")};
      row.resize(15);
      row.push_back(Cell::date_time(xlsx::serial(ts + 900, kTz)));
      return row;
    }
    default: {  // a harvest
      std::vector<Cell> row{Cell::date(static_cast<double>(25569 + (ts + kTz * 60) / 86400)), Cell::text("Thu hoạch"),
                            Cell::text("Thu 120 tổ, 1,35 kg"), Cell{}, Cell{}, Cell{}, Cell{}, Cell{},
                            Cell::text("Người ghi"), Cell::text("Chú Ba"), Cell::text("Tầng 3"), Cell{},
                            Cell::text("Tổ đẹp")};
      row.push_back(Cell::number(120 + i % 30));
      row.push_back(Cell::number((1350 + i % 100) / 1000.0));
      return row;
    }
  }
}

const std::vector<Sheet>& book() {
  static const std::vector<Sheet> sheets = [] {
    Sheet journal{"Nhật ký",
                  {{"Thời điểm", 17}, {"Loại", 13}, {"Nội dung", 38}, {"Thiết bị", 20}, {"Mã thiết bị", 22},
                   {"Điểm", 11}, {"Giá trị cũ", 12}, {"Giá trị mới", 12}, {"Nguồn", 10}, {"Người", 24},
                   {"Khu / tầng", 14}, {"Lý do", 24}, {"Ghi chú", 30}, {"Số tổ", 8}, {"Khối lượng (kg)", 15},
                   {"Kết thúc", 17}, {"Chi tiết", 40}},
                  {}};
    journal.rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) journal.rows.push_back(journal_row(i));
    Sheet info{"Thông tin",
               {{"Mục", 24}, {"Giá trị", 60}},
               {{Cell::text("Nhà"), Cell::text("Nhà yến Cần Giờ")},
                {Cell::text("Từ ngày"), Cell::date(46023)},
                {Cell::text("Đến ngày"), Cell::date(46053)},
                {Cell::text("Múi giờ"), Cell::text("Giờ Việt Nam (UTC+7)")},
                {Cell::text("Điều khiển"), Cell::number(kRows / 4)}}};
    return std::vector<Sheet>{std::move(journal), std::move(info)};
  }();
  return sheets;
}

std::string write_book() {
  auto file = xlsx::workbook(book());
  if (!file.ok()) std::abort();
  return std::move(file).value();
}

// A copy of the bytes and zlib's CRC-32 over them.
std::uint32_t floor_pass(const std::string& file) {
  std::string copy(file);
  benchmark::DoNotOptimize(copy.data());
  return static_cast<std::uint32_t>(
      ::crc32(0, reinterpret_cast<const Bytef*>(copy.data()), static_cast<uInt>(copy.size())));
}

void BM_XlsxJournalWorkbook(benchmark::State& state) {
  book();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string file = write_book();
    bytes = file.size();
    benchmark::DoNotOptimize(file.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
  state.counters["file_mb"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_XlsxJournalWorkbook)->Unit(benchmark::kMillisecond);

// Both, turn about, in one run: the workbook's time, the floor's, their
// ratio, and whether the workbook stays within its 500 ms.
void BM_XlsxRatioToCopyAndZlibCrc(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  book();
  Clock::duration ours{};
  Clock::duration floor{};
  for (auto _ : state) {
    const auto start = Clock::now();
    const std::string file = write_book();
    const auto middle = Clock::now();
    benchmark::DoNotOptimize(floor_pass(file));
    const auto end = Clock::now();
    ours += middle - start;
    floor += end - middle;
  }
  const auto ms = [&](Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count() / static_cast<double>(state.iterations());
  };
  state.counters["xlsx_ms"] = ms(ours);
  state.counters["copy_zlib_crc_ms"] = ms(floor);
  state.counters["ratio"] = ms(ours) / ms(floor);
  state.counters["budget_ms"] = 500;
  state.counters["within_budget"] = ms(ours) < 500 ? 1 : 0;
}
BENCHMARK(BM_XlsxRatioToCopyAndZlibCrc)->Unit(benchmark::kMillisecond);

// ---- The journal export

const proto::Journal& journal() {
  static const proto::Journal j = [] {
    proto::Journal out;
    const auto body = *halmo_proto::json::parse(
        R"({"slots":[{"start":300,"end":420,"file":"goi_chim_1.mp3","vol":80}],"ch":1})");
    for (int i = 0; i < kRows; ++i) {
      const std::int64_t ts = kFirst + static_cast<std::int64_t>(i) * 317;
      const std::string uid = "HZ-AMP-" + std::to_string(100000 + i % 37);
      switch (i % 4) {
        case 0: {
          proto::ControlEvent e;
          e.ts = ts;
          e.device = 100 + i % 5;
          e.uid = uid;
          e.point = i % 8 ? "ch1_vol" : "do2";
          e.old_value = std::to_string(i % 100);
          e.new_value = std::to_string((i + 7) % 100) + ".5";
          e.source = i % 3 ? "app" : "luat";
          if (i % 3) e.by = "Chú Ba";
          out.events.push_back(std::move(e));
          break;
        }
        case 1: {
          proto::ConfigVersion c;
          c.ts = ts;
          c.device = 100 + i % 5;
          c.uid = uid;
          c.what = "lich";
          c.body = body;
          c.by = "Anh Tư";
          out.configs.push_back(std::move(c));
          break;
        }
        case 2: {
          proto::Intervention w;
          w.id = i;
          w.start = ts;
          w.end = ts + 900;
          w.kind = "phun_suong";
          w.area = "Tầng 2 & 3";
          w.reason = "Độ ẩm thấp <60%";
          w.note = "Phun 15 phút, kiểm tra lại vòi";
          w.by = "Cô Năm";
          out.interventions.push_back(std::move(w));
          break;
        }
        default: {
          proto::Harvest h;
          h.id = i;
          h.day = ts - ts % 86400;
          h.floor = "Tầng 3";
          h.nests = 120 + i % 30;
          h.grams = 1350 + i % 100;
          h.note = "Tổ đẹp";
          h.by = "Chú Ba";
          out.harvests.push_back(std::move(h));
        }
      }
    }
    return out;
  }();
  return j;
}

std::string export_file() {
  auto file = nhatky::export_book(journal(), "Nhà yến Cần Giờ", kFirst, kFirst + 31 * 86400, kFirst + 40 * 86400, true,
                                  kTz);
  if (!file.ok()) std::abort();
  return std::move(file).value();
}

// The export's time, the floor's over the exported file, their ratio, and
// whether the export stays within its 500 ms.
void BM_JournalExportRatioToCopyAndZlibCrc(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  journal();
  Clock::duration ours{};
  Clock::duration floor{};
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const std::string file = export_file();
    const auto middle = Clock::now();
    benchmark::DoNotOptimize(floor_pass(file));
    const auto end = Clock::now();
    ours += middle - start;
    floor += end - middle;
    bytes = file.size();
  }
  const auto ms = [&](Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count() / static_cast<double>(state.iterations());
  };
  state.counters["export_ms"] = ms(ours);
  state.counters["copy_zlib_crc_ms"] = ms(floor);
  state.counters["ratio"] = ms(ours) / ms(floor);
  state.counters["file_mb"] = static_cast<double>(bytes) / 1e6;
  state.counters["budget_ms"] = 500;
  state.counters["within_budget"] = ms(ours) < 500 ? 1 : 0;
}
BENCHMARK(BM_JournalExportRatioToCopyAndZlibCrc)->Unit(benchmark::kMillisecond);

}  // namespace
