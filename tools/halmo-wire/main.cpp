// halmo-wire: conformance vectors for the wire records.
//
//   stdin:  one {"type":"<module>::<Record>","json":"<text>"} per line
//   stdout: one line per input line: the record read and written back, or "none"
//           when the reader refuses the text; "error: ..." for a malformed
//           line or an unknown type (and the exit status is then 1)
//
//   halmo-wire --types   lists the registered type names
#include <iostream>
#include <string>

#include "halmo_proto/json.hpp"
#include "registry.hpp"

namespace json = halmo_proto::json;

int main(int argc, char** argv) {
  const auto& table = halmo_wire::registry();
  if (argc == 2 && std::string(argv[1]) == "--types") {
    for (const auto& [name, entry] : table) std::cout << name << '\n';
    return 0;
  }
  if (argc != 1) {
    std::cerr << "usage: halmo-wire [--types] < vectors\n";
    return 2;
  }
  bool failed = false;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    const std::optional<json::Json> request = json::parse(line);
    const json::Json* type = request ? request->find("type") : nullptr;
    const json::Json* text = request ? request->find("json") : nullptr;
    if (type == nullptr || text == nullptr || !type->is_string() || !text->is_string()) {
      std::cout << "error: expected {\"type\":...,\"json\":...}" << std::endl;
      failed = true;
      continue;
    }
    const auto entry = table.find(*type->as_string());
    if (entry == table.end()) {
      std::cout << "error: unknown type " << *type->as_string() << std::endl;
      failed = true;
      continue;
    }
    const std::optional<std::string> out = entry->second.handler(*text->as_string());
    std::cout << (out ? *out : std::string("none")) << '\n';
  }
  std::cout.flush();
  return failed ? 1 : 0;
}
