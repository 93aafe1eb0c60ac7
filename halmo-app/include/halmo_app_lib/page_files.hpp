// The page files: every file of the page build's output folder, carried in
// the program as one Brotli stream each, under its path in that folder
// ("/index.html", "/devices/camera-m610-v2.webp"). The table is made when the
// program is built (tools/gen-page-files) and read-only afterwards; tests
// build small ones from fixture folders the same way.
//
// Lookup is one keyed hash, one displacement pair and one comparison of the
// whole path (a perfect-hash table, no probing), so keys are exact and
// case-sensitive. Nothing is cached: every `get` decompresses anew.
//
// Beside the files the table carries the policy sources that served HTML
// pages need: the SHA-256 of every script file (for all pages), and per
// HTML page the SHA-256 of each script written inline in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "halmo_proto/result.hpp"

namespace halmo_app_lib::page_files {

// One source expression of the content security policy, with the directive
// it belongs to: "'sha256-" + Base64 of the digest + "'" (53 characters).
struct HashSource {
  enum class Kind : std::uint8_t { Script, Style };
  Kind kind;
  std::string_view text;

  friend bool operator==(const HashSource&, const HashSource&) = default;
};

struct PageHashes {
  std::string_view path;                // an HTML page's path
  std::span<const HashSource> hashes;  // its inline scripts' hashes
};

// One slot of the table: a file and where its stream lies.
struct Slot {
  std::string_view path;
  std::size_t offset;  // of the stream in `Table::streams`
  std::size_t stored;  // length of the stream
  std::size_t size;    // length of the file
};

// Which slot a key's bucket moves to: see `slot_of`.
struct Displacement {
  std::uint32_t d1;
  std::uint32_t d2;
};

// The table's data, as the generated code lays it out.
struct Table {
  std::uint64_t key = 0;  // of the keyed hash
  std::span<const Displacement> displacements;
  std::span<const Slot> slots;
  const std::uint8_t* streams = nullptr;  // every stream, one after another
  std::span<const HashSource> script_hashes;
  std::span<const PageHashes> page_hashes;  // sorted by path
};

class PageFiles {
 public:
  // An empty table: every lookup finds nothing.
  PageFiles() = default;
  // Over data that lives as long as the program (the generated table).
  explicit PageFiles(const Table& table) : table_(table) {}
  // Over data that `owner` keeps alive.
  PageFiles(const Table& table, std::shared_ptr<const void> owner) : table_(table), owner_(std::move(owner)) {}

  // The bytes of the file stored under exactly `key`, decompressed into a
  // new buffer; nothing when no file has that key or its stream does not
  // decompress to its recorded length.
  std::optional<std::string> get(std::string_view key) const;

  // Whether a file has exactly this key, without decompressing it.
  bool contains(std::string_view key) const { return find(key) != nullptr; }

  // The sources a served page needs: every script file's hash, in order,
  // then the page's own (its inline scripts), if it has any.
  std::vector<HashSource> hashes_for(std::string_view key) const;

  std::size_t size() const { return table_.slots.size(); }
  const Table& table() const { return table_; }

 private:
  const Slot* find(std::string_view key) const;

  Table table_;
  std::shared_ptr<const void> owner_;
};

// The keyed hash behind the table.
std::uint64_t hash(std::uint64_t key, std::string_view path);

// The slot a path would occupy in a table of `slot_count` slots, or nothing
// for an empty table. Only a comparison of the path tells whether it is there.
std::optional<std::size_t> slot_of(std::uint64_t key, std::span<const Displacement> displacements,
                                   std::size_t slot_count, std::string_view path);

// One file of the page build: its path ("/" first, "/" between folders) and bytes.
struct SourceFile {
  std::string path;
  std::string bytes;
};

// The order in which a served page's policy lists the script files' hashes:
// the diagnostic page's script, the service worker, the page program's
// binding script (its name carries a content hash), the loader, the theme
// script. Peers compare the policy header byte for byte. In a pattern one
// "*" stands for any run of characters but "/"; a script that no pattern
// names comes after these, in path order.
inline constexpr std::string_view kScriptOrder[] = {"/thu-webrtc.js", "/sw.js", "/halmo-ui-*.js", "/boot.js",
                                                    "/nen.js"};

struct BuildOptions {
  int quality = 9;  // Brotli quality, 0 to 11
  std::span<const std::string_view> script_order = kScriptOrder;
};

// Whether `path` matches a pattern of `kScriptOrder`'s form.
bool matches(std::string_view pattern, std::string_view path);

// Builds a table from files given in any order. Refuses a path that does
// not begin with "/" and a path given twice. The script hashes follow
// `options.script_order`.
halmo_proto::Result<PageFiles, std::string> build(std::vector<SourceFile> files, BuildOptions options = {});

// Every regular file under `folder` (hidden files too), keyed by its place
// in the folder. Refuses a folder that cannot be read.
halmo_proto::Result<std::vector<SourceFile>, std::string> read_folder(const std::filesystem::path& folder);

// The SHA-256 policy source of a script's bytes.
std::string script_hash(std::string_view bytes);

// The contents of the scripts written inline in an HTML page (a `script`
// element with content), in page order.
std::vector<std::string_view> inline_scripts(std::string_view html);

// The table compiled into the program from the page build's output folder.
PageFiles built_in();

}  // namespace halmo_app_lib::page_files
