// Writes an exported journal workbook for the outside readers to the path
// given: January 2026 at UTC+7 with every kind of record, stored values that
// must stay text beside ones that must become numbers, texts that need
// escaping, a rule run's body, and enough events to fill a few hundred rows;
// marked incomplete, so the information sheet carries its note.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "halmo_client/nhatky.hpp"
#include "halmo_proto/json.hpp"

namespace {

namespace proto = halmo_proto::nhatky;

constexpr std::int32_t kTz = 420;
constexpr std::int64_t kFrom = 1767200400;  // 2026-01-01 00:00 at UTC+7
constexpr std::int64_t kTo = kFrom + 31 * 86400;

proto::Journal journal() {
  proto::Journal j;
  proto::ControlEvent first;
  first.ts = kFrom + 3600;  // 01:00
  first.device = 7;
  first.uid = "amp-1";
  first.point = "ch1_vol";
  first.old_value = "12,5";
  first.new_value = "12.5";
  first.source = "luat";
  j.events.push_back(first);

  proto::ControlEvent odd = first;
  odd.ts = kFrom + 3601;
  odd.point = "a&b<c>";
  odd.old_value.reset();
  odd.new_value = "x\x01y \"q\"";
  odd.source = "app";
  odd.by = " Chú Ba ";
  j.events.push_back(odd);

  for (int i = 0; i < 400; ++i) {
    proto::ControlEvent e = first;
    e.ts = kFrom + 86400 + i * 3600;
    e.point = "do" + std::to_string(i % 4 + 1);
    e.old_value = i % 2 ? "1" : "0";
    e.new_value = i % 2 ? "0" : "1";
    e.source = "app";
    j.events.push_back(e);
  }

  proto::ConfigVersion rule;
  rule.ts = kFrom + 7200;
  rule.device = 7;
  rule.uid = "amp-1";
  rule.what = "luat";
  rule.body = *halmo_proto::json::parse(R"({"target":"Quạt <1>","rule":3,"act":"ran","on":true})");
  rule.by = "  ";
  j.configs.push_back(rule);

  proto::Intervention work;
  work.id = 4;
  work.start = kFrom + 9000;
  work.end = kFrom + 10800;
  work.kind = "phun_suong";
  work.area = " Tầng 2 & 3 ";
  work.reason = "Độ ẩm thấp <60%";
  work.note = "Phun 15 phút";
  work.by = "Cô Năm";
  j.interventions.push_back(work);

  proto::Harvest harvest;
  harvest.id = 9;
  harvest.day = kFrom + 2 * 86400;
  harvest.floor = "Tầng 3";
  harvest.nests = 120;
  harvest.grams = 1350;
  harvest.note = "Tổ đẹp";
  harvest.by = "Chú Ba";
  j.harvests.push_back(harvest);
  return j;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: journal_export FILE\n");
    return 2;
  }
  const auto file = halmo_client::nhatky::export_book(journal(), "Nhà <A> & \"B\"", kFrom, kTo, kTo + 60, false, kTz);
  if (!file) {
    std::fprintf(stderr, "export refused: %s\n", file.error().c_str());
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out.write(file.value().data(), static_cast<std::streamsize>(file.value().size()));
  return out.good() ? 0 : 1;
}
