// The content type of a served page file: what its bytes say first (a table
// of common file signatures), then the last "."-piece of its path, then
// "text/html". An SVG path skips the signatures: an SVG file may begin
// like XML or HTML and must still be served as an image.
#pragma once

#include <optional>
#include <string_view>

namespace halmo_app_lib::content_type {

// The type the bytes' signature gives: images, audio, video, archives,
// fonts, documents, executables, WebAssembly, and HTML, XML and shell
// scripts among texts. Nothing when no signature matches.
std::optional<std::string_view> sniff(std::string_view bytes);

// Whether text begins, after leading blanks and line breaks, with one of the
// tags that mark HTML, in any letter case, followed by ">" or a blank.
bool looks_like_html(std::string_view bytes);

// The type by the path's last "."-piece ("js", "css", "svg", ...); nothing
// for a piece the table does not hold.
std::optional<std::string_view> by_extension(std::string_view path);

// The type a file is served as, from its bytes and its path (the key that
// found it, not the path a request asked for).
std::string_view of(std::string_view path, std::string_view bytes);

}  // namespace halmo_app_lib::content_type
