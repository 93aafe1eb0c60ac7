/*
 * Tests the sheet helpers that read a hash route. sheet_id takes a positive integer from the bang
 * query parameter of the root path. stray_query flags a root route whose query does not yield such
 * an id. split separates the path from the query. limit_lines turns a device's threshold rows into
 * sentences.
 */
#include "halmo_client/sheet.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

namespace sheet = halmo_client::sheet;
namespace api = halmo_proto::api;
using halmo_proto::kind::Kind;

// Repeated leading # and / are accepted, as is an empty path before the query. Bang may be any
// parameter, and a leading + is allowed. Zero, negatives, an empty value, a bad first of two bang
// values and a value past INT64_MAX all give no id and count as stray. A non-root path never gives
// an id and is never stray.
TEST(SheetRoute, OpenSheetAndStrayQuery) {
  struct Case {
    const char* route;
    std::optional<std::int64_t> id;
    bool stray;
  };
  const Case cases[] = {
      {"#/?bang=42", 42, false},
      {"?x=1&bang=42", 42, false},
      {"##//?bang=+7", 7, false},
      {"#/?bang=0", std::nullopt, true},
      {"#/?bang=-3", std::nullopt, true},
      {"#/?bang=", std::nullopt, true},
      {"#/?bang=x&bang=7", std::nullopt, true},
      {"#/?bang=9223372036854775808", std::nullopt, true},
      {"#/?x=1", std::nullopt, true},
      {"#/?", std::nullopt, true},
      {"#/thiet-bi/5?bang=42", std::nullopt, false},
      {"#/thiet-bi/5?x=1", std::nullopt, false},
      {"#/", std::nullopt, false},
      {"", std::nullopt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sheet::sheet_id(c.route), c.id) << c.route;
    EXPECT_EQ(sheet::stray_query(c.route), c.stray) << c.route;
  }
}

// Round-tripping through sheet_path holds up to INT64_MAX. sheet_path formats any value as-is, so
// -3 comes out even though sheet_id would reject it. split strips every leading '#' and splits at
// the first '?', so later '?' stay in the query; with no '?' the query is nullopt.
TEST(SheetRoute, PathRoundTripsAndSplit) {
  for (std::int64_t id : {std::int64_t{1}, std::int64_t{42}, INT64_MAX}) {
    EXPECT_EQ(sheet::sheet_id("#" + sheet::sheet_path(id)), id);
  }
  EXPECT_EQ(sheet::sheet_path(-3), "/?bang=-3");
  EXPECT_EQ(sheet::split("##/a?b?c"), (std::pair<std::string_view, std::optional<std::string_view>>{"/a", "b?c"}));
  EXPECT_EQ(sheet::split("#/a"), (std::pair<std::string_view, std::optional<std::string_view>>{"/a", std::nullopt}));
  EXPECT_EQ(sheet::split("###"), (std::pair<std::string_view, std::optional<std::string_view>>{"", std::nullopt}));
}

// Sentences come out hot first (temperature max), then cold (temperature min), then humidity low.
// A missing bound, such as the humidity max here, yields no line. Numbers use a decimal comma and
// a U+202F narrow no-break space before the unit. A null thresholds pointer gives an empty list.
TEST(SheetLimitLines, SentencesFromTheThresholdRows) {
  const std::string nn = "\u202F";
  const api::Thresholds t = {{"humidity", api::Threshold{40.0, std::nullopt}},
                             {"temperature", api::Threshold{10.5, 30.0}}};
  EXPECT_EQ(sheet::limit_lines(Kind::ThSensor, &t),
            (std::vector<std::string>{"Nóng hơn 30" + nn + "°C", "Lạnh hơn 10,5" + nn + "°C",
                                      "Ẩm dưới 40" + nn + "%"}));
  EXPECT_TRUE(sheet::limit_lines(Kind::ThSensor, nullptr).empty());
}

}  // namespace
