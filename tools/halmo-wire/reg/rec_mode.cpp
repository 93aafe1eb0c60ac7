/*
 * Registers the recording status and the camera's mode and format answers. Each handler parses the
 * text as JSON and refuses it if that fails. The status is built with from_json and written with
 * json::write. The two answers share answer_handler, which builds them with from_map and takes
 * their text directly from to_json.
 */
#include "halmo_proto/rec_mode.hpp"
#include "registry.hpp"

namespace {

namespace rec_mode = halmo_proto::rec_mode;
namespace json = halmo_proto::json;

// The camera's answers, read from their event object.
template <typename Answer>
halmo_wire::Handler answer_handler() {
  // Each call of answer_handler returns a fresh lambda with no captures, so each instantiation
  // depends only on Answer.
  return [](std::string_view text) -> std::optional<std::string> {
    const std::optional<json::Json> j = json::parse(text);
    if (!j) return std::nullopt;
    const auto answer = Answer::from_map(*j);
    if (!answer) return std::nullopt;
    return answer.value().to_json();
  };
}

// The status in the form the server's websocket messages carry.
const halmo_wire::Registrar kRecStatus{"rec_mode::RecStatus", [](std::string_view text) -> std::optional<std::string> {
                                         const std::optional<json::Json> j = json::parse(text);
                                         if (!j) return std::nullopt;
                                         const auto status = rec_mode::RecStatus::from_json(*j);
                                         if (!status) return std::nullopt;
                                         return json::write(status.value().to_json());
                                       }};

// Both answer types need a static from_map and a to_json that returns text.
const halmo_wire::Registrar kRecModeResult{"rec_mode::RecModeResult", answer_handler<rec_mode::RecModeResult>()};
const halmo_wire::Registrar kRecFormatResult{"rec_mode::RecFormatResult", answer_handler<rec_mode::RecFormatResult>()};

}  // namespace
