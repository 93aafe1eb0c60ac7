#include "halmo_proto/find.hpp"
#include "registry.hpp"

namespace {

namespace find = halmo_proto::find;

// The camera's reading of a request datagram, written back as the app sends it.
const halmo_wire::Registrar kFindReq{"find::FindReq", [](std::string_view text) -> std::optional<std::string> {
                                       const auto req = find::FindReq::parse(text);
                                       if (!req) return std::nullopt;
                                       return req->to_bytes();
                                     }};

}  // namespace
