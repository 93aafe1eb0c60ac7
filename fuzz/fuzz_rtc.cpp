// The JSON readers of live-session signalling and detection boxes: every
// input is handed to each of them. Whatever a reader accepts must be written
// and read back unchanged, and accepted boxes must lie within their bounds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "halmo_proto/json.hpp"
#include "halmo_proto/objs.hpp"
#include "halmo_proto/rtc.hpp"

namespace json = halmo_proto::json;
namespace objs = halmo_proto::objs;
namespace rtc = halmo_proto::rtc;

namespace {

void envelope(std::string_view text) {
  const auto read = rtc::parse_envelope(text);
  if (!read) {
    check(!read.error().empty());
    return;
  }
  check(rtc::is_valid_sid(read->sid) && !rtc::check_size(read->signal));
  // Rewriting may lengthen the text (a candidate's "mid":null is always
  // written), so only a rewrite within the limit must read back.
  const std::string written = rtc::to_bytes(read.value());
  const auto again = rtc::parse_envelope(written);
  if (written.size() > rtc::kMaxEnvelopeBytes)
    check(!again && again.error() == rtc::kEnvelopeTooLarge);
  else
    check(again && again.value() == read.value());
  (void)rtc::debug(read.value());
}

void signal(std::string_view text) {
  const std::optional<rtc::Signal> read = rtc::parse_signal(text);
  if (!read) return;
  check(rtc::parse_signal(rtc::to_json(*read)) == read);
  (void)rtc::check_size(*read);
  (void)rtc::debug(*read);
}

void event(std::string_view text) {
  const std::optional<objs::ObjsEvent> read = objs::parse_event(text);
  if (!read) return;
  check(read->t == objs::kTag && read->b.size() <= objs::kMaxBoxes);
  for (const objs::Box& box : read->b) check(objs::is_valid_box(box));
  check(objs::parse_event(objs::to_json(*read)) == read);
}

// The readers used inside websocket messages, on whatever value the text holds.
void values(std::string_view text) {
  const std::optional<json::Json> j = json::parse(text);
  if (!j) return;
  (void)rtc::signal_from_json(*j);
  if (const auto server = rtc::ice_server_from_json(*j)) (void)rtc::debug(server.value());
  (void)rtc::stream_from_json(*j);
  (void)rtc::path_from_json(*j);
  (void)rtc::bye_reason_from_json(*j);
  if (const auto boxes = objs::boxes_from_json(*j)) check(json::write(objs::boxes_to_json(*boxes)).size() >= 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  envelope(text);
  signal(text);
  event(text);
  values(text);
  (void)rtc::parse_ice_server(text);
  (void)objs::parse_watch(text);
  (void)objs::hz_of_ai_json(text);
  return 0;
}
