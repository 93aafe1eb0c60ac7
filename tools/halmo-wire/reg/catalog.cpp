#include "halmo_proto/catalog.hpp"
#include "registry.hpp"

namespace {

namespace catalog = halmo_proto::catalog;

template <typename Record>
halmo_wire::Handler handler() {
  return [](std::string_view text) {
    return halmo_wire::round_trip(Record::parse(text), [](const Record& r) { return r.to_json(); });
  };
}

const halmo_wire::Registrar kCatalog{"catalog::Catalog", handler<catalog::Catalog>()};
const halmo_wire::Registrar kCatalogModel{"catalog::CatalogModel", handler<catalog::CatalogModel>()};

}  // namespace
