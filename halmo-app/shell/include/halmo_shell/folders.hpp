// The application's folders and the user's media folders, resolved from the
// environment the XDG way: the cache under $XDG_CACHE_HOME (else
// ~/.cache), local data under $XDG_DATA_HOME (else ~/.local/share), each
// joined with the application's identifier, and logs in "logs" inside local
// data. Videos, Pictures and Downloads come from $XDG_VIDEOS_DIR and its
// kin, else from the user-dirs.dirs file, else from the home folder. Tests
// point HOME and XDG_* at a temporary folder.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace halmo_shell {

// Looks up one environment variable.
using Env = std::function<std::optional<std::string>(std::string_view name)>;

// The process environment.
Env process_env();

class Folders {
 public:
  Folders(std::string identifier, Env env);

  // Nothing when the folder cannot be resolved (no usable HOME).
  std::optional<std::filesystem::path> cache() const;
  std::optional<std::filesystem::path> local_data() const;
  std::optional<std::filesystem::path> log() const;
  std::optional<std::filesystem::path> videos() const;
  std::optional<std::filesystem::path> pictures() const;
  std::optional<std::filesystem::path> downloads() const;

 private:
  std::optional<std::filesystem::path> home() const;
  // An absolute path from the variable, else `fallback` under HOME.
  std::optional<std::filesystem::path> base(std::string_view variable, std::string_view fallback) const;
  std::optional<std::filesystem::path> user_dir(std::string_view variable, std::string_view fallback) const;

  std::string identifier_;
  Env env_;
};

}  // namespace halmo_shell
