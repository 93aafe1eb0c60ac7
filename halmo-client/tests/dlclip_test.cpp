/*
 * Tests the clip-download helpers. They clean names and make them unique, encode hex, SHA-256 and
 * base64, check a finished transfer, read JSON argument records strictly, drive the Job state
 * machine, split bytes into Batch chunks, and build sheet texts and plans. A Job goes from
 * Preparing to Receiving after an ok head, then Saving after an ok end, then Saved. Failed and
 * Cancelled end it. Each Step it returns tells the caller whether to send a stop message, begin a
 * native save, forward a chunk, or finish with a digest. head_ok, started and receiving build jobs
 * with fixed ids and times.
 */
#include "halmo_client/dlclip.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>

#include "halmo_test/json.hpp"
#include "halmo_test/text.hpp"

namespace {

namespace dlclip = halmo_client::dlclip;
using dlclip::BeginArgs;
using dlclip::ChunkB64;
using dlclip::FinishArgs;
using dlclip::PhotoArgs;
using dlclip::Place;
using dlclip::SaveError;
using halmo_test::parsed;

// The expected result for a name that is refused.
constexpr std::optional<std::string> kNone = std::nullopt;

using halmo_test::repeat;

// ---- Names ----

TEST(DlclipNames, ClipNamesKeepLettersAndLoseWhatFileSystemsRefuse) {
  // Characters that file systems reject, and C0, DEL and C1 controls, become spaces. Runs of white
  // space collapse into one space, and leading and trailing spaces and dots go. One case-sensitive
  // ".mp4" comes off before ".mp4" is added back. A name left empty is refused. Each invalid UTF-8
  // sequence becomes one U+FFFD. Slashes turn "../../etc/passwd" into ".. .. etc passwd", and
  // trimming the front then leaves "etc passwd".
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
  EXPECT_EQ(dlclip::safe_file_name(repeat("a", 89) + " " + repeat("b", 30)), repeat("a", 89) + ".mp4");
  // The cut at 90 leaves 88 x's and "..", and the trailing dots are then trimmed.
  EXPECT_EQ(dlclip::safe_file_name(repeat("x", 88) + ".." + repeat("y", 30)), repeat("x", 88) + ".mp4");
  // Runs of spaces count once, before the cut.
  EXPECT_EQ(dlclip::safe_file_name("a     " + repeat("b", 100)), "a " + repeat("b", 88) + ".mp4");
  // Three-byte letters: 90 of them, not 90 bytes.
  EXPECT_EQ(dlclip::safe_file_name(repeat("ộ", 120)), repeat("ộ", 90) + ".mp4");
  // Spreadsheet names keep 100 characters and photo names 90. clean_name keeps 60 and adds no
  // suffix.
  EXPECT_EQ(dlclip::safe_xlsx_name(repeat("ộ", 120) + ".xlsx"), repeat("ộ", 100) + ".xlsx");
  EXPECT_EQ(dlclip::safe_photo_name(repeat("ộ", 120) + ".jpg"), repeat("ộ", 90) + ".jpg");
  EXPECT_EQ(dlclip::clean_name(repeat("c", 70)), repeat("c", 60));
  // The cut at 60 ends on the space after 59 letters, and the space is trimmed.
  EXPECT_EQ(dlclip::clean_name(repeat("ạ", 59) + " " + repeat("b", 10)), repeat("ạ", 59));
}

TEST(DlclipNames, PhotoSpreadsheetAndCleanNames) {
  struct Case {
    std::optional<std::string> (*rule)(std::string_view);
    std::string name;
    std::optional<std::string> want;
  };
  // A photo name loses a trailing ".jpg" and also a ".mp4", so ".mp4.jpg" leaves nothing and is
  // refused. Suffix tests are case-sensitive for photos and spreadsheets alike.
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

  // clean_name does the same cleaning and trimming, but returns an empty string instead of
  // refusing.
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
  // The name is "Halmo", then the cleaned camera name if any, then the local start date and
  // hour-minute, with tz minutes held to ±1440. For example, 1741331100 + 420 × 60 s gives
  // 2025-03-07 14:05. Start 0 at -60 minutes gives 1969-12-31 23:00. The largest start still
  // formats.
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
  const std::string long_name = dlclip::file_name(repeat("ộ", 200), 0, 0);
  EXPECT_EQ(dlclip::safe_file_name(long_name), long_name);
}

TEST(DlclipNames, UniqueNamesNumberTheStem) {
  // Builds a predicate that reports whether a name is in a fixed set of taken names.
  const auto in = [](std::set<std::string> taken) {
    return [taken = std::move(taken)](std::string_view name) { return taken.count(std::string(name)) > 0; };
  };
  // " (n)" goes before the last dot, starting at 2. A name without a dot gets it at the end.
  EXPECT_EQ(dlclip::unique_name("Ngày 1.mp4", in({})), "Ngày 1.mp4");
  EXPECT_EQ(dlclip::unique_name("Ngày 1.mp4", in({"Ngày 1.mp4"})), "Ngày 1 (2).mp4");
  EXPECT_EQ(dlclip::unique_name("Ngày 1.mp4", in({"Ngày 1.mp4", "Ngày 1 (2).mp4"})), "Ngày 1 (3).mp4");
  EXPECT_EQ(dlclip::unique_name("README", in({"README"})), "README (2)");
  EXPECT_EQ(dlclip::unique_name("a.b.c", in({"a.b.c"})), "a.b (2).c");
  std::set<std::string> all{"x.jpg"};
  for (int n = 2; n <= 998; ++n) all.insert("x (" + std::to_string(n) + ").jpg");
  // With the plain name and 2 through 998 all taken, 999 is the last number tried.
  EXPECT_EQ(dlclip::unique_name("x.jpg", in(all)), "x (999).jpg");
  all.insert("x (999).jpg");
  EXPECT_EQ(dlclip::unique_name("x.jpg", in(all)), kNone);  // never a file replaced
}

// ---- Digests and encodings ----

TEST(DlclipEncodings, HexDigestAndBase64) {
  // Lower-case hex, two digits per byte.
  EXPECT_EQ(dlclip::hex(""), "");
  EXPECT_EQ(dlclip::hex(std::string("\x00\xff\x10\xab", 4)), "00ff10ab");
  // The standard SHA-256 vectors for "abc" and the empty input.
  EXPECT_EQ(dlclip::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(dlclip::sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // Standard padded base64 with the + and / alphabet. The bytes fb ff bf show both symbols.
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
  // Changes one hex digit, so the digest keeps its length but no longer matches.
  other[10] = other[10] == '0' ? '1' : '0';
  struct Case {
    std::uint64_t received;
    std::uint64_t announced;
    std::string ours;
    std::string theirs;
    std::optional<SaveError> want;
  };
  // The lengths are compared first, so a length mismatch gives Short even when the digest is
  // garbage. Theirs is trimmed of white space, including Unicode spaces, and compared without
  // regard to case, but must be exactly 64 hex digits. Ours is used as given.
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
  // from_json yields either a record or a message. An ok record is written back with to_json, so
  // each row also shows the canonical field order.
  const auto record = Record::from_json(parsed(text));
  return record ? "ok " + record.value().to_json() : "err " + record.error();
}

TEST(DlclipRecords, ArgumentsReadStrictlyAndSayWhy) {
  // Unknown fields are ignored and not written back. A missing field, a wrong type, a negative or
  // fractional number and a duplicate field each give their own message. For an empty object the
  // first declared field, name, is the one reported. Any length up to the u64 maximum is accepted.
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

  // id is a u32: 4294967295 is accepted and 4294967296 refused. b64 must be a string, and null is
  // not allowed.
  const std::pair<const char*, const char*> chunks[] = {
      {R"({"id":4294967295,"off":262144,"b64":"YWJj"})", R"(ok {"id":4294967295,"off":262144,"b64":"YWJj"})"},
      {R"({"id":4294967296,"off":0,"b64":""})", "err invalid value: integer `4294967296`, expected u32"},
      {R"({"id":1,"b64":""})", "err missing field `off`"},
      {R"({"id":1,"off":0,"b64":null})", "err invalid type: null, expected a string"},
      {R"("YWJj")", R"(err invalid type: string "YWJj", expected struct ChunkB64)"},
  };
  for (const auto& [text, want] : chunks) EXPECT_EQ(verdict<ChunkB64>(text), want) << text;

  // sha256 is kept exactly as sent; trimming and case only matter later, in finish_check.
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
  // Place codes 0 to 6 write these words in order, and parse reads back what to_json writes.
  const char* places[] = {"gallery", "videos", "browser", "photos", "pictures", "download", "downloads"};
  for (std::uint8_t i = 0; i < 7; ++i) {
    const Place place(static_cast<Place::Code>(i));
    EXPECT_EQ(place.to_json(), "\"" + std::string(places[i]) + "\"");
    EXPECT_EQ(Place::parse(place.to_json()), place);
  }
  // SaveError codes 0 to 8 in order; from_rejection also reads each word back.
  const char* errors[] = {"no_job", "bad_chunk", "short", "bad_sha", "bad_arg", "io", "old_android", "store", "other"};
  for (std::uint8_t i = 0; i < 9; ++i) {
    const SaveError error(static_cast<SaveError::Code>(i));
    EXPECT_EQ(error.to_json(), "\"" + std::string(errors[i]) + "\"");
    EXPECT_EQ(SaveError::parse(error.to_json()), error);
    EXPECT_EQ(SaveError::from_rejection(error.to_json()), error);
  }

  // A Place reads as a bare string or as an object with one key and a null value. Words match
  // case-sensitively, and any other shape is refused with its message.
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
  // Surrounding white space is allowed. Anything that does not read as one known word, or as
  // {word: null}, becomes Other rather than an error.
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

// ---- The download job ----

namespace dl = halmo_proto::dl;
using dlclip::Batch;
using dlclip::FailReason;
using dlclip::Job;
using dlclip::State;
using dlclip::Step;

// Every message carries this job id; messages with kId + 1 belong to another job.
constexpr std::uint32_t kId = 7;
constexpr std::uint64_t kStart = 1741331100;  // 2025-03-07 14:05:00 at +07:00
// The base of the millisecond clock passed to every Job call.
constexpr std::uint64_t kT0 = 1700000000000;  // ms
// The stop message the job hands back whenever the camera must be told to stop.
const std::string kStop = R"({"t":"dl_stop","id":7})";

std::string head_ok(std::uint64_t len, std::uint64_t from, std::uint64_t to, std::uint32_t id = kId) {
  // An ok head with the given length and range; the last three values stay fixed for every test.
  return dl::Head::ok(id, len, from, to, 1920, 1080, true).json();
}

// A 60 s clip from kStart, for camera "Cổng", at +420 minutes, started at kT0.
Job started(bool verify = false) { return Job::start(kId, kStart, 60, "Cổng", 420, verify, kT0); }

// A job that received its head for a clip of `len` bytes, as asked.
Job receiving(std::uint64_t len, bool verify = false) {
  // The head arrives 100 ms after the start, so last_ms becomes kT0 + 100.
  Job job = started(verify);
  job.on_text(head_ok(len, kStart, kStart + 60), kT0 + 100);
  EXPECT_EQ(job.state(), State::Receiving);
  return job;
}

// A Step pairs an optional text to send with an effect. kNothing sends nothing and changes
// nothing. kChanged reports a new state. kStopped also sends kStop. kChunk means the bytes were
// taken in.
const Step kNothing{};
const Step kChanged{std::nullopt, Step::Changed{}};
const Step kStopped{kStop, Step::Changed{}};
const Step kChunk{std::nullopt, Step::Chunk{}};

TEST(DlclipJob, StartAsksForTheHeldLength) {
  struct Case {
    std::uint64_t start;
    std::uint64_t dur;
    std::string ask;
  };
  // to is from plus the duration held to the range 1 to 600 s, and it stops at the u64 maximum
  // instead of wrapping: 0 gives 1001, and 900 gives 1600.
  const Case cases[] = {
      {1000, 0, R"({"t":"dl","id":7,"from":1000,"to":1001})"},
      {1000, 60, R"({"t":"dl","id":7,"from":1000,"to":1060})"},
      {1000, 900, R"({"t":"dl","id":7,"from":1000,"to":1600})"},
      {18446744073709551610u, 60, R"({"t":"dl","id":7,"from":18446744073709551610,"to":18446744073709551615})"},
  };
  for (const auto& c : cases) {
    const Job job = Job::start(kId, c.start, c.dur, "a", 0, false, kT0);
    EXPECT_EQ(job.ask(), c.ask) << c.dur;
    EXPECT_EQ(job.state(), State::Preparing);
    EXPECT_EQ(job.last_ms(), kT0);
    EXPECT_EQ(job.text(), "Đang chuẩn bị đoạn video…");
    EXPECT_EQ(job.fraction(), std::nullopt);
  }
  // hashing follows the verify flag given to start.
  EXPECT_FALSE(started(false).hashing());
  EXPECT_TRUE(started(true).hashing());
}

TEST(DlclipJob, AWholeClipFromHeadToSaved) {
  for (const bool verify : {false, true}) {
    Job job = started(verify);
    const std::string bytes = "0123456789";
    // The file is named after the clip's real start, which may be later than asked.
    EXPECT_EQ(job.on_text(head_ok(10, kStart + 120, kStart + 180), kT0 + 10),
              (Step{std::nullopt, Step::Begin{"Halmo Cổng 2025-03-07 14-07.mp4", 10}}));
    // The range is the head's actual from and to, not the range that was asked for.
    EXPECT_EQ(job.range(), std::pair(kStart + 120, kStart + 180));
    EXPECT_EQ(job.fraction(), 0.0);
    EXPECT_EQ(job.on_binary(bytes.substr(0, 4), kT0 + 20), kChunk);
    // fraction is received over total: 4 / 10 = 0.4.
    EXPECT_EQ(job.fraction(), 0.4);
    EXPECT_EQ(job.on_binary(bytes.substr(4), kT0 + 30), kChunk);
    EXPECT_EQ(job.last_ms(), kT0 + 30);
    const std::string digest = dlclip::sha256_hex(bytes);
    // With the whole length received, an ok end gives Finish carrying the camera's digest.
    EXPECT_EQ(job.on_text(dl::End::ok(kId, digest).json(), kT0 + 40), (Step{std::nullopt, Step::Finish{digest}}));
    EXPECT_EQ(job.state(), State::Saving);
    EXPECT_FALSE(job.hashing());
    EXPECT_EQ(job.text(), "Đang lưu vào máy…");
    EXPECT_EQ(job.fraction(), 1.0);
    // Videos gives the Windows-style path in the text.
    job.saved(Place(Place::Videos));
    EXPECT_EQ(job.state(), State::Saved);
    EXPECT_EQ(job.place(), Place(Place::Videos));
    EXPECT_EQ(job.text(), "Đã lưu vào Videos\\Halmo");
    // A saved job stays saved.
    EXPECT_EQ(job.cancel(), kNothing);
    EXPECT_EQ(job.tick(kT0 + 999999), kNothing);
    EXPECT_EQ(job.closed(), kNothing);
    EXPECT_EQ(job.write_failed(SaveError::Io), kNothing);
    // An error arriving after the save has succeeded is ignored.
    job.saved(halmo_proto::Err(SaveError(SaveError::Io)));
    EXPECT_EQ(job.state(), State::Saved);
  }
}

TEST(DlclipJob, MessagesForAnotherJobOrOutOfTurnChangeNothing) {
  Job job = started();
  // Messages for other ids, a head missing "to", a stop message, non-JSON and empty text are all
  // ignored. None of them refreshes last_ms, so they cannot keep a silent job alive.
  const std::string unread[] = {
      head_ok(10, kStart, kStart + 60, kId + 1),
      dl::End::ok(kId + 1, "x").json(),
      R"({"t":"dl_head","id":7,"ok":true,"len":10,"from":1})",  // an ok head without "to" is no head
      R"({"t":"dl_stop","id":7})",
      "not json",
      "",
  };
  for (const auto& text : unread) {
    EXPECT_EQ(job.on_text(text, kT0 + 5000), kNothing) << text;
    EXPECT_EQ(job.state(), State::Preparing);
    EXPECT_EQ(job.last_ms(), kT0) << text;
  }
  EXPECT_EQ(job.on_binary("abc", kT0 + 5000), kNothing);  // no bytes before the head
  EXPECT_EQ(job.last_ms(), kT0);

  job = receiving(10);
  EXPECT_EQ(job.on_text(head_ok(20, kStart, kStart + 60), kT0 + 5000), kNothing);  // a second head
  EXPECT_EQ(job.total(), 10u);
  EXPECT_EQ(job.last_ms(), kT0 + 100);
}

TEST(DlclipJob, BytesUpToTheAnnouncedLengthOnly) {
  // Bytes past the total fail the job as Damaged and send stop. received keeps its last accepted
  // count. An empty message is accepted.
  Job job = receiving(10);
  EXPECT_EQ(job.on_binary("123456789", kT0 + 1), kChunk);
  EXPECT_EQ(job.on_binary("", kT0 + 2), kChunk);
  EXPECT_EQ(job.on_binary("0", kT0 + 3), kChunk);  // exactly the total
  EXPECT_EQ(job.received(), 10u);
  EXPECT_EQ(job.on_binary("x", kT0 + 4), kStopped);  // one byte past it
  EXPECT_EQ(job.failure(), std::pair(FailReason::Damaged, std::uint8_t{0}));
  EXPECT_EQ(job.text(), "File tải về bị hỏng nên chưa lưu. Thử tải lại.");
  EXPECT_EQ(job.received(), 10u);

  job = receiving(10);
  // A message that would overrun the total is refused whole, so none of its bytes count.
  EXPECT_EQ(job.on_binary("12345678901", kT0 + 1), kStopped);  // one message past it
  EXPECT_EQ(job.received(), 0u);

  // A clip at the largest allowed size still accepts a full chunk.
  job = receiving(dlclip::kMaxClipBytes);
  EXPECT_EQ(job.on_binary(std::string(dlclip::kChunkBytes, 'x'), kT0 + 1), kChunk);
}

TEST(DlclipJob, TheEndIsCheckedForLengthAndDigest) {
  const std::string bytes = "clip bytes";
  const std::string digest = dlclip::sha256_hex(bytes);
  std::string upper = digest;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    bool verify;
    std::size_t sent;
    std::string end;
    Step want;
  };
  // With verify, the job hashes the bytes itself and fails on a mismatch or an empty digest,
  // comparing after trimming and ignoring case. Too few bytes fail in both modes without a stop. A
  // refusing end also fails without a stop.
  const Case cases[] = {
      {true, bytes.size(), dl::End::ok(kId, " " + upper + "\n").json(), Step{std::nullopt, Step::Finish{" " + upper + "\n"}}},
      {true, bytes.size(), dl::End::ok(kId, dlclip::sha256_hex("other")).json(), kChanged},
      {true, bytes.size(), dl::End::ok(kId, "").json(), kChanged},
      // Without verifying, the native save compares the digest.
      {false, bytes.size(), dl::End::ok(kId, "nonsense").json(), Step{std::nullopt, Step::Finish{"nonsense"}}},
      // One byte short: damaged, and no stop, the camera has finished.
      {false, bytes.size() - 1, dl::End::ok(kId, digest).json(), kChanged},
      {true, bytes.size() - 1, dl::End::ok(kId, digest).json(), kChanged},
      {false, bytes.size(), dl::End::fail(kId, dl::Why::DaHuy).json(), kChanged},
  };
  for (const auto& c : cases) {
    Job job = receiving(bytes.size(), c.verify);
    job.on_binary(std::string_view(bytes).substr(0, c.sent), kT0 + 1);
    EXPECT_EQ(job.on_text(c.end, kT0 + 2), c.want) << c.end;
    EXPECT_FALSE(job.hashing());
    // The Changed rows are exactly the rows that fail.
    const bool failed = std::holds_alternative<Step::Changed>(c.want.effect);
    EXPECT_EQ(job.state(), failed ? State::Failed : State::Saving) << c.end;
  }
  Job refused = receiving(bytes.size());
  refused.on_text(dl::End::fail(kId, dl::Why::DaHuy).json(), kT0 + 2);
  EXPECT_EQ(refused.text(), "Camera đã dừng việc tải.");
}

TEST(DlclipJob, HeadsAndEndsThatRefuse) {
  struct Case {
    std::string message;
    std::optional<std::pair<FailReason, std::uint8_t>> failure;
    std::string text;
  };
  // A refused head without "why", or with an unknown "why", takes code 5. Known reasons carry
  // their own code. A failing end maps its reason the same way.
  const Case cases[] = {
      {R"({"t":"dl_head","id":7,"ok":false})", std::pair(FailReason::CameraRefused, std::uint8_t{5}),
       "Camera đọc thẻ nhớ bị lỗi. Thử lại sau."},
      {dl::Head::refuse(kId, dl::Why::KhongCo).json(), std::pair(FailReason::CameraRefused, std::uint8_t{1}),
       "Khoảng này không có hình trên thẻ nhớ."},
      {R"({"t":"dl_head","id":7,"ok":false,"why":"moi"})", std::pair(FailReason::CameraRefused, std::uint8_t{5}),
       "Camera đọc thẻ nhớ bị lỗi. Thử lại sau."},
      // An end before any head.
      {dl::End::ok(kId, "x").json(), std::pair(FailReason::Damaged, std::uint8_t{0}),
       "File tải về bị hỏng nên chưa lưu. Thử tải lại."},
      {dl::End::fail(kId, dl::Why::DangBan).json(), std::pair(FailReason::CameraRefused, std::uint8_t{2}),
       "Camera đang bận việc tải khác hoặc đang định dạng thẻ. Thử lại sau."},
  };
  for (const auto& c : cases) {
    Job job = started(true);
    EXPECT_EQ(job.on_text(c.message, kT0 + 1), kChanged) << c.message;  // the camera stopped by itself
    EXPECT_EQ(job.failure(), c.failure) << c.message;
    EXPECT_EQ(job.text(), c.text) << c.message;
    EXPECT_FALSE(job.hashing());
    EXPECT_EQ(job.last_ms(), kT0 + 1);
  }
}

// The job fails once 20000 ms pass after last_ms, not one ms sooner.
TEST(DlclipJob, SilenceEndsTheJobAfterTwentySeconds) {
  Job job = started();
  EXPECT_EQ(job.tick(kT0 + 19999), kNothing);
  EXPECT_EQ(job.tick(kT0 - 50000), kNothing);  // a clock that went back counts as no time
  EXPECT_EQ(job.tick(kT0 + 20000), kStopped);
  EXPECT_EQ(job.failure(), std::pair(FailReason::CameraSilent, std::uint8_t{0}));
  EXPECT_EQ(job.text(), "Camera không gửi tiếp. Thử tải lại.");

  job = receiving(10, true);
  job.on_binary("abc", kT0 + 30000);  // every byte counts as a word from the camera
  // The byte at kT0 + 30000 moves the limit to kT0 + 50000.
  EXPECT_EQ(job.tick(kT0 + 49999), kNothing);
  EXPECT_EQ(job.tick(kT0 + 50000), kStopped);
  EXPECT_FALSE(job.hashing());

  job = receiving(10);
  job.on_binary("0123456789", kT0 + 1);
  job.on_text(dl::End::ok(kId, "d").json(), kT0 + 2);
  EXPECT_EQ(job.tick(kT0 + 999999), kNothing);  // saving waits on the native side, not the camera
}

TEST(DlclipJob, CancelCloseAndSaveFailures) {
  Job job = started(true);
  // Cancelling while preparing sends stop. After that the job ignores cancel, close and save
  // errors.
  EXPECT_EQ(job.cancel(), kStopped);
  EXPECT_EQ(job.state(), State::Cancelled);
  EXPECT_EQ(job.text(), "Đã huỷ tải.");
  EXPECT_FALSE(job.hashing());
  EXPECT_EQ(job.cancel(), kNothing);
  EXPECT_EQ(job.closed(), kNothing);
  EXPECT_EQ(job.write_failed(SaveError::Io), kNothing);

  job = receiving(10);
  // Closing the channel fails the job as ConnectionLost.
  EXPECT_EQ(job.closed(), kChanged);  // the channel is gone: nothing to stop
  EXPECT_EQ(job.text(), "Mất kết nối giữa chừng. Thử tải lại.");

  job = receiving(10);
  // A save error while receiving stops the camera. The failure code is the SaveError's own code,
  // so Io gives 5.
  EXPECT_EQ(job.write_failed(SaveError::Io), kStopped);
  EXPECT_EQ(job.failure(), std::pair(FailReason::SaveFailed, std::uint8_t{5}));
  EXPECT_EQ(job.text(), "Máy không ghi được file (có thể hết bộ nhớ). Dọn bớt rồi thử lại.");

  job = started();
  // A save error stops the job even before any head has arrived.
  EXPECT_EQ(job.write_failed(SaveError::BadArg), kStopped);

  job = receiving(10);
  job.on_binary("0123456789", kT0 + 1);
  job.on_text(dl::End::ok(kId, "d").json(), kT0 + 2);
  // After the end, a save error fails the job without a stop.
  EXPECT_EQ(job.cancel(), kNothing);  // the camera has finished; saving goes on
  EXPECT_EQ(job.write_failed(SaveError::BadChunk), kChanged);
  EXPECT_EQ(job.text(), "File tải về bị hỏng nên chưa lưu. Thử tải lại.");

  job = receiving(10);
  job.on_binary("0123456789", kT0 + 1);
  job.on_text(dl::End::ok(kId, "d").json(), kT0 + 2);
  // A failed save reports SaveFailed with the error's code, here 3 for BadSha.
  job.saved(halmo_proto::Err(SaveError(SaveError::BadSha)));
  EXPECT_EQ(job.failure(), std::pair(FailReason::SaveFailed, std::uint8_t{3}));

  // `fail` works in any state, and stops only when told.
  job = receiving(10);
  EXPECT_EQ(job.fail(FailReason::NotConnected, 0, false), kChanged);
  EXPECT_EQ(job.text(), "Chưa kết nối xong với camera. Chờ có hình rồi thử lại.");
  EXPECT_EQ(job.fail(FailReason::Damaged, 0, true), kStopped);
}

TEST(DlclipJob, EveryFailureHasItsText) {
  struct Case {
    FailReason reason;
    std::uint8_t code;
    const char* text;
  };
  // SaveFailed codes follow the SaveError order: 1 to 3 (bad_chunk, short, bad_sha) read as
  // damaged, while 0, 4, 8 and unknown codes give the app text. CameraRefused codes above 5 reuse
  // code 5's text.
  const char* damaged = "File tải về bị hỏng nên chưa lưu. Thử tải lại.";
  const char* app = "Không lưu được video vào máy. Thử lại; vẫn lỗi thì cập nhật app.";
  const Case cases[] = {
      {FailReason::ConnectionLost, 0, "Mất kết nối giữa chừng. Thử tải lại."},
      {FailReason::CameraSilent, 0, "Camera không gửi tiếp. Thử tải lại."},
      {FailReason::Damaged, 0, damaged},
      {FailReason::NotConnected, 0, "Chưa kết nối xong với camera. Chờ có hình rồi thử lại."},
      {FailReason::CameraRefused, 0, "Khoảng giờ chọn không hợp lệ. Chọn lại rồi thử."},
      {FailReason::CameraRefused, 1, "Khoảng này không có hình trên thẻ nhớ."},
      {FailReason::CameraRefused, 2, "Camera đang bận việc tải khác hoặc đang định dạng thẻ. Thử lại sau."},
      {FailReason::CameraRefused, 3, "Đoạn này lớn quá. Chọn đoạn ngắn hơn."},
      {FailReason::CameraRefused, 4, "Camera đã dừng việc tải."},
      {FailReason::CameraRefused, 5, "Camera đọc thẻ nhớ bị lỗi. Thử lại sau."},
      {FailReason::CameraRefused, 200, "Camera đọc thẻ nhớ bị lỗi. Thử lại sau."},
      {FailReason::SaveFailed, 0, app},
      {FailReason::SaveFailed, 1, damaged},
      {FailReason::SaveFailed, 2, damaged},
      {FailReason::SaveFailed, 3, damaged},
      {FailReason::SaveFailed, 4, app},
      {FailReason::SaveFailed, 5, "Máy không ghi được file (có thể hết bộ nhớ). Dọn bớt rồi thử lại."},
      {FailReason::SaveFailed, 6,
       "Máy Android này cũ quá, app chưa lưu video vào thư viện được (cần Android 10 trở lên)."},
      {FailReason::SaveFailed, 7, "Không đưa được video vào thư mục của máy. Thử lại."},
      {FailReason::SaveFailed, 8, app},
      {FailReason::SaveFailed, 99, app},
  };
  for (const auto& c : cases) {
    Job job = started();
    job.fail(c.reason, c.code, false);
    EXPECT_EQ(job.text(), c.text) << static_cast<int>(c.reason) << " " << static_cast<int>(c.code);
  }
}

TEST(DlclipJob, SavedTextsAndTheNoteOfAClipThatEndsEarly) {
  // Each place has its own saved text; the Windows places show a backslash path.
  const std::pair<Place::Code, const char*> places[] = {
      {Place::Gallery, "Đã lưu vào Thư viện › Movies/Halmo"},
      {Place::Videos, "Đã lưu vào Videos\\Halmo"},
      {Place::Browser, "Đã tải về máy"},
      {Place::Photos, "Đã lưu vào Thư viện › Pictures/Halmo"},
      {Place::Pictures, "Đã lưu vào Pictures\\Halmo"},
      {Place::Download, "Đã lưu vào Tải xuống › Halmo"},
      {Place::Downloads, "Đã lưu vào Downloads\\Halmo"},
  };
  // `to` is the clip's last second; the job asked for kStart .. kStart + 60.
  const std::pair<std::uint64_t, std::optional<std::string>> ends[] = {
      {kStart + 60, std::nullopt},
      {kStart + 55, std::nullopt},  // 5 s before the end asked for
      {kStart + 54, "Camera chỉ có hình tới 14:05:54."},
      {kStart + 1, "Camera chỉ có hình tới 14:05:01."},
  };
  for (const auto& [code, text] : places) {
    for (const auto& [to, note] : ends) {
      Job job = started();
      job.on_text(head_ok(1, kStart, to), kT0 + 1);
      job.on_binary("x", kT0 + 2);
      job.on_text(dl::End::ok(kId, "d").json(), kT0 + 3);
      job.saved(Place(code));
      EXPECT_EQ(job.note(), note);
      // The note follows the place text after one space.
      EXPECT_EQ(job.text(), note ? std::string(text) + " " + *note : std::string(text));
    }
  }
  EXPECT_EQ(started().note(), std::nullopt);  // no head, no range
}

TEST(DlclipBatch, FullChunksUntilTheLast) {
  // push appends to buf. take returns an offset and the bytes: a full kChunkBytes chunk, or, when
  // its argument is true, whatever is left. busy blocks the next take until the caller clears it,
  // and off advances by each length taken. For example, 600000 bytes leave 600000 - 262144 =
  // 337856 after the first chunk.
  Batch batch;
  batch.push(std::string(dlclip::kChunkBytes - 1, 'a'));
  EXPECT_EQ(batch.take(false), std::nullopt);
  batch.push(std::string(600000 - batch.buf.size(), 'b'));
  const auto first = batch.take(false);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->first, 0u);
  EXPECT_EQ(first->second, std::string(dlclip::kChunkBytes - 1, 'a') + "b");
  EXPECT_EQ(batch.buf.size(), 337856u);
  EXPECT_TRUE(batch.busy);
  EXPECT_EQ(batch.take(true), std::nullopt);  // one chunk on its way at a time
  batch.busy = false;
  const auto second = batch.take(false);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->first, 262144u);
  EXPECT_EQ(second->second.size(), dlclip::kChunkBytes);
  batch.busy = false;
  // 600000 - 524288 = 75712 bytes are left, less than a chunk, so only a final take sends them.
  EXPECT_EQ(batch.take(false), std::nullopt);
  batch.push("cd");
  const auto last = batch.take(true);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->first, 524288u);
  EXPECT_EQ(last->second, std::string(600000 - 524288, 'b') + "cd");
  EXPECT_EQ(batch.off, 600002u);
  EXPECT_TRUE(batch.buf.empty());
  batch.busy = false;
  EXPECT_EQ(batch.take(true), std::nullopt);  // nothing waits
}

TEST(DlclipSheet, LengthsAndPlans) {
  // round_up_min rounds up to whole minutes, at least 60 and at most 600: 61 gives 120, and the
  // largest value gives 600 without overflowing.
  const std::pair<std::uint64_t, std::uint64_t> rounds[] = {
      {0, 60}, {1, 60}, {60, 60}, {61, 120}, {150, 180}, {599, 600}, {601, 600}, {18446744073709551615u, 600},
  };
  for (const auto& [secs, want] : rounds) EXPECT_EQ(dlclip::round_up_min(secs), want) << secs;
  // The choices are the fixed 60, 120, 300, 600 plus the rounded length when it is not already one
  // of them: 150 adds 180, 500 adds 540, and 290 rounds to 300.
  EXPECT_EQ(dlclip::choices(150), (std::vector<std::uint64_t>{60, 120, 180, 300, 600}));
  EXPECT_EQ(dlclip::choices(0), (std::vector<std::uint64_t>{60, 120, 300, 600}));
  EXPECT_EQ(dlclip::choices(290), (std::vector<std::uint64_t>{60, 120, 300, 600}));
  EXPECT_EQ(dlclip::choices(500), (std::vector<std::uint64_t>{60, 120, 300, 540, 600}));

  // The plan starts at the event start and runs for the rounded event length: 90 s gives 120. An
  // end before the start gives 60.
  EXPECT_EQ(dlclip::plan_event(1000, 1090), (dlclip::Plan{1000, 120}));
  EXPECT_EQ(dlclip::plan_event(1000, 900), (dlclip::Plan{1000, 60}));
  const halmo_client::rec::Span spans[] = {
      {1000, 1900, halmo_client::rec::Kind::Continuous},  // 15 minutes: too long to take whole
      {2000, 2090, halmo_client::rec::Kind::Event},
      {2050, 2300, halmo_client::rec::Kind::Event},
  };
  // A span holds a time from its start up to, but not including, its end. A held span of up to 600
  // s gives its start and rounded length, so 2050 to 2300 gives 250 s, rounded to 300. The 900 s
  // span, or no span, gives the time itself with 60 s.
  EXPECT_EQ(dlclip::plan_at(1500, spans), (dlclip::Plan{1500, 60}));
  EXPECT_EQ(dlclip::plan_at(2050, spans), (dlclip::Plan{2000, 120}));  // the first span that holds it
  EXPECT_EQ(dlclip::plan_at(2090, spans), (dlclip::Plan{2050, 300}));  // a span's end is not in it
  EXPECT_EQ(dlclip::plan_at(5000, spans), (dlclip::Plan{5000, 60}));
}

TEST(DlclipSheet, Texts) {
  // The total is rounded up and received is rounded down, both in MB of 1000000 bytes. The total
  // decides the decimals: one below 10 MB, none from 10 MB on. received is held to the total. For
  // example, 9999999 of 9999999 shows 9,9 / 10,0.
  const std::pair<std::pair<std::uint64_t, std::uint64_t>, const char*> progress[] = {
      {{1234567, 2345678}, "Đang tải 1,2 / 2,4 MB"},
      {{0, 12000001}, "Đang tải 0 / 13 MB"},
      {{5000000, 12000000}, "Đang tải 5 / 12 MB"},
      {{9, 2300000}, "Đang tải 0,0 / 2,3 MB"},
      {{9999999, 9999999}, "Đang tải 9,9 / 10,0 MB"},
      {{50, 10}, "Đang tải 0,0 / 0,1 MB"},  // never more than the total
      {{0, 0}, "Đang tải 0,0 / 0,0 MB"},
  };
  for (const auto& [counts, want] : progress)
    EXPECT_EQ(dlclip::progress_text(counts.first, counts.second), want) << counts.first << " " << counts.second;
  // mb rounds down, so 12999999 shows as 12.
  EXPECT_EQ(dlclip::mb(2345678, 2345678), "2,3");
  EXPECT_EQ(dlclip::mb(12999999, 12999999), "12");
  // Estimates use 11 MB per minute: 30 s gives 5.5, and 600 s gives 110.
  EXPECT_EQ(dlclip::est_text(60), "khoảng 11 MB");
  EXPECT_EQ(dlclip::est_text(30), "khoảng 5,5 MB");
  EXPECT_EQ(dlclip::est_text(600), "khoảng 110 MB");
  EXPECT_EQ(dlclip::rate_text(), "Hình trên thẻ khoảng 11 MB mỗi phút.");
  // Below a minute the label is in seconds; from 60 s it is whole minutes, rounded down, so 179 s
  // gives 2.
  EXPECT_EQ(dlclip::span_label(59), "59 giây");
  EXPECT_EQ(dlclip::span_label(60), "1 phút");
  EXPECT_EQ(dlclip::span_label(179), "2 phút");
  // Local time with seconds, with the offset held to ±1440 minutes as in file_name.
  EXPECT_EQ(dlclip::sheet_title(kStart + 7, 420), "Tải đoạn từ 14:05:07");
  EXPECT_EQ(dlclip::sheet_title(0, -60), "Tải đoạn từ 23:00:00");
  EXPECT_EQ(dlclip::sheet_title(0, 9999), "Tải đoạn từ 00:00:00");  // held to +1440
  // A zero total gives 0, and the result never exceeds 1.
  EXPECT_EQ(dlclip::fraction(5, 0), 0.0);
  EXPECT_EQ(dlclip::fraction(5, 10), 0.5);
  EXPECT_EQ(dlclip::fraction(50, 10), 1.0);
}

}  // namespace
