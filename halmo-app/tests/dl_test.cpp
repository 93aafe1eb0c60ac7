/*
 * Tests the saving of downloaded clips, photos and spreadsheets. A Dl table holds the open jobs.
 * begin makes a numbered part file under the cache folder, chunk writes bytes at the running
 * offset, and finish checks the total length and the SHA-256 digest. publish or move_into then
 * places the result in a Halmo folder of the target without replacing a name that is taken. Each
 * refused chunk, finish or write in these tests ends its job and removes its part file.
 * parse_chunk, check_photo and check_xlsx read and vet command input. The DlCommands fixture
 * drives the same steps through the app's command handlers, with folders taken from the
 * environment.
 */
#include "halmo_app_lib/dl.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <limits>
#include <sstream>
#include <string>

#include "halmo_app_lib/handlers.hpp"
#include "halmo_client/dlclip.hpp"
#include "halmo_proto/base64.hpp"
#include "halmo_proto/text.hpp"
#include "halmo_shell/headless.hpp"

namespace {

namespace fs = std::filesystem;
namespace dl = halmo_app_lib::dl;
using dl::SaveError;
using halmo_client::dlclip::sha256_hex;
using halmo_shell::Bytes;
using halmo_shell::Headers;
using halmo_proto::json::Json;

// A file that cannot be opened reads as empty text.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Truncates the file and writes exactly these bytes, zeros included.
void spit(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A clip-like run of bytes that is not the same at every offset.
std::string pattern(std::size_t size, unsigned seed = 1) {
  std::string out(size, '\0');
  // Byte i is (131·i + 7·seed + i/512) mod 256, so two seeds give different clips of one size, and
  // the i/512 term shifts the cycle every 512 bytes.
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 9)) & 0xFF);
  return out;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code error;
  // Errors go into error, so a missing folder lists as empty instead of throwing, and sorting
  // makes the list comparable.
  for (const auto& entry : fs::directory_iterator(folder, error)) out.push_back(entry.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

class DlFiles : public testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own folder, named by the test and the process id, and cleared first so
    // that leftovers of an earlier run do not count.
    root_ = fs::path(testing::TempDir()) / ("halmo_dl_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                                            std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    // These are only paths: neither folder is made here, so begin and publish must make them.
    parts_ = root_ / "cache" / "dl";
    videos_ = root_ / "Videos";
  }
  void TearDown() override { fs::remove_all(root_); }

  // Begin, one chunk per piece, finish and publish: the answer of each step
  // that failed, or the placed file's bytes under `placed`.
  std::optional<SaveError> save(dl::Dl& table, std::string_view name, std::string_view bytes,
                                std::optional<std::string> digest = std::nullopt) {
    // Chunks are 1000 bytes, the last one shorter. With no digest given the right one is computed,
    // so a test passes a digest only to change it.
    const auto id = table.begin(parts_, name, bytes.size());
    if (!id) return id.error();
    for (std::size_t at = 0; at < bytes.size(); at += 1000) {
      const auto got = table.chunk(id.value(), at, bytes_of(bytes.substr(at, 1000)));
      if (!got) return got.error();
    }
    auto ready = table.finish(id.value(), digest.value_or(sha256_hex(bytes)));
    if (!ready) return ready.error();
    const auto placed = dl::publish(videos_, std::move(ready).value());
    if (!placed) return placed.error();
    // Every clip that save places must be reported as placed in Videos.
    EXPECT_EQ(placed.value(), dl::Place(dl::Place::Videos));
    return std::nullopt;
  }

  fs::path halmo() const { return videos_ / "Halmo"; }

  fs::path root_;
  fs::path parts_;
  fs::path videos_;
};

TEST_F(DlFiles, AClipLandsByteForByteAndItsPartFileGoes) {
  dl::Dl table;
  const std::string clip = pattern(70000);
  // ':' and '?' are cleaned from the name, which gives "Clip 1.mp4" below. Ids start at 1, and the
  // part file is named by its id.
  const auto id = table.begin(parts_, "Clip:1?.mp4", clip.size());
  ASSERT_TRUE(id);
  EXPECT_EQ(id.value(), 1u);
  EXPECT_TRUE(fs::exists(parts_ / "1.part"));
  std::uint64_t off = 0;
  // The 0- and 1-byte pieces test the edges, and the five pieces sum to 70000
  // (0+1+4096+30000+35903). Each answer is the new running offset.
  for (std::size_t piece : {0u, 1u, 4096u, 30000u, 35903u}) {
    const auto got = table.chunk(1, off, bytes_of(std::string_view(clip).substr(off, piece)));
    ASSERT_TRUE(got);
    off += piece;
    EXPECT_EQ(got.value(), off);
  }
  auto ready = table.finish(1, sha256_hex(clip));
  ASSERT_TRUE(ready);
  ASSERT_TRUE(dl::publish(videos_, std::move(ready).value()));
  EXPECT_EQ(slurp(halmo() / "Clip 1.mp4"), clip);
  // A published job leaves no part file and is gone from the table, so a second finish and a late
  // chunk both answer NoJob.
  EXPECT_EQ(names_in(parts_), std::vector<std::string>{});
  EXPECT_EQ(table.finish(1, sha256_hex(clip)).error(), SaveError::NoJob);
  EXPECT_EQ(table.chunk(1, off, {}).error(), SaveError::NoJob);
}

TEST_F(DlFiles, BeginRefusesBadNamesAndLengths) {
  const struct {
    const char* name;
    std::uint64_t len;
    bool ok;
  } cases[] = {
      {".mp4", 10, false},     {"*****", 10, false},    {" . . ", 10, false},        {"a.mp4", 0, false},
      {"a.mp4", 268435457, false}, {"a.mp4", 268435456, true}, {"a", 1, true},
  };
  // Zero is refused and 268435456 bytes (256 MiB) is the largest length accepted. Names that clean
  // to nothing, or to only an ending, are refused.
  for (const auto& c : cases) {
    dl::Dl table;
    const auto id = table.begin(parts_, c.name, c.len);
    EXPECT_EQ(static_cast<bool>(id), c.ok) << c.name << " " << c.len;
    if (!c.ok) {
      // Every refusal of begin is BadArg.
      EXPECT_EQ(id.error(), SaveError::BadArg);
    }
  }
}

TEST_F(DlFiles, ARefusedChunkOrFinishEndsTheJobAndLeavesNothing) {
  const std::string clip = pattern(3000);
  const auto digest = sha256_hex(clip);
  std::string upper = digest;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const struct {
    const char* what;
    std::uint64_t first_off;  // offset of the one chunk of 1000 bytes sent
    std::size_t first_size;
    std::string digest;
    SaveError want;
    bool chunk_fails;
  } cases[] = {
      {"offset ahead", 5, 1000, digest, SaveError::BadChunk, true},
      {"past the length", 0, 3001, digest, SaveError::BadChunk, true},
      {"short", 0, 1000, digest, SaveError::Short, false},
      {"digest of 63", 0, 3000, digest.substr(0, 63), SaveError::BadSha, false},
      {"digest of 65", 0, 3000, digest + "0", SaveError::BadSha, false},
      {"other digest", 0, 3000, sha256_hex("x"), SaveError::BadSha, false},
  };
  // A refused chunk ends its job at once, so the next chunk already sees NoJob. The other cases
  // fail at finish: 1000 of 3000 bytes is Short, and a digest of 63 or 65 digits, or of other
  // bytes, is BadSha.
  for (const auto& c : cases) {
    dl::Dl table;
    const auto id = table.begin(parts_, "a.mp4", clip.size());
    ASSERT_TRUE(id);
    const std::string body = pattern(c.first_size);
    // pattern with the same seed is a prefix of the clip, so the 1000-byte send matches the clip's
    // first bytes.
    const auto got = table.chunk(id.value(), c.first_off, bytes_of(c.first_size == 3000 ? clip : body));
    if (c.chunk_fails) {
      ASSERT_FALSE(got) << c.what;
      EXPECT_EQ(got.error(), c.want) << c.what;
      EXPECT_EQ(table.chunk(id.value(), 0, {}).error(), SaveError::NoJob) << c.what;
    } else {
      ASSERT_TRUE(got) << c.what;
      const auto done = table.finish(id.value(), c.digest);
      ASSERT_FALSE(done) << c.what;
      EXPECT_EQ(done.error(), c.want) << c.what;
    }
    // Whatever failed, the job is gone, its part file is removed, and no Halmo folder was made.
    EXPECT_EQ(table.finish(id.value(), digest).error(), SaveError::NoJob) << c.what;
    EXPECT_EQ(names_in(parts_), std::vector<std::string>{}) << c.what;
    EXPECT_FALSE(fs::exists(halmo())) << c.what;
  }
  // A digest in upper case with blanks around it is the same digest.
  EXPECT_EQ(save(*std::make_unique<dl::Dl>(), "a.mp4", clip, "  " + upper + "\n"), std::nullopt);
}

// Clips of many MiB in uneven pieces, two jobs' chunks interleaved: each
// lands byte for byte, however the writes and the digest are spread.
TEST_F(DlFiles, LargeClipsInUnevenInterleavedPiecesLandByteForByte) {
  dl::Dl table;
  // 11 MiB + 17 and 9 MiB + 3 bytes, so neither clip is a whole number of any piece size.
  const std::string one = pattern(11 * 1048576 + 17, 1);
  const std::string two = pattern(9 * 1048576 + 3, 2);
  const auto first = table.begin(parts_, "Một.mp4", one.size());
  const auto second = table.begin(parts_, "Hai.mp4", two.size());
  ASSERT_TRUE(first && second);
  // Both jobs go through these sizes in a cycle. The 0 sends an empty chunk, and the odd sizes
  // keep the offsets off round numbers.
  const std::size_t pieces[] = {1, 4194303, 1048576, 3 * 1048576 + 5, 0, 2097152, 65536};
  std::size_t at_one = 0;
  std::size_t at_two = 0;
  // Each turn sends the same piece size to both jobs one after the other, so their writes
  // interleave. A job that is done sends empty chunks (n = 0) until the other job ends.
  for (std::size_t turn = 0; at_one < one.size() || at_two < two.size(); ++turn) {
    const std::size_t piece = pieces[turn % std::size(pieces)];
    for (auto [id, clip, at] : {std::tuple{first.value(), &one, &at_one}, std::tuple{second.value(), &two, &at_two}}) {
      const std::size_t n = std::min(piece, clip->size() - *at);
      const auto got = table.chunk(id, *at, bytes_of(std::string_view(*clip).substr(*at, n)));
      ASSERT_TRUE(got);
      *at += n;
      ASSERT_EQ(got.value(), *at);
    }
  }
  for (auto [id, clip] : {std::pair{first.value(), &one}, std::pair{second.value(), &two}}) {
    auto ready = table.finish(id, sha256_hex(*clip));
    ASSERT_TRUE(ready);
    ASSERT_TRUE(dl::publish(videos_, std::move(ready).value()));
  }
  // The non-ASCII name "Một" lands unchanged.
  EXPECT_EQ(slurp(halmo() / "Một.mp4"), one);
  EXPECT_EQ(slurp(halmo() / "Hai.mp4"), two);
  EXPECT_EQ(names_in(parts_), std::vector<std::string>{});
}

// A write the system refuses (here: past the process's file size limit)
// ends the job with "io" and leaves no part file.
TEST_F(DlFiles, AFailedWriteEndsTheJobAndLeavesNothing) {
  dl::Dl table;
  const std::string clip = pattern(3 * 1048576);
  const auto id = table.begin(parts_, "a.mp4", clip.size());
  ASSERT_TRUE(id);
  ASSERT_TRUE(table.chunk(id.value(), 0, bytes_of(std::string_view(clip).substr(0, 1000))));
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  // SIGXFSZ is ignored, so the over-limit write fails with an error instead of ending the process.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = before;
  // A 1 MiB limit, which the 2 MiB write at offset 1000 must pass.
  small.rlim_cur = 1048576;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The limit and the handler are put back right after this call and before any assertion, so a
  // failure here leaves neither changed for later tests.
  const auto refused = table.chunk(id.value(), 1000, bytes_of(std::string_view(clip).substr(1000, 2097152)));
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), SaveError::Io);
  // After a failed write the job is gone.
  EXPECT_EQ(table.chunk(id.value(), 1000, {}).error(), SaveError::NoJob);
  EXPECT_EQ(names_in(parts_), std::vector<std::string>{});
}

TEST_F(DlFiles, AbortDropsTheJobAndAnUnknownIdIsNoFault) {
  dl::Dl table;
  // An id that was never handed out is ignored without error.
  table.abort(77);
  const auto id = table.begin(parts_, "a.mp4", 10);
  ASSERT_TRUE(id);
  table.abort(id.value());
  EXPECT_EQ(table.chunk(id.value(), 0, {}).error(), SaveError::NoJob);
  EXPECT_EQ(names_in(parts_), std::vector<std::string>{});
}

TEST_F(DlFiles, CleanUpRemovesOnlyUnheldPartFilesAndOnlyWithNoJobOpen) {
  fs::create_directories(parts_);
  spit(parts_ / "7.part", "left over");
  spit(parts_ / "1.part", "another instance's clip");
  // Another process's job: flock locks belong to the open file description,
  // so a second open in this process stands for it.
  const int other = ::open((parts_ / "1.part").c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);

  dl::Dl table;
  // This first begin, with no job open, removes the unheld part file 7.part and passes over id 1,
  // whose part file is locked.
  const auto first = table.begin(parts_, "a.mp4", 10);
  ASSERT_TRUE(first);
  EXPECT_EQ(first.value(), 2u);  // 1 is held elsewhere: skipped, untouched
  EXPECT_EQ(slurp(parts_ / "1.part"), "another instance's clip");
  EXPECT_FALSE(fs::exists(parts_ / "7.part"));

  spit(parts_ / "9.part", "stale");
  const auto second = table.begin(parts_, "b.mp4", 10);
  ASSERT_TRUE(second);
  EXPECT_TRUE(fs::exists(parts_ / "9.part"));  // a job is open: nothing cleaned
  // Ids 2 and 3 are this table's jobs. 1.part and 9.part are left as they were.
  EXPECT_EQ(names_in(parts_), (std::vector<std::string>{"1.part", "2.part", "3.part", "9.part"}));
  ::close(other);
}

TEST_F(DlFiles, IdsWrapAndSkipIdsStillOpen) {
  dl::Dl table;
  // The id handed out is the first one after next_id that is not open. After the largest 32-bit
  // value it wraps to 0, and 0 is a usable id.
  table.next_id = std::numeric_limits<std::uint32_t>::max() - 1;
  EXPECT_EQ(table.begin(parts_, "a.mp4", 10).value(), 4294967295u);
  EXPECT_EQ(table.begin(parts_, "b.mp4", 10).value(), 0u);
  EXPECT_EQ(table.begin(parts_, "c.mp4", 10).value(), 1u);
  table.next_id = 4294967294u;
  EXPECT_EQ(table.begin(parts_, "d.mp4", 10).value(), 2u);  // 4294967295, 0 and 1 are open
  // All four jobs, with ids on both sides of the wrap, take chunks, so each id reaches its own
  // job.
  for (std::uint32_t id : {4294967295u, 0u, 1u, 2u}) {
    EXPECT_EQ(table.chunk(id, 0, bytes_of("0123456789")).value(), 10u) << id;
  }
}

TEST_F(DlFiles, SameNamesLandSideBySideAndNeverReplaceAUserFile) {
  fs::create_directories(halmo());
  // A file that is already there under the same name is never replaced. New clips take the first
  // free "(n)" name, counting from 2.
  spit(halmo() / "Ngày 1.mp4", "the user's own");
  dl::Dl table;
  const std::string a = pattern(5000, 1), b = pattern(5000, 2), c = pattern(10, 3);
  ASSERT_EQ(save(table, "Ngày 1.mp4", a), std::nullopt);
  ASSERT_EQ(save(table, "Ngày 1.mp4", b), std::nullopt);
  ASSERT_EQ(save(table, "Ngày 1", c), std::nullopt);  // ".mp4" is put back
  EXPECT_EQ(slurp(halmo() / "Ngày 1.mp4"), "the user's own");
  EXPECT_EQ(slurp(halmo() / "Ngày 1 (2).mp4"), a);
  EXPECT_EQ(slurp(halmo() / "Ngày 1 (3).mp4"), b);
  EXPECT_EQ(slurp(halmo() / "Ngày 1 (4).mp4"), c);
}

TEST_F(DlFiles, EveryNameLandsInsideTheFolder) {
  const std::string long_name(300, 'x');
  std::string long_vi;
  while (long_vi.size() < 300) long_vi += "ệ";
  // Names with path parts, separators, zero and control bytes, long text in one- and three-byte
  // characters, composed and decomposed accents, and invalid UTF-8.
  const std::string names[] = {
      "../../escape.mp4", "/etc/passwd", "a/b\\c.mp4", std::string("nul\0byte.mp4", 12), "\x01\x1f\x7f.mp4",
      "..", long_name, long_vi, "Café.mp4", "Cafe\xCC\x81.mp4", "\xff\xfe.mp4",
  };
  dl::Dl table;
  unsigned seed = 0;
  for (const auto& name : names) {
    const std::string clip = pattern(100, ++seed);
    const auto failed = save(table, name, clip);
    if (failed) {
      EXPECT_EQ(*failed, SaveError::BadArg) << name;  // ".." cleans to nothing
      continue;
    }
    // The placed name is not predicted: the clip is looked for by its content among all the files,
    // and every name must fit in 255 bytes.
    bool found = false;
    for (const auto& entry : fs::directory_iterator(halmo())) {
      EXPECT_LE(entry.path().filename().string().size(), 255u);
      if (slurp(entry.path()) == clip) found = true;
    }
    EXPECT_TRUE(found) << name;
  }
  // Only "Halmo" was made in Videos, and nothing beside the videos folder.
  EXPECT_EQ(names_in(videos_), std::vector<std::string>{"Halmo"});
  EXPECT_EQ(names_in(root_), (std::vector<std::string>{"Videos", "cache"}));
}

TEST_F(DlFiles, PlacementGivesUpWhenEveryVariantIsTakenAndTouchesNoneOfThem) {
  fs::create_directories(halmo());
  spit(halmo() / "a.mp4", "0");
  // a.mp4 plus "a (2).mp4" to "a (999).mp4" make 999 names, all taken.
  for (int n = 2; n <= 999; ++n) spit(halmo() / ("a (" + std::to_string(n) + ").mp4"), std::to_string(n));
  const auto source = root_ / "src.part";
  spit(source, "new");
  // With no free name the answer is nullopt. The source is still removed, and each existing file
  // keeps its content.
  EXPECT_EQ(dl::move_into(halmo(), source, "a.mp4"), std::nullopt);
  EXPECT_FALSE(fs::exists(source));
  EXPECT_EQ(slurp(halmo() / "a.mp4"), "0");
  EXPECT_EQ(slurp(halmo() / "a (999).mp4"), "999");
  EXPECT_EQ(names_in(halmo()).size(), 999u);
}

TEST_F(DlFiles, PlacementWithoutAFolderAnswersStore) {
  dl::Dl table;
  const auto id = table.begin(parts_, "a.mp4", 3);
  ASSERT_TRUE(table.chunk(id.value(), 0, bytes_of("abc")));
  auto ready = table.finish(id.value(), sha256_hex("abc"));
  ASSERT_TRUE(ready);
  // With no target folder, publish answers Store and still removes the part file.
  EXPECT_EQ(dl::publish(std::nullopt, std::move(ready).value()).error(), SaveError::Store);
  EXPECT_EQ(names_in(parts_), std::vector<std::string>{});

  // A target folder that cannot be made leaves the source where it is.
  spit(root_ / "file", "");
  spit(root_ / "src", "x");
  // The target's parent is a regular file, so the folder cannot be made.
  EXPECT_EQ(dl::move_into(root_ / "file" / "Halmo", root_ / "src", "a.mp4"), std::nullopt);
  EXPECT_TRUE(fs::exists(root_ / "src"));
}

TEST_F(DlFiles, ACopyAcrossFileSystemsCreatesItsTargetExclusively) {
  // The test runs only if /dev/shm sits on a device other than the temporary folder's. Otherwise
  // it is skipped.
  const fs::path other = "/dev/shm";
  struct stat a {}, b {};
  if (::stat(other.c_str(), &a) != 0 || ::stat(root_.c_str(), &b) != 0 || a.st_dev == b.st_dev) {
    GTEST_SKIP() << "no second file system";
  }
  const fs::path folder = other / ("halmo_dl_copy_" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  spit(folder / "a.mp4", "mine");
  spit(root_ / "src", pattern(100000));
  const auto placed = dl::move_into(folder, root_ / "src", "a.mp4");
  ASSERT_TRUE(placed);
  // a.mp4 is taken, so the copy is made under "a (2).mp4", and the source is removed after the
  // copy.
  EXPECT_EQ(*placed, folder / "a (2).mp4");
  EXPECT_EQ(slurp(*placed), pattern(100000));
  EXPECT_EQ(slurp(folder / "a.mp4"), "mine");
  EXPECT_FALSE(fs::exists(root_ / "src"));

  // A finished clip is copied from its still-open part file.
  dl::Dl table;
  const std::string clip = pattern(5000);
  const auto id = table.begin(parts_, "a.mp4", clip.size());
  ASSERT_TRUE(table.chunk(id.value(), 0, bytes_of(clip)));
  auto ready = table.finish(id.value(), sha256_hex(clip));
  ASSERT_TRUE(ready);
  // publish makes and fills a Halmo folder inside the folder it is given.
  ASSERT_TRUE(dl::publish(folder, std::move(ready).value()));
  EXPECT_EQ(slurp(folder / "Halmo" / "a.mp4"), clip);
  EXPECT_EQ(names_in(parts_), std::vector<std::string>{});
  // This folder is outside root_, so the fixture's TearDown would not remove it.
  fs::remove_all(folder);
}

// ---- Reading chunk requests ----

struct ChunkCase {
  const char* what;
  halmo_shell::Body body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<dl::Chunk> want;
};

// The parse result is dereferenced unchecked, and every text passed to it is valid JSON.
Json json_of(std::string_view text) { return *halmo_proto::json::parse(text); }

TEST(DlParseChunk, ReadsTheThreeForms) {
  using H = std::vector<std::pair<std::string, std::string>>;
  // The job and offset headers used by the raw and array forms.
  const H good = {{"x-dl-id", "3"}, {"x-dl-off", "10"}};
  const ChunkCase cases[] = {
      {"raw", Bytes{1, 2, 3}, good, dl::Chunk{3, 10, {1, 2, 3}}},
      {"raw empty", Bytes{}, good, dl::Chunk{3, 10, {}}},
      {"header case and blanks", Bytes{9}, H{{"X-DL-ID", " +7\t"}, {"X-Dl-Off", "18446744073709551615"}},
       dl::Chunk{7, 18446744073709551615u, {9}}},
      {"id above 32 bits", Bytes{9}, H{{"x-dl-id", "4294967296"}, {"x-dl-off", "0"}}, std::nullopt},
      {"offset above 64 bits", Bytes{9}, H{{"x-dl-id", "1"}, {"x-dl-off", "18446744073709551616"}}, std::nullopt},
      {"no offset", Bytes{9}, H{{"x-dl-id", "1"}}, std::nullopt},
      {"empty id", Bytes{9}, H{{"x-dl-id", " "}, {"x-dl-off", "0"}}, std::nullopt},
      {"sign only", Bytes{9}, H{{"x-dl-id", "+"}, {"x-dl-off", "0"}}, std::nullopt},
      {"minus", Bytes{9}, H{{"x-dl-id", "-1"}, {"x-dl-off", "0"}}, std::nullopt},
      {"hex", Bytes{9}, H{{"x-dl-id", "0x1"}, {"x-dl-off", "0"}}, std::nullopt},
      {"inner blank", Bytes{9}, H{{"x-dl-id", "1 2"}, {"x-dl-off", "0"}}, std::nullopt},
      {"control byte", Bytes{9}, H{{"x-dl-id", "1\n"}, {"x-dl-off", "0"}}, std::nullopt},
      {"non-ASCII", Bytes{9}, H{{"x-dl-id", "1\xc2\xa0"}, {"x-dl-off", "0"}}, std::nullopt},
      {"array", json_of("[0,1,255]"), good, dl::Chunk{3, 10, {0, 1, 255}}},
      {"empty array", json_of("[]"), good, dl::Chunk{3, 10, {}}},
      {"array without headers", json_of("[1]"), H{}, std::nullopt},
      {"256", json_of("[1,256]"), good, std::nullopt},
      {"fraction", json_of("[1.5]"), good, std::nullopt},
      {"whole fraction", json_of("[1.0]"), good, std::nullopt},
      {"exponent", json_of("[1e2]"), good, std::nullopt},
      {"negative", json_of("[-1]"), good, std::nullopt},
      {"text", json_of(R"(["1"])"), good, std::nullopt},
      {"b64", json_of(R"({"id":4,"off":2,"b64":"AAEC"})"), H{}, dl::Chunk{4, 2, {0, 1, 2}}},
      {"b64 ignores headers", json_of(R"({"id":4,"off":2,"b64":""})"), good, dl::Chunk{4, 2, {}}},
      {"b64 line break", json_of(R"({"id":4,"off":2,"b64":"AAEC\n"})"), good, std::nullopt},
      {"b64 without pad", json_of(R"({"id":4,"off":2,"b64":"AA"})"), good, std::nullopt},
      {"b64 trailing bits", json_of(R"({"id":4,"off":2,"b64":"AB=="})"), good, std::nullopt},
      {"b64 id too big", json_of(R"({"id":4294967296,"off":2,"b64":""})"), good, std::nullopt},
      {"b64 missing key", json_of(R"({"id":4,"b64":""})"), good, std::nullopt},
      {"other value", json_of("null"), good, std::nullopt},
  };
  // The three forms are raw bytes with x-dl-id and x-dl-off headers, a JSON array of byte values
  // with the same headers, and a JSON object with id, off and b64 that ignores headers. Header
  // names match in any case, and values may have outer blanks and a leading '+'. The id must fit
  // in 32 bits and the offset in 64. Array items must be whole numbers from 0 to 255, written
  // without a fraction or an exponent. b64 text must be padded, have no line break and no stray
  // low bits.
  for (const auto& c : cases) {
    Headers headers;
    for (const auto& [name, value] : c.headers) headers.add(name, value);
    const auto got = dl::parse_chunk(c.body, headers);
    ASSERT_EQ(static_cast<bool>(got), c.want.has_value()) << c.what;
    if (!got) {
      // Every refusal is BadArg.
      EXPECT_EQ(got.error(), SaveError::BadArg) << c.what;
      continue;
    }
    EXPECT_EQ(got.value().id, c.want->id) << c.what;
    EXPECT_EQ(got.value().off, c.want->off) << c.what;
    EXPECT_EQ(got.value().bytes, c.want->bytes) << c.what;
  }
}

// ---- Photos and spreadsheets ----

std::string jpeg(std::size_t size) {
  std::string out = pattern(size);
  // Only the first two bytes are set to the JPEG start mark. The rest stay pattern bytes.
  out[0] = '\xFF';
  if (size > 1) out[1] = '\xD8';
  return out;
}

TEST(DlCheck, TestsNameLengthTextAndFirstBytes) {
  // Ten bytes encode to 16 Base64 characters.
  const std::string small = halmo_proto::base64::encode(jpeg(10));
  const struct {
    const char* what;
    bool photo;
    std::string name;
    std::string b64;
    std::optional<std::string> want_name;
  } cases[] = {
      {"photo", true, "Ảnh 1.jpg", small, "Ảnh 1.jpg"},
      {"other ending", true, "a.png", small, "a.png.jpg"},
      {"both endings", true, "x.mp4.jpg", small, "x.jpg"},
      {"no name", true, "???", small, std::nullopt},
      {"trailing line break", true, "a", small + "\n", "a.jpg"},
      {"inner line break", true, "a", small.substr(0, 4) + "\n" + small.substr(4), std::nullopt},
      {"text one over", true, "a", small + std::string(1398109 - small.size(), ' '), std::nullopt},
      {"text at the limit", true, "a", small + std::string(1398108 - small.size(), ' '), "a.jpg"},
      {"3 bytes", true, "a", halmo_proto::base64::encode(jpeg(3)), std::nullopt},
      {"4 bytes", true, "a", halmo_proto::base64::encode(jpeg(4)), "a.jpg"},
      {"1 MiB", true, "a", halmo_proto::base64::encode(jpeg(1048576)), "a.jpg"},
      {"1 MiB and 1", true, "a", halmo_proto::base64::encode(jpeg(1048577)), std::nullopt},
      {"not a JPEG", true, "a", halmo_proto::base64::encode("\xFF\xD9zzzz"), std::nullopt},
      {"sheet", false, "Sổ.XLSX", halmo_proto::base64::encode("PK\x03\x04rest"), "Sổ.XLSX.xlsx"},
      {"empty archive", false, "a", halmo_proto::base64::encode("PK\x05\x06rest"), std::nullopt},
      {"8 MiB sheet", false, "a", halmo_proto::base64::encode("PK\x03\x04" + std::string(8388604, 'z')), "a.xlsx"},
      {"8 MiB and 1", false, "a", halmo_proto::base64::encode("PK\x03\x04" + std::string(8388605, 'z')),
       std::nullopt},
  };
  // Photo names get a .jpg ending, with .mp4 dropped before it and other endings kept. Sheet names
  // get .xlsx, even after an upper-case .XLSX. A final line break is trimmed, but a break inside
  // the text is refused. The text may be 1398108 characters long before trimming, and not one
  // more. A photo of 3 bytes is refused and one of 4 accepted, up to 1 MiB, and it must start with
  // the JPEG mark. A sheet may be up to 8 MiB (4 + 8388604 bytes) and must open with a zip
  // local-file header rather than an empty archive's.
  for (const auto& c : cases) {
    const auto got = c.photo ? dl::check_photo(c.name, c.b64) : dl::check_xlsx(c.name, c.b64);
    ASSERT_EQ(static_cast<bool>(got), c.want_name.has_value()) << c.what;
    if (got) {
      EXPECT_EQ(got.value().name, *c.want_name) << c.what;
      // The returned bytes are checked by encoding them again and comparing with the trimmed
      // input.
      EXPECT_EQ(halmo_proto::base64::encode(got.value().bytes), halmo_proto::text::trim(c.b64)) << c.what;
    } else {
      EXPECT_EQ(got.error(), SaveError::BadArg) << c.what;
    }
  }
}

TEST_F(DlFiles, PhotosAndSheetsLandInTheirFolders) {
  const auto tmp = root_ / "cache" / "anh";
  const auto pictures = root_ / "Pictures";
  const std::string one = jpeg(100), two = jpeg(200);
  // A second photo with the same name lands beside the first as "(2)".
  EXPECT_EQ(dl::save_photo{}(tmp, pictures, "Ảnh 1.jpg", halmo_proto::base64::encode(one)).value(),
            dl::Place(dl::Place::Pictures));
  EXPECT_EQ(dl::save_photo{}(tmp, pictures, "Ảnh 1.jpg", halmo_proto::base64::encode(two)).value(),
            dl::Place(dl::Place::Pictures));
  EXPECT_EQ(slurp(pictures / "Halmo" / "Ảnh 1.jpg"), one);
  EXPECT_EQ(slurp(pictures / "Halmo" / "Ảnh 1 (2).jpg"), two);

  const std::string sheet = "PK\x03\x04" + pattern(5000);
  // A name without an ending gets .xlsx, and sheets go to Downloads.
  EXPECT_EQ(dl::save_xlsx{}(tmp, root_ / "Downloads", "Nhật ký", halmo_proto::base64::encode(sheet)).value(),
            dl::Place(dl::Place::Downloads));
  EXPECT_EQ(slurp(root_ / "Downloads" / "Halmo" / "Nhật ký.xlsx"), sheet);

  // With no pictures folder the answer is Store, and text that does not decode gives BadArg. No
  // case leaves a file in the temporary folder.
  EXPECT_EQ(dl::save_photo{}(tmp, std::nullopt, "b", halmo_proto::base64::encode(one)).error(), SaveError::Store);
  EXPECT_EQ(dl::save_photo{}(tmp, pictures, "b", "!!").error(), SaveError::BadArg);
  EXPECT_EQ(names_in(tmp), std::vector<std::string>{});
}

// ---- The commands ----

class DlCommands : public DlFiles {
 protected:
  // The environment points home, the cache and the user folders into root_, so the handlers find
  // the fixture's own folders.
  void SetUp() override {
    DlFiles::SetUp();
    ::setenv("HOME", root_.c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
    ::setenv("XDG_VIDEOS_DIR", videos_.c_str(), 1);
    ::setenv("XDG_PICTURES_DIR", (root_ / "Pictures").c_str(), 1);
    ::setenv("XDG_DOWNLOAD_DIR", (root_ / "Downloads").c_str(), 1);
    halmo_shell::Builder builder;
    // One Dl table is managed by the app and shared by all the commands of a test.
    builder.manage(std::make_shared<dl::Dl>());
    builder.invoke_handler(halmo_app_lib::handlers);
    halmo_shell::Context context;
    context.config.identifier = "test.app";
    app_ = std::move(builder.build(std::move(context), std::make_unique<halmo_shell::HeadlessBackend>())).value();
  }

  std::string call(std::string command, halmo_shell::Body body, Headers headers = {}) {
    // The resolver sets a shared promise. Shared ownership keeps that promise alive even if the
    // wait below gives up first.
    auto answer = std::make_shared<std::promise<std::string>>();
    auto done = answer->get_future();
    app_->invoke(halmo_shell::Invocation{std::move(command), std::move(body), std::move(headers), "main", "main", {},
                                         halmo_shell::Resolver([answer](bool resolved, std::string json) {
                                           // Answers read "ok " or "err " followed by the JSON
                                           // value.
                                           answer->set_value((resolved ? "ok " : "err ") + json);
                                         })});
    // After 20 seconds with no answer the call returns "no answer", which fails the comparison
    // instead of hanging.
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return "no answer";
    return done.get();
  }

  std::unique_ptr<halmo_shell::App> app_;
};

TEST_F(DlCommands, AClipTravelsInAllThreeChunkForms) {
  const std::string clip = pattern(3000);
  ASSERT_EQ(call("dl_begin", json_of(R"({"name":"Clip.mp4","len":3000})")), "ok 1");
  Headers headers;
  headers.add("x-dl-id", "1");
  headers.add("x-dl-off", "0");
  EXPECT_EQ(call("dl_chunk", bytes_of(std::string_view(clip).substr(0, 1000)), headers), "ok 1000");
  std::string array = "[";
  // Bytes 1000 to 1999 as a JSON array of numbers, each byte read as unsigned.
  for (std::size_t i = 1000; i < 2000; ++i) array += std::to_string(static_cast<unsigned char>(clip[i])) + (i < 1999 ? "," : "]");
  Headers at1000;
  at1000.add("X-Dl-Id", "1");
  at1000.add("X-Dl-Off", "1000");
  EXPECT_EQ(call("dl_chunk", json_of(array), at1000), "ok 2000");
  const std::string b64 = halmo_proto::base64::encode(std::string_view(clip).substr(2000));
  EXPECT_EQ(call("dl_chunk", json_of(R"({"id":1,"off":2000,"b64":")" + b64 + "\"}")), "ok 3000");
  // An array with no id or offset headers is refused as bad_arg.
  EXPECT_EQ(call("dl_chunk", json_of("[]")), R"(err "bad_arg")");
  // finish answers with the place where the file was put.
  EXPECT_EQ(call("dl_finish", json_of(R"({"id":1,"sha256":")" + sha256_hex(clip) + "\"}")), R"(ok "videos")");
  EXPECT_EQ(slurp(halmo() / "Clip.mp4"), clip);
  EXPECT_EQ(call("dl_finish", json_of(R"({"id":1,"sha256":""})")), R"(err "no_job")");
  // Aborting a finished id is no fault.
  EXPECT_EQ(call("dl_abort", json_of(R"({"id":1})")), "ok null");
  EXPECT_EQ(call("dl_begin", json_of(R"({"name":"***","len":3})")), R"(err "bad_arg")");
}

TEST_F(DlCommands, PhotoAndSheetCommandsAnswerTheirPlace) {
  EXPECT_EQ(call("photo_save", json_of(R"({"name":"a","b64":")" + halmo_proto::base64::encode(jpeg(50)) + "\"}")),
            R"(ok "pictures")");
  EXPECT_EQ(call("file_save", json_of(R"({"name":"a","b64":")" + halmo_proto::base64::encode("PK\x03\x04zz") + "\"}")),
            R"(ok "downloads")");
  // "AAAA" decodes to three zero bytes, which lack the zip header.
  EXPECT_EQ(call("file_save", json_of(R"({"name":"a","b64":"AAAA"})")), R"(err "bad_arg")");
  EXPECT_EQ(slurp(root_ / "Pictures" / "Halmo" / "a.jpg"), jpeg(50));
}

TEST_F(DlCommands, NoHomeMeansNoCacheFolder) {
  ::unsetenv("HOME");
  ::unsetenv("XDG_CACHE_HOME");
  // Without HOME or XDG_CACHE_HOME there is no cache folder. Both commands answer io, even for
  // photo text that would be refused, so the folder is sought first.
  EXPECT_EQ(call("dl_begin", json_of(R"({"name":"a","len":3})")), R"(err "io")");
  EXPECT_EQ(call("photo_save", json_of(R"({"name":"a","b64":"AAAA"})")), R"(err "io")");
}

}  // namespace
