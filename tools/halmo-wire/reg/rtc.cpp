/*
 * Registers the rtc records: the signal, the envelope, an ICE server and three word types. The
 * signal is parsed and written back with to_json, the envelope is written with to_bytes, and ICE
 * servers use a local writer. The three words go through word_handler, which parses the JSON,
 * applies the given reader and quotes the resulting word.
 */
#include "halmo_proto/rtc.hpp"
#include "registry.hpp"

namespace {

namespace rtc = halmo_proto::rtc;
namespace json = halmo_proto::json;

// ICE servers are only ever read; the tool shows what was read in the same
// key order, leaving out what is absent.
std::string ice_server_json(const rtc::IceServer& server) {
  // urls is always written as an array in the order it was read, even when it is empty. username
  // and credential are added after it only when present.
  json::Json urls = json::Json::array();
  for (const std::string& url : server.urls) urls.push(url);
  json::Json out = json::Json::object({{"urls", std::move(urls)}});
  if (server.username) out.add("username", *server.username);
  if (server.credential) out.add("credential", *server.credential);
  return json::write(out);
}

// A word read from its JSON string, written back as one.
template <typename Word, typename Read>
halmo_wire::Handler word_handler(Read read) {
  return [read](std::string_view text) -> std::optional<std::string> {
    const std::optional<json::Json> j = json::parse(text);
    if (!j) return std::nullopt;
    // read receives the parsed value and returns a Result; an error result gives nothing, as
    // unparseable text does.
    const halmo_proto::Result<Word, std::string> w = read(*j);
    if (!w) return std::nullopt;
    // rtc::word gives the word's text, and json::quote turns it back into a JSON string.
    return json::quote(rtc::word(w.value()));
  };
}

const halmo_wire::Registrar kSignal{"rtc::Signal", [](std::string_view text) {
                                      return halmo_wire::round_trip(rtc::parse_signal(text), [](const rtc::Signal& s) {
                                        return rtc::to_json(s);
                                      });
                                    }};

const halmo_wire::Registrar kEnvelope{"rtc::Envelope", [](std::string_view text) -> std::optional<std::string> {
                                        const auto envelope = rtc::parse_envelope(text);
                                        if (!envelope) return std::nullopt;
                                        return rtc::to_bytes(envelope.value());
                                      }};

const halmo_wire::Registrar kIceServer{"rtc::IceServer", [](std::string_view text) {
                                         return halmo_wire::round_trip(rtc::parse_ice_server(text), ice_server_json);
                                       }};

const halmo_wire::Registrar kStream{"rtc::Stream", word_handler<rtc::Stream>(rtc::stream_from_json)};
const halmo_wire::Registrar kPath{"rtc::Path", word_handler<rtc::Path>(rtc::path_from_json)};
const halmo_wire::Registrar kByeReason{"rtc::ByeReason", word_handler<rtc::ByeReason>(rtc::bye_reason_from_json)};

}  // namespace
