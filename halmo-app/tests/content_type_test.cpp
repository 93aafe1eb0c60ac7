/*
 * Checks how a served file's content type is chosen: by signature bytes, by a fixed table of
 * endings, by whether the text opens with an HTML tag, and by the combined rule of
 * content_type::of that weighs the three. Each test walks a table of inputs and expected answers.
 * For the calls that return an optional, an empty expected string stands for no answer.
 */
#include "halmo_app_lib/content_type.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace content_type = halmo_app_lib::content_type;

// Builds a string of exact size, so a signature holding zero bytes is not cut short at its first
// zero.
std::string bytes(const char* text, std::size_t size) { return std::string(text, size); }

TEST(AppContentType, SignaturesOfThePageFilesAndTheirKin) {
  // A tar header is known by the ustar mark at offset 257, so the other bytes of the 300 can stay
  // zero.
  std::string tar(300, '\0');
  tar.replace(257, 5, "ustar");
  // The cases with no answer show that script, style sheet and JSON text carry no signature, and
  // that a wasm header is only accepted with version 1.
  const std::pair<std::string, const char*> cases[] = {
      {"\x89PNG\r\n\x1a\n", "image/png"},
      {bytes("RIFF\x10\0\0\0WEBPVP8 ", 16), "image/webp"},
      {bytes("\0asm\x01\0\0\0", 8), "application/wasm"},
      {bytes("\0asm\x02\0\0\0", 8), ""},  // not version 1
      {"\xff\xd8\xff\xe0", "image/jpeg"},
      {"GIF89a", "image/gif"},
      {bytes("\0\0\0\x20" "ftypisom", 12), "video/mp4"},
      {bytes("\0\0\0\x20" "ftypM4A ", 12), "audio/m4a"},
      {bytes("\0\0\0\x20" "ftypavif", 12), "image/avif"},
      {"\x1a\x45\xdf\xa3\x42\x82\x84webm", "video/webm"},
      {"ID3\x04", "audio/mpeg"},
      {"OggS", "audio/ogg"},
      {"PK\x03\x04", "application/zip"},
      {"\x1f\x8b\x08", "application/gzip"},
      {tar, "application/x-tar"},
      {"wOF2", "application/font-woff"},
      {"%PDF-1.7", "application/pdf"},
      {"\x7f" "ELF", "application/x-executable"},
      {"MZ\x90", "application/vnd.microsoft.portable-executable"},
      {"<?xml version=\"1.0\"?>", "text/xml"},
      {"#!/bin/sh", "text/x-shellscript"},
      {"<!DOCTYPE html>", "text/html"},
      {"", ""},
      {"import init from './x.js';", ""},
      {"body { margin: 0 }", ""},
      {"{\"a\":1}", ""},
  };
  for (const auto& [input, want] : cases) {
    EXPECT_EQ(content_type::sniff(input).value_or(""), want) << input;
  }
}

TEST(AppContentType, HtmlByItsFirstTag) {
  // Only space, tab, CR, LF and form feed may come before the tag. The tag name matches in any
  // case and must be followed by a blank or '>'. Some tags count, such as h1, and others do not,
  // such as h2 or svg.
  const std::pair<const char*, bool> cases[] = {
      {"<!DOCTYPE html>", true},
      {"<!doctype HTML >", true},
      {" \t\r\n\f<html lang=\"vi\">", true},
      {"<p>x", true},
      {"<b>", true},
      {"<!-- c -->", true},
      {"<BODY>", true},
      {"<h1>", true},
      {"<h2>", false},
      {"<html", false},  // nothing after the tag
      {"<htmlx>", false},
      {"<html\t>", false},  // only a blank or ">" ends the tag
      {"\v<html>", false},
      {"x<html>", false},
      {"<svg>", false},
  };
  for (const auto& [input, html] : cases) EXPECT_EQ(content_type::looks_like_html(input), html) << input;
}

TEST(AppContentType, ExtensionTable) {
  // Endings match with their case and only on the last path part. A name that is only a dot and a
  // word, such as .stage, has no ending.
  const std::pair<const char*, const char*> cases[] = {
      {"boot.js", "text/javascript"},    {"a.mjs", "text/javascript"},
      {"style.css", "text/css"},         {"a.less", "text/css"},
      {"a.sass", "text/css"},            {"a.styl", "text/css"},
      {"a.csv", "text/csv"},             {"a.html", "text/html"},
      {"favicon.ico", "image/vnd.microsoft.icon"},
      {"a.json", "application/json"},    {"a.jsonld", "application/ld+json"},
      {"a.mp4", "video/mp4"},            {"a.bin", "application/octet-stream"},
      {"a.rtf", "application/rtf"},      {"logo-icon.svg", "image/svg+xml"},
      {"a.txt", "text/plain"},           {"a.JS", ""},
      {"a.png", ""},                     {"index", ""},
      {".stage", ""},                    {"a.js/b", ""},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(content_type::by_extension(path).value_or(""), want) << path;
}

TEST(AppContentType, BytesFirstThenPathThenHtml) {
  struct Case {
    const char* path;
    std::string bytes;
    const char* want;
  };
  // Signature bytes beat the ending, except for .svg, which keeps its type even over XML or HTML
  // text. A plain-text ending gives way to text that opens with an HTML tag, and a file with no
  // answer from either is served as text/html.
  const Case cases[] = {
      {"boot.js", "import x;", "text/javascript"},
      {"missing.js", "<!DOCTYPE html><p>", "text/html"},  // the page shell found in its place
      {"logo-icon.svg", "<?xml version=\"1.0\"?><svg/>", "image/svg+xml"},
      {"logo-icon.svg", "<!DOCTYPE html>", "image/svg+xml"},
      {"x.svg.png", "<?xml version=\"1.0\"?><svg/>", "text/xml"},
      {"notes.txt", "<p>hello", "text/html"},
      {"notes.txt", "hello", "text/plain"},
      {"picture.js", "\x89PNG\r\n", "image/png"},
      {".stage", "", "text/html"},
      {"index", "hello", "text/html"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_type::of(c.path, c.bytes), c.want) << c.path << " " << c.bytes;
}

}  // namespace
