// Saving files the page hands over into the user's folders: chunked clip
// downloads (begin, append, finish, abort), whole photos and spreadsheets,
// and the one placement step all of them end with.
//
// A clip's bytes live in a part file in the parts folder while its job is
// open; the digest is computed as the chunks arrive, so finishing never reads
// the file back. Two running instances share the parts folder: each open part
// file is held under an exclusive advisory lock, and neither the clean-up nor
// a new job ever truncates or removes a part file another process holds.
//
// Placement never replaces or deletes a file it did not create: a taken name
// moves on to the next free variant ("Name (2).mp4" ...), the rename refuses
// to replace, and a copy across file systems creates its target exclusively.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halmo_client/dlclip.hpp"
#include "halmo_proto/crypto.hpp"
#include "halmo_proto/result.hpp"
#include "halmo_shell/invoke.hpp"

namespace halmo_app_lib::dl {

using halmo_client::dlclip::Place;
using halmo_client::dlclip::SaveError;
template <typename T>
using Saved = halmo_proto::Result<T, SaveError>;

// The longest clip accepted, in bytes.
inline constexpr std::uint64_t kMaxLen = 268435456;

// An open file descriptor, closed (and so unlocked) when dropped.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release();
  void reset();

 private:
  int fd_ = -1;
};

// The parts folder inside the application's cache folder: "dl".
std::filesystem::path tmp_dir(const std::filesystem::path& cache);
// The photo and spreadsheet temporary folder: "anh".
std::filesystem::path photo_tmp_dir(const std::filesystem::path& cache);

// One chunk as the page sent it.
struct Chunk {
  std::uint32_t id = 0;
  std::uint64_t off = 0;
  std::vector<std::uint8_t> bytes;
};

// Reads a `dl_chunk` request. Raw bytes and a JSON array of bytes take the
// job id and offset from the headers "x-dl-id" and "x-dl-off"; any other
// JSON value is read as {"id","off","b64"}. Every failure is "bad_arg".
Saved<Chunk> parse_chunk(halmo_shell::Body body, const halmo_shell::Headers& headers);

// A download whose bytes and digest checked out: its part file, still open
// and locked so no clean-up takes it, flushed to disk, and the clip's name.
struct Ready {
  std::filesystem::path path;
  std::string name;
  Fd file;
};

// The open download jobs of this process.
class Dl {
 public:
  // Opens a job for a clip of `len` bytes (1 to 256 MiB) under the cleaned
  // `name`; answers its id. With no job open, first removes the part files
  // of the parts folder that no process holds. "bad_arg" or "io".
  Saved<std::uint32_t> begin(const std::filesystem::path& parts, std::string_view name, std::uint64_t len);
  // Appends the bytes at `off`, which must be the count received so far;
  // answers the new count. A chunk out of order or past the announced length
  // ends the job ("bad_chunk"), as does a failed write ("io"). "no_job" when
  // no job has the id.
  Saved<std::uint64_t> chunk(std::uint32_t id, std::uint64_t off, const std::vector<std::uint8_t>& bytes);
  // Ends the job: every byte announced must be here ("short") and the
  // digest must match the page's text ("bad_sha"), else the part file goes.
  Saved<Ready> finish(std::uint32_t id, std::string_view sha256);
  // Drops the job, if there is one.
  void abort(std::uint32_t id);

  // Counts the jobs: ids run 1, 2, 3, ... and wrap from 4,294,967,295 to 0,
  // skipping ids still open.
  std::atomic<std::uint32_t> next_id{0};

 private:
  struct Job {
    std::filesystem::path path;
    std::string name;
    Fd file;
    std::uint64_t len = 0;
    std::uint64_t got = 0;
    // Bytes whose write-back to disk has been started.
    std::uint64_t sent = 0;
    halmo_proto::crypto::Sha256 hash;
  };

  Saved<std::uint32_t> begin_locked(const std::filesystem::path& parts, std::string name, std::uint64_t len);
  Saved<std::uint64_t> chunk_locked(std::uint32_t id, std::uint64_t off, const std::vector<std::uint8_t>& bytes);
  std::optional<Job> take(std::uint32_t id);
  static void drop(Job& job);

  std::mutex table_lock_;
  std::map<std::uint32_t, Job> jobs_;
  // Set when an operation failed abnormally with the table lock held; the
  // table is not trusted again.
  bool failed_ = false;
};

// Places a finished clip into `videos`/"Halmo": the Place "videos", or
// "store" (no Videos folder, or the placement failed).
Saved<Place> publish(const std::optional<std::filesystem::path>& videos, Ready ready);

// Moves `source` into `folder` under `wanted`, or its first free variant;
// answers the placed file's path, or nothing ("store") when the folder
// cannot be created (the source then stays), every name is taken or rename
// and copy both fail (the source is then deleted). Never replaces a file.
// `source_fd`, when open, is the source's contents for a copy.
std::optional<std::filesystem::path> move_into(const std::filesystem::path& folder,
                                               const std::filesystem::path& source, std::string_view wanted,
                                               int source_fd = -1);

// The name a placement tries first: `wanted`, its stem cut at a character
// boundary when the name with a " (999)" variant would not fit a file name of
// 255 bytes.
std::string fit_name(std::string_view wanted);

// ---- Photos and spreadsheets ----

// The cleaned name and decoded bytes of a photo (JPEG, 4 bytes to 1 MiB) or
// spreadsheet (ZIP, 4 bytes to 8 MiB), or "bad_arg".
struct Checked {
  std::string name;
  std::string bytes;
};
Saved<Checked> check_photo(std::string_view name, std::string_view b64);
Saved<Checked> check_xlsx(std::string_view name, std::string_view b64);

// Tests, writes to `tmp` and places into `folder`/"Halmo": the Place
// "pictures" / "downloads", or "bad_arg", "io", "store".
struct save_photo {
  static std::atomic<std::uint32_t> SEQ;
  Saved<Place> operator()(const std::filesystem::path& tmp, const std::optional<std::filesystem::path>& folder,
                          std::string_view name, std::string_view b64) const;
};
struct save_xlsx {
  static std::atomic<std::uint32_t> SEQ;
  Saved<Place> operator()(const std::filesystem::path& tmp, const std::optional<std::filesystem::path>& folder,
                          std::string_view name, std::string_view b64) const;
};

}  // namespace halmo_app_lib::dl
