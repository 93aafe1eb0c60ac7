#include "halmo_proto/dash.hpp"
#include "registry.hpp"

namespace {

namespace dash = halmo_proto::dash;

template <typename Record>
halmo_wire::Handler handler() {
  return [](std::string_view text) {
    return halmo_wire::round_trip(Record::parse(text), [](const Record& r) { return r.to_json(); });
  };
}

const halmo_wire::Registrar kDashboard{"dash::Dashboard", handler<dash::Dashboard>()};
const halmo_wire::Registrar kPage{"dash::Page", handler<dash::Page>()};
const halmo_wire::Registrar kCard{"dash::Card", handler<dash::Card>()};

}  // namespace
