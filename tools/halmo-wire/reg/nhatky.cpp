/*
 * Registers the eleven nhatky records: requests, stored records, profiles and baselines, each
 * through the shared halmo_wire::handler template.
 */
#include "halmo_proto/nhatky.hpp"
#include "registry.hpp"

namespace {

using halmo_wire::handler;

namespace nhatky = halmo_proto::nhatky;

const halmo_wire::Registrar kInterventionReq{"nhatky::InterventionReq", handler<nhatky::InterventionReq>()};
const halmo_wire::Registrar kIntervention{"nhatky::Intervention", handler<nhatky::Intervention>()};
const halmo_wire::Registrar kHarvestReq{"nhatky::HarvestReq", handler<nhatky::HarvestReq>()};
const halmo_wire::Registrar kHarvest{"nhatky::Harvest", handler<nhatky::Harvest>()};
const halmo_wire::Registrar kControlEvent{"nhatky::ControlEvent", handler<nhatky::ControlEvent>()};
const halmo_wire::Registrar kConfigVersion{"nhatky::ConfigVersion", handler<nhatky::ConfigVersion>()};
const halmo_wire::Registrar kJournal{"nhatky::Journal", handler<nhatky::Journal>()};
const halmo_wire::Registrar kHouseProfile{"nhatky::HouseProfile", handler<nhatky::HouseProfile>()};
const halmo_wire::Registrar kHouseProfileView{"nhatky::HouseProfileView", handler<nhatky::HouseProfileView>()};
const halmo_wire::Registrar kBaseline{"nhatky::Baseline", handler<nhatky::Baseline>()};
// Baselines has its own record name rather than a bracketed list form like the api arrays, so its
// own reader takes it in one piece.
const halmo_wire::Registrar kBaselines{"nhatky::Baselines", handler<nhatky::Baselines>()};

}  // namespace
