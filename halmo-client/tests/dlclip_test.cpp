#include "halmo_client/dlclip.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>

#include "halmo_test/json.hpp"

namespace {

namespace dlclip = halmo_client::dlclip;
using dlclip::BeginArgs;
using dlclip::ChunkB64;
using dlclip::FinishArgs;
using dlclip::PhotoArgs;
using dlclip::Place;
using dlclip::SaveError;
using halmo_test::parsed;

constexpr std::optional<std::string> kNone = std::nullopt;

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out.append(piece);
  return out;
}

// ---- Names ----

TEST(DlclipNames, ClipNamesKeepLettersAndLoseWhatFileSystemsRefuse) {
  struct Case {
    std::string name;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"Cổng trước: 12/03 ?.mp4", "Cổng trước 12 03.mp4"},
      {"clip.MP4", "clip.MP4.mp4"},          // the suffix test is case-sensitive
      {"clip.mp4.mp4", "clip.mp4.mp4"},      // one suffix comes off
      {"clip", "clip.mp4"},
      {"mp4", "mp4.mp4"},                    // shorter than the suffix
      {".mp4", kNone},
      {"....", kNone},
      {"  ?? ?  ", kNone},
      {"", kNone},
      {"*", kNone},
      {"a\"b*c/d:e<f>g?h\\i|j", "a b c d e f g h i j.mp4"},
      {"a\tb\nc\rd", "a b c d.mp4"},
      {std::string("a\x01" "b\x1f" "c\x7f" "d", 8), "a b c d.mp4"},
      {"a\u0080b\u009fc\u00a0d", "a b c d.mp4"},   // C1 controls, then a no-break space
      {"a\u3000\u2003b", "a b.mp4"},               // ideographic and em spaces, collapsed
      {"a\u200bb", "a\u200bb.mp4"},                // a zero-width space is no White_Space
      {"../../etc/passwd", "etc passwd.mp4"},
      {"C:\\Users\\x\\..\\y", "C Users x .. y.mp4"},
      {". . .a. . .", "a.mp4"},
      {"a\xff" "b", "a\uFFFDb.mp4"},               // not UTF-8: one replacement character
      {"\xe1\xbb", "\uFFFD.mp4"},                 // a cut sequence: one replacement
  };
  for (const auto& c : cases) EXPECT_EQ(dlclip::safe_file_name(c.name), c.want) << c.name;
}

TEST(DlclipNames, LengthsCountCharactersAndTheCutIsTrimmed) {
  // 89 letters and a space within the first 90 characters: the space goes.
  EXPECT_EQ(dlclip::safe_file_name(repeated("a", 89) + " " + repeated("b", 30)), repeated("a", 89) + ".mp4");
  EXPECT_EQ(dlclip::safe_file_name(repeated("x", 88) + ".." + repeated("y", 30)), repeated("x", 88) + ".mp4");
  // Runs of spaces count once, before the cut.
  EXPECT_EQ(dlclip::safe_file_name("a     " + repeated("b", 100)), "a " + repeated("b", 88) + ".mp4");
  // Three-byte letters: 90 of them, not 90 bytes.
  EXPECT_EQ(dlclip::safe_file_name(repeated("ộ", 120)), repeated("ộ", 90) + ".mp4");
  EXPECT_EQ(dlclip::safe_xlsx_name(repeated("ộ", 120) + ".xlsx"), repeated("ộ", 100) + ".xlsx");
  EXPECT_EQ(dlclip::safe_photo_name(repeated("ộ", 120) + ".jpg"), repeated("ộ", 90) + ".jpg");
  EXPECT_EQ(dlclip::clean_name(repeated("c", 70)), repeated("c", 60));
  EXPECT_EQ(dlclip::clean_name(repeated("ạ", 59) + " " + repeated("b", 10)), repeated("ạ", 59));
}

TEST(DlclipNames, PhotoSpreadsheetAndCleanNames) {
  struct Case {
    std::optional<std::string> (*rule)(std::string_view);
    std::string name;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {dlclip::safe_photo_name, "anh.jpg", "anh.jpg"},
      {dlclip::safe_photo_name, "anh.mp4", "anh.jpg"},
      {dlclip::safe_photo_name, "anh", "anh.jpg"},
      {dlclip::safe_photo_name, "anh.JPG", "anh.JPG.jpg"},
      {dlclip::safe_photo_name, "a: b?.jpg", "a b.jpg"},
      {dlclip::safe_photo_name, ".jpg", kNone},
      {dlclip::safe_photo_name, ".mp4.jpg", kNone},
      {dlclip::safe_xlsx_name, "Nhật ký.xlsx", "Nhật ký.xlsx"},
      {dlclip::safe_xlsx_name, "Nhật ký", "Nhật ký.xlsx"},
      {dlclip::safe_xlsx_name, ".xlsx", kNone},
      {dlclip::safe_xlsx_name, "a.XLSX", "a.XLSX.xlsx"},
      {dlclip::safe_xlsx_name, "Sổ/2026.xlsx", "Sổ 2026.xlsx"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.rule(c.name), c.want) << c.name;

  const std::pair<const char*, const char*> cleans[] = {
      {"..Cổng..", "Cổng"}, {"", ""}, {" . ", ""}, {"Cổng: sau", "Cổng sau"}, {"a.mp4", "a.mp4"},
  };
  for (const auto& [name, want] : cleans) EXPECT_EQ(dlclip::clean_name(name), want) << name;
}

TEST(DlclipNames, ClipFileNamesCarryTheLocalStart) {
  struct Case {
    std::string camera;
    std::uint64_t start;
    std::int32_t tz;
    std::string want;
  };
  const Case cases[] = {
      {"Cổng", 0, 420, "Halmo Cổng 1970-01-01 07-00.mp4"},
      {"", 0, 420, "Halmo 1970-01-01 07-00.mp4"},
      {" ?. ", 0, 420, "Halmo 1970-01-01 07-00.mp4"},
      {"Cổng", 0, -60, "Halmo Cổng 1969-12-31 23-00.mp4"},
      {"Cổng", 1741331100, 420, "Halmo Cổng 2025-03-07 14-05.mp4"},
      {"Cổng", 1741331159, 420, "Halmo Cổng 2025-03-07 14-05.mp4"},  // seconds are not shown
      {"a", 0, 5000, "Halmo a 1970-01-02 00-00.mp4"},   // held to +1440
      {"a", 0, -5000, "Halmo a 1969-12-31 00-00.mp4"},  // held to -1440
      {"Cổng/Sau: 2", 86399, 0, "Halmo Cổng Sau 2 1970-01-01 23-59.mp4"},
      {"a", std::numeric_limits<std::uint64_t>::max(), 1440, "Halmo a 292277026596-12-04 15-30.mp4"},
  };
  for (const auto& c : cases) EXPECT_EQ(dlclip::file_name(c.camera, c.start, c.tz), c.want) << c.camera << " " << c.start;
  // A camera name of any length keeps the name within what the save command keeps.
  const std::string long_name = dlclip::file_name(repeated("ộ", 200), 0, 0);
  EXPECT_EQ(dlclip::safe_file_name(long_name), long_name);
}

TEST(DlclipNames, UniqueNamesNumberTheStem) {
  const auto in = [](std::set<std::string> taken) {
    return [taken = std::move(taken)](std::string_view name) { return taken.count(std::string(name)) > 0; };
  };
  EXPECT_EQ(dlclip::unique_name("Ngày 1.mp4", in({})), "Ngày 1.mp4");
  EXPECT_EQ(dlclip::unique_name("Ngày 1.mp4", in({"Ngày 1.mp4"})), "Ngày 1 (2).mp4");
  EXPECT_EQ(dlclip::unique_name("Ngày 1.mp4", in({"Ngày 1.mp4", "Ngày 1 (2).mp4"})), "Ngày 1 (3).mp4");
  EXPECT_EQ(dlclip::unique_name("README", in({"README"})), "README (2)");
  EXPECT_EQ(dlclip::unique_name("a.b.c", in({"a.b.c"})), "a.b (2).c");
  std::set<std::string> all{"x.jpg"};
  for (int n = 2; n <= 998; ++n) all.insert("x (" + std::to_string(n) + ").jpg");
  EXPECT_EQ(dlclip::unique_name("x.jpg", in(all)), "x (999).jpg");
  all.insert("x (999).jpg");
  EXPECT_EQ(dlclip::unique_name("x.jpg", in(all)), kNone);  // never a file replaced
}

// ---- Digests and encodings ----

TEST(DlclipEncodings, HexDigestAndBase64) {
  EXPECT_EQ(dlclip::hex(""), "");
  EXPECT_EQ(dlclip::hex(std::string("\x00\xff\x10\xab", 4)), "00ff10ab");
  EXPECT_EQ(dlclip::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(dlclip::sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  const std::pair<std::string, const char*> b64s[] = {
      {"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {std::string("\xfb\xff\xbf", 3), "+/+/"},
  };
  for (const auto& [bytes, want] : b64s) EXPECT_EQ(dlclip::b64(bytes), want) << want;
}

TEST(DlclipFinishCheck, LengthFirstThenDigestWithoutCase) {
  const std::string ours = dlclip::sha256_hex("clip");
  std::string upper = ours;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string other = ours;
  other[10] = other[10] == '0' ? '1' : '0';
  struct Case {
    std::uint64_t received;
    std::uint64_t announced;
    std::string ours;
    std::string theirs;
    std::optional<SaveError> want;
  };
  const Case cases[] = {
      {5, 5, ours, ours, std::nullopt},
      {5, 5, ours, upper + "\n", std::nullopt},
      {5, 5, ours, " \t" + upper + "\u3000", std::nullopt},  // Unicode white space is trimmed
      {10, 11, ours, ours, SaveError::Short},
      {11, 10, ours, "x", SaveError::Short},
      {0, 0, ours, ours.substr(1), SaveError::BadSha},
      {0, 0, ours, ours + "0", SaveError::BadSha},
      {0, 0, ours, "", SaveError::BadSha},
      {0, 0, ours, other, SaveError::BadSha},
      {0, 0, ours + " ", ours, SaveError::BadSha},  // only theirs is trimmed
      {0, 0, ours, ours.substr(0, 63) + "\xc3\xa1", SaveError::BadSha},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dlclip::finish_check(c.received, c.announced, c.ours, c.theirs), c.want) << c.theirs;
}

// ---- Records ----

// The reader's verdict on one JSON text: the record written back, or the message.
template <typename Record>
std::string verdict(std::string_view text) {
  const auto record = Record::from_json(parsed(text));
  return record ? "ok " + record.value().to_json() : "err " + record.error();
}

TEST(DlclipRecords, ArgumentsReadStrictlyAndSayWhy) {
  const std::pair<const char*, const char*> begins[] = {
      {R"({"name":"Cổng.mp4","len":1024})", R"(ok {"name":"Cổng.mp4","len":1024})"},
      {R"({"len":18446744073709551615,"x":[1],"name":""})", R"(ok {"name":"","len":18446744073709551615})"},
      {R"({"name":"a"})", "err missing field `len`"},
      {R"({})", "err missing field `name`"},
      {R"({"name":"a","len":-1})", "err invalid value: integer `-1`, expected u64"},
      {R"({"name":"a","len":1.5})", "err invalid type: floating point `1.5`, expected u64"},
      {R"({"name":"a","len":"5"})", R"(err invalid type: string "5", expected u64)"},
      {R"({"name":7,"len":1})", "err invalid type: integer `7`, expected a string"},
      {R"({"name":"a","name":"b","len":1})", "err duplicate field `name`"},
      {R"(["a",1])", "err invalid type: sequence, expected struct BeginArgs"},
      {R"(null)", "err invalid type: null, expected struct BeginArgs"},
  };
  for (const auto& [text, want] : begins) EXPECT_EQ(verdict<BeginArgs>(text), want) << text;

  const std::pair<const char*, const char*> chunks[] = {
      {R"({"id":4294967295,"off":262144,"b64":"YWJj"})", R"(ok {"id":4294967295,"off":262144,"b64":"YWJj"})"},
      {R"({"id":4294967296,"off":0,"b64":""})", "err invalid value: integer `4294967296`, expected u32"},
      {R"({"id":1,"b64":""})", "err missing field `off`"},
      {R"({"id":1,"off":0,"b64":null})", "err invalid type: null, expected a string"},
      {R"("YWJj")", R"(err invalid type: string "YWJj", expected struct ChunkB64)"},
  };
  for (const auto& [text, want] : chunks) EXPECT_EQ(verdict<ChunkB64>(text), want) << text;

  const std::pair<const char*, const char*> finishes[] = {
      {R"({"id":3,"sha256":"AB cd "})", R"(ok {"id":3,"sha256":"AB cd "})"},
      {R"({"id":3})", "err missing field `sha256`"},
      {R"({"id":true,"sha256":""})", "err invalid type: boolean `true`, expected u32"},
      {R"(3)", "err invalid type: integer `3`, expected struct FinishArgs"},
  };
  for (const auto& [text, want] : finishes) EXPECT_EQ(verdict<FinishArgs>(text), want) << text;

  const std::pair<const char*, const char*> photos[] = {
      {R"({"name":"anh.jpg","b64":"/9j/"})", R"(ok {"name":"anh.jpg","b64":"/9j/"})"},
      {R"({"b64":"/9j/"})", "err missing field `name`"},
      {R"({"name":"a","b64":["/9j/"]})", "err invalid type: sequence, expected a string"},
      {R"([])", "err invalid type: sequence, expected struct PhotoArgs"},
  };
  for (const auto& [text, want] : photos) EXPECT_EQ(verdict<PhotoArgs>(text), want) << text;
}

TEST(DlclipRecords, WordsInOrderBothWays) {
  const char* places[] = {"gallery", "videos", "browser", "photos", "pictures", "download", "downloads"};
  for (std::uint8_t i = 0; i < 7; ++i) {
    const Place place(static_cast<Place::Code>(i));
    EXPECT_EQ(place.to_json(), "\"" + std::string(places[i]) + "\"");
    EXPECT_EQ(Place::parse(place.to_json()), place);
  }
  const char* errors[] = {"no_job", "bad_chunk", "short", "bad_sha", "bad_arg", "io", "old_android", "store", "other"};
  for (std::uint8_t i = 0; i < 9; ++i) {
    const SaveError error(static_cast<SaveError::Code>(i));
    EXPECT_EQ(error.to_json(), "\"" + std::string(errors[i]) + "\"");
    EXPECT_EQ(SaveError::parse(error.to_json()), error);
    EXPECT_EQ(SaveError::from_rejection(error.to_json()), error);
  }

  const std::pair<const char*, const char*> reads[] = {
      {R"({"photos":null})", R"(ok "photos")"},
      {R"({"photos":1})", "err invalid type: integer `1`, expected unit variant"},
      {R"({"photos":null,"videos":null})", "err invalid value: map, expected map with a single key"},
      {R"({})", "err invalid value: map, expected map with a single key"},
      {R"("Videos")",
       "err unknown variant `Videos`, expected one of `gallery`, `videos`, `browser`, `photos`, `pictures`, "
       "`download`, `downloads`"},
      {R"(["videos"])", "err invalid type: sequence, expected enum Place"},
  };
  for (const auto& [text, want] : reads) EXPECT_EQ(verdict<Place>(text), want) << text;
  EXPECT_EQ(verdict<SaveError>(R"(5)"), "err invalid type: integer `5`, expected enum SaveError");
  EXPECT_EQ(verdict<SaveError>(R"("gone")"),
            "err unknown variant `gone`, expected one of `no_job`, `bad_chunk`, `short`, `bad_sha`, `bad_arg`, "
            "`io`, `old_android`, `store`, `other`");
}

TEST(DlclipRecords, RejectionsReadAsTheirWordOrOther) {
  const std::pair<const char*, SaveError::Code> cases[] = {
      {R"("io")", SaveError::Io},
      {R"({"short":null})", SaveError::Short},
      {" \n\"store\"\t ", SaveError::Store},
      {R"( { "bad_sha" : null } )", SaveError::BadSha},
      {R"("gone")", SaveError::Other},
      {"io", SaveError::Other},                   // a bare word is no JSON
      {R"("io" "io")", SaveError::Other},          // trailing characters
      {R"({"short":1})", SaveError::Other},
      {R"({"short":null,"io":null})", SaveError::Other},
      {R"(["io"])", SaveError::Other},
      {R"("IO")", SaveError::Other},
      {R"("invalid args `name` for command `dl_begin`")", SaveError::Other},
      {"", SaveError::Other},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(SaveError::from_rejection(text), SaveError(want)) << text;
}

}  // namespace
