/*
 * Tests the packed page-file table: building it from path and byte pairs, finding bytes by exact
 * path only, refusing bad input, treating damaged slot records as absent, and listing the script
 * hash sources a page's policy needs. Most tables come from page_fixture::pack, which writes the
 * files to a temporary folder, reads them back with read_folder and builds them the way the page
 * build does. A few tests call build directly to pick the options, such as the script order.
 * hashes_for gives pages and other files the same script list, and a page with inline scripts gets
 * their hashes appended.
 */
#include "halmo_app_lib/page_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "page_fixture.hpp"

namespace {

namespace page_files = halmo_app_lib::page_files;
using page_files::HashSource;

// SHA-256 of "abc", in Base64.
constexpr std::string_view kAbcSource = "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='";

TEST(AppPageFiles, EveryFileComesBackExactlyUnderItsExactKey) {
  std::string large;
  // 200000 bytes cycling through the values 0 to 250, zero bytes included, so a large binary file
  // with embedded NULs must come back whole.
  for (int i = 0; i < 200000; ++i) large += static_cast<char>((i * 7919) % 251);
  // The keys cover HTML, a binary with NULs, an empty file, the large file and a non-ASCII path.
  // The table must keep all five as distinct entries.
  const page_fixture::Files files = {
      {"/index.html", "<!DOCTYPE html><title>x</title>"},
      {"/devices/camera-m610-v2.webp", std::string("RIFF\0\0\0\0WEBP", 12)},
      {"/.stage", ""},
      {"/big.bin", large},
      {"/vi\xE1\xBB\x87t.txt", "t\xC3\xAAn"},
  };
  const auto table = page_fixture::pack(files);
  EXPECT_EQ(table.size(), files.size());
  for (const auto& [path, bytes] : files) {
    EXPECT_TRUE(table.contains(path)) << path;
    EXPECT_EQ(table.get(path), bytes) << path;
  }
  // Keys are matched byte for byte: a different case, a missing leading slash, a trailing slash or
  // space, a shorter extension, a directory prefix, the root and the empty string all miss.
  const char* absent[] = {"/Index.html", "index.html", "/index.html/", "/index.htm", "/devices", "/", "",
                          "/devices/camera-m610-v2.webp ", "/.STAGE"};
  for (const char* key : absent) {
    EXPECT_FALSE(table.contains(key)) << key;
    EXPECT_EQ(table.get(key), std::nullopt) << key;
  }
}

// With 700 keys the lookup must still place every one in its own slot and find none that is
// absent.
TEST(AppPageFiles, ManyKeysEachFindTheirOwnSlot) {
  std::vector<page_files::SourceFile> files;
  for (int i = 0; i < 700; ++i) files.push_back({"/f/" + std::to_string(i) + ".js", std::to_string(i * i)});
  auto built = page_files::build(files, {1});
  ASSERT_TRUE(built.ok());
  std::set<std::string_view> slots;
  // The set holds each distinct slot path once, so a size of exactly 700 means no two files share
  // a slot and no path was lost.
  for (const auto& slot : built.value().table().slots) slots.insert(slot.path);
  EXPECT_EQ(slots.size(), files.size());
  EXPECT_EQ(built.value().table().displacements.size(), 140u);  // five keys a bucket
  for (const auto& file : files) EXPECT_EQ(built.value().get(file.path), file.bytes) << file.path;
  // "/f/700.js" is one past the last key built, so it must miss rather than land on a neighbouring
  // slot.
  EXPECT_EQ(built.value().get("/f/700.js"), std::nullopt);
}

TEST(AppPageFiles, EmptyTableFindsNothing) {
  // Both an empty build and a default-constructed PageFiles must answer nullopt and an empty hash
  // list instead of failing on a table with no slots.
  auto built = page_files::build({});
  ASSERT_TRUE(built.ok());
  EXPECT_EQ(built.value().get("/index.html"), std::nullopt);
  EXPECT_EQ(page_files::PageFiles().get("/index.html"), std::nullopt);
  EXPECT_TRUE(page_files::PageFiles().hashes_for("/index.html").empty());
}

// A path without a leading slash is refused, and so is the same path given twice, even with
// different bytes.
TEST(AppPageFiles, BuildRefusesBadPaths) {
  const std::vector<std::vector<page_files::SourceFile>> cases = {
      {{"index.html", "x"}},
      {{"/a.js", "1"}, {"/a.js", "2"}},
  };
  for (const auto& files : cases) EXPECT_FALSE(page_files::build(files).ok()) << files.front().path;
}

TEST(AppPageFiles, DamagedStreamsCountAsAbsent) {
  // Each of the four bends changes every slot's record in one field. The table must then return
  // nullopt for both files, never wrong or partial bytes.
  const auto table = page_fixture::pack({{"/index.html", "<!DOCTYPE html>"}, {"/a.js", "let a = 1;"}});
  // The same streams with each slot's record bent one way.
  for (const int bend : {0, 1, 2, 3}) {
    std::vector<page_files::Slot> slots(table.table().slots.begin(), table.table().slots.end());
    for (auto& slot : slots) {
      if (bend == 0) slot.size += 1;      // the file would be longer
      if (bend == 1) slot.size -= 1;      // the stream runs past the file
      if (bend == 2) slot.stored -= 1;    // the stream is cut
      if (bend == 3) slot.offset += 1;    // the stream starts in the wrong place
    }
    page_files::Table bent = table.table();
    bent.slots = slots;
    const page_files::PageFiles damaged(bent);
    EXPECT_EQ(damaged.get("/index.html"), std::nullopt) << bend;
    EXPECT_EQ(damaged.get("/a.js"), std::nullopt) << bend;
  }
}

TEST(AppPageFiles, ScriptHashesForEveryPageAndInlineOnesForTheirOwn) {
  const auto table = page_fixture::pack({
      {"/index.html", "<!DOCTYPE html><script src=\"/boot.js\"></script>"},
      {"/inline.html", "<html><SCRIPT type=\"module\">abc</SCRIPT><scripts>x</scripts><script>\n</script></html>"},
      {"/boot.js", "abc"},
      {"/a/nen.js", "x"},
      {"/sw.js.map", "{}"},
  });
  // "x" is the content of "/a/nen.js", and "\n" is the content of the last inline script in
  // "/inline.html".
  const std::string x = page_files::script_hash("x");
  const std::string newline = page_files::script_hash("\n");
  const std::vector<HashSource> scripts = {
      {HashSource::Kind::Script, kAbcSource},  // "/boot.js" has its place in the order
      {HashSource::Kind::Script, x},           // "/a/nen.js" has none
  };
  EXPECT_EQ(page_files::script_hash("abc"), kAbcSource);
  // 53 characters: the opening quote and "sha256-" take 8, the Base64 of a 32-byte digest takes
  // 44, and the closing quote takes 1.
  EXPECT_EQ(kAbcSource.size(), 53u);
  EXPECT_EQ(table.hashes_for("/index.html"), scripts);
  // A script file gets the same list as a page. "/sw.js.map" contributes nothing, because only
  // ".js" files count as scripts.
  EXPECT_EQ(table.hashes_for("/boot.js"), scripts);
  // Inline contents come after the shared list, in text order: "abc" from the upper-case SCRIPT
  // element, then "\n". "<scripts>" is not a script element. The "abc" hash appears twice because
  // inline hashes are not merged with file hashes.
  auto inline_page = scripts;
  inline_page.push_back({HashSource::Kind::Script, kAbcSource});
  inline_page.push_back({HashSource::Kind::Script, newline});
  EXPECT_EQ(table.hashes_for("/inline.html"), inline_page);
}

// The policy lists the scripts in the order peers compare byte for byte,
// not in path order; scripts outside the order follow by path.
TEST(AppPageFiles, ScriptHashesFollowTheScriptOrder) {
  // "/x/halmo-ui-1.js" is nested, so it does not match the binding pattern. The ".wasm" file is
  // not a script, so it gets no hash.
  const page_fixture::Files files = {
      {"/boot.js", "boot"},       {"/nen.js", "nen"},         {"/sw.js", "sw"},
      {"/thu-webrtc.js", "thu"},  {"/halmo-ui-0123456789abcdef.js", "binding"},
      {"/zz.js", "zz"},           {"/a.js", "a"},             {"/x/halmo-ui-1.js", "nested"},
      {"/halmo-ui-0123456789abcdef_bg.wasm", "module"},
  };
  const auto hashes_of = [](std::initializer_list<const char*> scripts) {
    std::vector<std::string> out;
    for (const char* script : scripts) out.push_back(page_files::script_hash(script));
    return out;
  };
  const auto texts = [](const std::vector<HashSource>& sources) {
    std::vector<std::string> out;
    for (const auto& source : sources) {
      EXPECT_EQ(source.kind, HashSource::Kind::Script);
      out.emplace_back(source.text);
    }
    return out;
  };
  const auto shipped = page_fixture::pack(files);
  // The default order puts "/thu-webrtc.js", "/sw.js", the binding script, "/boot.js" and
  // "/nen.js" first. The other scripts follow by path: "/a.js", "/x/halmo-ui-1.js", "/zz.js".
  EXPECT_EQ(texts(shipped.hashes_for("/index.html")),
            hashes_of({"thu", "sw", "binding", "boot", "nen", "a", "nested", "zz"}));

  std::vector<page_files::SourceFile> sources;
  for (const auto& [path, bytes] : files) sources.push_back({path, bytes});
  const std::string_view reversed[] = {"/nen.js", "/boot.js", "/*.js"};
  auto built = page_files::build(sources, {1, reversed});
  ASSERT_TRUE(built.ok());
  EXPECT_EQ(texts(built.value().hashes_for("/index.html")),
            hashes_of({"nen", "boot", "a", "binding", "sw", "thu", "zz", "nested"}));
}

TEST(AppPageFiles, ScriptOrderPatterns) {
  struct Case {
    std::string_view pattern, path;
    bool want;
  };
  // Without "*", the whole path must match exactly. "*" stands for any run of characters,
  // including none, that contains no "/". Every character after it must still match, so a
  // "_bg.wasm" ending fails.
  const Case cases[] = {
      {"/sw.js", "/sw.js", true},
      {"/sw.js", "/sw.jsx", false},
      {"/sw.js", "/a/sw.js", false},
      {"/halmo-ui-*.js", "/halmo-ui-a1d6196a0f9b6ef1.js", true},
      {"/halmo-ui-*.js", "/halmo-ui-.js", true},
      {"/halmo-ui-*.js", "/halmo-ui.js", false},
      {"/halmo-ui-*.js", "/halmo-ui-a/b.js", false},
      {"/halmo-ui-*.js", "/halmo-ui-a1d6196a0f9b6ef1_bg.wasm", false},
      {"/*.js", "/boot.js", true},
      {"/*.js", "/devices/boot.js", false},
  };
  for (const auto& c : cases) EXPECT_EQ(page_files::matches(c.pattern, c.path), c.want) << c.pattern << " " << c.path;
}

TEST(AppPageFiles, InlineScriptsAreTheContentOfScriptElements) {
  struct Case {
    const char* html;
    std::vector<std::string_view> want;
  };
  // Tag names match in any case but must be exactly "script". A quoted ">" inside an attribute
  // does not end the start tag. An element with src and no content gives no entry. Unterminated
  // content runs to the end of the text, and a start tag cut short gives nothing.
  const Case cases[] = {
      {"<script src=\"a.js\"></script>", {}},
      {"<script>one</script><p><Script async>two</sCrIpT>", {"one", "two"}},
      {"<script data-x=\"a>b\">three</script>", {"three"}},
      {"<scripted>no</scripted><noscript>no</noscript>", {}},
      {"<script>unterminated", {"unterminated"}},
      {"<script", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(page_files::inline_scripts(c.html), c.want) << c.html;
}

TEST(AppPageFiles, BuiltInTableCarriesThePageBuild) {
  const auto table = page_files::built_in();
  // HALMO_PAGE_DIST is the page build's output folder. The built-in table must hold exactly its
  // files, byte for byte.
  const auto folder = page_files::read_folder(HALMO_PAGE_DIST);
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_EQ(table.size(), folder.value().size());
  std::string binding;
  for (const auto& file : folder.value()) {
    EXPECT_EQ(table.get(file.path), file.bytes) << file.path;
    // The binding script's name carries a hash, so it is found by its prefix and suffix instead of
    // by a fixed path.
    if (file.path.starts_with("/halmo-ui-") && file.path.ends_with(".js")) binding = file.path;
  }
  ASSERT_FALSE(binding.empty());
  // The five scripts of the page build, in the policy's order.
  std::vector<HashSource> want;
  std::vector<std::string> texts;
  for (const std::string& path : {std::string("/thu-webrtc.js"), std::string("/sw.js"), binding,
                                  std::string("/boot.js"), std::string("/nen.js")}) {
    for (const auto& file : folder.value()) {
      if (file.path == path) texts.push_back(page_files::script_hash(file.bytes));
    }
  }
  // All five scripts must be in the folder. A missing one would shorten the list and could hide a
  // wrong order.
  ASSERT_EQ(texts.size(), 5u);
  for (const auto& text : texts) want.push_back({HashSource::Kind::Script, text});
  EXPECT_TRUE(table.contains("/index.html"));
  EXPECT_EQ(table.hashes_for("/index.html"), want);
}

}  // namespace
