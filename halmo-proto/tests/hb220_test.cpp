/*
 * Checks the hb220 helpers that build and read the per-slot metric keys, and the merge that folds
 * a fresh report into stored metrics. The key tests fix which spellings carry a slot number. The
 * merge tests compare two reports. After one that also carries rs_mode, stored slot keys the
 * report did not resend are gone. One without rs_mode only overwrites what it names.
 */
#include "halmo_proto/hb220.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace hb220 = halmo_proto::hb220;
using halmo_proto::value::Metrics;
using halmo_proto::value::Value;

// Builds a Metrics from literal pairs; insert_or_assign means a key given twice keeps its later
// value.
Metrics metrics(std::initializer_list<std::pair<const char*, Value>> entries) {
  Metrics m;
  for (const auto& [k, v] : entries) m.insert_or_assign(k, v);
  return m;
}

TEST(Hb220, KeyBuilders) {
  EXPECT_EQ(hb220::value_key(3), "mb3");
  EXPECT_EQ(hb220::name_key(8), "mb8_name");
  EXPECT_EQ(hb220::unit_key(1), "mb1_unit");
  EXPECT_EQ(hb220::value_key(12), "mb12");  // formatted as given
  // Every slot from 1 to 8, in each of the three key forms, reads back through slot_of to the
  // number it was built from.
  for (std::uint8_t n = 1; n <= 8; ++n) {
    EXPECT_EQ(hb220::slot_of(hb220::value_key(n)), n);
    EXPECT_EQ(hb220::slot_of(hb220::name_key(n)), n);
    EXPECT_EQ(hb220::slot_of(hb220::unit_key(n)), n);
  }
}

TEST(Hb220, OnlyTheTwentyFourPointKeysHaveANumber) {
  struct Case {
    const char* key;
    std::optional<std::uint8_t> slot;
  };
  // Only "mb" plus a single digit 1 to 8 counts, alone or with exactly "_name" or "_unit". Zero,
  // nine, two digits, signs, other case, a misspelled or padded suffix, a prefix or an empty key
  // all give no slot.
  const Case cases[] = {
      {"mb1", 1},           {"mb8", 8},           {"mb5_name", 5},       {"mb2_unit", 2},
      {"mb0", std::nullopt}, {"mb9", std::nullopt}, {"mb10", std::nullopt}, {"mb_err", std::nullopt},
      {"mb1_value", std::nullopt}, {"mb1_nam", std::nullopt}, {"mb1_Name", std::nullopt},
      {"mb+", std::nullopt}, {"mb-1", std::nullopt}, {"MB1", std::nullopt}, {"mb", std::nullopt},
      {"xmb1", std::nullopt}, {"mb1_name ", std::nullopt}, {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(hb220::slot_of(c.key), c.slot) << c.key;
}

TEST(Hb220, AFullReportDropsPointsItNoLongerCarries) {
  const Metrics stored = metrics({{"mb1", Value::Int(1)}, {"mb1_name", Value::Text("Nhiệt")},
                                  {"mb2", Value::Float(2.5)}, {"mb2_unit", Value::Text("°C")},
                                  {"do1", Value::Bool(true)}, {"mb_err", Value::Int(3)}});
  // do1 and mb_err are not slot keys, so they are never listed. mb1 was resent, so only the other
  // three slot keys count as stale.
  EXPECT_EQ(hb220::stale_keys(stored, metrics({{"mb1", Value::Int(9)}})),
            (std::vector<std::string>{"mb1_name", "mb2", "mb2_unit"}));

  Metrics merged = stored;
  // Here the report carries rs_mode, and the stored mb1_name, mb2 and mb2_unit are gone
  // afterwards. do1 and mb_err stay, and rs_mode is added.
  hb220::merge(merged, metrics({{"rs_mode", Value::Text("rtu")}, {"mb1", Value::Int(9)}}));
  EXPECT_EQ(merged, metrics({{"do1", Value::Bool(true)}, {"mb1", Value::Int(9)}, {"mb_err", Value::Int(3)},
                             {"rs_mode", Value::Text("rtu")}}));
}

TEST(Hb220, APartialReportOnlyOverwrites) {
  const Metrics stored = metrics({{"mb1", Value::Int(1)}, {"mb1_name", Value::Text("a")},
                                  {"mb2", Value::Int(2)}, {"do1", Value::Bool(false)}});
  Metrics merged = stored;
  // Without rs_mode the slot keys the report leaves out (mb1_name, mb2) survive. mb1 changes from
  // Int to Float, since a value's kind is replaced along with it.
  hb220::merge(merged, metrics({{"mb1", Value::Float(1.5)}, {"do1", Value::Bool(true)}}));
  EXPECT_EQ(merged, metrics({{"do1", Value::Bool(true)}, {"mb1", Value::Float(1.5)},
                             {"mb1_name", Value::Text("a")}, {"mb2", Value::Int(2)}}));

  merged = stored;
  // An empty report changes nothing.
  hb220::merge(merged, Metrics{});
  EXPECT_EQ(merged, stored);
}

}  // namespace
