// Files the page hands to the native save commands, and the clip download
// that feeds the largest of them.
//
// Names: every file written into the user's folders (downloaded clips, event
// photos, journal spreadsheets) is named by one set of rules, applied by the
// page and again by the native side, so no name a file system refuses, or
// that climbs out of its folder, reaches the disk. Lengths count characters
// (Unicode scalar values), not bytes; white space is Unicode White_Space.
// Bytes that are not UTF-8 are read as U+FFFD, one per ill-formed sequence.
//
// Records: the arguments, replies and errors of `dl_begin`, `dl_chunk`,
// `dl_finish`, `photo_save` and `file_save`, as compact JSON objects with
// their keys in declaration order. Readers take keys in any order, ignore
// keys they do not know, refuse a repeated key and say why they refused, in
// the words the native side hands back to the page.
//
// The download job: one clip asked of a camera over its session's download
// channel, from the request to verified bytes; `Batch` cuts the bytes into
// the chunks the page hands to `dl_chunk`. Everything is pure: the page tells
// the time (milliseconds since the Unix epoch), carries out what a `Step`
// says and calls `tick` once a second.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "halmo_client/rec.hpp"
#include "halmo_proto/crypto.hpp"
#include "halmo_proto/dl.hpp"
#include "halmo_proto/json.hpp"
#include "halmo_proto/result.hpp"

namespace halmo_client::dlclip {

using halmo_proto::json::Json;

// A record read, or why the reader refused it.
template <typename T>
using Read = halmo_proto::Result<T, std::string>;

// ---- Names of saved files ----

// Characters below U+0020, U+007F..U+009F and each of " * / : < > ? \ |
// become spaces; runs of white space become one space; the first 60
// characters are kept; white space and "." are trimmed from both ends. May
// give the empty text.
std::string clean_name(std::string_view name);

// A clip's file name: one final ".mp4" (exactly so, case-sensitive) taken
// off, cleaned as `clean_name` but keeping 90 characters, ".mp4" put back.
// Nothing when the name cleans to nothing.
std::optional<std::string> safe_file_name(std::string_view name);
// The same for spreadsheets: ".xlsx" and 100 characters.
std::optional<std::string> safe_xlsx_name(std::string_view name);
// The same for photos: ".jpg" taken off, the rest made a clip name, whose
// ".mp4" becomes ".jpg".
std::optional<std::string> safe_photo_name(std::string_view name);

// "Halmo <camera> YYYY-MM-DD HH-MM.mp4" (no camera part when the camera's
// name cleans to nothing), the clip's start in local time under the offset,
// which is held to -1440..1440 minutes.
std::string file_name(std::string_view camera, std::uint64_t start_s, std::int32_t tz_min);

// The name under which a file lands in a folder: `wanted` when it is free,
// otherwise the first free of "stem (2).ext" .. "stem (999).ext" (the
// extension after the last "."; a name without one gains only the number).
// Nothing when all of them are taken: a placement must never replace a file.
std::optional<std::string> unique_name(std::string_view wanted, const std::function<bool(std::string_view)>& taken);

// ---- Digests and encodings ----

// Lower-case hexadecimal, two digits per byte, high nibble first.
std::string hex(std::string_view bytes);
// The SHA-256 of the bytes as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);
// Standard padded Base64, no line breaks.
std::string b64(std::string_view bytes);

// ---- Records of the save commands ----

// The folder a saved file went to, crossing as one JSON string.
struct Place {
  enum class Code : std::uint8_t { Gallery, Videos, Browser, Photos, Pictures, Download, Downloads };
  using enum Code;
  Code code = Videos;

  Place() = default;
  Place(Code c) : code(c) {}

  // "gallery", "videos", "browser", "photos", "pictures", "download", "downloads".
  std::string_view word() const;
  // A JSON string naming the word, or an object whose single key is the word
  // with a null value; anything else is refused, expecting "enum Place".
  static Read<Place> from_json(const Json& value);
  static std::optional<Place> parse(std::string_view text);
  Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const Place&, const Place&) = default;
};

// Why a save command failed, crossing as one JSON string.
struct SaveError {
  enum class Code : std::uint8_t {
    NoJob,       // "no_job": no open download with that id
    BadChunk,    // "bad_chunk": a chunk the save cannot use
    Short,       // "short": the byte count differs from the announced one
    BadSha,      // "bad_sha": the digest does not match
    BadArg,      // "bad_arg": a bad argument
    Io,          // "io": the file system failed
    OldAndroid,  // "old_android": a system too old for the media library
    Store,       // "store": the file could not be put into its folder
    Other,       // "other": anything else
  };
  using enum Code;
  Code code = Other;

  SaveError() = default;
  SaveError(Code c) : code(c) {}

  std::string_view word() const;
  // As `Place::from_json`, expecting "enum SaveError".
  static Read<SaveError> from_json(const Json& value);
  static std::optional<SaveError> parse(std::string_view text);
  // The value a save command was rejected with, as JSON text: one of the nine
  // words as a string, or as the single key of an object with a null value,
  // white space around it allowed. Anything else counts as "other".
  static SaveError from_rejection(std::string_view text);
  Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const SaveError&, const SaveError&) = default;
};

// Whether a finished download is the file announced: nothing when it is;
// "short" when the byte counts differ (whatever the digests); "bad_sha" when
// their digest, trimmed of white space, differs from ours other than in
// ASCII letter case.
std::optional<SaveError> finish_check(std::uint64_t received, std::uint64_t announced, std::string_view ours,
                                      std::string_view theirs);

// The arguments of `dl_begin`: the proposed file name and the announced length.
struct BeginArgs {
  std::string name;
  std::uint64_t len = 0;

  // Both keys required; refused expecting "struct BeginArgs".
  static Read<BeginArgs> from_json(const Json& value);
  static std::optional<BeginArgs> parse(std::string_view text);
  Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const BeginArgs&, const BeginArgs&) = default;
};

// One chunk of a download for `dl_chunk`, its bytes in Base64 (decoded by
// the native side, which alone decides what it accepts).
struct ChunkB64 {
  std::uint32_t id = 0;   // the job id `dl_begin` answered
  std::uint64_t off = 0;  // the file offset of the chunk's first byte
  std::string b64;

  static Read<ChunkB64> from_json(const Json& value);
  static std::optional<ChunkB64> parse(std::string_view text);
  Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const ChunkB64&, const ChunkB64&) = default;
};

// The arguments of `dl_finish`: the job and the camera's digest text.
struct FinishArgs {
  std::uint32_t id = 0;
  std::string sha256;

  static Read<FinishArgs> from_json(const Json& value);
  static std::optional<FinishArgs> parse(std::string_view text);
  Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const FinishArgs&, const FinishArgs&) = default;
};

// The arguments of `photo_save` and `file_save`: a name and the whole file.
struct PhotoArgs {
  std::string name;
  std::string b64;

  static Read<PhotoArgs> from_json(const Json& value);
  static std::optional<PhotoArgs> parse(std::string_view text);
  Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const PhotoArgs&, const PhotoArgs&) = default;
};

// ---- The download job ----

// Clip lengths are held to 1..600 s; no clip beyond this many bytes is taken.
inline constexpr std::uint64_t kMaxClipSeconds = 600;
inline constexpr std::uint64_t kMaxClipBytes = 268435456;
// A job the camera leaves this long without a word has failed.
inline constexpr std::uint64_t kSilenceMs = 20000;
// The size of the chunks handed to `dl_chunk`, all but the last.
inline constexpr std::size_t kChunkBytes = 262144;

enum class State : std::uint8_t { Preparing, Receiving, Saving, Saved, Failed, Cancelled };

// Why a job failed. The code byte that goes with it is the camera's reason
// (`halmo_proto::dl::Why`) for CameraRefused, a `SaveError::Code` for
// SaveFailed, and 0 otherwise.
enum class FailReason : std::uint8_t { CameraRefused, ConnectionLost, CameraSilent, Damaged, NotConnected, SaveFailed };

// What the page does after an event: send `send` to the camera on the
// download channel when present (always the job's stop message), then act on
// `effect`.
struct Step {
  // Nothing changed for the page.
  struct Nothing {
    friend bool operator==(const Nothing&, const Nothing&) = default;
  };
  // The clip comes: open the native save (`dl_begin`) with this name and length.
  struct Begin {
    std::string name;
    std::uint64_t len = 0;
    friend bool operator==(const Begin&, const Begin&) = default;
  };
  // The bytes just given were taken: push them into the batch.
  struct Chunk {
    friend bool operator==(const Chunk&, const Chunk&) = default;
  };
  // Every byte is here: send the rest of the batch and close the native save
  // (`dl_finish`) with the camera's digest text (empty when it sent none).
  struct Finish {
    std::string sha256;
    friend bool operator==(const Finish&, const Finish&) = default;
  };
  // The job stopped: show its text and abort an open native save.
  struct Changed {
    friend bool operator==(const Changed&, const Changed&) = default;
  };

  std::optional<std::string> send;
  std::variant<Nothing, Begin, Chunk, Finish, Changed> effect;

  friend bool operator==(const Step&, const Step&) = default;
};

class Job {
 public:
  // A job in Preparing whose request `ask()` the page sends now. The length
  // is held to 1..600 s. With `verify` the job hashes the bytes and checks
  // the camera's digest itself (for a page without the native save, which
  // otherwise checks it in `dl_finish`).
  static Job start(std::uint32_t id, std::uint64_t start_s, std::uint64_t dur_s, std::string_view name,
                   std::int32_t tz_min, bool verify, std::uint64_t now_ms);

  // A text message of the download channel: the camera's head or end for
  // this job; anything else changes nothing.
  Step on_text(std::string_view text, std::uint64_t now_ms);
  // Bytes of the clip, taken only while receiving and never past the
  // announced length.
  Step on_binary(std::string_view bytes, std::uint64_t now_ms);
  // The page's timer: 20,000 ms without a word from the camera fails the job.
  Step tick(std::uint64_t now_ms);
  // The user cancels.
  Step cancel();
  // The session's channel closed.
  Step closed();
  // `dl_begin` or `dl_chunk` failed with this code.
  Step write_failed(SaveError error);
  // What `dl_finish` answered; heeded only while saving.
  void saved(const halmo_proto::Result<Place, SaveError>& outcome);
  // Fails the job in any state, sending the stop message when `stop`.
  Step fail(FailReason reason, std::uint8_t code, bool stop);

  // The status line.
  std::string text() const;
  // When the camera's clip ends more than 5 s before the requested end:
  // "Camera chỉ có hình tới HH:MM:SS." in local time.
  std::optional<std::string> note() const;
  // Progress, 0 to 1: while receiving, and 1 once every byte is here.
  std::optional<double> fraction() const;

  std::uint32_t id() const { return id_; }
  const std::string& name() const { return name_; }
  std::uint64_t start_s() const { return start_s_; }
  std::uint64_t dur_s() const { return dur_s_; }
  std::int32_t tz_min() const { return tz_min_; }
  const std::string& ask() const { return ask_; }
  State state() const { return state_; }
  // Where the file went, once Saved.
  std::optional<Place> place() const;
  // Why the job failed, and the code byte, once Failed.
  std::optional<std::pair<FailReason, std::uint8_t>> failure() const;
  // The clip's first and last second as the camera's head gives them.
  const std::optional<std::pair<std::uint64_t, std::uint64_t>>& range() const { return range_; }
  std::uint64_t received() const { return received_; }
  std::uint64_t total() const { return total_; }
  std::uint64_t last_ms() const { return last_ms_; }
  // Whether the job still hashes the bytes it receives.
  bool hashing() const { return hasher_.has_value(); }

 private:
  Job() = default;

  Step on_head(const halmo_proto::dl::Head& head);
  Step on_end(const halmo_proto::dl::End& end);
  Step stop_step() const;
  // Into Failed; the hasher goes, and the stop message with the step when `stop`.
  Step failed(FailReason reason, std::uint8_t code, bool stop);

  std::uint32_t id_ = 0;
  std::string name_;
  std::uint64_t start_s_ = 0;
  std::uint64_t dur_s_ = 1;
  std::int32_t tz_min_ = 0;
  std::string ask_;
  State state_ = State::Preparing;
  Place place_;
  FailReason reason_ = FailReason::Damaged;
  std::uint8_t code_ = 0;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> range_;
  std::uint64_t received_ = 0;
  std::uint64_t total_ = 0;
  std::uint64_t last_ms_ = 0;
  std::optional<halmo_proto::crypto::Sha256> hasher_;
};

// The bytes received and not yet handed to `dl_chunk`. The page pushes after
// each Chunk step and takes a chunk; it clears `busy` when `dl_chunk` for the
// taken chunk has answered, and takes again; after Finish it takes with
// `final` before `dl_finish`.
struct Batch {
  std::string buf;        // bytes waiting
  std::uint64_t off = 0;  // the file offset of the first waiting byte
  bool busy = false;      // a chunk is on its way to the native side

  void push(std::string_view bytes);
  // The next chunk and its file offset: exactly the first 262,144 waiting
  // bytes, or with `final` all of them; nothing while busy, when nothing
  // waits, or (not final) when fewer wait. Taking sets `busy`.
  std::optional<std::pair<std::uint64_t, std::string>> take(bool final);
};

// ---- The download sheet ----

// A clip to download.
struct Plan {
  std::uint64_t start = 0;  // Unix seconds
  std::uint64_t dur = 0;    // seconds
  friend bool operator==(const Plan&, const Plan&) = default;
};

// The length rounded up to whole minutes and held to 60..600 s.
std::uint64_t round_up_min(std::uint64_t secs);
// The lengths offered: 60, 120, 300, 600 and, when it is none of them,
// `round_up_min` of the given length, ascending.
std::vector<std::uint64_t> choices(std::uint64_t secs);
// The clip of an event: from its start, its length rounded up.
Plan plan_event(std::uint64_t start, std::uint64_t end);
// The clip of a tapped second: the first recording span holding it that
// lasts at most 600 s, whole; otherwise one minute from the tap.
Plan plan_at(std::uint64_t t, std::span<const rec::Span> spans);

// A byte count in MB for the sheet, its precision chosen by the total: below
// 10,000,000 bytes one truncated decimal after a comma ("2,3"), else whole
// truncated MB.
std::string mb(std::uint64_t count, std::uint64_t total);
// "Đang tải 1,2 / 2,4 MB": the right-hand figure rounded up, never below the
// true size.
std::string progress_text(std::uint64_t received, std::uint64_t total);
// "khoảng N MB" for a clip of that length at 11 MB a minute.
std::string est_text(std::uint64_t secs);
// "Hình trên thẻ khoảng 11 MB mỗi phút."
std::string rate_text();
// "N phút" from a minute on, else "N giây".
std::string span_label(std::uint64_t secs);
// "Tải đoạn từ HH:MM:SS", the start in local time.
std::string sheet_title(std::uint64_t start_s, std::int32_t tz_min);
// done / total, at most 1; 0 for a total of 0.
double fraction(std::uint64_t done, std::uint64_t total);

}  // namespace halmo_client::dlclip
