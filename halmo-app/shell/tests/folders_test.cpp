/*
 * Checks that Folders resolves application and media folders from an injected environment lookup,
 * so no test reads or changes the process environment. It covers XDG variables, a user-dirs file
 * under the config folder, and defaults under HOME.
 */
#include "halmo_shell/folders.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;
using halmo_shell::Folders;

// Builds an Env from a map. A name that is absent gives nullopt, so an empty value such as
// XDG_DATA_HOME="" stays distinct from an unset variable.
halmo_shell::Env env_of(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    const auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// Turns an absent folder into "none" so the expectations can be written as plain strings.
std::string shown(const std::optional<fs::path>& path) { return path ? path->string() : "none"; }

TEST(ShellFolders, ApplicationFoldersFollowXdgAndTheIdentifier) {
  struct Case {
    std::map<std::string, std::string> env;
    const char* cache;
    const char* data;
    const char* log;
  };
  // Absolute XDG values replace the HOME defaults, while relative or empty ones are ignored and
  // fall back to HOME. Without HOME the cache still comes from XDG_CACHE_HOME, but data and log do
  // not, because no XDG_DATA_HOME is set. A relative HOME gives nothing, and the log folder is
  // always the data folder plus "/logs".
  const Case cases[] = {
      {{{"HOME", "/home/an"}},
       "/home/an/.cache/vn.nolt.halmo.app",
       "/home/an/.local/share/vn.nolt.halmo.app",
       "/home/an/.local/share/vn.nolt.halmo.app/logs"},
      {{{"HOME", "/home/an"}, {"XDG_CACHE_HOME", "/tmp/c"}, {"XDG_DATA_HOME", "/tmp/d"}},
       "/tmp/c/vn.nolt.halmo.app",
       "/tmp/d/vn.nolt.halmo.app",
       "/tmp/d/vn.nolt.halmo.app/logs"},
      {{{"HOME", "/home/an"}, {"XDG_CACHE_HOME", "relative"}, {"XDG_DATA_HOME", ""}},
       "/home/an/.cache/vn.nolt.halmo.app",
       "/home/an/.local/share/vn.nolt.halmo.app",
       "/home/an/.local/share/vn.nolt.halmo.app/logs"},
      {{{"XDG_CACHE_HOME", "/tmp/c"}}, "/tmp/c/vn.nolt.halmo.app", "none", "none"},
      {{{"HOME", "relative"}}, "none", "none", "none"},
      {{}, "none", "none", "none"},
  };
  for (const auto& c : cases) {
    const Folders folders("vn.nolt.halmo.app", env_of(c.env));
    EXPECT_EQ(shown(folders.cache()), c.cache);
    EXPECT_EQ(shown(folders.local_data()), c.data);
    EXPECT_EQ(shown(folders.log()), c.log);
  }
}

TEST(ShellFolders, MediaFoldersFromTheEnvironmentTheUserDirsFileOrHome) {
  // The folder name carries the process id so that concurrent runs of this test do not share a
  // user-dirs file.
  const fs::path config = fs::path(testing::TempDir()) / ("folders_test_config_" + std::to_string(getpid()));
  fs::create_directories(config);
  // "$HOME" in a value is expanded, an absolute value is taken as is, and a value of only "$HOME/"
  // means the user turned that folder off, so downloads() gives nothing.
  std::ofstream(config / "user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                              "XDG_VIDEOS_DIR=\"$HOME/Phim\"\n"
                                              "XDG_PICTURES_DIR=\"/srv/anh\"\n"
                                              "XDG_DOWNLOAD_DIR=\"$HOME/\"\n";
  const Folders with_file("id", env_of({{"HOME", "/home/an"}, {"XDG_CONFIG_HOME", config.string()}}));
  EXPECT_EQ(shown(with_file.videos()), "/home/an/Phim");
  EXPECT_EQ(shown(with_file.pictures()), "/srv/anh");
  EXPECT_EQ(shown(with_file.downloads()), "none");  // turned off by the user

  // With no readable user-dirs file, each media folder defaults to a fixed name under HOME.
  const Folders plain("id", env_of({{"HOME", "/home/an"}, {"XDG_CONFIG_HOME", "/nonexistent"}}));
  EXPECT_EQ(shown(plain.videos()), "/home/an/Videos");
  EXPECT_EQ(shown(plain.pictures()), "/home/an/Pictures");
  EXPECT_EQ(shown(plain.downloads()), "/home/an/Downloads");

  // Environment variables win over the file: videos comes from XDG_VIDEOS_DIR, and downloads comes
  // back although the file turned it off.
  const Folders overridden("id", env_of({{"HOME", "/home/an"}, {"XDG_CONFIG_HOME", config.string()},
                                         {"XDG_VIDEOS_DIR", "/t/v"}, {"XDG_DOWNLOAD_DIR", "/t/d"}}));
  EXPECT_EQ(shown(overridden.videos()), "/t/v");
  EXPECT_EQ(shown(overridden.downloads()), "/t/d");
}

}  // namespace
