/*
 * Keeps the application up to date. A background task asks each HTTPS endpoint for a release
 * manifest through curl with the compiled roots, downloads a newer package, checks its minisign
 * Ed25519 signature and holds the bytes in memory as the pending update. install, called at exit
 * or by the page, verifies them again, writes them to a new temporary folder, unpacks a ZIP when
 * needed, spawns the NSIS or MSI installer and ends the process. Updater guards the shown status
 * and the pending package with separate mutexes. start must register it before checks, and the
 * plugin registers the Facility with its settings.
 */
#include "halmo_app_lib/update.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "halmo_app_lib/context.hpp"
#include "halmo_app_lib/tls.hpp"
#include "halmo_proto/base64.hpp"
#include "halmo_proto/crypto.hpp"
#include "halmo_proto/fields.hpp"
#include "halmo_proto/text.hpp"
#include "halmo_proto/words.hpp"

// The process's environment, handed to posix_spawn so the installer inherits it.
extern char** environ;

namespace halmo_app_lib::update {

namespace {

namespace fs = std::filesystem;
namespace text = halmo_proto::text;
namespace crypto = halmo_proto::crypto;
using halmo_proto::Err;
using halmo_proto::fields::Fields;

// Shorthands for the two failure kinds most checks report.
Failure other(std::string description) { return Failure{Failure::Kind::Other, std::move(description)}; }
Failure bad_signature(std::string description) { return Failure{Failure::Kind::Signature, std::move(description)}; }

// ---- Words ----

constexpr halmo_proto::words::Table<InstallMode, 3> kInstallModes{{
    {InstallMode::BasicUi, "basicUi"},
    {InstallMode::Quiet, "quiet"},
    {InstallMode::Passive, "passive"},
}};
static_assert(halmo_proto::words::in_order(kInstallModes));

// Cuts the first line off rest, including its "\n", and drops one trailing "\r". Example: rest
// "a\r\nb" yields "a" and leaves "b". With no newline, the whole rest is the line and rest becomes
// empty.
std::string_view first_line_of(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Surrounding whitespace is trimmed before decoding, so blanks around a key or signature line are
// tolerated.
std::optional<std::string> base64_line(std::string_view line) {
  return halmo_proto::base64::decode(text::trim(line));
}

// Copies N bytes starting at at without a bounds check. Every caller checks the decoded length
// first, as read_public_key does with its 42 bytes, which are 2 + 8 + 32.
template <std::size_t N>
std::array<std::uint8_t, N> bytes_at(std::string_view bytes, std::size_t at) {
  std::array<std::uint8_t, N> out{};
  std::memcpy(out.data(), bytes.data() + at, N);
  return out;
}

}  // namespace

// ---- Failures ----

std::string_view short_error(const Failure& failure) {
  // Transport and download-status failures read as a network problem, and signature and UTF-8
  // failures read as a bad signature. Everything else, Other included, reads as a server fault.
  switch (failure.kind) {
    case Failure::Kind::Http:
    case Failure::Kind::DownloadStatus:
      return kNoNetwork;
    case Failure::Kind::Signature:
    case Failure::Kind::NotUtf8:
      return kBadSignature;
    case Failure::Kind::Other:
      break;
  }
  return kServerFault;
}

// ---- The log ----

void append_to_log(const fs::path& folder, std::string_view version, std::string_view event,
                   std::chrono::system_clock::time_point now) {
  // Appends from the task pool and the main thread must not cut and write
  // across each other.
  static std::mutex serial;
  std::lock_guard lock(serial);

  // A folder that cannot be made is ignored here; the open below then fails and the line is
  // dropped.
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  const fs::path file = folder / "update.log";

  std::error_code size_error;
  const std::uintmax_t size = fs::file_size(file, size_error);
  // Once the log grows past kLogLimit, it is cut to its last kLogKeep bytes before the new line is
  // added. A file whose size cannot be read is not cut.
  if (!size_error && size > kLogLimit) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    // When the read fails, the file is left as it is.
    if (in) {
      std::string whole = std::move(content).str();
      std::string_view kept(whole);
      // The cut may land inside a UTF-8 character. Leading continuation bytes (10xxxxxx) are then
      // dropped, so the kept text starts at a character boundary.
      if (kept.size() > kLogKeep) kept = kept.substr(kept.size() - kLogKeep);
      while (!kept.empty() && (static_cast<unsigned char>(kept.front()) & 0xC0) == 0x80) kept.remove_prefix(1);
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out.write(kept.data(), static_cast<std::streamsize>(kept.size()));
    }
  }

  // Each line reads "<seconds since the epoch> v<version> <event>"; a clock before the epoch
  // writes 0.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  std::string line = std::to_string(seconds < 0 ? 0 : seconds);
  line += " v";
  line += version;
  line += ' ';
  line += event;
  line += '\n';

  // O_APPEND puts each write at the current end of the file, and mode 0644 applies only when the
  // file is created here.
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::string_view left(line);
  while (!left.empty()) {
    const ssize_t written = ::write(fd, left.data(), left.size());
    // An interrupted write is retried. A failing or empty write gives up and leaves the line
    // partly written.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    left.remove_prefix(static_cast<std::size_t>(written));
  }
  ::close(fd);
}

// Without a log folder, nothing is written.
void note(const App& app, std::string_view event) {
  const auto folder = app.folders().log();
  if (!folder) return;
  try {
    append_to_log(*folder, app.context().package.version.to_string(), event, std::chrono::system_clock::now());
  } catch (...) {
    // A failing log never fails a check or an install.
  }
}

// ---- Settings ----

Result<Settings, std::string> Settings::from_json(const Json& j) {
  // endpoints defaults to an empty list, which unusable later refuses. An unreadable
  // windows.installMode fails the whole record under the key "windows"; a missing one leaves
  // install_mode at its default.
  return halmo_proto::fields::read_record<Settings>(Fields(j), [](Fields& f) {
    Settings settings;
    settings.endpoints = f.or_default("endpoints", Fields::as_texts, {});
    settings.pubkey = f.text("pubkey");
    if (const Json* windows = f.present("windows")) {
      auto mode = halmo_proto::fields::read_record<std::optional<InstallMode>>(Fields(*windows), [](Fields& w) {
        return w.optional("installMode", Fields::as_word([](std::string_view word) {
                            return halmo_proto::words::parse_word(kInstallModes, word);
                          }));
      });
      if (!mode) {
        f.fail(halmo_proto::fields::of_key("windows", mode.error()));
      } else if (*mode) {
        settings.install_mode = **mode;
      }
    }
    return settings;
  });
}

// ---- Versions and dates ----

namespace {

// Always yields at least one part: "a..b" gives "a", "" and "b", and an empty text gives one empty
// part.
std::vector<std::string_view> split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = s.find(separator);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

// Numeric identifiers rank below any other; an empty one counts as numeric, since all_of over an
// empty range is true. Numbers compare by value: "007" against "10" strips to "7", whose shorter
// length makes it the lower. Other pairs compare as plain text.
int compare_identifiers(std::string_view a, std::string_view b) {
  const bool a_number = std::all_of(a.begin(), a.end(), text::is_ascii_digit);
  const bool b_number = std::all_of(b.begin(), b.end(), text::is_ascii_digit);
  if (a_number != b_number) return a_number ? -1 : 1;
  if (a_number) {
    // Build identifiers may carry leading zeros; compare the values.
    while (a.size() > 1 && a.front() == '0') a.remove_prefix(1);
    while (b.size() > 1 && b.front() == '0') b.remove_prefix(1);
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  }
  return a.compare(b) < 0 ? -1 : (a.compare(b) > 0 ? 1 : 0);
}

// Reads s[at] and s[at + 1] as a number from 0 to 99, or fails when either is out of range or not
// an ASCII digit.
bool two_digits(std::string_view s, std::size_t at, int& out) {
  if (at + 2 > s.size() || !text::is_ascii_digit(s[at]) || !text::is_ascii_digit(s[at + 1])) return false;
  out = (s[at] - '0') * 10 + (s[at + 1] - '0');
  return true;
}

}  // namespace

// Version precedence decides first; build metadata is consulted only on a tie, and none ranks
// below any. Example: "1.0.0+build.2" against "1.0.0+build.10" finds "build" equal, then 2 below
// 10, so -1. When one list is a prefix of the other, the shorter ranks lower.
int compare_versions(const Version& a, const Version& b) {
  if (const int precedence = halmo_shell::compare(a, b); precedence != 0) return precedence;
  if (a.build.empty() || b.build.empty()) {
    if (a.build.empty() == b.build.empty()) return 0;
    return a.build.empty() ? -1 : 1;
  }
  const auto left = split(a.build, '.');
  const auto right = split(b.build, '.');
  for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
    if (const int c = compare_identifiers(left[i], right[i]); c != 0) return c;
  }
  if (left.size() == right.size()) return 0;
  return left.size() < right.size() ? -1 : 1;
}

// Any number of leading "v"s is removed, so "v1.2.3" and "vv1.2.3" both read as 1.2.3.
std::optional<Version> read_version(std::string_view text) {
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  return Version::parse(text);
}

bool is_rfc3339(std::string_view s) {
  // YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)
  if (s.size() < 20) return false;
  // With at least 20 chars, the length of the shortest form "YYYY-MM-DDTHH:MM:SSZ", every fixed
  // index up to 19 read below exists.
  int century = 0, year_rest = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!two_digits(s, 0, century) || !two_digits(s, 2, year_rest) || s[4] != '-' || !two_digits(s, 5, month) ||
      s[7] != '-' || !two_digits(s, 8, day) || (s[10] != 'T' && s[10] != 't') || !two_digits(s, 11, hour) ||
      s[13] != ':' || !two_digits(s, 14, minute) || s[16] != ':' || !two_digits(s, 17, second)) {
    return false;
  }
  const int year = century * 100 + year_rest;
  // Gregorian rule: 2000 is a leap year and 1900 is not, so "1900-02-29" fails.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
  if (hour > 23 || minute > 59 || second > 60) return false;  // 60: a leap second
  std::size_t at = 19;
  // A fraction needs at least one digit and may have any number of them.
  if (s[at] == '.') {
    const std::size_t digits = at + 1;
    at = digits;
    while (at < s.size() && text::is_ascii_digit(s[at])) ++at;
    if (at == digits) return false;
  }
  // A zone is required, so the text may not end after the seconds or the fraction.
  if (at >= s.size()) return false;
  // Lowercase "t" and "z" are accepted as well.
  if (s[at] == 'Z' || s[at] == 'z') return at + 1 == s.size();
  if (s[at] != '+' && s[at] != '-') return false;
  int offset_hour = 0, offset_minute = 0;
  // A numeric offset is exactly "+HH:MM" or "-HH:MM" and must end the text.
  if (at + 6 != s.size() || !two_digits(s, at + 1, offset_hour) || s[at + 3] != ':' ||
      !two_digits(s, at + 4, offset_minute)) {
    return false;
  }
  return offset_hour <= 23 && offset_minute <= 59;
}

// ---- The manifest ----

namespace {

// The absolute URL rule of the manifest: a scheme and what follows it, as
// the URL parser takes it.
bool is_absolute_url(const std::string& url) {
  CURLU* handle = curl_url();
  // A handle that cannot be made is reported as an allocation failure.
  if (handle == nullptr) throw std::bad_alloc();
  // CURLU_NON_SUPPORT_SCHEME lets any scheme through, so only the URL's shape is checked here;
  // perform still limits transfers to HTTPS.
  const bool ok = curl_url_set(handle, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
  curl_url_cleanup(handle);
  return ok;
}

bool is_https_url(const std::string& url) {
  CURLU* handle = curl_url();
  if (handle == nullptr) throw std::bad_alloc();
  // Without flags, curl refuses schemes it does not support, and the scheme must then read exactly
  // "https".
  bool ok = curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
  char* scheme = nullptr;
  ok = ok && curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && std::strcmp(scheme, "https") == 0;
  curl_free(scheme);
  curl_url_cleanup(handle);
  return ok;
}

// Goes through read_version, so a manifest version may carry leading "v"s.
Result<Version, std::string> as_version(const Json& j) {
  const std::string* s = j.as_string();
  if (s == nullptr) return Err(halmo_proto::fields::invalid_type("a string"));
  auto version = read_version(*s);
  if (!version) return Err(std::string("invalid semantic version"));
  return *version;
}

Result<std::string, std::string> as_url(const Json& j) {
  const std::string* s = j.as_string();
  if (s == nullptr) return Err(halmo_proto::fields::invalid_type("a string"));
  if (!is_absolute_url(*s)) return Err(std::string("relative URL without a base"));
  return *s;
}

Result<std::string, std::string> as_date(const Json& j) {
  const std::string* s = j.as_string();
  if (s == nullptr) return Err(halmo_proto::fields::invalid_type("a string"));
  if (!is_rfc3339(*s)) return Err(std::string("invalid RFC 3339 date-time"));
  return *s;
}

Result<PlatformEntry, std::string> as_platform(const Json& j) {
  return halmo_proto::fields::read_record<PlatformEntry>(Fields(j, {.name_keys = true}), [](Fields& f) {
    PlatformEntry entry;
    entry.url = f.required("url", as_url);
    entry.signature = f.text("signature");
    return entry;
  });
}

using Platforms = std::vector<std::pair<std::string, PlatformEntry>>;

// Duplicate keys are refused before any entry is read, and an entry's error is reported under its
// key. The entries keep the object's iteration order.
Result<Platforms, std::string> as_platforms(const Json& j) {
  const halmo_proto::json::Object* members = j.as_object();
  if (members == nullptr) return Err(halmo_proto::fields::invalid_type("a map"));
  if (j.has_duplicate_keys()) return Err(std::string(halmo_proto::fields::kDuplicateField));
  Platforms platforms;
  for (const auto& [key, value] : *members) {
    auto entry = as_platform(value);
    if (!entry) return Err(halmo_proto::fields::of_key(key, entry.error()));
    platforms.emplace_back(key, std::move(entry).value());
  }
  return platforms;
}

}  // namespace

Result<Manifest, std::string> Manifest::from_json(const Json& j) {
  return halmo_proto::fields::read_record<Manifest>(Fields(j, {.name_keys = true}), [](Fields& f) {
    Manifest m;
    // The version may be given as "version" or as "name", but not both and not neither.
    auto by_version = f.if_given("version", as_version);
    auto by_name = f.if_given("name", as_version);
    // f.ok() keeps these two checks from adding to an error already met.
    if (f.ok() && by_version && by_name) f.fail(std::string(halmo_proto::fields::kDuplicateField) + " `version`");
    if (f.ok() && !by_version && !by_name) f.fail(halmo_proto::fields::missing_field("version"));
    if (by_version) m.version = std::move(*by_version);
    if (by_name) m.version = std::move(*by_name);
    m.notes = f.opt_text("notes");
    m.pub_date = f.optional("pub_date", as_date);
    m.platforms = f.optional("platforms", as_platforms);
    m.url = f.optional("url", as_url);
    m.signature = f.opt_text("signature");
    // Without a platforms map, the top-level url and signature are required; with one, they may be
    // absent.
    if (!m.platforms) {
      if (!m.url) f.fail(halmo_proto::fields::missing_field("url"));
      if (!m.signature) f.fail(halmo_proto::fields::missing_field("signature"));
    }
    return m;
  });
}

Result<std::optional<Release>, Failure> release_for(const Manifest& manifest, const Version& running) {
  // A manifest version equal to or below the running one means no update, reported as an empty
  // optional rather than as a failure.
  if (compare_versions(manifest.version, running) <= 0) return std::optional<Release>();
  Release release;
  release.version = manifest.version.to_string();
  if (manifest.platforms) {
    const PlatformEntry* found = nullptr;
    // kTargets are tried in their order, and the first one present in platforms wins; the loop
    // below only builds the error text.
    for (const std::string_view target : kTargets) {
      const auto it = std::find_if(manifest.platforms->begin(), manifest.platforms->end(),
                                   [target](const auto& entry) { return entry.first == target; });
      if (it != manifest.platforms->end()) {
        found = &it->second;
        break;
      }
    }
    if (found == nullptr) {
      std::string tried;
      for (const std::string_view target : kTargets) {
        if (!tried.empty()) tried += " or ";
        tried += '`';
        tried += target;
        tried += '`';
      }
      return Err(other("the platform " + tried + " was not found in the release JSON's `platforms` object"));
    }
    release.url = found->url;
    release.signature = found->signature;
  } else {
    // Present here, because from_json requires url and signature when there is no platforms map.
    release.url = *manifest.url;
    release.signature = *manifest.signature;
  }
  return std::optional<Release>(std::move(release));
}

// ---- Minisign ----

namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

}  // namespace

// The key file's second line decodes to 42 bytes: "Ed", an 8-byte key id at 2 and the 32-byte
// public key at 10. Lines after the second are ignored.
Result<PublicKey, std::string> read_public_key(std::string_view file) {
  std::string_view rest = file;
  const std::string_view comment = first_line_of(rest);
  if (!comment.starts_with(kUntrusted)) return Err(std::string("the public key has no untrusted comment line"));
  // Checks that a line follows before reading it as the key.
  if (text::trim(rest).empty()) return Err(std::string("the public key file ends before its key"));
  const auto bytes = base64_line(first_line_of(rest));
  if (!bytes) return Err(std::string("the public key line is not Base64"));
  if (bytes->size() != 42 || !bytes->starts_with("Ed")) {
    return Err(std::string("the public key is not an Ed25519 minisign key"));
  }
  PublicKey key;
  key.key_id = bytes_at<8>(*bytes, 2);
  key.key = bytes_at<32>(*bytes, 10);
  return key;
}

// The signature file holds four lines: an untrusted comment, then 74 bytes of algorithm (2), key
// id (8) and signature (64), then a trusted comment, then a 64-byte global signature. Lines past
// the fourth are ignored.
Result<Signature, std::string> read_signature(std::string_view file) {
  std::string_view rest = file;
  if (!first_line_of(rest).starts_with(kUntrusted)) {
    return Err(std::string("the signature has no untrusted comment line"));
  }
  const auto signature = base64_line(first_line_of(rest));
  if (!signature) return Err(std::string("the signature line is not Base64"));
  if (signature->size() != 74) return Err(std::string("the signature line has the wrong length"));
  const std::string_view trusted = first_line_of(rest);
  if (!trusted.starts_with(kTrusted)) return Err(std::string("the signature has no trusted comment line"));
  if (text::trim(rest).empty()) return Err(std::string("the signature file ends before its global signature"));
  const auto global = base64_line(first_line_of(rest));
  if (!global) return Err(std::string("the global signature is not Base64"));
  if (global->size() != 64) return Err(std::string("the global signature has the wrong length"));

  Signature out;
  const std::string_view algorithm = std::string_view(*signature).substr(0, 2);
  // "ED" marks a signature over the BLAKE2b-512 digest of the package, and "Ed" one over its raw
  // bytes; any other pair is refused.
  if (algorithm == "ED") {
    out.prehashed = true;
  } else if (algorithm != "Ed") {
    return Err(std::string("the signature algorithm is not supported"));
  }
  out.key_id = bytes_at<8>(*signature, 2);
  out.signature = bytes_at<64>(*signature, 10);
  // The trusted comment is kept exactly as written after its prefix, since the global signature
  // covers those bytes.
  out.trusted_comment = std::string(trusted.substr(kTrusted.size()));
  out.global_signature = bytes_at<64>(*global, 0);
  return out;
}

std::optional<Failure> verify(std::string_view pubkey_b64, std::string_view signature_b64, std::string_view bytes,
                              const Version& announced) {
  // Checks run in a fixed order. Both texts must decode from Base64 and be UTF-8, the key and
  // signature must parse, and their key ids must agree. Then the package signature must verify,
  // and the global signature must verify over the signature bytes followed by the trusted comment.
  // Last, every "version:" field of the trusted comment must equal the announced version.
  const auto key_file = halmo_proto::base64::decode(pubkey_b64);
  // Base64 failures are Other, so short_error shows them as a server fault, while UTF-8 failures
  // show as a bad signature.
  if (!key_file) return other("the public key is not Base64");
  if (!text::valid_utf8(*key_file)) return Failure{Failure::Kind::NotUtf8, "the public key is not UTF-8 text"};
  const auto signature_file = halmo_proto::base64::decode(signature_b64);
  if (!signature_file) return other("the signature is not Base64");
  if (!text::valid_utf8(*signature_file)) {
    return Failure{Failure::Kind::NotUtf8, "the signature is not UTF-8 text"};
  }
  const auto key = read_public_key(*key_file);
  if (!key) return bad_signature(key.error());
  const auto signature = read_signature(*signature_file);
  if (!signature) return bad_signature(signature.error());

  if (signature->key_id != key->key_id) {
    return bad_signature("the signature was made with another key (key id " +
                         text::hex(std::string_view(reinterpret_cast<const char*>(signature->key_id.data()), 8)) +
                         ")");
  }
  // The digest is computed only for prehashed signatures; otherwise the default digest is never
  // read.
  const crypto::Blake2b512Digest digest = signature->prehashed ? crypto::blake2b_512(bytes) : crypto::Blake2b512Digest{};
  if (!crypto::ed25519_verify(key->key, signature->prehashed ? crypto::view(digest) : bytes, signature->signature)) {
    return bad_signature("the package signature does not verify");
  }
  std::string global(reinterpret_cast<const char*>(signature->signature.data()), signature->signature.size());
  global += signature->trusted_comment;
  if (!crypto::ed25519_verify(key->key, global, signature->global_signature)) {
    return bad_signature("the signature of the trusted comment does not verify");
  }

  // Fields are tab-separated. A comment with no "version:" field passes, and with several, each
  // must match. Example: "timestamp:1\tversion:v1.2.3" with announced 1.2.3 passes.
  for (const std::string_view field : split(signature->trusted_comment, '\t')) {
    constexpr std::string_view kField = "version:";
    if (!field.starts_with(kField)) continue;
    const std::string_view value = text::trim(field.substr(kField.size()));
    const auto signed_version = read_version(value);
    // A version mismatch is reported as Other, not as a signature failure.
    if (!signed_version || *signed_version != announced) {
      return other("the signed version " + std::string(value) + " differs from the announced " +
                   announced.to_string());
    }
  }
  return std::nullopt;
}

// ---- The HTTP client ----

namespace {

constexpr std::string_view kUserAgent = "halmo-updater/1.0";
constexpr long kConnectTimeoutSeconds = 30;
// A transfer that moves less than a byte a second for this long has stalled:
// without an end, one dead server would keep every later check waiting.
constexpr long kStallSeconds = 60;
constexpr long kMaxRedirects = 5;

// Record shared between perform and on_body for one request.
struct Exchange {
  // Set only during the transfer, so that on_body can ask curl for the status.
  CURL* easy = nullptr;  // while the request runs
  long status = 0;       // the final response's, once it ended
  std::string body;
  // Manifests and packages share the same limit of kMaxPackage bytes.
  std::uint64_t cap = kMaxPackage;
  bool too_large = false;
  // Set when a download received a body with a non-2xx status.
  bool bad_status = false;
  bool is_download = false;
  // Progress callback; set only for downloads.
  const OnChunk* on_chunk = nullptr;
  char error[CURL_ERROR_SIZE] = {};
};

// Stays 0 when no response was received.
long status_of(CURL* easy) {
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

// Called by curl for each chunk of body. For a non-2xx status, a download is aborted, since
// returning fewer bytes than given makes curl fail the transfer. A manifest's bytes are instead
// dropped, and its status is left for the caller to judge.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::size_t length = size * count;
  const long status = status_of(exchange.easy);
  if (status < 200 || status > 299) {
    if (exchange.is_download) {
      exchange.bad_status = true;
      return 0;  // the body of a refusal is of no use
    }
    return length;
  }
  // The cap is also enforced here as bytes arrive, and the partial body is freed at once.
  if (exchange.body.size() + length > exchange.cap) {
    exchange.too_large = true;
    exchange.body.clear();
    exchange.body.shrink_to_fit();
    return 0;
  }
  exchange.body.append(data, length);
  if (exchange.on_chunk != nullptr && *exchange.on_chunk) {
    curl_off_t announced = -1;
    // curl reports -1 when the length is unknown, which is passed on as no total.
    curl_easy_getinfo(exchange.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    (*exchange.on_chunk)(length, announced >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(announced))
                                                : std::nullopt);
  }
  return length;
}

// Deleters so the handle and the header list are freed on every return and on throw.
struct EasyFree {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

Failure too_large() {
  return other("the server sent more than " + std::to_string(kMaxPackage) + " bytes");
}

// One GET; the result code with the exchange's record.
CURLcode perform(const tls::Roots& roots, const std::string& url, std::string_view accept, Exchange& exchange) {
  if (tls::init_curl_once() != CURLE_OK) throw std::bad_alloc();
  std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
  if (!easy) throw std::bad_alloc();
  exchange.easy = easy.get();
  const std::string accept_line = "Accept: " + std::string(accept);
  std::unique_ptr<curl_slist, ListFree> headers(curl_slist_append(nullptr, accept_line.c_str()));
  if (!headers) throw std::bad_alloc();
  CURL* e = easy.get();
  if (const auto refused = tls::configure(e, roots)) return refused->code;
  // Only HTTPS is used, also after redirects. The empty proxy string turns proxies off, including
  // any from the environment, and NOSIGNAL keeps curl from using signals. A transfer moving under
  // 1 byte a second for kStallSeconds is aborted, and a size announced above cap fails with
  // CURLE_FILESIZE_EXCEEDED.
  const CURLcode settings[] = {
      curl_easy_setopt(e, CURLOPT_URL, url.c_str()),
      curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L),
      curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https"),
      curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https"),
      curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L),
      curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects),
      curl_easy_setopt(e, CURLOPT_PROXY, ""),
      curl_easy_setopt(e, CURLOPT_USERAGENT, kUserAgent.data()),
      curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get()),
      curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds),
      curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L),
      curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, kStallSeconds),
      curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(exchange.cap)),
      curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body),
      curl_easy_setopt(e, CURLOPT_WRITEDATA, &exchange),
      curl_easy_setopt(e, CURLOPT_ERRORBUFFER, exchange.error),
  };
  // The first option curl refuses ends the request with its code.
  for (const CURLcode code : settings) {
    if (code != CURLE_OK) return code;
  }
  const CURLcode result = curl_easy_perform(e);
  exchange.status = status_of(e);
  // The handle is freed on return, so on_body must no longer reach it.
  exchange.easy = nullptr;
  return result;
}

// curl's error buffer holds the detailed message when curl wrote one; otherwise the code's generic
// text is used.
Failure http_failure(CURLcode code, const Exchange& exchange) {
  std::string description = "error sending request: ";
  description += exchange.error[0] != '\0' ? exchange.error : curl_easy_strerror(code);
  return Failure{Failure::Kind::Http, std::move(description)};
}

}  // namespace

Http::Http(std::shared_ptr<const tls::Roots> roots) : roots_(std::move(roots)) {}

Result<Http::Reply, Failure> Http::get_manifest(const std::string& url) const {
  Exchange exchange;
  const CURLcode code = perform(*roots_, url, "application/json", exchange);
  // A body cut off at the cap also makes curl fail with a write error, so the size is reported
  // first.
  if (exchange.too_large || code == CURLE_FILESIZE_EXCEEDED) return Err(too_large());
  if (code != CURLE_OK) return Err(http_failure(code, exchange));
  // A non-2xx reply comes back as a Reply with its status and an empty body, not as a failure;
  // find_release decides what it means.
  return Reply{exchange.status, std::move(exchange.body)};
}

Result<std::string, Failure> Http::download(const std::string& url, const OnChunk& on_chunk) const {
  Exchange exchange;
  exchange.is_download = true;
  exchange.on_chunk = &on_chunk;
  const CURLcode code = perform(*roots_, url, "application/octet-stream", exchange);
  const long status = exchange.status;
  // The status check comes first. A refused download makes on_body return 0, which curl reports as
  // a write error, and the status is the better reason. Example: a 404 answer reads "Download
  // request failed with status: 404". A non-2xx reply with no body never reaches on_body and is
  // caught by the second test.
  if (exchange.bad_status || (code == CURLE_OK && (status < 200 || status > 299))) {
    return Err(Failure{Failure::Kind::DownloadStatus, "Download request failed with status: " + std::to_string(status)});
  }
  if (exchange.too_large || code == CURLE_FILESIZE_EXCEEDED) return Err(too_large());
  if (code != CURLE_OK) return Err(http_failure(code, exchange));
  return std::move(exchange.body);
}

// ---- Installing ----

std::optional<PackageKind> package_kind(std::string_view bytes) {
  using namespace std::string_view_literals;
  // Only the leading bytes decide. ZIP is tried before the executable and MSI checks, and anything
  // else is no known kind.
  constexpr std::string_view kZip[] = {"PK\x03\x04"sv, "PK\x05\x06"sv, "PK\x07\x08"sv, "PK00PK\x03\x04"sv};
  for (const std::string_view magic : kZip) {
    if (bytes.starts_with(magic)) return PackageKind::Zip;
  }
  if (bytes.starts_with("MZ"sv)) return PackageKind::Nsis;
  if (bytes.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv)) return PackageKind::Msi;
  return std::nullopt;
}

std::string quote_argument(std::string_view argument) {
  const bool wrap = argument.empty() || argument.find_first_of(" \t/") != std::string_view::npos;
  std::string out;
  if (wrap) out += '"';
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  if (wrap) {
    out.append(backslashes * 2, '\\');
    out += '"';
  } else {
    out.append(backslashes, '\\');
  }
  return out;
}

namespace {

// Joins with single spaces and adds no quoting of its own.
std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += ' ';
    out += part;
  }
  return out;
}

// The program's arguments as one Windows command line.
std::string command_line(std::span<const std::string> arguments) {
  std::vector<std::string> quoted;
  for (const std::string& argument : arguments) quoted.push_back(quote_argument(argument));
  return join(quoted);
}

}  // namespace

Command nsis_command(const std::string& installer, InstallMode mode, bool relaunch,
                     std::span<const std::string> program_arguments) {
  // Builds both the raw argument list for posix_spawn and the quoted parameter string. Quiet adds
  // /S and Passive adds /P, and /UPDATE is always present. With relaunch, /R follows unless the
  // mode is BasicUi, then /ARGS and the program's arguments. Example: Passive with relaunch and
  // the argument "a b" gives /P /UPDATE /R /ARGS "a b".
  Command command;
  command.file = installer;
  std::vector<std::string> written;
  auto add = [&](std::string raw, std::string shown) {
    command.arguments.push_back(std::move(raw));
    written.push_back(std::move(shown));
  };
  if (mode == InstallMode::Quiet) add("/S", "/S");
  if (mode == InstallMode::Passive) add("/P", "/P");
  add("/UPDATE", "/UPDATE");
  if (relaunch) {
    if (mode != InstallMode::BasicUi) add("/R", "/R");
    add("/ARGS", "/ARGS");
    for (const std::string& argument : program_arguments) add(argument, quote_argument(argument));
  }
  command.parameters = join(written);
  return command;
}

Command msi_command(const std::string& package, InstallMode mode, bool relaunch,
                    std::span<const std::string> program_arguments, const std::optional<std::string>& systemroot) {
  Command command;
  // msiexec comes from SYSTEMROOT's System32 folder when that is given, else by bare name.
  command.file = systemroot ? *systemroot + "\\System32\\msiexec.exe" : "msiexec.exe";
  std::vector<std::string> written;
  auto add = [&](std::string raw, std::string shown) {
    command.arguments.push_back(std::move(raw));
    written.push_back(std::move(shown));
  };
  add("/i", "/i");
  // The package path is always quoted in the shown parameters.
  add(package, "\"" + package + "\"");
  constexpr std::string_view kSwitches[] = {"/qb+", "/quiet", "/passive"};
  // The mode's underlying value indexes the switch list, so the switch follows the enum's order.
  const std::string mode_switch(kSwitches[static_cast<std::size_t>(mode)]);
  add(mode_switch, mode_switch);
  add("/promptrestart", "/promptrestart");
  if (relaunch) {
    add("AUTOLAUNCHAPP=True", "AUTOLAUNCHAPP=True");
    // The value is the program's command line; inside the quoted property
    // value msiexec reads a doubled quote as one.
    const std::string line = command_line(program_arguments);
    std::string doubled;
    for (const char c : line) {
      if (c == '"') doubled += '"';
      doubled += c;
    }
    // Example: the program argument "a b" gives the line "a b" with its quotes, which is written
    // as LAUNCHAPPARGS="""a b""".
    add("LAUNCHAPPARGS=" + line, "LAUNCHAPPARGS=\"" + doubled + "\"");
  }
  command.parameters = join(written);
  return command;
}

namespace {

// The launcher's codes, and the errors of this platform they stand for.
struct LaunchCode {
  // A launcher code together with one platform error it stands for; several errors share a code.
  int code;
  int error;
};
// posix_spawn errors not listed here map to 0 in launch_process.
constexpr LaunchCode kLaunchCodes[] = {
    {2, ENOENT},        {3, ENOTDIR}, {3, ELOOP},      {3, ENAMETOOLONG}, {5, EACCES}, {5, EPERM},
    {5, EISDIR},        {8, ENOMEM},  {8, E2BIG},      {11, ENOEXEC},     {11, ELIBBAD}, {26, ETXTBSY},
};

// A started process: any result above 32.
constexpr int kStarted = 42;

}  // namespace

// argv[0] is the file itself. posix_spawn takes the path as given without a PATH search, so a bare
// "msiexec.exe" is looked up in the current folder. The child is not waited for.
int launch_process(const Command& command) {
  std::vector<std::string> owned;
  owned.reserve(command.arguments.size() + 1);
  owned.push_back(command.file);
  owned.insert(owned.end(), command.arguments.begin(), command.arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : owned) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, command.file.c_str(), nullptr, nullptr, argv.data(), environ);
  if (error == 0) return kStarted;
  for (const LaunchCode& known : kLaunchCodes) {
    if (known.error == error) return known.code;
  }
  return 0;
}

std::string launch_failure_text(int code) {
  // Codes 0 and 26 to 32 get fixed texts. Codes 2, 3, 5, 8 and 11 are described by the platform
  // error listed for them below, and any other code is named by its number.
  switch (code) {
    case 0:
      return "the system is out of memory or resources";
    case 26:
      return "a sharing violation occurred";
    case 27:
    case 31:
      return "no application is associated with the installer";
    case 28:
    case 29:
    case 30:
      return "the DDE transaction failed";
    case 32:
      return "the specified DLL was not found";
    default:
      break;
  }
  constexpr LaunchCode kMessages[] = {{2, ENOENT}, {3, ENOTDIR}, {5, EACCES}, {8, ENOMEM}, {11, ENOEXEC}};
  for (const LaunchCode& known : kMessages) {
    if (known.code == code) return std::strerror(known.error);
  }
  return "ShellExecuteW failed with code " + std::to_string(code);
}

// ---- ZIP ----

namespace {

// Little-endian reads without bounds checks; unzip checks each offset before it reads.
std::uint32_t le16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
}
std::uint32_t le32(std::string_view bytes, std::size_t at) { return le16(bytes, at) | le16(bytes, at + 2) << 16; }

// The ZIP signatures of the end record, a directory entry and a local header, followed by the
// fixed lengths of those three records.
constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint32_t kDirectoryEntry = 0x02014b50;
constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kEntrySize = 46;
constexpr std::size_t kLocalSize = 30;
// The host value whose attributes carry a Unix file mode in their upper 16 bits.
constexpr unsigned kUnixHost = 3;

// Where a name may not lead: out of the folder, or through a link.
std::optional<std::string> unsafe_name(std::string_view name) {
  if (name.empty()) return "an entry has no name";
  if (name.find('\0') != std::string_view::npos) return "an entry name holds a NUL byte";
  if (name.find('\\') != std::string_view::npos) return "an entry name holds a backslash";
  if (name.front() == '/') return "an entry name is absolute";
  const auto parts = split(name, '/');
  // A colon in the first component, as in "C:x", also counts as absolute.
  if (parts.front().find(':') != std::string_view::npos) return "an entry name is absolute";
  for (const std::string_view part : parts) {
    // Only whole ".." components are refused: "a/../b" fails, while "a..b" and "./x" pass.
    if (part == "..") return "an entry name leads out of the folder";
  }
  return std::nullopt;
}

// The entry's bytes, inflated when needed, checked against size and CRC.
std::optional<std::string> entry_bytes(std::string_view stored, unsigned method, std::uint32_t size,
                                       std::uint32_t crc, std::string& out) {
  // Method 0 is stored and 8 is deflate. Stored bytes must match the declared size exactly.
  if (method == 0) {
    if (stored.size() != size) return "a stored entry's sizes differ";
    out.assign(stored);
  } else if (method == 8) {
    // out is sized to the declared size up front, so inflation can never write past it.
    out.assign(size, '\0');
    z_stream stream{};
    // Negative window bits select raw deflate with no zlib header, as ZIP stores it.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return "the inflater cannot start";
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stored.data()));
    stream.avail_in = static_cast<uInt>(stored.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    int result = inflate(&stream, Z_FINISH);
    if (result == Z_BUF_ERROR && stream.avail_out == 0) {
      // Full at the declared size: the stream must end there.
      unsigned char spare = 0;
      stream.next_out = &spare;
      stream.avail_out = 1;
      result = inflate(&stream, Z_FINISH);
      if (stream.avail_out == 0) result = Z_DATA_ERROR;
    }
    const uLong produced = stream.total_out;
    inflateEnd(&stream);
    // Both the end of the stream and the exact declared size are required.
    if (result != Z_STREAM_END || produced != size) return "a deflated entry does not inflate to its size";
  } else {
    return "an entry uses a compression method other than stored or deflate";
  }
  // The CRC is taken over the output, so stored entries are checked too.
  const uLong sum = crc32(0L, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size()));
  if (sum != crc) return "an entry's CRC does not match";
  return std::nullopt;
}

std::optional<std::string> write_new_file(const fs::path& path, std::string_view bytes) {
  // O_EXCL fails when the name exists and O_NOFOLLOW when the last component is a link, so no
  // existing file is overwritten. New files get mode 0600. A failure in mid-write leaves the
  // partial file in place.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return "cannot create " + path.string() + ": " + std::strerror(errno);
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      const int error = errno;
      ::close(fd);
      return "cannot write " + path.string() + ": " + std::strerror(error);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::close(fd) != 0) return "cannot write " + path.string() + ": " + std::strerror(errno);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> unzip(std::string_view archive, const fs::path& folder) {
  // Reads the archive from its end. The end record gives the central directory, and each directory
  // entry leads to its local header and data. Entries are checked, inflated and written in
  // directory order, and an error stops the walk, leaving entries already written in the folder.
  if (archive.size() < kEndSize) return "the archive is too short";
  // The end record sits in the last 22 bytes plus a comment of at most 65,535.
  std::size_t end = archive.size() - kEndSize;
  // Example: in a 70,000-byte archive the end record can only start from byte 70,000 - 22 - 65,535
  // = 4,443 onward.
  const std::size_t lowest = archive.size() > kEndSize + 0xFFFF ? archive.size() - kEndSize - 0xFFFF : 0;
  for (;;) {
    // A signature counts only if its comment length reaches exactly to the end of the archive, so
    // a signature inside data or a comment is passed over.
    if (le32(archive, end) == kEndOfDirectory && end + kEndSize + le16(archive, end + 20) == archive.size()) break;
    if (end == lowest) return "the archive has no end record";
    --end;
  }
  const std::uint32_t count = le16(archive, end + 10);
  const std::uint32_t directory_size = le32(archive, end + 12);
  const std::uint32_t directory_offset = le32(archive, end + 16);
  // The disk numbers must be 0, and the entries on this disk must equal the total.
  if (le16(archive, end + 4) != 0 || le16(archive, end + 6) != 0 || le16(archive, end + 8) != count) {
    return "the archive spans several disks";
  }
  // All-ones values mean the real number sits in a ZIP64 record, which is not read.
  if (count == 0xFFFF || directory_size == 0xFFFFFFFF || directory_offset == 0xFFFFFFFF) {
    return "the archive needs ZIP64";
  }
  if (directory_size > end) return "the archive's directory does not fit";
  // Bytes before the archive proper (a marker, a stub) shift every offset.
  const std::size_t directory = end - directory_size;
  if (directory < directory_offset) return "the archive's directory does not fit";
  // Example: a 100-byte stub before the archive puts the directory 100 bytes past its recorded
  // offset, so shift is 100 and is added to every local header offset.
  const std::size_t shift = directory - directory_offset;

  std::size_t at = directory;
  std::string bytes;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (at + kEntrySize > end || le32(archive, at) != kDirectoryEntry) return "a directory entry is broken";
    // The high byte of the "version made by" field names the host system.
    const unsigned host = le16(archive, at + 4) >> 8;
    const std::uint32_t flags = le16(archive, at + 8);
    const unsigned method = le16(archive, at + 10);
    const std::uint32_t crc = le32(archive, at + 16);
    const std::uint32_t packed = le32(archive, at + 20);
    const std::uint32_t size = le32(archive, at + 24);
    const std::size_t name_length = le16(archive, at + 28);
    const std::size_t extra_length = le16(archive, at + 30);
    const std::size_t comment_length = le16(archive, at + 32);
    const std::uint32_t attributes = le32(archive, at + 38);
    // local may point past the archive; it is checked before it is read below.
    const std::size_t local = shift + le32(archive, at + 42);
    if (at + kEntrySize + name_length + extra_length + comment_length > end) return "a directory entry is broken";
    const std::string_view name = archive.substr(at + kEntrySize, name_length);
    at += kEntrySize + name_length + extra_length + comment_length;

    if (auto unsafe = unsafe_name(name)) return unsafe;
    // For Unix hosts the upper 16 attribute bits hold the file mode, and symbolic links are
    // refused.
    if (host == kUnixHost && ((attributes >> 16) & S_IFMT) == S_IFLNK) return "an entry is a link";
    // Bit 0 of the general flags marks encryption.
    if ((flags & 1) != 0) return "an entry is encrypted";
    if (packed == 0xFFFFFFFF || size == 0xFFFFFFFF) return "the archive needs ZIP64";

    const fs::path target = folder / fs::path(std::string(name));
    std::error_code error;
    // A name ending in "/" is a directory entry: the directory is created, and there is no data to
    // write.
    if (name.back() == '/') {
      fs::create_directories(target, error);
      if (error) return "cannot create " + target.string() + ": " + error.message();
      continue;
    }
    if (local + kLocalSize > archive.size() || le32(archive, local) != kLocalHeader) return "a local header is broken";
    // The local header has its own name and extra lengths at 26 and 28, which may differ from the
    // directory's, so the start of the data is computed from them.
    const std::size_t data = local + kLocalSize + le16(archive, local + 26) + le16(archive, local + 28);
    // Written as a subtraction so that the sum cannot overflow.
    if (data > archive.size() || archive.size() - data < packed) return "an entry's data does not fit";
    if (auto broken = entry_bytes(archive.substr(data, packed), method, size, crc, bytes)) return broken;
    // Parents are created for files whose folders have no entry of their own.
    fs::create_directories(target.parent_path(), error);
    if (error) return "cannot create " + target.parent_path().string() + ": " + error.message();
    if (auto failed = write_new_file(target, bytes)) return failed;
  }
  return std::nullopt;
}

// ---- The facility ----

namespace {

// The update facility of one application: its settings, its own client and
// what it runs on. Registered by the plugin when the application is built.
struct Facility {
  // http is built from options.roots after options was moved in; this works because options is
  // declared before http and so is initialized first.
  Facility(Settings s, Options o) : settings(std::move(s)), options(std::move(o)), http(options.roots) {}

  Settings settings;
  Options options;
  Http http;
};

// The program's own arguments, after its path.
std::vector<std::string> process_arguments() {
  // /proc/self/cmdline lists the arguments separated by NUL bytes. An unreadable file gives an
  // empty list, and the first element, the program path, is dropped.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> arguments;
  for (std::string argument; std::getline(in, argument, '\0');) arguments.push_back(argument);
  if (!arguments.empty()) arguments.erase(arguments.begin());
  return arguments;
}

// Operation 1: an updater from the settings, or why none can be built.
std::optional<Failure> unusable(const Facility* facility) {
  // Checks only the configuration and makes no request.
  if (facility == nullptr) return other("the update facility is not set up");
  if (facility->settings.endpoints.empty()) return other("the updater has no endpoint");
  for (const std::string& endpoint : facility->settings.endpoints) {
    if (!is_https_url(endpoint)) return other("the updater endpoint must be an https URL: " + endpoint);
  }
  return std::nullopt;
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains the pattern is not
  // replaced again.
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
}

std::string endpoint_url(std::string endpoint, const std::string& running) {
  // Both the literal "{{name}}" form and its percent-encoded "%7B%7Bname%7D%7D" form are replaced.
  // Example: "/{{target}}/{{current_version}}" with running version 1.2.0 becomes
  // "/windows/1.2.0". target, arch and bundle_type are fixed values.
  const std::pair<std::string_view, std::string_view> values[] = {
      {"current_version", running}, {"target", "windows"}, {"arch", "x86_64"}, {"bundle_type", "nsis"}};
  for (const auto& [name, value] : values) {
    replace_all(endpoint, "{{" + std::string(name) + "}}", value);
    replace_all(endpoint, "%7B%7B" + std::string(name) + "%7D%7D", value);
  }
  return endpoint;
}

// Operation 2: the manifest, one endpoint after the other.
Result<std::optional<Release>, Failure> find_release(const Facility& facility, const Version& running) {
  // Endpoints are tried in order. A transport failure is remembered and the next endpoint tried, a
  // non-2xx reply is skipped without being remembered, and 204 means no update. The first 2xx
  // reply decides, and a body that does not parse fails without trying further endpoints. When
  // every endpoint fails, the last transport failure is returned, or kNoManifest when there was
  // none.
  std::optional<Failure> remembered;
  for (const std::string& endpoint : facility.settings.endpoints) {
    auto reply = facility.http.get_manifest(endpoint_url(endpoint, running.to_string()));
    if (!reply) {
      remembered = reply.error();
      continue;
    }
    if (reply->status == 204) return std::optional<Release>();
    if (reply->status < 200 || reply->status > 299) continue;
    const auto parsed = halmo_proto::json::parse_with_error(reply->body);
    if (!parsed) {
      return Err(Failure{Failure::Kind::Http, "error decoding response body: " + parsed.error()});
    }
    const auto manifest = Manifest::from_json(*parsed);
    if (!manifest) return Err(other("the release JSON cannot be read: " + manifest.error()));
    return release_for(*manifest, running);
  }
  if (remembered) return Err(std::move(*remembered));
  return Err(other(std::string(kNoManifest)));
}

}  // namespace

Options platform_options() {
  // roots, sleep and launch are the real ones, and the arguments are read once here.
  Options options;
  options.roots = tls::Roots::compiled();
  options.sleep = [](std::chrono::seconds pause) { return halmo_shell::sleep(pause); };
  options.launch = launch_process;
  options.arguments = process_arguments();
  return options;
}

halmo_shell::Plugin plugin(Options options) {
  // The settings are parsed when the plugin runs while the application is built. A parse error is
  // returned as the plugin's error text, and no Facility is registered. Each Facility gets its own
  // copy of options.
  return halmo_shell::Plugin{
      "updater", [options = std::move(options)](App& app, const Json& json) -> std::optional<std::string> {
        auto settings = Settings::from_json(json);
        if (!settings) return settings.error();
        app.manage(std::make_shared<Facility>(std::move(settings).value(), options));
        return std::nullopt;
      }};
}

// ---- The updater state ----

void Updater::show(const Change& change) {
  // Each change sets the shown status under the lock. UpToDate, Downloading and Downloaded reset
  // every field. Checking, SameReady and Installing change only the state, so the version and
  // progress stay; CheckFailed keeps them too and sets the error. Progress adds its length to got
  // and sets total, which is 0 when unknown.
  std::lock_guard lock(status_mutex_);
  Shown& s = status_;
  std::visit(
      [&s](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, change::Checking>) {
          s.state = kChecking;
        } else if constexpr (std::is_same_v<C, change::UpToDate>) {
          s = Shown{kUpToDate, std::nullopt, std::nullopt, 0, 0};
        } else if constexpr (std::is_same_v<C, change::SameReady>) {
          s.state = kReady;
        } else if constexpr (std::is_same_v<C, change::Downloading>) {
          s = Shown{kDownloading, c.version, std::nullopt, 0, 0};
        } else if constexpr (std::is_same_v<C, change::Progress>) {
          s.got += c.length;
          s.total = c.total.value_or(0);
        } else if constexpr (std::is_same_v<C, change::Downloaded>) {
          s = Shown{kReady, c.version, std::nullopt, 0, 0};
        } else if constexpr (std::is_same_v<C, change::CheckFailed>) {
          s.state = kError;
          s.error = std::string(c.text);
        } else if constexpr (std::is_same_v<C, change::Installing>) {
          s.state = kInstalling;
        } else {
          // A Change alternative not handled above fails to compile here.
          static_assert(std::is_same_v<C, change::InstallFailed>);
          s.state = kError;
          s.error = std::string(kInstallerFailed);
        }
      },
      change);
}

Shown Updater::shown() const {
  std::lock_guard lock(status_mutex_);
  return status_;
}

std::optional<std::string> Updater::pending_version() const {
  std::lock_guard lock(pending_mutex_);
  if (!pending_) return std::nullopt;
  return pending_->release.version;
}

void Updater::keep(Pending pending) {
  // previous is declared before the lock, so the replaced package, which can be large, is
  // destroyed after the lock is released.
  std::optional<Pending> previous;
  std::lock_guard lock(pending_mutex_);
  previous.swap(pending_);
  pending_.emplace(std::move(pending));
}

std::optional<Updater::Pending> Updater::take_pending() {
  // Leaves nothing pending, so a package is installed at most once, even when exit and update_now
  // both call install.
  std::lock_guard lock(pending_mutex_);
  std::optional<Pending> taken;
  taken.swap(pending_);
  return taken;
}

// ---- The task and the check ----

// g++ 12 at -O2 takes the coroutine frames' own operator delete (Asio's
// frame recycling) for a mismatch with the operator new that made them: a
// known false positive, limited here to the coroutines of the check.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

// The first check waits 20 seconds. Later checks follow 21,600 seconds (6 hours) after a success,
// or 600 seconds (10 minutes) after a failure.
constexpr std::chrono::seconds kFirstPause{20};
constexpr std::chrono::seconds kAfterSuccess{21'600};
constexpr std::chrono::seconds kAfterFailure{600};

halmo_shell::Task<void> pause(const Facility* facility, std::chrono::seconds duration) {
  // Uses the facility's sleep when it has one; without a facility or a sleep, the shell's own
  // sleep is used.
  if (facility != nullptr && facility->options.sleep) {
    auto sleeping = facility->options.sleep(duration);
    co_await std::move(sleeping);
  } else {
    auto sleeping = halmo_shell::sleep(duration);
    co_await std::move(sleeping);
  }
}

halmo_shell::Task<void> update_task(App& app) {
  // Loops for the rest of the process. The facility is looked up once, before the first pause;
  // when it is null, every check fails at unusable and the loop takes the 10-minute pause.
  const auto facility = app.find_state<Facility>();
  auto first = pause(facility.get(), kFirstPause);
  co_await std::move(first);
  for (;;) {
    auto check = run_check(app);
    const bool succeeded = co_await std::move(check);
    auto next = pause(facility.get(), succeeded ? kAfterSuccess : kAfterFailure);
    co_await std::move(next);
  }
}

}  // namespace

void start(App& app) {
  // The Updater must be registered before the task starts, since run_check gives up without one.
  app.manage(std::make_shared<Updater>());
  halmo_shell::spawn(update_task(app));
}

halmo_shell::Task<bool> run_check(App& app) {
  // true means the long pause follows: a check refused by begin_check returns true without
  // running. Without an Updater the result is false. end_check follows every finished check, and
  // failures are logged and shown with short_error's text.
  const auto updater = app.find_state<Updater>();
  if (!updater) co_return false;
  if (!updater->begin_check()) co_return true;
  auto check = check_and_download(app);
  std::optional<Failure> failure = co_await std::move(check);
  updater->end_check();
  if (!failure) co_return true;
  note(app, "check failed: " + failure->description);
  updater->show(change::CheckFailed{short_error(*failure)});
  co_return false;
}

halmo_shell::Task<std::optional<Failure>> check_and_download(App& app) {
  const auto updater = app.find_state<Updater>();
  const auto facility = app.find_state<Facility>();
  if (!updater) co_return other("the updater is not registered");
  const std::optional<std::string> pending = updater->pending_version();
  // A pending package keeps the page's ready state during a check, since Checking is shown only
  // when nothing is pending.
  if (!pending) updater->show(change::Checking{});

  if (auto failure = unusable(facility.get())) co_return failure;
  const Version running = app.context().package.version;
  auto lookup = [facility, running] { return find_release(*facility, running); };
  // The lookup, and later the download, run through halmo_shell::blocking; an empty result there
  // counts as a failure.
  auto looked_up = co_await halmo_shell::blocking(std::move(lookup));
  if (!looked_up) co_return other("the update check ended without a result");
  if (!*looked_up) co_return looked_up->error();
  const std::optional<Release>& found = looked_up->value();

  if (!found) {
    note(app, "up to date");
    // A pending update still installs at exit: the page keeps seeing it.
    if (pending) {
      // A pending update still installs at exit, so the page keeps seeing its version as ready.
      updater->show(change::Downloaded{*pending});
    } else {
      updater->show(change::UpToDate{});
    }
    co_return std::nullopt;
  }
  // A version that is already pending is not downloaded again.
  if (pending && found->version == *pending) {
    updater->show(change::SameReady{});
    co_return std::nullopt;
  }

  const Release release = *found;
  note(app, "downloading " + release.version);
  updater->show(change::Downloading{release.version});
  // Download and verification run together, so only verified bytes become pending. on_chunk refers
  // to this lambda's own copy of updater, which lives for the whole call.
  auto fetch = [facility, updater, release]() -> Result<std::string, Failure> {
    const OnChunk on_chunk = [&updater](std::uint64_t length, std::optional<std::uint64_t> total) {
      updater->show(change::Progress{length, total});
    };
    auto bytes = facility->http.download(release.url, on_chunk);
    if (!bytes) return bytes;
    const auto announced = read_version(release.version);
    if (!announced) return Err(other("the announced version cannot be read"));
    if (auto failure = verify(facility->settings.pubkey, release.signature, *bytes, *announced)) {
      return Err(std::move(*failure));
    }
    return bytes;
  };
  auto fetched = co_await halmo_shell::blocking(std::move(fetch));
  if (!fetched) co_return other("the download ended without a result");
  if (!*fetched) co_return fetched->error();

  std::string bytes = std::move(*fetched).value();
  note(app, release.version + " ready (" + std::to_string(bytes.size()) + " bytes), installs on exit");
  // The bytes stay in memory and replace any older pending package; install verifies them again
  // before use.
  updater->keep(Updater::Pending{release, std::move(bytes)});
  updater->show(change::Downloaded{release.version});
  co_return std::nullopt;
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// ---- The commands ----

Json update_status(const App& app) {
  // Without an Updater the default Shown is reported, and an empty state reads "idle". got and
  // total are the byte counts of the current download.
  Shown shown;
  if (const auto updater = app.find_state<Updater>()) shown = updater->shown();
  return Json::object({
      {"error", halmo_proto::fields::or_null(shown.error)},
      {"got", Json(shown.got)},
      {"new", halmo_proto::fields::or_null(shown.new_version)},
      {"state", Json(shown.state.empty() ? std::string_view("idle") : shown.state)},
      {"total", Json(shown.total)},
      {"version", Json(app.context().package.version.to_string())},
  });
}

void update_check(App& app) {
  // Returns at once without waiting for the check; the page reads the outcome through
  // update_status.
  halmo_shell::spawn([](App& application) -> halmo_shell::Task<void> {
    auto check = run_check(application);
    co_await std::move(check);
  }(app));
}

// An install asked for by the page relaunches the program afterwards; the one at exit does not.
bool update_now(App& app) { return install(app, true); }

namespace {

// A new folder "<product>-<version>-updater-XXXXXX" in the system's
// temporary folder; it stays after the process ends.
Result<fs::path, std::string> new_temporary_folder(const std::string& product, const std::string& version) {
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  if (error) return Err("no temporary folder: " + error.message());
  std::string pattern = (base / (product + "-" + version + "-updater-XXXXXX")).string();
  // mkdtemp replaces the six Xs and creates the folder with mode 0700, failing rather than reusing
  // an existing name.
  if (::mkdtemp(pattern.data()) == nullptr) return Err("cannot create a temporary folder: " + std::string(std::strerror(errno)));
  return fs::path(pattern);
}

// The first installer among the folder's own files, by name.
std::optional<fs::path> find_installer(const fs::path& folder) {
  // Only the folder's top level is searched, and the smallest path wins: "b.exe" and "a.msi" give
  // "a.msi". A listing error ends the search with whatever was found so far.
  std::vector<fs::path> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file(error) && (name.ends_with(".exe") || name.ends_with(".msi"))) {
      found.push_back(entry.path());
    }
  }
  if (found.empty()) return std::nullopt;
  return *std::min_element(found.begin(), found.end());
}

// Writes the package out, starts its installer and ends the process; the
// failure's description when it cannot.
std::string install_package(App& app, const Facility& facility, const Release& release, std::string_view bytes) {
  // Success never returns here: once the installer starts, the process exits with status 0.
  const auto kind = package_kind(bytes);
  if (!kind) return "the package is neither a ZIP archive, an NSIS installer nor an MSI package";
  const std::string product(context::kProductName);
  auto folder = new_temporary_folder(product, release.version);
  if (!folder) return folder.error();

  fs::path installer;
  if (*kind == PackageKind::Zip) {
    if (auto failed = unzip(bytes, *folder)) return "cannot unpack the package: " + *failed;
    const auto found = find_installer(*folder);
    if (!found) return "the archive holds no installer";
    installer = *found;
  } else {
    // A bare installer is named "<product>-<version>-installer" with ".msi" or ".exe" by its kind.
    installer = *folder / (product + "-" + release.version + (*kind == PackageKind::Msi ? "-installer.msi"
                                                                                           : "-installer.exe"));
    if (auto failed = write_new_file(installer, bytes)) return *failed;
  }
  // The kind of command follows the file's extension, so a ZIP holding an .msi is run through
  // msiexec.
  const bool msi = installer.extension() == ".msi";
  // The installer runs as a program of its own.
  if (!msi) ::chmod(installer.c_str(), 0700);

  app.cleanup_before_exit();
  const InstallMode mode = facility.settings.install_mode;
  const auto& arguments = facility.options.arguments;
  std::optional<std::string> systemroot;
  if (const char* root = std::getenv("SYSTEMROOT"); root != nullptr) systemroot = root;
  const Command command = msi ? msi_command(installer.string(), mode, release.relaunch, arguments, systemroot)
                              : nsis_command(installer.string(), mode, release.relaunch, arguments);
  // The Options' launcher is used when set, else launch_process. A result above 32 means the
  // installer started.
  const int result = facility.options.launch ? facility.options.launch(command) : launch_process(command);
  if (result > 32) halmo_shell::exit_process(0);
  return launch_failure_text(result);
}

}  // namespace

bool install(App& app, bool relaunch) {
  const auto updater = app.find_state<Updater>();
  if (!updater) return false;
  // The pending package is taken first, so a second call finds nothing and returns false. The
  // bytes are verified again before anything is written. Every path that reaches the end is a
  // failure, because a started installer ends the process inside install_package.
  std::optional<Updater::Pending> pending = updater->take_pending();
  if (!pending) return false;
  note(app, "installing " + pending->release.version);
  updater->show(change::Installing{});
  pending->release.relaunch = relaunch;

  std::string failure;
  const auto facility = app.find_state<Facility>();
  const auto announced = read_version(pending->release.version);
  if (!facility) {
    failure = "the update facility is not set up";
  } else if (!announced) {
    failure = "the announced version cannot be read";
  } else if (auto refused = verify(facility->settings.pubkey, pending->release.signature, pending->bytes, *announced)) {
    failure = refused->description;
  } else {
    try {
      // Exceptions from writing or unpacking become the failure text.
      failure = install_package(app, *facility, pending->release, pending->bytes);
    } catch (const std::exception& error) {
      failure = error.what();
    }
  }
  note(app, "install failed: " + failure);
  updater->show(change::InstallFailed{});
  return false;
}

}  // namespace halmo_app_lib::update
