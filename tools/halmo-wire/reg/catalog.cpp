/*
 * Registers the catalog and its model record, both through the shared halmo_wire::handler
 * template.
 */
#include "halmo_proto/catalog.hpp"
#include "registry.hpp"

namespace {

using halmo_wire::handler;

namespace catalog = halmo_proto::catalog;

const halmo_wire::Registrar kCatalog{"catalog::Catalog", handler<catalog::Catalog>()};
const halmo_wire::Registrar kCatalogModel{"catalog::CatalogModel", handler<catalog::CatalogModel>()};

}  // namespace
