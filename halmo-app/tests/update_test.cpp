/*
 * Tests the update facility from its pure pieces up to a running application. Short texts, the log
 * file and its trimming, settings, manifests, RFC 3339 dates and versions are checked directly.
 * Minisign signatures are made by the real tool in a per-suite folder, then verified or tampered
 * with. Installer command lines, Windows argument quoting, ZIP unpacking and launching follow.
 * Last, applications built as start-up builds them, each in a fresh home set through environment
 * variables, check against a local HTTPS server run by Node. They also install pending updates in
 * death tests whose launcher reports on standard error.
 */
#include "halmo_app_lib/update.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "halmo_app_lib/context.hpp"
#include "halmo_app_testing/roots.hpp"
#include "halmo_proto/base64.hpp"
#include "halmo_proto/json.hpp"
#include "halmo_shell/headless.hpp"
#include "loopback.hpp"

// posix_spawn takes the environment as an argument; passing this one gives the server process the
// test's own environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace json = halmo_proto::json;
namespace update = halmo_app_lib::update;
using namespace std::chrono_literals;
using halmo_shell::App;
using update::Failure;
using update::InstallMode;
using update::Shown;
using Kind = update::Failure::Kind;

// ---- Helpers ----

std::string read_file(const fs::path& path) {
  // Returns the whole file as bytes. A file that cannot be opened reads as an empty string, which
  // the launch test's polling relies on.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void write_file(const fs::path& path, std::string_view bytes) {
  // Truncates, so the file holds exactly these bytes even if it was longer before.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Single quotes for a shell word.
std::string quoted(const std::string& word) {
  // Each single quote closes the quoted word, adds an escaped quote and reopens the word, so it's
  // becomes 'it'\''s'. Every other character passes through with no meaning to the shell.
  std::string out = "'";
  for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

int run_shell(const std::string& command) {
  // A command that was killed by a signal, or did not exit normally for another reason, gives -1,
  // which no assertion expects.
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// A fresh folder for this test in this process.
fs::path test_folder(const std::string& what) {
  // The folder name joins the process id with the suite and test names and a suffix, so separate
  // processes never share a folder. Removing the folder first drops whatever an earlier run left
  // there.
  const auto* test = testing::UnitTest::GetInstance()->current_test_info();
  const fs::path dir = fs::path(testing::TempDir()) / ("halmo_update_" + std::to_string(getpid())) /
                       (std::string(test->test_suite_name()) + "." + test->name() + what);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Runs a task to its end on the task pool.
template <typename T>
T wait_for(halmo_shell::Task<T> task) {
  // The coroutine and this function each hold the promise through a shared pointer, so it lives
  // until both are done with it.
  auto done = std::make_shared<std::promise<T>>();
  auto answer = done->get_future();
  // The coroutine takes the task and the promise as by-value parameters, so both live in its frame
  // and it refers to none of this function's locals.
  halmo_shell::spawn([](halmo_shell::Task<T> job, std::shared_ptr<std::promise<T>> out) -> halmo_shell::Task<void> {
    out->set_value(co_await std::move(job));
  }(std::move(task), done));
  // 300 s is five minutes. A task that never ends cannot be cancelled, so the process is aborted
  // rather than left hanging.
  if (answer.wait_for(300s) != std::future_status::ready) {
    ADD_FAILURE() << "the task did not end within five minutes";
    std::abort();
  }
  return answer.get();
}

// The event texts of a log, without time and version.
std::vector<std::string> events(const fs::path& log) {
  std::vector<std::string> out;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    const std::size_t version = line.find(" v0.2.16 ");
    out.push_back(version == std::string::npos ? "<" + line + ">" : line.substr(version + 9));
  }
  return out;
}

// A minisign key pair made by the tool, with no password; it never leaves
// the test's folder.
struct Key {
  fs::path secret;
  std::string public_b64;  // Base64 of the public-key file, as the settings hold it

  // -G generates a key pair, -W leaves the secret key without a password and -f overwrites an
  // older pair. The output is discarded and only the exit code is checked. The whole public key
  // file, comment line included, is kept in Base64.
  static Key make(const fs::path& folder, const std::string& name) {
    Key key;
    key.secret = folder / (name + ".key");
    const fs::path pub = folder / (name + ".pub");
    const std::string command = std::string(HALMO_MINISIGN) + " -G -W -f -p " + quoted(pub.string()) + " -s " +
                                quoted(key.secret.string()) + " >/dev/null 2>&1";
    EXPECT_EQ(run_shell(command), 0) << command;
    key.public_b64 = halmo_proto::base64::encode(read_file(pub));
    return key;
  }

  // The signature file of `file` by this key.
  std::string sign_file(const fs::path& file, const std::string& trusted_comment, bool legacy) const {
    // The old signature is removed first, so a failed signing cannot leave an earlier file that
    // would then be read as new. -l makes a legacy signature instead of a prehashed one, and -t
    // sets the trusted comment.
    const fs::path signature = file.string() + ".minisig";
    fs::remove(signature);
    const std::string command = std::string(HALMO_MINISIGN) + " -S" + (legacy ? " -l" : "") + " -s " +
                                quoted(secret.string()) + " -m " + quoted(file.string()) + " -x " +
                                quoted(signature.string()) + " -t " + quoted(trusted_comment) + " >/dev/null 2>&1";
    EXPECT_EQ(run_shell(command), 0) << command;
    return read_file(signature);
  }
};

// A ZIP archive made by Python's zipfile from (name, bytes, options) entries.
struct ZipEntry {
  std::string name;
  std::string bytes;
  bool deflate = true;
  bool link = false;  // a Unix symbolic link whose target is `bytes`
};

// Each entry's bytes go to a file of their own that the script reads back, so arbitrary bytes
// never have to be escaped into Python source. Names and paths are written as JSON strings, which
// Python reads as string literals here. A link entry is marked as made on Unix, with a
// symbolic-link file mode in the upper 16 bits of its external attributes.
std::string make_zip(const fs::path& folder, const std::vector<ZipEntry>& entries) {
  std::string script =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1], 'w')\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& entry = entries[i];
    const fs::path data = folder / ("entry" + std::to_string(i));
    write_file(data, entry.bytes);
    script += "info = zipfile.ZipInfo(" + json::quote(entry.name) + ")\n";
    script += std::string("info.compress_type = zipfile.") + (entry.deflate ? "ZIP_DEFLATED" : "ZIP_STORED") + "\n";
    if (entry.link) script += "info.create_system = 3\ninfo.external_attr = 0o120777 << 16\n";
    script += "z.writestr(info, open(" + json::quote(data.string()) + ", 'rb').read())\n";
  }
  script += "z.close()\n";
  const fs::path program = folder / "make_zip.py";
  const fs::path archive = folder / "package.zip";
  write_file(program, script);
  fs::remove(archive);
  EXPECT_EQ(run_shell(std::string(HALMO_PYTHON) + " " + quoted(program.string()) + " " + quoted(archive.string())), 0);
  return read_file(archive);
}

// ---- Short texts ----

TEST(UpdateShortError, EachKindOfFailureHasItsText) {
  // Both network kinds share one short text, both signature kinds share another, and Other gets
  // the server text.
  const std::pair<Kind, std::string_view> cases[] = {
      {Kind::Http, "mất mạng"},
      {Kind::DownloadStatus, "mất mạng"},
      {Kind::Signature, "gói sai chữ ký"},
      {Kind::NotUtf8, "gói sai chữ ký"},
      {Kind::Other, "lỗi máy chủ"},
  };
  for (const auto& [kind, want] : cases) {
    EXPECT_EQ(update::short_error(Failure{kind, "x"}), want) << static_cast<int>(kind);
  }
}

// ---- The log ----

TEST(UpdateLog, EachLineHasTimeVersionAndText) {
  // The folder and its parents do not exist yet; append_to_log creates them.
  const fs::path folder = test_folder("") / "logs" / "deeper";  // made on the way
  // The extra 999 ms is dropped, because lines carry whole seconds since the epoch: this time
  // writes 1700000000.
  const auto at = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000)) + 999ms;
  update::append_to_log(folder, "0.2.16", "up to date", at);
  update::append_to_log(folder, "0.2.16", "downloading 0.3.0", at + 1s);
  // A clock set before 1970 writes 0.
  update::append_to_log(folder, "0.2.16", "installing 0.3.0",
                        std::chrono::system_clock::time_point(std::chrono::seconds(-5)));
  EXPECT_EQ(read_file(folder / "update.log"),
            "1700000000 v0.2.16 up to date\n"
            "1700000001 v0.2.16 downloading 0.3.0\n"
            "0 v0.2.16 installing 0.3.0\n");
}

// The size is checked before the new line is added. At 65,536 bytes the file is left alone. Above
// that, only its last 16,384 bytes stay, and the new line follows them.
TEST(UpdateLog, ALogAboveSixtyFourKibibytesKeepsItsLastSixteen) {
  const fs::path folder = test_folder("");
  const auto at = std::chrono::system_clock::time_point(std::chrono::seconds(7));
  const std::string line = "7 v0.2.16 next\n";
  // Bytes of the tail, numbered so a wrong cut shows.
  std::string tail;
  // A repeating run of digits, so a cut that is one byte off shows up as a different start.
  for (int i = 0; tail.size() < 20'000; ++i) tail += std::to_string(i % 10);
  struct Case {
    std::string before;
    std::string after;
  };
  const std::string two_byte = "\xC3\xA1";  // á
  const std::string three_byte = "\xE1\xBA\xBF";  // ế
  // In the last two cases the 16,384-byte cut begins on a continuation byte. 49,152 x, the 2-byte
  // á and 16,383 tail bytes make 65,537 bytes, and the cut starts on á's second byte; dropping
  // that byte leaves 16,383. The ế case uses 49,151 x, so the cut starts on its third byte.
  const Case cases[] = {
      // Exactly 65,536 bytes: not cut.
      {std::string(65'536 - 16'384, 'x') + tail.substr(0, 16'384),
       std::string(65'536 - 16'384, 'x') + tail.substr(0, 16'384) + line},
      // 65,537 bytes: the last 16,384 stay.
      {std::string(65'537 - 16'384, 'x') + tail.substr(0, 16'384), tail.substr(0, 16'384) + line},
      // A cut inside a character drops its continuation bytes.
      {std::string(65'537 - 16'385, 'x') + two_byte + tail.substr(0, 16'383), tail.substr(0, 16'383) + line},
      {std::string(65'537 - 16'386, 'x') + three_byte + tail.substr(0, 16'383), tail.substr(0, 16'383) + line},
  };
  for (const auto& c : cases) {
    write_file(folder / "update.log", c.before);
    update::append_to_log(folder, "0.2.16", "next", at);
    const std::string after = read_file(folder / "update.log");
    EXPECT_EQ(after.size(), c.after.size()) << c.before.size();
    // Compared inside a boolean, so a mismatch does not print two strings of 16 KB or more.
    EXPECT_TRUE(after == c.after) << c.before.size();
  }
}

// A regular file stands where a folder must be made, so creating the log folder fails. The call
// must not throw, and it must leave the file unchanged.
TEST(UpdateLog, AFolderThatCannotBeMadeLosesTheLineQuietly) {
  const fs::path base = test_folder("");
  write_file(base / "file", "not a folder");
  update::append_to_log(base / "file" / "logs", "0.2.16", "up to date", std::chrono::system_clock::now());
  EXPECT_EQ(read_file(base / "file"), "not a folder");
}

// ---- Settings and the manifest ----

TEST(UpdateSettings, TheCompiledInSettingsReadAsTheFacilityNeedsThem) {
  // The compiled-in context is the one start-up uses, so these are the settings the shipped
  // program checks with.
  const auto context = halmo_app_lib::context::inner();
  ASSERT_TRUE(context);
  const auto settings = update::Settings::from_json(context->config.plugins.at("updater"));
  ASSERT_TRUE(settings) << settings.error();
  ASSERT_EQ(settings->endpoints.size(), 1u);
  EXPECT_TRUE(settings->endpoints[0].starts_with("https://"));
  EXPECT_TRUE(settings->endpoints[0].ends_with("/releases/windows/latest.json"));
  EXPECT_EQ(settings->install_mode, InstallMode::Quiet);
  // The stored pubkey is Base64 of a whole minisign public key file, so it must both decode and
  // parse.
  EXPECT_TRUE(update::read_public_key(*halmo_proto::base64::decode(settings->pubkey)));

  struct Case {
    const char* json;
    std::optional<InstallMode> mode;  // nothing: refused
  };
  // A missing windows object or install mode gives Passive. Mode names must match their exact
  // camel case, pubkey is required, endpoints must be an array, and unknown keys are ignored.
  const Case cases[] = {
      {R"({"pubkey":"k"})", InstallMode::Passive},
      {R"({"pubkey":"k","windows":{}})", InstallMode::Passive},
      {R"({"pubkey":"k","windows":{"installMode":"basicUi"}})", InstallMode::BasicUi},
      {R"({"pubkey":"k","windows":{"installMode":"passive"},"other":1})", InstallMode::Passive},
      {R"({"pubkey":"k","windows":{"installMode":"Quiet"}})", std::nullopt},
      {R"({"windows":{"installMode":"quiet"}})", std::nullopt},
      {R"({"pubkey":"k","endpoints":"https://h/l.json"})", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto read = update::Settings::from_json(*json::parse(c.json));
    ASSERT_EQ(read.ok(), c.mode.has_value()) << c.json;
    if (read) {
      EXPECT_EQ(read->install_mode, *c.mode) << c.json;
    }
  }
}

TEST(UpdateManifest, ReadsTheFieldsTheFacilityKnows) {
  struct Case {
    const char* json;
    std::optional<std::string> version;  // nothing: refused
  };
  // The version comes from version, or else from name, with any leading lower-case v removed. Both
  // together, a two-part version, a null, a duplicate key or a non-object are refused. Without
  // platforms, the top-level url and signature are required and the url must be absolute. With
  // platforms, each entry needs both fields, but extra fields and other url schemes pass. pub_date
  // must be a real RFC 3339 date, so 2023-02-29 fails while a leap second passes.
  const Case cases[] = {
      {R"({"version":"0.3.0","url":"https://h/p.exe","signature":"s"})", "0.3.0"},
      {R"({"name":"vv0.3.0-rc.1+b.7","url":"https://h/p.exe","signature":"s"})", "0.3.0-rc.1+b.7"},
      {R"({"version":"v1.0.0","notes":"n","pub_date":"2024-02-29T23:59:60.5+07:00","platforms":{}})", "1.0.0"},
      {R"({"version":"1.0.0","pub_date":null,"notes":null,"platforms":{"x":{"url":"ftp://a/b","signature":""}},"more":[1]})",
       "1.0.0"},
      {R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"https://h/p","signature":"s","extra":1}}})",
       "1.0.0"},
      // Refused.
      {R"({"url":"https://h/p.exe","signature":"s"})", std::nullopt},
      {R"({"version":"0.3.0","name":"0.3.0","url":"https://h/p.exe","signature":"s"})", std::nullopt},
      {R"({"version":"0.3","url":"https://h/p.exe","signature":"s"})", std::nullopt},
      {R"({"version":null,"url":"https://h/p.exe","signature":"s"})", std::nullopt},
      {R"({"version":"0.3.0","signature":"s"})", std::nullopt},
      {R"({"version":"0.3.0","url":"https://h/p.exe"})", std::nullopt},
      {R"({"version":"0.3.0","url":"/p.exe","signature":"s"})", std::nullopt},
      {R"({"version":"0.3.0","pub_date":"2023-02-29T00:00:00Z","platforms":{}})", std::nullopt},
      {R"({"version":"0.3.0","platforms":{"windows-x86_64":{"url":"https://h/p"}}})", std::nullopt},
      {R"({"version":"0.3.0","platforms":{"windows-x86_64":{"signature":"s"}}})", std::nullopt},
      {R"({"version":"0.3.0","platforms":[]})", std::nullopt},
      {R"({"version":"0.3.0","version":"0.4.0","platforms":{}})", std::nullopt},
      {R"(["0.3.0"])", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto manifest = update::Manifest::from_json(*json::parse(c.json));
    ASSERT_EQ(manifest.ok(), c.version.has_value()) << c.json;
    if (manifest) {
      EXPECT_EQ(manifest->version.to_string(), *c.version) << c.json;
    }
  }
}

TEST(UpdateManifest, DatesFollowRfc3339) {
  // T and Z may be lower case. A fraction needs at least one digit. An offset needs a colon and
  // must stay below 24 hours. Seconds may reach 60. February 29 exists only in leap years: 2000
  // and 2024 are leap years, but 1900 is not, being divisible by 100 and not by 400.
  const std::pair<const char*, bool> cases[] = {
      {"2024-01-02T03:04:05Z", true},        {"2024-01-02t03:04:05z", true},
      {"2024-01-02T03:04:05.123456+07:00", true}, {"2024-02-29T00:00:00-00:30", true},
      {"2000-02-29T00:00:00Z", true},        {"2024-12-31T23:59:60Z", true},
      {"1900-02-29T00:00:00Z", false},       {"2023-02-29T00:00:00Z", false},
      {"2024-04-31T00:00:00Z", false},       {"2024-13-01T00:00:00Z", false},
      {"2024-01-02T24:00:00Z", false},       {"2024-01-02T03:04:05", false},
      {"2024-01-02 03:04:05Z", false},       {"2024-01-02T03:04:05.Z", false},
      {"2024-01-02T03:04:05+0700", false},   {"2024-01-02T03:04:05+24:00", false},
      {"2024-01-02", false},                 {"2024-01-02T03:04:05Zx", false},
  };
  for (const auto& [date, ok] : cases) EXPECT_EQ(update::is_rfc3339(date), ok) << date;
}

// Numbers compare first. A pre-release sorts below its release, numeric identifiers sort as
// numbers (2 < 11) and below text ones (1 < beta), and text identifiers sort alphabetically. Build
// metadata is ordered too: no build sorts lowest, numeric parts compare as numbers (2 < 10), a
// longer build with an equal prefix sorts higher (10 < 10.a), and text sorts above numbers.
TEST(UpdateVersions, CompareByNumbersThenPreReleaseThenBuild) {
  // Each version is greater than the one before it.
  const char* ascending[] = {
      "0.2.15",        "0.2.16-alpha",   "0.2.16-alpha.1", "0.2.16-alpha.beta", "0.2.16-beta.2",
      "0.2.16-beta.11", "0.2.16-rc.1",   "0.2.16",         "0.2.16+1",          "0.2.16+2",
      "0.2.16+10",     "0.2.16+10.a",    "0.2.16+b",       "0.2.17",            "0.10.0",
      "1.0.0",
  };
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    const auto a = *update::read_version(ascending[i]);
    const auto b = *update::read_version(ascending[i + 1]);
    EXPECT_LT(update::compare_versions(a, b), 0) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(update::compare_versions(b, a), 0) << ascending[i + 1] << " > " << ascending[i];
    EXPECT_EQ(update::compare_versions(a, a), 0) << ascending[i];
  }
  // Any number of leading lower-case v are dropped. An upper-case V or a leading space makes the
  // text unreadable.
  EXPECT_EQ(update::read_version("vvv1.2.3"), update::read_version("1.2.3"));
  EXPECT_FALSE(update::read_version("V1.2.3"));
  EXPECT_FALSE(update::read_version(" 1.2.3"));
}

// There is a release only when the manifest's version is above the running one, build metadata
// included, so 0.2.16+1 updates 0.2.16 but 0.2.16-rc.1 does not. windows-x86_64-nsis is taken over
// windows-x86_64 and over the top-level url. A manifest that is not newer needs no target at all.
TEST(UpdateManifest, TheReleaseIsTheFirstTargetOfANewerVersion) {
  const auto running = *update::read_version("0.2.16");
  auto manifest_of = [](const char* text) { return update::Manifest::from_json(*json::parse(text)).value(); };
  struct Case {
    const char* json;
    std::optional<std::string> url;  // nothing: no update
  };
  const Case cases[] = {
      {R"({"version":"0.2.16","url":"https://h/a","signature":"s"})", std::nullopt},
      {R"({"version":"v0.2.16","platforms":{}})", std::nullopt},  // no target needed when not newer
      {R"({"version":"0.2.16-rc.1","url":"https://h/a","signature":"s"})", std::nullopt},
      {R"({"version":"0.1.99","url":"https://h/a","signature":"s"})", std::nullopt},
      {R"({"version":"0.2.16+1","url":"https://h/a","signature":"s"})", "https://h/a"},
      {R"({"version":"0.2.17","url":"https://h/a","signature":"s"})", "https://h/a"},
      {R"({"version":"0.3.0","platforms":{"windows-x86_64":{"url":"https://h/plain","signature":"1"},
          "windows-x86_64-nsis":{"url":"https://h/nsis","signature":"2"}},"url":"https://h/top","signature":"3"})",
       "https://h/nsis"},
      {R"({"version":"0.3.0","platforms":{"linux-x86_64":{"url":"https://h/l","signature":"1"},
          "windows-x86_64":{"url":"https://h/plain","signature":"2"}}})",
       "https://h/plain"},
  };
  for (const auto& c : cases) {
    const auto release = update::release_for(manifest_of(c.json), running);
    ASSERT_TRUE(release) << c.json << " " << release.error().description;
    ASSERT_EQ(release->has_value(), c.url.has_value()) << c.json;
    if (*release) {
      EXPECT_EQ((*release)->url, *c.url) << c.json;
    }
  }
  // A version that is newer but has no target for this platform gives a failure of kind Other,
  // naming both keys that were looked for.
  const auto missing = update::release_for(
      manifest_of(R"({"version":"0.3.0","platforms":{"windows-aarch64":{"url":"https://h/a","signature":"s"}}})"),
      running);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            (Failure{Kind::Other, "the platform `windows-x86_64-nsis` or `windows-x86_64` was not found in the "
                                  "release JSON's `platforms` object"}));
  const auto picked = update::release_for(
      manifest_of(R"({"version":"v0.3.0+7","platforms":{"windows-x86_64":{"url":"https://h/a","signature":"s"}}})"),
      running);
  // The picked release keeps its version without the v, build included, together with the target's
  // url and signature.
  EXPECT_EQ(**picked, (update::Release{"0.3.0+7", "https://h/a", "s", false}));
}

// ---- Minisign ----

class UpdateKeys : public testing::Test {
 protected:
  // Both key pairs are made once per suite, because generating keys runs the external tool. The
  // folder carries the process id, so separate processes never share it.
  static void SetUpTestSuite() {
    dir_ = fs::path(testing::TempDir()) / ("halmo_update_keys_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    key_ = Key::make(dir_, "release");
    other_ = Key::make(dir_, "other");
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  // The Base64 signature file of `bytes`, as the manifest carries it.
  static std::string sign(std::string_view bytes, const std::string& comment, bool legacy = false,
                          const Key* key = nullptr) {
    // Writes the bytes to one shared file and signs it with the release key unless another key is
    // given. Returns the whole signature file in Base64, as a manifest carries it.
    const fs::path file = dir_ / "signed";
    write_file(file, bytes);
    return halmo_proto::base64::encode((key != nullptr ? *key : key_).sign_file(file, comment, legacy));
  }

  static inline fs::path dir_;
  static inline Key key_;
  static inline Key other_;
};

// The signature file's lines, changed by `edit`, as Base64.
std::string edited(const std::string& signature_b64, const std::function<void(std::vector<std::string>&)>& edit) {
  // The decoded file is split into lines, edited, and rejoined with a newline after every line. In
  // the edits, index 0 is the untrusted comment, 1 the signature, 2 the trusted comment and 3 the
  // global signature.
  std::vector<std::string> lines;
  std::istringstream in(*halmo_proto::base64::decode(signature_b64));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  edit(lines);
  std::string file;
  for (const auto& line : lines) file += line + "\n";
  return halmo_proto::base64::encode(file);
}

TEST_F(UpdateKeys, BothSignatureFormsVerifyAndEveryTamperingIsRefused) {
  const std::string package = "MZ the installer \x00\x01\x02 of 0.3.0";
  const auto announced = *update::read_version("0.3.0");
  // Three signatures: a prehashed one whose trusted comment has file and version fields, a legacy
  // one with a v-prefixed version, and one with no version field. All three verify against the
  // announced 0.3.0.
  const std::string prehashed = sign(package, "timestamp:1\tfile:pkg.exe\tversion:0.3.0");
  const std::string legacy = sign(package, "version:v0.3.0", true);
  const std::string plain = sign(package, "no version here");

  struct Case {
    const char* what;
    std::string pubkey;
    std::string signature;
    std::string bytes;
    std::optional<Failure> want;
  };
  std::string flipped = package;
  // Flips the lowest bit of one byte inside the package.
  flipped[5] = static_cast<char>(flipped[5] ^ 0x01);
  // An empty expected description marks the other-key case, whose text ends in a key id and is
  // checked by its start only. A signed version that differs from the announced one, even an
  // unreadable one, is kind Other, as are Base64 errors. Text that is not UTF-8 has a kind of its
  // own.
  const Case cases[] = {
      {"prehashed", key_.public_b64, prehashed, package, std::nullopt},
      {"legacy", key_.public_b64, legacy, package, std::nullopt},
      {"no version field", key_.public_b64, plain, package, std::nullopt},
      {"one flipped byte", key_.public_b64, prehashed, flipped, Failure{Kind::Signature, "the package signature does not verify"}},
      {"one flipped byte, legacy", key_.public_b64, legacy, flipped,
       Failure{Kind::Signature, "the package signature does not verify"}},
      {"a truncated package", key_.public_b64, legacy, package.substr(0, 10),
       Failure{Kind::Signature, "the package signature does not verify"}},
      {"another key", key_.public_b64, sign(package, "version:0.3.0", false, &other_), package,
       Failure{Kind::Signature, ""}},
      {"an altered trusted comment", key_.public_b64,
       edited(prehashed, [](auto& lines) { lines[2] = "trusted comment: version:0.3.0\tmine"; }), package,
       Failure{Kind::Signature, "the signature of the trusted comment does not verify"}},
      {"another signed version", key_.public_b64, sign(package, "file:x\tversion:0.3.1"), package,
       Failure{Kind::Other, "the signed version 0.3.1 differs from the announced 0.3.0"}},
      {"an unreadable signed version", key_.public_b64, sign(package, "version:latest"), package,
       Failure{Kind::Other, "the signed version latest differs from the announced 0.3.0"}},
      {"a truncated signature file", key_.public_b64, edited(prehashed, [](auto& lines) { lines.pop_back(); }),
       package, Failure{Kind::Signature, "the signature file ends before its global signature"}},
      {"a global signature cut short", key_.public_b64,
       edited(prehashed, [](auto& lines) { lines[3].resize(lines[3].size() - 4); }), package,
       Failure{Kind::Signature, "the global signature has the wrong length"}},
      {"no trusted comment", key_.public_b64, edited(prehashed, [](auto& lines) { lines.resize(2); }), package,
       Failure{Kind::Signature, "the signature has no trusted comment line"}},
      {"an unknown algorithm", key_.public_b64,
       edited(prehashed, [](auto& lines) { lines[1].replace(0, 2, "RX"); }), package,
       Failure{Kind::Signature, "the signature algorithm is not supported"}},
      {"a signature that is not Base64", key_.public_b64, prehashed.substr(1), package,
       Failure{Kind::Other, "the signature is not Base64"}},
      {"a key that is not Base64", "!" + key_.public_b64, prehashed, package,
       Failure{Kind::Other, "the public key is not Base64"}},
      {"a signature that is not UTF-8", key_.public_b64, halmo_proto::base64::encode("\xFF\xFE"), package,
       Failure{Kind::NotUtf8, "the signature is not UTF-8 text"}},
      {"a key that is not UTF-8", halmo_proto::base64::encode("untrusted comment: \xC0\n"), prehashed, package,
       Failure{Kind::NotUtf8, "the public key is not UTF-8 text"}},
      {"a key of the wrong length", halmo_proto::base64::encode("untrusted comment: k\nRWQ=\n"), prehashed, package,
       Failure{Kind::Signature, "the public key is not an Ed25519 minisign key"}},
  };
  for (const auto& c : cases) {
    const auto failure = update::verify(c.pubkey, c.signature, c.bytes, announced);
    ASSERT_EQ(failure.has_value(), c.want.has_value()) << c.what << ": " << (failure ? failure->description : "");
    if (!failure) continue;
    EXPECT_EQ(failure->kind, c.want->kind) << c.what;
    if (c.want->description.empty()) {
      EXPECT_TRUE(failure->description.starts_with("the signature was made with another key (key id "))
          << failure->description;
    } else {
      EXPECT_EQ(failure->description, c.want->description) << c.what;
    }
  }
}

TEST_F(UpdateKeys, TheFilesReadAsMinisignWritesThem) {
  const auto key = update::read_public_key(*halmo_proto::base64::decode(key_.public_b64));
  ASSERT_TRUE(key) << key.error();
  const auto prehashed = update::read_signature(*halmo_proto::base64::decode(sign("x", "a\tb")));
  ASSERT_TRUE(prehashed) << prehashed.error();
  EXPECT_TRUE(prehashed->prehashed);
  EXPECT_EQ(prehashed->trusted_comment, "a\tb");
  // The signature's key id must equal the key's, which is how a signature from another key is told
  // apart.
  EXPECT_EQ(prehashed->key_id, key->key_id);
  const auto legacy = update::read_signature(*halmo_proto::base64::decode(sign("x", "c", true)));
  ASSERT_TRUE(legacy) << legacy.error();
  EXPECT_FALSE(legacy->prehashed);
  // Windows line ends read the same.
  const std::string crlf = edited(sign("x", "d"), [](auto& lines) {
    for (auto& line : lines) line += "\r";
  });
  const auto with_crlf = update::read_signature(*halmo_proto::base64::decode(crlf));
  ASSERT_TRUE(with_crlf) << with_crlf.error();
  EXPECT_EQ(with_crlf->trusted_comment, "d");

  // A key file must start with an untrusted comment line, then hold a Base64 key line of the right
  // length and algorithm.
  const std::pair<const char*, const char*> refused_keys[] = {
      {"", "the public key has no untrusted comment line"},
      {"comment\nRWQ+TWp8xoyeEICeTylI7sHeGr5LXQUZZNfyfW8lUVwKU66mbH81an9y\n",
       "the public key has no untrusted comment line"},
      {"untrusted comment: k\n", "the public key file ends before its key"},
      {"untrusted comment: k\nRWQ+TWp8xoyeEICeTylI7sHeGr5LXQUZZNfyfW8lUVwKU66mbH81an9\n",
       "the public key line is not Base64"},
      {"untrusted comment: k\nRUQ+TWp8xoyeEICeTylI7sHeGr5LXQUZZNfyfW8lUVwKU66mbH81an9y\n",
       "the public key is not an Ed25519 minisign key"},
  };
  for (const auto& [file, why] : refused_keys) {
    const auto read = update::read_public_key(file);
    ASSERT_FALSE(read) << file;
    EXPECT_EQ(read.error(), why) << file;
  }
  // The final line may lack its newline.
  EXPECT_TRUE(update::read_public_key(
      "untrusted comment: k\nRWQ+TWp8xoyeEICeTylI7sHeGr5LXQUZZNfyfW8lUVwKU66mbH81an9y"));
}

// ---- Installing: pure parts ----

TEST(UpdateInstall, ThePackageKindComesFromItsFirstBytes) {
  using update::PackageKind;
  using namespace std::string_view_literals;
  // The kind comes only from the leading bytes, compared case-sensitively. A ZIP signature behind
  // the four-byte PK00 marker counts. The marker followed by anything else, a signature cut short,
  // a lone M or an empty package give no kind.
  const std::pair<std::string_view, std::optional<PackageKind>> cases[] = {
      {"PK\x03\x04rest"sv, PackageKind::Zip},
      {"PK\x05\x06"sv, PackageKind::Zip},
      {"PK\x07\x08"sv, PackageKind::Zip},
      {"PK00PK\x03\x04"sv, PackageKind::Zip},
      {"MZ\x90\x00"sv, PackageKind::Nsis},
      {"MZ"sv, PackageKind::Nsis},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\x00"sv, PackageKind::Msi},
      {"PK00PK\x01\x02"sv, std::nullopt},
      {"PK\x01\x02"sv, std::nullopt},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A"sv, std::nullopt},
      {"M"sv, std::nullopt},
      {"mz"sv, std::nullopt},
      {""sv, std::nullopt},
      {"\x7F" "ELF"sv, std::nullopt},
  };
  for (const auto& [bytes, want] : cases) {
    EXPECT_EQ(update::package_kind(bytes), want) << halmo_proto::base64::encode(bytes);
  }
}

TEST(UpdateInstall, ProgramArgumentsAreQuotedForAWindowsCommandLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"plain", "plain"},
      {"", R"("")"},
      {"two words", R"("two words")"},
      {"tab\there", "\"tab\there\""},
      {"/flag", R"("/flag")"},
      {"--opt=a/b", R"("--opt=a/b")"},
      {R"(say"hi")", R"(say\"hi\")"},
      {R"(a\b)", R"(a\b)"},
      {R"(a\\"b)", R"(a\\\\\"b)"},
      {R"(C:\Program Files\)", R"("C:\Program Files\\")"},
      {R"(end\\)", R"(end\\)"},
      {R"(q "x" \)", R"("q \"x\" \\")"},
      {"Nh\xC3\xA0 y\xE1\xBA\xBFn", "\"Nh\xC3\xA0 y\xE1\xBA\xBFn\""},
  };
  for (const auto& [argument, want] : cases) EXPECT_EQ(update::quote_argument(argument), want) << argument;
}

TEST(UpdateInstall, InstallerCommandLinesFollowModeAndRelaunch) {
  // The program's arguments reach the command line only when relaunching, so the cases without
  // relaunch ignore them.
  const std::vector<std::string> args = {"--tab", "two words", ""};
  const std::vector<std::string> none;
  struct Case {
    update::Command command;
    std::string parameters;
    std::vector<std::string> arguments;
  };
  const std::string exe = "/tmp/Halmo Zezo-0.3.0-updater-abcdef/Halmo Zezo-0.3.0-installer.exe";
  const std::string msi = "/tmp/f/setup.msi";
  // NSIS flags are /S for Quiet, /P for Passive and none for BasicUi, with /UPDATE always. A
  // relaunch adds /R, except in BasicUi, then /ARGS and the quoted arguments. MSI commands give
  // /i, the quoted package path, the mode flag and /promptrestart. A relaunch adds
  // AUTOLAUNCHAPP=True and LAUNCHAPPARGS with the joined arguments, whose inner quotes are doubled
  // once the value is quoted. arguments holds the same command as unquoted words.
  const Case cases[] = {
      {update::nsis_command(exe, InstallMode::Quiet, false, args), "/S /UPDATE", {"/S", "/UPDATE"}},
      {update::nsis_command(exe, InstallMode::Quiet, true, args), R"(/S /UPDATE /R /ARGS --tab "two words" "")",
       {"/S", "/UPDATE", "/R", "/ARGS", "--tab", "two words", ""}},
      {update::nsis_command(exe, InstallMode::Quiet, true, none), "/S /UPDATE /R /ARGS", {"/S", "/UPDATE", "/R", "/ARGS"}},
      {update::nsis_command(exe, InstallMode::Passive, false, args), "/P /UPDATE", {"/P", "/UPDATE"}},
      {update::nsis_command(exe, InstallMode::Passive, true, none), "/P /UPDATE /R /ARGS", {"/P", "/UPDATE", "/R", "/ARGS"}},
      {update::nsis_command(exe, InstallMode::BasicUi, false, args), "/UPDATE", {"/UPDATE"}},
      {update::nsis_command(exe, InstallMode::BasicUi, true, none), "/UPDATE /ARGS", {"/UPDATE", "/ARGS"}},
      {update::msi_command(msi, InstallMode::Quiet, false, args, std::nullopt), R"(/i "/tmp/f/setup.msi" /quiet /promptrestart)",
       {"/i", msi, "/quiet", "/promptrestart"}},
      {update::msi_command(msi, InstallMode::Passive, false, args, std::nullopt),
       R"(/i "/tmp/f/setup.msi" /passive /promptrestart)", {"/i", msi, "/passive", "/promptrestart"}},
      {update::msi_command(msi, InstallMode::BasicUi, false, args, std::nullopt),
       R"(/i "/tmp/f/setup.msi" /qb+ /promptrestart)", {"/i", msi, "/qb+", "/promptrestart"}},
      {update::msi_command(msi, InstallMode::Quiet, true, args, std::nullopt),
       R"(/i "/tmp/f/setup.msi" /quiet /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="--tab ""two words"" """"")",
       {"/i", msi, "/quiet", "/promptrestart", "AUTOLAUNCHAPP=True", R"(LAUNCHAPPARGS=--tab "two words" "")"}},
      {update::msi_command(msi, InstallMode::Quiet, true, none, std::nullopt),
       R"(/i "/tmp/f/setup.msi" /quiet /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")",
       {"/i", msi, "/quiet", "/promptrestart", "AUTOLAUNCHAPP=True", "LAUNCHAPPARGS="}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.command.parameters, c.parameters);
    EXPECT_EQ(c.command.arguments, c.arguments) << c.parameters;
  }
  // An NSIS installer is run as itself. An MSI package goes through msiexec.exe, under System32 of
  // the system folder when one is given.
  EXPECT_EQ(update::nsis_command(exe, InstallMode::Quiet, false, none).file, exe);
  EXPECT_EQ(update::msi_command(msi, InstallMode::Quiet, false, none, std::nullopt).file, "msiexec.exe");
  EXPECT_EQ(update::msi_command(msi, InstallMode::Quiet, false, none, std::string("C:\\Windows")).file,
            "C:\\Windows\\System32\\msiexec.exe");
}

TEST(UpdateInstall, LaunchFailuresHaveTheirTexts) {
  // A code not listed falls back to the text with the raw code. 28 to 30 share one text, and so do
  // 27 and 31.
  const std::pair<int, std::string> cases[] = {
      {0, "the system is out of memory or resources"},
      {2, std::strerror(ENOENT)},
      {3, std::strerror(ENOTDIR)},
      {5, std::strerror(EACCES)},
      {8, std::strerror(ENOMEM)},
      {11, std::strerror(ENOEXEC)},
      {26, "a sharing violation occurred"},
      {27, "no application is associated with the installer"},
      {31, "no application is associated with the installer"},
      {28, "the DDE transaction failed"},
      {29, "the DDE transaction failed"},
      {30, "the DDE transaction failed"},
      {32, "the specified DLL was not found"},
      {1, "ShellExecuteW failed with code 1"},
      {4, "ShellExecuteW failed with code 4"},
      {25, "ShellExecuteW failed with code 25"},
      {-7, "ShellExecuteW failed with code -7"},
  };
  for (const auto& [code, want] : cases) EXPECT_EQ(update::launch_failure_text(code), want) << code;
}

// On this platform the launcher spawns the file as a process, and a result above 32 means it
// started. Spawn errors map to the listed codes: a missing file gives 2, a path through a regular
// file 3, no execute permission or a folder 5, and bytes that cannot run 11.
TEST(UpdateInstall, ThisPlatformStartsTheInstallerAsAProcess) {
  const fs::path dir = test_folder("");
  // The script writes each of its arguments, followed by a bar, into a file next to itself whose
  // name comes from $0.
  write_file(dir / "mark.sh", "#!/bin/sh\nprintf '%s|' \"$@\" > \"$0.out\"\n");
  ::chmod((dir / "mark.sh").c_str(), 0700);
  write_file(dir / "windows.exe", "MZ\x90");
  ::chmod((dir / "windows.exe").c_str(), 0700);
  write_file(dir / "no-exec", "#!/bin/sh\n");
  write_file(dir / "file", "x");
  struct Case {
    fs::path file;
    bool started;
    int code;
  };
  const Case cases[] = {
      {dir / "mark.sh", true, 0},
      {dir / "missing", false, 2},
      {dir / "file" / "below", false, 3},
      {dir / "no-exec", false, 5},
      {dir, false, 5},
      {dir / "windows.exe", false, 11},
  };
  for (const auto& c : cases) {
    const int result = update::launch_process(update::Command{c.file.string(), {"/S", "two words", ""}, ""});
    if (c.started) {
      EXPECT_GT(result, 32) << c.file;
    } else {
      EXPECT_EQ(result, c.code) << c.file;
    }
  }
  // The arguments arrive one by one, unquoted, with no shell in between.
  for (int i = 0; i < 100 && read_file(dir / "mark.sh.out").empty(); ++i) std::this_thread::sleep_for(50ms);
  // The process runs on its own, so its output is polled up to 100 times every 50 ms, five seconds
  // in all. "/S|two words||" shows three separate arguments, the last one empty.
  EXPECT_EQ(read_file(dir / "mark.sh.out"), "/S|two words||");
}

TEST(UpdateInstall, ZipPackagesUnpackInsideTheirFolder) {
  const fs::path dir = test_folder("");
  std::string big;
  // i × 7 mod 13 gives digits that repeat, so the text deflates but is not a single byte run.
  for (int i = 0; i < 100'000; ++i) big += std::to_string(i * 7 % 13);
  // The archive covers stored and deflated data, a directory entry, nested folders made on demand
  // and an empty file.
  const std::string archive = make_zip(dir, {
                                                {"setup.exe", "MZ installer", false},
                                                {"docs/", "", false},
                                                {"docs/readme.txt", big, true},
                                                {"a/b/c.bin", std::string("\x00\x01\x02", 3), true},
                                                {"empty", "", true},
                                            });
  const fs::path into = dir / "into";
  fs::create_directories(into);
  ASSERT_EQ(update::unzip(archive, into), std::nullopt);
  EXPECT_EQ(read_file(into / "setup.exe"), "MZ installer");
  EXPECT_EQ(read_file(into / "docs" / "readme.txt"), big);
  EXPECT_EQ(read_file(into / "a" / "b" / "c.bin"), std::string("\x00\x01\x02", 3));
  EXPECT_TRUE(fs::is_regular_file(into / "empty"));

  // Bytes before the archive (the spanned-archive marker) shift its offsets.
  const fs::path marked = dir / "marked";
  fs::create_directories(marked);
  // The 4-byte prefix moves every offset the archive's records hold by 4 bytes.
  ASSERT_EQ(update::unzip("PK00" + archive, marked), std::nullopt);
  EXPECT_EQ(read_file(marked / "docs" / "readme.txt"), big);
}

TEST(UpdateInstall, ZipEntriesThatLeaveTheFolderOrLinkAreRefused) {
  const fs::path dir = test_folder("");
  struct Case {
    ZipEntry entry;
    std::string why;
  };
  // Each archive starts with a valid entry before the refused one. The checks after unzip show
  // nothing appeared at box/evil, where ../evil or a/../../evil from box/into would land, and no
  // link was created.
  const Case cases[] = {
      {{"/etc/evil", "x"}, "an entry name is absolute"},
      {{"../evil", "x"}, "an entry name leads out of the folder"},
      {{"a/../../evil", "x"}, "an entry name leads out of the folder"},
      {{"a\\..\\evil", "x"}, "an entry name holds a backslash"},
      {{"C:evil", "x"}, "an entry name is absolute"},
      {{"link", "/etc/passwd", false, true}, "an entry is a link"},
  };
  for (const auto& c : cases) {
    const std::string archive = make_zip(dir, {{"first.exe", "MZ"}, c.entry});
    const fs::path into = dir / "box" / "into";
    fs::remove_all(dir / "box");
    fs::create_directories(into);
    EXPECT_EQ(update::unzip(archive, into), c.why) << c.entry.name;
    EXPECT_FALSE(fs::exists(dir / "box" / "evil")) << c.entry.name;
    EXPECT_FALSE(fs::exists(into / "link")) << c.entry.name;
  }

  // Damaged archives fail as well.
  std::string archive = make_zip(dir, {{"setup.exe", std::string(1000, 'z'), true}});
  std::string bad_crc = archive;
  bad_crc[14] = static_cast<char>(bad_crc[14] ^ 0xFF);  // the local header's copy is not read
  const std::size_t central = archive.find("PK\x01\x02");
  // The central directory holds its own copy of each entry's CRC, 16 bytes into the entry's
  // record, so flipping that copy makes the unpacked data fail its check.
  bad_crc[central + 16] = static_cast<char>(bad_crc[central + 16] ^ 0xFF);
  // Losing the last byte damages the 22-byte end record. Keeping the first 40 bytes and the last
  // 22 leaves an end record whose directory no longer fits. A lone end signature is shorter than
  // the end record.
  const std::pair<std::string, std::string> damaged[] = {
      {bad_crc, "an entry's CRC does not match"},
      {archive.substr(0, archive.size() - 1), "the archive has no end record"},
      {archive.substr(0, 40) + archive.substr(archive.size() - 22), "the archive's directory does not fit"},
      {"PK\x05\x06", "the archive is too short"},
  };
  for (const auto& [bytes, why] : damaged) {
    const fs::path into = dir / "damaged";
    fs::remove_all(into);
    fs::create_directories(into);
    EXPECT_EQ(update::unzip(bytes, into), why);
  }
}

// ---- An application with the update facility ----

// Where a test's application keeps its folders.
struct Home {
  fs::path dir;
  // The log sits under XDG_DATA_HOME, in the application identifier's folder, then logs.
  fs::path log() const { return dir / "data" / "vn.nolt.halmo.app" / "logs" / "update.log"; }
};

// Points HOME, the XDG data and cache folders and TMPDIR into a new test folder. These settings
// are process-wide, so every application built afterwards keeps its files in this home until the
// next call.
Home fresh_home() {
  Home home{test_folder("_home")};
  setenv("HOME", home.dir.c_str(), 1);
  setenv("XDG_DATA_HOME", (home.dir / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home.dir / "cache").c_str(), 1);
  setenv("TMPDIR", (home.dir / "tmp").c_str(), 1);
  fs::create_directories(home.dir / "tmp");
  return home;
}

// Applications live until the process ends, as the program's does: tasks
// may still refer to them. Kept here, they are not taken for leaks.
App& keep(std::unique_ptr<App> app) {
  // A static pointer to a heap vector is never destroyed, so the applications stay reachable until
  // the process ends.
  static auto* const kept = new std::vector<App*>();
  kept->push_back(app.release());
  return *kept->back();
}

// An application built as start-up builds it, with the given updater
// settings and facility options, and `Updater` registered without its
// task.
App& make_app(const std::string& endpoint, const std::string& pubkey, update::Options options) {
  // The program's own context, with its updater entry replaced by the given endpoint and key and
  // the quiet install mode.
  auto context = halmo_app_lib::context::inner();
  EXPECT_TRUE(context);
  context.value().config.plugins["updater"] = json::Json::object({
      {"endpoints", json::Json::array({json::Json(endpoint)})},
      {"pubkey", json::Json(pubkey)},
      {"windows", json::Json::object({{"installMode", "quiet"}})},
  });
  halmo_shell::Builder builder;
  builder.plugin(update::plugin(std::move(options)));
  auto built = builder.build(std::move(context).value(), std::make_unique<halmo_shell::HeadlessBackend>());
  EXPECT_TRUE(built) << (built ? "" : built.error());
  App& app = keep(std::move(built).value());
  // Updater state is registered by hand here, because update::start is not called; no checking
  // task runs in the background.
  app.manage(std::make_shared<update::Updater>());
  return app;
}

update::Options test_options(const std::string& roots) {
  update::Options options;
  // Trusts the given PEM roots, or the program's own roots when the text is empty.
  options.roots = halmo_app_testing::roots_trusting(roots);
  // Sleeps return at once, and launching reports code 2, a failure, so nothing is ever started for
  // real.
  options.sleep = [](std::chrono::seconds) -> halmo_shell::Task<void> { co_return; };
  options.launch = [](const update::Command&) { return 2; };
  return options;
}

// The status as the page receives it, written as JSON text so it can be compared with kIdle and
// similar texts.
std::string status_of(const App& app) { return json::write(update::update_status(app)); }

// ---- Against an update server ----

class UpdateServer : public UpdateKeys {
 protected:
  // Makes certificates with the net test script, then starts the Node server with the certificate
  // and files folders. Its standard input stays open for the whole suite. The first line it writes
  // is JSON naming the port it listens on.
  static void SetUpTestSuite() {
    UpdateKeys::SetUpTestSuite();
    const fs::path certs = dir_ / "certs";
    files_ = dir_ / "files";
    fs::create_directories(certs);
    fs::create_directories(files_);
    const std::string make_certs =
        std::string("OPENSSL=") + HALMO_OPENSSL + " sh " + HALMO_NET_TEST_DIR + "/net_certs.sh " + certs.string();
    ASSERT_EQ(run_shell(make_certs), 0) << make_certs;
    root_ = read_file(certs / "server-root.pem");

    int input[2], output[2];
    // O_CLOEXEC keeps the pipe ends out of the child, except for the dup2 copies on 0 and 1, which
    // do not carry the flag.
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    std::string script = std::string(HALMO_NET_TEST_DIR) + "/update_server.mjs";
    std::string certs_arg = certs.string(), files_arg = files_.string();
    char* argv[] = {const_cast<char*>(HALMO_NODE), script.data(), certs_arg.data(), files_arg.data(), nullptr};
    const int spawned = posix_spawn(&server_pid_, HALMO_NODE, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // Closing the parent's copies of the child's ends means a server that dies without writing
    // gives end-of-file instead of a hang.
    close(input[0]);
    close(output[1]);
    server_input_ = input[1];
    ASSERT_EQ(spawned, 0);
    std::string line;
    pollfd ready{output[0], POLLIN, 0};
    // Reads until a newline arrives, waiting at most 10 s for each poll. A silent or failed server
    // leaves a line that does not parse, and the assertion reports it.
    while (line.find('\n') == std::string::npos && poll(&ready, 1, 10'000) == 1) {
      char buffer[256];
      const ssize_t n = read(output[0], buffer, sizeof buffer);
      if (n <= 0) break;
      line.append(buffer, static_cast<std::size_t>(n));
    }
    close(output[0]);
    const auto parsed = json::parse(line.substr(0, line.find('\n')));
    ASSERT_TRUE(parsed && parsed->is_object()) << "the update server did not start: " << line;
    port_ = static_cast<int>(*parsed->find("port")->as_i64());
  }

  // The server's input is closed before waitpid reaps it, and then the keys' folder is removed.
  static void TearDownTestSuite() {
    if (server_input_ >= 0) close(server_input_);
    if (server_pid_ > 0) waitpid(server_pid_, nullptr, 0);
    server_input_ = -1;
    server_pid_ = -1;
    UpdateKeys::TearDownTestSuite();
  }

  static std::string url(const std::string& path) { return "https://127.0.0.1:" + std::to_string(port_) + path; }

  static void publish(const std::string& name, std::string_view bytes) { write_file(files_ / name, bytes); }

  // Publishes a package and gives its Base64 signature.
  static std::string publish_signed(const std::string& name, std::string_view bytes,
                                    const std::string& comment = "version:0.3.0", bool legacy = false) {
    // The default trusted comment, version:0.3.0, matches manifests announcing 0.3.0.
    publish(name, bytes);
    return halmo_proto::base64::encode(key_.sign_file(files_ / name, comment, legacy));
  }

  static std::string manifest(const std::string& version, const std::string& package_url,
                              const std::string& signature) {
    // One windows-x86_64-nsis target, which release_for prefers, with fixed notes and date.
    return R"({"version":")" + version + R"(","notes":"Bản mới","pub_date":"2024-05-01T08:00:00Z","platforms":{)" +
           R"("windows-x86_64-nsis":{"url":")" + package_url + R"(","signature":")" + signature + R"("}}})";
  }

  // A new application on `endpoint` trusting the test root, in a home of its own.
  App& app_on(const std::string& endpoint, const std::string& roots = root_) {
    // Each call makes a new home, so the log of one case never mixes with another's.
    home_ = fresh_home();
    return make_app(endpoint, key_.public_b64, test_options(roots));
  }
  App& app() { return app_on(url("/files/latest.json")); }

  std::vector<std::string> logged() const { return events(home_.log()); }

  // Every request the server has seen: [path, accept, user agent].
  static std::vector<std::vector<std::string>> requests() {
    // Asks the server's /log path through the updater's own client; each entry is a list of three
    // strings.
    const auto reply = update::Http(halmo_app_testing::roots_trusting(root_)).get_manifest(url("/log"));
    EXPECT_TRUE(reply);
    std::vector<std::vector<std::string>> out;
    const auto parsed = json::parse(reply->body);
    for (const auto& entry : *parsed->as_array()) {
      std::vector<std::string> fields;
      for (const auto& field : *entry.as_array()) fields.push_back(*field.as_string());
      out.push_back(fields);
    }
    return out;
  }
  static std::size_t requests_to(const std::string& path) {
    std::size_t count = 0;
    for (const auto& request : requests()) count += request[0] == path ? 1u : 0u;
    return count;
  }

  static inline fs::path files_;
  static inline std::string root_;
  static inline pid_t server_pid_ = -1;
  static inline int server_input_ = -1;
  static inline int port_ = 0;
  Home home_;
};

// The status before any check: keys in alphabetical order, nothing downloaded, running version
// 0.2.16.
constexpr const char* kIdle = R"({"error":null,"got":0,"new":null,"state":"idle","total":0,"version":"0.2.16"})";

TEST_F(UpdateServer, ANewerVersionIsDownloadedVerifiedAndKeptPending) {
  for (const bool legacy : {false, true}) {
    // Run once with a prehashed and once with a legacy signature. "MZ" plus 70,000 bytes is the
    // 70,002 the log reports.
    const std::string package = "MZ" + std::string(70'000, legacy ? 'l' : 'p');
    const std::string signature = publish_signed("pkg.exe", package, "file:pkg.exe\tversion:0.3.0", legacy);
    publish("latest.json", manifest("0.3.0", url("/files/pkg.exe"), signature));
    App& app = this->app();
    EXPECT_EQ(status_of(app), kIdle);
    EXPECT_TRUE(wait_for(update::run_check(app))) << legacy;
    EXPECT_EQ(status_of(app), R"({"error":null,"got":0,"new":"0.3.0","state":"ready","total":0,"version":"0.2.16"})");
    EXPECT_EQ(app.state<update::Updater>().pending_version(), "0.3.0");
    EXPECT_EQ(logged(), (std::vector<std::string>{"downloading 0.3.0", "0.3.0 ready (70002 bytes), installs on exit"}));
  }
  // The manifest asks for JSON, the package for bytes, both naming the updater.
  const auto seen = requests();
  // The first two requests come from the first round; both name the updater as user agent.
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0], (std::vector<std::string>{"/files/latest.json", "application/json", "halmo-updater/1.0"}));
  EXPECT_EQ(seen[1], (std::vector<std::string>{"/files/pkg.exe", "application/octet-stream", "halmo-updater/1.0"}));
}

TEST_F(UpdateServer, NothingNewerIsUpToDate) {
  const std::string signature = publish_signed("same.exe", "MZ same");
  struct Case {
    std::string endpoint;
    std::string manifest;
  };
  // An equal version, a v-prefixed equal one, a pre-release of it, an older one with a missing
  // package, and an empty 204 reply all end as up to date.
  const Case cases[] = {
      {url("/files/latest.json"), manifest("0.2.16", url("/files/same.exe"), signature)},
      {url("/files/latest.json"), manifest("v0.2.16", url("/files/same.exe"), signature)},
      {url("/files/latest.json"), manifest("0.2.16-rc.2", url("/files/same.exe"), signature)},
      {url("/files/latest.json"), manifest("0.1.0", url("/files/missing.exe"), signature)},
      {url("/status/204"), ""},
  };
  for (const auto& c : cases) {
    publish("latest.json", c.manifest);
    App& app = app_on(c.endpoint);
    EXPECT_TRUE(wait_for(update::run_check(app))) << c.manifest;
    EXPECT_EQ(status_of(app),
              R"({"error":null,"got":0,"new":null,"state":"up_to_date","total":0,"version":"0.2.16"})")
        << c.manifest;
    EXPECT_EQ(logged(), std::vector<std::string>{"up to date"}) << c.manifest;
    EXPECT_EQ(app.state<update::Updater>().pending_version(), std::nullopt);
  }
  // Nothing newer means no download, so the package is never requested.
  EXPECT_EQ(requests_to("/files/same.exe"), 0u);
}

TEST_F(UpdateServer, FailedChecksShowTheirShortText) {
  const std::string signature = publish_signed("any.exe", "MZ any");
  struct Case {
    const char* what;
    std::string endpoint;
    std::string manifest;
    bool trusted;
    std::string text;
    std::string line;  // the log line, or its start when it ends in "…"
  };
  // A port with nothing listening, so the connection is refused.
  const int closed = loopback::closed_port();
  // The untrusted case gets the program's own roots instead of the test root, so the TLS handshake
  // fails like an unreachable host. A plain http endpoint is refused before any request, while a
  // plain http package url fails as a send error.
  const Case cases[] = {
      {"unreachable", "https://127.0.0.1:" + std::to_string(closed) + "/latest.json", "", true, "mất mạng",
       "check failed: error sending request: …"},
      {"untrusted", url("/files/latest.json"), manifest("0.3.0", url("/files/any.exe"), signature), false, "mất mạng",
       "check failed: error sending request: …"},
      {"not JSON", url("/files/latest.json"), "<html>", true, "mất mạng", "check failed: error decoding response body: …"},
      {"server error", url("/status/500"), "", true, "lỗi máy chủ",
       "check failed: Could not fetch a valid release JSON from the remote"},
      {"no manifest", url("/files/nothing.json"), "", true, "lỗi máy chủ",
       "check failed: Could not fetch a valid release JSON from the remote"},
      {"wrong shape", url("/files/latest.json"), R"({"url":"https://h/p","signature":"s"})", true, "lỗi máy chủ",
       "check failed: the release JSON cannot be read: missing field `version`"},
      {"no target", url("/files/latest.json"),
       R"({"version":"0.3.0","platforms":{"linux-x86_64":{"url":"https://h/p","signature":"s"}}})", true, "lỗi máy chủ",
       "check failed: the platform `windows-x86_64-nsis` or `windows-x86_64` was not found in the release JSON's "
       "`platforms` object"},
      {"plain http endpoint", "http://127.0.0.1:" + std::to_string(port_) + "/files/latest.json", "", true,
       "lỗi máy chủ",
       "check failed: the updater endpoint must be an https URL: http://127.0.0.1:" + std::to_string(port_) +
           "/files/latest.json"},
      {"plain http package", url("/files/latest.json"),
       manifest("0.3.0", "http://127.0.0.1:" + std::to_string(port_) + "/files/any.exe", signature), true,
       "mất mạng", "check failed: error sending request: …"},
  };
  for (const auto& c : cases) {
    publish("latest.json", c.manifest);
    App& app = app_on(c.endpoint, c.trusted ? root_ : std::string());
    EXPECT_FALSE(wait_for(update::run_check(app))) << c.what;
    const Shown shown = app.state<update::Updater>().shown();
    EXPECT_EQ(shown.state, "error") << c.what;
    EXPECT_EQ(shown.error, c.text) << c.what;
    const auto lines = logged();
    ASSERT_FALSE(lines.empty()) << c.what;
    // "…" takes three bytes in UTF-8, so dropping the last three bytes leaves the prefix to
    // compare.
    if (c.line.ends_with("…")) {
      EXPECT_TRUE(lines.back().starts_with(c.line.substr(0, c.line.size() - 3))) << c.what << ": " << lines.back();
    } else {
      EXPECT_EQ(lines.back(), c.line) << c.what;
    }
    EXPECT_EQ(app.state<update::Updater>().pending_version(), std::nullopt) << c.what;
  }
}

TEST_F(UpdateServer, EveryTamperedPackageIsRefusedAndNothingIsPending) {
  const std::string package = "MZ" + std::string(5'000, 'q');
  std::string flipped = package;
  flipped[4000] = 'Q';
  const std::string good = publish_signed("good.exe", package);
  publish("flipped.exe", flipped);
  const std::string from_other = halmo_proto::base64::encode(other_.sign_file(files_ / "good.exe", "version:0.3.0", false));
  const std::string other_version = publish_signed("other-version.exe", package, "version:0.3.1");
  struct Case {
    const char* what;
    std::string package_url;
    std::string signature;
    std::string text;
    std::string line;  // after "check failed: "; a start when it ends in "…"
  };
  // Paths under /big/ make the server send one byte over the cap, once with the size announced up
  // front and once only streamed. The expected text names 268,435,456 bytes, which is 256 MiB.
  const std::string announced_cap = url("/big/announced/" + std::to_string(update::kMaxPackage + 1));
  const std::string streamed_cap = url("/big/streamed/" + std::to_string(update::kMaxPackage + 1));
  const std::string too_large = "the server sent more than 268435456 bytes";
  const Case cases[] = {
      {"one flipped byte", url("/files/flipped.exe"), good, "gói sai chữ ký", "the package signature does not verify"},
      {"another key", url("/files/good.exe"), from_other, "gói sai chữ ký",
       "the signature was made with another key (key id …"},
      {"an altered trusted comment", url("/files/good.exe"),
       edited(good, [](auto& lines) { lines[2] = "trusted comment: version:0.3.0 "; }), "gói sai chữ ký",
       "the signature of the trusted comment does not verify"},
      {"another signed version", url("/files/other-version.exe"), other_version, "lỗi máy chủ",
       "the signed version 0.3.1 differs from the announced 0.3.0"},
      {"a truncated signature file", url("/files/good.exe"), edited(good, [](auto& lines) { lines.resize(3); }),
       "gói sai chữ ký", "the signature file ends before its global signature"},
      {"a package that is not there", url("/files/missing.exe"), good, "mất mạng",
       "Download request failed with status: 404"},
      {"an announced package over the cap", announced_cap, good, "lỗi máy chủ", too_large},
      {"a streamed package over the cap", streamed_cap, good, "lỗi máy chủ", too_large},
  };
  // Each case keeps 0.3.0 as the shown new version together with an error, logs two lines
  // (downloading, then the reason) and leaves nothing pending, so install afterwards does nothing.
  for (const auto& c : cases) {
    publish("latest.json", manifest("0.3.0", c.package_url, c.signature));
    App& app = this->app();
    EXPECT_FALSE(wait_for(update::run_check(app))) << c.what;
    const Shown shown = app.state<update::Updater>().shown();
    EXPECT_EQ(shown.state, "error") << c.what;
    EXPECT_EQ(shown.new_version, "0.3.0") << c.what;
    EXPECT_EQ(shown.error, c.text) << c.what;
    EXPECT_EQ(app.state<update::Updater>().pending_version(), std::nullopt) << c.what;
    const auto lines = logged();
    ASSERT_EQ(lines.size(), 2u) << c.what;
    EXPECT_EQ(lines[0], "downloading 0.3.0") << c.what;
    const std::string want = "check failed: " + c.line;
    if (want.ends_with("…")) {
      EXPECT_TRUE(lines[1].starts_with(want.substr(0, want.size() - 3))) << c.what << ": " << lines[1];
    } else {
      EXPECT_EQ(lines[1], want) << c.what;
    }
    EXPECT_FALSE(update::install(app, false)) << c.what;
  }
}

TEST_F(UpdateServer, APendingUpdateStaysThroughLaterChecks) {
  App& app = this->app();
  auto& updater = app.state<update::Updater>();
  const std::string first = publish_signed("first.exe", "MZ first");
  publish("latest.json", manifest("0.3.0", url("/files/first.exe"), first));
  ASSERT_TRUE(wait_for(update::run_check(app)));
  ASSERT_EQ(updater.pending_version(), "0.3.0");

  // The same version again: "ready", nothing downloaded.
  updater.show(update::change::CheckFailed{"x"});
  // The earlier CheckFailed leaves "x" as the error while the state returns to ready. The package
  // is not fetched again, and this check logs nothing.
  EXPECT_TRUE(wait_for(update::run_check(app)));
  EXPECT_EQ(updater.shown(), (Shown{"ready", "0.3.0", "x", 0, 0}));
  EXPECT_EQ(requests_to("/files/first.exe"), 1u);

  // Nothing newer: the pending update still installs at exit, and the page
  // keeps seeing it.
  publish("latest.json", manifest("0.2.16", url("/files/first.exe"), first));
  // An older manifest logs up to date but keeps the pending update and its ready status.
  EXPECT_TRUE(wait_for(update::run_check(app)));
  EXPECT_EQ(status_of(app), R"({"error":null,"got":0,"new":"0.3.0","state":"ready","total":0,"version":"0.2.16"})");
  EXPECT_EQ(updater.pending_version(), "0.3.0");

  // A newer version that fails to download leaves the older one pending.
  publish("latest.json", manifest("0.4.0", url("/files/missing.exe"), first));
  // The failed download shows 0.4.0 with the network text while 0.3.0 stays pending.
  EXPECT_FALSE(wait_for(update::run_check(app)));
  EXPECT_EQ(updater.shown(), (Shown{"error", "0.4.0", "mất mạng", 0, 0}));
  EXPECT_EQ(updater.pending_version(), "0.3.0");

  // A newer version that downloads replaces it.
  const std::string second = publish_signed("second.exe", "MZ second", "version:0.4.0");
  publish("latest.json", manifest("0.4.0", url("/files/second.exe"), second));
  EXPECT_TRUE(wait_for(update::run_check(app)));
  EXPECT_EQ(updater.shown(), (Shown{"ready", "0.4.0", std::nullopt, 0, 0}));
  // take_pending hands over the release and the downloaded bytes together.
  const auto taken = updater.take_pending();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->release, (update::Release{"0.4.0", url("/files/second.exe"), second, false}));
  EXPECT_EQ(taken->bytes, "MZ second");

  EXPECT_EQ(logged(), (std::vector<std::string>{
                          "downloading 0.3.0",
                          "0.3.0 ready (8 bytes), installs on exit",
                          "up to date",
                          "downloading 0.4.0",
                          "check failed: Download request failed with status: 404",
                          "downloading 0.4.0",
                          "0.4.0 ready (9 bytes), installs on exit",
                      }));
}

// The test relies on the server holding requests under /hold/ until /release is fetched, which
// keeps the first check stuck mid-request. Meanwhile, a second run_check returns true at once and
// the page's update_check starts nothing. The request count stays one above its earlier value, and
// the shown state does not change.
TEST_F(UpdateServer, AtMostOneCheckRunsAtATime) {
  publish("latest.json", manifest("0.2.16", url("/files/none.exe"), "s"));
  App& app = app_on(url("/hold/latest.json"));
  auto& updater = app.state<update::Updater>();
  const update::Http http(halmo_app_testing::roots_trusting(root_));

  auto held_check = [&](const std::string_view state_while_held) {
    const std::size_t before = requests_to("/hold/latest.json");
    auto first = std::async(std::launch::async, [&app] { return wait_for(update::run_check(app)); });
    // Polls up to 500 times every 20 ms, ten seconds in all, for the held request to reach the
    // server.
    for (int i = 0; i < 500 && requests_to("/hold/latest.json") == before; ++i) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(requests_to("/hold/latest.json"), before + 1);
    EXPECT_EQ(updater.shown().state, state_while_held);
    // Another check meanwhile, from the task or the page: it does nothing.
    EXPECT_TRUE(wait_for(update::run_check(app)));
    update::update_check(app);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(requests_to("/hold/latest.json"), before + 1);
    EXPECT_EQ(updater.shown().state, state_while_held);
    ASSERT_TRUE(http.get_manifest(url("/release")));
    EXPECT_TRUE(first.get());
  };
  held_check("checking");
  EXPECT_EQ(updater.shown(), (Shown{"up_to_date", std::nullopt, std::nullopt, 0, 0}));

  // With an update pending the status stays as it was while checking.
  updater.keep(update::Updater::Pending{update::Release{"0.3.0", "https://h/p", "s", false}, "MZ"});
  updater.show(update::change::Downloaded{"0.3.0"});
  held_check("ready");
  EXPECT_EQ(updater.shown(), (Shown{"ready", "0.3.0", std::nullopt, 0, 0}));
  // Only the two held checks logged; the checks that were skipped while one was running logged
  // nothing.
  EXPECT_EQ(logged(), (std::vector<std::string>{"up to date", "up to date"}));
}

TEST_F(UpdateServer, DownloadProgressCountsChunksAndTheAnnouncedTotal) {
  std::string package;
  for (int i = 0; package.size() < 300'000; ++i) package += std::to_string(i);
  publish("big.bin", package);
  const update::Http http(halmo_app_testing::roots_trusting(root_));
  for (const bool announced : {true, false}) {
    std::uint64_t got = 0;
    std::vector<std::optional<std::uint64_t>> totals;
    // Called once per received chunk with its length and the announced total, if the server gave
    // one.
    const update::OnChunk on_chunk = [&](std::uint64_t length, std::optional<std::uint64_t> total) {
      got += length;
      totals.push_back(total);
    };
    // /files/ replies with the size announced, /stream/ without it. Every chunk reports the same
    // total, or none at all.
    const auto bytes = http.download(url(announced ? "/files/big.bin" : "/stream/big.bin"), on_chunk);
    ASSERT_TRUE(bytes) << bytes.error().description;
    EXPECT_TRUE(*bytes == package);
    EXPECT_EQ(got, package.size());
    EXPECT_GT(totals.size(), 1u);
    for (const auto& total : totals) {
      EXPECT_EQ(total, announced ? std::optional<std::uint64_t>(package.size()) : std::nullopt);
    }
  }

  // Each chunk adds to "got"; "total" follows the announced one, or 0.
  update::Updater updater;
  // Progress adds its length to got, total is the announced size or 0, and a failure keeps both
  // counters.
  updater.show(update::change::Downloading{"0.3.0"});
  updater.show(update::change::Progress{10, std::nullopt});
  EXPECT_EQ(updater.shown(), (Shown{"downloading", "0.3.0", std::nullopt, 10, 0}));
  updater.show(update::change::Progress{5, 100});
  EXPECT_EQ(updater.shown(), (Shown{"downloading", "0.3.0", std::nullopt, 15, 100}));
  updater.show(update::change::CheckFailed{"mất mạng"});
  EXPECT_EQ(updater.shown(), (Shown{"error", "0.3.0", "mất mạng", 15, 100}));
}

TEST_F(UpdateServer, TheTaskChecksAfterTwentySecondsThenBySuccessOrFailure) {
  struct Shared {
    std::mutex mutex;
    std::vector<long> pauses;
    App* app = nullptr;
    std::promise<void> done;
  };
  auto shared = std::make_shared<Shared>();
  update::Options options = test_options(root_);
  // The fake sleep records each pause and sets up the next check. At pause 1 (20 s) it starts a
  // check as the page would, so the task's first check is skipped and logs nothing. Pause 2 ends
  // that check and removes the manifest, so the next check fails on a 404. Pause 3 puts a manifest
  // back, so the next check is up to date. Pause 4 ends the test. So the pauses are 20 s, then
  // 21,600 s (six hours) after a success or skip and 600 s (ten minutes) after a failure.
  options.sleep = [shared](std::chrono::seconds pause) -> halmo_shell::Task<void> {
    std::size_t count = 0;
    {
      // The task's thread writes the vector while the test thread reads it at the end, hence the
      // lock.
      std::lock_guard lock(shared->mutex);
      shared->pauses.push_back(static_cast<long>(pause.count()));
      count = shared->pauses.size();
    }
    auto& updater = shared->app->state<update::Updater>();
    switch (count) {
      case 1:
        // Still before the first check, and a check of the page's is running.
        EXPECT_EQ(status_of(*shared->app), kIdle);
        EXPECT_TRUE(updater.begin_check());
        break;
      case 2:
        updater.end_check();
        fs::remove(files_ / "schedule.json");  // 404: the check fails
        break;
      case 3:
        write_file(files_ / "schedule.json", manifest("0.2.16", "https://h/p", "s"));
        break;
      default: {
        shared->done.set_value();
        // A day-long sleep keeps the task from checking again while the test reads its results.
        auto forever = halmo_shell::sleep(std::chrono::hours(24));
        co_await std::move(forever);
      }
    }
    co_return;
  };
  home_ = fresh_home();
  halmo_shell::Builder builder;
  auto context = halmo_app_lib::context::inner().value();
  context.config.plugins["updater"] = json::Json::object({
      {"endpoints", json::Json::array({json::Json(url("/files/schedule.json"))})},
      {"pubkey", json::Json(key_.public_b64)},
  });
  builder.plugin(update::plugin(std::move(options)));
  App* app = &keep(builder.build(std::move(context), std::make_unique<halmo_shell::HeadlessBackend>()).value());
  shared->app = app;
  // Starts the background checking task; the fake sleep now drives every step from pause to pause.
  update::start(*app);
  ASSERT_EQ(shared->done.get_future().wait_for(60s), std::future_status::ready);
  std::lock_guard lock(shared->mutex);
  EXPECT_EQ(shared->pauses, (std::vector<long>{20, 21'600, 600, 21'600}));
  EXPECT_EQ(logged(), (std::vector<std::string>{
                          "check failed: Could not fetch a valid release JSON from the remote",
                          "up to date",
                      }));
  EXPECT_EQ(status_of(*app), R"({"error":null,"got":0,"new":null,"state":"up_to_date","total":0,"version":"0.2.16"})");
}

// ---- Installing a pending update ----

class UpdateInstallRun : public UpdateKeys {
 protected:
  // An application with `package` pending as version 0.3.0, signed as it
  // was at download; the launcher tells what it was asked to start.
  App& with_pending(const std::string& package, std::optional<update::Launcher> launcher = {},
                    std::string signed_bytes = {}) {
    home_ = fresh_home();
    update::Options options = test_options({});
    // The program's arguments, passed on only when the installer relaunches the program.
    options.arguments = {"--from", "two words"};
    if (launcher) options.launch = *launcher;
    App& app = make_app("https://h/latest.json", key_.public_b64, std::move(options));
    auto& updater = app.state<update::Updater>();
    // The signature covers signed_bytes when those are given, so a package can be pending whose
    // bytes no longer match its signature; installing checks the signature again.
    const std::string signature = sign(signed_bytes.empty() ? package : signed_bytes, "version:0.3.0");
    updater.keep(update::Updater::Pending{update::Release{"0.3.0", "https://h/p", signature, false}, package});
    updater.show(update::change::Downloaded{"0.3.0"});
    return app;
  }

  // A launcher that reports the started installer on standard error: its
  // name, its parameters with the new folder as "<folder>", the folder's
  // name rule, its bytes and what the log says so far; then it has started.
  update::Launcher reporter(const std::string& expected_bytes) {
    // The temporary folder is matched by its -updater- name followed by six letters or digits. For
    // msiexec the installer path is the second argument, after /i. Returning 42, which is above
    // 32, reports a started installer, after which the process ends with code 0.
    return [this, expected_bytes](const update::Command& command) {
      const std::regex folder(R"([^" ]*/Halmo Zezo-0\.3\.0-updater-[A-Za-z0-9]{6})");
      std::smatch found;
      const std::string parameters = std::regex_replace(command.parameters, folder, "<folder>");
      const std::string installer = command.file.ends_with("msiexec.exe") ? command.arguments.at(1) : command.file;
      std::string lines;
      // The log is read at launch time, which shows that installing was written before the
      // installer started.
      for (const auto& line : events(home_.log())) lines += line + ";";
      std::cerr << "launch " << fs::path(command.file).filename().string() << " with " << parameters << " - "
                << (std::regex_search(installer, found, folder) ? "folder ok" : "folder wrong") << " - "
                << (read_file(installer) == expected_bytes ? "bytes ok" : "bytes wrong") << " - " << lines
                << std::endl;
      return 42;
    };
  }

  std::vector<std::string> logged() const { return events(home_.log()); }

  Home home_;
};

TEST_F(UpdateInstallRun, NothingPendingInstallsNothingAndChangesNothing) {
  home_ = fresh_home();
  App& app = make_app("https://h/latest.json", key_.public_b64, test_options({}));
  EXPECT_FALSE(update::install(app, false));
  EXPECT_FALSE(update::update_now(app));
  EXPECT_EQ(status_of(app), kIdle);
  // With nothing pending, install and update_now return false without writing even the log file.
  EXPECT_FALSE(fs::exists(home_.log()));
}

TEST_F(UpdateInstallRun, AtExitTheInstallerStartsQuietlyAndTheProcessEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string package = "MZ\x90\x00 installer of 0.3.0";
  // The single expected line shows quiet mode's /S /UPDATE without relaunch, and an installer in
  // the temporary folder holding exactly the package's bytes. It also shows that installing was
  // logged before the launch.
  EXPECT_EXIT(
      {
        App& pending = with_pending(package, reporter(package));
        update::install(pending, false);
      },
      testing::ExitedWithCode(0),
      "^launch Halmo Zezo-0\\.3\\.0-installer\\.exe with /S /UPDATE - folder ok - bytes ok - installing 0\\.3\\.0;\n$");
}

TEST_F(UpdateInstallRun, UpdateNowRelaunchesWithTheProgramsArguments) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string package = "MZ now";
  // update_now relaunches, so /R /ARGS and the program's arguments, quoted, follow the mode flags.
  EXPECT_EXIT(
      {
        App& pending = with_pending(package, reporter(package));
        update::update_now(pending);
      },
      testing::ExitedWithCode(0),
      "^launch Halmo Zezo-0\\.3\\.0-installer\\.exe with /S /UPDATE /R /ARGS --from \"two words\" - folder ok - "
      "bytes ok - installing 0\\.3\\.0;\n$");
}

TEST_F(UpdateInstallRun, ZipAndMsiPackagesStartTheirInstaller) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path dir = test_folder("_zip");
  // The archive holds a text file, an .msi and an .exe at its top level; setup.exe is started,
  // with the bytes it was unpacked with.
  const std::string zip = make_zip(dir, {{"readme.txt", "hi"}, {"z-setup.msi", "second"}, {"setup.exe", "MZ zipped"}});
  EXPECT_EXIT(
      {
        App& pending = with_pending(zip, reporter("MZ zipped"));
        update::install(pending, false);
      },
      testing::ExitedWithCode(0), "^launch setup\\.exe with /S /UPDATE - folder ok - bytes ok - installing 0\\.3\\.0;\n$");
  const std::string msi = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 msi";
  // An MSI package is saved in the temporary folder under an installer name ending in .msi and run
  // through msiexec.
  EXPECT_EXIT(
      {
        unsetenv("SYSTEMROOT");
        App& pending = with_pending(msi, reporter(msi));
        update::install(pending, false);
      },
      testing::ExitedWithCode(0),
      "^launch msiexec\\.exe with /i \"<folder>/Halmo Zezo-0\\.3\\.0-installer\\.msi\" /quiet /promptrestart - "
      "folder ok - bytes ok - installing 0\\.3\\.0;\n$");
}

TEST_F(UpdateInstallRun, AFailedInstallShowsItsTextAndLeavesNothingPending) {
  const fs::path dir = test_folder("_zip");
  struct Case {
    const char* what;
    std::string package;
    std::string signed_bytes;  // empty: the package itself
    std::optional<update::Launcher> launcher;
    std::string line;
  };
  // Every case makes update_now fail, shows the page one error text whatever the cause, logs
  // installing and then the reason, and leaves nothing pending, so a later install neither runs
  // nor logs. The platform's real launcher fails with ENOEXEC on a Windows installer, and an
  // installer in a subfolder does not count.
  const Case cases[] = {
      {"a signature that no longer verifies", "MZ signed bytez", "MZ signed bytes", std::nullopt,
       "install failed: the package signature does not verify"},
      {"a launcher that fails", "MZ fine", "", [](const update::Command&) { return 2; },
       std::string("install failed: ") + std::strerror(ENOENT)},
      {"a launcher that fails otherwise", "MZ fine", "", [](const update::Command&) { return 27; },
       "install failed: no application is associated with the installer"},
      {"this platform cannot run a Windows installer", "MZ fine", "", update::Launcher(update::launch_process),
       std::string("install failed: ") + std::strerror(ENOEXEC)},
      {"a package of no kind", "\x7F" "ELF", "", std::nullopt,
       "install failed: the package is neither a ZIP archive, an NSIS installer nor an MSI package"},
      {"an archive without installer", make_zip(dir, {{"readme.txt", "hi"}, {"sub/setup.exe", "MZ"}}), "", std::nullopt,
       "install failed: the archive holds no installer"},
      {"an archive that leaves its folder", make_zip(dir, {{"setup.exe", "MZ"}, {"../escape.exe", "MZ"}}), "",
       std::nullopt, "install failed: cannot unpack the package: an entry name leads out of the folder"},
  };
  for (const auto& c : cases) {
    App& app = with_pending(c.package, c.launcher, c.signed_bytes);
    EXPECT_FALSE(update::update_now(app)) << c.what;
    EXPECT_EQ(status_of(app),
              R"({"error":"không chạy được bộ cài","got":0,"new":"0.3.0","state":"error","total":0,"version":"0.2.16"})")
        << c.what;
    EXPECT_EQ(logged(), (std::vector<std::string>{"installing 0.3.0", c.line})) << c.what;
    EXPECT_EQ(app.state<update::Updater>().pending_version(), std::nullopt) << c.what;
    EXPECT_FALSE(update::install(app, false)) << c.what;
    EXPECT_EQ(logged().size(), 2u) << c.what;
  }
  // The escaping entry was refused before anything landed in the temporary folder.
  EXPECT_FALSE(fs::exists(home_.dir / "tmp" / "escape.exe"));
}

// ---- The commands through halmo-invoke ----

#ifdef HALMO_INVOKE_TOOL
TEST(UpdateInvoke, TheUpdateCommandsAnswerOnTheMainThread) {
  // Runs the invoke tool with a cleared environment and only HOME set, feeding one JSON command
  // per input line. The answers compare line by line: status is idle both times whatever the extra
  // args, update_now answers false with nothing pending, and update_check answers null.
  const fs::path dir = test_folder("");
  fs::create_directories(dir / "home");
  write_file(dir / "in",
             "{\"cmd\":\"update_status\"}\n"
             "{\"cmd\":\"update_now\"}\n"
             "{\"cmd\":\"update_status\",\"args\":{\"ignored\":1}}\n"
             "{\"cmd\":\"update_check\"}\n");
  const std::string command = "env -i HOME=" + quoted((dir / "home").string()) + " " + HALMO_INVOKE_TOOL + " < " +
                              quoted((dir / "in").string()) + " > " + quoted((dir / "out").string());
  ASSERT_EQ(run_shell(command), 0) << command;
  std::vector<std::string> lines;
  std::ifstream out(dir / "out");
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       std::string("ok ") + kIdle,
                       "ok false",
                       std::string("ok ") + kIdle,
                       "ok null",
                   }));
}
#endif

}  // namespace
