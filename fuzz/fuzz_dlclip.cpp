// What the save commands and the download job take from outside: the value
// a save command was rejected with, the names the page proposes, and what a
// camera sends a download job. A rejection always reads as one of the words;
// a name comes out safe (UTF-8, none of the refused characters, no white
// space or dot at either end, at most its length), and a clip or spreadsheet
// name cleaned again stays as it is. The job, driven by the input as a script
// of camera messages, bytes, ticks and the page's calls, never takes a byte
// past the announced length, sends nothing but its stop, and leaves a final
// state only when told to fail.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "check.hpp"
#include "halmo_client/dlclip.hpp"
#include "halmo_proto/dl.hpp"
#include "halmo_proto/text.hpp"

namespace dlclip = halmo_client::dlclip;
namespace text = halmo_proto::text;

namespace {

void check_safe(std::string_view name, std::string_view ext, std::size_t max_chars) {
  check(text::valid_utf8(name));
  check(name.size() > ext.size() && name.substr(name.size() - ext.size()) == ext);
  const std::string_view stem = name.substr(0, name.size() - ext.size());
  check(text::char_count(stem) <= max_chars);
  check(text::trim(stem) == stem && stem.front() != '.' && stem.back() != '.');
  for (const char c : stem) {
    const auto b = static_cast<unsigned char>(c);
    check(b >= 0x20 && b != 0x7F && std::string_view("\"*/:<>?\\|").find(c) == std::string_view::npos);
  }
  // No C1 control character (U+0080..U+009F) either.
  for (std::size_t i = 0; i + 1 < stem.size(); ++i)
    check(!(stem[i] == '\xC2' && static_cast<unsigned char>(stem[i + 1]) < 0xA0));
}

// Reads the input as a script, one step after another.
class Script {
 public:
  explicit Script(std::string_view bytes) : bytes_(bytes) {}
  bool done() const { return at_ >= bytes_.size(); }
  std::uint8_t byte() { return done() ? 0 : static_cast<std::uint8_t>(bytes_[at_++]); }
  std::uint64_t number() {
    std::uint64_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | byte();
    return v;
  }
  // A length byte, then that many bytes (fewer at the end).
  std::string_view piece() {
    const std::size_t n = std::min<std::size_t>(byte(), bytes_.size() - at_);
    const std::string_view out = bytes_.substr(at_, n);
    at_ += n;
    return out;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

constexpr std::uint32_t kId = 7;

bool final(dlclip::State s) {
  return s == dlclip::State::Saved || s == dlclip::State::Failed || s == dlclip::State::Cancelled;
}

// A camera text: a head or an end with fields from the script, or raw bytes.
std::string camera_text(Script& script) {
  namespace dl = halmo_proto::dl;
  const std::uint8_t kind = script.byte();
  const std::uint32_t id = kind & 0x10 ? kId + 1 : kId;
  switch (kind % 4) {
    case 0: {
      dl::Head head = dl::Head::ok(id, script.number() % 4096, script.number(), 0, 1, 1, false);
      head.to = *head.from + 1 + script.byte();
      if (kind & 0x20) head.is_ok = false;
      return head.json();
    }
    case 1: return dl::End::ok(id, std::string(script.piece())).json();
    case 2: return dl::End::fail(id, static_cast<dl::Why>(script.byte() % 6)).json();
    default: return std::string(script.piece());
  }
}

void run_job(std::string_view input) {
  Script script(input);
  std::uint64_t now = 1700000000000;
  dlclip::Job job = dlclip::Job::start(kId, script.number(), script.number() % 1000, script.piece(),
                                       static_cast<std::int32_t>(script.number()), script.byte() & 1, now);
  const std::string stop = halmo_proto::dl::Stop::make(kId).json();
  while (!script.done()) {
    const dlclip::State before = job.state();
    const std::uint8_t op = script.byte();
    dlclip::Step step;
    switch (op % 8) {
      case 0: step = job.on_text(camera_text(script), now); break;
      case 1: step = job.on_binary(script.piece(), now); break;
      case 2:
        now += static_cast<std::uint64_t>(script.byte()) * 200;
        step = job.tick(now);
        break;
      case 3: step = job.cancel(); break;
      case 4: step = job.closed(); break;
      case 5: step = job.write_failed(static_cast<dlclip::SaveError::Code>(script.byte() % 9)); break;
      case 6:
        if (op & 0x80)
          job.saved(halmo_proto::Err(dlclip::SaveError(static_cast<dlclip::SaveError::Code>(script.byte() % 9))));
        else
          job.saved(dlclip::Place(static_cast<dlclip::Place::Code>(script.byte() % 7)));
        break;
      default:
        step = job.fail(static_cast<dlclip::FailReason>(script.byte() % 6), script.byte(), (op & 0x80) != 0);
        break;
    }
    const dlclip::State after = job.state();
    check(job.received() <= job.total() && job.received() <= dlclip::kMaxClipBytes);
    check(!step.send || (*step.send == stop && (after == dlclip::State::Failed || after == dlclip::State::Cancelled)));
    check(!final(before) || after == before || op % 8 == 7);
    check(!job.hashing() || after == dlclip::State::Preparing || after == dlclip::State::Receiving);
    if (std::holds_alternative<dlclip::Step::Begin>(step.effect)) check(after == dlclip::State::Receiving);
    if (std::holds_alternative<dlclip::Step::Chunk>(step.effect)) check(after == dlclip::State::Receiving);
    if (std::holds_alternative<dlclip::Step::Finish>(step.effect)) check(after == dlclip::State::Saving);
    if (const auto f = job.fraction()) check(*f >= 0 && *f <= 1);
    const std::string line = job.text();
    check(!line.empty() && text::valid_utf8(line));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const dlclip::SaveError error = dlclip::SaveError::from_rejection(input);
  check(dlclip::SaveError::from_rejection(error.to_json()) == error);

  if (const auto clip = dlclip::safe_file_name(input)) {
    check_safe(*clip, ".mp4", 90);
    check(dlclip::safe_file_name(*clip) == clip);
  }
  if (const auto sheet = dlclip::safe_xlsx_name(input)) {
    check_safe(*sheet, ".xlsx", 100);
    check(dlclip::safe_xlsx_name(*sheet) == sheet);
  }
  if (const auto photo = dlclip::safe_photo_name(input)) {
    check_safe(*photo, ".jpg", 90);
  }
  const std::string clean = dlclip::clean_name(input);
  check(clean.empty() || dlclip::clean_name(clean) == clean);
  const std::string named = dlclip::file_name(input, size * 1000003u, static_cast<std::int32_t>(size) - 1500);
  check(dlclip::safe_file_name(named) == named);

  run_job(input);
  return 0;
}
