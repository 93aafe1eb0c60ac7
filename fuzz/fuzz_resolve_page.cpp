// Request paths and URLs of any form against a small page table: every
// request gets an answer, what is served is always one of the table's own
// files, typed by that file, and only a table without its page shell
// answers 500.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "halmo_app_lib/content_type.hpp"
#include "halmo_app_lib/page_files.hpp"
#include "halmo_app_lib/pages.hpp"

namespace page_files = halmo_app_lib::page_files;
namespace pages = halmo_app_lib::pages;

namespace {

const std::vector<page_files::SourceFile>& sources() {
  static const std::vector<page_files::SourceFile> files = {
      {"/index.html", "<!DOCTYPE html><script src=\"/boot.js\"></script>"},
      {"/thu-webrtc.html", "<!doctype html><script>x()</script>"},
      {"/nonce.html", std::string("<p nonce=\"") + std::string(pages::kScriptNoncePlaceholder) + "\">"},
      {"/boot.js", "import init from './a.js';"},
      {"/devices/camera-m610-v2.webp", std::string("RIFF\0\0\0\0WEBP", 12)},
      {"/logo-icon.svg", "<svg/>"},
      {"/.stage", ""},
  };
  return files;
}

const page_files::PageFiles& with_shell() {
  static const page_files::PageFiles table = page_files::build(sources(), {1}).value();
  return table;
}

const page_files::PageFiles& without_shell() {
  static const page_files::PageFiles table = page_files::build({{"/boot.js", "x"}}, {1}).value();
  return table;
}

const halmo_shell::SecurityConfig& security() {
  static const halmo_shell::SecurityConfig config = [] {
    halmo_shell::SecurityConfig c;
    c.csp = {{"default-src", "'self'"}, {"script-src", "'self' 'wasm-unsafe-eval'"}};
    return c;
  }();
  return config;
}

const std::string* source_of(std::string_view key) {
  for (const auto& file : sources()) {
    if (file.path == key) return &file.bytes;
  }
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const std::string key = pages::key_of(input);
  check(key.front() == '/' && key.find("//") == std::string::npos && key.find("/./") == std::string::npos &&
        (key == "/" || key.back() != '/'));

  const auto page = pages::resolve_page(with_shell(), security(), input);
  check(page.ok());
  const std::string* source = source_of(page->key);
  check(source != nullptr);
  // Typed by the file served, whatever the path asked for; all HTML runs
  // under the policy.
  check(page->content_type == halmo_app_lib::content_type::of(page->key, *source));
  check((page->content_type == "text/html") == page->policy.has_value());
  if (!page->policy) check(page->body == *source);

  const auto served = pages::serve_page_request(with_shell(), security(), std::string(pages::kLocalOrigin) + std::string(input));
  check(served.status == 200);

  const auto missing = pages::serve_page_request(without_shell(), security(), input);
  check(missing.status == 500 || missing.body == "x");
  if (missing.status == 500) check(missing.body.starts_with(pages::kNotFoundPrefix));
  return 0;
}
