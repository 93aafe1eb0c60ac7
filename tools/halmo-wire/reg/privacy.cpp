#include "halmo_proto/privacy.hpp"
#include "registry.hpp"

namespace {

namespace privacy = halmo_proto::privacy;

template <typename Record>
halmo_wire::Handler handler() {
  return [](std::string_view text) {
    return halmo_wire::round_trip(Record::parse(text), [](const Record& r) { return r.to_json(); });
  };
}

const halmo_wire::Registrar kPrivacyReq{"privacy::PrivacyReq", handler<privacy::PrivacyReq>()};
const halmo_wire::Registrar kPrivacyStatus{"privacy::PrivacyStatus", handler<privacy::PrivacyStatus>()};

}  // namespace
