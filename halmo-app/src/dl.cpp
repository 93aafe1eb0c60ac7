#include "halmo_app_lib/dl.hpp"

#include <aio.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <set>
#include <system_error>
#include <utility>

#include "halmo_proto/base64.hpp"
#include "halmo_proto/text.hpp"

namespace halmo_app_lib::dl {

namespace fs = std::filesystem;
namespace dlclip = halmo_client::dlclip;
using halmo_proto::Err;

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    reset();
    fd_ = other.release();
  }
  return *this;
}

Fd::~Fd() { reset(); }

int Fd::release() { return std::exchange(fd_, -1); }

void Fd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

fs::path tmp_dir(const fs::path& cache) { return cache / "dl"; }
fs::path photo_tmp_dir(const fs::path& cache) { return cache / "anh"; }

namespace {

SaveError bad_arg() { return SaveError::BadArg; }

// How many written bytes a job lets pile up before it starts the disk on them.
constexpr std::uint64_t kWriteBehind = std::uint64_t{4} << 20;

// Writes all of `bytes`, going on after short writes and interruptions.
bool write_all(int fd, const void* data, std::size_t size) {
  const auto* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, at, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Writes all of `bytes` at `at` while `work` runs on this thread: the copy
// into the file's pages and the work (the digest) overlap. Short writes are
// completed; when the system cannot take the write in the background it is
// done here, before the work.
template <typename Work>
bool write_at_during(int fd, const std::uint8_t* data, std::size_t size, std::uint64_t at, Work&& work) {
  aiocb request{};
  request.aio_fildes = fd;
  request.aio_buf = const_cast<std::uint8_t*>(data);
  request.aio_nbytes = size;
  request.aio_offset = static_cast<off_t>(at);
  request.aio_sigevent.sigev_notify = SIGEV_NONE;
  std::size_t done = 0;
  if (size > 0 && ::aio_write(&request) == 0) {
    // The request must be finished before it leaves this frame, whatever
    // the work does.
    struct Settle {
      aiocb& request;
      ~Settle() {
        const aiocb* const waiting[] = {&request};
        while (::aio_error(&request) == EINPROGRESS) ::aio_suspend(waiting, 1, nullptr);
      }
    };
    {
      const Settle settle{request};
      work();
    }
    const int state = ::aio_error(&request);
    const ssize_t n = ::aio_return(&request);
    if (state != 0 || n < 0) return false;
    done = static_cast<std::size_t>(n);
  } else {
    work();
  }
  while (done < size) {
    const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void remove_quietly(const fs::path& path) { ::unlink(path.c_str()); }

// A header holding a decimal number: visible ASCII and tabs only, trimmed
// of blanks at both ends, an optional "+", one or more digits, at most `max`.
std::optional<std::uint64_t> header_number(const halmo_shell::Headers& headers, std::string_view name,
                                           std::uint64_t max) {
  const std::string* value = headers.find(name);
  if (value == nullptr) return std::nullopt;
  for (const char c : *value) {
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return std::nullopt;
  }
  std::string_view text = *value;
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t out = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (out > (max - digit) / 10) return std::nullopt;
    out = out * 10 + digit;
  }
  return out;
}

// Takes an exclusive lock on `fd` without waiting, and checks the lock holds
// the file now at `path` (a clean-up elsewhere may have removed the name
// between the open and the lock).
bool lock_at(int fd, const fs::path& path) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
  struct stat open_st {};
  struct stat named_st {};
  if (::fstat(fd, &open_st) != 0 || ::lstat(path.c_str(), &named_st) != 0) return false;
  return open_st.st_dev == named_st.st_dev && open_st.st_ino == named_st.st_ino;
}

// Removes every part file of `parts` that no process holds; failures pass.
void clean_parts(const fs::path& parts) {
  DIR* dir = ::opendir(parts.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    const fs::path path = parts / std::string(name);
    Fd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!file) {
      // A link or anything unreadable: not ours to judge, but a dangling
      // link is no part file another process holds.
      struct stat st {};
      if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) remove_quietly(path);
      continue;
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (lock_at(file.get(), path)) remove_quietly(path);
  }
  ::closedir(dir);
}

// Copies the open `from` into a file created exclusively at `to`. False
// when `to` was taken (`taken` set) or the copy failed (the new file gone).
bool copy_exclusive(int from, const fs::path& to, bool& taken) {
  taken = false;
  Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!out) {
    taken = errno == EEXIST;
    return false;
  }
  off_t at = 0;
  bool ok = true;
  for (;;) {
    const ssize_t n = ::sendfile(out.get(), from, &at, 1 << 30);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
  }
  if (ok) ok = ::fsync(out.get()) == 0;
  out.reset();
  if (!ok) remove_quietly(to);
  return ok;
}

}  // namespace

// ---- Reading a chunk ----

Saved<Chunk> parse_chunk(halmo_shell::Body body, const halmo_shell::Headers& headers) {
  const auto head = [&headers](Chunk& chunk) {
    const auto id = header_number(headers, "x-dl-id", std::numeric_limits<std::uint32_t>::max());
    const auto off = header_number(headers, "x-dl-off", std::numeric_limits<std::uint64_t>::max());
    if (!id || !off) return false;
    chunk.id = static_cast<std::uint32_t>(*id);
    chunk.off = *off;
    return true;
  };
  Chunk chunk;
  if (auto* raw = std::get_if<halmo_shell::Bytes>(&body)) {
    if (!head(chunk)) return Err(bad_arg());
    chunk.bytes = std::move(*raw);
    return chunk;
  }
  const auto& json = std::get<halmo_proto::json::Json>(body);
  if (const auto* array = json.as_array()) {
    if (!head(chunk)) return Err(bad_arg());
    chunk.bytes.reserve(array->size());
    for (const auto& element : *array) {
      // Only whole numbers written without sign, fraction or exponent.
      const auto value = element.is_integer() ? element.as_u64() : std::nullopt;
      if (!value || *value > 255) return Err(bad_arg());
      chunk.bytes.push_back(static_cast<std::uint8_t>(*value));
    }
    return chunk;
  }
  auto read = dlclip::ChunkB64::from_json(json);
  if (!read) return Err(bad_arg());
  auto decoded = halmo_proto::base64::decode(read.value().b64);
  if (!decoded) return Err(bad_arg());
  chunk.id = read.value().id;
  chunk.off = read.value().off;
  chunk.bytes.assign(decoded->begin(), decoded->end());
  return chunk;
}

// ---- The table of jobs ----

void Dl::drop(Job& job) {
  // Removed while still held, so no other instance can take the name between.
  remove_quietly(job.path);
  job.file.reset();
}

std::optional<Dl::Job> Dl::take(std::uint32_t id) {
  const auto it = jobs_.find(id);
  if (it == jobs_.end()) return std::nullopt;
  Job job = std::move(it->second);
  jobs_.erase(it);
  return job;
}

Saved<std::uint32_t> Dl::begin(const fs::path& parts, std::string_view name, std::uint64_t len) {
  auto clean = dlclip::safe_file_name(name);
  if (!clean) return Err(bad_arg());
  if (len < 1 || len > kMaxLen) return Err(bad_arg());
  const std::lock_guard lock(table_lock_);
  if (failed_) return Err(SaveError(SaveError::Io));
  try {
    return begin_locked(parts, std::move(*clean), len);
  } catch (...) {
    failed_ = true;
    return Err(SaveError(SaveError::Io));
  }
}

Saved<std::uint32_t> Dl::begin_locked(const fs::path& parts, std::string name, std::uint64_t len) {
  std::error_code error;
  fs::create_directories(parts, error);
  if (error) return Err(SaveError(SaveError::Io));
  if (jobs_.empty()) clean_parts(parts);

  // An id still open in this process is skipped; a part file another
  // instance holds is left alone and its id skipped too, a bounded number of
  // times.
  for (int attempt = 0; attempt < 64; ++attempt) {
    const std::uint32_t id = next_id.fetch_add(1) + 1;
    if (jobs_.contains(id)) continue;
    const fs::path path = parts / (std::to_string(id) + ".part");
    Fd file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!file) return Err(SaveError(SaveError::Io));
    if (!lock_at(file.get(), path)) continue;
    if (::ftruncate(file.get(), 0) != 0) return Err(SaveError(SaveError::Io));
    Job job{path, std::move(name), std::move(file), len, 0, 0, halmo_proto::crypto::Sha256()};
    jobs_.emplace(id, std::move(job));
    return id;
  }
  return Err(SaveError(SaveError::Io));
}

Saved<std::uint64_t> Dl::chunk(std::uint32_t id, std::uint64_t off, const std::vector<std::uint8_t>& bytes) {
  const std::lock_guard lock(table_lock_);
  if (failed_) return Err(SaveError(SaveError::Io));
  try {
    return chunk_locked(id, off, bytes);
  } catch (...) {
    failed_ = true;
    return Err(SaveError(SaveError::Io));
  }
}

Saved<std::uint64_t> Dl::chunk_locked(std::uint32_t id, std::uint64_t off, const std::vector<std::uint8_t>& bytes) {
  const auto it = jobs_.find(id);
  if (it == jobs_.end()) return Err(SaveError(SaveError::NoJob));
  Job& job = it->second;
  const std::uint64_t n = bytes.size();
  if (off != job.got || n > job.len - job.got) {
    auto gone = take(id);
    drop(*gone);
    return Err(SaveError(SaveError::BadChunk));
  }
  // The digest takes in the bytes while they are being written; a failed
  // write drops the job, digest and all.
  const auto digest = [&job, &bytes] {
    job.hash.update(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  };
  if (!write_at_during(job.file.get(), bytes.data(), bytes.size(), job.got, digest)) {
    auto gone = take(id);
    drop(*gone);
    return Err(SaveError(SaveError::Io));
  }
  job.got += n;
  // Start the disk on what has piled up, without waiting for it: the flush
  // at finish then waits for the last few MiB rather than the whole clip.
  // Only a hint; the flush at finish is what makes the clip durable.
  if (job.got - job.sent >= kWriteBehind || job.got == job.len) {
    ::sync_file_range(job.file.get(), static_cast<off_t>(job.sent), static_cast<off_t>(job.got - job.sent),
                      SYNC_FILE_RANGE_WRITE);
    job.sent = job.got;
  }
  return job.got;
}

Saved<Ready> Dl::finish(std::uint32_t id, std::string_view sha256) {
  std::optional<Job> job;
  {
    const std::lock_guard lock(table_lock_);
    if (failed_) return Err(SaveError(SaveError::Io));
    try {
      job = take(id);
    } catch (...) {
      failed_ = true;
      return Err(SaveError(SaveError::Io));
    }
  }
  if (!job) return Err(SaveError(SaveError::NoJob));
  const auto digest = job->hash.finish();
  const std::string ours =
      dlclip::hex(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
  if (const auto refused = dlclip::finish_check(job->got, job->len, ours, sha256)) {
    drop(*job);
    return Err(*refused);
  }
  if (::fsync(job->file.get()) != 0) {
    drop(*job);
    return Err(SaveError(SaveError::Io));
  }
  return Ready{job->path, std::move(job->name), std::move(job->file)};
}

void Dl::abort(std::uint32_t id) {
  std::optional<Job> job;
  {
    const std::lock_guard lock(table_lock_);
    if (failed_) return;
    try {
      job = take(id);
    } catch (...) {
      failed_ = true;
      return;
    }
  }
  if (job) drop(*job);
}

// ---- Placement ----

std::string fit_name(std::string_view wanted) {
  // 255 bytes, less the room for " (999)".
  constexpr std::size_t kRoom = 255 - 6;
  if (wanted.size() <= kRoom) return std::string(wanted);
  const auto dot = wanted.rfind('.');
  const std::string_view ext = dot == std::string_view::npos ? std::string_view() : wanted.substr(dot);
  std::string_view stem = wanted.substr(0, wanted.size() - ext.size());
  std::size_t keep = ext.size() < kRoom ? kRoom - ext.size() : 0;
  if (keep >= stem.size()) keep = stem.size();
  // Back off to the first byte of a character.
  while (keep > 0 && keep < stem.size() && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) --keep;
  stem = halmo_proto::text::trim_end(stem.substr(0, keep));
  return std::string(stem) + std::string(ext.substr(0, kRoom));
}

std::optional<fs::path> move_into(const fs::path& folder, const fs::path& source, std::string_view wanted,
                                  int source_fd) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return std::nullopt;
  const std::string first = fit_name(wanted);
  std::set<std::string, std::less<>> tried;
  const auto taken = [&folder, &tried](std::string_view name) {
    if (tried.contains(name)) return true;
    struct stat st {};
    return ::lstat((folder / std::string(name)).c_str(), &st) == 0;
  };
  const auto give_up = [&source]() -> std::optional<fs::path> {
    remove_quietly(source);
    return std::nullopt;
  };
  for (;;) {
    const auto name = dlclip::unique_name(first, taken);
    if (!name) return give_up();
    const fs::path target = folder / *name;
    tried.insert(*name);
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return target;
    if (errno == EEXIST) continue;
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
      // A file system without the no-replace rename: a hard link never
      // replaces either.
      if (::link(source.c_str(), target.c_str()) == 0) {
        remove_quietly(source);
        return target;
      }
      if (errno == EEXIST) continue;
    }
    Fd opened;
    int from = source_fd;
    if (from < 0) {
      opened = Fd(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
      from = opened.get();
    }
    bool name_taken = false;
    if (from >= 0 && copy_exclusive(from, target, name_taken)) {
      remove_quietly(source);
      return target;
    }
    if (name_taken) continue;
    return give_up();
  }
}

Saved<Place> publish(const std::optional<fs::path>& videos, Ready ready) {
  if (!videos) {
    remove_quietly(ready.path);
    return Err(SaveError(SaveError::Store));
  }
  const auto placed = move_into(*videos / "Halmo", ready.path, ready.name, ready.file.get());
  if (!placed) return Err(SaveError(SaveError::Store));
  return Place(Place::Videos);
}

// ---- Photos and spreadsheets ----

namespace {

struct Kind {
  std::optional<std::string> (*clean)(std::string_view);
  std::size_t max_text;
  std::size_t max_size;
  std::string_view magic;
  Place::Code place;
};

constexpr Kind kPhoto{dlclip::safe_photo_name, 1398108, 1048576, std::string_view("\xFF\xD8", 2), Place::Pictures};
constexpr Kind kXlsx{dlclip::safe_xlsx_name, 11184816, 8388608, std::string_view("PK\x03\x04", 4), Place::Downloads};

Saved<Checked> check(const Kind& kind, std::string_view name, std::string_view b64) {
  auto clean = kind.clean(name);
  if (!clean) return Err(bad_arg());
  if (b64.size() > kind.max_text) return Err(bad_arg());
  auto bytes = halmo_proto::base64::decode(halmo_proto::text::trim(b64));
  if (!bytes) return Err(bad_arg());
  if (bytes->size() < 4 || bytes->size() > kind.max_size || !bytes->starts_with(kind.magic)) return Err(bad_arg());
  return Checked{std::move(*clean), std::move(*bytes)};
}

Saved<Place> save(const Kind& kind, std::atomic<std::uint32_t>& seq, const fs::path& tmp,
                  const std::optional<fs::path>& folder, std::string_view name, std::string_view b64) {
  auto checked = check(kind, name, b64);
  if (!checked) return Err(checked.error());
  std::error_code error;
  fs::create_directories(tmp, error);
  if (error) return Err(SaveError(SaveError::Io));
  const std::uint32_t number = seq.fetch_add(1);
  const fs::path path = tmp / (std::to_string(::getpid()) + "-" + std::to_string(number) + ".part");
  {
    Fd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    const std::string& bytes = checked.value().bytes;
    if (!file || !write_all(file.get(), bytes.data(), bytes.size()) || ::fsync(file.get()) != 0) {
      if (file) remove_quietly(path);
      return Err(SaveError(SaveError::Io));
    }
  }
  if (!folder) {
    remove_quietly(path);
    return Err(SaveError(SaveError::Store));
  }
  if (!move_into(*folder / "Halmo", path, checked.value().name)) return Err(SaveError(SaveError::Store));
  return Place(kind.place);
}

}  // namespace

Saved<Checked> check_photo(std::string_view name, std::string_view b64) { return check(kPhoto, name, b64); }
Saved<Checked> check_xlsx(std::string_view name, std::string_view b64) { return check(kXlsx, name, b64); }

std::atomic<std::uint32_t> save_photo::SEQ{0};
std::atomic<std::uint32_t> save_xlsx::SEQ{0};

Saved<Place> save_photo::operator()(const fs::path& tmp, const std::optional<fs::path>& folder, std::string_view name,
                                    std::string_view b64) const {
  return save(kPhoto, SEQ, tmp, folder, name, b64);
}

Saved<Place> save_xlsx::operator()(const fs::path& tmp, const std::optional<fs::path>& folder, std::string_view name,
                                   std::string_view b64) const {
  return save(kXlsx, SEQ, tmp, folder, name, b64);
}

}  // namespace halmo_app_lib::dl
