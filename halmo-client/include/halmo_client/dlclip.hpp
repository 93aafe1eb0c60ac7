// Files the page hands to the native save commands.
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
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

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

}  // namespace halmo_client::dlclip
