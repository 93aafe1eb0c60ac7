/*
 * Holds the table that every registrar fills, keyed by type name.
 */
#include "registry.hpp"

namespace halmo_wire {

std::map<std::string, Entry>& registry() {
  // A function-local static is built on first call, so registrars in other files can add to it
  // during static initialization in any order.
  static std::map<std::string, Entry> table;
  return table;
}

Registrar::Registrar(std::string type, Handler handler, Form form) {
  registry().emplace(std::move(type), Entry{std::move(handler), form});
}

}  // namespace halmo_wire
