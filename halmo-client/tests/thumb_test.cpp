/*
 * Tests the thumbnail helpers. They cover storage keys with a signed id suffix, records that join
 * a whole-millisecond time to a JPEG data URL under a size limit, and eviction of the oldest
 * entries past a kept count. They also cover photo file names and labels built from local time,
 * the choice of save route, and pulling out the base64 payload. Each test runs a table of cases
 * through one function and compares the results.
 */
#include "halmo_client/thumb.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace thumb = halmo_client::thumb;

// A minimal JPEG data URL with a non-empty payload. The prefix alone is refused by encode, decode
// and jpeg_base64.
const std::string kUrl = "data:image/jpeg;base64,QUJD";
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// id_of_key accepts a leading sign and leading zeros. It refuses trailing characters, an empty or
// sign-only number, a value one past the int64 maximum, and any other prefix.
TEST(ThumbKey, ReadsAnySignedDecimalSuffix) {
  EXPECT_EQ(thumb::key(-4), "halmo.thumb.-4");
  struct Case {
    const char* key;
    std::optional<std::int64_t> want;
  };
  const Case cases[] = {
      {"halmo.thumb.7", 7},
      {"halmo.thumb.+7", 7},
      {"halmo.thumb.007", 7},
      {"halmo.thumb.-4", -4},
      {"halmo.thumb.", std::nullopt},
      {"halmo.thumb.-", std::nullopt},
      {"halmo.thumb.7x", std::nullopt},
      {"halmo.thumb.9223372036854775808", std::nullopt},
      {"halmo.evthumb.7", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(thumb::id_of_key(c.key), c.want) << c.key;
}

// encode truncates toward zero: 123.9 becomes 123 and -1.5 becomes -1. Times outside int64 clamp
// to its bounds, and non-finite times are refused.
TEST(ThumbRecord, WritesWholeMillisecondsAndReadsBack) {
  struct Case {
    double ts;
    std::optional<std::string> want;
  };
  const std::vector<Case> cases = {
      {1700000000123.9, "1700000000123|" + kUrl},
      {-1.5, "-1|" + kUrl},
      {1e30, "9223372036854775807|" + kUrl},
      {-1e30, "-9223372036854775808|" + kUrl},
      {kNaN, std::nullopt},
      {kInf, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(thumb::encode(c.ts, kUrl), c.want) << c.ts;
  EXPECT_EQ(thumb::encode(1, "data:image/jpeg;base64,"), std::nullopt);

  const std::string record = "1700000000123|" + kUrl;
  const auto back = thumb::decode(record);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->first, 1700000000123.0);
  EXPECT_EQ(back->second, kUrl);
  // decode needs digits before the "|", an integer time, the separator itself, the JPEG prefix and
  // a non-empty payload.
  for (const std::string& bad : std::vector<std::string>{"|" + kUrl, "1.5|" + kUrl, "12" + kUrl, "12|data:image/png;base64,QQ==",
                                std::string("12|data:image/jpeg;base64,")})
    EXPECT_EQ(thumb::decode(bad), std::nullopt) << bad;
}

// The limit counts the whole record. The time part "1000|" takes 5 bytes and the prefix 23,
// leaving 119972 'A's for a record of exactly 120000 bytes. One more byte is refused.
TEST(ThumbRecord, ExactlyTheLimitIsWritten) {
  const std::string prefix = "data:image/jpeg;base64,";
  // "1000|" is 5 bytes.
  const std::string fits = prefix + std::string(120000 - 5 - prefix.size(), 'A');
  const auto written = thumb::encode(1000, fits);
  ASSERT_TRUE(written);
  EXPECT_EQ(written->size(), 120000u);
  EXPECT_EQ(thumb::encode(1000, fits + "A"), std::nullopt);
}

// evict returns the ids to drop, oldest first. Three entries lose nothing. In the 14-entry case
// times fall as ids rise, so ids 13 and 12 (times 987 and 988) go, which leaves 12.
TEST(ThumbEvict, OldestFirstInTheTotalOrderOfTimes) {
  const std::vector<thumb::Entry> three = {{1, 5}, {2, 6}, {3, 7}};
  EXPECT_TRUE(thumb::evict(three, thumb::kKeep).empty());

  std::vector<thumb::Entry> many;
  for (std::int64_t c = 0; c < 14; ++c) many.push_back({c, 1000.0 - static_cast<double>(c)});
  EXPECT_EQ(thumb::evict(many, thumb::kKeep), (std::vector<std::int64_t>{13, 12}));

  // Times are ordered totally: -NaN first, then -inf, then -0 before +0. The two +0 entries keep
  // their input order (1 before 6), and NaN comes last. A keep count of 0 evicts everything.
  const std::vector<thumb::Entry> odd = {{1, 0.0}, {2, -0.0}, {3, -kInf}, {4, kNaN}, {5, -kNaN}, {6, 0.0}};
  EXPECT_EQ(thumb::evict(odd, 0), (std::vector<std::int64_t>{5, 3, 2, 1, 6, 4}));
}

// The name uses UTC plus tz minutes. Non-finite times act as 0. Milliseconds are floored, not
// truncated: -1 ms falls into the previous second, and 107999.9 still reads 07.
TEST(ThumbPhotoName, LocalDateAndTime) {
  struct Case {
    double ts;
    std::int32_t tz;
    const char* want;
  };
  const Case cases[] = {
      {0, 0, "halmo-19700101-000000.jpg"},
      {0, 420, "halmo-19700101-070000.jpg"},
      {kNaN, 0, "halmo-19700101-000000.jpg"},
      {kInf, 420, "halmo-19700101-070000.jpg"},
      {-1, 0, "halmo-19691231-235959.jpg"},
      {1714571107000.0, 0, "halmo-20240501-134507.jpg"},
      {1714571107999.9, 0, "halmo-20240501-134507.jpg"},
      {1714571107000.0, -600, "halmo-20240501-034507.jpg"},
      {1709164800000.0, 0, "halmo-20240229-000000.jpg"},
  };
  for (const Case& c : cases) EXPECT_EQ(thumb::photo_name(c.ts, c.tz), c.want) << c.ts << " " << c.tz;
}

// The year's digits fill four places by themselves; a sign stands before them.
TEST(ThumbPhotoName, YearInFourDigitsAfterItsSign) {
  struct Case {
    double ts;
    const char* want;
  };
  // These cases cover year 999 padded to 0999, year 0 written as 0000, year -1 written as -0001,
  // and a year with more than four digits written in full.
  const Case cases[] = {
      {-30641760000000.0, "halmo-09990101-000000.jpg"},
      {-62167219200000.0, "halmo-00000101-000000.jpg"},
      {-62167305600000.0, "halmo--00011231-000000.jpg"},
      {-451724169600000.0, "halmo--123450607-000000.jpg"},
      {253402300800000.0, "halmo-100000101-000000.jpg"},
  };
  for (const Case& c : cases) EXPECT_EQ(thumb::photo_name(c.ts, 0), c.want) << c.ts;
}

// A true third argument always gives Bridge. Otherwise AndroidApp needs a true first argument and
// "Android" in the agent string, matched case-sensitively. Every other combination gives Browser.
TEST(ThumbPhotoPath, BridgeFirstThenAndroidApp) {
  const std::string android = "Mozilla/5.0 (Linux; Android 14) AppleWebKit";
  EXPECT_EQ(thumb::photo_path(true, android, true), thumb::PhotoRoute::Bridge);
  EXPECT_EQ(thumb::photo_path(false, "", true), thumb::PhotoRoute::Bridge);
  EXPECT_EQ(thumb::photo_path(true, android, false), thumb::PhotoRoute::AndroidApp);
  EXPECT_EQ(thumb::photo_path(false, android, false), thumb::PhotoRoute::Browser);
  EXPECT_EQ(thumb::photo_path(true, "Windows NT 10.0", false), thumb::PhotoRoute::Browser);
  EXPECT_EQ(thumb::photo_path(true, "android", false), thumb::PhotoRoute::Browser);
}

TEST(ThumbShotLabel, ByLocalDayAndYear) {
  const double min = 60000;
  const double day = 86400000;
  const double now = 1714571107000.0;  // 2024-05-01 13:45:07 UTC, 20:45:07 at +420
  struct Case {
    double ts;
    double now;
    std::int32_t tz;
    std::optional<std::string> want;
  };
  // A time on the same local day, even one ahead of now, shows only the clock time. The previous
  // local day adds a suffix, an earlier day in the same year shows day and month, and another year
  // adds the year. A non-finite time or now gives nullopt.
  const std::vector<Case> cases = {
      {now - 10 * min, now, 420, "Ảnh lúc 20:35"},
      {now + 10 * min, now, 420, "Ảnh lúc 20:55"},  // ahead of now: same-day form
      // 23:59 local seen at 00:01 local the next day.
      {1714582740000.0, 1714582860000.0, 420, "Ảnh lúc 23:59 hôm qua"},
      {now - 2 * day, now, 0, "Ảnh ngày 29/04"},
      {now - 200 * day, now, 0, "Ảnh ngày 14/10/2023"},
      {now, kNaN, 0, std::nullopt},
      {kInf, now, 0, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(thumb::shot_label(c.ts, c.now, c.tz), c.want) << c.ts;
}

TEST(ThumbJpegBase64, PayloadOfABoundedUrl) {
  const std::string prefix = "data:image/jpeg;base64,";
  EXPECT_EQ(thumb::jpeg_base64(prefix), std::nullopt);
  EXPECT_EQ(thumb::jpeg_base64(prefix + "Q"), "Q");
  EXPECT_EQ(thumb::jpeg_base64("data:image/png;base64,QUJD"), std::nullopt);
  // The URL may be at most kMaxJpegUrlBytes in total. The longest accepted one yields a payload of
  // 13981016 bytes, so the limit is that plus the 23-byte prefix. One byte more is refused.
  const std::string longest = prefix + std::string(thumb::kMaxJpegUrlBytes - prefix.size(), 'A');
  EXPECT_EQ(thumb::jpeg_base64(longest).value_or("").size(), 13981016u);
  EXPECT_EQ(thumb::jpeg_base64(longest + "A"), std::nullopt);
}

}  // namespace
