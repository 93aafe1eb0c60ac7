// Small page-build output folders for the page tests: written to disk,
// read back and packed exactly as the build packs the real one.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "halmo_app_lib/page_files.hpp"

namespace page_fixture {

using Files = std::vector<std::pair<std::string, std::string>>;

// A folder of its own per test and process, so tests may run in parallel.
inline std::filesystem::path write_folder(const Files& files, const std::string& tag = "") {
  namespace fs = std::filesystem;
  const auto* test = testing::UnitTest::GetInstance()->current_test_info();
  const fs::path folder = fs::path(testing::TempDir()) / ("halmo_pages_" + std::string(test->test_suite_name()) + "_" +
                                                          test->name() + tag + "_" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const auto& [path, bytes] : files) {
    const fs::path file = folder / path.substr(1);
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  }
  return folder;
}

inline halmo_app_lib::page_files::PageFiles pack(const Files& files, const std::string& tag = "") {
  auto sources = halmo_app_lib::page_files::read_folder(write_folder(files, tag));
  EXPECT_TRUE(sources.ok());
  auto built = halmo_app_lib::page_files::build(std::move(sources).value(), {5});
  EXPECT_TRUE(built.ok()) << built.error();
  return std::move(built).value();
}

}  // namespace page_fixture
