/*
 * Builds and reads an in-memory table of Brotli-compressed page files, addressed by path through a
 * minimal perfect hash. `read_folder` turns a directory into path/bytes pairs. `build` sorts and
 * checks them, then searches for a hash key under which every path gets its own slot. It
 * compresses each file into one shared stream buffer in slot order and computes CSP script hashes
 * for `.js` files and for inline scripts in `.html` files, keeping all of it in one shared
 * `Storage` that the returned `PageFiles` views. `find` and `get` hash a path to its one candidate
 * slot, confirm the stored path and decode that file's stream, while `hashes_for` adds a page's
 * inline hashes to those of every script file.
 */
#include "halmo_app_lib/page_files.hpp"

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "halmo_proto/base64.hpp"
#include "halmo_proto/crypto.hpp"

namespace halmo_app_lib::page_files {

namespace {

using halmo_proto::Err;

// The table's buckets hold five keys on average.
constexpr std::size_t kKeysPerBucket = 5;
// Generation draws keys from this sequence, so a build is reproducible.
constexpr std::uint64_t kFirstKey = 0x68616c6d6f2d7569;
// Upper bound on the hash keys `build` tries before it gives up; each key costs one full
// `place_with_key` run.
constexpr int kKeysToTry = 10000;

// Scrambles a 64-bit value with xor-shift and multiply rounds, so close inputs such as consecutive
// keys give unrelated outputs. It serves the path hash, the second slot factor and the step to the
// next key.
std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9;
  x ^= x >> 27;
  x *= 0x94d049bb133111eb;
  x ^= x >> 31;
  return x;
}

// The three numbers a key's hash gives: its bucket and two slot factors.
struct Parts {
  std::uint64_t bucket;
  std::uint64_t f1;
  std::uint64_t f2;
};

// The high 32 bits pick the bucket and the low 32 bits are f1. f2 comes from a second scramble of
// the same hash, so the two factors are not tied bit for bit.
Parts parts_of(std::uint64_t hashed) {
  const std::uint64_t more = mix(hashed + 0x9e3779b97f4a7c15);
  return Parts{hashed >> 32, hashed & 0xffffffff, more & 0xffffffff};
}

// Slot = (f2 mod n + (f1 mod n) * d1 + d2) mod n. With n = 7, f1 = 10, f2 = 20 and d = {2, 3} this
// gives 6 + 3 * 2 + 3 = 15, so slot 1. Building and lookup both use it, so they agree; n must be
// nonzero.
std::size_t place(const Parts& p, const Displacement& d, std::size_t slot_count) {
  const std::uint64_t n = slot_count;
  return static_cast<std::size_t>(((p.f2 % n) + (p.f1 % n) * d.d1 + d.d2) % n);
}

bool ends_with(std::string_view text, std::string_view end) { return text.ends_with(end); }

// A fresh buffer of many megabytes would otherwise fault in one small page
// at a time, which costs about half as much again as decompressing into it.
constexpr std::size_t kHugePagesFrom = 2 * 1024 * 1024;

// Rounds the start up and the end down to page boundaries, so the advice covers only whole pages
// inside the buffer. With 4096-byte pages, 0x3000 bytes at 0x1010 get advice for 0x2000 to 0x4000.
void advise_huge_pages(char* buffer, std::size_t size) {
  // Queried once per process.
  static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(buffer);
  const std::uintptr_t first = (start + page - 1) / page * page;
  const std::uintptr_t end = (start + size) / page * page;
  // Only advice: a kernel without huge pages leaves the buffer as it is.
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

// Perfect-hash displacements for `paths`: on success, `slots[i]` is the index
// into `paths` of the key that lands in slot i.
struct Placement {
  // The key that the displacements and slots were computed under.
  std::uint64_t key;
  std::vector<Displacement> displacements;
  std::vector<std::size_t> slots;
};

// Tries to give each path its own slot in [0, n) under one key, and returns nullopt if some bucket
// finds no displacement. There are ceil(n / 5) buckets, so 12 paths give (12 + 4) / 5 = 3. Each
// bucket searches all n * n pairs (d1, d2) in row order and keeps the first pair that puts every
// member in a free, distinct slot.
std::optional<Placement> place_with_key(const std::vector<std::string>& paths, std::uint64_t key) {
  const std::size_t n = paths.size();
  const std::size_t bucket_count = (n + kKeysPerBucket - 1) / kKeysPerBucket;
  std::vector<Parts> parts;
  parts.reserve(n);
  std::vector<std::vector<std::size_t>> buckets(bucket_count);
  for (std::size_t i = 0; i < n; ++i) {
    parts.push_back(parts_of(hash(key, paths[i])));
    // Bucket choice is the high half modulo the bucket count, so a bucket may be empty or hold
    // more than five paths.
    buckets[parts.back().bucket % bucket_count].push_back(i);
  }
  std::vector<std::size_t> order(bucket_count);
  for (std::size_t b = 0; b < bucket_count; ++b) order[b] = b;
  // Biggest buckets go first, since they need the most free slots at once and get them while the
  // table is emptiest. The stable sort keeps equal sizes in index order, so one key always yields
  // one table.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

  // A slot holding n is free; any other value is the index of the path placed there.
  Placement out{key, std::vector<Displacement>(bucket_count, Displacement{0, 0}), std::vector<std::size_t>(n, n)};
  std::vector<std::size_t> tried;
  for (const std::size_t b : order) {
    const auto& members = buckets[b];
    // An empty bucket needs no search and keeps displacement {0, 0}.
    bool placed = members.empty();
    for (std::uint32_t d1 = 0; !placed && d1 < n; ++d1) {
      for (std::uint32_t d2 = 0; !placed && d2 < n; ++d2) {
        const Displacement d{d1, d2};
        tried.clear();
        bool fits = true;
        for (const std::size_t member : members) {
          const std::size_t slot = place(parts[member], d, n);
          // The slot is refused if an earlier bucket took it or if another member of this bucket
          // already landed there under this displacement.
          if (out.slots[slot] != n || std::find(tried.begin(), tried.end(), slot) != tried.end()) {
            fits = false;
            break;
          }
          tried.push_back(slot);
        }
        if (!fits) continue;
        // Commits only once the whole bucket fits, so a failed trial takes no slot; `tried[m]` is
        // the slot of `members[m]`.
        for (std::size_t m = 0; m < members.size(); ++m) out.slots[tried[m]] = members[m];
        out.displacements[b] = d;
        placed = true;
      }
    }
    // One unplaceable bucket fails the whole key, and `build` moves on to the next key.
    if (!placed) return std::nullopt;
  }
  return out;
}

// Compresses in one call into a buffer of the encoder's worst-case size, then trims it to the
// written length; returns nullopt if the encoder fails.
std::optional<std::string> compress(std::string_view bytes, int quality) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  if (out.empty()) out.resize(16);  // the bound is 0 only when it overflows
  std::size_t length = out.size();
  if (BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                            reinterpret_cast<const std::uint8_t*>(bytes.data()), &length,
                            reinterpret_cast<std::uint8_t*>(out.data())) != BROTLI_TRUE) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// Everything a built table's views point into. Filled in place and never
// moved, so the views stay valid as long as a `PageFiles` shares it.
struct Storage {
  // Sorted file paths; slots and page hashes take their paths from here.
  std::vector<std::string> paths;
  // Every file's compressed stream, back to back in slot order; each slot records its offset and
  // length here.
  std::string streams;
  std::vector<Slot> slots;
  std::vector<Displacement> displacements;
  // CSP hash sources: those of script files first in rank order, then each page's inline scripts
  // in page order.
  std::vector<std::string> hash_texts;
  std::vector<HashSource> script_hashes;
  // One list per HTML page, parallel to `pages` in `build`.
  std::vector<std::vector<HashSource>> page_sources;
  std::vector<PageHashes> page_hashes;
};

// Lowers only A to Z in `text`, so `wanted` must already be lowercase to match.
std::size_t find_ascii_case(std::string_view text, std::string_view wanted, std::size_t from) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (wanted.size() > text.size()) return std::string_view::npos;
  for (std::size_t i = from; i + wanted.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < wanted.size() && lower(text[i + k]) == wanted[k]) ++k;
    if (k == wanted.size()) return i;
  }
  return std::string_view::npos;
}

}  // namespace

// Seeds with the key and the length, xors in and multiplies by each byte, then scrambles. A new
// key gives unrelated hashes for the same paths, which is what lets `build` retry.
std::uint64_t hash(std::uint64_t key, std::string_view path) {
  std::uint64_t h = key ^ 0xcbf29ce484222325 ^ (path.size() * 0x9e3779b97f4a7c15);
  for (const char c : path) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3;
  }
  return mix(h);
}

// Maps any path to a slot, whether known or not; only an empty table gives nullopt.
std::optional<std::size_t> slot_of(std::uint64_t key, std::span<const Displacement> displacements,
                                   std::size_t slot_count, std::string_view path) {
  if (slot_count == 0 || displacements.empty()) return std::nullopt;
  const Parts p = parts_of(hash(key, path));
  return place(p, displacements[p.bucket % displacements.size()], slot_count);
}

const Slot* PageFiles::find(std::string_view key) const {
  const auto slot = slot_of(table_.key, table_.displacements, table_.slots.size(), key);
  if (!slot) return nullptr;
  const Slot& candidate = table_.slots[*slot];
  // A perfect hash also sends unknown paths to some occupied slot, so the stored path must equal
  // the request.
  return candidate.path == key ? &candidate : nullptr;
}

// Returns nullopt for an unknown path, for a decoder that cannot be created, or for a stream that
// does not decode to exactly `size` bytes.
std::optional<std::string> PageFiles::get(std::string_view key) const {
  const Slot* slot = find(key);
  if (slot == nullptr) return std::nullopt;

  // The file's length is known, so the stream decodes straight into the
  // answer's buffer: no work buffer, no copy, no growth.
  std::string out;
  out.reserve(slot->size);
  // Advice is given after `reserve`, so the whole capacity exists, and before `resize` writes
  // zeros and faults the pages in.
  if (slot->size >= kHugePagesFrom) advise_huge_pages(out.data(), slot->size);
  out.resize(slot->size);
  BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (decoder == nullptr) return std::nullopt;
  std::size_t available_in = slot->stored;
  const std::uint8_t* next_in = table_.streams + slot->offset;
  std::size_t available_out = out.size();
  auto* next_out = reinterpret_cast<std::uint8_t*>(out.data());
  // A single call suffices: a good stream finishes in it, while one that decodes longer stops
  // needing output and is refused below.
  const BrotliDecoderResult result =
      BrotliDecoderDecompressStream(decoder, &available_in, &next_in, &available_out, &next_out, nullptr);
  BrotliDecoderDestroyInstance(decoder);
  // Anything but one whole stream of exactly the recorded length is damage.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0 || available_out != 0) return std::nullopt;
  return out;
}

// Every script file's hash, plus the inline-script hashes of `key` when it names an HTML page. The
// binary search relies on `page_hashes` being in path order, which `build` gives by adding pages
// in sorted file order.
std::vector<HashSource> PageFiles::hashes_for(std::string_view key) const {
  std::vector<HashSource> out(table_.script_hashes.begin(), table_.script_hashes.end());
  const auto page = std::lower_bound(table_.page_hashes.begin(), table_.page_hashes.end(), key,
                                     [](const PageHashes& entry, std::string_view k) { return entry.path < k; });
  if (page != table_.page_hashes.end() && page->path == key) out.insert(out.end(), page->hashes.begin(), page->hashes.end());
  return out;
}

// The digest as a quoted CSP hash source: `'sha256-`, then its base64, then `'`.
std::string script_hash(std::string_view bytes) {
  const auto digest = halmo_proto::crypto::sha256(bytes);
  return "'sha256-" + halmo_proto::base64::encode(halmo_proto::crypto::view(digest)) + "'";
}

// Collects the body of each `<script>` element, matching the tag case-insensitively. Empty bodies,
// as with `src` scripts, add nothing. An unclosed element runs to the end of the text, and a tag
// with no `>` ends the scan.
std::vector<std::string_view> inline_scripts(std::string_view html) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t open = find_ascii_case(html, "<script", pos);
    if (open == std::string_view::npos) break;
    std::size_t at = open + 7;
    // "<scripts>" or "<script-x>" is another element.
    if (at < html.size() && html[at] != '>' && html[at] != '/' && html[at] != ' ' && html[at] != '\t' &&
        html[at] != '\n' && html[at] != '\r' && html[at] != '\f') {
      pos = at;
      continue;
    }
    char quote = 0;
    // Quoted attribute values are skipped, so `<script data-x="a>b">f()</script>` yields `f()`.
    while (at < html.size()) {
      const char c = html[at];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        break;
      }
      ++at;
    }
    if (at >= html.size()) break;
    const std::size_t begin = at + 1;
    std::size_t end = find_ascii_case(html, "</script", begin);
    if (end == std::string_view::npos) end = html.size();
    if (end > begin) out.push_back(html.substr(begin, end - begin));
    // Resuming at `</script` means a `<script` written inside a script body is never taken as a
    // new element.
    pos = end;
  }
  return out;
}

bool matches(std::string_view pattern, std::string_view path) {
  const std::size_t star = pattern.find('*');
  if (star == std::string_view::npos) return pattern == path;
  const std::string_view head = pattern.substr(0, star);
  const std::string_view tail = pattern.substr(star + 1);
  if (path.size() < head.size() + tail.size() || !path.starts_with(head) || !path.ends_with(tail)) return false;
  const std::string_view run = path.substr(head.size(), path.size() - head.size() - tail.size());
  return run.find('/') == std::string_view::npos;
}

halmo_proto::Result<PageFiles, std::string> build(std::vector<SourceFile> files, BuildOptions options) {
  // Sorting first puts duplicates side by side for the check below and fixes path order for the
  // key search and for `page_hashes`.
  std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) { return a.path < b.path; });
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!files[i].path.starts_with('/')) return Err("a page file's path must begin with \"/\": " + files[i].path);
    if (i > 0 && files[i].path == files[i - 1].path) return Err("a page file is given twice: " + files[i].path);
  }

  auto storage = std::make_shared<Storage>();
  storage->paths.reserve(files.size());
  for (const auto& file : files) storage->paths.push_back(file.path);

  std::optional<Placement> placement;
  std::uint64_t key = kFirstKey;
  // Keys follow a fixed sequence from `kFirstKey`, so the same files always give the same key.
  for (int attempt = 0; !placement && attempt < kKeysToTry; ++attempt) {
    placement = place_with_key(storage->paths, key);
    key = mix(key + 1);
  }
  if (!placement) return Err(std::string("no perfect-hash key was found for the page files"));

  // Streams in slot order, so a table reads front to back.
  std::vector<std::size_t> offsets(files.size());
  std::vector<std::size_t> stored(files.size());
  // After a successful placement every slot holds a distinct file index, so each file is
  // compressed exactly once.
  for (const std::size_t index : placement->slots) {
    auto stream = compress(files[index].bytes, options.quality);
    if (!stream) return Err("the page file does not compress: " + files[index].path);
    offsets[index] = storage->streams.size();
    stored[index] = stream->size();
    storage->streams += *stream;
  }
  for (const std::size_t index : placement->slots) {
    // Entry i describes the file in hash slot i, which is how `find` indexes.
    storage->slots.push_back(Slot{storage->paths[index], offsets[index], stored[index], files[index].bytes.size()});
  }
  storage->displacements = placement->displacements;

  // Hash texts first, views after: the texts' vector must not grow under them.
  std::vector<std::size_t> script_files;
  std::vector<std::pair<std::size_t, std::vector<std::string_view>>> pages;
  std::size_t text_count = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (ends_with(files[i].path, ".js")) {
      script_files.push_back(i);
      ++text_count;
    } else if (ends_with(files[i].path, ".html")) {
      pages.emplace_back(i, inline_scripts(files[i].bytes));
      text_count += pages.back().second.size();
    }
  }
  // Files are in path order here; the stable sort keeps it among scripts
  // of one rank.
  const auto rank = [&options, &files](std::size_t index) {
    const auto& order = options.script_order;
    const auto found = std::find_if(order.begin(), order.end(), [&](std::string_view pattern) {
      return matches(pattern, files[index].path);
    });
    return static_cast<std::size_t>(found - order.begin());
  };
  std::stable_sort(script_files.begin(), script_files.end(),
                   [&rank](std::size_t a, std::size_t b) { return rank(a) < rank(b); });
  storage->hash_texts.reserve(text_count);
  for (const std::size_t i : script_files) storage->hash_texts.push_back(script_hash(files[i].bytes));
  for (const auto& [index, scripts] : pages) {
    for (const auto script : scripts) storage->hash_texts.push_back(script_hash(script));
  }

  // Views are taken in the order the texts were pushed: script files first, then each page's
  // scripts. Both loops must walk that same order.
  std::size_t next_text = 0;
  for (std::size_t i = 0; i < script_files.size(); ++i) {
    storage->script_hashes.push_back(HashSource{HashSource::Kind::Script, storage->hash_texts[next_text++]});
  }
  storage->page_sources.resize(pages.size());
  for (std::size_t p = 0; p < pages.size(); ++p) {
    for (std::size_t s = 0; s < pages[p].second.size(); ++s) {
      storage->page_sources[p].push_back(HashSource{HashSource::Kind::Script, storage->hash_texts[next_text++]});
    }
  }
  for (std::size_t p = 0; p < pages.size(); ++p) {
    // `page_sources` was sized before any list was filled, and each list is complete before an
    // entry refers to it.
    storage->page_hashes.push_back(PageHashes{storage->paths[pages[p].first], storage->page_sources[p]});
  }

  Table table;
  table.key = placement->key;
  table.displacements = storage->displacements;
  table.slots = storage->slots;
  table.streams = reinterpret_cast<const std::uint8_t*>(storage->streams.data());
  table.script_hashes = storage->script_hashes;
  table.page_hashes = storage->page_hashes;
  return PageFiles(table, std::move(storage));
}

// Reads every regular file under `folder` as a path relative to it, with `/` separators and a
// leading `/`, so `site/js/app.js` gives `/js/app.js`. The first error from the walk, an open or a
// read ends it with an error. Output follows the walk's order, which `build` sorts anyway.
halmo_proto::Result<std::vector<SourceFile>, std::string> read_folder(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  const auto refused = [&folder](const std::error_code& error) {
    return Err("cannot read the folder " + folder.string() + ": " + error.message());
  };
  std::vector<SourceFile> out;
  std::error_code error;
  fs::recursive_directory_iterator walk(folder, error);
  if (error) return refused(error);
  while (walk != fs::recursive_directory_iterator()) {
    if (walk->is_regular_file(error)) {
      std::ifstream in(walk->path(), std::ios::binary);
      if (!in) return Err("cannot open " + walk->path().string());
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (in.bad()) return Err("cannot read " + walk->path().string());
      out.push_back(SourceFile{"/" + walk->path().lexically_relative(folder).generic_string(), std::move(bytes)});
    }
    if (error) return refused(error);
    walk.increment(error);
    if (error) return refused(error);
  }
  return out;
}

}  // namespace halmo_app_lib::page_files
