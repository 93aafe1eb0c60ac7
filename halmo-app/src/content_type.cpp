/*
 * Chooses a media type for a file from its first bytes, with its path as a fallback. sniff tries
 * the ordered kSignatures table and returns the first type whose matcher accepts the bytes.
 * by_extension looks up the text after the last dot. of skips sniffing for paths ending in ".svg"
 * and defaults to "text/html" when neither source gives a type.
 */
#include "halmo_app_lib/content_type.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace halmo_app_lib::content_type {

namespace {

using Bytes = std::string_view;

// `magic` at `offset`; "?" in `magic` matches any byte.
bool at(Bytes bytes, std::size_t offset, std::string_view magic) {
  // Input too short for the pattern never matches, so empty input matches no signature instead of
  // being read out of bounds.
  if (bytes.size() < offset + magic.size()) return false;
  for (std::size_t i = 0; i < magic.size(); ++i) {
    if (magic[i] != '?' && bytes[offset + i] != magic[i]) return false;
  }
  return true;
}

// ISO base media files ("ftyp" box) tell their kind by the major brand.
bool ftyp(Bytes bytes, std::initializer_list<std::string_view> brands) {
  // Brands are compared only over their own length. A three-letter brand such as "M4V" therefore
  // matches whatever the fourth byte is.
  if (!at(bytes, 4, "ftyp")) return false;
  for (const auto brand : brands) {
    if (at(bytes, 8, brand)) return true;
  }
  return false;
}

// The form at byte 8 is what separates the WEBP, AVI and WAVE entries, which all share the same
// first four bytes.
bool riff(Bytes bytes, std::string_view form) { return at(bytes, 0, "RIFF") && at(bytes, 8, form); }

// Matroska and WebM share the EBML header; the doc type tells them apart.
bool ebml(Bytes bytes, std::string_view doc_type) {
  // The doc type is searched for anywhere in the first 64 bytes instead of being parsed. substr
  // clamps shorter input, so a 10-byte file is searched whole.
  if (!at(bytes, 0, std::string_view("\x1a\x45\xdf\xa3", 4))) return false;
  return bytes.substr(0, 64).find(doc_type) != std::string_view::npos;
}

bool mp3(Bytes bytes) {
  if (at(bytes, 0, "ID3")) return true;
  // Accepts a leading "ID3" tag, or a first byte of 0xff followed by one of the three listed
  // second bytes.
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xff) return false;
  const auto second = static_cast<unsigned char>(bytes[1]);
  return second == 0xfb || second == 0xf3 || second == 0xf2;
}

bool aac(Bytes bytes) {
  // Shares the 0xff first byte with mp3, but its second bytes are not in mp3's list, so the two
  // never claim the same input.
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xff) return false;
  const auto second = static_cast<unsigned char>(bytes[1]);
  return second == 0xf1 || second == 0xf9;
}

bool mpeg_video(Bytes bytes) {
  // Only the high four bits of the fourth byte are tested. For example, 0xb3 and 0xba both match,
  // while 0xc0 does not.
  return at(bytes, 0, std::string_view("\x00\x00\x01", 3)) && bytes.size() > 3 &&
         (static_cast<unsigned char>(bytes[3]) & 0xf0) == 0xb0;
}

bool mach_o(Bytes bytes) {
  // Accepts any of the four listed four-byte sequences at offset 0.
  static constexpr std::array<std::string_view, 4> kMagics = {
      std::string_view("\xfe\xed\xfa\xce", 4), std::string_view("\xfe\xed\xfa\xcf", 4),
      std::string_view("\xce\xfa\xed\xfe", 4), std::string_view("\xcf\xfa\xed\xfe", 4)};
  for (const auto magic : kMagics) {
    if (at(bytes, 0, magic)) return true;
  }
  return false;
}

bool zip(Bytes bytes) {
  // The two bytes after "PK" are compared as the byte values 3 and 4, 5 and 6, or 7 and 8, not as
  // digit characters.
  return at(bytes, 0, "PK") && bytes.size() >= 4 &&
         ((bytes[2] == 3 && bytes[3] == 4) || (bytes[2] == 5 && bytes[3] == 6) || (bytes[2] == 7 && bytes[3] == 8));
}

// A plain function pointer, which is why every matcher in the table is a lambda without captures.
struct Signature {
  bool (*matches)(Bytes);
  std::string_view type;
};

// First match wins, so the more specific of two overlapping forms comes
// first (an EPUB is a ZIP, an M4A is an ISO media file).
constexpr Signature kSignatures[] = {
    // Images
    {[](Bytes b) { return at(b, 0, "\xff\xd8\xff"); }, "image/jpeg"},
    {[](Bytes b) { return at(b, 0, "\x89PNG"); }, "image/png"},
    {[](Bytes b) { return at(b, 0, "GIF8"); }, "image/gif"},
    {[](Bytes b) { return riff(b, "WEBP"); }, "image/webp"},
    {[](Bytes b) { return at(b, 0, std::string_view("II*\x00", 4)) || at(b, 0, std::string_view("MM\x00*", 4)); },
     "image/tiff"},
    {[](Bytes b) { return at(b, 0, "BM"); }, "image/bmp"},
    {[](Bytes b) { return at(b, 0, std::string_view("\x00\x00\x01\x00", 4)); }, "image/vnd.microsoft.icon"},
    {[](Bytes b) { return ftyp(b, {"avif", "avis"}); }, "image/avif"},
    {[](Bytes b) { return ftyp(b, {"heic", "heix", "mif1", "msf1"}); }, "image/heif"},
    {[](Bytes b) {
       // Accepts either a two-byte prefix or a twelve-byte prefix, and only the latter is long
       // enough to rule out chance matches.
       return at(b, 0, "\xff\x0a") || at(b, 0, std::string_view("\x00\x00\x00\x0cJXL \x0d\x0a\x87\x0a", 12));
     },
     "image/jxl"},
    {[](Bytes b) { return at(b, 0, "8BPS"); }, "image/vnd.adobe.photoshop"},
    // Video
    {[](Bytes b) { return ftyp(b, {"M4V"}); }, "video/x-m4v"},
    {[](Bytes b) { return ftyp(b, {"M4A"}); }, "audio/m4a"},
    {[](Bytes b) { return ftyp(b, {"qt  "}); }, "video/quicktime"},
    {[](Bytes b) {
       // Listed after the M4V, M4A and quicktime entries so that those brands get their own types
       // first.
       return ftyp(b, {"mp41", "mp42", "isom", "iso2", "iso4", "iso5", "iso6", "avc1", "dash", "mmp4", "MSNV", "F4V "});
     },
     "video/mp4"},
    {[](Bytes b) { return ebml(b, "webm"); }, "video/webm"},
    {[](Bytes b) { return ebml(b, "matroska"); }, "video/x-matroska"},
    {[](Bytes b) { return riff(b, "AVI "); }, "video/x-msvideo"},
    {[](Bytes b) { return at(b, 0, "FLV\x01"); }, "video/x-flv"},
    {mpeg_video, "video/mpeg"},
    // Audio
    {mp3, "audio/mpeg"},
    {[](Bytes b) { return at(b, 0, "OggS"); }, "audio/ogg"},
    {[](Bytes b) { return at(b, 0, "fLaC"); }, "audio/x-flac"},
    {[](Bytes b) { return riff(b, "WAVE"); }, "audio/x-wav"},
    {[](Bytes b) { return at(b, 0, "FORM") && at(b, 8, "AIFF"); }, "audio/x-aiff"},
    {[](Bytes b) { return at(b, 0, "MThd"); }, "audio/midi"},
    {[](Bytes b) { return at(b, 0, "#!AMR"); }, "audio/amr"},
    {aac, "audio/aac"},
    // Archives
    {[](Bytes b) { return zip(b) && at(b, 30, "mimetypeapplication/epub+zip"); }, "application/epub+zip"},
    {zip, "application/zip"},
    {[](Bytes b) { return at(b, 257, "ustar"); }, "application/x-tar"},
    {[](Bytes b) { return at(b, 0, "Rar!\x1a\x07"); }, "application/vnd.rar"},
    {[](Bytes b) { return at(b, 0, "\x1f\x8b"); }, "application/gzip"},
    {[](Bytes b) { return at(b, 0, "BZh"); }, "application/x-bzip2"},
    {[](Bytes b) { return at(b, 0, "7z\xbc\xaf\x27\x1c"); }, "application/x-7z-compressed"},
    {[](Bytes b) { return at(b, 0, std::string_view("\xfd" "7zXZ\x00", 6)); }, "application/x-xz"},
    {[](Bytes b) { return at(b, 0, "\x28\xb5\x2f\xfd"); }, "application/zstd"},
    {[](Bytes b) { return at(b, 0, "\x04\x22\x4d\x18"); }, "application/x-lz4"},
    {[](Bytes b) { return at(b, 0, "MSCF"); }, "application/vnd.ms-cab-compressed"},
    // Fonts
    {[](Bytes b) { return at(b, 0, "wOFF") || at(b, 0, "wOF2"); }, "application/font-woff"},
    {[](Bytes b) { return at(b, 0, std::string_view("\x00\x01\x00\x00\x00", 5)) || at(b, 0, "OTTO"); },
     "application/font-sfnt"},
    // Documents
    {[](Bytes b) { return at(b, 0, "%PDF"); }, "application/pdf"},
    {[](Bytes b) { return at(b, 0, "{\\rtf"); }, "application/rtf"},
    {[](Bytes b) { return at(b, 0, "%!"); }, "application/postscript"},
    {[](Bytes b) { return at(b, 0, std::string_view("SQLite format 3\x00", 16)); }, "application/vnd.sqlite3"},
    // Executables and code
    {[](Bytes b) { return at(b, 0, std::string_view("\x00" "asm\x01\x00\x00\x00", 8)); }, "application/wasm"},
    {[](Bytes b) { return at(b, 0, "\x7f" "ELF"); }, "application/x-executable"},
    {[](Bytes b) { return at(b, 0, "MZ"); }, "application/vnd.microsoft.portable-executable"},
    {mach_o, "application/x-mach-binary"},
    {[](Bytes b) { return at(b, 0, "\xca\xfe\xba\xbe"); }, "application/java"},
    // Texts
    {looks_like_html, "text/html"},
    {[](Bytes b) { return at(b, 0, "<?xml "); }, "text/xml"},
    {[](Bytes b) { return at(b, 0, "#!"); }, "text/x-shellscript"},
};

// Matches exactly the five bytes tab, newline, form feed, carriage return and space.
bool is_html_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// Only a to z are raised, and every other byte, including non-ASCII bytes, passes through
// unchanged.
char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

struct Extension {
  std::string_view piece;
  std::string_view type;
};

// Lookup is exact and case-sensitive, so "JS" or "Html" find nothing.
constexpr Extension kExtensions[] = {
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"css", "text/css"},
    {"less", "text/css"},
    {"sass", "text/css"},
    {"styl", "text/css"},
    {"csv", "text/csv"},
    {"html", "text/html"},
    {"ico", "image/vnd.microsoft.icon"},
    {"json", "application/json"},
    {"jsonld", "application/ld+json"},
    {"mp4", "video/mp4"},
    {"bin", "application/octet-stream"},
    {"rtf", "application/rtf"},
    {"svg", "image/svg+xml"},
    {"txt", "text/plain"},
};

}  // namespace

bool looks_like_html(std::string_view bytes) {
  // The tags are stored in upper case and the input is raised byte by byte before comparing.
  static constexpr std::array<std::string_view, 17> kTags = {
      "<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE",
      "<A",             "<STYLE", "<TITLE", "<B",    "<BODY",   "<BR", "<P",  "<!--"};
  std::size_t start = 0;
  while (start < bytes.size() && is_html_space(bytes[start])) ++start;
  const std::string_view text = bytes.substr(start);
  for (const auto tag : kTags) {
    // The text must be longer than the tag so that the byte after it can be read. A bare "<a" with
    // nothing after it is rejected.
    if (text.size() <= tag.size()) continue;
    bool same = true;
    for (std::size_t i = 0; same && i < tag.size(); ++i) same = ascii_upper(text[i]) == tag[i];
    // The tag must end at '>' or a space. For example, "  <div>" matches "<DIV", while "<divx>"
    // and "<abbr>" match nothing.
    if (same && (text[tag.size()] == '>' || text[tag.size()] == ' ')) return true;
  }
  return false;
}

// The returned view refers to a string literal in kSignatures, so it outlives the input bytes.
std::optional<std::string_view> sniff(std::string_view bytes) {
  for (const auto& signature : kSignatures) {
    if (signature.matches(bytes)) return signature.type;
  }
  return std::nullopt;
}

std::optional<std::string_view> by_extension(std::string_view path) {
  // With no dot, the whole path is compared. With a dot, only what follows the last one counts, so
  // "a.tar.gz" gives "gz", which is not listed.
  const std::size_t dot = path.rfind('.');
  const std::string_view piece = dot == std::string_view::npos ? path : path.substr(dot + 1);
  for (const auto& extension : kExtensions) {
    if (extension.piece == piece) return extension.type;
  }
  return std::nullopt;
}

std::string_view of(std::string_view path, std::string_view bytes) {
  // A ".svg" path never sniffs, so an SVG starting with "<?xml " is typed by extension instead of
  // as text/xml. The suffix test is case-sensitive.
  if (!path.ends_with(".svg")) {
    const auto sniffed = sniff(bytes);
    // A plain-text verdict says too little; the path may say more.
    if (sniffed && *sniffed != "text/plain") return *sniffed;
  }
  // When neither the bytes nor the extension give a type, the answer is "text/html".
  return by_extension(path).value_or("text/html");
}

}  // namespace halmo_app_lib::content_type
