// halmo-invoke run as a process, the way end-to-end tests of the services use it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "halmo_client/dlclip.hpp"
#include "halmo_proto/base64.hpp"

namespace {

namespace fs = std::filesystem;

// Outcome of one run: the tool's exit code and every line it wrote to stdout, in order.
struct Session {
  // Stays -1 when the process did not exit normally, so a crash or signal can never pass for exit
  // code 0.
  int status = -1;
  std::vector<std::string> lines;
};

// Feeds `input` to the tool with HOME and XDG_* in a fresh temporary folder.
Session invoke(const std::string& input) {
  // Tests may run as parallel processes: one folder per test and process.
  const fs::path dir = fs::path(testing::TempDir()) /
                       ("halmo_invoke_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) +
                        "_" + std::to_string(getpid()));
  // Clears anything left in this folder by an earlier run with the same test name and process id,
  // so old output cannot mix into this run.
  fs::remove_all(dir);
  fs::create_directories(dir / "home");
  // The temporary stream is flushed and closed at the end of this statement, so the input file is
  // complete before the tool reads it.
  std::ofstream(dir / "in") << input;
  // env -i starts from an empty environment: only HOME and XDG_CACHE_HOME reach the tool, so the
  // user's own folders are never touched.
  const std::string command = "env -i HOME=" + (dir / "home").string() + " XDG_CACHE_HOME=" +
                              (dir / "cache").string() + " " + HALMO_INVOKE + " < " + (dir / "in").string() +
                              " > " + (dir / "out").string() + " 2> " + (dir / "err").string();
  Session run;
  // std::system returns a wait status, not the exit code; WIFEXITED and WEXITSTATUS below turn it
  // into the code.
  const int raw = std::system(command.c_str());
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream out(dir / "out");
  for (std::string line; std::getline(out, line);) run.lines.push_back(line);
  return run;
}

TEST(HalmoInvoke, AnswersEachCallOnItsOwnLineAndEndsWithZero) {
  // Six input lines give five answers, because the blank line is skipped without any output.
  // Command names are case sensitive: API_FETCH is refused here, while api_fetch is accepted in
  // the next test. The Base64 "AAEC" decodes to three bytes and is sent as a bytes body, so
  // setup_hello finds no "net" key.
  const Session run = invoke(
      "{\"cmd\":\"nope\",\"args\":{}}\n"
      "\n"
      "{\"cmd\":\"API_FETCH\"}\n"
      "not json\n"
      "{\"args\":{}}\n"
      "{\"cmd\":\"setup_hello\",\"raw\":\"AAEC\"}\n");
  // Rejected calls do not change the exit code: the end of input closes the window and the program
  // exits 0.
  EXPECT_EQ(run.status, 0);
  const std::vector<std::string> want = {
      R"(err "Command nope not allowed by ACL")",
      R"(err "Command API_FETCH not allowed by ACL")",
      R"(bad "a line must be one JSON object")",
      R"(bad "\"cmd\" must be a string")",
      R"(err "invalid args `net` for command `setup_hello`: command setup_hello expected a value for key net but the IPC call used a bytes payload")",
  };
  EXPECT_EQ(run.lines, want);
}

TEST(HalmoInvoke, ArgumentRefusalsReachThePageVerbatim) {
  // The array form of req needs six elements, so the second call, with five, is refused. A timeout
  // of -1 fails the u32 check, and len 1.5 fails the u64 check.
  const Session run = invoke(
      "{\"cmd\":\"api_fetch\",\"args\":{}}\n"
      "{\"cmd\":\"api_fetch\",\"args\":{\"req\":[\"GET\",\"https://h\",\"/v1/me\",null,null]}}\n"
      "{\"cmd\":\"api_fetch\",\"args\":{\"req\":{\"method\":\"GET\",\"path\":\"/v1/me\"}}}\n"
      "{\"cmd\":\"api_fetch\",\"args\":{\"req\":{\"method\":\"GET\",\"base\":\"https://h\",\"path\":\"/v1/me\","
      "\"timeout_ms\":-1}}}\n"
      "{\"cmd\":\"lan_find\",\"args\":{\"net\":\"192.168.1.2\"}}\n"
      "{\"cmd\":\"dl_begin\",\"args\":{\"name\":\"clip.mp4\",\"len\":1.5}}\n");
  EXPECT_EQ(run.status, 0);
  const std::vector<std::string> want = {
      R"(err "invalid args `req` for command `api_fetch`: command api_fetch missing required key req")",
      R"(err "invalid args `req` for command `api_fetch`: invalid length 5, expected struct FetchReq with 6 elements")",
      R"(err "invalid args `req` for command `api_fetch`: missing field `base`")",
      R"(err "invalid args `req` for command `api_fetch`: invalid value: integer `-1`, expected u32")",
      R"(err "invalid args `extra` for command `lan_find`: command lan_find missing required key extra")",
      R"(err "invalid args `len` for command `dl_begin`: invalid type: floating point `1.5`, expected u64")",
  };
  EXPECT_EQ(run.lines, want);
}

TEST(HalmoInvoke, AFetchRequestAsObjectOrArrayIsTheSameCall) {
  // The .invalid host can never resolve, so whatever the fetch returns, both forms must give the
  // same answer.
  const Session run = invoke(
      "{\"cmd\":\"api_fetch\",\"args\":{\"req\":{\"method\":\"GET\",\"base\":\"https://h.invalid\","
      "\"path\":\"/v1/me\"}}}\n"
      "{\"cmd\":\"api_fetch\",\"args\":{\"req\":[\"GET\",\"https://h.invalid\",\"/v1/me\",null,null,null]}}\n");
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(run.lines.size(), 2u);
  EXPECT_EQ(run.lines[0], run.lines[1]);
  // Only argument parsing is checked; a network error still passes.
  EXPECT_FALSE(run.lines[0].starts_with("err \"invalid args")) << run.lines[0];
}


// Runs the tool on `input` with HOME in `dir`, which several runs may
// share, and a cache folder of its own (each instance numbers its jobs from
// 1); `tag` names this run's files.
std::vector<std::string> invoke_in(const fs::path& dir, const std::string& tag, const std::string& input) {
  std::ofstream(dir / (tag + ".in")) << input;
  // Unlike invoke, stderr goes into the same output file, so a failure message shows up in the
  // lines the caller checks. The exit status is ignored.
  const std::string command = "env -i HOME=" + (dir / "home").string() + " XDG_CACHE_HOME=" +
                              (dir / (tag + ".cache")).string() + " " + HALMO_INVOKE + " < " + (dir / (tag + ".in")).string() +
                              " > " + (dir / (tag + ".out")).string() + " 2>&1";
  std::system(command.c_str());
  std::ifstream out(dir / (tag + ".out"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  return lines;
}

// Reads the whole file as bytes; a missing file yields an empty string.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(HalmoInvoke, TwoInstancesSavingTheSameNameBothLand) {
  const fs::path dir = fs::path(testing::TempDir()) / ("halmo_invoke_two_" + std::to_string(getpid()));
  fs::remove_all(dir);
  // A file the user already has at "Name (3).mp4" must survive both saves unchanged.
  fs::create_directories(dir / "home" / "Videos" / "Halmo");
  std::ofstream(dir / "home" / "Videos" / "Halmo" / "Name (3).mp4") << "the user's own";
  std::string clips[2];
  std::string inputs[2];
  for (int k = 0; k < 2; ++k) {
    // 3 << 20 is 3 MiB of 'a' or 'b'. Every 4099th byte is overwritten with i*(k+3), so the two
    // clips differ at many positions.
    clips[k] = std::string(3 << 20, static_cast<char>('a' + k));
    for (std::size_t i = 0; i < clips[k].size(); i += 4099) clips[k][i] = static_cast<char>(i * static_cast<std::size_t>(k + 3));
  }
  for (int k = 0; k < 2; ++k) {
    std::string& input = inputs[k];
    // The id is 1 in both inputs because each instance has its own cache folder and numbers its
    // jobs from 1.
    const std::uint32_t id = 1;
    input += "{\"cmd\":\"dl_begin\",\"args\":{\"name\":\"Name.mp4\",\"len\":" + std::to_string(clips[k].size()) + "}}\n";
    // Chunks of 1 << 20 bytes go at offsets 0, 1048576 and 2097152: three dl_chunk lines per clip.
    for (std::size_t off = 0; off < clips[k].size(); off += 1 << 20) {
      input += "{\"cmd\":\"dl_chunk\",\"headers\":{\"x-dl-id\":\"" + std::to_string(id) + "\",\"x-dl-off\":\"" +
               std::to_string(off) + "\"},\"raw\":\"" +
               halmo_proto::base64::encode(std::string_view(clips[k]).substr(off, 1 << 20)) + "\"}\n";
    }
    input += "{\"cmd\":\"dl_finish\",\"args\":{\"id\":" + std::to_string(id) + ",\"sha256\":\"" +
             halmo_client::dlclip::sha256_hex(clips[k]) + "\"}}\n";
  }
  // std::launch::async makes both processes run at the same time, so they compete for Name.mp4.
  auto first = std::async(std::launch::async, [&] { return invoke_in(dir, "a", inputs[0]); });
  auto second = std::async(std::launch::async, [&] { return invoke_in(dir, "b", inputs[1]); });
  const auto a = first.get();
  const auto b = second.get();
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(a.back(), R"(ok "videos")") << a.front();
  EXPECT_EQ(b.back(), R"(ok "videos")") << b.front();
  const fs::path halmo = dir / "home" / "Videos" / "Halmo";
  const std::string one = slurp(halmo / "Name.mp4");
  const std::string two = slurp(halmo / "Name (2).mp4");
  // Either instance may win the plain name, so both assignments of the two files are accepted.
  EXPECT_TRUE((one == clips[0] && two == clips[1]) || (one == clips[1] && two == clips[0]));
  EXPECT_EQ(slurp(halmo / "Name (3).mp4"), "the user's own");
  fs::remove_all(dir);
}

}  // namespace
