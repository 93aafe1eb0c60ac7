/*
 * Registers the objects event, read with parse_event and written with objs::to_json, and the watch
 * answer, read with parse_watch.
 */
#include "halmo_proto/objs.hpp"
#include "registry.hpp"

namespace {

namespace objs = halmo_proto::objs;
namespace json = halmo_proto::json;

const halmo_wire::Registrar kObjsEvent{"objs::ObjsEvent", [](std::string_view text) {
                                         return halmo_wire::round_trip(objs::parse_event(text), [](const auto& e) {
                                           return objs::to_json(e);
                                         });
                                       }};

// The watch answer is only ever read; the tool shows what was read.
const halmo_wire::Registrar kObjsWatch{"objs::ObjsWatch", [](std::string_view text) {
                                         return halmo_wire::round_trip(objs::parse_watch(text), [](const auto& w) {
                                           // Only secs is written back, as a one-key object, so no
                                           // other field of the watch answer ever shows in the
                                           // output.
                                           return json::write(json::Json::object({{"secs", w.secs}}));
                                         });
                                       }};

}  // namespace
