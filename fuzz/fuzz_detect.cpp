// The readers of on-camera detection models: the detection program's output,
// the "det" event and command, the operation and upload bodies, refusal
// texts, and the page's file-name and label helpers, plus the https address
// check the install rests on. Whatever a reader accepts must keep its limits
// and read back unchanged from what is written.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "halmo_proto/detect.hpp"
#include "halmo_proto/device_msg.hpp"
#include "halmo_proto/json.hpp"
#include "halmo_proto/ota.hpp"
#include "halmo_proto/text.hpp"

namespace detect = halmo_proto::detect;
namespace json = halmo_proto::json;
namespace device_msg = halmo_proto::device_msg;
namespace ota = halmo_proto::ota;
namespace text = halmo_proto::text;

namespace {

// Checks a state that a reader has already accepted: each text field within kClipBytes, model and
// count lists within their maximums, tidy leaving it untouched, and its JSON read back by from_map
// as the same state.
void tidy_state(const detect::DetState& s) {
  check(!s.ref || s.ref->size() <= detect::kClipBytes);
  check(!s.model || (!s.model->empty() && s.model->size() <= detect::kClipBytes));
  check(s.models.size() <= detect::kMaxModels);
  for (const auto& m : s.models) check(m.ten.size() <= detect::kClipBytes);
  if (s.counts) {
    check(s.counts->size() <= detect::kMaxCounts);
    for (const auto& entry : *s.counts) check(entry.first.size() <= detect::kClipBytes);
  }
  // Every accepted state must already be a fixed point of tidy, so tidying it again changes
  // nothing.
  check(detect::DetState::tidy(s) == s);
  // The written text is parsed as JSON and then given to from_map, the same path values() takes
  // with raw input.
  const auto written = json::parse(s.to_json());
  check(written && detect::DetState::from_map(*written) == s);
}

// The JSON round trip is required of every operation; the command round trip is required only of
// valid ones, and an invalid operation written as a command must not read back at all.
void operation(const std::optional<detect::DetOp>& op) {
  if (!op) return;
  const auto again = json::parse(op->to_json());
  check(again && detect::DetOp::from_json(*again) == op);
  const auto from_cmd = detect::DetOp::from_cmd(op->to_cmd("x"));
  check(op->is_valid() ? from_cmd == op : !from_cmd);
}

// The input is parsed as JSON once, and every JSON reader gets the same value; the result of flag
// is not used.
void values(std::string_view input) {
  const std::optional<json::Json> j = json::parse(input);
  if (!j) return;
  tidy_state(detect::DetState::from_map(*j));
  operation(detect::DetOp::from_json(*j));
  if (const auto model = detect::DetModel::from_json(*j))
    check(detect::DetModel::from_json(model->to_json_value()) == model);
  if (const auto add = detect::DetAdd::from_json(*j)) check(detect::DetAdd::from_json(add->to_json_value()) == add);
  if (const auto up = detect::DetUpload::from_json(*j)) check(detect::DetUpload::from_json(up->to_json_value()) == up);
  (void)detect::flag(*j);
}

// An operation read from a command must be valid before the operation() checks run on it; "x" is
// an arbitrary command id.
void command(std::string_view input) {
  const auto cmd = device_msg::from_json<device_msg::Cmd>(input);
  if (!cmd) return;
  const auto op = detect::DetOp::from_cmd(cmd.value());
  if (!op) return;
  check(op->is_valid());
  operation(op);
}

void texts(std::string_view input) {
  // A recognised refusal text must begin with the word that names its error.
  if (const auto err = detect::parse_det_err(input)) check(input.starts_with(detect::word(*err)));
  // Text that label_mismatch accepts must also parse as the LabelMismatch error.
  if (detect::label_mismatch(input)) check(detect::parse_det_err(input) == detect::DetErr::LabelMismatch);

  // An empty name stands for no name; any other must pass name_ok.
  const std::string name = detect::name_from_file(input);
  check(name.empty() || detect::name_ok(name));

  const auto labels = detect::clean_labels(input);
  check(labels.size() <= detect::kMaxLabels);
  for (const std::string& label : labels) {
    check(!label.empty() && text::valid_utf8(label) && text::char_count(label) <= detect::kMaxLabelChars);
    // Trimmed before the cut to 60 characters, so only its start is sure to be trimmed.
    check(label.find_first_of("\"\\\n\r\t") == std::string::npos && text::trim_start(label) == label);
  }

  // clip works in place and may only cut the end, leaving a prefix of the input of at most
  // kClipBytes.
  std::string clipped(input);
  detect::clip(clipped);
  check(clipped.size() <= detect::kClipBytes && input.starts_with(clipped));

  // An accepted https address has a host, a nonzero port and a path starting with '/', and its
  // host holds none of "@/?#[]" or a space.
  if (const auto url = ota::parse_https_url(input)) {
    check(!url->host.empty() && url->port != 0 && !url->path.empty() && url->path.front() == '/');
    check(url->host.find_first_of("@/?#[] ") == std::string::npos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // State read from the detection program's output never carries a ref.
  if (const auto s = detect::DetState::from_script(input)) {
    check(!s->ref);
    tidy_state(*s);
  }
  values(input);
  command(input);
  texts(input);
  return 0;
}
