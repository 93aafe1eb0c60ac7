#include "registry.hpp"

namespace halmo_wire {

std::map<std::string, Handler>& registry() {
  static std::map<std::string, Handler> table;
  return table;
}

Registrar::Registrar(std::string type, Handler handler) {
  registry().emplace(std::move(type), std::move(handler));
}

}  // namespace halmo_wire
