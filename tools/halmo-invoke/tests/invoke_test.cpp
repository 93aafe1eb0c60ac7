// halmo-invoke run as a process, the way end-to-end tests of the services use it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Session {
  int status = -1;
  std::vector<std::string> lines;
};

// Feeds `input` to the tool with HOME and XDG_* in a fresh temporary folder.
Session invoke(const std::string& input) {
  // Tests may run as parallel processes: one folder per test and process.
  const fs::path dir = fs::path(testing::TempDir()) /
                       ("halmo_invoke_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) +
                        "_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "home");
  std::ofstream(dir / "in") << input;
  const std::string command = "env -i HOME=" + (dir / "home").string() + " XDG_CACHE_HOME=" +
                              (dir / "cache").string() + " " + HALMO_INVOKE + " < " + (dir / "in").string() +
                              " > " + (dir / "out").string() + " 2> " + (dir / "err").string();
  Session run;
  const int raw = std::system(command.c_str());
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream out(dir / "out");
  for (std::string line; std::getline(out, line);) run.lines.push_back(line);
  return run;
}

TEST(HalmoInvoke, AnswersEachCallOnItsOwnLineAndEndsWithZero) {
  const Session run = invoke(
      "{\"cmd\":\"nope\",\"args\":{}}\n"
      "\n"
      "{\"cmd\":\"API_FETCH\"}\n"
      "not json\n"
      "{\"args\":{}}\n"
      "{\"cmd\":\"setup_hello\",\"raw\":\"AAEC\"}\n");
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
  const Session run = invoke(
      "{\"cmd\":\"api_fetch\",\"args\":{\"req\":{\"method\":\"GET\",\"base\":\"https://h.invalid\","
      "\"path\":\"/v1/me\"}}}\n"
      "{\"cmd\":\"api_fetch\",\"args\":{\"req\":[\"GET\",\"https://h.invalid\",\"/v1/me\",null,null,null]}}\n");
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(run.lines.size(), 2u);
  EXPECT_EQ(run.lines[0], run.lines[1]);
  EXPECT_FALSE(run.lines[0].starts_with("err \"invalid args")) << run.lines[0];
}

}  // namespace
