// Every record registered with halmo-wire, so a record registered later is
// fuzzed with no further work. The input's first byte picks a registered
// type (by its place in the registry, two bytes once there are more than
// 256), the rest is the text its reader is given. Whatever a reader accepts
// must be written, read back and written again to the same bytes: a writer
// never produces a text its own reader refuses or reads otherwise. A record
// read in one form and written in another must at least be written the same
// way each time it is read.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "registry.hpp"

namespace {

struct Type {
  const std::string* name;
  const halmo_wire::Entry* entry;
};

const std::vector<Type>& types() {
  static const std::vector<Type> all = [] {
    std::vector<Type> out;
    for (const auto& [name, entry] : halmo_wire::registry()) out.push_back({&name, &entry});
    return out;
  }();
  return all;
}

[[noreturn]] void violation(const Type& type, const char* what, std::string_view first, std::string_view second) {
  std::fprintf(stderr, "%s: %s\n  written: %.*s\n  again:   %.*s\n", type.name->c_str(), what,
               static_cast<int>(first.size()), first.data(), static_cast<int>(second.size()), second.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<Type>& all = types();
  const std::size_t pick_bytes = all.size() > 256 ? 2 : 1;
  if (all.empty() || size < pick_bytes) return 0;
  std::size_t pick = data[0];
  if (pick_bytes == 2) pick = pick << 8 | data[1];
  const Type& type = all[pick % all.size()];
  const std::string_view text(reinterpret_cast<const char*>(data + pick_bytes), size - pick_bytes);

  const halmo_wire::Handler& handler = type.entry->handler;
  const std::optional<std::string> written = handler(text);
  if (!written) return 0;
  if (type.entry->form == halmo_wire::Form::one_way) {
    const std::optional<std::string> same = handler(text);
    if (same != written) violation(type, "read twice, written differently", *written, same.value_or(""));
    return 0;
  }
  const std::optional<std::string> again = handler(*written);
  if (!again) violation(type, "the reader refuses what its writer wrote", *written, "");
  if (*again != *written) violation(type, "written again, the record changed", *written, *again);
  return 0;
}
