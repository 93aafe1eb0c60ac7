/*
 * Resolves per-user folders for one app identifier from environment values read through an
 * injected lookup. Cache and data folders come from an absolute XDG variable, else from a fallback
 * under an absolute HOME, with the identifier appended. Media folders also consult user-dirs.dirs
 * in the config folder, which can move a folder or turn it off. Where a step needs an absolute
 * HOME and there is none, the result is no folder.
 */
#include "halmo_shell/folders.hpp"

#include <cstdlib>
#include <fstream>

namespace halmo_shell {

namespace fs = std::filesystem;

namespace {

// The user-dirs.dirs form: NAME="$HOME/rest" or NAME="/absolute". A value of
// $HOME alone turns the folder off.
enum class Entry { Absent, Off, Found };

// A line must start exactly with the variable name followed by =" (no leading spaces). The last
// matching line wins, values in any other form are skipped, and an unreadable file reads as
// Absent. For example, XDG_VIDEOS_DIR="$HOME/Movies" with home /home/u gives /home/u/Movies.
Entry read_user_dirs(const fs::path& file, std::string_view variable, const fs::path& home, fs::path& out) {
  std::ifstream in(file);
  std::string line;
  Entry found = Entry::Absent;
  while (std::getline(in, line)) {
    std::string_view s(line);
    if (!s.starts_with(variable) || s.substr(variable.size()).substr(0, 2) != "=\"") continue;
    s.remove_prefix(variable.size() + 2);
    const auto quote = s.find('"');
    if (quote == std::string_view::npos) continue;
    s = s.substr(0, quote);
    if (s == "$HOME" || s == "$HOME/") {
      found = Entry::Off;
    } else if (s.starts_with("$HOME/")) {
      out = home / fs::path(std::string(s.substr(6)));
      found = Entry::Found;
    } else if (s.starts_with("/")) {
      out = fs::path(std::string(s));
      found = Entry::Found;
    }
  }
  return found;
}

}  // namespace

// Reads the real environment at each call, so a value changed after startup is seen.
Env process_env() {
  return [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

Folders::Folders(std::string identifier, Env env) : identifier_(std::move(identifier)), env_(std::move(env)) {}

std::optional<fs::path> Folders::home() const {
  const auto home = env_("HOME");
  // A relative or empty HOME counts as no home, so every folder built from it is then absent.
  if (!home || home->empty() || fs::path(*home).is_relative()) return std::nullopt;
  return fs::path(*home);
}

std::optional<fs::path> Folders::base(std::string_view variable, std::string_view fallback) const {
  // A relative value is invalid and ignored.
  if (const auto value = env_(variable); value && !value->empty() && fs::path(*value).is_absolute()) {
    return fs::path(*value);
  }
  const auto home_folder = home();
  if (!home_folder) return std::nullopt;
  return *home_folder / fs::path(std::string(fallback));
}

std::optional<fs::path> Folders::user_dir(std::string_view variable, std::string_view fallback) const {
  if (const auto value = env_(variable); value && !value->empty() && fs::path(*value).is_absolute()) {
    return fs::path(*value);
  }
  const auto home_folder = home();
  if (!home_folder) return std::nullopt;
  // The config folder itself comes from XDG_CONFIG_HOME when that is absolute, else from
  // HOME/.config.
  if (const auto config = base("XDG_CONFIG_HOME", ".config")) {
    fs::path found;
    switch (read_user_dirs(*config / "user-dirs.dirs", variable, *home_folder, found)) {
      case Entry::Found:
        return found;
      // An explicit $HOME entry turns the folder off, even though HOME/<fallback> could be built.
      case Entry::Off:
        return std::nullopt;
      case Entry::Absent:
        break;
    }
  }
  return *home_folder / fs::path(std::string(fallback));
}

std::optional<fs::path> Folders::cache() const {
  auto folder = base("XDG_CACHE_HOME", ".cache");
  if (folder) *folder /= identifier_;
  return folder;
}

std::optional<fs::path> Folders::local_data() const {
  auto folder = base("XDG_DATA_HOME", ".local/share");
  if (folder) *folder /= identifier_;
  return folder;
}

// Logs sit under the data folder: $XDG_DATA_HOME/<identifier>/logs, or
// HOME/.local/share/<identifier>/logs.
std::optional<fs::path> Folders::log() const {
  auto folder = local_data();
  if (folder) *folder /= "logs";
  return folder;
}

std::optional<fs::path> Folders::videos() const { return user_dir("XDG_VIDEOS_DIR", "Videos"); }
std::optional<fs::path> Folders::pictures() const { return user_dir("XDG_PICTURES_DIR", "Pictures"); }
std::optional<fs::path> Folders::downloads() const { return user_dir("XDG_DOWNLOAD_DIR", "Downloads"); }

}  // namespace halmo_shell
