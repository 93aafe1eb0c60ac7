/*
 * Tests the helpers for detection count points. These cover the "det." key form and its class-name
 * rules, and trimming user input into such a key. They also cover the fixed label table for class
 * names and the process-wide table of point definitions made on demand. The last tests compare
 * stored and fresh metrics for stale keys and show how rule checks read a metric. The definitions
 * table is shared across the test process, so its size limit is tested in a separate child
 * process.
 */
#include "halmo_proto/detcount.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "halmo_proto/kind.hpp"

namespace {

namespace detcount = halmo_proto::detcount;
namespace kind = halmo_proto::kind;
using halmo_proto::value::Metrics;
using halmo_proto::value::Value;

TEST(Detcount, ClassNamesFollowTheCharacterRules) {
  struct Case {
    std::string key;
    bool valid;
  };
  // c32 is a 32-character class name, the longest accepted.
  const std::string c32 = std::string(32, 'x');
  // Length counts characters, not bytes, so 31 ASCII letters plus one two-byte letter still pass.
  // The class must be non-empty and may not start or end with a space. Only the plain space is
  // allowed as white space. Dots, slashes and a malformed byte sequence are refused, and the
  // prefix is matched case-sensitively.
  const Case cases[] = {
      {"det.person", true},
      {"det.potted plant", true},
      {"det.a-b_c9", true},
      {"det.Người", true},                  // Unicode letters
      {"det.٣", true},                      // a numeric character outside ASCII
      {"det." + c32, true},                 // 32 characters
      {"det." + std::string(31, 'x') + "ư", true},  // 32 characters, 33 bytes
      {"det." + std::string(33, 'x'), false},
      {"det." + std::string(32, 'x') + "ư", false},
      {"det.", false},
      {"det. person", false},   // leading space
      {"det.person ", false},   // trailing space
      {"det.per\tson", false},  // only the plain space
      {"det.a.b", false},
      {"det.a/b", false},
      {"det.\xC3", false},  // malformed UTF-8
      {"det_total", false},
      {"Det.person", false},
      {"person", false},
  };
  for (const Case& c : cases) EXPECT_EQ(detcount::class_of(c.key).has_value(), c.valid) << c.key;
  // class_of returns the part after the prefix, keeping the inner space.
  EXPECT_EQ(detcount::class_of("det.potted plant"), "potted plant");
}

TEST(Detcount, KeyOfTrimsAndChecks) {
  // key_of trims white space at both ends, including non-ASCII white space, then applies the same
  // class rules. Blank, dotted or over-long input gives nullopt.
  EXPECT_EQ(detcount::key_of("  person\t"), "det.person");
  EXPECT_EQ(detcount::key_of("cell phone"), "det.cell phone");
  EXPECT_EQ(detcount::key_of("\u3000chim\u3000"), "det.chim");  // Unicode white space
  EXPECT_EQ(detcount::key_of("   "), std::nullopt);
  EXPECT_EQ(detcount::key_of("a.b"), std::nullopt);
  EXPECT_EQ(detcount::key_of(std::string(33, 'x')), std::nullopt);
}

TEST(Detcount, CountKeysAreTheTotalAndValidClasses) {
  // Only det_total and det. followed by a valid class are count keys; det_on is not.
  EXPECT_TRUE(detcount::is_count("det_total"));
  EXPECT_TRUE(detcount::is_count("det.cat"));
  EXPECT_FALSE(detcount::is_count("det_on"));
  EXPECT_FALSE(detcount::is_count("det."));
  EXPECT_FALSE(detcount::is_count("persons"));
}

TEST(Detcount, LabelsMatchExactly) {
  struct Case {
    const char* cls;
    const char* label;
  };
  // Labels match exact class names only, and aliases such as motorbike and motorcycle share one
  // label. Any other name, including a different case or a trailing space, is returned unchanged
  // as its own label.
  const Case cases[] = {
      {"person", "Người"},        {"bicycle", "Xe đạp"},     {"car", "Ô tô"},
      {"motorbike", "Xe máy"},    {"motorcycle", "Xe máy"},  {"bus", "Xe buýt"},
      {"truck", "Xe tải"},        {"boat", "Thuyền"},        {"bird", "Chim"},
      {"cat", "Mèo"},             {"dog", "Chó"},            {"cow", "Bò"},
      {"horse", "Ngựa"},          {"sheep", "Cừu"},          {"pig", "Heo"},
      {"chair", "Ghế"},           {"sofa", "Ghế dài"},       {"couch", "Ghế dài"},
      {"potted plant", "Chậu cây"}, {"tv", "Màn hình"},      {"tvmonitor", "Màn hình"},
      {"laptop", "Laptop"},       {"cell phone", "Điện thoại"}, {"bottle", "Chai"},
      {"backpack", "Ba lô"},      {"suitcase", "Vali"},
      {"Person", "Person"},       {"person ", "person "},    {"swiftlet", "swiftlet"},
  };
  for (const Case& c : cases) EXPECT_EQ(detcount::label(c.cls), c.label) << c.cls;
}

TEST(Detcount, DefinitionsAreMadeOnceAndShared) {
  // A definition is a read-only number point with no unit, labelled through the label table.
  const kind::PointDef* def = detcount::point("det.bird");
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->key, "det.bird");
  EXPECT_EQ(def->label, "Chim");
  EXPECT_EQ(def->unit, "");
  EXPECT_EQ(def->value_type, kind::PointType::Number);
  EXPECT_FALSE(def->writable);

  // The key passed in is copied: the definition does not view into it.
  std::string key = "det.otter";
  const kind::PointDef* otter = detcount::point(key);
  // Reassigning the caller's string after the call must leave the stored key intact.
  key.assign("det.xxxxx");
  ASSERT_NE(otter, nullptr);
  EXPECT_EQ(otter->key, "det.otter");
  // A class with no fixed label uses the class name itself as the label.
  EXPECT_EQ(otter->label, "otter");
  // The same key returns the same pointer, so each definition is made once and then looked up.
  EXPECT_EQ(detcount::point("det.otter"), otter);
  EXPECT_EQ(detcount::point("det.bird"), def);

  EXPECT_EQ(detcount::point("det_total"), nullptr);  // a fixed camera row, not a class
  // The longest valid class name is accepted as a definition too.
  EXPECT_EQ(detcount::point("det." + std::string(32, 'z'))->label, std::string(32, 'z'));
}

// The table is process-wide and other tests add classes to it, so the limit
// is checked in a fresh process: the threadsafe death-test style re-runs the
// test binary for just this test.
TEST(DetcountDeathTest, TheTableHoldsAtMost512Classes) {
  // Each nonzero exit code in the child marks which check failed, so a failure can be traced from
  // its code.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto fill = [] {
    std::vector<const kind::PointDef*> defs;
    for (int i = 0; i < 512; ++i) {
      const kind::PointDef* def = detcount::point("det.c" + std::to_string(i));
      if (def == nullptr) {
        std::fprintf(stderr, "class %d refused\n", i);
        std::exit(1);
      }
      defs.push_back(def);
    }
    // With 512 classes stored, a new class is refused through both detcount::point and kind::point
    // for cameras, and its history is not kept.
    if (detcount::point("det.one_too_many") != nullptr) std::exit(2);
    if (kind::point(kind::Kind::Camera, "det.one_too_many") != nullptr) std::exit(3);
    if (kind::keeps_history(kind::Kind::Camera, "det.one_too_many")) std::exit(4);
    // Classes already added still resolve to the same pointers once the table is full.
    for (int i = 0; i < 512; ++i) {
      if (detcount::point("det.c" + std::to_string(i)) != defs[static_cast<std::size_t>(i)]) std::exit(5);
    }
    if (!kind::keeps_history(kind::Kind::Camera, "det.c511")) std::exit(6);
    // Fixed camera points do not depend on the table.
    if (kind::point(kind::Kind::Camera, "det_total") == nullptr) std::exit(7);
    std::exit(0);
  };
  EXPECT_EXIT(fill(), testing::ExitedWithCode(0), "");
}

// Builds a Metrics map from pairs; a repeated key keeps the last value.
Metrics metrics(std::initializer_list<std::pair<const char*, Value>> entries) {
  Metrics m;
  for (const auto& [k, v] : entries) m.insert_or_assign(k, v);
  return m;
}

// Stale keys are count keys present in stored but missing from fresh. det_on, the invalid "det."
// and unrelated keys are not reported. Here the result is det.dog then det_total.
TEST(Detcount, StaleKeysAreStoredCountsTheReportLacks) {
  const Metrics stored = metrics({{"det.dog", Value::Int(1)}, {"det.cat", Value::Int(1)},
                                  {"det_total", Value::Int(2)}, {"det_on", Value::Int(1)},
                                  {"det.", Value::Int(1)}, {"persons", Value::Int(0)}});
  const Metrics fresh = metrics({{"det.cat", Value::Int(3)}});
  EXPECT_EQ(detcount::stale_keys(stored, fresh), (std::vector<std::string>{"det.dog", "det_total"}));
  EXPECT_TRUE(detcount::stale_keys(stored, stored).empty());
}

// Finite numbers read as doubles, while NaN, infinity, booleans and text give nullopt. When det_on
// is present, a missing count key reads as 0, det_total included. Without det_on, a missing class
// gives nullopt, while a present class is still read. Missing non-count keys give nullopt in both
// maps.
TEST(Detcount, RuleValueReadsNumbersAndZeroForUnseenClasses) {
  const Metrics with_on = metrics({{"det_on", Value::Int(1)}, {"det.cat", Value::Int(4)},
                                   {"t", Value::Float(21.5)}, {"nan", Value::Float(std::nan(""))},
                                   {"inf", Value::Float(-std::numeric_limits<double>::infinity())}, {"b", Value::Bool(true)},
                                   {"s", Value::Text("5")}});
  const Metrics without_on = metrics({{"det.cat", Value::Int(4)}});
  struct Case {
    const Metrics* m;
    const char* key;
    std::optional<double> want;
  };
  const Case cases[] = {
      {&with_on, "det.cat", 4.0},         {&with_on, "t", 21.5},
      {&with_on, "nan", std::nullopt},    {&with_on, "inf", std::nullopt},
      {&with_on, "b", std::nullopt},      {&with_on, "s", std::nullopt},
      {&with_on, "det.dog", 0.0},         {&with_on, "det_total", 0.0},
      {&with_on, "temperature", std::nullopt}, {&with_on, "det.", std::nullopt},
      {&without_on, "det.dog", std::nullopt},  {&without_on, "temperature", std::nullopt},
      {&without_on, "det.cat", 4.0},
  };
  for (const Case& c : cases) EXPECT_EQ(detcount::rule_value(*c.m, c.key), c.want) << c.key;
}

}  // namespace
