// The event-picture queue over any sequence of channel events, with camera
// bytes as they come: whatever arrives, every request sent is a thumbnail
// ask with a non-zero id, at most one request is in flight, bytes collected
// never pass the announced length, a photo handed over is a JPEG picture of
// at least four bytes, and the Annex B scan of the same bytes names only an
// "avc1." codec of six upper-case hex digits.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "check.hpp"
#include "halmo_client/evthumb.hpp"
#include "halmo_client/personsnap.hpp"

namespace evthumb = halmo_client::evthumb;
namespace proto = halmo_proto::thumb;

namespace {

struct Reader {
  std::string_view in;
  std::uint8_t byte() {
    if (in.empty()) return 0;
    const auto b = static_cast<std::uint8_t>(in.front());
    in.remove_prefix(1);
    return b;
  }
  std::string_view chunk() {
    const std::size_t n = std::min<std::size_t>(byte(), in.size());
    const std::string_view out = in.substr(0, n);
    in.remove_prefix(n);
    return out;
  }
};

void check_out(const evthumb::Out& out) {
  if (const auto* send = std::get_if<evthumb::Send>(&out)) {
    const auto ask = proto::Ask::parse(send->text);
    check(ask && ask->id != 0 && ask->want_jpeg);
  }
  if (const auto* photo = std::get_if<evthumb::Photo>(&out))
    check(photo->bytes.size() >= 4 && static_cast<unsigned char>(photo->bytes[0]) == 0xFF &&
          static_cast<unsigned char>(photo->bytes[1]) == 0xD8);
  if (const auto* thumb = std::get_if<evthumb::Thumb>(&out)) check(thumb->ts == thumb->wish.ts);
}

void check_job(const evthumb::Job& job) {
  if (const auto* r = std::get_if<evthumb::Receiving>(&job)) check(r->bytes.size() <= r->want && r->want > 0);
  if (const auto* a = std::get_if<evthumb::Asking>(&job)) check(a->req_id != 0);
}

std::uint32_t asked_id(const evthumb::Job& job) {
  const auto* a = std::get_if<evthumb::Asking>(&job);
  return a ? a->req_id : 0;
}

void check_codec(std::string_view bytes) {
  const auto codec = halmo_client::personsnap::codec_of(bytes);
  if (!codec) return;
  check(codec->size() == 11 && codec->starts_with("avc1."));
  for (char c : codec->substr(5)) check((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  check_codec(all);
  Reader r{all};
  evthumb::Queue q(static_cast<std::uint32_t>(r.byte()) << 24 | 0xFFFFFFu);
  std::uint64_t now = 0;
  for (int steps = 0; !r.in.empty() && steps < 256; ++steps) {
    now += r.byte() * 200u;
    evthumb::Out out;
    switch (r.byte() % 11) {
      case 0: out = q.open(now); break;
      case 1: out = q.closed(); break;
      case 2: {
        std::vector<std::uint64_t> times;
        for (std::uint8_t n = r.byte() % 8; n > 0; --n) times.push_back(r.byte() % 16);
        out = q.want(times, now);
        break;
      }
      case 3: out = q.fetch_photo(r.byte() % 16, now); break;
      case 4: out = q.tick(now); break;
      case 5: out = q.on_text(r.chunk(), now); break;
      case 6: out = q.on_binary(r.chunk(), now); break;
      case 7: out = q.done(r.byte() % 16, now); break;
      case 8: q.stop(); break;
      case 9: {
        // An answer to the request in flight, so the fuzzer reaches the bytes.
        const std::uint8_t len = r.byte();
        out = q.on_text(proto::Head::ok(asked_id(q.job()), r.byte() % 2 ? "jpeg" : "h264", 4, 3, len).json(), now);
        break;
      }
      default: {
        const auto why = static_cast<proto::Why>(r.byte() % 3);
        out = q.on_text(proto::Head::refuse(asked_id(q.job()), why).json(), now);
        break;
      }
    }
    check_out(out);
    check_job(q.job());
  }
  return 0;
}
