/*
 * Tests the person-snapshot helpers. They build server paths for a device's snapshots and the
 * window of 120 either side of a moment, and pick the snapshot nearest a moment. They also parse
 * row keys, read the codec string from the head of a video stream, and turn a snapshot's box and
 * score into thumbnail metadata. Snapshot times are signed 64-bit, while range takes an unsigned
 * time and clamps the result into 0..INT64_MAX.
 */
#include "halmo_client/personsnap.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace personsnap = halmo_client::personsnap;
using personsnap::PersonSnap;
using personsnap::Range;

constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();

// Builds a snapshot at the given time. By default it has a picture of non-zero size, so only the
// argument under test decides the outcome.
PersonSnap snap(std::int64_t at, bool photo = true, std::uint32_t w = 640, std::uint32_t h = 360) {
  PersonSnap s;
  s.at = at;
  s.photo = photo;
  s.w = w;
  s.h = h;
  return s;
}

TEST(PersonsnapPaths, DecimalIdsAndTimes) {
  EXPECT_EQ(personsnap::frame_path(-7, 1700000000), "/v1/devices/-7/person/1700000000");
  EXPECT_EQ(personsnap::latest_path(42), "/v1/devices/42/latest");
  EXPECT_EQ(personsnap::window_path(42, 5, 9), "/v1/devices/42/person?from=5&to=9");
  // list_path asks for range(t), here 1000 ± 120. span_path runs from the smallest given time
  // minus 120, clamped to 0, up to the largest plus 120. It has no path for an empty list.
  EXPECT_EQ(personsnap::list_path(42, 1000), "/v1/devices/42/person?from=880&to=1120");
  EXPECT_EQ(personsnap::span_path(42, std::vector<std::uint64_t>{}), std::nullopt);
  EXPECT_EQ(personsnap::span_path(42, std::vector<std::uint64_t>{500, 100}), "/v1/devices/42/person?from=0&to=620");
}

TEST(PersonsnapRange, HeldWithinZeroAndTheLargestSignedTime) {
  struct Case {
    std::uint64_t t;
    Range want;
  };
  // range is t ± 120 held inside 0..INT64_MAX, so 100 gives 0..220. A t above INT64_MAX behaves as
  // INT64_MAX, so UINT64_MAX gives INT64_MAX − 120..INT64_MAX.
  const Case cases[] = {
      {100, {0, 220}},
      {120, {0, 240}},
      {1000, {880, 1120}},
      {static_cast<std::uint64_t>(kI64Max) - 120, {kI64Max - 240, kI64Max}},
      {static_cast<std::uint64_t>(kI64Max) - 121, {kI64Max - 241, kI64Max - 1}},
      {std::numeric_limits<std::uint64_t>::max(), {kI64Max - 120, kI64Max}},
  };
  for (const Case& c : cases) EXPECT_EQ(personsnap::range(c.t), c.want) << c.t;
}

TEST(PersonsnapClosest, NearestWithinTheWindowEarlierOnATie) {
  const std::int64_t t = 10000;
  struct Case {
    const char* name;
    std::vector<PersonSnap> snaps;
    std::int64_t t;
    std::optional<std::int64_t> want;
  };
  // A snapshot counts only within 120 of the moment, both ends included. Of two at equal distance
  // the earlier wins, and a negative moment never matches. Distances between extreme times must be
  // found without overflow.
  const std::vector<Case> cases = {
      {"tie goes to the earlier", {snap(t + 120), snap(t - 120)}, t, t - 120},
      {"just outside", {snap(t + 121)}, t, std::nullopt},
      {"nearest wins", {snap(t - 100), snap(t + 3), snap(t - 2)}, t, t - 2},
      {"empty list", {}, t, std::nullopt},
      {"negative moment", {snap(-5)}, -5, std::nullopt},
      {"far apart times do not overflow", {snap(std::numeric_limits<std::int64_t>::min()), snap(kI64Max)}, 0,
       std::nullopt},
      {"at the top of the range", {snap(kI64Max)}, kI64Max - 120, kI64Max},
  };
  for (const Case& c : cases) {
    const PersonSnap* got = personsnap::closest(c.snaps, c.t);
    EXPECT_EQ(got ? std::optional(got->at) : std::nullopt, c.want) << c.name;
    // next makes the same choice as closest but returns a copy taken from an optional list, and
    // nothing when there is no list.
    const auto copy = personsnap::next(std::optional(c.snaps), c.t);
    EXPECT_EQ(copy ? std::optional(copy->at) : std::nullopt, c.want) << c.name;
  }
  EXPECT_EQ(personsnap::next(std::nullopt, t), std::nullopt);
}

TEST(PersonsnapRowSnap, OnlyTheClosestAndOnlyWithAPicture) {
  const std::int64_t t = 5000;
  // Only the single closest snapshot is looked at. If it lacks a picture or has a zero width or
  // height, the result is null, even though a farther snapshot has a picture.
  EXPECT_EQ(personsnap::row_snap(std::vector{snap(t + 1, false), snap(t + 60)}, t), nullptr);
  EXPECT_EQ(personsnap::row_snap(std::vector{snap(t + 1, true, 0, 360)}, t), nullptr);
  EXPECT_EQ(personsnap::row_snap(std::vector{snap(t + 1, true, 640, 0)}, t), nullptr);
  const std::vector snaps = {snap(t + 60), snap(t + 1)};
  // The returned pointer points into the vector passed in.
  EXPECT_EQ(personsnap::row_snap(snaps, t), &snaps[1]);
}

TEST(PersonsnapFirstIn, BothBoundsIncludedNegativesIgnored) {
  const std::vector snaps = {snap(30), snap(-5), snap(10), snap(20), snap(9)};
  // The result is the earliest time inside from..to, not the first in list order: 30 comes first,
  // but 10 is returned. Negative times are skipped even when they lie inside the range.
  EXPECT_EQ(personsnap::first_in(snaps, 10, 30), 10);
  EXPECT_EQ(personsnap::first_in(snaps, -10, 9), 9);
  EXPECT_EQ(personsnap::first_in(snaps, 30, 30), 30);
  EXPECT_EQ(personsnap::first_in(snaps, 31, 100), std::nullopt);
  EXPECT_EQ(personsnap::first_in(std::vector{snap(-5)}, -10, 0), std::nullopt);
}

TEST(PersonsnapRecAt, OnlyOnceLoadedAndEndExcluded) {
  namespace rec = halmo_client::rec;
  using halmo_client::replay::Load;
  const std::vector<rec::Span> spans = {{100, 200, rec::Kind::Continuous}, {300, 400, rec::Kind::Event}};
  struct Case {
    Load state;
    std::uint64_t t;
    bool want;
  };
  // A recording is reported only once loading has finished. Spans include their start and exclude
  // their end, so 200 falls outside 100..200.
  const Case cases[] = {
      {Load::Loaded, 100, true}, {Load::Loaded, 199, true}, {Load::Loaded, 200, false},
      {Load::Loaded, 350, true}, {Load::Loaded, 50, false},  {Load::Loading, 150, false},
      {Load::Idle, 150, false},  {Load::Failed, 150, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(personsnap::rec_at(c.state, spans, c.t), c.want) << static_cast<int>(c.state) << " " << c.t;
}

TEST(PersonsnapCodec, FirstSequenceParameterSetOfAnAnnexBStream) {
  using namespace std::string_literals;
  struct Case {
    std::string bytes;
    std::optional<std::string> want;
  };
  // The three bytes after the 0x67 header byte become the hex digits of the avc1 string. Both a
  // three-byte start code and a four-byte one after an earlier unit are found. 0x27 passes because
  // it shares 0x67's low five bits. 0x68, fewer than three bytes after the header, or a two-byte
  // prefix give nothing.
  const Case cases[] = {
      {"\x00\x00\x01\x67\x42\xE0\x1F"s, "avc1.42E01F"},
      {"\x00\x00\x01\x67\x42\xE0"s, std::nullopt},
      {"\x00\x00\x01\x65\x88\x84\x00\x00\x00\x01\x67\x64\x00\x28"s, "avc1.640028"},
      {"\x00\x00\x01\x27\x4D\x40\x1E"s, "avc1.4D401E"},  // only the low five bits name the type
      {"\x00\x00\x01\x68\x42\xE0\x1F"s, std::nullopt},
      {"\x00\x00\x01"s, std::nullopt},
      {"\x00\x00\x01\x67"s, std::nullopt},
      {"\x00\x01\x67\x42\xE0\x1F"s, std::nullopt},
      {""s, std::nullopt},
      {"\x00"s, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(personsnap::codec_of(c.bytes), c.want) << testing::PrintToString(c.bytes);
}

TEST(PersonsnapRowKey, TheTimeAfterTheCameraPart) {
  EXPECT_EQ(personsnap::row_key(9, -5), "halmo.evsnap.9.-5");
  struct Case {
    const char* key;
    std::optional<std::int64_t> want;
  };
  // The camera part runs to the next dot, may be empty, and everything after that dot must be the
  // time. One optional sign and digits that fit int64 are accepted. A missing time, an extra dot,
  // overflow or another prefix give nothing.
  const Case cases[] = {
      {"halmo.evsnap.9.-5", -5},
      {"halmo.evsnap..7", 7},
      {"halmo.evsnap.x.+7", 7},
      {"halmo.evsnap.9", std::nullopt},
      {"halmo.evsnap.9.", std::nullopt},
      {"halmo.evsnap.9.1.2", std::nullopt},
      {"halmo.evsnap.9.9223372036854775808", std::nullopt},
      {"halmo.evsnap.9.-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"halmo.evthumb.9.5", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(personsnap::row_key_at(c.key), c.want) << c.key;
}

TEST(PersonsnapMeta, ABoxOfLeftTopWidthHeightBecomesCorners) {
  PersonSnap s = snap(100, true, 1920, 1080);
  s.diem = 87;
  s.khung = std::array<std::uint32_t, 4>{10, 20, 30, 40};
  const halmo_client::evthumb::Meta m = personsnap::meta(s);
  // khung holds left, top, width and height, and meta turns it into corners, so 10,20,30,40
  // becomes 10,20 to 40,60.
  EXPECT_EQ(m, (halmo_client::evthumb::Meta{0, true, 10, 20, 40, 60, 1920, 1080, 87, true, 0}));

  struct Case {
    std::array<std::uint32_t, 4> khung;
    bool has_box;
  };
  // A box is kept only when width and height are non-zero, both far edges stay at or below 16384,
  // and left plus width does not wrap around 32 bits.
  const Case cases[] = {
      {{10, 10, 0, 5}, false},
      {{10, 10, 5, 0}, false},
      {{0, 0, 16384, 16384}, true},
      {{1, 0, 16384, 5}, false},
      {{0, 1, 5, 16384}, false},
      {{4294967295u, 0, 2, 5}, false},  // the sum wraps 32 bits
  };
  for (const Case& c : cases) {
    s.khung = c.khung;
    EXPECT_EQ(personsnap::meta(s).has_box, c.has_box) << c.khung[0] << "," << c.khung[1] << "," << c.khung[2] << ","
                                                      << c.khung[3];
  }
  s.khung.reset();
  // A score above 100 is dropped, and without khung there is no box.
  s.diem = 101;
  EXPECT_FALSE(personsnap::meta(s).has_box);
  EXPECT_EQ(personsnap::meta(s).diem, std::nullopt);
}

}  // namespace
